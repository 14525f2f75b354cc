/*
 * Drives a real grid window and an owner-drawn list box through their methods and window messages
 * and checks the state that results. The grid tests share a fixture that builds a 5 by 4 grid with
 * one fixed row and one fixed column, as a child of a host window that is never shown. The host
 * appends the code of each WM_NOTIFY it receives to a vector, which it finds through a pointer
 * kept in its window data. Messages are sent rather than posted, so their effects are complete
 * when the next expectation runs.
 */
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <vector>
#include "CheckListBox.h"
#include "GridCtrl.h"

namespace {

// A plain parent window that records the grid's notifications.
struct Host {
    HWND wnd = nullptr;
    std::vector<int> codes;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_NOTIFY) {
            // Messages that arrive while the window is still being created find no pointer here,
            // hence the null test.
            auto* self = reinterpret_cast<Host*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            if (self) self->codes.push_back((int)reinterpret_cast<NMHDR*>(l)->code);
        }
        return DefWindowProcW(h, m, w, l);
    }
    Host() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GridTestHost";
        // From the second Host on, this fails because the class already exists; the result is
        // ignored since the class registered first still serves.
        RegisterClassW(&wc);
        wnd = CreateWindowExW(0, L"GridTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              wc.hInstance, nullptr);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    // Destroying the host destroys its child controls too, so the tests do not destroy the grid or
    // list themselves.
    ~Host() { DestroyWindow(wnd); }
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GridCtrl::Register(nullptr));
        hwnd = CreateWindowExW(0, GridCtrl::kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host.wnd,
                               (HMENU)2001, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(hwnd);
        grid = GridCtrl::FromHwnd(hwnd);
        ASSERT_TRUE(grid);
        grid->SetRowCount(5);
        grid->SetColumnCount(4);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        // Each text names its own cell, so "2/3" found anywhere else shows that a cell has moved.
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c) grid->SetItemText(r, c, std::to_wstring(r) + L"/" + std::to_wstring(c));
    }
    Host host;
    HWND hwnd = nullptr;
    GridCtrl* grid = nullptr;
};

TEST_F(Grid, CellsOutsideTheGridAreIgnored) {
    grid->SetItemText(5, 0, L"x");
    grid->SetItemText(0, 4, L"x");
    grid->SetItemText(-1, 0, L"x");
    grid->SetItemState(9, 9, GVIS_SELECTED);
    EXPECT_EQ(grid->GetItemText(5, 0), L"");
    EXPECT_EQ(grid->GetItemState(9, 9), 0u);
    EXPECT_FALSE(grid->GetSelectedCellRange().IsValid());
    // Growing and shrinking keep the cells that remain.
    grid->SetColumnCount(6);
    // Cells lie row by row in one vector, so a new column count moves them: cell (2,3) goes from
    // index 2*4+3 = 11 to 2*6+3 = 15 and must keep its text.
    grid->SetRowCount(3);
    EXPECT_EQ(grid->GetItemText(2, 3), L"2/3");
    EXPECT_EQ(grid->GetItemText(2, 5), L"");
    EXPECT_EQ(grid->GetItemText(4, 0), L"");
}

TEST_F(Grid, SwapRowsMovesTextsAndStates) {
    grid->SetItemState(1, 2, GVIS_READONLY);
    grid->SwapRows(1, 3);
    EXPECT_EQ(grid->GetItemText(1, 2), L"3/2");
    EXPECT_EQ(grid->GetItemText(3, 2), L"1/2");
    // The whole state is compared, so a stray fixed or selected bit would fail here as well.
    EXPECT_EQ(grid->GetItemState(3, 2), (UINT)GVIS_READONLY);
    grid->SwapRows(0, 7);  // out of range: nothing happens
    EXPECT_EQ(grid->GetItemText(0, 0), L"0/0");
}

