#include "Bars.h"

#include "EditBar.h"
#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "Orvwin.h"
#include "StatusBar.h"
#include "Toolbars.h"

namespace {

// The designer as the toolbars see it; the insertion tool is the edit
// window's.
class DesignerToolbarSite : public ToolbarSite {
public:
    ShellServices& Shell() override { return App().shell; }
    Label* CurrentLabel() override { return App().label.get(); }
    HINSTANCE LanguageModule() override { return App().languageModule ? App().languageModule.get() : App().instance; }
    HBRUSH ButtonFaceBrush() override { return App().background.get(); }
    int InsertTool() override { return ::InsertTool(); }
    void SetInsertTool(int kind) override {
        ::SetInsertTool(kind);
        CheckToolButton(ToolButtonOfKind(::InsertTool()), true);
    }
    void CancelInsertTool() override { ::CancelInsertTool(); }
    int QuerySaveLabel() override { return ::QuerySaveLabel(); }
};

DesignerToolbarSite g_site;

}  // namespace

void CreateMainBars(HWND main) {
    SetToolbarSite(&g_site);
    SetCanvasBars(CanvasBars{CheckToolButton, ShowObjectKindInStatusBar});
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
