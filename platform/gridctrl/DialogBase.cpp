/*
 * Ties a modal dialog to a C++ object: DoModal passes the object through WM_INITDIALOG, and Proc
 * then finds it in DWLP_USER and offers each message to OnMessage before the command and notify
 * handlers.
 */
#include "DialogBase.h"

INT_PTR DialogBase::DoModal(HINSTANCE inst, int id, HWND parent) {
    return DialogBoxParamW(inst, MAKEINTRESOURCEW(id), parent, Proc, (LPARAM)this);
}

INT_PTR CALLBACK DialogBase::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogBase* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        self->hwnd_ = hwnd;
        return self->OnInitDialog();
    }
    self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no object yet.
    if (!self) return FALSE;
    INT_PTR result = 0;
    if (self->OnMessage(msg, wp, lp, &result)) return result;
    switch (msg) {
        case WM_COMMAND: self->OnCommand(LOWORD(wp), HIWORD(wp), (HWND)lp); return TRUE;
        case WM_NOTIFY: {
            LRESULT r = self->OnNotify(reinterpret_cast<NMHDR*>(lp));
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
            return TRUE;
        }
    }
    return FALSE;
}
