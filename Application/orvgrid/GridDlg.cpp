/*
 * Shows rows of CSV text or of a database table in a grid, lets the user assign each column to a
 * label field, and hands back the selected rows as CSV text. OnInitDialog picks the reader, and
 * Fill copies its cells into the grid below an optional header row and a mapping row.
 * BuildMappingRow builds the name and id maps that Fill uses to show names and BuildResult uses to
 * turn them back into ids. The header flag in a_.flags decides where each row lies, so it has to
 * agree with the grid's fixed row count whenever either changes.
 */
#include "GridDlg.h"
#include <algorithm>
#include <cwchar>
#include "SelectCategoryDlg.h"
#include "resource.h"

namespace {
// The buffers are made one character larger than these limits, for the terminating null.
constexpr int kDataBuffer = 32767;  // characters
constexpr int kFieldBuffer = 1023;
constexpr size_t kLookupCut = 2047;
const wchar_t kNone[] = L"(none)";

std::wstring Number(int n) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%d", n);
    return buf;
}
}  // namespace

// Keys of nameToId_ and the texts looked up in it both go through this, which is what makes field
// names match whatever their case.
std::wstring LowerText(const std::wstring& s) {
    std::wstring out = s;
    if (!out.empty()) CharLowerBuffW(&out[0], (DWORD)out.size());
    return out;
}

// Text of nothing but blanks, tabs and line breaks gives an empty string; blanks inside the text
// stay.
std::wstring TrimText(const std::wstring& s) {
    const wchar_t* ws = L" \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::wstring::npos) return std::wstring();
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::wstring FoldLineBreaks(const std::wstring& s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == L'\r' || s[i] == L'\n') {
            while (i < s.size() && (s[i] == L'\r' || s[i] == L'\n')) ++i;
            // Reaching the end here means the run closed the text, so no blank is added:
            // "a\r\n\r\nb\r\n" becomes "a b".
            if (i < s.size()) out += L' ';
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The fields a, an empty one and b"c give "a",,"b""c". The comma is written before the empty-field
// check, so that later fields keep their column.
std::wstring QuoteFields(const std::vector<std::wstring>& fields) {
    std::wstring line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += L',';
        // An empty field is written as nothing: the reader takes "" alone for
        // one quote character.
        if (fields[i].empty()) continue;
        line += L'"';
        for (wchar_t ch : fields[i]) {
            line += ch;
            if (ch == L'"') line += L'"';
        }
        line += L'"';
    }
    return line;
}

BOOL CGridDlg::OnInitDialog() {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // The size from which OnSize works out how far to move the controls. It has to be taken before
    // FitToContents resizes the dialog.
    cx_ = rc.right;
    cy_ = rc.bottom;
    // A text that is not supplied leaves the template's wording or the default caption in place.
    if (const GRID_TEXTS* t = a_.texts) {
        if (t->text[GT_HEADERCAPTION]) headerCaption_ = t->text[GT_HEADERCAPTION];
        if (t->text[GT_MAPPINGCAPTION]) mappingCaption_ = t->text[GT_MAPPINGCAPTION];
        const struct {
            int index, id;
        } items[] = {{GT_CANCEL, IDC_CANCEL},
                     {GT_PRINT, IDC_PRINT},
                     {GT_IMPORT, IDC_IMPORT},
                     {GT_IMPORTPRINT, IDC_IMPORTPRINT},
                     {GT_CATEGORIES, IDC_SELECTCATEGORIES}};
        for (const auto& it : items)
            if (t->text[it.index]) SetDlgItemTextW(hwnd_, it.id, t->text[it.index]);
        if (t->text[GT_TITLE]) SetWindowTextW(hwnd_, t->text[GT_TITLE]);
    }
    EnableWindow(Item(IDC_PRINT), FALSE);
    EnableWindow(Item(IDC_IMPORT), FALSE);
    EnableWindow(Item(IDC_IMPORTPRINT), FALSE);

    grid_ = GridCtrl::FromHwnd(Item(IDC_GRID));
    // Without the grid control nothing else here can work, so the dialog ends with -1.
    if (!grid_) {
        EndDialog(hwnd_, -1);
        return TRUE;
    }
    grid_->SetListModeIncludesFixedColumn(true);
    if (a_.flags & SG_ODBC) {
        CReadODBCData reader;
        reader.Open(a_.db);
        // The ODBC reader returns the column names as row 0, so the source is handled as one with
        // a header row.
        a_.flags |= SG_FIRSTROWHEADER;
        std::vector<std::wstring> tables;
        reader.ListTables(&tables);
        for (const std::wstring& t : tables) SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_ADDSTRING, 0, (LPARAM)t.c_str());
        SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_SETCURSEL, (WPARAM)-1, 0);
        // The template's list is two lines deep; let it drop far enough to show
        // up to twelve tables, as the system's own drop-down lists do.
        RECT rc;
        GetWindowRect(Item(IDC_TABLE), &rc);
        int item = (int)SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_GETITEMHEIGHT, 0, 0);
        // No tables still give one line and 30 tables give twelve.
        int shown = std::min<int>(std::max<int>((int)tables.size(), 1), 12);
        // A combo box's height includes its drop-down list, so this sets how far the list opens.
        // The template's height is kept if it is larger.
        SetWindowPos(Item(IDC_TABLE), nullptr, 0, 0, rc.right - rc.left,
                     std::max<int>(rc.bottom - rc.top,
                                   (int)SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_GETITEMHEIGHT, (WPARAM)-1, 0) +
                                       item * shown + 8),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(Item(IDC_TABLE), SW_SHOW);
        ShowWindow(Item(IDC_TABLELABEL), SW_SHOW);
        // Tables are listed but none is opened yet, so this only lays out the fixed rows until the
        // user picks one.
        Fill(reader);
    } else {
        CParseCSV reader;
        reader.Open(a_.source ? a_.source : L"");
        Fill(reader);
    }
    FitToContents();
    return TRUE;
}

