#include "LibraryMenu.h"

#include <memory>

#include "Formats.h"
#include "Label.h"
#include "LabelCommands.h"
#include "LabelDlg.h"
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
HINSTANCE LoadedLanguageModule() { return App().languageModule ? App().languageModule.get() : App().instance; }

}  // namespace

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
        case 6021:
            if (QuerySaveLabel()) DoLibraryDialog(main, OpenLabelDlgProc, IDD_OPEN_LABEL, true);
            break;
        case 6022: {
            Label* label = DesignerLabel();
            if (label && label->Header().szName[0])
                SaveLabelToLibrary();
            else
                DoLibraryDialog(main, SaveAsDlgProc, IDD_SAVE_AS, false);
            break;
        }
        case 6023: DoLibraryDialog(main, SaveAsDlgProc, IDD_SAVE_AS, false); break;
        case 6024: ShowLabelMaintenanceDialog(main); break;
        case 6034: DoLibraryDialog(main, FindLabelDlgProc, IDD_FIND_LABEL, true); break;
        case 6200: ChooseLibraryFile(nullptr); break;
        case 6203: ShowCategoryNamesDialog(main); break;
        case 6204: ShowAssignCategoriesDialog(main); break;
        case 6205: ReorganizeCurrentLibrary(); break;
        case 6211:
        case 6212:
        case 6213:
        case 6214:
        case 6215: {
            wchar_t path[MAX_PATH];
            if (GetLibraryMruPath(id, path)) ChooseLibraryFile(path);
            break;
        }
    }
}

void OnFormatCommand(HWND main, int id) {
    switch (id) {
        case 6060: DoFormatDialog(main, nullptr, IDD_SAVE_FORMAT); break;
        case 6061: DoFormatDialog(main, DeleteFormatDlgProc, IDD_DELETE_FORMAT); break;
        case 6062: DoFormatDialog(main, ApplyFormatDlgProc, IDD_APPLY_FORMAT); break;
    }
}
