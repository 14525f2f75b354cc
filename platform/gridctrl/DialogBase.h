// Thin modal-dialog base: one object per dialog, messages routed to virtuals.
#pragma once
#include <windows.h>

class DialogBase {
public:
    virtual ~DialogBase() = default;
    // Runs the dialog template `id` of module `inst` modally; returns the
    // value given to EndDialog, or -1 when the dialog cannot be created.
    INT_PTR DoModal(HINSTANCE inst, int id, HWND parent);
    HWND Hwnd() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    void End(INT_PTR result) { EndDialog(hwnd_, result); }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnCommand(int /*id*/, int /*code*/, HWND /*ctl*/) {}
    virtual LRESULT OnNotify(NMHDR* /*hdr*/) { return 0; }
    // Any other message; return true when handled (and set *result).
    virtual bool OnMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, INT_PTR* /*result*/) { return false; }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};
