// A check list on an owner-drawn list box (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS):
// each entry has a check box, toggled by a click on it or by the space bar
// (for every selected entry). Item data stays free for the caller.
#pragma once
#include <windows.h>
#include <vector>

class CheckListBox {
public:
    bool Attach(HWND list);  // subclasses the list box
    HWND Hwnd() const { return list_; }
    int AddString(const wchar_t* text, LPARAM data);
    int GetCount() const;
    LPARAM GetItemData(int index) const;
    void SetCheck(int index, bool on);
    bool GetCheck(int index) const;
    bool GetCheckBoxRect(int index, RECT* rc) const;  // list client coordinates
    // The parent forwards these two for the list's id.
    void MeasureItem(MEASUREITEMSTRUCT* mis) const;
    void DrawItem(const DRAWITEMSTRUCT* dis) const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
    void Toggle(int index);
    void ToggleSelected();

    HWND list_ = nullptr;
    std::vector<bool> checks_;  // by index; the list is not sorted and only grows
};
