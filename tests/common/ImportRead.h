// CSV text read back the way the designer takes it from an "ImportCSVData"
// execute: its record import cuts the capture command's closing quote and the
// line break before it, then hands the text to the grid dialog's CSV reader.
#pragma once
#include "ParseCSV.h"
#include <string>
#include <vector>

namespace importread {

// The closing quote, and the line break before it (CR LF, LF or CR), cut
// from the end of the text.
inline std::wstring CutEnding(std::wstring text) {
    if (text.size() >= 4) {
        size_t n = text.size() - 1;
        if (text[n] == L'"') --n;
        if (text[n] == L'\n') {
            if (n > 0 && text[n - 1] == L'\r') --n;
            text.resize(n);
        } else if (text[n] == L'\r') {
            text.resize(n);
        }
    }
    return text;
}

// Every field of the text by the grid dialog's reader, row by row.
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
