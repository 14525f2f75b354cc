// Record export: labels of the current library written to a data file, one
// record per label: chosen contact fields (CSV, with a header record), the
// formatted address, or the lines of the label's address text.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "DataDesigner.h"
#include "Import.h"

#define EXPORT_FIELDS 22
#define EXPORT_REOPEN_EVERY 500
#define EXPORT_OPTION_ADDRESS 1  // text files: the formatted address, not the text's lines

// The header text of export field bit n (0..21).
int ExportFieldHeaderId(int bit);

// Whether a path can name a file to write: a name after the last
// backslash that names no device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
// any extension), no wildcard or other character a file name cannot hold, a
// colon only after a drive letter. Whether it names a folder is the caller's to
// ask the system.
bool IsFileNameToWrite(const std::wstring& path);
// The full path of a file name as if folder were the current folder: a name
// without a folder, or with one that does not start at a drive or a share,
// goes into folder (a drive's own current folder is folder's when folder is
// on that drive, else its root). A full path stays as it is.
std::wstring FullPathIn(const std::wstring& path, const std::wstring& folder);

// Contact export (CSV types, and text types with option 1): false when the
// file or the library does not open; otherwise true, also after Cancel or
// a failure (then the records written so far stay).
bool ExportLabelsToFile(DataDesigner& designer, HWND owner, const ImportFile& file, uint32_t fieldMask,
                        const std::vector<std::wstring>& labels);
// Text export (text types with option 0): the lines of each label's address
// text, one field per line.
bool ExportLabelTexts(DataDesigner& designer, HWND owner, const ImportFile& file,
                      const std::vector<std::wstring>& labels);
