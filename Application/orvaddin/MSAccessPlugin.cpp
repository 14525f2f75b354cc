/*
 * Puts two buttons on Access's datasheet bars and, on a click of either, sends the selected cells
 * to the designer as CSV. OnClick reads the selection rectangle from the active datasheet, walks a
 * clone of its recordset over the selected rows, and writes a header record of field names
 * followed by one record for each row. An unreadable cell becomes an empty field, while a failure
 * of the datasheet or recordset ends the click with a message box.
 */
#include "MSAccessPlugin.h"
#include "AddInIds.h"
#include "CaptureBridge.h"
#include "CsvText.h"
#include <vector>

using addin::AutomationError;
using addin::Disp;
using addin::Variant;

namespace {
const char kSource[] = ".\\MSAccessPlugin.cpp";
const wchar_t kQueryKey[] = L"AddIn\tAccessQuery";
const wchar_t kTableKey[] = L"AddIn\tAccessTable";
const wchar_t kFormatFailure[] = L"%s - Exception code=%d, msg=%s\nTry closing and re-opening your active sheet";

// The failure box of the click (shown also without diagnostics) and its log line.
void ReportFailure(const wchar_t* what, const AutomationError& e) {
    // _snwprintf adds no terminator when the text fills the space, hence the one set by hand
    // below.
    wchar_t text[1024];
    _snwprintf(text, 1023, kFormatFailure, what, (int)e.code(), e.text().c_str());
    text[1023] = 0;
    MessageBoxA(GetActiveWindow(), addin::Narrow(text).c_str(), "OrvAddin", MB_OK);
    // Passed as an argument, not as the format, because the error text may hold percent signs.
    AddinLog(2, L"%s", text);
}

// One field's value as CSV: nothing for empty, null and objects and for a
// value that cannot be read or turned into text.
std::wstring FieldValue(const Disp& fields, int index) {
    // Each failure below returns an empty field instead of throwing. The caller has already
    // written the comma, so the later columns stay in place.
    Variant value;
    try {
        value = addin::ToDisp(fields.Call(L"Item", {Variant(index)})).Get(L"Value");
    } catch (const AutomationError& e) {
        AddinLog(2, L"Exception code=%d, msg=%s", (int)e.code(), e.text().c_str());
        return std::wstring();
    } catch (...) {
        AddinLog(2, L"Unknown exception");
        return std::wstring();
    }
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_DISPATCH:
        case VT_UNKNOWN: return std::wstring();
        default: break;
    }
    std::wstring text;
    if (!addin::Contain([&] { text = addin::ToText(value); })) {
        AddinLog(3, L"Could not convert, vt=%d", (int)value.vt);
        return std::wstring();
    }
    return addin::QuoteCsvField(text);
}

bool AtEnd(const Disp& records) { return records.Bool(L"EOF"); }
}  // namespace

HRESULT CMSAccessPlugin::Init(IDispatch* app, IDispatch*) {
    Disp access = Disp(app).As(addin::kIidAccessApplication);
    // The refusal makes CConnect go on to the next plugin.
    if (!access) return E_NOTIMPL;
    app_ = access;
    Disp bars = app_.Object(L"CommandBars");
    // Each button has its own key, so that the two connections are kept and dropped separately.
    // Only the result of the second one is returned.
    CBasePlugin::Init(QueryKey(), bars, kQueryKey, nullptr, "Query Datasheet", "ORV PrintQD");
    return CBasePlugin::Init(TableKey(), bars, kTableKey, nullptr, "Table Datasheet", "ORV PrintTD");
}

HRESULT CMSAccessPlugin::Shutdown() {
    // The buttons stay on Access's bars; only their Click connections go.
    CBasePlugin::Shutdown(QueryKey(), Disp(), kQueryKey);
    CBasePlugin::Shutdown(TableKey(), Disp(), kTableKey);
    return S_OK;
}

