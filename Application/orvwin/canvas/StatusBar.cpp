#include "StatusBar.h"

#include <commctrl.h>

#include <cwchar>

#include "Label.h"
#include "LabelDlg.h"
#include "LabelObject.h"
#include "Settings.h"
#include "ShellServices.h"
#include "Toolbars.h"
#include "orvutil.h"

namespace {

const int kParts = 5;
const int kTextChars = 40;  // 39 and the terminator

struct StatusState {
    HWND bar = nullptr;
    HWND web = nullptr;
    HWND types = nullptr;
    WNDPROC oldProc = nullptr;
    HICON notice = nullptr;
    HICON kinds[10] = {};
    wchar_t last[kParts][kTextChars] = {};
    wchar_t labelType[70] = {};
};
StatusState g_status;

const wchar_t* const kKindIcons[10] = {nullptr, L"IDI_FORMATTEXT", L"IDI_BRISKTEXT", L"IDI_PICTURE", L"IDI_BARCODE",
                                       nullptr, L"IDI_RETADDR",    nullptr,          L"IDI_FRAME",   nullptr};

ToolbarSite* Site() { return GetToolbarSite(); }
Label* CurrentLabel() { return Site() ? Site()->CurrentLabel() : nullptr; }

void FocusEditWindow() {
    if (!Site()) return;
    if (HWND edit = Site()->Shell().LabelEditWindow()) SetFocus(edit);
}

// Remembers a part's value; false when it equals the one shown.
bool Changed(int part, const wchar_t* value) {
    wchar_t cut[kTextChars];
    wcsncpy(cut, value ? value : L"", kTextChars - 1);
    cut[kTextChars - 1] = 0;
    if (wcscmp(g_status.last[part], cut) == 0) return false;
    wcscpy(g_status.last[part], cut);
    return true;
}

void SetPartTip(int part, const wchar_t* text) {
    SendMessageW(g_status.bar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(text));
}

LRESULT CALLBACK StatusWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == STATUS_WEB_BUTTON_ID && Site()) {
            SendMessageW(Site()->Shell().MainWindow(), WM_COMMAND, 6123, 0);
        } else if (id == STATUS_LABEL_TYPE_ID) {
            if (code == CBN_CLOSEUP) {
                FocusEditWindow();
            } else if (code == CBN_SELENDOK) {
                wchar_t name[160] = {};
                LRESULT sel = SendMessageW(g_status.types, CB_GETCURSEL, 0, 0);
                if (sel != CB_ERR && SendMessageW(g_status.types, CB_GETLBTEXTLEN, sel, 0) < 160)
                    SendMessageW(g_status.types, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
                else
                    GetWindowTextW(g_status.types, name, 160);
                (void)ChangeLabelType(name);  // a name that is no label type changes nothing
                FocusEditWindow();
            }
        }
    } else if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
        if (reinterpret_cast<HWND>(lParam) == g_status.types) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_MENU));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_MENU));
        }
    }
    return CallWindowProcW(g_status.oldProc, window, message, wParam, lParam);
}

}  // namespace

void StatusPartEdges(int w, int edges[5]) {
    edges[0] = 40;
    edges[1] = 150;
    edges[2] = w - 80;
    edges[3] = w - 40;
    edges[4] = -1;
}

int CreateStatusBar(HWND main) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    g_status = StatusState();
    g_status.bar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0,
                                   main, reinterpret_cast<HMENU>(INT_PTR(STATUS_BAR_ID)), instance, nullptr);
    if (!g_status.bar) {
        _DiagError(L"hwndStatus == NULL\n");
        return 0;
    }
    LPARAM font = SendMessageW(g_status.bar, WM_GETFONT, 0, 0);
    g_status.web = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, g_status.bar,
                                   reinterpret_cast<HMENU>(INT_PTR(STATUS_WEB_BUTTON_ID)), instance, nullptr);
    if (!g_status.web) {
        _DiagError(L"hwndBuyLabelsButton == NULL\n");
    } else {
        SendMessageW(g_status.web, WM_SETFONT, font, TRUE);
        SetWindowTextW(g_status.web, GetResourceString(402));
    }
    g_status.types = CreateWindowExW(
        0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS, 0, 0,
        0, 0, g_status.bar, reinterpret_cast<HMENU>(INT_PTR(STATUS_LABEL_TYPE_ID)), instance, nullptr);
    if (!g_status.types) {
        _DiagError(L"hwndLabelType == NULL\n");
    } else {
        g_status.oldProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(g_status.bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StatusWndProc)));
        SendMessageW(g_status.types, WM_SETFONT, font, TRUE);
        FillStatusLabelTypes();
    }
    g_status.notice = static_cast<HICON>(LoadImageW(instance, L"IDI_ICON2", IMAGE_ICON, 16, 16, 0));
    for (int kind = 0; kind < 10; ++kind) {
        if (kKindIcons[kind])
            g_status.kinds[kind] = static_cast<HICON>(LoadImageW(instance, kKindIcons[kind], IMAGE_ICON, 16, 16, 0));
    }
    SendMessageW(g_status.bar, SB_SIMPLE, FALSE, 0);
    SendMessageW(g_status.bar, SB_SETMINHEIGHT, 28, 0);
    return 1;
}

