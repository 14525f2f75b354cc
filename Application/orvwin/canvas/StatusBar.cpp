/*
 * Builds a status bar control with a push button and a drop-down list as child windows inside two
 * of its parts, and keeps their places in step with the main window's width. The bar is subclassed
 * so that the children's notifications reach this object, which passes the button on as a main
 * window command and turns a list choice into a new type for the current label. Text and icon
 * updates first pass a per-part memory of the last value, so repeated calls cause no repainting.
 * Create has to come before the updates, which do nothing while the bar is missing.
 */
#include "StatusBar.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "Label.h"
#include "LabelObject.h"
#include "Settings.h"
#include "ShellServices.h"
#include "Toolbars.h"
#include "orvutil.h"

namespace {

// The bar's property naming the object it belongs to.
const wchar_t kOwnerProperty[] = L"OrvStatusBar";

// Indexed by object kind; a null entry means that kind has no icon and its part stays blank.
const wchar_t* const kKindIcons[10] = {nullptr, L"IDI_FORMATTEXT", L"IDI_BRISKTEXT", L"IDI_PICTURE", L"IDI_BARCODE",
                                       nullptr, L"IDI_RETADDR",    nullptr,          L"IDI_FRAME",   nullptr};

}  // namespace

void StatusBar::FocusEditWindow() {
    if (HWND edit = site_.Shell().LabelEditWindow()) SetFocus(edit);
}

// Remembers a part's value; false when it equals the one shown.
bool StatusBar::Changed(int part, const wchar_t* value) {
    // The new value is cut to 39 characters before comparing, as the remembered one was. A
    // 50-character text set twice is therefore recognised as unchanged the second time.
    wchar_t cut[kTextChars];
    wcsncpy(cut, value ? value : L"", kTextChars - 1);
    cut[kTextChars - 1] = 0;
    if (wcscmp(last_[part], cut) == 0) return false;
    wcscpy(last_[part], cut);
    return true;
}

void StatusBar::SetPartTip(int part, const wchar_t* text) {
    SendMessageW(bar_, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(text));
}

LRESULT CALLBACK StatusBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* status = static_cast<StatusBar*>(GetPropW(window, kOwnerProperty));
    if (!status) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC old = status->oldProc_;
    // The last message the window gets: the property goes first, then the original procedure
    // finishes its own cleanup. It is called through the local copy.
    if (message == WM_NCDESTROY) {
        RemovePropW(window, kOwnerProperty);
        return CallWindowProcW(old, window, message, wParam, lParam);
    }
    return status->Handle(window, message, wParam, lParam);
}

LRESULT StatusBar::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == ID_WEB_SITE_BUTTON) {
            SendMessageW(site_.Shell().MainWindow(), WM_COMMAND, ID_HELP_WEB_SITE, 0);
        } else if (id == STATUS_LABEL_TYPE_ID) {
            // Closing the list returns the keyboard to the edit window, whether or not an entry
            // was chosen.
            if (code == CBN_CLOSEUP) {
                FocusEditWindow();
            } else if (code == CBN_SELENDOK) {
                wchar_t name[160] = {};
                LRESULT sel = SendMessageW(types_, CB_GETCURSEL, 0, 0);
                // CB_GETLBTEXT takes no buffer size, so the length is checked first: up to 159
                // characters plus the terminator fit. GetWindowTextW, used otherwise, cuts to the
                // buffer by itself.
                if (sel != CB_ERR && SendMessageW(types_, CB_GETLBTEXTLEN, sel, 0) < 160)
                    SendMessageW(types_, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
                else
                    GetWindowTextW(types_, name, 160);
                (void)ChangeLabelType(name);  // a name that is no label type changes nothing
                FocusEditWindow();
            }
        }
    } else if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
        // Only the label-type box is recoloured; other children fall through to the bar's original
        // procedure.
        if (reinterpret_cast<HWND>(lParam) == types_) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_MENU));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_MENU));
        }
    }
    return CallWindowProcW(oldProc_, window, message, wParam, lParam);
}

