#include "Toolbars.h"

#include <cwchar>
#include <memory>

#include "ContactDlg.h"
#include "DrawBitmap.h"
#include "FormatButtons.h"
#include "Formats.h"
#include "Label.h"
#include "LangResources.h"
#include "LabelObject.h"
#include "Print.h"
#include "Settings.h"
#include "ShellServices.h"
#include "orvutil.h"

namespace {

ToolbarSite* g_site = nullptr;
bool g_firstLayout = true;
wchar_t g_tipText[128];

const wchar_t kProcProperty[] = L"OrvToolbarProc";

#define SEP \
    { 0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0 }
#define BUTTON(image, id, style, state) \
    { image, id, state, style, {}, 0, 0 }
#define PUSH(image, id) BUTTON(image, id, BTNS_BUTTON, TBSTATE_ENABLED)
#define TOOL(image, id) BUTTON(image, id, BTNS_CHECKGROUP, TBSTATE_ENABLED)

TBBUTTON g_toolsButtons[] = {
    SEP,
    PUSH(13, ID_TOOL_NEW_LABEL),
    PUSH(15, ID_TOOL_OPEN_LABEL),
    PUSH(14, ID_TOOL_SAVE_LABEL),
    SEP,
    SEP,
    SEP,
    SEP,
    BUTTON(16, ID_TOOL_POINTER, BTNS_CHECKGROUP, TBSTATE_ENABLED | TBSTATE_CHECKED),
    TOOL(0, ID_TOOL_ADDRESS_TEXT),
    TOOL(6, ID_TOOL_TEXT),
    TOOL(1, ID_TOOL_PICTURE),
    TOOL(2, ID_TOOL_BARCODE),
    TOOL(3, ID_TOOL_RETURN_ADDRESS),
    TOOL(5, ID_TOOL_FRAME),
    SEP,
    SEP,
    SEP,
    SEP,
    PUSH(11, ID_TOOL_CONTACT),
    SEP,
    SEP,
    SEP,
    SEP,
    PUSH(19, ID_WEB_SITE_BUTTON),
};
TBBUTTON g_printButtons[] = {SEP, PUSH(1, ID_TOOL_PRINT)};
TBBUTTON g_formatsButtons[] = {PUSH(0, FORMAT_BUTTON_FIRST),     PUSH(0, FORMAT_BUTTON_FIRST + 1),
                               PUSH(0, FORMAT_BUTTON_FIRST + 2), PUSH(0, FORMAT_BUTTON_FIRST + 3),
                               PUSH(0, FORMAT_BUTTON_FIRST + 4), PUSH(0, FORMAT_BUTTON_FIRST + 5),
                               PUSH(0, FORMAT_BUTTON_FIRST + 6), PUSH(1, ID_TOOL_MORE_FORMATS)};

ToolbarDescriptor g_toolsBar = ToolbarDescriptor(L"ORVWIN_tbpTools", IDC_TOOLS_BAR, g_toolsButtons)
                                   .Bitmap(IDB_TOOLS, 22, 20)
                                   .ButtonSize(36, 28)
                                   .At(0, 0)
                                   .Height(42);
ToolbarDescriptor g_printBar = ToolbarDescriptor(L"ORVWIN_tbpPrint", IDC_PRINT_BAR, g_printButtons)
                                   .Bitmap(IDB_PRINT, 33, 30)
                                   .ButtonSize(72, 44)
                                   .At(0, 34)
                                   .FixedWidth(96)
                                   .Height(48);
TBBUTTON g_pickerButtons[] = {TOOL(0, FORMAT_BUTTON_FIRST),     TOOL(0, FORMAT_BUTTON_FIRST + 1),
                              TOOL(0, FORMAT_BUTTON_FIRST + 2), TOOL(0, FORMAT_BUTTON_FIRST + 3),
                              TOOL(0, FORMAT_BUTTON_FIRST + 4), TOOL(0, FORMAT_BUTTON_FIRST + 5),
                              TOOL(0, FORMAT_BUTTON_FIRST + 6)};
ToolbarDescriptor g_pickerBar = ToolbarDescriptor(L"ORVWIN_tb2", IDC_TOOLS_BAR, g_pickerButtons)
                                    .Bitmap(IDB_FORMATS, 22, 20)
                                    .ButtonSize(36, 28)
                                    .At(0, 0)
                                    .FixedWidth(72)
                                    .Height(116);
ToolbarDescriptor g_formatsBar = ToolbarDescriptor(L"ORVWIN_tbpFormats", IDC_TOOLS_BAR, g_formatsButtons)
                                     .Bitmap(IDB_FORMATS, 22, 20)
                                     .ButtonSize(36, 28)
                                     .At(8, 82)
                                     .FixedWidth(72)
                                     .Height(116);
static_assert(sizeof g_toolsButtons / sizeof g_toolsButtons[0] == 25, "tools table");
static_assert(sizeof g_formatsButtons / sizeof g_formatsButtons[0] == 8, "formats table");

std::unique_ptr<ToolbarHolder> g_tools, g_print, g_formats;
int g_activeFormat = 0;

// Every container class runs this: messages go on to the procedure handed to
// the container's own Create, so two holders may share one class name.
LRESULT CALLBACK ContainerThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetPropW(window, kProcProperty, create->lpCreateParams);
    }
    auto proc = reinterpret_cast<WNDPROC>(GetPropW(window, kProcProperty));
    if (message == WM_NCDESTROY) RemovePropW(window, kProcProperty);
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