void CMSAccessPlugin::OnClick() {
    AddinLog(2, L"Enter Click handler");
    Disp sheet;
    int selLeft = 0, selTop = 0, selWidth = 0, selHeight = 0;
    try {
        sheet = app_.Object(L"Screen").Object(L"ActiveDatasheet");
        sheet.Text(L"Name");
        selLeft = sheet.Int(L"SelLeft");
        selTop = sheet.Int(L"SelTop");
        selWidth = sheet.Int(L"SelWidth");
        selHeight = sheet.Int(L"SelHeight");
    } catch (const AutomationError& e) {
        ReportFailure(L"Could not read selection", e);
        return;
    }
    AddinLog(4, L"Current selection - Top=%d, Left=%d, Width=%d, Height=%d", selTop, selLeft, selWidth, selHeight);

    try {
        // The clone has a current record of its own, so moving through it leaves the user's place
        // in the datasheet alone.
        Disp records = sheet.Object(L"RecordsetClone");
        if (records) records = records.As(addin::kIidDaoRecordset);
        if (!records) addin::Raise(E_NOINTERFACE);
        try {
            records.Call(L"MoveFirst");
            Variant ignored;
            // SelTop counts from 1 and Move is relative to the first record: with SelTop 3 it
            // moves 2 records on. A selection that starts past the last record, such as the empty
            // new row, ends here with nothing sent.
            if (records.TryCall(L"Move", {Variant(selTop - 1)}, &ignored) != S_OK) return;
            if (AtEnd(records)) return;
        } catch (const AutomationError& e) {
            wchar_t text[1024];
            _snwprintf(text, 1023, kFormatFailure, L"Could not perform operation", (int)e.code(), e.text().c_str());
            text[1023] = 0;
            AddinLog(2, L"%s", text);
        }

        // The record selector counts as the datasheet's first column.
        const int firstField = selLeft >= 2 ? selLeft - 2 : 0;
        Disp fields = records.Object(L"Fields");
        std::wstring csv;
        for (int i = 0; i < selWidth; ++i) {
            if (i) csv += L',';
            std::wstring name;
            // A name that cannot be read leaves an empty header, and the column is kept.
            addin::Contain(
                [&] { name = addin::ToDisp(fields.Call(L"Item", {Variant(firstField + i)})).Text(L"Name"); });
            csv += addin::QuoteCsvField(name);
        }
        int count = 0;
        for (int r = 0; r < selHeight; ++r) {
            // Counts the records reached, not the height of the selection, so a taller selection
            // that runs out of records first still goes. Over the limit the whole capture is
            // dropped, not cut short.
            if (count == kAccessMaxRows) {
                addin::AddinMessageBox(L"You must select less than 5000 rows", L"OrvAddIn", MB_OK);
                return;
            }
            ++count;
            // Records are separated by line breaks; the capture library ends
            // the last one.
            csv += L"\r\n";
            for (int i = 0; i < selWidth; ++i) {
                if (i) csv += L',';
                csv += FieldValue(fields, firstField + i);
            }
            Variant ignored;
            // The selection can reach below the last record; the rows read so far are then sent.
            if (records.TryCall(L"MoveNext", {}, &ignored) != S_OK || AtEnd(records)) break;
        }

        if (addin::IsDiagEnabled()) {
            // In diagnostic mode the user sees the text first, and Cancel sends nothing.
            if (addin::AddinMessageBox(csv, L"OrvAddIn", MB_OKCANCEL) == IDCANCEL) return;
            AddinLog(4, L"Invoking ORVData with '%s'", csv.c_str());
        }
        // The option says that the first record holds the column names. Two columns and one row
        // give "A","B", a line break, then "1","2".
        if (!csv.empty()) addin::SendCaptureData(csv, addin::kCsvHeaderRow);
    } catch (const AutomationError& e) {
        ReportFailure(L"Could not perform operation", e);
    }
}
