/*
 * Implements a window class in which each window owns one GridCtrl, created at WM_NCCREATE and
 * deleted at WM_NCDESTROY. Cells lie row by row in one vector, so cell (r, c) is cells_[r * cols_
 * + c], with heights and widths in vectors beside it. Handle passes window messages on to input,
 * scrolling, painting and editing, which share the focus cell, the anchor cell and the first
 * scrolled row and column. Changes to the layout end in Refresh, which recomputes the scroll bars
 * and invalidates the window. Editing takes place in a temporary child window between BeginEdit
 * and EndEdit.
 */
#include "GridCtrl.h"
#include "WindowFont.h"
#include <commctrl.h>
#include <windowsx.h>
#include <algorithm>

extern "C" IMAGE_DOS_HEADER __ImageBase;

const wchar_t GridCtrl::kClassName[] = L"ORVGridCtrl";

namespace {
// Posted, not sent, so that the child control has finished its own message before EndEdit destroys
// it.
constexpr UINT WM_GRID_ENDEDIT = WM_APP + 0x110;  // wp: 1 = keep the edited text
constexpr int kMargin = 4;
constexpr int kComboArrow = 16;
constexpr int kMaxAutoWidth = 400;
constexpr int kMaxAutoHeight = 200;
constexpr UINT_PTR kEditSubclass = 1;
}  // namespace

bool GridCtrl::Register(HINSTANCE inst) {
    // The address of the module's image base is its instance handle, so a null argument means the
    // module this code is linked into, be it a program or a DLL.
    if (!inst) inst = (HINSTANCE)&__ImageBase;
    WNDCLASSEXW wc;
    if (GetClassInfoExW(inst, kClassName, &wc)) return true;
    wc = {sizeof wc};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

GridCtrl* GridCtrl::FromHwnd(HWND hwnd) {
    return hwnd ? reinterpret_cast<GridCtrl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

LRESULT CALLBACK GridCtrl::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    GridCtrl* self = FromHwnd(hwnd);
    if (msg == WM_NCCREATE) {
        self = new GridCtrl;
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)self);
        // Both scroll styles are added whatever the creator asked for; UpdateScrollBars later
        // shows or hides each bar as needed.
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        SetWindowLongW(hwnd, GWL_STYLE, style | WS_HSCROLL | WS_VSCROLL);
    }
    // Windows can send messages before WM_NCCREATE, when there is no object to handle them.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // The pointer is cleared before the object goes, so FromHwnd returns null from here on
        // instead of a dangling pointer.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->Handle(msg, wp, lp);
}

// ---------------------------------------------------------------- layout

void GridCtrl::Resize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == rows_ && cols == cols_) return;
    // The open edit is dropped uncommitted, since its cell may be about to disappear.
    if (editWnd_) EndEdit(false);
    // The column count is part of every index, so cells have to move one by one: going from 3 to 4
    // columns shifts cell (1, 0) from index 3 to index 4. Cells outside the new size are lost, and
    // new ones start empty.
    std::vector<Cell> cells((size_t)rows * cols);
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c)
            cells[(size_t)r * cols + c] = std::move(cells_[(size_t)r * cols_ + c]);
    cells_.swap(cells);
    rows_ = rows;
    cols_ = cols;
    // Existing rows and columns keep their sizes; just the added ones get the defaults.
    rowHeight_.resize(rows, defRowHeight_);
    colWidth_.resize(cols, defColWidth_);
    fixedRows_ = std::min(fixedRows_, rows_);
    fixedCols_ = std::min(fixedCols_, cols_);
    // If either coordinate falls outside, both are reset, because a focus or anchor is meaningful
    // only as a pair.
    if (focusRow_ >= rows_ || focusCol_ >= cols_) focusRow_ = focusCol_ = -1;
    if (anchorRow_ >= rows_ || anchorCol_ >= cols_) anchorRow_ = anchorCol_ = -1;
    // With 5 rows, 1 of them fixed, a topRow_ of 8 becomes 4. With no rows the inner minimum is -1
    // and the outer maximum brings it back to 0.
    topRow_ = std::max(std::min(topRow_, rows_ - 1), fixedRows_);
    leftCol_ = std::max(std::min(leftCol_, cols_ - 1), fixedCols_);
    Refresh();
}

void GridCtrl::DeleteAllItems() {
    if (editWnd_) EndEdit(false);
    // Cells, sizes and counts are emptied together, because the loops elsewhere rely on rows_ and
    // cols_ matching the vectors.
    cells_.clear();
    rowHeight_.clear();
    colWidth_.clear();
    rows_ = cols_ = fixedRows_ = fixedCols_ = 0;
    topRow_ = leftCol_ = 0;
    focusRow_ = focusCol_ = anchorRow_ = anchorCol_ = -1;
    Refresh();
}

void GridCtrl::SetRowCount(int n) { Resize(n, cols_); }
void GridCtrl::SetColumnCount(int n) { Resize(rows_, n); }

void GridCtrl::SetFixedRowCount(int n) {
    // Asking for more fixed rows than exist adds the rows, so fixedRows_ stays within rows_: 2
    // fixed rows on an empty grid leave it with 2 rows. Scrolling starts below the fixed rows,
    // hence the lower limit on topRow_.
    if (n > rows_) Resize(n, cols_);
    fixedRows_ = std::max(n, 0);
    topRow_ = std::max(topRow_, fixedRows_);
    Refresh();
}

