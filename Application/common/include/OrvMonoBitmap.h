// 1-bit bitmaps: the DIB header with its two-colour table, the row stride,
// and a DIB section selected into a memory DC for drawing (bar codes, label
// bitmaps), with PBM output for the tools and checks that read it back.
// Colour table: index 0 black, index 1 white, so a set bit is white.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

#include "OrvHandle.h"

namespace orv {

// Which row comes first in memory: a DIB's sign of biHeight.
enum class RowOrder { TopDown, BottomUp };

// Bytes per row of a 1-bit DIB: width bits rounded up to whole 32-bit words.
inline int MonoStride(int width) { return width > 0 ? ((width + 31) / 32) * 4 : 0; }

// BITMAPINFOHEADER and the two-entry colour table, laid out as BITMAPINFO.
struct MonoDibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
    // Whether a set bit is the lighter colour (GetDIBits may return either order).
    bool OneIsWhite() const;
};
// width x height (both > 0), BI_RGB, biSizeImage = stride x height.
MonoDibInfo MonoDibHeader(int width, int height, RowOrder order);

// A DIB section selected into its own memory DC. Neither copyable nor
// movable: the DC holds the bitmap for its whole life.
class MonoBitmap {
public:
    MonoBitmap() = default;
    ~MonoBitmap() { Destroy(); }
    MonoBitmap(const MonoBitmap&) = delete;
    MonoBitmap& operator=(const MonoBitmap&) = delete;

    // A white bitmap of width x height dots; false (and empty) on failure.
    bool Create(int width, int height, RowOrder order = RowOrder::TopDown);
    void Destroy();

    HDC dc() const { return dc_.get(); }
    HBITMAP bitmap() const { return bitmap_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return MonoStride(width_); }
    RowOrder order() const { return order_; }
    // The rows as they lie in memory, stride() x height() bytes.
    uint8_t* bits() const { return bits_; }
    // Row y counted from the top, whatever the order in memory. Call
    // GdiFlush() before reading what GDI drew.
    uint8_t* Row(int y) const;
    // Whether the dot at (x, y) from the top left is black; false outside.
    bool Dark(int x, int y) const;
    // Binary PBM (P4), 1 = black, rows from the top.
    bool WritePbm(const std::wstring& path) const;

private:
    UniqueDC dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
    uint8_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    RowOrder order_ = RowOrder::TopDown;
};

}  // namespace orv
