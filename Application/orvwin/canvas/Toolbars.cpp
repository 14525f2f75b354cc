/*
 * Creates toolbars, each inside a container window of its own, from descriptors that give class
 * name, bitmap, button size and place, and turns their button presses into label operations. A
 * toolbar notifies its container; the container's thunk passes the message to the procedure stored
 * on that window, which finds its owner there and picks the handler by comparing container
 * windows. The handlers work through the site, which supplies the current label, the armed
 * insertion tool, the format table and the shell. The descriptors and button tables have to
 * outlive the holders' Create calls, and the handlers drop an armed insertion tool before doing
 * other work.
 */
#include "Toolbars.h"

#include <cstring>
#include <cwchar>
#include <memory>

#include "TransparentBitmap.h"
#include "FormatButtons.h"
#include "Label.h"
#include "LangResources.h"
#include "LabelObject.h"
#include "OrvHandle.h"
#include "Settings.h"
#include "ShellServices.h"
#include "orvutil.h"

namespace {

// Window properties on each container: the procedure its messages go to and the object that
// procedure works for.
const wchar_t kProcProperty[] = L"OrvToolbarProc";
const wchar_t kOwnerProperty[] = L"OrvToolbarOwner";

#define SEP \
    { 0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0 }
// TBBUTTON holds the state before the style, so the macro swaps its last two arguments.
#define BUTTON(image, id, style, state) \
    { image, id, state, style, {}, 0, 0 }
#define PUSH(image, id) BUTTON(image, id, BTNS_BUTTON, TBSTATE_ENABLED)
// A check group: pressing one of these buttons releases its neighbours, up to the nearest
// separator.
#define TOOL(image, id) BUTTON(image, id, BTNS_CHECKGROUP, TBSTATE_ENABLED)

// The tool buttons stand in one unbroken run between separators, which makes them a single check
// group. The pointer starts checked, matching the state in which no insertion tool is armed.
const TBBUTTON kToolsButtons[] = {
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
const TBBUTTON kPrintButtons[] = {SEP, PUSH(1, ID_TOOL_PRINT)};
const TBBUTTON kFormatsButtons[] = {PUSH(0, FORMAT_BUTTON_FIRST),     PUSH(0, FORMAT_BUTTON_FIRST + 1),
                                    PUSH(0, FORMAT_BUTTON_FIRST + 2), PUSH(0, FORMAT_BUTTON_FIRST + 3),
                                    PUSH(0, FORMAT_BUTTON_FIRST + 4), PUSH(0, FORMAT_BUTTON_FIRST + 5),
                                    PUSH(0, FORMAT_BUTTON_FIRST + 6), PUSH(1, ID_TOOL_MORE_FORMATS)};

// A template only: MainToolbars copies it, because creating a toolbar fills in the image count and
// the tools toolbar gets its own button table.
const ToolbarDescriptor kToolsBar = ToolbarDescriptor(L"ORVWIN_tbpTools", IDC_TOOLS_BAR, kToolsButtons)
                                        .Bitmap(IDB_TOOLS, 22, 20)
                                        .ButtonSize(36, 28)
                                        .At(0, 0)
                                        .Height(42);
const ToolbarDescriptor kPrintBar = ToolbarDescriptor(L"ORVWIN_tbpPrint", IDC_PRINT_BAR, kPrintButtons)
                                        .Bitmap(IDB_PRINT, 33, 30)
                                        .ButtonSize(72, 44)
                                        .At(0, 34)
                                        .FixedWidth(96)
                                        .Height(48);
// The seven format buttons as a check group, so that one at a time stays pressed; the main
// window's formats toolbar uses plain push buttons with the same ids.
const TBBUTTON kPickerButtons[] = {TOOL(0, FORMAT_BUTTON_FIRST),     TOOL(0, FORMAT_BUTTON_FIRST + 1),
                                   TOOL(0, FORMAT_BUTTON_FIRST + 2), TOOL(0, FORMAT_BUTTON_FIRST + 3),
                                   TOOL(0, FORMAT_BUTTON_FIRST + 4), TOOL(0, FORMAT_BUTTON_FIRST + 5),
                                   TOOL(0, FORMAT_BUTTON_FIRST + 6)};
const ToolbarDescriptor kPickerBar = ToolbarDescriptor(L"ORVWIN_tb2", IDC_TOOLS_BAR, kPickerButtons)
                                         .Bitmap(IDB_FORMATS, 22, 20)
                                         .ButtonSize(36, 28)
                                         .At(0, 0)
                                         .FixedWidth(72)
                                         .Height(116);
const ToolbarDescriptor kFormatsBar = ToolbarDescriptor(L"ORVWIN_tbpFormats", IDC_TOOLS_BAR, kFormatsButtons)
                                          .Bitmap(IDB_FORMATS, 22, 20)
                                          .ButtonSize(36, 28)
                                          .At(8, 82)
                                          .FixedWidth(72)
                                          .Height(116);
// The class keeps a copy of this table with its own size, so a button added here needs the
// matching array enlarged too.
static_assert(sizeof kToolsButtons / sizeof kToolsButtons[0] == 25, "tools table");
static_assert(sizeof kFormatsButtons / sizeof kFormatsButtons[0] == 8, "formats table");

// What a container is made with: the procedure its messages go on to and
// the owner that procedure finds.
struct ContainerParams {
    // Lives on the stack of ToolbarHolder::Create and is read only while CreateWindowExW runs; the
    // window keeps the two pointers, not this struct.
    WNDPROC proc;
    void* owner;
};

// Every container class runs this: messages go on to the procedure handed to
// the container's own Create, so two holders may share one class name.
LRESULT CALLBACK ContainerThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (const auto* params = static_cast<const ContainerParams*>(create->lpCreateParams)) {
            // Stored before the message is passed on, so the procedure already receives
            // WM_NCCREATE and can find its owner from then on.
            SetPropW(window, kProcProperty, reinterpret_cast<HANDLE>(params->proc));
            SetPropW(window, kOwnerProperty, params->owner);
        }
    }
    // Fetched before the properties are removed below, so the procedure still gets WM_NCDESTROY.
    // OwnerOf returns null by then, and the procedure has to cope with that.
    auto proc = reinterpret_cast<WNDPROC>(GetPropW(window, kProcProperty));
    if (message == WM_NCDESTROY) {
        RemovePropW(window, kProcProperty);
        RemovePropW(window, kOwnerProperty);
    }
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

int ClientWidth(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    return r.right - r.left;
}

HWND ToolbarOf(const std::unique_ptr<ToolbarHolder>& holder) { return holder ? holder->Toolbar() : nullptr; }

// Pairs each tool button with the object kind it inserts; kind 0 means no insertion. Both lookups
// below read this one table, so a new tool needs a single row here.
const struct {
    int button, kind;
} kToolKinds[] = {
    {ID_TOOL_POINTER, 0},           {ID_TOOL_TEXT, OBJ_FORMAT_TEXT}, {ID_TOOL_ADDRESS_TEXT, OBJ_ADDRESS_TEXT},
    {ID_TOOL_PICTURE, OBJ_PICTURE}, {ID_TOOL_BARCODE, OBJ_BARCODE},  {ID_TOOL_RETURN_ADDRESS, OBJ_RETURN_ADDRESS},
    {ID_TOOL_FRAME, OBJ_FRAME}};

}  // namespace

