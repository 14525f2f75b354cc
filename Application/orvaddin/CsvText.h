// The CSV text the plugins hand to the designer's record import: fields
// separated by ",", a non-empty value in double quotes with each double quote
// inside it doubled (the rule the grid dialog and the record import read), an
// empty value as nothing at all.
#pragma once
#include <string>

namespace addin {

std::wstring QuoteCsvField(const std::wstring& value);
// The quoted value followed by "," or, for the last field, by CR LF.
std::wstring AppendCsvField(const std::wstring& value, bool last);

// Options numbers of the import: the first record holds column headers, or
// label-field ids.
const int kCsvHeaderRow = 2;
const int kCsvMappingRow = 4;

}  // namespace addin
