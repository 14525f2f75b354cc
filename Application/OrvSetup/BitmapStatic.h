// A static control that paints a bitmap resource stretched over its whole
// client area.
#pragma once
#include <windows.h>

class BitmapStatic {
public:
    // Takes over the painting of `control` (a static of a dialog) with bitmap
    // `bitmapId` of `module`. The object must outlive the control.
    void Attach(HWND control, HINSTANCE module, int bitmapId);

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);
    void Paint(HWND wnd);

    HINSTANCE module_ = nullptr;
    int bitmapId_ = 0;
};
