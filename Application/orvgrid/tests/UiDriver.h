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

// Opens the drop-down of a mapping cell with a click and clicks entry `index`.
inline bool ChooseFromCellList(HWND grid, int row, int col, int index) {
    if (!ClickCell(grid, row, col)) return false;
    HWND combo = nullptr;
    if (!WaitFor([&] { return (combo = FindWindowExW(grid, nullptr, L"ComboBox", nullptr)) != nullptr; })) return false;
    if (!ClickListItem(DroppedList(combo), index, grid)) return false;
    return WaitFor([&] { return FindWindowExW(grid, nullptr, L"ComboBox", nullptr) == nullptr; });
}

}  // namespace ui
