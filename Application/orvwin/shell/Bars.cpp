/*
 * Connects the bars of the main window with the rest of the designer. The bars call MainBars
 * through the ToolbarSite interface, and it passes each request on to the state in App(), to the
 * canvas or to a global function. The functions at the end create, lay out and destroy the bars,
 * which App() owns.
 */
#include "Bars.h"

#include "Busy.h"
#include "ContactDlg.h"
#include "EditWnd.h"
#include "Formats.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "LabelObject.h"
#include "Orvwin.h"
#include "Print.h"

ShellServices& MainBars::Shell() { return App().shell; }
Label* MainBars::CurrentLabel() { return App().label.get(); }
// Without a loaded language module the program's own resources serve.
HINSTANCE MainBars::LanguageModule() { return App().languageModule ? App().languageModule.get() : App().instance; }
HBRUSH MainBars::ButtonFaceBrush() { return App().background.get(); }

int MainBars::InsertTool() {
    Canvas* canvas = DesignerCanvas();
    return canvas ? canvas->InsertTool() : 0;
}

void MainBars::SetInsertTool(int kind) {
    Canvas* canvas = DesignerCanvas();
    if (canvas) canvas->SetInsertTool(kind);
    // Reads the tool back from the canvas, so the checked button shows what the canvas holds;
    // without a canvas it is the button of kind 0.
    toolbars.CheckToolButton(ToolButtonOfKind(canvas ? canvas->InsertTool() : 0), true);
}

void MainBars::CancelInsertTool() {
    if (Canvas* canvas = DesignerCanvas()) canvas->CancelInsertTool();
}

// The leading :: is needed here and below: the bare name would find the member and call itself.
int MainBars::QuerySaveLabel() { return ::QuerySaveLabel(); }
void MainBars::ShowContactSheet(Label* label) { ::ShowContactSheet(App().main, label, 0); }
bool MainBars::ApplyFormat(Label* label, const wchar_t* name) { return ::ApplyFormat(label, nullptr, name) != FALSE; }
bool MainBars::ChooseFormat() { return DoFormatDialog(App().main, ApplyFormatDlgProc, IDD_APPLY_FORMAT) != 0; }
bool MainBars::FillLabelTypes(HWND owner, int control, int model) {
    return FillLabelTypeList(owner, control, true, model);
}
// The print button's print is a command like the menu's: its waits keep
// clients out.
void MainBars::PrintLabel(Label* label, int copies) {
    BusyScope busy;
    App().printing.Print(App().main, label, copies);
}
FormatButtons& MainBars::Formats() { return App().formatButtons; }

MainBars* Bars() { return App().bars.get(); }

void CreateMainBars(HWND main) {
    // Stored before the windows are made, so Bars() already answers during their creation.
    App().bars.reset(new MainBars());
    MainBars& bars = *App().bars;
    bars.toolbars.Create(main);
    bars.editBar.Create(main);
    if (bars.statusBar.Create(main) && App().label) bars.statusBar.ShowLabelType(App().label->Type().szDesc);
}

void LayoutMainBars(int clientWidth, int clientHeight) {
    MainBars* bars = Bars();
    if (!bars) return;
    bars->toolbars.LayoutTools();
    bars->editBar.Layout();
    bars->statusBar.Resize(clientWidth, clientHeight);
    bars->statusBar.ShowLabelType(nullptr);
}

void DestroyMainBars() {
    MainBars* bars = Bars();
    // Makes a second call harmless. The object goes last, after its bars have been destroyed in
    // the reverse order of their creation.
    if (!bars) return;
    bars->statusBar.Destroy();
    bars->editBar.Destroy();
    bars->toolbars.Destroy();
    App().bars.reset();
}