void GridCtrl::SetFixedColumnCount(int n) {
    if (n > cols_) Resize(rows_, n);
    fixedCols_ = std::max(n, 0);
    leftCol_ = std::max(leftCol_, fixedCols_);
    Refresh();
}

void GridCtrl::SwapRows(int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= rows_ || b >= rows_) return;
    // The edit ends first because editRow_ would otherwise point at the other row's contents after
    // the swap. States and combo options travel with the cells, while the focus and the anchor
    // keep their positions.
    if (editWnd_) EndEdit(false);
    for (int c = 0; c < cols_; ++c) std::swap(*At(a, c), *At(b, c));
    std::swap(rowHeight_[a], rowHeight_[b]);
    Refresh();
}

// ---------------------------------------------------------------- cells

void GridCtrl::SetItemText(int row, int col, const std::wstring& text) {
    // Nothing is repainted or remeasured here, so the text shows up at the next paint and the
    // column keeps its width.
    if (Cell* cell = At(row, col)) cell->text = text;
}

std::wstring GridCtrl::GetItemText(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell ? cell->text : std::wstring();
}

void GridCtrl::SetItemState(int row, int col, UINT state) {
    // Replaces the whole set of flags; a caller that wants to keep bits such as GVIS_SELECTED must
    // read the state first and pass them back.
    if (Cell* cell = At(row, col)) cell->state = state;
}

UINT GridCtrl::GetItemState(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell ? cell->state : 0;
}

void GridCtrl::SetCellCombo(int row, int col, std::shared_ptr<const std::vector<std::wstring>> options) {
    // Several cells can share one list. A null pointer turns the cell back into a plain one, while
    // an empty list still counts as a combo, as IsCellCombo tests just the pointer.
    if (Cell* cell = At(row, col)) cell->options = std::move(options);
}

bool GridCtrl::IsCellCombo(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell && cell->options;
}

bool GridCtrl::IsSelectable(int row, int col) const {
    if (!IsValid(row, col)) return false;
    // The row test comes first, so a cell in the top left corner follows the flag of a fixed row
    // and not the setting for fixed columns.
    if (row < fixedRows_) return (GetItemState(row, col) & GVIS_SELECTABLEFIXED) != 0;
    if (col < fixedCols_) return rowSelIncludesFixed_;
    return true;
}

bool GridCtrl::IsEditable(int row, int col) const {
    if (!IsValid(row, col)) return false;
    UINT st = GetItemState(row, col);
    // Read-only wins over everything else, even over the flag that opens a fixed cell to editing.
    if (st & GVIS_READONLY) return false;
    if (IsFixedCell(row, col)) return (st & GVIS_SELECTABLEFIXED) != 0;
    return true;
}

// ---------------------------------------------------------------- selection

void GridCtrl::ClearSelection() {
    // Other flags, such as GVIS_MODIFIED, survive. Callers see to the repaint.
    for (Cell& cell : cells_) cell.state &= ~GVIS_SELECTED;
}

void GridCtrl::ResetSelectedRange() {
    // Unlike the mouse and keyboard paths, this sends the parent no notification.
    ClearSelection();
    focusRow_ = focusCol_ = anchorRow_ = anchorCol_ = -1;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void GridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol) {
    ClearSelection();
    // Bounds are clipped to the grid, and a negative maximum selects nothing. Row headers beside
    // the range are marked too, even where IsSelectable refuses them. Focus and anchor stay put,
    // and the parent is not told.
    for (int r = std::max(minRow, 0); r <= maxRow && r < rows_; ++r)
        for (int c = std::max(minCol, 0); c <= maxCol && c < cols_; ++c)
            if (IsSelectable(r, c) || (c < fixedCols_ && r >= fixedRows_)) At(r, c)->state |= GVIS_SELECTED;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

GridCellRange GridCtrl::GetSelectedCellRange() const {
    GridCellRange range;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) {
            if (!(cells_[(size_t)r * cols_ + c].state & GVIS_SELECTED)) continue;
            // A negative minimum means no selected cell has been met yet. The result is a bounding
            // box: with just (1, 4) and (3, 2) selected it spans rows 1 to 3 and columns 2 to 4,
            // including cells that are not selected.
            if (range.minRow < 0 || r < range.minRow) range.minRow = r;
            if (range.minCol < 0 || c < range.minCol) range.minCol = c;
            range.maxRow = std::max(range.maxRow, r);
            range.maxCol = std::max(range.maxCol, c);
        }
    return range;
}

void GridCtrl::NotifySelChanged() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    NM_GRIDVIEW nm = {};
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = (UINT_PTR)GetDlgCtrlID(hwnd_);
    nm.hdr.code = (UINT)GVN_SELCHANGED;
    // Carries the focus cell and not the selection; both values are -1 when there is no focus
    // cell. The message is sent, so the parent's handler has run before this method returns.
    nm.iRow = focusRow_;
    nm.iColumn = focusCol_;
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm);
}

void GridCtrl::SelectRows(int fromRow, int toRow, bool toggle) {
    // The ends may come in either order, as when a drag goes upwards.
    if (fromRow > toRow) std::swap(fromRow, toRow);
    int firstCol = rowSelIncludesFixed_ ? 0 : fixedCols_;
    for (int r = std::max(fromRow, fixedRows_); r <= toRow && r < rows_; ++r) {
        bool on = true;
        // One cell, in the first scrollable column, decides for its entire row, so a partly
        // selected row becomes uniform. Rows outside the range are left alone; callers that want a
        // fresh selection clear it first.
        if (toggle) on = !(At(r, std::max(fixedCols_, firstCol))->state & GVIS_SELECTED);
        for (int c = firstCol; c < cols_; ++c) {
            if (on)
                At(r, c)->state |= GVIS_SELECTED;
            else
                At(r, c)->state &= ~GVIS_SELECTED;
        }
    }
}

