// Drawing a symbol straight into the rows of a 1-bit DIB section, with the
// dots GDI would give the engines' rectangles there: the print path's
// bitmaps take this way, every other device context the metafile.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bcdirect {

// Working room of the direct drawings, kept from one drawing to the next so
// that a drawing allocates nothing once it has grown.
struct Room {
    std::vector<POINT> points;  // rectangle corners, logical, then device
    std::vector<RECT> rects;    // device rectangles of one colour
    std::vector<int> edges;     // their tops and bottoms
    std::vector<const RECT*> active;
    std::vector<uint8_t> mask;  // one row's dots
};

// One horizontal run of dots [x0, x1) on row y.
struct Span {
    int y, x0, x1;
};

class MonoTarget {
public:
    // Whether dc draws into a 1-bit DIB section in memory of its own whose
    // rows a drawing in these two colours may fill itself: both colours are
    // entries of its colour table, and the context has no world transform,
    // mirrored layout, raster operation but copying, nor clip region but one
    // rectangle. Pending GDI drawing is flushed first.
    bool Open(HDC dc, COLORREF fore, COLORREF back);

    int ForeBit() const { return fore_; }
    int BackBit() const { return back_; }
    // The dots [left, right) x [top, bottom) within the clip take the bit.
    void Fill(const RECT& r, int bit) const;
    // Dots [x0, x1) of row y.
    void FillSpan(int y, int x0, int x1, int bit) const;
    // The union of the rectangles takes the bit, one row pattern per band
    // of rows that the same rectangles cover. The rectangles are clipped
    // and reordered in place.
    void FillUnion(RECT* rects, size_t count, int bit, Room* room) const;

private:
    bool FindRowOrder(HDC dc, const RGBQUAD (&table)[2]);
    uint8_t* Row(int y) const { return bits_ + (ptrdiff_t)(bottomUp_ ? height_ - 1 - y : y) * stride_; }

    uint8_t* bits_ = nullptr;
    int stride_ = 0, width_ = 0, height_ = 0;
    bool bottomUp_ = false;
    RECT clip_ = {0, 0, 0, 0};
    int fore_ = 0, back_ = 1;
};

// The device dots Rectangle fills between two corners already mapped to the
// device: with a pen of the brush's colour one dot wide, [min, max) on
// both axes (nothing where a side is 0, nor for a single dot, whose outline
// has no length); with the null pen, the right and bottom edge stay out.
RECT PenRect(POINT a, POINT b);
RECT NullPenRect(POINT a, POINT b);

// Whether v fits the 16-bit fields of a metafile record.
inline bool Fits16(long v) { return v >= -32768 && v <= 32767; }

}  // namespace bcdirect
