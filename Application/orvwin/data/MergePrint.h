// Records of a text data file: the list the wizards show, merge printing of
// the current label once per chosen record, and the import of chosen records
// as labels of the current library.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "DataDesigner.h"
#include "Import.h"

struct RecordItem {
    int index;          // record number in the file, from 0
    std::wstring text;  // name, else first non-empty field, else "Record n"
};

// Every record of the file in file order; false when it does not open. With
// tell, the user is told that it did not open, or what the reading met
// (TellWhatReadingMet): false
// when the user chose not to go on or nothing is to be read; UTF-8 text
// chosen as ANSI that the user wants read as UTF-8 changes file.type.
bool ListRecords(DataDesigner& designer, ImportFile& file, std::vector<RecordItem>* items, bool tell = true);

// Prints the current label once per picked record, in file order, and gives
// the label its text, contact record, layout and name back. The number of
// labels printed; -1 when the label has no address text or the file does
// not open.
int MergePrintRecords(DataDesigner& designer, HWND owner, const ImportFile& file, const std::vector<RecordItem>& picks);

// Stores one label per picked record in the current library (named after the
// record, with the given categories). The number of labels written; -1 when
// nothing could start.
int ImportTextRecords(DataDesigner& designer, HWND owner, const ImportFile& file, const std::vector<RecordItem>& picks,
                      uint32_t categories);