int ClientWidth(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    return r.right - r.left;
}

HINSTANCE LanguageModule() { return g_site ? g_site->LanguageModule() : GetModuleHandleW(nullptr); }

Label* CurrentLabel() { return g_site ? g_site->CurrentLabel() : nullptr; }

void CancelInsertTool() {
    if (g_site) g_site->CancelInsertTool();
}

GENERAL* General() {
    SettingsStore* store = g_site ? g_site->Shell().DesignerSettings() : nullptr;
    return store ? &store->settings.gen : nullptr;
}

void ToolsCommand(HWND window, int id, HWND control, int notification) {
    OnToolsCommand(window, id, control, notification);
}
void PrintCommand(HWND window, int id, HWND control, int notification) {
    OnPrintCommand(window, id, control, notification);
}
void FormatsCommand(HWND window, int id, HWND control, int notification) {
    OnFormatsCommand(window, id, control, notification);
}

// The containers of the three toolbars: tips, and the commands of their
// buttons to the toolbar's own handler.
struct MainBar {
    std::unique_ptr<ToolbarHolder>& holder;
    void (*command)(HWND window, int id, HWND control, int notification);
};
const MainBar kMainBars[] = {{g_tools, ToolsCommand}, {g_print, PrintCommand}, {g_formats, FormatsCommand}};

