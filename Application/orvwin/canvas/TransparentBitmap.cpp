#include "TransparentBitmap.h"

#include "OrvHandle.h"

// The two-mask technique: a monochrome mask of the transparent pixels and
// its inverse cut the bitmap's shape out of the destination and out of the
// bitmap, and the two are joined.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    BITMAP bm;
    if (!GetObject(bitmap, sizeof bm, &bm)) return;
    const int w = bm.bmWidth, h = bm.bmHeight;
    orv::UniqueDC source(CreateCompatibleDC(dc)), back(CreateCompatibleDC(dc)), object(CreateCompatibleDC(dc)),
        work(CreateCompatibleDC(dc)), save(CreateCompatibleDC(dc));
    orv::UniqueBitmap backMask(CreateBitmap(w, h, 1, 1, nullptr)), objectMask(CreateBitmap(w, h, 1, 1, nullptr)),
        workCopy(CreateCompatibleBitmap(dc, w, h)), saved(CreateCompatibleBitmap(dc, w, h));
    if (!source || !back || !object || !work || !save || !backMask || !objectMask || !workCopy || !saved) return;
    // The bitmaps are selected out again before their DCs and they go.
    orv::SelectGuard useSource(source.get(), bitmap), useBack(back.get(), backMask.get()),
        useObject(object.get(), objectMask.get()), useWork(work.get(), workCopy.get()), useSave(save.get(), saved.get());
    SetMapMode(source.get(), GetMapMode(dc));

    BitBlt(save.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
    COLORREF oldColour = SetBkColor(source.get(), transparent);
    BitBlt(object.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);  // transparent pixels become 1
    SetBkColor(source.get(), oldColour);
    BitBlt(back.get(), 0, 0, w, h, object.get(), 0, 0, NOTSRCCOPY);

    BitBlt(work.get(), 0, 0, w, h, dc, x, y, SRCCOPY);
    BitBlt(work.get(), 0, 0, w, h, object.get(), 0, 0, SRCAND);
    BitBlt(source.get(), 0, 0, w, h, back.get(), 0, 0, SRCAND);
    BitBlt(work.get(), 0, 0, w, h, source.get(), 0, 0, SRCPAINT);
    BitBlt(dc, x, y, w, h, work.get(), 0, 0, SRCCOPY);
    BitBlt(source.get(), 0, 0, w, h, save.get(), 0, 0, SRCCOPY);
}
