/*
 * Builds the CSV fields; an empty last value yields just CR LF.
 */
#include "CsvText.h"

namespace addin {

std::wstring QuoteCsvField(const std::wstring& value) {
    if (value.empty()) return std::wstring();
    std::wstring out;
    out.reserve(value.size() + 2);
    out += L'"';
    for (wchar_t ch : value) {
        // The value 5" comes out as "5""" with its outer quotes.
        if (ch == L'"') out += L'"';
        out += ch;
    }
    out += L'"';
    return out;
}

std::wstring AppendCsvField(const std::wstring& value, bool last) {
    return QuoteCsvField(value) + (last ? L"\r\n" : L",");
}

}  // namespace addin
