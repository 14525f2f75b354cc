// The Import command's open-file dialog: its list of file kinds (the
// designer's own, then one per installed ODBC driver that names its files)
// and what a chosen entry means.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "ShellServices.h"

enum ImportKind {
    IMPORT_KIND_LIBRARY_FORMATS = 10,
    IMPORT_KIND_ODBC = 11,
};

#define IMPORT_FILTER_CHARS 2048  // the whole filter text, its last NUL included
#define IMPORT_MAX_ODBC_FILTERS 50

struct ImportFilters {
    std::wstring text;                      // pairs of NUL-terminated texts, an empty one last
    int preselected = 0;                    // position (from 1) of the current kind
    std::vector<std::wstring> driverLines;  // the ODBC drivers' lines, in filter order
};

// kindFilters: the packed strings ("description|pattern|") of the kinds 5,
// 4, 7, 6 and 10 in that order; driverList: GetODBCDrivers' lines (may be
// null). The warning of a list that does not fit goes to the shell's log.
ImportFilters BuildImportFilters(const std::wstring kindFilters[5], uint32_t currentKind, const wchar_t* driverList,
                                 ShellServices* shell);
// The kind of a chosen filter (position from 1); an ODBC driver's gives 11
// and its description in braces in *driver.
uint32_t ChosenImportKind(const ImportFilters& filters, int position, std::wstring* driver);
// "DRIVER=<driver>;DBQ={path};": the path in braces (a '}' doubled), so a
// ';' in it cannot add attributes.
std::wstring OdbcFileConnectString(const std::wstring& driver, const std::wstring& path);
// The two parts of a packed string "description|pattern|".
void SplitPackedFilter(const std::wstring& packed, std::wstring* description, std::wstring* pattern);