// Widens the dialog by what the grid lacks and leaves it to OnSize to pass the gain on to the
// grid. A grid 300 wide with contents of 500 asks for 208 more, 8 of them slack. Neither side may
// exceed three quarters of the monitor: 1440 by 810 on a 1920 by 1080 screen.
void CGridDlg::FitToContents() {
    grid_->AutoSize();
    RECT gridRc, dlgRc;
    GetWindowRect(grid_->Hwnd(), &gridRc);
    GetWindowRect(hwnd_, &dlgRc);
    int extraW = std::max(0, grid_->GetVirtualWidth() - (int)(gridRc.right - gridRc.left) + 8);
    int extraH = std::max(0, grid_->GetVirtualHeight() - (int)(gridRc.bottom - gridRc.top) + 8);
    int w = dlgRc.right - dlgRc.left + extraW, h = dlgRc.bottom - dlgRc.top + extraH;
    MONITORINFO mi = {sizeof mi};
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
    int monW = mi.rcMonitor.right - mi.rcMonitor.left, monH = mi.rcMonitor.bottom - mi.rcMonitor.top;
    int limW = monW * 3 / 4, limH = monH * 3 / 4;
    if (h > limH) {
        h = limH;
        // A height that was cut brings a vertical scroll bar, which takes width from the columns.
        // This is added before the width is limited, so that the limit still holds.
        w += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (w > limW) w = limW;
    // The monitor's own left and top are added because they are not zero on a second screen.
    SetWindowPos(hwnd_, nullptr, mi.rcMonitor.left + (monW - w) / 2, mi.rcMonitor.top + (monH - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CGridDlg::BuildMappingRow(int mapRow) {
    names_ = std::make_shared<std::vector<std::wstring>>();
    nameToId_.clear();
    idToName_.clear();
    names_->push_back(kNone);
    // Entered without LowerText, so kNone has to stay in lower case or BuildResult would not find
    // it. A column left at "(none)" is returned with the id -1.
    nameToId_[kNone] = L"-1";
    idToName_[L"-1"] = kNone;
    CParseCSV list;
    list.Open(a_.fields ? a_.fields : L"");
    std::vector<wchar_t> buf(kFieldBuffer + 1);
    int r, c, k = 0;
    std::wstring id;
    // Cells are taken in turn as id and name, whatever row they stand in: 5,Name,7,City gives two
    // fields. An id at the end without a name is dropped.
    while (list.Next(&r, &c, buf.data(), (int)(buf.size() * sizeof(wchar_t))) >= 0) {
        if (k++ % 2 == 0) {
            id = TrimText(buf.data());
        } else {
            std::wstring name = buf.data();
            names_->push_back(name);
            idToName_[id] = name;
            // If two names differ only in case, the later id wins.
            nameToId_[LowerText(name)] = id;
        }
    }
    UINT state =
        GVIS_FIXED | GVIS_FIXEDROW | GVIS_SELECTABLEFIXED | ((a_.flags & SG_EDITMAPPING) ? 0u : (UINT)GVIS_READONLY);
    for (int col = 1; col < grid_->GetColumnCount(); ++col) {
        // All columns share the one list of names, not a copy each.
        grid_->SetCellCombo(mapRow, col, names_);
        grid_->SetItemText(mapRow, col, kNone);
        grid_->SetItemState(mapRow, col, state);
    }
}

void CGridDlg::Fill(CSimpleEnum& reader) {
    const bool header = (a_.flags & SG_FIRSTROWHEADER) != 0;
    const bool hasMapping = (a_.flags & SG_HASMAPPINGROW) != 0;
    const int fixed = FixedRows();
    const int mapRow = header ? 1 : 0;
    grid_->DeleteAllItems();
    CheckDlgButton(hwnd_, IDC_HEADERROW, header ? BST_CHECKED : BST_UNCHECKED);

    // A source without a mapping row needs one grid row more. A header and 10 data rows are 11
    // source rows and give 12 grid rows, 2 of them fixed. At least the fixed rows exist even when
    // the source is empty.
    int rows = std::max(reader.GetRowCount() + (hasMapping ? 0 : 1), fixed);
    // Column 0 holds the captions and row numbers, so source column c goes to grid column c + 1.
    int cols = std::max(reader.GetColumnCount(), 0) + 1;
    grid_->SetRowCount(rows);
    grid_->SetColumnCount(cols);
    grid_->SetFixedRowCount(fixed);
    grid_->SetFixedColumnCount(1);
    UINT dataState = (a_.flags & SG_EDITDATA) ? 0u : (UINT)GVIS_READONLY;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            UINT st = dataState;
            if (r < fixed)
                st = GVIS_READONLY | GVIS_FIXED | GVIS_FIXEDROW;
            else if (c == 0)
                st = GVIS_READONLY | GVIS_FIXED | GVIS_FIXEDCOL;
            grid_->SetItemState(r, c, st);
        }
    if (header) grid_->SetItemText(0, 0, headerCaption_);
    grid_->SetItemText(mapRow, 0, mappingCaption_);
    // Has to come after the loop above, which sets other states on this row, and before the source
    // is read, since the reading loop needs the maps and overwrites "(none)" where it finds a
    // field.
    BuildMappingRow(mapRow);
    for (int r = fixed; r < rows; ++r) grid_->SetItemText(r, 0, Number(r - fixed + 1));

    std::vector<wchar_t> buf(kDataBuffer + 1);
    const int headerRows = header ? 1 : 0;  // source rows before the data rows
    int r, c;
    reader.Reset();
    while (reader.Next(&r, &c, buf.data(), (int)(buf.size() * sizeof(wchar_t))) >= 0) {
        std::wstring text = buf.data();
        if (header && r == 0) {
            // A header that equals a field's name maps its column to that field at once. Going
            // through the id shows the field's own spelling. A mapping row in the source comes
            // later and replaces this choice.
            auto it = nameToId_.find(LowerText(text.substr(0, kLookupCut)));
            if (it != nameToId_.end() && grid_->IsValid(mapRow, c + 1))
                grid_->SetItemText(mapRow, c + 1, idToName_[it->second]);
            grid_->SetItemText(0, c + 1, text);
        } else if (hasMapping && r == headerRows) {
            auto it = idToName_.find(TrimText(text));
            // An id that is not in the field list is shown as it stands.
            grid_->SetItemText(mapRow, c + 1, it != idToName_.end() ? it->second : text);
        } else {
            // Makes room for the mapping row the source lacks: with a header, source row 1 goes to
            // grid row 2; without one, source row 0 goes to grid row 1.
            int gridRow = r + (!hasMapping && r >= headerRows ? 1 : 0);
            grid_->SetItemText(gridRow, c + 1, (a_.flags & SG_KEEPLINEBREAKS) ? text : FoldLineBreaks(text));
        }
    }
    grid_->Refresh();
    UpdateButtons();
}

void CGridDlg::UpdateButtons() {
    GridCellRange range = grid_->GetSelectedCellRange();
    // A selection that covers only header or mapping cells does not count; it must reach at least
    // the first data row.
    bool data = range.IsValid() && range.maxRow >= FixedRows();
    EnableWindow(Item(IDC_PRINT), data && !(a_.flags & SG_NOPRINT));
    EnableWindow(Item(IDC_IMPORT), data && !(a_.flags & SG_NOIMPORT));
    EnableWindow(Item(IDC_IMPORTPRINT), data && !(a_.flags & SG_NOIMPORTPRINT));
}

// The first line holds the field ids by column, and each selected row follows after a line feed,
// with none at the end. Two columns, the first unmapped, give "-1","5" and then lines such as
// "a","b". The string is a new BSTR that the caller has to free.
void CGridDlg::BuildResult() {
    if (!a_.result) return;
    // The mapping row is the last fixed one: row 1 with a header, row 0 without.
    const int fixed = FixedRows(), mapRow = fixed - 1, cols = grid_->GetColumnCount();
    std::vector<std::wstring> fields;
    for (int c = 1; c < cols; ++c) {
        auto it = nameToId_.find(LowerText(grid_->GetItemText(mapRow, c).substr(0, kLookupCut)));
        // A mapping text that is no known name gives an empty field, so the number of columns
        // stays the same.
        fields.push_back(it != nameToId_.end() ? it->second : std::wstring());
    }
    std::wstring text = QuoteFields(fields);
    GridCellRange range = grid_->GetSelectedCellRange();
    for (int r = fixed; range.IsValid() && r <= range.maxRow; ++r) {
        // Column 1 stands for the whole row when asking whether it is selected.
        if (!grid_->IsCellSelected(r, 1)) continue;
        fields.clear();
        for (int c = 1; c < cols; ++c) fields.push_back(grid_->GetItemText(r, c));
        text += L'\n';
        text += QuoteFields(fields);
    }
    *a_.result = SysAllocStringLen(text.data(), (UINT)text.size());
}

void CGridDlg::ToggleHeaderRow() {
    if (grid_->GetRowCount() < 2) return;
    grid_->ResetSelectedRange();
    // The same swap serves both ways: header and mapping change places when the header is given
    // up, mapping and first data row when one is made. The column mapping chosen so far moves
    // along and is not matched anew.
    grid_->SwapRows(0, 1);
    const int cols = grid_->GetColumnCount();
    // The click has already changed the check box, so this is the new setting.
    if (IsDlgButtonChecked(hwnd_, IDC_HEADERROW) == BST_CHECKED) {
        grid_->SetFixedRowCount(grid_->GetFixedRowCount() + 1);
        a_.flags |= SG_FIRSTROWHEADER;
        grid_->SetItemText(0, 0, headerCaption_);
        for (int c = 0; c < cols; ++c) grid_->SetItemState(0, c, grid_->GetItemState(0, c) | 0x38);
    } else {
        grid_->SetFixedRowCount(std::max(grid_->GetFixedRowCount() - 1, 1));
        a_.flags &= ~SG_FIRSTROWHEADER;
        grid_->SetItemState(1, 0, grid_->GetItemState(1, 0) & ~GVIS_FIXEDROW);
        for (int c = 1; c < cols; ++c) {
            // The former header cells become ordinary data cells, which may be edited only if the
            // caller allowed it.
            UINT st = grid_->GetItemState(1, c) & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_READONLY);
            if (!(a_.flags & SG_EDITDATA)) st |= GVIS_READONLY;
            grid_->SetItemState(1, c, st);
        }
    }
    // Numbers start again at the first data row. Giving up the header above 10 rows leaves 11,
    // with the former header as number 1.
    const int fixed = grid_->GetFixedRowCount();
    for (int r = fixed; r < grid_->GetRowCount(); ++r) {
        grid_->SetItemText(r, 0, Number(r - fixed + 1));
        grid_->SetItemState(r, 0, GVIS_READONLY | GVIS_FIXED | GVIS_FIXEDCOL);
    }
    grid_->AutoSize();
    UpdateButtons();
}

void CGridDlg::LoadTable() {
    int sel = (int)SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    int len = (int)SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_GETLBTEXTLEN, sel, 0);
    if (len < 0) return;
    // One character more for the null that CB_GETLBTEXT writes. The length reported can be larger
    // than the real one, so the name is cut at its null afterwards.
    std::wstring name(len + 1, L'\0');
    SendDlgItemMessageW(hwnd_, IDC_TABLE, CB_GETLBTEXT, sel, (LPARAM)&name[0]);
    name.resize(wcslen(name.c_str()));
    CReadODBCData reader;
    reader.Open(a_.db);
    // OpenTable looks only in the reader's own list, and this reader is new, so the tables have to
    // be listed first.
    reader.ListTables(nullptr);
    reader.OpenTable(name);
    // Uses the header setting as it stands: if the user has turned it off, the column names appear
    // as the first data row.
    Fill(reader);
    grid_->AutoSize();
}

void CGridDlg::OnCommand(int id, int code, HWND) {
    switch (id) {
        case IDC_PRINT:
        case IDC_IMPORT:
        case IDC_IMPORTPRINT:
            // The result is read from the grid, so it is built before End. The enabled check keeps
            // a command for a disabled button from returning rows.
            if (code == BN_CLICKED && IsWindowEnabled(Item(id))) {
                BuildResult();
                End(id);
            }
            break;
        case IDOK:      // Enter
        case IDCANCEL:  // Esc and the close box
        // Enter also ends here, so it never prints or imports, and no result is built.
        case IDC_CANCEL: End(IDC_CANCEL); break;
        case IDC_SELECTCATEGORIES:
            if (code == BN_CLICKED) {
                CSelectCategoryDlg dlg(a_.categories, a_.texts, a_.categoryMask);
                dlg.DoModal(a_.module, IDD_CATEGORIES, hwnd_);
            }
            break;
        case IDC_HEADERROW:
            if (code == BN_CLICKED) ToggleHeaderRow();
            break;
        case IDC_TABLE:
            if (code == CBN_SELCHANGE) LoadTable();
            break;
    }
}

LRESULT CGridDlg::OnNotify(NMHDR* hdr) {
    if (hdr->idFrom == IDC_GRID && (int)hdr->code == GVN_SELCHANGED) UpdateButtons();
    return 0;
}

bool CGridDlg::OnMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR* result) {
    if (msg == WM_SIZE) {
        OnSize(LOWORD(lp), HIWORD(lp));
        *result = 0;
        return true;
    }
    return false;
}

