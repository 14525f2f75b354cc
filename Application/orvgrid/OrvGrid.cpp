// Exports of ORVGRID.DLL.
#include <algorithm>
#include <new>
#include "GridDlg.h"
#include "resource.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
// The linker defines __ImageBase at the address where the module is loaded, and that address is
// the module's HINSTANCE, so no DllMain has to store one.
HINSTANCE Module() { return (HINSTANCE)&__ImageBase; }

// A null result pointer means the caller wants no text. The old value of *result is overwritten,
// not freed, so it must not own a BSTR on entry.
void SetResult(BSTR* result, const std::wstring& text) {
    if (result) *result = SysAllocStringLen(text.data(), (UINT)text.size());
}

// Throws freely: ShowGrid turns exceptions into result codes. The connection is a local, so its
// destructor closes it on each way out, failed opens and exceptions included.
int RunGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields, const wchar_t* categories,
            DWORD* mask, const wchar_t* source, BSTR* result) {
    OdbcConnection db;
    if (flags & SG_ODBC) {
        std::wstring src = source ? source : L"";
        std::wstring error;
        OdbcOpenResult rc;
        // The source picks one of three ways to connect: an empty one lets the user choose with
        // parent as the owner window, "DRIVER={...};..." is used as it stands, and anything else
        // is taken as a file path, so "C:\d\x.db" needs a driver whose description contains ".db".
        if (src.empty()) {
            rc = db.Open(L"", parent, true, &error);
        } else if (IsConnectString(src)) {
            rc = db.Open(src, nullptr, false, &error);
        } else {
            std::vector<OdbcDriver> drivers;
            EnumOdbcDrivers(&drivers);
            std::wstring driver = FindDriverForFile(src, drivers);
            // An empty driver list ends here too, as no description can match. The open is then
            // never tried, so the message is made here and not by the driver manager.
            if (driver.empty()) {
                rc = ODBC_OPEN_DB_ERROR;
                error = L"No ODBC driver is installed for the file " + src;
            } else {
                rc = db.Open(BuildFileConnectString(src, driver), nullptr, false, &error);
            }
        }
        if (rc != ODBC_OPEN_OK) {
            SetResult(result, error.substr(0, 1024));
            return rc == ODBC_OPEN_NO_MEMORY ? SG_RESULT_NOMEMORY : SG_RESULT_DBERROR;
        }
    }
    GridCtrl::Register(Module());
    GridDlgArgs args;
    args.flags = flags;
    args.texts = texts;
    args.fields = fields ? fields : L"";
    args.categories = categories ? categories : L"";
    args.categoryMask = mask;
    args.source = source ? source : L"";
    // The dialog gets a pointer to the local connection. This holds because DoModal returns only
    // after the dialog has closed, while db is still in scope.
    args.db = (flags & SG_ODBC) ? &db : nullptr;
    args.result = result;
    args.module = Module();
    CGridDlg dlg(args);
    INT_PTR r = dlg.DoModal(Module(), IDD_GRID, parent);
    // The dialog only ends with a button id; anything else (-1, or 0 for a
    // parent window that is not valid) means it could not be created.
    if (r < SG_RESULT_CANCEL || r > SG_RESULT_IMPORTPRINT) {
        if (result) *result = nullptr;
        return -1;
    }
    return (int)r;
}
}  // namespace

extern "C" int WINAPI ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields,
                               const wchar_t* categories, DWORD* mask, const wchar_t* source, BSTR* result) {
    // No C++ exception may leave an exported C function, since the caller may be written in
    // another language, so each one ends as a return code here.
    try {
        return RunGrid(flags, texts, parent, fields, categories, mask, source, result);
    } catch (const std::bad_alloc&) {
        SetResult(result, L"Out of memory.");
        return SG_RESULT_NOMEMORY;
    } catch (...) {
        if (result) *result = nullptr;
        return -1;
    }
}

extern "C" int WINAPI GetODBCDrivers(BSTR* result) {
    try {
        std::vector<OdbcDriver> drivers;
        // ODBC that cannot start is a failure, never an empty success.
        if (!EnumOdbcDrivers(&drivers) || drivers.empty()) {
            if (result) *result = nullptr;
            return -1;
        }
        std::wstring text;
        for (const OdbcDriver& d : drivers) {
            std::wstring exts;
            // The first FileExtns attribute wins, whatever its case. "FileExtns=*.xls,*.xlsx"
            // loses its 10 leading characters and becomes "*.xls;*.xlsx"; a driver without the
            // attribute keeps its line, with "" as second field.
            for (const std::wstring& attr : d.attributes)
                if (attr.size() >= 10 && _wcsnicmp(attr.c_str(), L"FileExtns=", 10) == 0) {
                    exts = attr.substr(10);
                    std::replace(exts.begin(), exts.end(), L',', L';');
                    break;
                }
            // The separator goes before each driver but the first, so the text has no trailing LF
            // that would read as one more, empty line.
            if (!text.empty()) text += L'\n';
            text += L"\"" + d.description + L"\",\"" + exts + L"\"";
        }
        SetResult(result, text);
        return 0;
    } catch (...) {
        if (result) *result = nullptr;
        return -1;
    }
}
