/*
 * Shows the cells of a CSV text as a check list and carries the checks in and out through a 32-bit
 * mask. OnInitDialog numbers the cells and stores each number as item data; OnCommand turns those
 * numbers back into bits, and only OK writes the mask.
 */
#include "SelectCategoryDlg.h"
#include <vector>
#include "ParseCSV.h"
#include "resource.h"

BOOL CSelectCategoryDlg::OnInitDialog() {
    if (texts_) {
        if (texts_->text[GT_CANCEL]) SetDlgItemTextW(hwnd_, IDCANCEL, texts_->text[GT_CANCEL]);
        if (texts_->text[GT_CATOK]) SetDlgItemTextW(hwnd_, IDOK, texts_->text[GT_CATOK]);
        if (texts_->text[GT_CATTITLE]) SetWindowTextW(hwnd_, texts_->text[GT_CATTITLE]);
        if (texts_->text[GT_CATLABEL]) SetDlgItemTextW(hwnd_, IDC_CATLABEL, texts_->text[GT_CATLABEL]);
    }
    list_.Attach(Item(IDC_CATLIST));
    MEASUREITEMSTRUCT mis = {};
    list_.MeasureItem(&mis);
    SendMessageW(list_.Hwnd(), LB_SETITEMHEIGHT, 0, mis.itemHeight);

    DWORD mask = mask_ ? *mask_ : 0;
    CParseCSV csv;
    csv.Open(categories_);
    std::vector<wchar_t> buf(32767 + 1);
    int r, c;
    // n counts empty cells too: in "a,,b" the entry b is the second in the list but has number 2
    // and so bit 2.
    for (int n = 0; csv.Next(&r, &c, buf.data(), (int)(buf.size() * sizeof(wchar_t))) >= 0; ++n) {
        if (!buf[0]) continue;  // an empty cell keeps its number but shows nothing
        int index = list_.AddString(buf.data(), n);
        list_.SetCheck(index, (mask >> (n % 32)) & 1);
    }
    return TRUE;
}

void CSelectCategoryDlg::OnCommand(int id, int, HWND) {
    if (id == IDOK) {
        // The mask is built from zero, so bits that belong to no listed entry come back cleared.
        // Item data, not the list index, picks the bit, because skipped cells make the two differ.
        DWORD mask = 0;
        for (int i = 0; i < list_.GetCount(); ++i)
            if (list_.GetCheck(i)) mask |= 1u << (list_.GetItemData(i) % 32);
        if (mask_) *mask_ = mask;
        End(IDOK);
    } else if (id == IDCANCEL) {
        End(IDCANCEL);
    }
}

bool CSelectCategoryDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    if (msg == WM_DRAWITEM && wp == IDC_CATLIST) {
        list_.DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        *result = TRUE;
        return true;
    }
    return false;
}