TEST_F(Grid, SelectionSkipsFixedCellsUnlessMarkedAndReportsItsBounds) {
    grid->SetItemState(0, 2, GVIS_SELECTABLEFIXED);
    grid->SetSelectedRange(0, 1, 2, 3);
    GridCellRange r = grid->GetSelectedCellRange();
    EXPECT_EQ(r.minRow, 0);  // only through the marked fixed cell
    EXPECT_EQ(r.maxRow, 2);
    EXPECT_EQ(r.minCol, 1);
    EXPECT_EQ(r.maxCol, 3);
    EXPECT_TRUE(grid->IsCellSelected(0, 2));
    EXPECT_FALSE(grid->IsCellSelected(0, 1));
    grid->ResetSelectedRange();
    EXPECT_FALSE(grid->GetSelectedCellRange().IsValid());
}

TEST_F(Grid, KeyboardSelectionNotifiesTheParent) {
    grid->SetListModeIncludesFixedColumn(true);
    SetFocus(hwnd);
    // The first free cell is (1,1), so Down and then Right are expected to end at row 1, column 2.
    SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_FALSE(host.codes.empty());
    EXPECT_EQ(host.codes.back(), GVN_SELCHANGED);
    GridCellRange r = grid->GetSelectedCellRange();
    EXPECT_EQ(r.maxRow, 1);
    EXPECT_EQ(r.maxCol, 2);
    SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);  // without Ctrl: nothing
    EXPECT_EQ(grid->GetSelectedCellRange().maxRow, 1);
}

TEST_F(Grid, AutoSizeFitsTheLongestText) {
    grid->SetItemText(2, 2, L"a much longer text than the others");
    // This text has 34 characters against 3 in column 1, so a factor of two leaves room for cell
    // padding.
    grid->AutoSize();
    RECT narrow, wide;
    ASSERT_TRUE(grid->GetCellRect(2, 1, &narrow));
    ASSERT_TRUE(grid->GetCellRect(2, 2, &wide));
    EXPECT_GT(wide.right - wide.left, 2 * (narrow.right - narrow.left));
    EXPECT_EQ(grid->GetVirtualWidth() > 0, true);
}

TEST(CheckList, ChecksFollowIndexesAndSpaceTogglesTheSelection) {
    Host host;
    HWND list = CreateWindowExW(
        0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL | LBS_NOTIFY,
        0, 0, 200, 150, host.wnd, (HMENU)2008, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(list);
    CheckListBox box;
    ASSERT_TRUE(box.Attach(list));
    EXPECT_EQ(box.AddString(L"zero", 0), 0);
    EXPECT_EQ(box.AddString(L"two", 2), 1);
    // The number passed in is the entry's own index, while the result is its position: index 40
    // lands at position 2.
    EXPECT_EQ(box.AddString(L"forty", 40), 2);
    EXPECT_EQ(box.GetItemData(2), 40);
    box.SetCheck(1, true);
    EXPECT_TRUE(box.GetCheck(1));
    EXPECT_FALSE(box.GetCheck(0));
    EXPECT_FALSE(box.GetCheck(7));
    // Space sets every selected entry to the opposite of the caret entry.
    SendMessageW(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 2));
    // Entry 0 holds the caret and is unchecked while entry 1 is checked. All three must end
    // checked; toggling each entry by itself would have cleared entry 1.
    SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
    SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(box.GetCheck(0) && box.GetCheck(1) && box.GetCheck(2));
    SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(box.GetCheck(0) || box.GetCheck(1) || box.GetCheck(2));
    // A click on the box toggles; a click on the text only selects.
    RECT rc;
    ASSERT_TRUE(box.GetCheckBoxRect(1, &rc));
    // The second Space left entry 1 unchecked, so one click on its box has to check it.
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 3, rc.top + 3));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 3, rc.top + 3));
    EXPECT_TRUE(box.GetCheck(1));
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, rc.top + 3));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(100, rc.top + 3));
    EXPECT_TRUE(box.GetCheck(1));
}

}  // namespace
