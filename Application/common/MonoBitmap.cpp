/*
 * Keeps a one-bit-per-pixel picture in a DIB section selected into its own memory DC, so GDI can
 * draw on it and code can read its bits. MonoDibHeader builds the header and colour table, Create
 * makes the bitmap from them, and Row, Dark and WritePbm read the same bits. The table makes index
 * 0 black and index 1 white, and the reading methods rely on that.
 */
#include "OrvMonoBitmap.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace orv {

bool MonoDibInfo::OneIsWhite() const {
    const RGBQUAD& a = colours[0];
    const RGBQUAD& b = colours[1];
    return b.rgbRed + b.rgbGreen + b.rgbBlue > a.rgbRed + a.rgbGreen + a.rgbBlue;
}

MonoDibInfo MonoDibHeader(int width, int height, RowOrder order) {
    MonoDibInfo info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height in a DIB header means the first row in memory is the top one.
    info.header.biHeight = order == RowOrder::TopDown ? -height : height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    if (width > 0 && height > 0) info.header.biSizeImage = static_cast<DWORD>(MonoStride(width)) * height;
    // biClrUsed 0: the full table of two entries.
    info.colours[1].rgbRed = info.colours[1].rgbGreen = info.colours[1].rgbBlue = 255;
    return info;
}

bool MonoBitmap::Create(int width, int height, RowOrder order) {
    Destroy();
    // A DIB larger than 2 GiB cannot be addressed by its header.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(MonoStride(width)) * height > 0x7FFFFFFF) return false;
    MonoDibInfo info = MonoDibHeader(width, height, order);
    UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    void* bits = nullptr;
    UniqueBitmap bmp(CreateDIBSection(dc.get(), info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !bits) return false;
    // The members take over only after this succeeds, so a failed Create leaves the object empty.
    HGDIOBJ old = SelectObject(dc.get(), bmp.get());
    if (!old || old == HGDI_ERROR) return false;
    dc_ = std::move(dc);
    bitmap_ = std::move(bmp);
    old_ = old;
    bits_ = static_cast<uint8_t*>(bits);
    width_ = width;
    height_ = height;
    order_ = order;
    // Bit 1 is white in the table, so a new bitmap starts blank.
    std::memset(bits_, 0xFF, static_cast<size_t>(stride()) * height);
    return true;
}

void MonoBitmap::Destroy() {
    // The bitmap must leave the DC before either is deleted.
    if (dc_ && old_) SelectObject(dc_.get(), old_);
    dc_.reset();
    bitmap_.reset();
    old_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
    order_ = RowOrder::TopDown;
}

uint8_t* MonoBitmap::Row(int y) const {
    if (!bits_ || y < 0 || y >= height_) return nullptr;
    // Bottom-up with height 10, y 0 lies in stored row 9.
    const int r = order_ == RowOrder::TopDown ? y : height_ - 1 - y;
    return bits_ + static_cast<size_t>(r) * stride();
}

bool MonoBitmap::Dark(int x, int y) const {
    if (x < 0 || x >= width_) return false;
    const uint8_t* row = Row(y);
    if (!row) return false;
    // GDI may still hold batched drawing; without the flush the bits could be stale.
    GdiFlush();
    // The leftmost pixel is the highest bit: x 10 tests mask 0x20 of byte 1.
    return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
}

bool MonoBitmap::WritePbm(const std::wstring& path) const {
    if (!bits_) return false;
    GdiFlush();
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P4\n%d %d\n", width_, height_) > 0;
    const int rowBytes = (width_ + 7) / 8;
    std::vector<uint8_t> out(rowBytes);
    for (int y = 0; y < height_ && ok; ++y) {
        const uint8_t* src = Row(y);
        // PBM counts 1 as black, the reverse of the table here.
        for (int k = 0; k < rowBytes; ++k) out[k] = static_cast<uint8_t>(~src[k]);
        // Clears the padding bits that the inversion set: width 10 keeps the top two bits, mask
        // 0xC0.
        if (width_ % 8) out[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width_ % 8));
        ok = std::fwrite(out.data(), 1, rowBytes, f) == static_cast<size_t>(rowBytes);
    }
    // Closes even after a failed write, and buffered data may fail only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace orv