// For a width of 800 the edges are 40, 150, 720, 760 and -1: the label-type part takes the 570
// pixels between 150 and 720 and grows with the window, while -1 lets the last part run to the
// bar's end.
void StatusPartEdges(int w, int edges[5]) {
    edges[0] = 40;
    edges[1] = 150;
    edges[2] = w - 80;
    edges[3] = w - 40;
    edges[4] = -1;
}

// Any earlier bar is destroyed first, so this may be called again. Only a missing bar makes it
// fail; without the button or the box the bar still works, and the other methods test for them.
int StatusBar::Create(HWND main) {
    Destroy();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0, main,
                           reinterpret_cast<HMENU>(INT_PTR(STATUS_BAR_ID)), instance, nullptr);
    if (!bar_) {
        _DiagError(L"hwndStatus == NULL\n");
        return 0;
    }
    LPARAM font = SendMessageW(bar_, WM_GETFONT, 0, 0);
    web_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, bar_,
                           reinterpret_cast<HMENU>(INT_PTR(ID_WEB_SITE_BUTTON)), instance, nullptr);
    if (!web_) {
        _DiagError(L"hwndBuyLabelsButton == NULL\n");
    } else {
        SendMessageW(web_, WM_SETFONT, font, TRUE);
        SetWindowTextW(web_, GetResourceString(IDS_WEB_BUTTON_TEXT));
    }
    types_ = CreateWindowExW(0, WC_COMBOBOXW, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS, 0, 0, 0,
                             0, bar_, reinterpret_cast<HMENU>(INT_PTR(STATUS_LABEL_TYPE_ID)), instance, nullptr);
    if (!types_) {
        _DiagError(L"hwndLabelType == NULL\n");
    } else {
        // The bar's commands and colours come here through its property.
        SetPropW(bar_, kOwnerProperty, this);
        // The property is already in place, so WndProc finds this object from its first message
        // on. Without it, messages would go to DefWindowProcW and bypass the bar's original
        // procedure.
        oldProc_ =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProc)));
        SendMessageW(types_, WM_SETFONT, font, TRUE);
        FillLabelTypes();
    }
    notice_.reset(static_cast<HICON>(LoadImageW(instance, L"IDI_ICON2", IMAGE_ICON, 16, 16, 0)));
    for (int kind = 0; kind < 10; ++kind) {
        if (kKindIcons[kind])
            kinds_[kind].reset(static_cast<HICON>(LoadImageW(instance, kKindIcons[kind], IMAGE_ICON, 16, 16, 0)));
    }
    SendMessageW(bar_, SB_SIMPLE, FALSE, 0);
    // Leaves room for the child controls; the new height shows at the next WM_SIZE, which Resize
    // brings about.
    SendMessageW(bar_, SB_SETMINHEIGHT, 28, 0);
    return 1;
}

void StatusBar::Destroy() {
    // Destroying the bar destroys its children too, so their handles are only cleared. IsWindow
    // covers a bar that has already gone with its parent. The icons are released afterwards, when
    // the bar no longer shows them, and the remembered values are zeroed so that a new bar gets
    // its first updates.
    if (bar_ && IsWindow(bar_)) DestroyWindow(bar_);
    bar_ = web_ = types_ = nullptr;
    oldProc_ = nullptr;
    notice_.reset();
    for (orv::UniqueIcon& icon : kinds_) icon.reset();
    std::memset(last_, 0, sizeof last_);
    std::memset(labelType_, 0, sizeof labelType_);
}