void GridCtrl::SelectTo(int row, int col, bool extend, bool toggle) {
    if (!IsSelectable(row, col)) return;
    if (toggle) {
        // Flips this one cell and keeps the rest of the selection; the cell becomes the anchor for
        // a later extension.
        At(row, col)->state ^= GVIS_SELECTED;
        anchorRow_ = row;
        anchorCol_ = col;
    } else if (extend && anchorRow_ >= 0) {
        // Rebuilds the block between the anchor and the new cell: anchor (2, 1) extended to (4, 3)
        // selects rows 2 to 4 and columns 1 to 3. The anchor is not moved, so the block can shrink
        // again or swing to the other side.
        ClearSelection();
        for (int r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r)
            for (int c = std::min(anchorCol_, col); c <= std::max(anchorCol_, col); ++c)
                if (IsSelectable(r, c)) At(r, c)->state |= GVIS_SELECTED;
    } else {
        ClearSelection();
        At(row, col)->state |= GVIS_SELECTED;
        anchorRow_ = row;
        anchorCol_ = col;
    }
    focusRow_ = row;
    focusCol_ = col;
    EnsureVisible(row, col);
    NotifySelChanged();
}

void GridCtrl::SelectColumn(int col, bool extend) {
    ClearSelection();
    // With the anchor in column 5, extending to column 2 gives 2 to 5. An anchor that is unset or
    // in a fixed column is ignored, and just the given column is selected.
    int from = extend && anchorCol_ >= fixedCols_ ? std::min(anchorCol_, col) : col;
    int to = extend && anchorCol_ >= fixedCols_ ? std::max(anchorCol_, col) : col;
    for (int r = fixedRows_; r < rows_; ++r)
        for (int c = from; c <= to; ++c) At(r, c)->state |= GVIS_SELECTED;
    // An extension keeps the old anchor column, so repeated ones all measure from the same start.
    if (!extend) anchorCol_ = col;
    anchorRow_ = fixedRows_;
    focusRow_ = fixedRows_ < rows_ ? fixedRows_ : -1;
    focusCol_ = col;
    NotifySelChanged();
}

// ---------------------------------------------------------------- geometry

int GridCtrl::ColX(int col) const {
    int x = 0;
    if (col < fixedCols_) {
        for (int c = 0; c < col; ++c) x += colWidth_[c];
        return x;
    }
    // Columns between the fixed ones and leftCol_ are scrolled out and have no position; callers
    // take -1 as hidden. With one fixed column of 30, leftCol_ 3 and widths of 50, column 4 starts
    // at 30 + 50 = 80 and column 2 yields -1.
    if (col < leftCol_) return -1;
    for (int c = 0; c < fixedCols_; ++c) x += colWidth_[c];
    for (int c = leftCol_; c < col; ++c) x += colWidth_[c];
    return x;
}

int GridCtrl::RowY(int row) const {
    int y = 0;
    if (row < fixedRows_) {
        for (int r = 0; r < row; ++r) y += rowHeight_[r];
        return y;
    }
    // Same scheme as ColX, with topRow_ as the first row below the fixed ones.
    if (row < topRow_) return -1;
    for (int r = 0; r < fixedRows_; ++r) y += rowHeight_[r];
    for (int r = topRow_; r < row; ++r) y += rowHeight_[r];
    return y;
}

bool GridCtrl::GetCellRect(int row, int col, RECT* rc) const {
    if (!IsValid(row, col)) return false;
    int x = ColX(col), y = RowY(row);
    if (x < 0 || y < 0) return false;
    RECT client;
    GetClientRect(hwnd_, &client);
    // A cell that starts beyond the client area counts as not visible, but one that is partly cut
    // off still gets its full rectangle.
    if (x >= client.right || y >= client.bottom) return false;
    *rc = {x, y, x + colWidth_[col], y + rowHeight_[row]};
    return true;
}

bool GridCtrl::HitTest(POINT pt, int* row, int* col) const {
    *row = *col = -1;
    // Walks the rows in display order, skipping those scrolled out, so y stays in client
    // coordinates. A point past the last row or column leaves that index at -1 and the result
    // false, though the other index may be set.
    int y = 0;
    for (int r = 0; r < rows_; ++r) {
        if (r >= fixedRows_ && r < topRow_) continue;
        if (pt.y >= y && pt.y < y + rowHeight_[r]) {
            *row = r;
            break;
        }
        y += rowHeight_[r];
    }
    int x = 0;
    for (int c = 0; c < cols_; ++c) {
        if (c >= fixedCols_ && c < leftCol_) continue;
        if (pt.x >= x && pt.x < x + colWidth_[c]) {
            *col = c;
            break;
        }
        x += colWidth_[c];
    }
    return *row >= 0 && *col >= 0;
}

int GridCtrl::GetVirtualWidth() const {
    int w = 0;
    for (int v : colWidth_) w += v;
    return w;
}

int GridCtrl::GetVirtualHeight() const {
    int h = 0;
    for (int v : rowHeight_) h += v;
    return h;
}

