// The designer's commands over its label library: choosing or creating the
// current library file, the recently used list, opening the current library
// for one operation, the library dialogs, storing, loading and deleting the
// current label, the category names and reorganising the file.
#pragma once
#include <windows.h>
#include <cstdint>

class FormatButtons;
class Label;
class Library;
class LibraryHost;
class ShellServices;

// What the library and format commands work on: the designer's shell (its
// settings hold the current library path) and its current label. The
// program binds its own at start-up; tests bind theirs.
struct LibraryCommandsHost {
    ShellServices* shell = nullptr;
    Label* (*currentLabel)() = nullptr;
    // Rebuilds the recently used items of the library menu (null: none).
    void (*rebuildMruMenu)() = nullptr;
    // The progress dialog of long searches and of bringing an older library
    // up to date, with its scratch labels (null: none), and the question
    // whether the current label may be replaced (null: yes).
    LibraryHost* progress = nullptr;
    bool (*querySave)() = nullptr;
    // The language module the program loaded, asked for when needed (it is
    // loaded after the binding): the format icons come from it (null, or
    // null answered: the program's own resources).
    HINSTANCE (*languageModule)() = nullptr;
    // The format buttons that mirror the current library (null: a table of
    // the commands' own).
    FormatButtons* formatButtons = nullptr;
};
void SetLibraryCommandsHost(const LibraryCommandsHost& host);
const LibraryCommandsHost& LibraryCommands();
// The bound format buttons.
FormatButtons& BoundFormatButtons();
// The bound shell's current label; null when there is none.
Label* CurrentDesignerLabel();

// Without a path the open-file dialog asks for one (a new name creates a
// library); with one the file must exist. True when a library was made
// current.
bool ChooseLibraryFile(const wchar_t* path);
// A new, empty library with an empty format-button table (never replacing
// a file); false when it could not be made (reported).
bool CreateLibraryFile(const wchar_t* path);
// Puts the current library first in the configuration's "LibraryMRU".
void UpdateLibraryMru();
// The current library on one collection, opened; when it cannot be opened
// exclusively the user is told and asked for another. Null when none opened.
Library* OpenCurrentLibraryFile(int kind, bool readOnly);
// A modal dialog (template) over the current library opened on its labels;
// its parameter is a LabelDialogContext. 0 when no library could be used.
INT_PTR DoLibraryDialog(HWND parent, DLGPROC proc, int templateId, bool readOnly);
INT_PTR ShowCategoryNamesDialog(HWND parent);
INT_PTR CALLBACK CategoryNamesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CategoryNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Stores the current label in the current library, replacing a label of its
// name. False without a library, with the library locked or an unnamed label.
bool SaveLabelToLibrary();
// Makes a stored label the current label (library null: the current library
// opened read-only for the call).
bool LoadCurrentLabelFromLibrary(Library* library, const wchar_t* name);
// Deletes a stored label of the current library with its element.
bool DeleteLabelByName(const wchar_t* name);
// Compacts the current library; the user is told how it went.
void ReorganizeCurrentLibrary();
// The last backslash of a path, or null.
const wchar_t* FindLastBackslash(const wchar_t* path);