void StatusBar::Resize(int width, int height) {
    if (!bar_) return;
    MoveWindow(bar_, 0, height - 10, width, height, TRUE);
    int edges[kParts];
    StatusPartEdges(width, edges);
    SendMessageW(bar_, SB_SETPARTS, kParts, reinterpret_cast<LPARAM>(edges));
    RECT r;
    if (web_ && SendMessageW(bar_, SB_GETRECT, STATUS_PART_WEB, reinterpret_cast<LPARAM>(&r))) {
        InflateRect(&r, -3, -3);
        MoveWindow(web_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (types_ && SendMessageW(bar_, SB_GETRECT, STATUS_PART_LABEL_TYPE, reinterpret_cast<LPARAM>(&r))) {
        const int partHeight = r.bottom - r.top;
        InflateRect(&r, -3, -3);
        // A combo box's height includes its dropped list, so eight part heights are given: a part
        // 28 pixels high yields 224. The height is taken before the rectangle is shrunk.
        MoveWindow(types_, r.left, r.top, r.right - r.left, partHeight * 8, TRUE);
    }
}

void StatusBar::SetPart(int part, const wchar_t* text) {
    if (!bar_ || (part != STATUS_PART_NOTICE && part != STATUS_PART_MODE)) return;
    if (!text) text = L"";
    if (!Changed(part, text)) return;
    if (part == STATUS_PART_NOTICE) {
        // The notice part holds an icon without text, the case in which a status bar shows the
        // part's tip.
        SendMessageW(bar_, SB_SETICON, part, reinterpret_cast<LPARAM>(text[0] ? notice_.get() : nullptr));
        SetPartTip(part, text);
    } else {
        SendMessageW(bar_, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));
    }
}

void StatusBar::SetObjectIcon(HICON icon) {
    if (!bar_) return;
    wchar_t handle[16];
    // The icon handle is written as text so that Changed can serve this part too. A null icon
    // gives eight zeros, which differs from the empty initial value, so the first call gets
    // through.
    _snwprintf(handle, 16, L"%08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(icon)));
    handle[15] = 0;
    if (!Changed(STATUS_PART_OBJECT, handle)) return;
    SendMessageW(bar_, SB_SETICON, STATUS_PART_OBJECT, reinterpret_cast<LPARAM>(icon));
}

HICON StatusBar::ObjectKindIcon(int kind) const { return kind >= 0 && kind < 10 ? kinds_[kind].get() : nullptr; }

void StatusBar::ShowLabelType(const wchar_t* name) {
    if (!types_) return;
    if (name) {
        if (wcscmp(name, labelType_) == 0) return;
        wcsncpy(labelType_, name, 69);
        labelType_[69] = 0;
        // CB_SELECTSTRING matches the start of an entry, from the top of the list and without
        // regard to case, so a name cut to 69 characters can still find its entry.
        SendMessageW(types_, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(labelType_));
        SetPartTip(STATUS_PART_LABEL_TYPE, labelType_);
        return;
    }
    if (!labelType_[0]) return;  // nothing shown yet
    if (SendMessageW(types_, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(labelType_)) != CB_ERR)
        return;
    ErrorMessage(IDS_UNKNOWN_LABEL_TYPE, labelType_);
    LABEL_DATA first = {};
    first.wIdent = 1;
    Label* label = site_.CurrentLabel();
    if (label && GetLabelType(&first)) label->SetLabelType(&first);
}

void StatusBar::FillLabelTypes() {
    if (!types_) return;
    SettingsStore* store = site_.Shell().DesignerSettings();
    const int model = store ? store->settings.printer.nPrinterType : 0;
    site_.FillLabelTypes(bar_, STATUS_LABEL_TYPE_ID, model);
    // Refilling loses the selection, so the remembered type is selected again.
    ShowLabelType(nullptr);
}

bool StatusBar::ChangeLabelType(const wchar_t* name) {
    Label* label = site_.CurrentLabel();
    if (!label || !name) return false;
    LABEL_DATA type = {};
    wcsncpy(type.szDesc, name, 83);
    // The name is looked up before anything is touched, so an unknown one leaves label and objects
    // as they were.
    if (!FindLabelType(&type)) return false;
    label->SetLabelType(&type);
    // The objects are recomputed only after the label has its new type, and the window is
    // repainted last.
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* object = label->At(slot)) object->Recompute();
    ORV_DEBUG(L"StatusWndProc Label type changed to: %s\n", name);
    site_.Shell().InvalidateLabelWindow();
    return true;
}
