// Bitmap conversions: DDB to packed DIB, and quarter turns through the
// imaging library.
#include "Bitmap.h"
#include "Imaging.h"
#include "orvutil.h"

HGLOBAL DDBToDIB(HBITMAP bitmap, DWORD compression, HPALETTE palette) {
    if (compression == BI_BITFIELDS) return nullptr;
    if (!palette) palette = (HPALETTE)GetStockObject(DEFAULT_PALETTE);
    BITMAP bm;
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) == 0) return nullptr;
    BITMAPINFOHEADER bi = {};
    bi.biSize = sizeof bi;
    bi.biWidth = bm.bmWidth;
    bi.biHeight = bm.bmHeight;
    bi.biPlanes = 1;
    bi.biBitCount = (WORD)(bm.bmPlanes * bm.bmBitsPixel);
    bi.biCompression = compression;
    const DWORD entries = bi.biBitCount <= 8 ? (1u << bi.biBitCount) : 0;

    HDC dc = GetDC(nullptr);
    HPALETTE oldPal = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    HGLOBAL result = nullptr;
    const SIZE_T headSize = sizeof bi + entries * sizeof(RGBQUAD);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, headSize);
    if (block) {
        BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)block;
        *h = bi;
        // Asked without pixels, the system completes the header.
        GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, nullptr, (BITMAPINFO*)h, DIB_RGB_COLORS);
        bi = *h;
        if (bi.biSizeImage == 0) {
            bi.biSizeImage = ((bi.biBitCount * (DWORD)bi.biWidth + 31) / 32 * 4) * (DWORD)bi.biHeight;
            if (compression != BI_RGB) bi.biSizeImage = bi.biSizeImage * 3 / 2;
        }
        HGLOBAL grown = GlobalReAlloc(block, headSize + bi.biSizeImage, GMEM_MOVEABLE);
        if (!grown) {
            GlobalFree(block);
        } else {
            block = grown;
            h = (BITMAPINFOHEADER*)GlobalLock(block);
            *h = bi;
            int lines =
                GetDIBits(dc, bitmap, 0, (UINT)bi.biHeight, (BYTE*)h + headSize, (BITMAPINFO*)h, DIB_RGB_COLORS);
            GlobalUnlock(block);
            if (lines == 0) {
                ORV_ERROR(L"DDBToDIB: GetDIBits failed - error %d\n", (int)GetLastError());
                GlobalFree(block);
            } else {
                result = block;
            }
        }
    }
    SelectPalette(dc, oldPal, FALSE);
    ReleaseDC(nullptr, dc);
    return result;
}

HBITMAP RotateBitmap(HBITMAP bitmap, int quarterTurns) {
    if (quarterTurns < 1 || quarterTurns > 3) return bitmap;
    if (!bitmap) return nullptr;
    if (!pfnImgFromDIB || !pfnImgRotate || !pfnImgGetDDB || !pfnImgClose) return nullptr;
    HGLOBAL dib = DDBToDIB(bitmap, BI_RGB, nullptr);
    if (!dib) return nullptr;
    HIMG image = pfnImgFromDIB(dib);  // the library owns the DIB from here
    if (!image) return nullptr;
    HIMG turned = pfnImgRotate(image, quarterTurns * 9000, 0);
    HBITMAP result = nullptr;
    if (turned) {
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        result = pfnImgGetDDB(turned, mem);
        DeleteDC(mem);
        pfnImgClose(turned);
    }
    pfnImgClose(image);
    return result;
}
