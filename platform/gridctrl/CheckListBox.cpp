/*
 * Keeps one check flag per list box item in checks_, at the item's own index, and draws the box
 * and the text for it. Attach has to come first: it stores the window handle that the other
 * methods send messages to, sizes checks_ and installs Proc. Proc turns clicks and the space bar
 * into Toggle and ToggleSelected, and both end in SetCheck, which repaints just the item it
 * changed. The parent's measure and draw messages arrive through MeasureItem and DrawItem.
 */
#include "CheckListBox.h"
#include "WindowFont.h"
#include <commctrl.h>
#include <windowsx.h>
#include <algorithm>

namespace {
constexpr int kBox = 13;
// 13 + 6 = 19 pixels from the left edge: Proc takes clicks left of this as hits on the box, and
// DrawItem starts the text there, so the two must agree.
constexpr int kBoxArea = kBox + 6;
}

bool CheckListBox::Attach(HWND list) {
    list_ = list;
    // Items already in the list start unchecked. A null list gives an empty vector, and an LB_ERR
    // count of -1 is raised to 0.
    checks_.assign(list ? (size_t)std::max(0, (int)SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0, false);
    return list && SetWindowSubclass(list, Proc, 1, (DWORD_PTR)this);
}

int CheckListBox::AddString(const wchar_t* text, LPARAM data) {
    int index = (int)SendMessageW(list_, LB_ADDSTRING, 0, (LPARAM)text);
    if (index < 0) return index;
    SendMessageW(list_, LB_SETITEMDATA, index, data);
    if ((size_t)index >= checks_.size()) checks_.resize(index + 1, false);
    return index;
}

int CheckListBox::GetCount() const { return (int)SendMessageW(list_, LB_GETCOUNT, 0, 0); }

LPARAM CheckListBox::GetItemData(int index) const { return (LPARAM)SendMessageW(list_, LB_GETITEMDATA, index, 0); }

void CheckListBox::SetCheck(int index, bool on) {
    if (index < 0 || (size_t)index >= checks_.size()) return;
    checks_[index] = on;
    RECT rc;
    if (SendMessageW(list_, LB_GETITEMRECT, index, (LPARAM)&rc) != LB_ERR) InvalidateRect(list_, &rc, FALSE);
}

bool CheckListBox::GetCheck(int index) const { return index >= 0 && (size_t)index < checks_.size() && checks_[index]; }

bool CheckListBox::GetCheckBoxRect(int index, RECT* rc) const {
    RECT item;
    if (SendMessageW(list_, LB_GETITEMRECT, index, (LPARAM)&item) == LB_ERR) return false;
    // Centres the box in the item: with a height of 20 the offset is (20 - 13) / 2 = 3, so the box
    // covers 3 to 16.
    int top = item.top + (item.bottom - item.top - kBox) / 2;
    *rc = {item.left + 3, top, item.left + 3 + kBox, top + kBox};
    return true;
}

void CheckListBox::MeasureItem(MEASUREITEMSTRUCT* mis) const {
    TEXTMETRICW tm = WindowFontMetrics(list_, (HFONT)SendMessageW(list_, WM_GETFONT, 0, 0));
    mis->itemHeight = std::max((int)tm.tmHeight + 2, kBox + 3);
}

void CheckListBox::DrawItem(const DRAWITEMSTRUCT* dis) const {
    // An empty list box that has the focus asks for item -1, which has nothing to draw.
    if ((int)dis->itemID < 0) return;
    HDC dc = dis->hDC;
    RECT rc = dis->rcItem;
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    RECT box;
    GetCheckBoxRect((int)dis->itemID, &box);
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (GetCheck((int)dis->itemID) ? DFCS_CHECKED : 0));
    RECT text = rc;
    text.left += kBoxArea;
    int len = (int)SendMessageW(list_, LB_GETTEXTLEN, dis->itemID, 0);
    // The buffer holds at least a terminator, so DrawTextW gets a valid string even for an empty
    // item or a failed length query.
    std::vector<wchar_t> buf(len > 0 ? len + 1 : 1, 0);
    if (len > 0) SendMessageW(list_, LB_GETTEXT, dis->itemID, (LPARAM)buf.data());
    SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &text, nullptr, 0, nullptr);
    text.left += 2;
    DrawTextW(dc, buf.data(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (dis->itemState & ODS_FOCUS) DrawFocusRect(dc, &text);
}

void CheckListBox::Toggle(int index) { SetCheck(index, !GetCheck(index)); }

void CheckListBox::ToggleSelected() {
    int caret = (int)SendMessageW(list_, LB_GETCARETINDEX, 0, 0);
    if (caret < 0) return;
    // The caret item decides the new state for the whole selection, so a mixed selection ends up
    // uniform instead of each item flipping.
    bool on = !GetCheck(caret);
    int n = GetCount();
    bool any = false;
    for (int i = 0; i < n; ++i)
        if (SendMessageW(list_, LB_GETSEL, i, 0) > 0) {
            SetCheck(i, on);
            any = true;
        }
    if (!any) SetCheck(caret, on);
}

LRESULT CALLBACK CheckListBox::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    CheckListBox* self = reinterpret_cast<CheckListBox*>(data);
    switch (msg) {
        // In quick clicking the second press arrives as a double click; without this case it would
        // not toggle.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            DWORD hit = (DWORD)SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
            int index = LOWORD(hit);
            if (!HIWORD(hit) && pt.x < kBoxArea) {
                // The list box handles the click first, so selection and caret have moved before
                // the check changes.
                LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
                self->Toggle(index);
                return r;
            }
            break;
        }
        case WM_KEYDOWN:
            if (wp == VK_SPACE) {
                self->ToggleSelected();
                return 0;
            }
            break;
        case WM_CHAR:
            // The key press has already toggled; its character is swallowed so the list box does
            // not act on it too.
            if (wp == L' ') return 0;
            break;
        case WM_NCDESTROY: RemoveWindowSubclass(hwnd, Proc, 1); break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}