LRESULT CALLBACK MainContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MainBar* bar = nullptr;
    for (const MainBar& b : kMainBars)
        if (b.holder && b.holder->Container() == window) bar = &b;
    if (bar && message == WM_NOTIFY)
        return OnToolbarNotify(bar->holder.get(), window, wParam, reinterpret_cast<NMHDR*>(lParam));
    if (bar && message == WM_COMMAND) {
        bar->command(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A holder that could not be made is dropped; the program goes on without it.
std::unique_ptr<ToolbarHolder> MakeToolbar(ToolbarDescriptor* descriptor, HWND main, WNDPROC proc) {
    std::unique_ptr<ToolbarHolder> holder(new ToolbarHolder(descriptor));
    if (!holder->Create(main, proc)) holder.reset();
    return holder;
}

HWND ToolbarOf(const std::unique_ptr<ToolbarHolder>& holder) { return holder ? holder->Toolbar() : nullptr; }

}  // namespace

void SetToolbarSite(ToolbarSite* site) { g_site = site; }
ToolbarSite* GetToolbarSite() { return g_site; }

ToolbarDescriptor* FormatPickerDescriptor() { return &g_pickerBar; }

void ResetFirstLayout() { g_firstLayout = true; }

HBITMAP LoadButtonBitmap(int bitmapId, int sysColour) {
    HBITMAP loaded = LoadBitmapW(LanguageModule(), MAKEINTRESOURCEW(bitmapId));
    if (!loaded) return nullptr;
    BITMAP bm = {};
    GetObjectW(loaded, sizeof bm, &bm);
    HDC screen = GetDC(nullptr);
    HDC work = CreateCompatibleDC(screen);
    HBITMAP result = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    if (work && result) {
        HGDIOBJ old = SelectObject(work, result);
        RECT all = {0, 0, bm.bmWidth, bm.bmHeight};
        FillRect(work, &all, GetSysColorBrush(sysColour));
        DrawTransparentBitmap(work, loaded, 0, 0, RGB(128, 0, 128));
        SelectObject(work, old);
    }
    if (work) DeleteDC(work);
    ReleaseDC(nullptr, screen);
    DeleteObject(loaded);
    return result;
}

ToolbarHolder::~ToolbarHolder() {
    if (toolbar_ && IsWindow(toolbar_)) DestroyWindow(toolbar_);
    if (container_ && IsWindow(container_)) DestroyWindow(container_);
    // A bitmap added by handle stays the caller's.
    if (bitmap_) DeleteObject(bitmap_);
}

int ToolbarHolder::Create(HWND parent, WNDPROC containerProc) {
    ToolbarDescriptor* d = descriptor_;
    parent_ = parent;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    if (!GetClassInfoW(instance, d->className, &wc)) {
        wc = WNDCLASSW{};
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
        wc.lpfnWndProc = ContainerThunk;
        wc.hInstance = instance;
        wc.hbrBackground = g_site ? g_site->ButtonFaceBrush() : GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = d->className;
        RegisterClassW(&wc);
    }
    const int width = d->fixedWidth ? d->fixedWidth : ClientWidth(parent) - d->x + 1;
    container_ = CreateWindowExW(0, d->className, nullptr, WS_CHILD | WS_VISIBLE, d->x, d->y, width, d->height, parent,
                                 nullptr, instance, reinterpret_cast<void*>(containerProc));
    if (!container_) return 0;

    if (d->imageCount == 0) {
        if (HBITMAP b = LoadBitmapW(LanguageModule(), MAKEINTRESOURCEW(d->bitmapId))) {
            BITMAP bm = {};
            GetObjectW(b, sizeof bm, &bm);
            d->imageCount = d->imageWidth ? bm.bmWidth / d->imageWidth : 0;
            DeleteObject(b);
        }
    }
    const int barWidth = d->fixedWidth ? d->fixedWidth : ClientWidth(container_) + 1;
    toolbar_ = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE, 0,
        0, barWidth, d->height, container_, reinterpret_cast<HMENU>(INT_PTR(d->controlId)), instance, nullptr);
    if (!toolbar_) {
        MessageBoxW(nullptr, L"Toolbar not created!", nullptr, MB_OK);
        return 0;
    }
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(d->imageWidth, d->imageHeight));
    SendMessageW(toolbar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(d->buttonWidth, d->buttonHeight));
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = LoadButtonBitmap(d->bitmapId, COLOR_BTNFACE);
    TBADDBITMAP bitmap = {nullptr, reinterpret_cast<UINT_PTR>(bitmap_)};
    SendMessageW(toolbar_, TB_ADDBITMAP, d->imageCount, reinterpret_cast<LPARAM>(&bitmap));
    SendMessageW(toolbar_, TB_ADDBUTTONSW, d->buttonCount, reinterpret_cast<LPARAM>(d->buttons));
    tooltip_ = reinterpret_cast<HWND>(SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0));
    if (!tooltip_) MessageBoxW(nullptr, L"Could not get ToolTip window handle.", nullptr, MB_OK);
    return 1;
}

