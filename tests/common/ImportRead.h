// CSV text read back by a reader of the tests' own, sharing no code with the
// product: what a client's import argument or the grid's rows hold, read as
// Python's csv module reads them with skipinitialspace (RFC 4180: a value
// that begins with a quote is quoted, "" is one quote, line breaks inside
// belong to it; blanks before a value are passed over; text after a closing
// quote stays in the value).
#pragma once
#include <string>
#include <vector>

namespace importread {

// The argument's closing quote and the line break before it (CR LF, LF or
// CR) cut from the end of a client's import text; a quote after no line
// break belongs to the last value and stays.
inline std::wstring CutEnding(std::wstring text) {
    if (text.size() < 2 || text.back() != L'"') return text;
    const size_t before = text.size() - 2;
    if (text[before] == L'\n') {
        text.resize(before > 0 && text[before - 1] == L'\r' ? before - 1 : before);
    } else if (text[before] == L'\r') {
        text.resize(before);
    }
    return text;
}

// Every record of the text, each a row of its values, the rows as wide as
// the widest (a shorter row ends in empty values); a blank line is no row.
inline std::vector<std::vector<std::wstring>> Rows(const std::wstring& text) {
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> row;
    std::wstring value;
    bool inQuotes = false, quoted = false, started = false;
    size_t i = 0;
    auto endValue = [&] {
        row.push_back(value);
        value.clear();
        quoted = started = false;
    };
    auto endRow = [&] {
        if (started || !row.empty() || !value.empty()) endValue();
        // A blank line holds no record.
        if (!(row.size() == 1 && row[0].empty())) rows.push_back(row);
        row.clear();
    };
    while (i < text.size()) {
        const wchar_t c = text[i++];
        if (inQuotes) {
            if (c == L'"' && i < text.size() && text[i] == L'"') {
                value += L'"';
                ++i;
            } else if (c == L'"') {
                inQuotes = false;
            } else {
                value += c;
            }
        } else if (c == L',') {
            started = true;
            endValue();
            started = true;
        } else if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i < text.size() && text[i] == L'\n') ++i;
            endRow();
        } else if (c == L' ' && value.empty() && !quoted) {
            started = true;  // a blank before a value is passed over
        } else if (c == L'"' && value.empty() && !quoted) {
            inQuotes = quoted = started = true;
        } else {
            value += c;
            started = true;
        }
    }
    if (started || !row.empty() || !value.empty()) endRow();
    size_t width = 0;
    for (const auto& r : rows) width = r.size() > width ? r.size() : width;
    for (auto& r : rows) r.resize(width);
    return rows;
}

}  // namespace importread