void GridCtrl::AutoSize() {
    if (!hwnd_) return;
    orv::WindowDC dc(hwnd_);
    // The text must be measured in the font Paint uses, or the widths would not fit what is drawn.
    orv::SelectGuard selected(dc.get(), FontOrDefault(font_));
    // Sizes start again from small values so that columns and rows can shrink as well as grow.
    for (int c = 0; c < cols_; ++c) colWidth_[c] = 20;
    for (int r = 0; r < rows_; ++r) rowHeight_[r] = defRowHeight_;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) {
            const Cell& cell = cells_[(size_t)r * cols_ + c];
            // A combo cell is measured by its longest entry, counted in characters, so the column
            // need not change when another entry is picked.
            std::wstring text = cell.text;
            if (cell.options)
                for (const std::wstring& o : *cell.options)
                    if (o.size() > text.size()) text = o;
            RECT rc = {0, 0, 0, 0};
            // Empty text is measured as a space, which still gives the height of one line.
            DrawTextW(dc.get(), text.empty() ? L" " : text.c_str(), -1, &rc, DT_CALCRECT | DT_NOPREFIX);
            // Text 60 pixels wide needs 60 + 8 = 68, or 84 in a combo cell with its 16 pixel
            // arrow. The caps below keep one long text from taking over the grid.
            int w = rc.right + 2 * kMargin + (cell.options ? kComboArrow : 0);
            colWidth_[c] = std::min(std::max(colWidth_[c], w), kMaxAutoWidth);
            rowHeight_[r] = std::min(std::max(rowHeight_[r], (int)rc.bottom + 6), kMaxAutoHeight);
        }
    Refresh();
}

void GridCtrl::Refresh() {
    // The grid can be filled before it has a window; the scroll bars are then left for later.
    if (!hwnd_) return;
    UpdateScrollBars();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void GridCtrl::UpdateScrollBars() {
    RECT client;
    GetClientRect(hwnd_, &client);
    int fixedH = 0, fixedW = 0;
    for (int r = 0; r < fixedRows_; ++r) fixedH += rowHeight_[r];
    for (int c = 0; c < fixedCols_; ++c) fixedW += colWidth_[c];
    // The page is what fits when scrolled to the end; the last row can then be reached.
    int availH = std::max((int)client.bottom - fixedH, 1), pageRows = 0, h = 0;
    // Counts rows back from the end: 100 pixels hold three rows of 30, as a fourth would need 120.
    // At least one row is counted even if it is taller than the space, so paging always moves.
    for (int r = rows_ - 1; r >= fixedRows_; --r) {
        if (h + rowHeight_[r] > availH && pageRows > 0) break;
        h += rowHeight_[r];
        ++pageRows;
    }
    int availW = std::max((int)client.right - fixedW, 1), pageCols = 0, w = 0;
    for (int c = cols_ - 1; c >= fixedCols_; --c) {
        if (w + colWidth_[c] > availW && pageCols > 0) break;
        w += colWidth_[c];
        ++pageCols;
    }
    int scrollRows = std::max(rows_ - fixedRows_, 0), scrollCols = std::max(cols_ - fixedCols_, 0);
    // Both tests are needed: a single row taller than the space makes the counts equal, yet it
    // does not fit.
    bool allRowsFit = h <= availH && pageRows == scrollRows;
    bool allColsFit = w <= availW && pageCols == scrollCols;
    // With 1 fixed row, 10 scrollable ones and a page of 3, the last allowed topRow_ is 1 + 7 = 8,
    // which shows rows 8 to 10.
    int maxTop = fixedRows_ + (scrollRows - pageRows);
    int maxLeft = fixedCols_ + (scrollCols - pageCols);
    topRow_ = std::max(std::min(topRow_, maxTop), fixedRows_);
    leftCol_ = std::max(std::min(leftCol_, maxLeft), fixedCols_);

    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS};
    si.nMin = 0;
    // Positions count scrollable rows from 0. Windows lets the thumb reach nMax - nPage + 1, here
    // 9 - 3 + 1 = 7 for the same 10 rows, which matches topRow_ 8 less the fixed row.
    si.nMax = allRowsFit ? 0 : scrollRows - 1;
    si.nPage = allRowsFit ? 1 : (UINT)pageRows;
    si.nPos = topRow_ - fixedRows_;
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
    // Showing or hiding a bar changes the client area, and the WM_SIZE that results calls this
    // method again with the new size.
    ShowScrollBar(hwnd_, SB_VERT, !allRowsFit);
    si.nMax = allColsFit ? 0 : scrollCols - 1;
    si.nPage = allColsFit ? 1 : (UINT)pageCols;
    si.nPos = leftCol_ - fixedCols_;
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
    ShowScrollBar(hwnd_, SB_HORZ, !allColsFit);
}

void GridCtrl::Scroll(int bar, int code, int pos) {
    SCROLLINFO si = {sizeof si, SIF_ALL};
    GetScrollInfo(hwnd_, bar, &si);
    int cur = si.nPos, page = std::max((int)si.nPage, 1);
    int maxPos = std::max(si.nMax - (int)si.nPage + 1, 0);
    switch (code) {
        case SB_LINEUP: cur -= 1; break;
        case SB_LINEDOWN: cur += 1; break;
        case SB_PAGEUP: cur -= page; break;
        case SB_PAGEDOWN: cur += page; break;
        case SB_THUMBTRACK:
        // The scroll messages carry just 16 bits of position, so Handle passes -1 and the full
        // value is read from nTrackPos.
        case SB_THUMBPOSITION: cur = (pos >= 0) ? pos : si.nTrackPos; break;
        case SB_TOP: cur = 0; break;
        case SB_BOTTOM: cur = maxPos; break;
        default: return;
    }
    cur = std::max(0, std::min(cur, maxPos));
    // The edit window would stay where it is while its cell moves away, so its text is committed
    // first.
    if (editWnd_) EndEdit(true);
    if (bar == SB_VERT)
        topRow_ = fixedRows_ + cur;
    else
        leftCol_ = fixedCols_ + cur;
    Refresh();
}

