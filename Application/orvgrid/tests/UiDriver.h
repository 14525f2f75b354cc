// Drives a modal dialog of this process from a second thread with real
// mouse and keyboard input (SendInput), as a user would; the grid's cells.
#pragma once
#include "GridCtrl.h"
#include "UiInput.h"

namespace ui {

inline bool CellCenter(HWND grid, int row, int col, POINT* pt) {
    RECT rc;
    if (!SendMessageW(grid, GVM_GETCELLRECT, MAKEWPARAM(row, col), (LPARAM)&rc)) return false;
    *pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(grid, pt);
    return true;
}

inline bool ClickCell(HWND grid, int row, int col, std::vector<WORD> modifiers = {}, bool twice = false) {
    POINT pt;
    if (!CellCenter(grid, row, col, &pt)) return false;
    ClickScreen(grid, pt, modifiers, twice);
    return true;
}

inline std::wstring CellText(HWND grid, int row, int col) {
    wchar_t buf[1024];
    GV_TEXTREQUEST req = {row, col, buf, 1024};
    return SendMessageW(grid, GVM_GETITEMTEXT, 0, (LPARAM)&req) >= 0 ? std::wstring(buf) : L"<none>";
}

inline UINT CellState(HWND grid, int row, int col) {
    return (UINT)SendMessageW(grid, GVM_GETITEMSTATE, MAKEWPARAM(row, col), 0);
}
inline bool CellSelected(HWND grid, int row, int col) { return (CellState(grid, row, col) & GVIS_SELECTED) != 0; }

// A real click on a cell, once the dialog is ready for it, then done()
// waited for (see ClickScreenAndWait).
inline bool ClickCellAndWait(HWND grid, int row, int col, const std::function<bool()>& done,
                             const std::vector<WORD>& modifiers = {}) {
    POINT pt;
    return CellCenter(grid, row, col, &pt) && ClickScreenAndWait(grid, pt, done, modifiers);
}

// Chooses as a user does: a click on one cell, then a click on another with
// `modifier` held (Shift: the range between, Ctrl: both), each once; whether
// chosen() then.
inline bool ClickCellPair(HWND grid, int row, int col, int row2, int col2, WORD modifier,
                          const std::function<bool()>& chosen) {
    return ClickCellAndWait(grid, row, col, [&] { return CellSelected(grid, row, col == 0 ? 1 : col); }) &&
           ClickCellAndWait(grid, row2, col2, chosen, {modifier});
}

// The open drop-down of a mapping cell, if any.
inline HWND CellCombo(HWND grid) { return FindWindowExW(grid, nullptr, L"ComboBox", nullptr); }

// Opens the drop-down of a mapping cell with a click and clicks entry
// `index`, once each; whether the cell shows that entry in the end.
inline bool ChooseFromCellList(HWND grid, int row, int col, int index) {
    HWND combo = nullptr;
    if (!ClickCellAndWait(grid, row, col, [&] { return (combo = CellCombo(grid)) != nullptr; })) return false;
    wchar_t entry[256] = {0};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) >= 256 ||
        SendMessageW(combo, CB_GETLBTEXT, index, (LPARAM)entry) == CB_ERR) {
        fprintf(stderr, "ui: the cell's list has no entry %d (list there: %d; %s)\n", index, IsWindow(combo),
                ForegroundSays().c_str());
        return false;
    }
    HWND list = DroppedList(combo);
    POINT pt;
    if (!ListItemPoint(list, index, &pt)) {
        fprintf(stderr, "ui: the cell's list did not drop (list there: %d, cell's list now: %p of %p; %s)\n",
                IsWindow(combo), (void*)CellCombo(grid), (void*)combo, ForegroundSays().c_str());
        return false;
    }
    return ClickScreenAndWait(list, pt, [&] {
        return CellCombo(grid) == nullptr && CellText(grid, row, col) == entry;
    });
}

}  // namespace ui
