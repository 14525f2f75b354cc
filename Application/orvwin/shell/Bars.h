// The main window's toolbars, text-edit toolbar and status bar, made,
// laid out and destroyed with the main window.
#pragma once
#include <windows.h>

#include "EditBar.h"
#include "StatusBar.h"
#include "Toolbars.h"

// The bars, and the designer as they see it; the insertion tool is the
// canvas's.
class MainBars : public ToolbarSite {
public:
    MainBars() : toolbars(*this, &gate_), editBar(*this, &gate_), statusBar(*this) {}

    ShellServices& Shell() override;
    Label* CurrentLabel() override;
    HINSTANCE LanguageModule() override;
    HBRUSH ButtonFaceBrush() override;
    int InsertTool() override;
    void SetInsertTool(int kind) override;
    void CancelInsertTool() override;
    int QuerySaveLabel() override;
    void ShowContactSheet(Label* label) override;
    bool ApplyFormat(Label* label, const wchar_t* name) override;
    bool ChooseFormat() override;
    bool FillLabelTypes(HWND owner, int control, int model) override;
    void PrintLabel(Label* label, int copies) override;
    FormatButtons& Formats() override;

private:
    LayoutGate gate_;  // before the bars that share it

public:
    MainToolbars toolbars;
    EditBar editBar;
    StatusBar statusBar;
};

void CreateMainBars(HWND main);
void LayoutMainBars(int clientWidth, int clientHeight);
void DestroyMainBars();
// The main window's bars; null while it has none.
MainBars* Bars();