void GridCtrl::EnsureVisible(int row, int col) {
    if (!IsValid(row, col)) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    if (row >= fixedRows_) {
        // A row above the view becomes the top one. For a row below it, topRow_ advances until the
        // row fits or is itself on top: with a client height of 100, a fixed row of 20 and rows of
        // 30, going from topRow_ 1 to row 4 stops at topRow_ 3, where the row ends at 80.
        if (row < topRow_) topRow_ = row;
        while (topRow_ < row && RowY(row) + rowHeight_[row] > client.bottom) ++topRow_;
    }
    if (col >= fixedCols_) {
        if (col < leftCol_) leftCol_ = col;
        while (leftCol_ < col && ColX(col) + colWidth_[col] > client.right) ++leftCol_;
    }
    Refresh();
}

// ---------------------------------------------------------------- drawing

void GridCtrl::DrawCell(HDC dc, int row, int col, const RECT& rc) {
    const Cell& cell = cells_[(size_t)row * cols_ + col];
    bool fixed = IsFixedCell(row, col);
    bool selected = (cell.state & GVIS_SELECTED) != 0;
    COLORREF bg, fg;
    if (selected && !fixed) {
        // The edit window having the focus still counts as the grid being active, so the selection
        // does not turn grey during an edit.
        bool focused = GetFocus() == hwnd_ || (editWnd_ && GetFocus() == editWnd_);
        bg = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW);
        fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (fixed) {
        bg = selected ? RGB(0xC8, 0xD8, 0xF0) : GetSysColor(COLOR_BTNFACE);
        fg = GetSysColor(COLOR_BTNTEXT);
    } else {
        bg = GetSysColor(COLOR_WINDOW);
        fg = GetSysColor(COLOR_WINDOWTEXT);
    }
    SetBkColor(dc, bg);
    // With no string, ETO_OPAQUE just fills the rectangle with the background colour.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    if (fixed) {
        RECT edge = rc;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    } else {
        orv::UniquePen pen(CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0)));
        // Declared after the pen and so destroyed before it; a pen must not be deleted while it is
        // still selected into a device context.
        orv::SelectGuard selected(dc, pen.get());
        // Each cell draws just its bottom and right lines; the other two sides come from its
        // neighbours, which keeps the lines one pixel thick.
        MoveToEx(dc, rc.left, rc.bottom - 1, nullptr);
        LineTo(dc, rc.right - 1, rc.bottom - 1);
        LineTo(dc, rc.right - 1, rc.top - 1);
    }
    RECT text = {rc.left + kMargin, rc.top + 2, rc.right - kMargin, rc.bottom - 2};
    if (cell.options) {
        RECT arrow = {rc.right - kComboArrow - 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
        UINT st = DFCS_SCROLLCOMBOBOX | (IsEditable(row, col) ? 0 : DFCS_INACTIVE);
        DrawFrameControl(dc, &arrow, DFC_SCROLL, st);
        text.right = arrow.left - 2;
    }
    SetTextColor(dc, fg);
    SetBkMode(dc, TRANSPARENT);
    UINT fmt = DT_NOPREFIX | DT_END_ELLIPSIS;
    // DT_VCENTER works only together with DT_SINGLELINE, so text with line breaks is drawn from
    // the top of the cell.
    if (cell.text.find_first_of(L"\r\n") == std::wstring::npos) fmt |= DT_SINGLELINE | DT_VCENTER;
    if (fixed && col < fixedCols_ && row >= fixedRows_) fmt |= DT_CENTER;
    DrawTextW(dc, cell.text.c_str(), (int)cell.text.size(), &text, fmt);
    SetBkMode(dc, OPAQUE);
    if (row == focusRow_ && col == focusCol_ && GetFocus() == hwnd_) {
        RECT focus = {rc.left + 1, rc.top + 1, rc.right - 2, rc.bottom - 2};
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &focus);
    }
}

