// The library commands: the current library file and its recently used list,
// the library dialogs, storing and loading the current label, the category
// names and reorganising.
#include "LibraryCommands.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "FormatButtons.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "Library.h"
#include "LibraryMaintenance.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "ShellDialogs.h"
#include "orvutil.h"

namespace {

// SetLibraryCommandsHost stores a copy of the structure, but the shell, progress and format button
// objects it points to must outlive every command.
LibraryCommandsHost g_host;
// Shell() is in ShellCommon.
FormatButtons g_unboundButtons;

// Null when the shell has no settings store; the callers test for that before they use a field.
GENERAL* General() {
    SettingsStore* store = Shell().DesignerSettings();
    return store ? &store->settings.gen : nullptr;
}

// Never null, so callers can test the first character. ChooseLibraryFile changes what this
// returns, which is why callers ask again after it instead of keeping an earlier answer.
const wchar_t* CurrentPath() {
    GENERAL* gen = General();
    return gen ? gen->szLibrary : L"";
}

// The file dialog's initial folder: the current path's folder, else the
// private data folder; a bare drive keeps its backslash.
std::wstring InitialFolder(const wchar_t* current) {
    std::wstring folder;
    if (const wchar_t* slash = FindLastBackslash(current)) {
        // The range stops before the backslash: "D:\Labels\a.ovl" gives "D:\Labels", while
        // "D:\a.ovl" gives just "D:".
        folder.assign(current, slash);
    } else {
        wchar_t data[ORV_MAX_PATH] = {};
        GetPrivateDataPath(data, nullptr);
        folder = data;
        if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    }
    // "D:" alone would mean the drive's current directory, so the root is spelled "D:\".
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    return folder;
}

// The first two "|"-separated items of the filter text, as the dialog wants them.
std::wstring DialogFilter(const std::wstring& packed) {
    // The result holds embedded zeros and ends with an extra one, as OPENFILENAME requires. For
    // example "Libraries|*.ovl" becomes "Libraries", zero, "*.ovl", zero, zero.
    std::wstring filter;
    size_t start = 0;
    for (int item = 0; item < 2; ++item) {
        size_t bar = packed.find(L'|', start);
        filter += packed.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        filter += L'\0';
        // Without a further bar the start moves to the end of the text, where substr is still
        // allowed and gives an empty item.
        start = bar == std::wstring::npos ? packed.size() : bar + 1;
    }
    filter += L'\0';
    return filter;
}

// file must hold MAX_PATH characters; it goes in with the current path as the proposed name and
// comes back with the choice. The folder, title and filter are kept in locals because the
// structure holds only pointers to them.
bool AskForLibraryFile(wchar_t* file) {
    const std::wstring folder = InitialFolder(CurrentPath());
    const std::wstring title = Shell().String(IDS_CHOOSE_LIBRARY);
    const std::wstring filter = DialogFilter(Shell().String(IDS_LIBRARY_FILTER));
    CopyTextField(file, MAX_PATH, CurrentPath());
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Shell().MainWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = L"OVL";
    // The create prompt lets the user confirm a name that does not exist yet, which
    // ChooseLibraryFile then turns into a new library.
    ofn.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
    if (GetOpenFileNameW(&ofn)) return true;
    // The extended error is 0 when the user just cancelled, so only a real failure of the dialog
    // is reported.
    if (DWORD error = CommDlgExtendedError()) ErrorMessage(IDS_FILE_DIALOG_FAILED, static_cast<int>(error));
    return false;
}

const DIALOG_TEXT kCategoryNamesTexts[] = {{DT_CAPTION, IDS_CATEGORY_NAMES_TITLE},
                                           {IDC_CLOSE_BUTTON, IDS_BUTTON_CLOSE},
                                           {IDC_CATEGORY_EDIT, IDS_CATEGORY_NAMES_EDIT},
                                           {IDC_CATEGORY_DELETE, IDS_CATEGORY_NAMES_DELETE},
                                           {0, 0}};
const DIALOG_TEXT kCategoryNameTexts[] = {{DT_CAPTION, IDS_EDIT_CATEGORY_TITLE},
                                          {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                          {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                          {0, 0}};

// Categories count from 0 in the library and from 1 on screen: index 0 named "Sales" reads " 1:
// Sales". A null name leaves just the number.
std::wstring CategoryLine(int n, const wchar_t* name) {
    wchar_t line[LIBRARY_NAME_CHARS + 8];
    _snwprintf(line, LIBRARY_NAME_CHARS + 7, L"%2d: %s", n + 1, name ? name : L"");
    // _snwprintf writes no terminator when the text fills the count it was given, so the last unit
    // is set here.
    line[LIBRARY_NAME_CHARS + 7] = 0;
    return line;
}

// A list box has no message that changes a line's text, so the line is deleted and inserted again
// at the same index. Deleting it drops the selection, which is then put back. The index must stay
// equal to the category number, because editing and deleting use the selected line as the
// category.
void ReplaceCategoryLine(HWND dialog, int n, const wchar_t* name) {
    HWND list = GetDlgItem(dialog, IDC_CATEGORY_NAMES);
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(n), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(n),
                 reinterpret_cast<LPARAM>(CategoryLine(n, name).c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(n), 0);
}

void EditCategory(HWND dialog, Library* library) {
    const LRESULT n = SendDlgItemMessageW(dialog, IDC_CATEGORY_NAMES, LB_GETCURSEL, 0, 0);
    if (!library || n == LB_ERR || n < 0 || n >= LIBRARY_CATEGORIES) return;
    const int index = static_cast<int>(n);
    wchar_t name[LIBRARY_NAME_CHARS];
    CopyTextField(name, LIBRARY_NAME_CHARS, library->GetCategoryName(index));
    DoDialogBox(dialog, CategoryNameDlgProc, IDD_CATEGORY_NAME, reinterpret_cast<LPARAM>(name));
    // The dialog's result is not needed: after Cancel, or OK without a change, the buffer still
    // equals the stored name and nothing is written. The comparison comes before leading blanks
    // are skipped, so an added blank passes it, but SetCategoryName then receives the name without
    // that blank.
    if (std::wcscmp(name, library->GetCategoryName(index)) == 0) return;
    const wchar_t* trimmed = name;
    while (*trimmed == L' ' || *trimmed == L'\t') ++trimmed;
    // A refused name leaves the category as it was, and so does the line.
    (void)library->SetCategoryName(index, trimmed);
    ReplaceCategoryLine(dialog, index, library->GetCategoryName(index));
}

}  // namespace

void SetLibraryCommandsHost(const LibraryCommandsHost& host) { g_host = host; }
const LibraryCommandsHost& LibraryCommands() { return g_host; }
// The fallback table lets callers use the reference without a test when no buttons are bound.
FormatButtons& BoundFormatButtons() { return g_host.formatButtons ? *g_host.formatButtons : g_unboundButtons; }
Label* CurrentDesignerLabel() { return g_host.currentLabel ? g_host.currentLabel() : nullptr; }

const wchar_t* FindLastBackslash(const wchar_t* path) { return path ? std::wcsrchr(path, L'\\') : nullptr; }

// The new path goes into the settings only after the file has been created or opened, so a cancel
// or failure on the way leaves the current library as it was. A null path is what selects the
// dialog.
bool ChooseLibraryFile(const wchar_t* path) {
    SettingsStore* store = Shell().DesignerSettings();
    if (!store) return false;
    wchar_t file[MAX_PATH] = {};
    const bool fromDialog = path == nullptr;
    if (fromDialog) {
        if (!AskForLibraryFile(file)) return false;
    } else {
        CopyTextField(file, MAX_PATH, path);
    }
    // A failure here can mean a missing file or one in use. With a path given, both are refused;
    // with a name from the dialog, creating the file tells them apart.
    if (!OpensExclusively(file)) {
        if (!fromDialog) {
            Shell().ShowMessage(ShellBox::Error, IDS_CANNOT_OPEN_FILE, file);
            return false;
        }
        // A new name. An existing file another program holds is refused by
        // Create.
        if (!CreateLibraryFile(file)) return false;
    } else {
        Library library(file, LIBRARY_LABELS, g_host.progress);
        if (!library.Open(false)) return false;
        (void)BoundFormatButtons().Load(Shell(), &library);  // a failed read was reported; the buttons stay empty
    }
    // The path must be set before the recently used list is updated, because UpdateLibraryMru
    // reads it back through CurrentPath.
    store->SetLibraryPath(file);
    UpdateLibraryMru();
    BoundFormatButtons().Refresh();
    return true;
}

// Succeeds only when both the file and its format button table were written.
bool CreateLibraryFile(const wchar_t* path) {
    Library library(path, LIBRARY_LABELS, g_host.progress);
    if (!library.Create()) return false;
    return BoundFormatButtons().Save(Shell(), &library, true);
}

void UpdateLibraryMru() {
    const wchar_t* path = CurrentPath();
    // A list that could not be updated is only noted in the debug output; choosing the library
    // still succeeds and the menu is still rebuilt.
    if (path[0] && !UpdateLibraryMruConfig(path)) ORV_DEBUG(L"LibraryMRU not updated for %s\n", path);
    if (g_host.rebuildMruMenu) g_host.rebuildMruMenu();
}

// The caller owns the library returned. What ChooseLibraryFile answers is ignored on purpose:
// after a cancel the earlier path, if there is one, is still current, and Open below decides
// whether it can be used.
Library* OpenCurrentLibraryFile(int kind, bool readOnly) {
    if (!General()) return nullptr;
    if (CurrentPath()[0]) {
        if (!OpensExclusively(CurrentPath())) {
            Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_OPEN_FILE, CurrentPath());
            ChooseLibraryFile(nullptr);
        }
    } else {
        ChooseLibraryFile(nullptr);
    }
    if (!CurrentPath()[0]) return nullptr;
    Library* library = new Library(CurrentPath(), kind, g_host.progress);
    if (!library->Open(readOnly)) {
        delete library;
        return nullptr;
    }
    return library;
}

// The library and the context live on this stack frame, which works because the dialog is modal;
// the dialog must not keep either pointer after it ends.
INT_PTR DoLibraryDialog(HWND parent, DLGPROC proc, int templateId, bool readOnly) {
    if (!General()) return 0;
    if (!CurrentPath()[0]) ChooseLibraryFile(nullptr);
    if (!CurrentPath()[0]) return 0;
    Library library(CurrentPath(), LIBRARY_LABELS, g_host.progress);
    if (!library.Open(readOnly)) return 0;
    LabelDialogContext context;
    context.label = CurrentDesignerLabel();
    context.library = &library;
    context.progress = g_host.progress;
    if (g_host.querySave) context.querySave = g_host.querySave;
    INT_PTR result = DoDialogBox(parent, proc, templateId, reinterpret_cast<LPARAM>(&context));
    // The result is held back until the library has closed, since changed category names are
    // written at that point.
    library.Close();
    return result;
}

INT_PTR ShowCategoryNamesDialog(HWND parent) { return DoLibraryDialog(parent, CategoryNamesDlgProc, IDD_CATEGORY_NAMES, false); }

INT_PTR CALLBACK CategoryNamesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no context is stored yet, so
    // both pointers can be null here.
    auto* context = reinterpret_cast<LabelDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    Library* library = context ? context->library : nullptr;
    switch (message) {
        case WM_INITDIALOG: {
            InitObjectDialog(dialog, lParam, kCategoryNamesTexts);
            // The value read at the top predates this message's initialisation, so the context is
            // taken from the parameter itself.
            context = reinterpret_cast<LabelDialogContext*>(lParam);
            library = context ? context->library : nullptr;
            HWND list = GetDlgItem(dialog, IDC_CATEGORY_NAMES);
            for (int n = 0; n < LIBRARY_CATEGORIES; ++n)
                SendMessageW(
                    list, LB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>(CategoryLine(n, library ? library->GetCategoryName(n) : L"").c_str()));
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            // The notification code matters because the list box can also report selection and
            // focus changes under the same id.
            if ((id == IDC_CATEGORY_EDIT && code == BN_CLICKED) || (id == IDC_CATEGORY_NAMES && code == LBN_DBLCLK)) {
                EditCategory(dialog, library);
                return TRUE;
            }
            if (id == IDC_CATEGORY_DELETE && code == BN_CLICKED) {
                const LRESULT n = SendDlgItemMessageW(dialog, IDC_CATEGORY_NAMES, LB_GETCURSEL, 0, 0);
                // Without a selection the list answers LB_ERR, which is -1 and fails the range
                // test. Deleting means storing an empty name: the category keeps its number, and
                // its line is redrawn only if the library accepted the change.
                if (library && n >= 0 && n < LIBRARY_CATEGORIES) {
                    if (library->SetCategoryName(static_cast<int>(n), L""))
                        ReplaceCategoryLine(dialog, static_cast<int>(n), L"");
                }
                return TRUE;
            }
            // The names are written when the library closes, whichever
            // button ends the dialog.
            if (id == IDC_CLOSE_BUTTON || DialogButton(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        }
    }
    return FALSE;
}

// OK copies at most 51 characters back; the caller compares the names.
INT_PTR CALLBACK CategoryNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return TextFieldDialog(dialog, message, wParam, lParam, kCategoryNameTexts, LIBRARY_NAME_CHARS, false);
}

bool SaveLabelToLibrary() {
    GENERAL* gen = General();
    if (!gen) return false;
    if (!gen->szLibrary[0]) ChooseLibraryFile(nullptr);
    if (!gen->szLibrary[0]) return false;
    // Tested after a library may have been chosen above, so the lock is read for the library that
    // is current now.
    if (gen->bLibraryLocked) {
        Shell().ShowMessage(ShellBox::Error, IDS_LIBRARY_READ_ONLY, gen->szLibrary);
        return false;
    }
    Label* label = CurrentDesignerLabel();
    if (!label || !label->Header().szName[0]) return false;
    Library library(gen->szLibrary, LIBRARY_LABELS, g_host.progress);
    if (library.Open(false)) {
        WaitCursor wait;
        LabelObject* selected = label->SelectedObject();
        // A selected address text gets the commit message before WriteLabel, so that whatever it
        // changes in the label is part of what is stored.
        if (selected && selected->Kind() == OBJ_ADDRESS_TEXT) selected->HandleMessage(0, OBJMSG_COMMIT);
        // The modified mark is cleared only after a successful write; otherwise the label still
        // counts as changed.
        if (library.WriteLabel(label)) label->ClearLabelModified();
        library.Close();
    }
    return true;
}

// A library passed in stays open for its owner; only one opened here is closed here, whether or
// not the label could be read.
bool LoadCurrentLabelFromLibrary(Library* library, const wchar_t* name) {
    Label* label = CurrentDesignerLabel();
    if (!label) return false;
    WaitCursor wait;
    Library* opened = nullptr;
    if (!library) library = opened = Shell().OpenCurrentLibrary(LIBRARY_LABELS, true);
    bool loaded = false;
    if (library) {
        loaded = LoadLabelFromLibrary(library, label, name);
    } else {
        // Nothing to read from: the label is still emptied, as a failed read leaves it.
        Shell().SetTrackedObject(-1);
        // Tracking and selection are reset to -1 before Clear, so neither still refers to an
        // object the label no longer has.
        label->SelectLabelObject(-1);
        label->Clear(false);
    }
    if (opened) Shell().CloseLibrary(opened);
    return loaded;
}

bool DeleteLabelByName(const wchar_t* name) {
    Library* library = Shell().OpenCurrentLibrary(LIBRARY_LABELS, false);
    if (!library) return false;
    bool deleted = library->DeleteLabel(name, 0, true);
    Shell().CloseLibrary(library);
    return deleted;
}

void ReorganizeCurrentLibrary() {
    // A copy, so the same path serves for the work and for the message afterwards.
    const std::wstring path = CurrentPath();
    if (path.empty()) return;
    // The inner block ends the wait cursor and destroys the Library object before a message box
    // appears.
    ReorganizeResult result;
    {
        WaitCursor wait;
        Library library(path.c_str(), LIBRARY_LABELS, g_host.progress);
        result = ReorganizeLibrary(library);
    }
    if (result == ReorganizeResult::TempExists)
        Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_OPEN_FILE, path.c_str());
    // Every result but Done ends with the message that the library could not be reorganised; for
    // TempExists it follows the file error shown just before.
    Shell().ShowMessage(ShellBox::Info,
                        result == ReorganizeResult::Done ? IDS_LIBRARY_REORGANISED : IDS_CANNOT_REORGANISE, nullptr);
}
