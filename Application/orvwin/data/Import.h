// Record import: rows of address data become labels in the current label
// library, printed labels, or both. The rows come as CSV text (DDE), from a
// CSV data file or from an ODBC source; the grid dialog shows them and the
// user picks rows, maps columns and chooses what to do.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "DataDesigner.h"
#include "DataFile.h"

#define IMPORT_OPTION_HEADER 0x002
#define IMPORT_OPTION_MAPPING 0x004
#define IMPORT_OPTION_ODBC 0x200
#define IMPORT_GRID_FLAGS_ADD 24  // data and mapping editable: added, not or-ed
#define IMPORT_LABEL_FIELDS 21
#define IMPORT_CHECKPOINT 300
#define IMPORT_CELLS 22
#define IMPORT_NAME_VARIANTS 99

// A data file chosen for the import (path and data-file type).
struct ImportFile {
    std::wstring path;
    uint32_t type;
};

// Runs one import. text is CSV text or, with options 0x200, an ODBC source;
// null for the data-file road (file), whose first line decides the options
// (a header row when it names a label field). 0 when no library is set and
// none is chosen, or the category list cannot be built; 1 otherwise.
int ImportRecords(DataDesigner& designer, HWND parent, std::wstring* text, uint32_t options,
                  const ImportFile* file = nullptr);

// A value in double quotes, each quote inside doubled.
std::wstring QuoteCsvValue(const std::wstring& value);

// "id,"name", ..." of the 21 label fields (names cut to 31 characters).
std::wstring BuildFieldList(DataDesigner& designer);
// "name","name",...LF of the library's first 12 categories; false when the
// library does not open.
bool BuildCategoryList(ShellServices& shell, const wchar_t* libraryPath, std::wstring* out);
// Stores the label under its name or the first free "name (k)"; false when
// no variant is free (nothing is overwritten) or the write fails.
bool ImportLabelToLibrary(Library* library, LibraryLabel* label, ShellServices* shell = nullptr);
// Rows of a run that met something the user learns of at the end (not
// stored: an empty name, or every variant of it taken; a value cut to the
// field it went into): counted, the first names kept, reported once.
class UnstoredRows {
public:
    // The box's text id: 2128 (not stored) unless another is given.
    explicit UnstoredRows(int textId = 0) : textId_(textId) {}
    void Add(const std::wstring& name);
    // Exclamation with the count and the first names; nothing when no row
    // was added.
    void Report(ShellServices& shell) const;
    int Count() const { return count_; }
    // "count: "first", ..."
    std::wstring Text() const { return std::to_wstring(count_) + L": " + names_; }

private:
    int textId_;
    int count_ = 0;
    std::wstring names_;
};
// The one line that ends an import: how many labels (IDS_IMPORT_DONE) or
// formats (IDS_FORMATS_IMPORTED) went into the library.
void ReportImported(ShellServices& shell, int id, const wchar_t* library, int count);
// Entries in use in the open collection.
int EntriesHeld(const Library& library);
// After a cancelled import that may have committed: Exclamation id with the
// library and how many entries it holds more than the held before, read back
// from the file ("Labels kept in ...").
void ReportCancelledImport(ShellServices& shell, int id, const wchar_t* path, int kind, int held);
// Commits and reopens the library every 300 labels; false when the commit
// or the reopen failed (the caller stops as if cancelled).
bool CheckpointLibrary(int count, Library* library);
// Whether the open library can take labels more; when it cannot, says so
// before anything is stored (what it can take, and the most a library
// holds) and gives false.
bool CheckLibraryRoom(ShellServices& shell, Library* library, int labels);
// The grid's text of rows: one line a row, each value quoted (an empty one
// is nothing), every row as wide as the widest, without the columns that are
// empty in every row, lines joined by LF.
std::wstring GridTextOf(const std::vector<std::vector<std::wstring>>& rows);
// The grid's text of a data file: every record that holds a value is a row,
// the first included. *header is set when a value of the first record is a
// label field's name. *lines is the number of rows; empty when the file does
// not open (said), holds nothing, or has a problem the user chose not to go
// on with.
std::wstring TextFromDataFile(DataDesigner& designer, const ImportFile& file, int* lines, bool* header);
// The rows of CSV text another program sent, read as a file's are: what the
// reading met is told; empty when the user chose not to go on or the text
// holds no value. Rows without a value are left out, but for the first row
// when the options say it names or maps the columns (keepFirst).
std::vector<std::vector<std::wstring>> RowsOfSentText(ShellServices& shell, const std::wstring& text, bool keepFirst);

// shell.String(id) with %1 (or %1!d!) replaced by value.
std::wstring FormatText(ShellServices& shell, int id, const std::wstring& value);
