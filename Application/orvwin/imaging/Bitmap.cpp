// Bitmap conversions: DDB to packed DIB, and quarter turns through the
// imaging library.
#include "Bitmap.h"
#include "Imaging.h"
#include "orvutil.h"

// Returns a global block holding header, colour table and pixels in that order, which the caller
// must free, or null on failure. BI_BITFIELDS is refused up front because the block reserves no
// room for colour masks.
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
    // Only depths up to 8 bits carry a colour table: 8 bits give 256 entries, 24 bits give none.
    const DWORD entries = bi.biBitCount <= 8 ? (1u << bi.biBitCount) : 0;

    orv::WindowDC screen(nullptr);
    HDC dc = screen.get();
    HPALETTE oldPal = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    HGLOBAL result = nullptr;
    const SIZE_T headSize = sizeof bi + entries * sizeof(RGBQUAD);
    orv::UniqueGlobal block(GlobalAlloc(GMEM_FIXED, headSize));
    if (block) {
        BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)block.get();
        *h = bi;
        // Asked without pixels, the system completes the header.
        GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, nullptr, (BITMAPINFO*)h, DIB_RGB_COLORS);
        // Keep the completed header in a local, since the reallocation below may move the block
        // and leave h dangling.
        bi = *h;
        if (bi.biSizeImage == 0) {
            // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, which round up to 16
            // bytes.
            bi.biSizeImage = ((bi.biBitCount * (DWORD)bi.biWidth + 31) / 32 * 4) * (DWORD)bi.biHeight;
            if (compression != BI_RGB) bi.biSizeImage = bi.biSizeImage * 3 / 2;
        }
        if (HGLOBAL grown = GlobalReAlloc(block.get(), headSize + bi.biSizeImage, GMEM_MOVEABLE)) {
            block.release();  // the reallocation took the old block
            block.reset(grown);
            int lines = 0;
            {
                orv::GlobalLockGuard<BITMAPINFOHEADER> locked(block.get());
                if (locked) {
                    *locked.get() = bi;
                    // The second call writes the pixels just past the colour table; zero lines
                    // means failure, and the result stays null.
                    lines = GetDIBits(dc, bitmap, 0, (UINT)bi.biHeight, (BYTE*)locked.get() + headSize,
                                      (BITMAPINFO*)locked.get(), DIB_RGB_COLORS);
                }
            }
            if (lines == 0)
                ORV_ERROR(L"DDBToDIB: GetDIBits failed - error %d\n", (int)GetLastError());
            else
                result = block.release();
        }
    }
    SelectPalette(dc, oldPal, FALSE);
    return result;
}

// Turn counts outside 1 to 3 hand back the same handle, so a caller must compare handles before
// deleting both. Otherwise the result is a separate bitmap or null, and the source is not deleted
// here.
HBITMAP RotateBitmap(HBITMAP bitmap, int quarterTurns) {
    if (quarterTurns < 1 || quarterTurns > 3) return bitmap;
    if (!bitmap) return nullptr;
    if (!pfnImgFromDIB || !pfnImgRotate || !pfnImgGetDDB || !pfnImgClose) return nullptr;
    HGLOBAL dib = DDBToDIB(bitmap, BI_RGB, nullptr);
    if (!dib) return nullptr;
    UniqueImage image(pfnImgFromDIB(dib));  // the library owns the DIB from here
    if (!image) return nullptr;
    // The angle is 9000 per quarter turn, so three turns pass 27000.
    UniqueImage turned(pfnImgRotate(image.get(), quarterTurns * 9000, 0));
    HBITMAP result = nullptr;
    if (turned) {
        orv::UniqueDC mem(CreateCompatibleDC(orv::WindowDC(nullptr).get()));
        result = pfnImgGetDDB(turned.get(), mem.get());
    }
    return result;
}
