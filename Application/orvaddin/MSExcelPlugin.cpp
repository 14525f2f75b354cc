/*
 * Turns the cells selected in Excel into one CSV text and passes it to the capture bridge. OnClick
 * first finds the used part of the sheet, then cuts each selected area to it and lets
 * MergeRowBlocks collect the areas as blocks of rows. Only then are the cells read, block by
 * block, so a row covered by several areas is written once. Init must have stored the application
 * before a click can read anything.
 */
#include "MSExcelPlugin.h"
#include "AddInIds.h"
#include "CaptureBridge.h"
#include "CsvText.h"
#include <algorithm>

using addin::Disp;
using addin::Variant;

namespace {
const char kSource[] = ".\\MSExcelPlugin.cpp";
const wchar_t kSettingKey[] = L"AddIn\tExcel";
const int kSearchByRows = 1, kSearchByColumns = 2, kSearchPrevious = 2;

// The last used cell of a sheet's cells searched in that order, or Nothing
// when the sheet is empty.
Disp LastUsed(const Disp& cells, int order) {
    // Searching for any content backwards from the default start wraps round to the end, so the
    // first hit is the last used cell: by rows it gives the lowest used row, by columns the
    // rightmost used column.
    return addin::ToDisp(cells.Call(L"Find", {Variant(L"*"), Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                              Variant(order), Variant(kSearchPrevious)}));
}

int CountOf(const Disp& range, const wchar_t* part) { return range.Object(part).Int(L"Count"); }
}  // namespace

// Walks the blocks from the top and takes the rows from f on in pieces, each pass either splitting
// a block at f or finishing some rows. For example, rows 1-10 with column 1 merged with rows 5-12
// and column 3 give 1-4 {1}, 5-10 {1, 3} and 11-12 {3}.
void MergeRowBlocks(std::vector<RowBlock>& blocks, int f, int l, const std::set<int>& columns) {
    size_t i = 0;
    while (f <= l) {
        while (i < blocks.size() && blocks[i].last < f) ++i;
        if (i == blocks.size()) {
            blocks.push_back({f, l, columns});
            return;
        }
        RowBlock& b = blocks[i];
        if (b.first > l) {
            blocks.insert(blocks.begin() + i, {f, l, columns});
            return;
        }
        if (b.first > f) {
            // The rows before that block form a block of their own.
            const int before = b.first - 1;
            blocks.insert(blocks.begin() + i, {f, before, columns});
            f = before + 1;
            ++i;
            continue;
        }
        if (b.first < f) {
            // The part before f keeps its old columns.
            RowBlock tail = {f, b.last, b.columns};
            b.last = f - 1;
            blocks.insert(blocks.begin() + i + 1, tail);
            ++i;
            continue;
        }
        if (b.last > l) {
            // The part after l keeps its old columns.
            RowBlock tail = {l + 1, b.last, b.columns};
            b.last = l;
            blocks.insert(blocks.begin() + i + 1, tail);
        }
        // The insert above may have moved the vector's storage, so the block is fetched again
        // instead of using b.
        RowBlock& inside = blocks[i];
        inside.columns.insert(columns.begin(), columns.end());
        f = inside.last + 1;
        ++i;
    }
}

HRESULT CMSExcelPlugin::Init(IDispatch* app, IDispatch*) {
    Disp excel = Disp(app).As(addin::kIidExcelApplication);
    if (!excel) return E_NOTIMPL;
    app_ = excel;
    return CBasePlugin::Init(app_.key(), app_.Object(L"CommandBars"), kSettingKey);
}

HRESULT CMSExcelPlugin::Shutdown() {
    CBasePlugin::Shutdown(app_.key(), app_.Object(L"CommandBars"), kSettingKey);
    return S_OK;
}

void CMSExcelPlugin::OnClick() {
    AddinLog(4, L"Enter Click handler");
    Disp selection = app_.Object(L"Selection");
    // The selection can also be a shape or a chart; only a cell range goes on.
    if (selection) selection = selection.As(addin::kIidExcelRange);
    if (!selection) {
        AddinLog(4, L"selRange is NULL");
        return;
    }
    Disp cells = selection.Object(L"Worksheet").Object(L"Cells");
    Disp lastRowCell = LastUsed(cells, kSearchByRows);
    if (!lastRowCell) {
        AddinLog(4, L"Could not find a valid row");
        return;
    }
    const int lastRow = lastRowCell.Int(L"Row");
    // The search by rows found a cell, so the sheet is not empty and this search finds one too.
    const int lastColumn = LastUsed(cells, kSearchByColumns).Int(L"Column");

    std::set<int> allColumns;
    std::vector<RowBlock> blocks;
    Disp areas = selection.Object(L"Areas");
    const int areaCount = areas.Int(L"Count");
    for (int a = 1; a <= areaCount; ++a) {
        Disp area = addin::ToDisp(areas.Call(L"Item", {Variant(a)}));
        const int top = area.Int(L"Row"), left = area.Int(L"Column");
        const int rows = CountOf(area, L"Rows"), cols = CountOf(area, L"Columns");
        AddinLog(4, L"Processing selection range - Top=%d, Left=%d, Rows=%d, Columns=%d", top, left, rows, cols);
        // Whole columns or rows are cut at the used part of the sheet; an area
        // wholly beyond it adds nothing.
        const int bottom = (int)std::min<long long>((long long)top + rows - 1, lastRow);
        if (top > bottom || left > lastColumn) continue;
        std::set<int> areaColumns;
        for (long long c = left; c < (long long)left + cols && c <= lastColumn; ++c) {
            areaColumns.insert((int)c);
            allColumns.insert((int)c);
            if (allColumns.size() > kExcelMaxColumns) {
                addin::AddinMessageBox(L"You must select less than 22 columns", L"OrvAddIn", MB_OK);
                return;
            }
        }
        if (!areaColumns.empty()) MergeRowBlocks(blocks, top, bottom, areaColumns);
    }

    // The cells are read through the selection, counted from its first cell.
    const int top = selection.Int(L"Row"), left = selection.Int(L"Column");
    std::wstring csv;
    int count = 0;
    for (const RowBlock& block : blocks) {
        for (int row = block.first; row <= block.last; ++row) {
            if (count == kExcelMaxRows) {
                addin::AddinMessageBox(L"You must select less than 5000 rows", L"OrvAddIn", MB_OK);
                return;
            }
            // Records are separated by line breaks; the capture library ends
            // the last one.
            if (count++ > 0) csv += L"\r\n";
            bool firstField = true;
            // Each record runs over the columns of all areas, so the grid stays rectangular: with
            // A1:A2 and C2 selected, row 1 gets the value of A1 and an empty field.
            for (int column : allColumns) {
                if (!firstField) csv += L',';
                firstField = false;
                if (!block.columns.count(column)) continue;
                // Item counts from 1 at the first area's top left cell, so an area above or left
                // of it gives numbers below 1: top 3 and row 1 give -1.
                Disp cell = addin::ToDisp(selection.Get(L"Item", {Variant(row - top + 1), Variant(column - left + 1)}));
                Variant value = cell.Get(L"Value");
                if (value.vt == VT_EMPTY) continue;
                csv += addin::QuoteCsvField(addin::ToText(value));
            }
        }
    }

    if (addin::IsDiagEnabled()) {
        if (addin::AddinMessageBox(csv, L"OrvAddIn", MB_OKCANCEL) == IDCANCEL) return;
        AddinLog(4, L"Invoking ORVData with '%s'", csv.c_str());
    }
    addin::SendCaptureData(csv, addin::kCsvHeaderRow);
}
