/*
 * Shows one print queue on screen: a report list with a row for each entry and a modeless box for
 * errors and notices. Rows are found by the entry index kept as item data, and rows_ records which
 * indexes have one, so an entry without a row costs no search of the list. CreateList has to
 * succeed before rows appear; until then the row methods do nothing. The box is reached through an
 * atomic handle, since spooler threads set its text while the creating thread may replace or
 * destroy it. Its OK posts a queue reset to the owner window unless the box carries the notice
 * mark.
 */
#include "QueueView.h"

#include <orvutil.h>
#include <stdio.h>
#include <wchar.h>

#include "OrvStrings.h"
#include "Orvpm.h"

namespace {

// Indexed by the EntryState value, so the order must follow that enum; slot 0 has no text.
const int kStateString[kEntryStateCount] = {0,
                                            IDS_PM_WAITING,
                                            IDS_PM_FILING,
                                            IDS_PM_PRINTED,
                                            IDS_PM_PRINTING,
                                            IDS_PM_OUT_OF_LABELS,
                                            IDS_PM_WRONG_LABEL_TYPE,
                                            IDS_PM_PRINTER_ERROR,
                                            IDS_PM_CANCELLED};
const int kListId = 301;
const int kErrorText = 101;

// wcsncpy writes no terminator when the source fills the count, so the last element is set by
// hand: a 41-element buffer keeps at most 40 characters. A null source gives an empty text.
void CopyText(wchar_t* dst, size_t cch, const wchar_t* src) {
    wcsncpy(dst, src ? src : L"", cch - 1);
    dst[cch - 1] = 0;
}

// Searches from the top (-1) for the row whose item data is the entry index; the result is -1 when
// there is none. Row numbers shift as rows are deleted, so they are looked up each time and not
// stored.
int FindRow(HWND list, int index) {
    LVFINDINFOW find = {};
    find.flags = LVFI_PARAM;
    find.lParam = index;
    return (int)SendMessageW(list, LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
}

void SetCell(HWND list, int row, int column, const wchar_t* text) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = (wchar_t*)text;
    SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&item);
}

// Set on the box while it shows a notice, not an error.
const wchar_t kNoticeProp[] = L"OrvPmNotice";

// Lives on CreateErrorBox's stack: valid only during WM_INITDIALOG, which is handled before
// CreateDialogParamW returns. What is needed later goes into DWLP_USER.
struct BoxInit {
    LPARAM owner;
    const wchar_t* caption;
};

INT_PTR CALLBACK MsgBoxDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            const BoxInit* init = (const BoxInit*)lp;
            SetWindowLongPtrW(dlg, DWLP_USER, init->owner);
            SetWindowTextW(dlg, init->caption);
            SetDlgItemTextW(dlg, IDOK, GetResourceString(IDS_PM_OK));
            RECT work, rc;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            GetWindowRect(dlg, &rc);
            int w = rc.right - rc.left, h = rc.bottom - rc.top;
            // Centred in the work area, clear of the taskbar: a box 400 wide in an area from 0 to
            // 1920 gets left = (1920 - 400) / 2 = 760.
            SetWindowPos(dlg, HWND_TOPMOST, work.left + (work.right - work.left - w) / 2,
                         work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            return TRUE;
        }
        case WM_COMMAND:
            // Esc arrives as IDCANCEL and counts like OK. The box is hidden, not destroyed, so
            // that the next error can show it again.
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                ShowWindow(dlg, SW_HIDE);
                // A notice only tells: the queue's jobs stay as they are.
                if (!GetPropW(dlg, kNoticeProp))
                    PostMessageW(GetWindow(dlg, GW_OWNER), WM_QUEUE_RESET, 0, GetWindowLongPtrW(dlg, DWLP_USER));
                return TRUE;
            }
            break;
        // Window properties have to be removed before their window is gone.
        case WM_DESTROY: RemovePropW(dlg, kNoticeProp); break;
    }
    return FALSE;
}

}  // namespace

const wchar_t* EntryStateText(EntryState state) {
    // As unsigned, a negative value becomes a large one and fails the range check too.
    const unsigned s = static_cast<unsigned>(state);
    return (s >= 1 && s < kEntryStateCount) ? GetResourceString(kStateString[s]) : L"";
}

bool QueueView::CreateList(HWND parent, HIMAGELIST images) {
    RECT rc;
    GetClientRect(parent, &rc);
    list_.reset(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_EDITLABELS,
                                0, 0, rc.right, rc.bottom, parent, (HMENU)(INT_PTR)kListId, GetModuleHandleW(nullptr),
                                nullptr));
    if (!list_) return false;
    SendMessageW(list_.get(), LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    const int strings[4] = {IDS_PM_COLUMN_LABEL, IDS_PM_COLUMN_COPIES, IDS_PM_COLUMN_STATE, IDS_PM_COLUMN_JOB};
    const int widths[4] = {200, 60, 160, 60};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[128];
        CopyText(text, 128, GetResourceString(strings[i]));
        LVCOLUMNW col = {};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = widths[i];
        col.pszText = text;
        col.iSubItem = i;
        if (SendMessageW(list_.get(), LVM_INSERTCOLUMNW, i, (LPARAM)&col) < 0)
            ORV_ERROR(L"ListView_InsertColumn() error.\n");
    }
    return true;
}

void QueueView::Show(bool show) {
    if (list_) ShowWindow(list_.get(), show ? SW_SHOW : SW_HIDE);
}