void CGridDlg::OnSize(int cx, int cy) {
    // A minimised window reports a size of zero. Skipping it leaves cx_ and cy_ at the last real
    // size, so restoring the window moves nothing twice.
    if (cx < 2 || cy < 2 || !grid_) return;
    int dx = cx - cx_, dy = cy - cy_;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (id == IDC_HEADERROW) continue;
        RECT rc;
        GetWindowRect(child, &rc);
        // Window rectangles are in screen coordinates, while SetWindowPos wants a child's place in
        // its parent's client area.
        MapWindowPoints(nullptr, hwnd_, (POINT*)&rc, 2);
        if (id == IDC_GRID) {
            int x = rc.left, y = rc.top, w = rc.right - rc.left, h = rc.bottom - rc.top;
            // The grid takes up the change in size. With dy = -30 a height of 200 becomes 170, but
            // a grid only 15 high keeps its height and moves up by 30. The width follows the same
            // rule.
            if ((dy <= 0 || y < 7) && h <= 20)
                y += dy;
            else
                h += dy;
            if ((dx <= 0 || x < 7) && w <= 20)
                x += dx;
            else
                w += dx;
            SetWindowPos(child, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            // The other controls follow the right edge and keep their height and top; only the
            // header check box stays where it is.
            SetWindowPos(child, nullptr, rc.left + dx, rc.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    // The new base for the next change; without it, the same distance would be applied again.
    cx_ = cx;
    cy_ = cy;
    InvalidateRect(hwnd_, nullptr, TRUE);
}