void GridCtrl::Paint(HDC target) {
    RECT client;
    GetClientRect(hwnd_, &client);
    orv::UniqueDC mem(CreateCompatibleDC(target));
    // The bitmap is made from the target, because a new memory context is monochrome until a
    // bitmap is selected into it. The minimum of 1 covers a window with no client area.
    orv::UniqueBitmap bmp(
        CreateCompatibleBitmap(target, std::max((int)client.right, 1), std::max((int)client.bottom, 1)));
    orv::SelectGuard selectedBitmap(mem.get(), bmp.get());
    orv::SelectGuard selectedFont(mem.get(), FontOrDefault(font_));
    HDC dc = mem.get();
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    for (int r = 0; r < rows_; ++r) {
        int y = RowY(r);
        // A hidden row is skipped because visible ones still follow it, whereas a row below the
        // client area ends the loop, since y only grows.
        if (y < 0) continue;
        if (y >= client.bottom) break;
        for (int c = 0; c < cols_; ++c) {
            int x = ColX(c);
            if (x < 0) continue;
            if (x >= client.right) break;
            RECT rc = {x, y, x + colWidth_[c], y + rowHeight_[r]};
            DrawCell(dc, r, c, rc);
        }
    }
    // The picture reaches the window in a single copy, which avoids flicker along with the
    // WM_ERASEBKGND reply in Handle.
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------- input

void GridCtrl::OnLButtonDown(POINT pt, UINT keys) {
    SetFocus(hwnd_);
    // Commits at once, so the rest of the click works with the finished text.
    if (editWnd_) EndEdit(true);
    int row, col;
    if (!HitTest(pt, &row, &col)) return;
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    if (col < fixedCols_ && row >= fixedRows_) {
        // Row header: whole-row selection, dragged over the rows below or above.
        if (!ctrl && !(shift && anchorRow_ >= fixedRows_)) ClearSelection();
        // Shift selects from the anchor row to this one and leaves the anchor alone. Otherwise
        // this row becomes the anchor, and with Ctrl it is toggled while other rows keep their
        // state.
        if (shift && anchorRow_ >= fixedRows_) {
            ClearSelection();
            SelectRows(anchorRow_, row, false);
        } else {
            SelectRows(row, row, ctrl);
            anchorRow_ = row;
            anchorCol_ = fixedCols_;
        }
        focusRow_ = row;
        focusCol_ = fixedCols_ < cols_ ? fixedCols_ : -1;
        drag_ = Drag::Rows;
        dragToggle_ = ctrl;
        SetCapture(hwnd_);
        NotifySelChanged();
        return;
    }
    // A plain column header selects its column, and the corner selects all rows below the fixed
    // ones. A fixed cell flagged as selectable falls through and is treated like an ordinary cell.
    if (row < fixedRows_ && !(GetItemState(row, col) & GVIS_SELECTABLEFIXED)) {
        if (col >= fixedCols_)
            SelectColumn(col, shift);
        else if (row < fixedRows_ && col < fixedCols_) {
            ClearSelection();
            SelectRows(fixedRows_, rows_ - 1, false);
            NotifySelChanged();
        }
        return;
    }
    if (IsCellCombo(row, col)) {
        // A drop-down cell opens at once and leaves the row selection alone.
        if (IsEditable(row, col)) BeginEdit(row, col, 0);
        return;
    }
    bool wasFocus = row == focusRow_ && col == focusCol_;
    // The first click gives a cell the focus and selects it; a second one on the same cell opens
    // the editor. With Shift or Ctrl held the click changes the selection instead.
    if (wasFocus && !shift && !ctrl && IsEditable(row, col) && (GetItemState(row, col) & GVIS_SELECTED)) {
        BeginEdit(row, col, 0);
        return;
    }
    SelectTo(row, col, shift, ctrl);
    drag_ = Drag::Cells;
    // Capture keeps mouse moves coming when the pointer leaves the window, which OnMouseMove needs
    // for scrolling.
    SetCapture(hwnd_);
}

void GridCtrl::OnMouseMove(POINT pt) {
    if (drag_ == Drag::None) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    // Dragging past an edge scrolls.
    if (pt.y >= client.bottom)
        Scroll(SB_VERT, SB_LINEDOWN, -1);
    else if (pt.y < 0 && topRow_ > fixedRows_)
        Scroll(SB_VERT, SB_LINEUP, -1);
    // After scrolling, the point is pulled back inside, so with a client height of 300 a y of 350
    // becomes 299 and hits the last row in view.
    pt.y = std::max(0L, std::min(pt.y, client.bottom - 1));
    pt.x = std::max(0L, std::min(pt.x, client.right - 1));
    int row, col;
    if (!HitTest(pt, &row, &col)) return;
    if (drag_ == Drag::Rows) {
        row = std::max(row, fixedRows_);
        // Moves within one row end here, so the parent is notified once per row and not once per
        // mouse message.
        if (row == focusRow_) return;
        // A drag begun with Ctrl keeps what was selected before, including rows it passed over and
        // left again.
        if (!dragToggle_) ClearSelection();
        SelectRows(anchorRow_, row, false);
        focusRow_ = row;
        NotifySelChanged();
    } else if (row >= fixedRows_ && col >= fixedCols_ && (row != focusRow_ || col != focusCol_)) {
        SelectTo(row, col, true, false);
    }
}

void GridCtrl::OnKeyDown(UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (rows_ <= fixedRows_ || cols_ <= fixedCols_) return;
    int row = focusRow_ >= fixedRows_ ? focusRow_ : fixedRows_;
    int col = focusCol_ >= fixedCols_ ? focusCol_ : fixedCols_;
    // Without a focus cell, the first Down or Right lands on the first scrollable cell instead of
    // stepping past it.
    bool moved = focusRow_ >= 0;
    RECT client;
    GetClientRect(hwnd_, &client);
    // An estimate from the default row height, less the fixed rows and one row of overlap: a
    // height of 200 with rows of 20 and 1 fixed row gives 10 - 1 - 1 = 8.
    int page = std::max(1, (int)client.bottom / std::max(defRowHeight_, 1) - fixedRows_ - 1);
    switch (vk) {
        case VK_UP: row -= 1; break;
        case VK_DOWN: row += moved ? 1 : 0; break;
        case VK_LEFT: col -= 1; break;
        case VK_RIGHT: col += moved ? 1 : 0; break;
        case VK_PRIOR: row -= page; break;
        case VK_NEXT: row += page; break;
        case VK_HOME:
            col = fixedCols_;
            if (ctrl) row = fixedRows_;
            break;
        case VK_END:
            col = cols_ - 1;
            if (ctrl) row = rows_ - 1;
            break;
        case VK_F2:
            if (IsEditable(focusRow_, focusCol_)) BeginEdit(focusRow_, focusCol_, 0);
            return;
        case 'A':
            if (!ctrl) return;
            ClearSelection();
            SelectRows(fixedRows_, rows_ - 1, false);
            NotifySelChanged();
            return;
        default: return;
    }
    // The switch may overshoot either way; clamping here makes every movement key stop at the edge
    // of the scrollable area.
    row = std::max(fixedRows_, std::min(row, rows_ - 1));
    col = std::max(fixedCols_, std::min(col, cols_ - 1));
    SelectTo(row, col, shift, false);
}

// ---------------------------------------------------------------- editing

LRESULT CALLBACK GridCtrl::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    GridCtrl* self = reinterpret_cast<GridCtrl*>(data);
    switch (msg) {
        // Claims all keys, since a dialog would otherwise take Enter, Escape and Tab before this
        // procedure saw them.
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            // Enter commits, but with Ctrl held it goes on to the edit control, which is how a
            // line break gets into a cell.
            if (wp == VK_RETURN && GetKeyState(VK_CONTROL) >= 0) {
                PostMessageW(self->hwnd_, WM_GRID_ENDEDIT, 1, 0);
                return 0;
            }
            if (wp == VK_ESCAPE) {
                PostMessageW(self->hwnd_, WM_GRID_ENDEDIT, 0, 0);
                return 0;
            }
            if (wp == VK_TAB) {
                PostMessageW(self->hwnd_, WM_GRID_ENDEDIT, 1, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // The characters that belong to the keys handled above are dropped, or the edit
            // control would process them as typed input.
            if ((wp == L'\r' && GetKeyState(VK_CONTROL) >= 0) || wp == 27 || wp == L'\t') return 0;
            break;
        case WM_KILLFOCUS: PostMessageW(self->hwnd_, WM_GRID_ENDEDIT, 1, 0); break;
        case WM_NCDESTROY: RemoveWindowSubclass(hwnd, EditProc, kEditSubclass); break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void GridCtrl::BeginEdit(int row, int col, wchar_t firstChar) {
    if (editWnd_) EndEdit(true);
    if (!IsEditable(row, col)) return;
    // Has to come before the child is created: it may scroll or switch a scroll bar, and the
    // WM_SIZE from that would end an edit already open. It also makes the cell's rectangle
    // available.
    EnsureVisible(row, col);
    RECT rc;
    if (!GetCellRect(row, col, &rc)) return;
    const Cell& cell = *At(row, col);
    HFONT font = (HFONT)FontOrDefault(font_);
    editRow_ = row;
    editCol_ = col;
    editIsCombo_ = (bool)cell.options;
    if (editIsCombo_) {
        // The height of a drop-down combo box includes its open list, so 240 is room for the list
        // and not the height of the field.
        editWnd_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, rc.left,
                                   rc.top, rc.right - rc.left, 240, hwnd_, (HMENU)1,
                                   (HINSTANCE)GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE), nullptr);
        if (!editWnd_) return;
        SendMessageW(editWnd_, WM_SETFONT, (WPARAM)font, FALSE);
        int sel = -1;
        for (size_t i = 0; i < cell.options->size(); ++i) {
            SendMessageW(editWnd_, CB_ADDSTRING, 0, (LPARAM)(*cell.options)[i].c_str());
            // The first entry equal to the cell's text is preselected. If none matches, sel stays
            // -1, and EndEdit then keeps the old text unless something is picked.
            if (sel < 0 && (*cell.options)[i] == cell.text) sel = (int)i;
        }
        SendMessageW(editWnd_, CB_SETCURSEL, sel, 0);
        SetFocus(editWnd_);
        SendMessageW(editWnd_, CB_SHOWDROPDOWN, TRUE, 0);
    } else {
        editWnd_ = CreateWindowExW(0, L"EDIT", cell.text.c_str(),
                                   WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                                   rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hwnd_, (HMENU)2,
                                   (HINSTANCE)GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE), nullptr);
        if (!editWnd_) return;
        SendMessageW(editWnd_, WM_SETFONT, (WPARAM)font, FALSE);
        // Just the plain edit control is subclassed; a combo box reports its end through
        // WM_COMMAND in Handle.
        SetWindowSubclass(editWnd_, EditProc, kEditSubclass, (DWORD_PTR)this);
        SetFocus(editWnd_);
        if (firstChar) {
            // A typed character replaces the old text, with the caret placed after it. Otherwise
            // the whole text is selected, so typing overwrites it.
            wchar_t text[2] = {firstChar, 0};
            SetWindowTextW(editWnd_, text);
            SendMessageW(editWnd_, EM_SETSEL, 1, 1);
        } else {
            SendMessageW(editWnd_, EM_SETSEL, 0, -1);
        }
    }
}

void GridCtrl::EndEdit(bool commit) {
    // Destroying the child and moving the focus send further messages; ending_ stops any of them
    // from ending the same edit twice.
    if (!editWnd_ || ending_) return;
    ending_ = true;
    HWND wnd = editWnd_;
    if (commit && At(editRow_, editCol_)) {
        Cell& cell = *At(editRow_, editCol_);
        std::wstring text;
        if (editIsCombo_) {
            int sel = (int)SendMessageW(wnd, CB_GETCURSEL, 0, 0);
            if (sel >= 0 && sel < (int)cell.options->size())
                text = (*cell.options)[sel];
            else
                text = cell.text;
        } else {
            int n = GetWindowTextLengthW(wnd);
            // GetWindowTextW needs space for the terminator; the second resize cuts the string to
            // the characters really copied.
            text.resize(n + 1);
            text.resize(GetWindowTextW(wnd, &text[0], n + 1));
        }
        // An edit that leaves the text as it was does not mark the cell as modified.
        if (text != cell.text) {
            cell.text = text;
            cell.state |= GVIS_MODIFIED;
        }
    }
    // Must be asked while the child still exists. The grid takes the focus back only if the editor
    // held it, so a user who has moved to another control is not pulled back.
    bool hadFocus = GetFocus() == wnd || IsChild(wnd, GetFocus());
    // Cleared before the window is destroyed, so a late notification from the combo box no longer
    // matches editWnd_ in Handle.
    editWnd_ = nullptr;
    DestroyWindow(wnd);
    if (hadFocus) SetFocus(hwnd_);
    ending_ = false;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---------------------------------------------------------------- messages

LRESULT GridCtrl::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, (LONG_PTR)this);
            defRowHeight_ = WindowFontMetrics(hwnd_, nullptr).tmHeight + 6;
            return 0;
        }
        case WM_SETFONT: {
            // Only the handle is kept, so the sender must keep the font alive. Existing rows keep
            // their height until AutoSize runs; the new default applies to rows added later.
            font_ = (HFONT)wp;
            defRowHeight_ = WindowFontMetrics(hwnd_, font_).tmHeight + 6;
            if (LOWORD(lp)) InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        }
        case WM_GETFONT: return (LRESULT)font_;
        // Claims the background as erased, as Paint covers the whole client area.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            Paint(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_SIZE:
            if (editWnd_) EndEdit(true);
            UpdateScrollBars();
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wp), -1); return 0;
        case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wp), -1); return 0;
        case WM_MOUSEWHEEL: {
            // One notch away from the user is 120, giving -1 * 3 = -3 and so three steps up.
            int lines = -GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3;
            for (int i = 0; i < std::abs(lines); ++i) Scroll(SB_VERT, lines > 0 ? SB_LINEDOWN : SB_LINEUP, -1);
            return 0;
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, (UINT)wp); return 0;
        case WM_LBUTTONDBLCLK: {
            int row, col;
            // A double click on an ordinary editable cell opens the editor at once; anywhere else
            // it acts as another single click.
            if (HitTest({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &row, &col) && IsEditable(row, col) &&
                !IsCellCombo(row, col) && !IsFixedCell(row, col)) {
                SelectTo(row, col, false, false);
                BeginEdit(row, col, 0);
            } else {
                OnLButtonDown({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, (UINT)wp);
            }
            return 0;
        }
        case WM_MOUSEMOVE: OnMouseMove({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (drag_ != Drag::None) {
                // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED back to this same
                // case; that call then finds no drag to end.
                drag_ = Drag::None;
                if (msg == WM_LBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_KEYDOWN: OnKeyDown((UINT)wp); return 0;
        case WM_CHAR:
            // Typing a printable character starts an edit that opens with it. Codes below 32 and
            // Ctrl combinations are left out.
            if (wp >= 32 && GetKeyState(VK_CONTROL) >= 0 && IsEditable(focusRow_, focusCol_) &&
                !IsCellCombo(focusRow_, focusCol_))
                BeginEdit(focusRow_, focusCol_, (wchar_t)wp);
            return 0;
        case WM_COMMAND:
            // Notifications from the plain edit control are ignored. For a combo box, losing the
            // focus discards the choice, while in the edit control it commits the text.
            if ((HWND)lp == editWnd_ && editIsCombo_) {
                switch (HIWORD(wp)) {
                    case CBN_SELENDOK: PostMessageW(hwnd_, WM_GRID_ENDEDIT, 1, 0); break;
                    case CBN_SELENDCANCEL:
                    case CBN_KILLFOCUS: PostMessageW(hwnd_, WM_GRID_ENDEDIT, 0, 0); break;
                }
            }
            return 0;
        case WM_GRID_ENDEDIT: EndEdit(wp != 0); return 0;
        // Row and column are packed as signed 16-bit halves, so -1 survives the trip, but indexes
        // above 32767 cannot be passed this way.
        case GVM_GETCELLRECT: return GetCellRect((short)LOWORD(wp), (short)HIWORD(wp), reinterpret_cast<RECT*>(lp));
        case GVM_GETROWCOUNT: return rows_;
        case GVM_GETCOLCOUNT: return cols_;
        case GVM_GETITEMSTATE: {
            int row = (short)LOWORD(wp), col = (short)HIWORD(wp);
            // The focus flag is worked out here from the focus cell and added to the stored state.
            return GetItemState(row, col) | (row == focusRow_ && col == focusCol_ ? (UINT)GVIS_FOCUSED : 0u);
        }
        case GVM_GETITEMTEXT: {
            auto* req = reinterpret_cast<GV_TEXTREQUEST*>(lp);
            if (!req) return -1;
            std::wstring text = GetItemText(req->row, req->col);
            if (req->buf && req->capacity > 0) {
                // Cuts the copy to fit and always terminates it, yet the full length is returned:
                // a capacity of 4 turns "Hello" into "Hel" and returns 5, which tells the caller
                // how much room is needed.
                size_t n = std::min(text.size(), (size_t)req->capacity - 1);
                text.copy(req->buf, n);
                req->buf[n] = 0;
            }
            return (LRESULT)text.size();
        }
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}
