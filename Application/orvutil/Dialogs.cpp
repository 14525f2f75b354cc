// Dialog and menu tables: language-neutral templates and menus get their
// texts by string id at run time.
#include "OrvUtilLocal.h"
#include <atomic>

namespace {
// Nonzero while DoDialogBox has a dialog open. It is a flag and not a depth count: each call saves
// the value it found and stores it back.
std::atomic<LONG> g_inDialogBox;
}

// The row whose nControlId is 0 ends the table. A row whose control is not in the dialog is
// skipped.
void ORVAPI SetDialogText(HWND dialog, const DIALOG_TEXT* table) {
    if (!dialog || !table) return;
    for (const DIALOG_TEXT* row = table; row->nControlId != 0; ++row) {
        if (row->nControlId == DT_CAPTION) {
            SetWindowTextW(dialog, GetResourceString((int)row->nStringId));
            continue;
        }
        // DT_KEEP and DT_HIDE travel in the string id field, so both are tested before the value
        // is used to look up a text.
        if (row->nStringId == DT_KEEP) continue;
        HWND control = GetDlgItem(dialog, row->nControlId);
        if (!control) continue;
        if (row->nStringId == DT_HIDE)
            ShowWindow(control, SW_HIDE);
        else
            SetWindowTextW(control, GetResourceString((int)row->nStringId));
    }
}

void ORVAPI InitDialogBox(HWND dialog) {
    if (!dialog) return;
    SetMessageWindow(dialog);
    UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
    int left = 0, top = 0;
    HWND main = OrvMainWindow();
    RECT client, box;
    if (main && IsWindow(main) && GetClientRect(main, &client) && GetWindowRect(dialog, &box)) {
        POINT origin = {0, 0};
        ClientToScreen(main, &origin);
        // The client rectangle starts at 0, so its right edge is its width. With origin.x 100, a
        // client 1000 wide and a box 400 wide, left is 100 + 300 = 400.
        left = origin.x + (client.right - (box.right - box.left)) / 2;
        top = origin.y + (client.bottom - (box.bottom - box.top)) / 2;
    } else {
        flags |= SWP_NOMOVE;  // nothing to centre over
    }
    SetWindowPos(dialog, HWND_TOP, left, top, 0, 0, flags);
}

namespace {
bool TakesKeys(HWND window) { return window && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window); }
}  // namespace

// A window whose root is disabled, as under another modal dialog, would make a poor owner, so the
// enabled active window takes its place. A null window stays null.
HWND OrvModalOwner(HWND window) {
    HWND active = GetActiveWindow();
    if (!window || !active || active == window || IsWindowEnabled(GetAncestor(window, GA_ROOT))) return window;
    return IsWindowEnabled(active) ? active : window;
}

void OrvKeysBefore::Restore() const {
    if (!TakesKeys(active_)) return;
    if (GetActiveWindow() != active_) {
        // SetForegroundWindow can be refused by the system; SetActiveWindow is then the second
        // try.
        SetForegroundWindow(active_);
        if (GetActiveWindow() != active_) SetActiveWindow(active_);
    }
    // Focus comes after activation, which may itself set it. A focus that is already set is left
    // alone.
    if (!GetFocus() && TakesKeys(focus_) && (focus_ == active_ || IsChild(active_, focus_))) SetFocus(focus_);
}

int ORVAPI DoDialogBox(HWND parent, DLGPROC proc, int templateId, LPARAM param) {
    // Saved because InitDialogBox replaces the message window with the dialog; a nested dialog
    // thus hands back to the one below it.
    HWND savedWindow = OrvMessageWindow();
    LONG savedFlag = g_inDialogBox.exchange(1);
    OrvKeysBefore keys;
    INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), OrvModalOwner(parent), proc,
                                param);
    keys.Restore();
    SetMessageWindow(savedWindow);
    g_inDialogBox.store(savedFlag);
    return (int)r;
}

int ORVAPI IsInDialogBox(void) { return (int)g_inDialogBox.load(); }

int ORVAPI AppendMenuTable(HMENU menu, const MENU_TABLE_ITEM* items, int count) {
    for (int i = 0; items && i < count; ++i) {
        wchar_t text[ORV_STRING_BUFFER_CHARS] = L"";
        // Id 0, as on a separator, keeps the empty text.
        if (items[i].uId) GetResourceStringEx((int)items[i].uId, text, ORV_STRING_BUFFER_CHARS);
        AppendMenuW(menu, items[i].uFlags, items[i].uId, text);
    }
    return 1;
}

// The item itemId must already be in the menu, as ModifyMenuW turns it into the popup; the same
// number is the string id of its caption. Once attached, the popup is destroyed along with the
// menu.
HMENU ORVAPI BuildPopupMenu(HMENU menu, int itemId, const MENU_TABLE_ITEM* items, int count) {
    HMENU popup = CreatePopupMenu();
    AppendMenuTable(popup, items, count);
    wchar_t caption[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(itemId, caption, ORV_STRING_BUFFER_CHARS);
    ModifyMenuW(menu, (UINT)itemId, MF_BYCOMMAND | MF_POPUP | MF_STRING, (UINT_PTR)popup, caption);
    return popup;
}

HMENU ORVAPI BuildPopupSubMenu(HMENU menu, int subMenuPos, int itemId, const MENU_TABLE_ITEM* items, int count) {
    return BuildPopupMenu(GetSubMenu(menu, subMenuPos), itemId, items, count);
}
