/*
 * Connects the designer's menu to the library and format commands. BindLibraryCommands hands over
 * the application's shell, current label, format buttons and progress host, and has to run before
 * a menu command is handled, because the library commands reach the program through that binding.
 * The two handlers then turn a menu id into a dialog or a direct command, and ignore ids they do
 * not know.
 */
#include "LibraryMenu.h"

#include <memory>

#include "Formats.h"
#include "Label.h"
#include "LabelCommands.h"
#include "LabelFileDialogs.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "Menu.h"
#include "Orvwin.h"
#include "Progress.h"
#include "ProgressHost.h"
#include "ShellDialogs.h"
#include "orvutil.h"

namespace {

// The progress dialog for long searches of the library dialogs.
DesignerProgressHost g_progress;

Label* DesignerLabel() { return App().label.get(); }
void RebuildMru() { RebuildLibraryMruMenu(nullptr); }
bool AskToSave() { return QuerySaveLabel() != 0; }
// Looked up at each call, so a module loaded after the binding is found; until then the program's
// own instance serves.
HINSTANCE LoadedLanguageModule() { return App().languageModule ? App().languageModule.get() : App().instance; }

}  // namespace

// The host keeps addresses, not copies; g_progress has static storage, so its address stays valid
// after this function returns.
void BindLibraryCommands() {
    LibraryCommandsHost host;
    host.shell = &App().shell;
    host.currentLabel = DesignerLabel;
    host.rebuildMruMenu = RebuildMru;
    host.progress = &g_progress;
    host.querySave = AskToSave;
    host.languageModule = LoadedLanguageModule;
    host.formatButtons = &App().formatButtons;
    SetLibraryCommandsHost(host);
}

void OnLibraryCommand(HWND main, int id) {
    switch (id) {
        case ID_FILE_OPEN:
            // The question comes before the dialog, so refusing it leaves the library unopened.
            if (QuerySaveLabel()) DoLibraryDialog(main, OpenLabelDlgProc, IDD_OPEN_LABEL, true);
            break;
        case ID_FILE_SAVE: {
            Label* label = DesignerLabel();
            // SaveLabelToLibrary refuses a label without a name, so such a label goes to Save As,
            // where it can be given one.
            if (label && label->Header().szName[0])
                SaveLabelToLibrary();
            else
                DoLibraryDialog(main, SaveAsDlgProc, IDD_SAVE_AS, false);
            break;
        }
        case ID_FILE_SAVE_AS: DoLibraryDialog(main, SaveAsDlgProc, IDD_SAVE_AS, false); break;
        case ID_FILE_MAINTENANCE: ShowLabelMaintenanceDialog(main); break;
        case ID_FILE_FIND: DoLibraryDialog(main, FindLabelDlgProc, IDD_FIND_LABEL, true); break;
        case ID_LIBRARY_OPEN: ChooseLibraryFile(nullptr); break;
        case ID_LIBRARY_CATEGORY_NAMES: ShowCategoryNamesDialog(main); break;
        case ID_LIBRARY_ASSIGN_CATEGORIES: ShowAssignCategoriesDialog(main); break;
        case ID_LIBRARY_REORGANISE: ReorganizeCurrentLibrary(); break;
        case ID_LIBRARY_RECENT_1:
        case ID_LIBRARY_RECENT_2:
        case ID_LIBRARY_RECENT_3:
        case ID_LIBRARY_RECENT_4:
        case ID_LIBRARY_RECENT_5: {
            wchar_t path[MAX_PATH];
            // A path from the list makes ChooseLibraryFile skip its file dialog, so an entry whose
            // file is gone gets an error message.
            if (GetLibraryMruPath(id, path)) ChooseLibraryFile(path);
            break;
        }
    }
}

void OnFormatCommand(HWND main, int id) {
    switch (id) {
        case ID_FORMAT_SAVE: DoFormatDialog(main, nullptr, IDD_SAVE_FORMAT); break;
        case ID_FORMAT_DELETE: DoFormatDialog(main, DeleteFormatDlgProc, IDD_DELETE_FORMAT); break;
        case ID_FORMAT_APPLY: DoFormatDialog(main, ApplyFormatDlgProc, IDD_APPLY_FORMAT); break;
    }
}