const ToolbarDescriptor* FormatPickerDescriptor() { return &kPickerBar; }

// Paints the bitmap over a background of the given system colour, with RGB(128, 0, 128) as the
// transparent colour, and returns a new bitmap that the caller has to delete. Null when the
// resource cannot be loaded or the result cannot be created.
HBITMAP LoadButtonBitmap(HINSTANCE module, int bitmapId, int sysColour) {
    orv::UniqueBitmap loaded(LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId)));
    if (!loaded) return nullptr;
    BITMAP bm = {};
    GetObjectW(loaded.get(), sizeof bm, &bm);
    orv::WindowDC screen(nullptr);
    orv::UniqueDC work(CreateCompatibleDC(screen.get()));
    // Made compatible with the screen and not with the work DC: a new memory DC holds a monochrome
    // bitmap, and the result would lose its colours.
    orv::UniqueBitmap result(CreateCompatibleBitmap(screen.get(), bm.bmWidth, bm.bmHeight));
    if (work && result) {
        orv::SelectGuard select(work.get(), result.get());
        RECT all = {0, 0, bm.bmWidth, bm.bmHeight};
        FillRect(work.get(), &all, GetSysColorBrush(sysColour));
        DrawTransparentBitmap(work.get(), loaded.get(), 0, 0, RGB(128, 0, 128));
    }
    return result.release();
}

ToolbarHolder::~ToolbarHolder() {
    // IsWindow covers windows that have already gone with their parent. The toolbar goes before
    // the container that holds it.
    if (toolbar_ && IsWindow(toolbar_)) DestroyWindow(toolbar_);
    if (container_ && IsWindow(container_)) DestroyWindow(container_);
    // A bitmap added by handle stays the caller's: it goes once the toolbar
    // has gone.
    bitmap_.reset();
}

