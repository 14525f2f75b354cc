/*
 * Paints a static control from a bitmap resource by subclassing it: Attach stores the resource and
 * hooks the window, and Proc sends WM_PAINT to Paint and passes the other messages on. The
 * object's address travels as the subclass reference data, and the hook is removed at
 * WM_NCDESTROY.
 */
#include "BitmapStatic.h"

#include <commctrl.h>

#include "OrvHandle.h"

void BitmapStatic::Attach(HWND control, HINSTANCE module, int bitmapId) {
    module_ = module;
    bitmapId_ = bitmapId;
    if (control) SetWindowSubclass(control, Proc, 1, (DWORD_PTR)this);
}

LRESULT CALLBACK BitmapStatic::Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    switch (msg) {
        case WM_PAINT: reinterpret_cast<BitmapStatic*>(self)->Paint(wnd); return 0;
        case WM_NCDESTROY: RemoveWindowSubclass(wnd, Proc, 1); break;
    }
    return DefSubclassProc(wnd, msg, wp, lp);
}

void BitmapStatic::Paint(HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    orv::UniqueBitmap bitmap(LoadBitmapW(module_, MAKEINTRESOURCEW(bitmapId_)));
    BITMAP info = {};
    if (bitmap && GetObjectW(bitmap.get(), sizeof info, &info)) {
        orv::UniqueDC memory(CreateCompatibleDC(dc));
        if (memory) {
            // StretchBlt reads the source size in the memory DC's logical units, so both DCs need
            // the same mapping mode.
            SetMapMode(memory.get(), GetMapMode(dc));
            orv::SelectGuard select(memory.get(), bitmap.get());
            RECT rc;
            GetClientRect(wnd, &rc);
            StretchBlt(dc, 0, 0, rc.right, rc.bottom, memory.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        }
    }
    EndPaint(wnd, &ps);
}
