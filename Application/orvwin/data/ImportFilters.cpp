/*
 * Builds the filter text of an open-file dialog and turns the position chosen there back into a
 * kind of import. Five packed strings come first, then one pair per usable driver line. The
 * ImportFilters object links the two steps: driverLines gets a line only when its pair went into
 * the text, so a position still finds its driver.
 */
#include "ImportFilters.h"

#include "Import.h"

namespace {

// Same order as kindFilters: index i is position i + 1, both in building and in choosing.
const uint32_t kKinds[5] = {DATAFILE_CSV_ANSI, DATAFILE_CSV_UTF8, DATAFILE_TEXT_ANSI, DATAFILE_TEXT_UTF8,
                            IMPORT_KIND_LIBRARY_FORMATS};

void AddPair(std::wstring* text, const std::wstring& description, const std::wstring& pattern) {
    *text += description;
    *text += L'\0';
    *text += pattern;
    *text += L'\0';
}

}  // namespace

void SplitPackedFilter(const std::wstring& packed, std::wstring* description, std::wstring* pattern) {
    size_t bar = packed.find(L'|');
    *description = packed.substr(0, bar);
    if (bar == std::wstring::npos) {
        pattern->clear();
        return;
    }
    size_t end = packed.find(L'|', bar + 1);
    *pattern = packed.substr(bar + 1, end == std::wstring::npos ? std::wstring::npos : end - bar - 1);
}

ImportFilters BuildImportFilters(const std::wstring kindFilters[5], uint32_t currentKind, const wchar_t* driverList,
                                 ShellServices* shell) {
    ImportFilters f;
    for (int i = 0; i < 5; ++i) {
        std::wstring description, pattern;
        SplitPackedFilter(kindFilters[i], &description, &pattern);
        AddPair(&f.text, description, pattern);
        if (kKinds[i] == currentKind) f.preselected = i + 1;
    }
    std::wstring list = driverList ? driverList : L"";
    size_t pos = 0;
    std::wstring line;
    while (pos < list.size()) {
        size_t end = list.find(L'\n', pos);
        line = list.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
        pos = end == std::wstring::npos ? list.size() : end + 1;
        const std::vector<datafile::Record> read = datafile::ReadCsvText(line, L',', 0);
        if (read.empty() || read[0].values.empty() || read[0].values[0].empty()) continue;
        const std::vector<std::wstring>& cells = read[0].values;
        std::wstring pattern = cells.size() > 1 ? cells[1] : std::wstring();
        // Room for the pair and the final empty text.
        size_t after = f.text.size() + cells[0].size() + pattern.size() + 2 + 1;
        // Stops at the first driver that does not fit, even if a shorter one follows. With 2000
        // characters in the text, cells of 30 and 13 give 2046 and still fit; one character more
        // ends the list.
        if (f.driverLines.size() == IMPORT_MAX_ODBC_FILTERS || after > IMPORT_FILTER_CHARS - 2) {
            ShellLogf(shell, ShellLog::Debug, L"WARNING: Too many ODBC filter strings!");
            break;
        }
        AddPair(&f.text, cells[0], pattern);
        f.driverLines.push_back(line);
    }
    f.text += L'\0';
    return f;
}

uint32_t ChosenImportKind(const ImportFilters& filters, int position, std::wstring* driver) {
    if (position >= 1 && position <= 5) return kKinds[position - 1];
    size_t n = static_cast<size_t>(position - 6);
    // Position 6 is driverLines[0]; below 1 or past the last driver the result is 0 and *driver
    // stays as it was.
    if (position < 6 || n >= filters.driverLines.size()) return 0;
    *driver = filters.driverLines[n];
    // The line still holds the pattern: "Text","*.txt" is cut at its second quote and becomes
    // {Text}.
    if (!driver->empty() && (*driver)[0] == L'"') {
        (*driver)[0] = L'{';
        size_t close = driver->find(L'"', 1);
        if (close != std::wstring::npos) driver->resize(close), *driver += L'}';
    }
    return IMPORT_KIND_ODBC;
}

std::wstring OdbcFileConnectString(const std::wstring& driver, const std::wstring& path) {
    std::wstring braced = L"{";
    for (wchar_t c : path) {
        if (c == L'}') braced += L'}';
        braced += c;
    }
    return L"DRIVER=" + driver + L";DBQ=" + braced + L"};";
}