void DestroyStatusBar() {
    if (g_status.bar && IsWindow(g_status.bar)) DestroyWindow(g_status.bar);
    if (g_status.notice) DestroyIcon(g_status.notice);
    for (HICON icon : g_status.kinds)
        if (icon) DestroyIcon(icon);
    g_status = StatusState();
}

void ResizeStatusBar(int width, int height) {
    if (!g_status.bar) return;
    MoveWindow(g_status.bar, 0, height - 10, width, height, TRUE);
    int edges[kParts];
    StatusPartEdges(width, edges);
    SendMessageW(g_status.bar, SB_SETPARTS, kParts, reinterpret_cast<LPARAM>(edges));
    RECT r;
    if (g_status.web && SendMessageW(g_status.bar, SB_GETRECT, STATUS_PART_WEB, reinterpret_cast<LPARAM>(&r))) {
        InflateRect(&r, -3, -3);
        MoveWindow(g_status.web, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (g_status.types &&
        SendMessageW(g_status.bar, SB_GETRECT, STATUS_PART_LABEL_TYPE, reinterpret_cast<LPARAM>(&r))) {
        const int partHeight = r.bottom - r.top;
        InflateRect(&r, -3, -3);
        MoveWindow(g_status.types, r.left, r.top, r.right - r.left, partHeight * 8, TRUE);
    }
}

void SetStatusPart(int part, const wchar_t* text) {
    if (!g_status.bar || (part != STATUS_PART_NOTICE && part != STATUS_PART_MODE)) return;
    if (!text) text = L"";
    if (!Changed(part, text)) return;
    if (part == STATUS_PART_NOTICE) {
        SendMessageW(g_status.bar, SB_SETICON, part, reinterpret_cast<LPARAM>(text[0] ? g_status.notice : nullptr));
        SetPartTip(part, text);
    } else {
        SendMessageW(g_status.bar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));
    }
}

void SetStatusObjectIcon(HICON icon) {
    if (!g_status.bar) return;
    wchar_t handle[16];
    _snwprintf(handle, 16, L"%08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(icon)));
    handle[15] = 0;
    if (!Changed(STATUS_PART_OBJECT, handle)) return;
    SendMessageW(g_status.bar, SB_SETICON, STATUS_PART_OBJECT, reinterpret_cast<LPARAM>(icon));
}

HICON ObjectKindIcon(int kind) { return kind >= 0 && kind < 10 ? g_status.kinds[kind] : nullptr; }

void ShowObjectKindInStatusBar(int kind) { SetStatusObjectIcon(ObjectKindIcon(kind)); }

void ShowLabelTypeInStatusBar(const wchar_t* name) {
    if (!g_status.types) return;
    if (name) {
        if (wcscmp(name, g_status.labelType) == 0) return;
        wcsncpy(g_status.labelType, name, 69);
        g_status.labelType[69] = 0;
        SendMessageW(g_status.types, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(g_status.labelType));
        SetPartTip(STATUS_PART_LABEL_TYPE, g_status.labelType);
        return;
    }
    if (!g_status.labelType[0]) return;  // nothing shown yet
    if (SendMessageW(g_status.types, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(g_status.labelType)) != CB_ERR)
        return;
    ErrorMessage(1015, g_status.labelType);
    LABEL_DATA first = {};
    first.wIdent = 1;
    Label* label = CurrentLabel();
    if (label && GetLabelType(&first)) label->SetLabelType(&first);
}

void FillStatusLabelTypes() {
    if (!g_status.types) return;
    SettingsStore* store = Site() ? Site()->Shell().DesignerSettings() : nullptr;
    const int model = store ? store->settings.printer.nPrinterType : 0;
    FillLabelTypeList(g_status.bar, STATUS_LABEL_TYPE_ID, true, model);
    ShowLabelTypeInStatusBar(nullptr);
}

bool ChangeLabelType(const wchar_t* name) {
    Label* label = CurrentLabel();
    if (!label || !name) return false;
    LABEL_DATA type = {};
    wcsncpy(type.szDesc, name, 83);
    if (!FindLabelType(&type)) return false;
    label->SetLabelType(&type);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* object = label->At(slot)) object->Recompute();
    ORV_DEBUG(L"StatusWndProc Label type changed to: %s\n", name);
    if (Site()) Site()->Shell().InvalidateLabelWindow();
    return true;
}

HWND StatusBarWindow() { return g_status.bar; }
HWND StatusLabelTypeBox() { return g_status.types; }
