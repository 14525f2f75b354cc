/*
 * Paints a bitmap while leaving out the pixels of one colour. The picture is composed off screen
 * and reaches the destination in a single copy. The caller's bitmap serves as scratch space on the
 * way and gets its pixels back from a saved copy at the end, so it must not be selected into
 * another DC during the call.
 */
#include "DrawBitmap.h"

// The two-mask technique: a monochrome mask of the transparent pixels and
// its inverse cut the bitmap's shape out of the destination and out of the
// bitmap, and the two are joined.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    SetMapMode(source, GetMapMode(dc));
    BITMAP bm;
    GetObject(bitmap, sizeof bm, &bm);
    int w = bm.bmWidth, h = bm.bmHeight;

    HDC back = CreateCompatibleDC(dc), object = CreateCompatibleDC(dc), work = CreateCompatibleDC(dc),
        save = CreateCompatibleDC(dc);
    HBITMAP backMask = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP objectMask = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP workCopy = CreateCompatibleBitmap(dc, w, h);
    HBITMAP saved = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBack = SelectObject(back, backMask);
    HGDIOBJ oldObject = SelectObject(object, objectMask);
    HGDIOBJ oldWork = SelectObject(work, workCopy);
    HGDIOBJ oldSave = SelectObject(save, saved);

    BitBlt(save, 0, 0, w, h, source, 0, 0, SRCCOPY);
    COLORREF oldColour = SetBkColor(source, transparent);
    // A copy from colour to monochrome turns pixels of the source's background colour into 1 and
    // the rest into 0.
    BitBlt(object, 0, 0, w, h, source, 0, 0, SRCCOPY);  // transparent pixels become 1
    SetBkColor(source, oldColour);
    BitBlt(back, 0, 0, w, h, object, 0, 0, NOTSRCCOPY);

    BitBlt(work, 0, 0, w, h, dc, x, y, SRCCOPY);
    BitBlt(work, 0, 0, w, h, object, 0, 0, SRCAND);
    // Blackens the transparent pixels in the bitmap itself, so that the OR below leaves the
    // destination showing there.
    BitBlt(source, 0, 0, w, h, back, 0, 0, SRCAND);
    BitBlt(work, 0, 0, w, h, source, 0, 0, SRCPAINT);
    BitBlt(dc, x, y, w, h, work, 0, 0, SRCCOPY);
    BitBlt(source, 0, 0, w, h, save, 0, 0, SRCCOPY);

    // SelectObject hands back the bitmap it replaces, which may be deleted once it is out of its
    // DC.
    DeleteObject(SelectObject(back, oldBack));
    DeleteObject(SelectObject(object, oldObject));
    DeleteObject(SelectObject(work, oldWork));
    DeleteObject(SelectObject(save, oldSave));
    SelectObject(source, oldSource);
    DeleteDC(back);
    DeleteDC(object);
    DeleteDC(work);
    DeleteDC(save);
    DeleteDC(source);
}
