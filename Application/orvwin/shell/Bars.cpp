#include "Bars.h"

#include "EditBar.h"
#include "Label.h"
#include "LabelObject.h"
#include "Orvwin.h"
#include "StatusBar.h"
#include "Toolbars.h"

void CancelInsertTool();  // the edit window's (MainFrame.cpp)

namespace {

// The designer as the toolbars see it. The insertion tool is kept here until
// the edit window keeps its own.
class DesignerToolbarSite : public ToolbarSite {
public:
    ShellServices& Shell() override { return App().shell; }
    Label* CurrentLabel() override { return App().label.get(); }
    HINSTANCE LanguageModule() override { return App().languageModule ? App().languageModule : App().instance; }
    HBRUSH ButtonFaceBrush() override { return App().background; }
    int InsertTool() override { return tool_; }
    void SetInsertTool(int kind) override {
        tool_ = kind;
        CheckToolButton(ToolButtonOfKind(kind), true);
    }
    void CancelInsertTool() override {
        ::CancelInsertTool();
        tool_ = 0;
        CheckToolButton(5027, true);
    }
    int QuerySaveLabel() override { return ::QuerySaveLabel(); }

private:
    int tool_ = 0;
};

DesignerToolbarSite g_site;

}  // namespace

void CreateMainBars(HWND main) {
    SetToolbarSite(&g_site);
    CreateToolsToolbar(main);
    CreatePrintToolbar(main);
    CreateFormatsToolbar(main);
    CreateEditBar(main);
    if (CreateStatusBar(main) && App().label) ShowLabelTypeInStatusBar(App().label->Type().szDesc);
}

void LayoutMainBars(int clientWidth, int clientHeight) {
    LayoutToolsToolbar();
    LayoutEditBar();
    ResizeStatusBar(clientWidth, clientHeight);
    ShowLabelTypeInStatusBar(nullptr);
}

void DestroyMainBars() {
    DestroyStatusBar();
    DestroyEditBar();
    DestroyFormatsToolbar();
    DestroyPrintToolbar();
    DestroyToolsToolbar();
}
