// Pixel work of the imaging library, free of handles and GDI so it tests fast.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <map>
#include <string>
#include <vector>

namespace img {

// One raster: bottom-up rows padded to 4 bytes, exactly as in a packed DIB.
struct Frame {
    int width = 0, height = 0, bpp = 0;  // bpp: 1, 4, 8, 24 or 32
    bool alpha = false;                  // 32-bit pixels carry alpha
    std::vector<RGBQUAD> palette;        // bpp <= 8: 2^bpp entries at most
    std::vector<uint8_t> bits;
    std::map<std::string, std::vector<uint8_t>> options;

    int Stride() const { return ((width * bpp + 31) / 32) * 4; }
    uint8_t* Row(int y) { return bits.data() + (size_t)(height - 1 - y) * Stride(); }  // y from the top
    const uint8_t* Row(int y) const { return bits.data() + (size_t)(height - 1 - y) * Stride(); }
    int Index(int x, int y) const;  // bpp <= 8
    void SetIndex(int x, int y, int v);
    RGBQUAD Pixel(int x, int y) const;       // any depth; rgbReserved = alpha (255 opaque)
    void SetPixel(int x, int y, RGBQUAD c);  // 24 and 32 bits
};

// Largest side and pixel count a frame may have.
const int kMaxSide = 32767;
const int64_t kMaxPixels = 64LL * 1024 * 1024;

bool Allocate(Frame& f, int width, int height, int bpp);  // zeroed bits, no palette
void GreyPalette(Frame& f, int levels);                   // levels 2 or 256
inline int Grey(RGBQUAD c) { return (30 * c.rgbRed + 59 * c.rgbGreen + 11 * c.rgbBlue) / 100; }

// Packed DIB (header, colour table, rows) to and from a frame. Parse checks
// every size against the block; false for anything it cannot read safely.
bool ParseDib(const uint8_t* data, size_t size, Frame& out);
std::vector<uint8_t> BuildDib(const Frame& f);
// The frame's BITMAPINFOHEADER (bottom-up, BI_RGB, its colour count and size).
BITMAPINFOHEADER DibHeader(const Frame& f);
// The header and colour table of the frame's packed DIB (a BITMAPINFO).
std::vector<uint8_t> DibHead(const Frame& f);

// New frames; false when the arguments do not fit the frame.
bool CopyScaled(const Frame& src, const RECT& rect, int width, int height, bool resample, Frame& out);
bool Rotate(const Frame& src, int quarterTurns, Frame& out);  // counter-clockwise
void ToGrey8(const Frame& src, Frame& out);
bool ToMono(const Frame& src, int mode, Frame& out);  // IMG_DITHER_*
void Gamma(Frame& f, int tenths);
void FillRect(Frame& f, const RECT& rect, COLORREF color);
// Source drawn onto a 24- or 32-bit destination at (x, y).
bool Merge(Frame& dst, const Frame& src, uint32_t mode, int opacity, int x, int y, uint32_t transValue,
           const uint8_t* transSet, size_t transCount);

}  // namespace img