void ToolbarHolder::Layout() {
    if (g_firstLayout) {
        g_firstLayout = false;
        return;
    }
    const ToolbarDescriptor* d = descriptor_;
    if (d->fixedWidth || !container_) return;
    MoveWindow(container_, d->x, d->y, ClientWidth(parent_) - d->x + 1, d->height, TRUE);
    if (toolbar_) SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
}

LRESULT OnToolbarNotify(ToolbarHolder*, HWND window, WPARAM wParam, NMHDR* n) {
    if (!n || n->code != TTN_GETDISPINFOW)
        return DefWindowProcW(window, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(n));
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(n);
    if (info->uFlags & TTF_IDISHWND) return 0;  // the boxes carry their own tips
    const int id = static_cast<int>(n->idFrom);
    const wchar_t* text = L"";
    if (id >= FORMAT_BUTTON_FIRST && id < FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT)
        text = ToolbarFormats().entry[id - FORMAT_BUTTON_FIRST].name;
    else if (const wchar_t* s = GetResourceString(id))
        text = s;
    wcsncpy(g_tipText, text, 127);
    g_tipText[127] = 0;
    info->lpszText = g_tipText;
    info->hinst = nullptr;
    return 0;
}

void CreateToolsToolbar(HWND main) {
    if (GetSettingInt(L"DataGrabber", 0) == 0) {
        for (TBBUTTON& b : g_toolsButtons) {
            if (b.idCommand == ID_TOOL_TEXT_CAPTURE) b = TBBUTTON SEP;
        }
        ORV_DEBUG(L"DataGrabber disabled.\n");
    }
    g_tools = MakeToolbar(&g_toolsBar, main, MainContainerProc);
}

void CreatePrintToolbar(HWND main) { g_print = MakeToolbar(&g_printBar, main, MainContainerProc); }

void CreateFormatsToolbar(HWND main) {
    g_formats = MakeToolbar(&g_formatsBar, main, MainContainerProc);
    SetFormatsToolbarWindow(ToolbarOf(g_formats));
    RefreshFormatButtons();
}

void DestroyToolsToolbar() { g_tools.reset(); }
void DestroyPrintToolbar() { g_print.reset(); }

void DestroyFormatsToolbar() {
    SetFormatsToolbarWindow(nullptr);
    g_formats.reset();
}

void LayoutToolsToolbar() {
    if (g_tools) g_tools->Layout();
}

HWND ToolsToolbarWindow() { return ToolbarOf(g_tools); }
HWND FormatsToolbarWindow() { return ToolbarOf(g_formats); }

void CheckToolButton(int id, bool down) {
    if (HWND bar = ToolbarOf(g_tools)) SendMessageW(bar, TB_CHECKBUTTON, id, MAKELPARAM(down ? TRUE : FALSE, 0));
}

void EnableAddressToolButton(bool enable) {
    if (HWND bar = ToolbarOf(g_tools))
        SendMessageW(bar, TB_ENABLEBUTTON, ID_TOOL_ADDRESS_TEXT, MAKELPARAM(enable ? TRUE : FALSE, 0));
}

namespace {
const struct {
    int button, kind;
} kToolKinds[] = {
    {ID_TOOL_POINTER, 0},           {ID_TOOL_TEXT, OBJ_FORMAT_TEXT}, {ID_TOOL_ADDRESS_TEXT, OBJ_BRISK_TEXT},
    {ID_TOOL_PICTURE, OBJ_PICTURE}, {ID_TOOL_BARCODE, OBJ_BARCODE},  {ID_TOOL_RETURN_ADDRESS, OBJ_RETURN_ADDRESS},
    {ID_TOOL_FRAME, OBJ_FRAME}};
}

int ToolButtonOfKind(int kind) {
    for (const auto& t : kToolKinds)
        if (t.kind == kind) return t.button;
    return ID_TOOL_POINTER;
}

int ToolKindOfButton(int id) {
    for (const auto& t : kToolKinds)
        if (t.button == id) return t.kind;
    return -1;
}

