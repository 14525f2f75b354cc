#include "Commands.h"

#include <shellapi.h>

#include "Bars.h"

#include "About.h"
#include "ContactDlg.h"
#include "DataBridge.h"
#include "EditWnd.h"
#include "Help.h"
#include "LabelCommands.h"
#include "LabelDlg.h"
#include "Label.h"
#include "LabelObject.h"
#include "LibraryMenu.h"
#include "Menu.h"
#include "Orvwin.h"
#include "Settings.h"
#include "SheetCommands.h"
#include "orvutil.h"

namespace {

Label* CurrentLabel() { return App().label.get(); }

// The commands of an object's context menu go to the canvas that showed it.
void OnContextMenuCommand(HWND main, int id) {
    if (Canvas* canvas = DesignerCanvas()) canvas->OnContextMenuCommand(main, id);
}

// The selected object, or else the tracked one.
LabelObject* EditTarget() {
    Label* label = CurrentLabel();
    if (!label) return nullptr;
    if (LabelObject* selected = label->SelectedObject()) return selected;
    return label->At(App().trackedSlot);
}

void AddObject(HWND, int id) {
    if (Label* label = CurrentLabel()) label->AddObjectToCurrentLabel(id - 4060, true, nullptr);
}

void NewLabel(HWND main, int) {
    if (QuerySaveLabel()) NewLabelCommand(main);
}

// 6025 the contact information, 6026 the label's Properties sheet.
void LabelDialog(HWND main, int id) {
    Label* label = CurrentLabel();
    if (!label) return;
    if (id == 6025)
        ShowContactSheet(main, label, 0);
    else
        ShowLabelProperties(main, label);
}

// 6028 the Print Label dialog (it prints through DoPrintLabel), 6029 Print
// Selected Labels, 6031 Printer Setup.
void PrintCommand(HWND main, int id) {
    if (id == 6028)
        RunPrintLabelDialog(main);
    else if (id == 6029)
        RunPrintSelectedLabelsDialog(main);
    else
        RunPrinterSetupDialog(main);
}

void ShowPrintManager(HWND, int) {
    HWND pm = FindWindowW(ORVPM_CLASS, nullptr);
    if (!pm) return;
    if (IsIconic(pm)) ShowWindow(pm, SW_RESTORE);
    SetForegroundWindow(pm);
}

void CloseMain(HWND main, int) { SendMessageW(main, WM_CLOSE, 0, 0); }

void EditCommand(HWND main, int id) {
    if (LabelObject* target = EditTarget()) target->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
}

void InsertField(HWND main, int id) {
    Label* label = CurrentLabel();
    if (!label) return;
    LabelObject* target = label->SelectedObject();
    if (!target) {
        target = label->At(App().trackedSlot);
        if (target && target->Kind() != OBJ_BARCODE) target = nullptr;
    }
    if (target) target->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
}

void DeleteObject(HWND, int) {
    Label* label = CurrentLabel();
    if (!label) return;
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
    if (reinterpret_cast<INT_PTR>(r) <= 32)
        ORV_DEBUG(L"Opening %s: Error %d\n", address, static_cast<int>(reinterpret_cast<INT_PTR>(r)));
}

void About(HWND main, int) {
    GetDiagSettings();
    DoDialogBox(main, AboutDlgProc, 14900, 0);
}

void SelectObject(HWND, int id) {
    if (Label* label = CurrentLabel()) label->SelectLabelObject(id - 20301);
}

const CommandRoute kRoutes[] = {
    {4061, 4068, L"AddObject", AddObject},
    {6020, 6020, L"NewLabel", NewLabel},
    {6021, 6024, L"OnLibraryCommand", OnLibraryCommand},
    {6025, 6026, L"LabelDialog", LabelDialog},
    {6028, 6028, L"PrintCommand", PrintCommand},
    {6029, 6029, L"PrintCommand", PrintCommand},
    {6030, 6030, L"ShowMergePrintWizard", [](HWND main, int) { ShowMergePrintWizard(main); }},
    {6031, 6031, L"PrintCommand", PrintCommand},
    {6032, 6032, L"ShowPrintManager", ShowPrintManager},
    {6033, 6033, L"CloseMain", CloseMain},
    {6034, 6034, L"OnLibraryCommand", OnLibraryCommand},
    {6040, 6040, L"EditCommand", EditCommand},
    {6042, 6046, L"EditCommand", EditCommand},
    {6060, 6062, L"OnFormatCommand", OnFormatCommand},
    {6081, 6081, L"DeleteObject", DeleteObject},
    {6082, 6082, L"ObjectPropertiesCommand", ObjectPropertiesCommand},
    {6083, 6083, L"ToggleOutlines", ToggleOutlines},
    {6100, 6100, L"OptionsCommand", OptionsCommand},
    {6101, 6101, L"AddLabelTypeCommand", AddLabelTypeCommand},
    {6102, 6102, L"DefaultPropertiesCommand", DefaultPropertiesCommand},
    {6120, 6120, L"HelpContents", HelpContents},
    {6121, 6121, L"About", About},
    {6122, 6122, L"HelpTopic", HelpTopic},
    {6123, 6123, L"MakerWebSite", MakerWebSite},
    {6200, 6200, L"OnLibraryCommand", OnLibraryCommand},
    {6201, 6201, L"ShowImportWizard", [](HWND main, int) { ShowImportWizard(main); }},
    {6202, 6202, L"ShowExportWizard", [](HWND main, int) { ShowExportWizard(main); }},
    {6203, 6205, L"OnLibraryCommand", OnLibraryCommand},
    {6211, 6215, L"OnLibraryCommand", OnLibraryCommand},
    {6301, 6301, L"OnContextMenuCommand", OnContextMenuCommand},
    {6302, 6302, L"ContextObjectPropertiesCommand", ContextObjectPropertiesCommand},
    {6303, 6303, L"OnContextMenuCommand", OnContextMenuCommand},
    {6305, 6305, L"OnContextMenuCommand", OnContextMenuCommand},
    {6311, 6314, L"OnContextMenuCommand", OnContextMenuCommand},
    {6316, 6318, L"OnContextMenuCommand", OnContextMenuCommand},
    {20301, 20310, L"SelectObject", SelectObject},
    {20341, 20352, L"InsertField", InsertField},
    {20361, 20364, L"InsertField", InsertField},
    {20370, 20375, L"InsertField", InsertField},
    {0, 0, nullptr, nullptr},
};

}  // namespace

const CommandRoute* CommandRoutes() { return kRoutes; }

const CommandRoute* FindCommandRoute(int id) {
    for (const CommandRoute* r = kRoutes; r->first; ++r)
        if (id >= r->first && id <= r->last) return r;
    return nullptr;
}

void OnMainCommand(HWND main, int id, HWND control, int notification) {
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
