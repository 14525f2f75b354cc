// CSV text read back the way the designer takes it from an "ImportCSVData"
// execute: its record import cuts the capture command's closing quote and the
// line break before it (the import's own cut), reads the rows with its data
// reader and hands them, quoted again, to the grid dialog, whose CSV reader
// shows them.
#pragma once
#include "ParseCSV.h"
#include "../../Application/orvwin/data/DdeSentText.h"  // the tests using this have no path to it
#include <string>
#include <vector>

namespace importread {

// The closing quote, and the line break before it, cut from the end of the
// text: the record import's own cut.
using dde::CutEnding;

// Every field of the text by the grid dialog's reader, row by row: of the
// rows the designer hands its grid, or of a client's text, which the data
// reader reads to the same cells while it is plain CSV (commas, no blanks
// before a value, no row without a value, no value past a field's size).
inline std::vector<std::vector<std::wstring>> Rows(const std::wstring& text) {
    CParseCSV csv;
    csv.Open(text.c_str());
    std::vector<std::vector<std::wstring>> rows(csv.GetRowCount(), std::vector<std::wstring>(csv.GetColumnCount()));
    std::vector<wchar_t> buf(text.size() + 16);
    int row = 0, col = 0;
    while (csv.Next(&row, &col, buf.data(), (int)(buf.size() * sizeof(wchar_t))) >= 0)
        if (row < (int)rows.size() && col < (int)rows[row].size()) rows[row][col] = buf.data();
    return rows;
}

}  // namespace importread
