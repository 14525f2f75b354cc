// "ORVGridCtrl": a grid window with fixed rows and columns, drop-down list
// cells, cell and row selection, in-place editing and scrolling.
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

// Cell state bits.
enum : UINT {
    GVIS_FOCUSED = 0x01,
    GVIS_SELECTED = 0x02,
    GVIS_READONLY = 0x08,
    GVIS_FIXED = 0x10,
    GVIS_FIXEDROW = 0x20,
    GVIS_FIXEDCOL = 0x40,
    GVIS_MODIFIED = 0x80,
    GVIS_SELECTABLEFIXED = 0x100,  // a fixed-row cell that may be selected and edited
};

// Sent to the parent as WM_NOTIFY whenever the selection changes.
constexpr int GVN_SELCHANGED = -101;
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};

// Messages for other threads and processes (tests, accessibility).
constexpr UINT GVM_GETCELLRECT = WM_APP + 0x100;  // wp = MAKEWPARAM(row, col), lp = RECT*
constexpr UINT GVM_GETROWCOUNT = WM_APP + 0x101;
constexpr UINT GVM_GETCOLCOUNT = WM_APP + 0x102;
constexpr UINT GVM_GETITEMTEXT = WM_APP + 0x103;   // lp = GV_TEXTREQUEST*; returns the full length
constexpr UINT GVM_GETITEMSTATE = WM_APP + 0x104;  // wp = MAKEWPARAM(row, col); GVIS_ bits, GVIS_FOCUSED included
struct GV_TEXTREQUEST {
    int row, col;
    wchar_t* buf;
    int capacity;  // characters, including the terminator
};

struct GridCellRange {
    int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
};

class GridCtrl {
public:
    static const wchar_t kClassName[];
    static bool Register(HINSTANCE inst);
    static GridCtrl* FromHwnd(HWND hwnd);

    HWND Hwnd() const { return hwnd_; }

    // Layout
    void DeleteAllItems();
    void SetRowCount(int n);
    void SetColumnCount(int n);
    void SetFixedRowCount(int n);
    void SetFixedColumnCount(int n);
    int GetRowCount() const { return rows_; }
    int GetColumnCount() const { return cols_; }
    int GetFixedRowCount() const { return fixedRows_; }
    int GetFixedColumnCount() const { return fixedCols_; }
    void SwapRows(int a, int b);

    // Cells (out-of-range coordinates are ignored / give empty results)
    bool IsValid(int row, int col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }
    void SetItemText(int row, int col, const std::wstring& text);
    std::wstring GetItemText(int row, int col) const;
    void SetItemState(int row, int col, UINT state);
    UINT GetItemState(int row, int col) const;
    // Makes the cell a drop-down list cell offering `options`.
    void SetCellCombo(int row, int col, std::shared_ptr<const std::vector<std::wstring>> options);
    bool IsCellCombo(int row, int col) const;

    // Selection
    void SetListModeIncludesFixedColumn(bool on) { rowSelIncludesFixed_ = on; }
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol);
    void ResetSelectedRange();
    GridCellRange GetSelectedCellRange() const;  // bounds of every selected cell
    bool IsCellSelected(int row, int col) const { return (GetItemState(row, col) & GVIS_SELECTED) != 0; }

    // Sizes
    void AutoSize();
    int GetVirtualWidth() const;
    int GetVirtualHeight() const;
    bool GetCellRect(int row, int col, RECT* rc) const;  // client coordinates, visible cells only
    void Refresh();

private:
    struct Cell {
        std::wstring text;
        UINT state = 0;
        std::shared_ptr<const std::vector<std::wstring>> options;
    };

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    Cell* At(int row, int col) { return IsValid(row, col) ? &cells_[(size_t)row * cols_ + col] : nullptr; }
    const Cell* At(int row, int col) const { return IsValid(row, col) ? &cells_[(size_t)row * cols_ + col] : nullptr; }
    void Resize(int rows, int cols);
    void ApplyFixedBits();
    bool IsFixedCell(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
    bool IsSelectable(int row, int col) const;
    bool IsEditable(int row, int col) const;

    void Paint(HDC dc);
    void DrawCell(HDC dc, int row, int col, const RECT& rc);
    int ColX(int col) const;  // left edge in client coordinates, or -1 when scrolled away
    int RowY(int row) const;
    bool HitTest(POINT pt, int* row, int* col) const;
    void UpdateScrollBars();
    void Scroll(int bar, int code, int pos);
    void EnsureVisible(int row, int col);

    void OnLButtonDown(POINT pt, UINT keys);
    void OnMouseMove(POINT pt);
    void OnKeyDown(UINT vk);
    void SelectTo(int row, int col, bool extend, bool toggle);
    void SelectRows(int fromRow, int toRow, bool toggle);
    void SelectColumn(int col, bool extend);
    void ClearSelection();
    void NotifySelChanged();

    void BeginEdit(int row, int col, wchar_t firstChar);
    void EndEdit(bool commit);

    HWND hwnd_ = nullptr;
    int rows_ = 0, cols_ = 0, fixedRows_ = 0, fixedCols_ = 0;
    std::vector<Cell> cells_;
    std::vector<int> colWidth_, rowHeight_;
    int topRow_ = 0, leftCol_ = 0;  // first scrollable row and column on view
    int focusRow_ = -1, focusCol_ = -1, anchorRow_ = -1, anchorCol_ = -1;
    bool rowSelIncludesFixed_ = false;
    enum class Drag { None, Cells, Rows } drag_ = Drag::None;
    bool dragToggle_ = false;
    HWND editWnd_ = nullptr;
    int editRow_ = -1, editCol_ = -1;
    bool editIsCombo_ = false, ending_ = false;
    HFONT font_ = nullptr;
    int defRowHeight_ = 20, defColWidth_ = 64;
};