void OnToolsCommand(HWND, int id, HWND, int) {
    if (!g_site) return;
    const int before = g_site->InsertTool();
    if (id >= ID_TOOL_POINTER && id <= ID_TOOL_FRAME) {
        const int kind = ToolKindOfButton(id);
        if (kind >= 0) g_site->SetInsertTool(kind);
    }
    Label* label = CurrentLabel();
    if (g_site->InsertTool() != before) {
        if (label) label->SelectLabelObject(-1);
        return;
    }
    g_site->CancelInsertTool();
    HWND main = g_site->Shell().MainWindow();
    switch (id) {
        case ID_TOOL_CONTACT:
            if (label) ShowContactSheet(main, label, 0);
            break;
        case ID_TOOL_NEW_LABEL: {
            if (!label || !g_site->QuerySaveLabel()) break;
            SettingsStore* store = g_site->Shell().DesignerSettings();
            if (store) store->RememberLabelType(label->Header());
            label->Clear(true);
            if (store && store->settings.gen.bDefaultFormat) {
                std::wstring name = g_site->Shell().String(IDS_DEFAULT_FORMAT_NAME);
                if (ApplyFormat(label, nullptr, name.c_str())) {
                    label->ClearLabelModified();
                    label->SelectBriskTextObject();
                } else {
                    label->SetLabelType(nullptr);
                }
            } else {
                label->SetLabelType(nullptr);
            }
            break;
        }
        case ID_TOOL_SAVE_LABEL: SendMessageW(main, WM_COMMAND, ID_FILE_SAVE, 0); break;
        case ID_TOOL_OPEN_LABEL: SendMessageW(main, WM_COMMAND, ID_FILE_OPEN, 0); break;
        case ID_WEB_SITE_BUTTON: SendMessageW(main, WM_COMMAND, ID_HELP_WEB_SITE, 0); break;
    }
}

int OnPrintCommand(HWND, int id, HWND, int) {
    CancelInsertTool();
    if (id != ID_TOOL_PRINT) return 0;
    if (Label* label = CurrentLabel()) {
        HWND owner = g_site ? g_site->Shell().MainWindow() : nullptr;
        DoPrintLabel(owner, label, static_cast<int>(label->Header().nCopies));
    }
    return 1;
}

int OnFormatsCommand(HWND, int id, HWND, int) {
    CancelInsertTool();
    const bool formatButton = id >= FORMAT_BUTTON_FIRST && id < FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT;
    if (!formatButton && id != ID_TOOL_MORE_FORMATS) return 0;
    HWND bar = ToolbarOf(g_formats);
    auto uncheck = [bar](int button) {
        if (bar) SendMessageW(bar, TB_CHECKBUTTON, button, MAKELPARAM(FALSE, 0));
    };
    if (g_activeFormat && g_activeFormat != id) uncheck(g_activeFormat);
    g_activeFormat = 0;
    if (GENERAL* gen = General()) gen->szLastFormat[0] = 0;
    HWND main = g_site ? g_site->Shell().MainWindow() : nullptr;
    if (id == ID_TOOL_MORE_FORMATS) {
        ORV_DEBUG(L"Star button pressed\n");
        if (DoFormatDialog(main, ApplyFormatDlgProc, IDD_APPLY_FORMAT))
            g_activeFormat = ID_TOOL_MORE_FORMATS;
        else
            uncheck(ID_TOOL_MORE_FORMATS);
    } else {
        ORV_DEBUG(L"Format button pressed\n");
        const FORMATBUTTON& entry = ToolbarFormats().entry[id - FORMAT_BUTTON_FIRST];
        if (ApplyFormat(CurrentLabel(), nullptr, entry.name))
            g_activeFormat = id;
        else
            uncheck(id);
    }
    ORV_DEBUG(L"Active button = %d\n", g_activeFormat);
    return 1;
}

int ActiveFormatButton() { return g_activeFormat; }