HINSTANCE ToolbarHolder::LanguageModule() const { return site_ ? site_->LanguageModule() : GetModuleHandleW(nullptr); }

void* ToolbarHolder::OwnerOf(HWND container) { return container ? GetPropW(container, kOwnerProperty) : nullptr; }

// Makes the container, then the toolbar inside it, and returns 1 only when both exist. After a
// failure the container may remain; the destructor removes it, so the caller just drops the
// holder.
int ToolbarHolder::Create(HWND parent, WNDPROC containerProc, void* owner) {
    ToolbarDescriptor* d = descriptor_;
    parent_ = parent;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    // The class is registered once per name. A later holder with the same class name reuses it,
    // including the background brush, while its own procedure still arrives through
    // ContainerParams.
    if (!GetClassInfoW(instance, d->className, &wc)) {
        wc = WNDCLASSW{};
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
        wc.lpfnWndProc = ContainerThunk;
        wc.hInstance = instance;
        wc.hbrBackground = site_ ? site_->ButtonFaceBrush() : GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = d->className;
        RegisterClassW(&wc);
    }
    // Without a fixed width the container runs from x to one pixel past the parent's right edge: a
    // client width of 800 and x of 0 give 801.
    const int width = d->fixedWidth ? d->fixedWidth : ClientWidth(parent) - d->x + 1;
    ContainerParams params = {containerProc, owner};
    container_ = CreateWindowExW(0, d->className, nullptr, WS_CHILD | WS_VISIBLE, d->x, d->y, width, d->height, parent,
                                 nullptr, instance, &params);
    if (!container_) return 0;

    if (d->imageCount == 0) {
        orv::UniqueBitmap b(LoadBitmapW(LanguageModule(), MAKEINTRESOURCEW(d->bitmapId)));
        if (b) {
            BITMAP bm = {};
            GetObjectW(b.get(), sizeof bm, &bm);
            // The images lie side by side, so a strip 440 pixels wide with 22-pixel images holds
            // 20. A zero image width gives a count of 0 instead of a division by zero.
            d->imageCount = d->imageWidth ? bm.bmWidth / d->imageWidth : 0;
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
    // The order matters: the toolbar needs the structure size before bitmaps or buttons are added,
    // the image size before the bitmap, and the button size before the buttons.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(d->imageWidth, d->imageHeight));
    SendMessageW(toolbar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(d->buttonWidth, d->buttonHeight));
    bitmap_.reset(LoadButtonBitmap(LanguageModule(), d->bitmapId, COLOR_BTNFACE));
    // With a null instance the second field is taken as a bitmap handle, not a resource id. The
    // toolbar goes on using that bitmap, so bitmap_ keeps it until the toolbar is destroyed.
    TBADDBITMAP bitmap = {nullptr, reinterpret_cast<UINT_PTR>(bitmap_.get())};
    SendMessageW(toolbar_, TB_ADDBITMAP, d->imageCount, reinterpret_cast<LPARAM>(&bitmap));
    SendMessageW(toolbar_, TB_ADDBUTTONSW, d->buttonCount, reinterpret_cast<LPARAM>(d->buttons));
    // A missing tooltip window is reported but does not make the creation fail.
    tooltip_ = reinterpret_cast<HWND>(SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0));
    if (!tooltip_) MessageBoxW(nullptr, L"Could not get ToolTip window handle.", nullptr, MB_OK);
    return 1;
}

void ToolbarHolder::Layout() {
    // The gate belongs to the caller and may be shared: the first Layout call through it is
    // swallowed, whichever holder makes it, and later ones take effect.
    if (gate_->first) {
        gate_->first = false;
        return;
    }
    const ToolbarDescriptor* d = descriptor_;
    // Toolbars of fixed width do not follow the parent's width, so there is nothing to move.
    if (d->fixedWidth || !container_) return;
    MoveWindow(container_, d->x, d->y, ClientWidth(parent_) - d->x + 1, d->height, TRUE);
    if (toolbar_) SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
}

// Answers the toolbar's request for a tip text: format buttons show the name in their table entry,
// other buttons the string resource whose id equals the command. A button without either gets an
// empty text. Other notifications go to DefWindowProcW.
LRESULT ToolbarTips::OnNotify(const FORMATBUTTONTABLE* formats, HWND window, WPARAM wParam, NMHDR* n) {
    if (!n || n->code != TTN_GETDISPINFOW)
        return DefWindowProcW(window, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(n));
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(n);
    if (info->uFlags & TTF_IDISHWND) return 0;  // the boxes carry their own tips
    const int id = static_cast<int>(n->idFrom);
    const wchar_t* text = L"";
    if (id >= FORMAT_BUTTON_FIRST && id < FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT) {
        // Command 5063, for example, reads entry 2, since the first button is 5061.
        if (formats) text = formats->entry[id - FORMAT_BUTTON_FIRST].name;
    } else if (const wchar_t* s = GetResourceString(id)) {
        text = s;
    }
    // The tooltip reads the text after this returns, so it is copied into a member, cut to 127
    // characters. The next request overwrites it.
    wcsncpy(text_, text, 127);
    text_[127] = 0;
    info->lpszText = text_;
    // A null instance marks lpszText as a pointer to text and not a resource id.
    info->hinst = nullptr;
    return 0;
}

int ToolButtonOfKind(int kind) {
    for (const auto& t : kToolKinds)
        if (t.kind == kind) return t.button;
    // A kind without a button falls back to the pointer.
    return ID_TOOL_POINTER;
}

int ToolKindOfButton(int id) {
    for (const auto& t : kToolKinds)
        if (t.button == id) return t.kind;
    // Not 0, because 0 is the pointer's kind; callers test for a negative result.
    return -1;
}

MainToolbars::MainToolbars(ToolbarSite& site, LayoutGate* gate)
    : site_(site), gate_(gate), tools_(kToolsBar), print_(kPrintBar), formats_(kFormatsBar) {
    static_assert(sizeof toolsButtons_ == sizeof kToolsButtons, "tools table");
    std::memcpy(toolsButtons_, kToolsButtons, sizeof toolsButtons_);
    // The copied descriptor still points at the constant table; from here on it uses this object's
    // own buttons, which Create may alter. The pointer leads into this object, so it must stay at
    // its address.
    tools_.buttons = toolsButtons_;
}

MainToolbars::~MainToolbars() { Destroy(); }

// The containers of the three toolbars: tips, and the commands of their
// buttons to the toolbar's own handler.
LRESULT CALLBACK MainToolbars::ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bars = static_cast<MainToolbars*>(ToolbarHolder::OwnerOf(window));
    if (bars && message == WM_NOTIFY)
        return bars->tips_.OnNotify(&bars->site_.Formats().Table(), window, wParam, reinterpret_cast<NMHDR*>(lParam));
    if (bars && message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // The toolbars share this procedure, so the sending window decides which handler runs. The
        // holders are tested for null because any of them may have failed to be made.
        if (bars->toolsBar_ && bars->toolsBar_->Container() == window)
            bars->OnToolsCommand(id);
        else if (bars->printBar_ && bars->printBar_->Container() == window)
            bars->OnPrintCommand(id);
        else if (bars->formatsBar_ && bars->formatsBar_->Container() == window)
            bars->OnFormatsCommand(id);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A holder that could not be made is dropped; the program goes on without it.
std::unique_ptr<ToolbarHolder> MainToolbars::Make(ToolbarDescriptor* descriptor, HWND main) {
    std::unique_ptr<ToolbarHolder> holder(new ToolbarHolder(descriptor, &site_, gate_));
    if (!holder->Create(main, ContainerProc, this)) holder.reset();
    return holder;
}

void MainToolbars::Create(HWND main) {
    if (GetSettingInt(L"DataGrabber", 0) == 0) {
        for (TBBUTTON& b : toolsButtons_) {
            if (b.idCommand == ID_TOOL_TEXT_CAPTURE) b = TBBUTTON SEP;
        }
        ORV_DEBUG(L"DataGrabber disabled.\n");
    }
    toolsBar_ = Make(&tools_, main);
    printBar_ = Make(&print_, main);
    formatsBar_ = Make(&formats_, main);
    // The buttons are created with image 0, so the icons from the table are put on them straight
    // away. If the formats toolbar is missing, the handle is null and Refresh does nothing.
    site_.Formats().SetToolbar(ToolbarOf(formatsBar_));
    site_.Formats().Refresh();
}

void MainToolbars::Destroy() {
    // The table outlives the toolbar, so it lets go of the window before that is destroyed and a
    // later Refresh sends nothing to it.
    if (formatsBar_) site_.Formats().SetToolbar(nullptr);
    formatsBar_.reset();
    printBar_.reset();
    toolsBar_.reset();
}

void MainToolbars::LayoutTools() {
    if (toolsBar_) toolsBar_->Layout();
}

HWND MainToolbars::ToolsWindow() const { return ToolbarOf(toolsBar_); }
HWND MainToolbars::FormatsWindow() const { return ToolbarOf(formatsBar_); }

void MainToolbars::CheckToolButton(int id, bool down) {
    if (HWND bar = ToolbarOf(toolsBar_)) SendMessageW(bar, TB_CHECKBUTTON, id, MAKELPARAM(down ? TRUE : FALSE, 0));
}

void MainToolbars::EnableAddressToolButton(bool enable) {
    if (HWND bar = ToolbarOf(toolsBar_))
        SendMessageW(bar, TB_ENABLEBUTTON, ID_TOOL_ADDRESS_TEXT, MAKELPARAM(enable ? TRUE : FALSE, 0));
}

// Tool buttons first try to change the insertion tool. If it changed, the selection is dropped and
// the work is done. Otherwise any armed tool is cancelled before the command runs, so pressing the
// button of the armed tool a second time disarms it.
void MainToolbars::OnToolsCommand(int id) {
    const int before = site_.InsertTool();
    if (id >= ID_TOOL_POINTER && id <= ID_TOOL_FRAME) {
        const int kind = ToolKindOfButton(id);
        // An id within the range but without a row in the table gives -1 and leaves the tool
        // alone.
        if (kind >= 0) site_.SetInsertTool(kind);
    }
    Label* label = site_.CurrentLabel();
    if (site_.InsertTool() != before) {
        if (label) label->SelectLabelObject(-1);
        return;
    }
    site_.CancelInsertTool();
    HWND main = site_.Shell().MainWindow();
    switch (id) {
        case ID_TOOL_CONTACT:
            if (label) site_.ShowContactSheet(label);
            break;
        case ID_TOOL_NEW_LABEL: {
            // When the save query returns false, the label stays untouched.
            if (!label || !site_.QuerySaveLabel()) break;
            SettingsStore* store = site_.Shell().DesignerSettings();
            // The type is remembered from the header before Clear runs on the label.
            if (store) store->RememberLabelType(label->Header());
            label->Clear(true);
            if (store && store->settings.gen.bDefaultFormat) {
                std::wstring name = site_.Shell().String(IDS_DEFAULT_FORMAT_NAME);
                if (site_.ApplyFormat(label, name.c_str())) {
                    // Applying the default format changes the label, so the modified mark is
                    // cleared: a new label with nothing typed in does not count as edited.
                    label->ClearLabelModified();
                    label->SelectAddressTextObject();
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

// Returns 1 when the id was the print button, even if there was no label to print. The number of
// copies comes from the label's own header.
int MainToolbars::OnPrintCommand(int id) {
    site_.CancelInsertTool();
    if (id != ID_TOOL_PRINT) return 0;
    if (Label* label = site_.CurrentLabel()) site_.PrintLabel(label, static_cast<int>(label->Header().nCopies));
    return 1;
}

// activeFormat_ holds the button whose format was applied last, 0 for none. It is set again only
// after the new choice succeeded; a failed or cancelled one leaves it 0 and the button unchecked.
int MainToolbars::OnFormatsCommand(int id) {
    site_.CancelInsertTool();
    const bool formatButton = id >= FORMAT_BUTTON_FIRST && id < FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT;
    if (!formatButton && id != ID_TOOL_MORE_FORMATS) return 0;
    HWND bar = ToolbarOf(formatsBar_);
    auto uncheck = [bar](int button) {
        if (bar) SendMessageW(bar, TB_CHECKBUTTON, button, MAKELPARAM(FALSE, 0));
    };
    // Pressing the same button again skips this; its check mark is then settled by the result
    // below.
    if (activeFormat_ && activeFormat_ != id) uncheck(activeFormat_);
    activeFormat_ = 0;
    // Emptied before the new choice is made, for both the format buttons and the list of further
    // formats.
    if (SettingsStore* store = site_.Shell().DesignerSettings()) store->settings.gen.szLastFormat[0] = 0;
    if (id == ID_TOOL_MORE_FORMATS) {
        ORV_DEBUG(L"Star button pressed\n");
        if (site_.ChooseFormat())
            activeFormat_ = ID_TOOL_MORE_FORMATS;
        else
            uncheck(ID_TOOL_MORE_FORMATS);
    } else {
        ORV_DEBUG(L"Format button pressed\n");
        // The button's offset from the first one is its table index: 5061 reads entry 0 and 5067
        // entry 6.
        const FORMATBUTTON& entry = site_.Formats().Table().entry[id - FORMAT_BUTTON_FIRST];
        if (site_.ApplyFormat(site_.CurrentLabel(), entry.name))
            activeFormat_ = id;
        else
            uncheck(id);
    }
    ORV_DEBUG(L"Active button = %d\n", activeFormat_);
    return 1;
}