void QueueView::Resize(HWND parent) {
    RECT rc;
    GetClientRect(parent, &rc);
    if (list_) MoveWindow(list_.get(), 0, 0, rc.right, rc.bottom, TRUE);
}

// Grows the flags only to set one: marking index 7 with three flags held resizes to 8, while
// clearing an index past the end changes nothing.
void QueueView::MarkRow(int index, bool has) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= rows_.size()) {
        if (!has) return;
        rows_.resize(static_cast<size_t>(index) + 1, false);
    }
    rows_[index] = has;
}

void QueueView::AddRows(const std::vector<QueueRow>& rows) {
    HWND list = list_.get();
    if (!list || rows.empty()) return;
    // Thousands of rows at a start: drawn once, shown from the last.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    // Without scrolling for each row; the last row is brought into view once, after redrawing is
    // back on.
    for (const QueueRow& r : rows) AddRow(r, false);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    const int count = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    if (count > 0) SendMessageW(list, LVM_ENSUREVISIBLE, count - 1, FALSE);
    InvalidateRect(list, nullptr, TRUE);
}

void QueueView::AddRow(const QueueRow& r, bool scroll) {
    HWND list = list_.get();
    if (!list) return;
    // An entry index can be used again by a later job: its old row goes first, so that an index
    // has one row and FindRow cannot meet the stale one.
    if (HasRow(r.index)) {
        int old = FindRow(list, r.index);
        if (old >= 0) SendMessageW(list, LVM_DELETEITEM, old, 0);
        MarkRow(r.index, false);
    }
    wchar_t text[41];
    CopyText(text, 41, r.name);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = text;
    item.iImage = static_cast<int>(EntryState::Waiting);
    item.lParam = r.index;
    int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row < 0) return;
    // Marked only once the insert has succeeded; a failed one leaves the index without a row.
    MarkRow(r.index, true);
    wchar_t cell[64];
    _snwprintf(cell, 64, L"0/%d", r.copies);
    SetCell(list, row, 1, cell);
    SetCell(list, row, 2, EntryStateText(EntryState::Waiting));
    _snwprintf(cell, 64, L"%d", r.jobNumber);
    SetCell(list, row, 3, cell);
    if (scroll) SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
}

void QueueView::UpdateRow(int index, const QueueEntry& e) {
    HWND list = list_.get();
    if (!list || !HasRow(index)) return;
    int row = FindRow(list, index);
    if (row < 0) return;
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // The state value doubles as the image index, so the image list must be in EntryState order.
    item.iImage = e.state;
    SendMessageW(list, LVM_SETITEMW, 0, (LPARAM)&item);
    wchar_t cell[64];
    // Printed over wanted, as "1/3". Two ints and the slash take at most 23 characters, so the
    // cell cannot overflow.
    _snwprintf(cell, 64, L"%d/%d", e.copiesPrinted, e.copiesWanted);
    SetCell(list, row, 1, cell);
    wchar_t state[128];
    CopyText(state, 128, EntryStateText(static_cast<EntryState>(e.state)));
    SetCell(list, row, 2, state);
    SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
}

void QueueView::DeleteRow(int index) {
    if (!list_ || !HasRow(index)) return;
    int row = FindRow(list_.get(), index);
    if (row >= 0) SendMessageW(list_.get(), LVM_DELETEITEM, row, 0);
    // Cleared even when the search found no row, which brings the flag back in line with the list.
    MarkRow(index, false);
}

void QueueView::DeleteAllRows() {
    if (list_) SendMessageW(list_.get(), LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
}

// Gives the entry index, not the row number, of the first selected row; 0 stands for no selection.
int QueueView::SelectedEntry() const {
    if (!list_) return 0;
    int row = (int)SendMessageW(list_.get(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row < 0) return 0;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list_.get(), LVM_GETITEMW, 0, (LPARAM)&item);
    return (int)item.lParam;
}

void QueueView::CreateErrorBox(HWND parent, LPARAM owner, const wchar_t* caption) {
    BoxInit init = {owner, caption};
    // Cleared first, because reset() destroys the previous box: another thread then finds no box
    // instead of a dying handle. The new handle is published only when its dialog is complete, and
    // stays null if creation failed.
    boxHandle_.store(nullptr);
    box_.reset(CreateDialogParamW(GetModuleHandleW(nullptr), L"MsgBox", parent, MsgBoxDlgProc, (LPARAM)&init));
    boxHandle_.store(box_.get());
}

// Called from a spooler thread, the text change is sent to the thread that owns the box and waits
// for it, so that thread must keep handling sent messages, as Spooler::Stop does while it waits.
void QueueView::SetErrorBoxText(const wchar_t* text, bool show, bool notice) {
    ORV_DEBUG(L"SetErrorBoxText: '%s' (show=%d)\n", text ? text : L"", show ? 1 : 0);
    HWND box = boxHandle_.load();
    if (!box) return;
    // Set or removed on each call, before the box is shown: the same box serves both uses, and a
    // mark left from a notice would keep an error's OK from resetting the queue.
    if (notice)
        SetPropW(box, kNoticeProp, (HANDLE)1);
    else
        RemovePropW(box, kNoticeProp);
    SetDlgItemTextW(box, kErrorText, text ? text : L"");
    ShowWindow(box, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (show) SetForegroundWindow(box);
}

void QueueView::Destroy() {
    // Withdrawn before the window goes, so that later SetErrorBoxText calls return early.
    boxHandle_.store(nullptr);
    box_.reset();
    list_.reset();
}
