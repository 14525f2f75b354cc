/*
 * Turns the main window's command ids into calls. OnMainCommand looks the id up in a static table
 * of id ranges and calls the handler of the first row that holds it; ids without a row are offered
 * to the toolbars in turn, and if they decline too, the user hears a beep. The handlers here are
 * thin: they fetch the current label, selection or settings from the shared App() state and pass
 * the work on. Handlers that need a label return quietly when none is open.
 */
#include "Commands.h"

#include <shellapi.h>

#include "Bars.h"

#include "About.h"
#include "ContactDlg.h"
#include "DataBridge.h"
#include "EditWnd.h"
#include "Help.h"
#include "LabelCommands.h"
#include "LabelFileDialogs.h"
#include "Label.h"
#include "LabelObject.h"
#include "LibraryMenu.h"
#include "Menu.h"
#include "Orvwin.h"
#include "Settings.h"
#include "SheetCommands.h"
#include "CommandIds.h"
#include "orvutil.h"

namespace {

Label* CurrentLabel() { return App().label.get(); }

// The commands of an object's context menu go to the canvas that showed it.
void OnContextMenuCommand(HWND main, int id) {
    if (Canvas* canvas = DesignerCanvas()) canvas->OnContextMenuCommand(main, id);
}

// The selected object, or else the tracked one.
LabelObject* EditTarget() {
    // The selection wins over the tracked object. Null comes back when no label is open or the
    // label has nothing in the tracked slot, so callers must test the result.
    Label* label = CurrentLabel();
    if (!label) return nullptr;
    if (LabelObject* selected = label->SelectedObject()) return selected;
    return label->At(App().trackedSlot);
}

// Serves the whole range ID_INSERT_TEXT to ID_INSERT_FRAME: the id itself decides which kind of
// object is added.
void AddObject(HWND, int id) {
    if (Label* label = CurrentLabel()) label->AddObjectToCurrentLabel(KindOfInsertCommand(id), true, nullptr);
}

// QuerySaveLabel comes first because the new label takes the place of the current one; a false
// answer leaves the current label as it is.
void NewLabel(HWND main, int) {
    if (QuerySaveLabel()) NewLabelCommand(main);
}

// The contact information, or the label's Properties sheet.
void LabelDialog(HWND main, int id) {
    Label* label = CurrentLabel();
    if (!label) return;
    if (id == ID_FILE_CONTACT)
        ShowContactSheet(main, label, 0);
    else
        ShowLabelProperties(main, label);
}

// The Print Label dialog (it prints through DoPrintLabel), Print Selected
// Labels or Printer Setup.
void PrintCommand(HWND main, int id) {
    // Three rows of the table lead here, and the last branch takes whatever is not one of the two
    // print ids. A fourth id routed here without its own test would open Printer Setup.
    if (id == ID_FILE_PRINT)
        RunPrintLabelDialog(main);
    else if (id == ID_FILE_PRINT_SELECTED)
        RunPrintSelectedLabelsDialog(main);
    else
        RunPrinterSetupDialog(main);
}

void ShowPrintManager(HWND, int) {
    HWND pm = FindWindowW(ORVPM_CLASS, nullptr);
    if (!pm) return;
    // SetForegroundWindow does not restore a minimised window, so an iconic one is restored first.
    if (IsIconic(pm)) ShowWindow(pm, SW_RESTORE);
    SetForegroundWindow(pm);
}

// Exit sends the same WM_CLOSE as the window's close box, so both ways out run the same closing
// code.
void CloseMain(HWND main, int) { SendMessageW(main, WM_CLOSE, 0, 0); }

void EditCommand(HWND main, int id) {
    // The command id is passed on as the object's message number and the main window as its first
    // argument, so the edit ids share one number space with the messages HandleMessage takes.
    if (LabelObject* target = EditTarget()) target->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
}

void InsertField(HWND main, int id) {
    Label* label = CurrentLabel();
    if (!label) return;
    LabelObject* target = label->SelectedObject();
    // A selected object of whatever kind gets the field. Without a selection the tracked object
    // stands in, but only if it is a barcode; another kind under the mouse is left alone and the
    // command does nothing.
    if (!target) {
        target = label->At(App().trackedSlot);
        if (target && target->Kind() != OBJ_BARCODE) target = nullptr;
    }
    if (target) target->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
}

void DeleteObject(HWND, int) {
    Label* label = CurrentLabel();
    if (!label) return;
    // The slot number is kept in a local because the next steps clear the place it came from.
    // Selection or tracking is dropped before the deletion, so neither still points at the slot
    // when the object goes. A negative slot means no object.
    int slot = label->SelectedIndex();
    if (slot >= 0) {
        label->SelectLabelObject(-1);
    } else {
        slot = App().trackedSlot;
        if (slot < 0) return;
        App().shell.SetTrackedObject(-1);
    }
    label->DeleteLabelObject(slot);
}

void ToggleOutlines(HWND, int) {
    Settings& s = App().settings->settings;
    // Stores exactly 0 or 1, whatever nonzero value was there before; the redraw then makes the
    // new setting visible.
    s.gen.bShowOutlines = s.gen.bShowOutlines ? 0 : 1;
    App().shell.InvalidateLabelWindow();
}

void HelpContents(HWND main, int) { ShowHelpTopic(main, App().helpPath, nullptr, &App().shell); }

void HelpTopic(HWND main, int) { ShowHelpTopic(main, App().helpPath, L"E962SW.htm", &App().shell); }

// The maker's web address is the designer's setting "WebAddress"; an empty
// value opens nothing.
void MakerWebSite(HWND main, int) {
    wchar_t address[SETTINGS_TEXT_CHARS];
    GetSettingString(L"WebAddress", ORVWIN_WEB_ADDRESS, address);
    if (!address[0]) return;
    HINSTANCE r = ShellExecuteW(main, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; lower values are error codes, which go
    // to the log and not to the user.
    if (reinterpret_cast<INT_PTR>(r) <= 32)
        ORV_DEBUG(L"Opening %s: Error %d\n", address, static_cast<int>(reinterpret_cast<INT_PTR>(r)));
}

void About(HWND main, int) {
    // The diagnostic settings are read before the dialog opens, each time it is shown.
    GetDiagSettings();
    DoDialogBox(main, AboutDlgProc, IDD_ABOUT, 0);
}

void SelectObject(HWND, int id) {
    // The ids run parallel to the label's object slots: ID_SELECT_OBJECT_FIRST selects slot 0, the
    // id after it slot 1, and so on.
    if (Label* label = CurrentLabel()) label->SelectLabelObject(id - ID_SELECT_OBJECT_FIRST);
}

// Each row covers an inclusive id range, so the numeric order of the ids matters: an id placed
// between a row's first and last is taken by that row. A handler may own several rows and tell its
// commands apart by id. The zero row at the end stops the search and must stay last.
const CommandRoute kRoutes[] = {
    {ID_INSERT_TEXT, ID_INSERT_FRAME, L"AddObject", AddObject},
    {ID_FILE_NEW, ID_FILE_NEW, L"NewLabel", NewLabel},
    {ID_FILE_OPEN, ID_FILE_MAINTENANCE, L"OnLibraryCommand", OnLibraryCommand},
    {ID_FILE_CONTACT, ID_FILE_PROPERTIES, L"LabelDialog", LabelDialog},
    {ID_FILE_PRINT, ID_FILE_PRINT, L"PrintCommand", PrintCommand},
    {ID_FILE_PRINT_SELECTED, ID_FILE_PRINT_SELECTED, L"PrintCommand", PrintCommand},
    {ID_FILE_MERGE_PRINT, ID_FILE_MERGE_PRINT, L"ShowMergePrintWizard",
     [](HWND main, int) { ShowMergePrintWizard(main); }},
    {ID_FILE_PRINTER_SETUP, ID_FILE_PRINTER_SETUP, L"PrintCommand", PrintCommand},
    {ID_FILE_PRINT_MANAGER, ID_FILE_PRINT_MANAGER, L"ShowPrintManager", ShowPrintManager},
    {ID_FILE_EXIT, ID_FILE_EXIT, L"CloseMain", CloseMain},
    {ID_FILE_FIND, ID_FILE_FIND, L"OnLibraryCommand", OnLibraryCommand},
    {ID_EDIT_UNDO, ID_EDIT_UNDO, L"EditCommand", EditCommand},
    {ID_EDIT_CUT, ID_EDIT_DELETE, L"EditCommand", EditCommand},
    {ID_FORMAT_SAVE, ID_FORMAT_APPLY, L"OnFormatCommand", OnFormatCommand},
    {ID_OBJECT_DELETE, ID_OBJECT_DELETE, L"DeleteObject", DeleteObject},
    {ID_OBJECT_PROPERTIES, ID_OBJECT_PROPERTIES, L"ObjectPropertiesCommand", ObjectPropertiesCommand},
    {ID_OBJECT_OUTLINES, ID_OBJECT_OUTLINES, L"ToggleOutlines", ToggleOutlines},
    {ID_OPTIONS, ID_OPTIONS, L"OptionsCommand", OptionsCommand},
    {ID_OPTIONS_ADD_LABEL_TYPE, ID_OPTIONS_ADD_LABEL_TYPE, L"AddLabelTypeCommand", AddLabelTypeCommand},
    {ID_OPTIONS_DEFAULT_PROPERTIES, ID_OPTIONS_DEFAULT_PROPERTIES, L"DefaultPropertiesCommand",
     DefaultPropertiesCommand},
    {ID_HELP_TOPICS, ID_HELP_TOPICS, L"HelpContents", HelpContents},
    {ID_HELP_ABOUT, ID_HELP_ABOUT, L"About", About},
    {ID_HELP_GETTING_STARTED, ID_HELP_GETTING_STARTED, L"HelpTopic", HelpTopic},
    {ID_HELP_WEB_SITE, ID_HELP_WEB_SITE, L"MakerWebSite", MakerWebSite},
    {ID_LIBRARY_OPEN, ID_LIBRARY_OPEN, L"OnLibraryCommand", OnLibraryCommand},
    {ID_LIBRARY_IMPORT, ID_LIBRARY_IMPORT, L"ShowImportWizard", [](HWND main, int) { ShowImportWizard(main); }},
    {ID_LIBRARY_EXPORT, ID_LIBRARY_EXPORT, L"ShowExportWizard", [](HWND main, int) { ShowExportWizard(main); }},
    {ID_LIBRARY_CATEGORY_NAMES, ID_LIBRARY_REORGANISE, L"OnLibraryCommand", OnLibraryCommand},
    {ID_LIBRARY_RECENT_1, ID_LIBRARY_RECENT_5, L"OnLibraryCommand", OnLibraryCommand},
    {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, L"OnContextMenuCommand", OnContextMenuCommand},
    {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, L"ContextObjectPropertiesCommand", ContextObjectPropertiesCommand},
    {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, L"OnContextMenuCommand", OnContextMenuCommand},
    {ID_CONTEXT_MOVE_SIZE, ID_CONTEXT_MOVE_SIZE, L"OnContextMenuCommand", OnContextMenuCommand},
    {ID_CONTEXT_EDIT_TEXT, ID_CONTEXT_EDIT_BARCODE, L"OnContextMenuCommand", OnContextMenuCommand},
    {ID_CONTEXT_CHANGE_RETURN_ADDRESS, ID_CONTEXT_CHANGE_FRAME, L"OnContextMenuCommand", OnContextMenuCommand},
    {ID_SELECT_OBJECT_FIRST, ID_SELECT_OBJECT_LAST, L"SelectObject", SelectObject},
    {ID_INSERT_FIELD_FIRST, ID_INSERT_FIELD_LAST, L"InsertField", InsertField},
    {ID_INSERT_PHONE_FIRST, ID_INSERT_PHONE_LAST, L"InsertField", InsertField},
    {ID_INSERT_DATE_FIELD, ID_INSERT_OTHER_LAST, L"InsertField", InsertField},
    {0, 0, nullptr, nullptr},
};

}  // namespace

const CommandRoute* CommandRoutes() { return kRoutes; }

const CommandRoute* FindCommandRoute(int id) {
    // The scan runs in table order and the first match wins, so where ranges overlap the earlier
    // row takes the id. Id 0 matches nothing, since 0 marks the end.
    for (const CommandRoute* r = kRoutes; r->first; ++r)
        if (id >= r->first && id <= r->last) return r;
    return nullptr;
}

void OnMainCommand(HWND main, int id, HWND control, int notification) {
    // The table comes before the toolbars, so a toolbar sees an id only if no row claims it. The
    // control and notification are needed by the typeface box alone; routed handlers get just the
    // window and the id.
    if (const CommandRoute* route = FindCommandRoute(id)) {
        ORV_DEBUG(L"Command %d: %s\n", id, route->name);
        route->handler(main, id);
        return;
    }
    // Then the text-edit, print and formats toolbars' own commands.
    if (MainBars* bars = Bars()) {
        if (bars->editBar.ApplyTypeface(id, control, notification)) return;
        if (bars->toolbars.OnPrintCommand(id)) return;
        if (bars->toolbars.OnFormatsCommand(id)) return;
    }
    ORV_DEBUG(L"Command %d: not handled\n", id);
    MessageBeep(MB_OK);
}
