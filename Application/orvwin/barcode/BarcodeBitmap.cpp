/*
 * Creates a 1-bit DIB section in a memory device context, tests single dots in it and writes it
 * out as a binary PBM. GDI draws through the context while the readers go straight to the bits, so
 * both flush GDI first. A clear bit is dark here, the reverse of PBM, so the writer inverts each
 * byte.
 */
#include "BarcodeBitmap.h"
#include <cstdio>
#include <cstring>
#include <vector>

bool CreateMonoBitmap(int width, int height, MonoBitmap* out) {
    *out = MonoBitmap();
    if (width <= 0 || height <= 0) return false;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info = {};
    info.h.biSize = sizeof(info.h);
    info.h.biWidth = width;
    info.h.biHeight = -height;
    info.h.biPlanes = 1;
    info.h.biBitCount = 1;
    info.h.biCompression = BI_RGB;
    info.colours[1].rgbRed = info.colours[1].rgbGreen = info.colours[1].rgbBlue = 255;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        DeleteDC(dc);
        return false;
    }
    out->dc = dc;
    out->bitmap = bmp;
    out->oldBitmap = SelectObject(dc, bmp);
    out->bits = static_cast<unsigned char*>(bits);
    out->width = width;
    out->height = height;
    // DIB rows are padded to whole 32-bit words: 33 dots take 8 bytes, not 5.
    out->stride = ((width + 31) / 32) * 4;
    std::memset(out->bits, 0xFF, size_t(out->stride) * height);
    return true;
}

void DestroyMonoBitmap(MonoBitmap* bm) {
    if (bm->dc) {
        // A bitmap cannot be deleted while selected into a context, so the old one goes back
        // first.
        SelectObject(bm->dc, bm->oldBitmap);
        DeleteDC(bm->dc);
    }
    if (bm->bitmap) DeleteObject(bm->bitmap);
    *bm = MonoBitmap();
}

bool MonoDark(const MonoBitmap& bm, int x, int y) {
    if (x < 0 || y < 0 || x >= bm.width || y >= bm.height) return false;
    GdiFlush();
    const unsigned char* row = bm.bits + size_t(y) * bm.stride;
    return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
}

bool WritePbm(const MonoBitmap& bm, const std::wstring& path) {
    GdiFlush();
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    std::fprintf(f, "P4\n%d %d\n", bm.width, bm.height);
    const int rowBytes = (bm.width + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    bool ok = true;
    for (int y = 0; y < bm.height && ok; ++y) {
        const unsigned char* src = bm.bits + size_t(y) * bm.stride;
        for (int k = 0; k < rowBytes; ++k) row[k] = static_cast<unsigned char>(~src[k]);
        // Keeps the padding bits zero whatever the bitmap holds there: at width 10 the last byte
        // is masked with 0xC0.
        if (bm.width % 8) row[rowBytes - 1] &= static_cast<unsigned char>(0xFF << (8 - bm.width % 8));
        ok = std::fwrite(row.data(), 1, rowBytes, f) == size_t(rowBytes);
    }
    // Buffered data may fail only on closing, so that result counts too.
    return std::fclose(f) == 0 && ok;
}
