// The label category dialog: a check list of the category names.
#pragma once
#include "CheckListBox.h"
#include "DialogBase.h"
#include "orvgrid.h"

class CSelectCategoryDlg : public DialogBase {
public:
    CSelectCategoryDlg(const wchar_t* categories, const GRID_TEXTS* texts, DWORD* mask)
        : categories_(categories ? categories : L""), texts_(texts), mask_(mask) {}

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;

private:
    // The three pointers are kept, not copied, so their targets must outlive the dialog.
    const wchar_t* categories_;
    const GRID_TEXTS* texts_;
    // May be null: then no entry starts checked and the choice is dropped. Cancel leaves the value
    // as it was.
    DWORD* mask_;
    CheckListBox list_;
};
