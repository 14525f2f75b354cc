// Direct drawing into 1-bit DIB sections: the checks that the rows may be
// written, and fills by rows and bands of rows.
#include "MonoTarget.h"

#include <algorithm>
#include <cstring>

#include "OrvHandle.h"
#include "OrvThreadValue.h"

namespace bcdirect {

namespace {

// The table entry that is exactly this colour, or -1. A colour between the
// two would be matched by rules of the device; those drawings keep GDI.
int Entry(const RGBQUAD (&table)[2], COLORREF c) {
    if (c >> 24) return -1;  // palette-relative colours
    int found = -1;
    for (int i = 0; i < 2; ++i)
        if (table[i].rgbRed == GetRValue(c) && table[i].rgbGreen == GetGValue(c) && table[i].rgbBlue == GetBValue(c))
            found = found < 0 ? i : -1;  // both entries alike: which one GDI takes is its own affair
    return found;
}

// Dots [x0, x1) of one row take the bit.
void SetBits(uint8_t* row, int x0, int x1, int bit) {
    if (x0 >= x1) return;
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const uint8_t head = (uint8_t)(0xFF >> (x0 & 7)), tail = (uint8_t)(0xFF << (7 - ((x1 - 1) & 7)));
    if (b0 == b1) {
        const uint8_t m = head & tail;
        row[b0] = bit ? (uint8_t)(row[b0] | m) : (uint8_t)(row[b0] & ~m);
        return;
    }
    row[b0] = bit ? (uint8_t)(row[b0] | head) : (uint8_t)(row[b0] & ~head);
    if (b1 > b0 + 1) std::memset(row + b0 + 1, bit ? 0xFF : 0x00, (size_t)(b1 - b0 - 1));
    row[b1] = bit ? (uint8_t)(row[b1] | tail) : (uint8_t)(row[b1] & ~tail);
}

// A region each thread reads the clip into, made at its first use.
struct ScratchRegion {
    orv::UniqueRegion region;
};
orv::ThreadValue<ScratchRegion> g_scratch;

}  // namespace

bool MonoTarget::Open(HDC dc, COLORREF fore, COLORREF back) {
    bits_ = nullptr;
    if (!dc) return false;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION ds;
    if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) != (int)sizeof ds) return false;
    if (!ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 1 || ds.dsBm.bmPlanes != 1 || ds.dsBmih.biCompression != BI_RGB ||
        ds.dsBm.bmWidth <= 0 || ds.dsBm.bmHeight <= 0)
        return false;
    // A section on a file mapping of the caller's may be shared or read-only:
    // GDI draws into it.
    if (ds.dshSection) return false;
    if (GetGraphicsMode(dc) != GM_COMPATIBLE || GetLayout(dc) != 0 || GetROP2(dc) != R2_COPYPEN) return false;
    RGBQUAD table[2];
    if (GetDIBColorTable(dc, 0, 2, table) != 2) return false;
    const int f = Entry(table, fore), b = Entry(table, back);
    if (f < 0 || b < 0) return false;

    RECT clip = {0, 0, ds.dsBm.bmWidth, ds.dsBm.bmHeight};
    // The clip and meta regions together, in device dots: none, or one
    // rectangle the fills keep to. The scratch region is the thread's own.
    orv::UniqueRegion& region = g_scratch.Get().region;
    if (!region) region.reset(CreateRectRgn(0, 0, 0, 0));
    if (!region) return false;
    const int clipped = GetRandomRgn(dc, region.get(), 3);
    if (clipped < 0) return false;
    if (clipped > 0) {
        RECT box;
        if (GetRgnBox(region.get(), &box) != SIMPLEREGION) return false;
        IntersectRect(&clip, &clip, &box);
    }
    if (clip.left >= clip.right || clip.top >= clip.bottom) return false;
    GdiFlush();
    bits_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
    stride_ = ds.dsBm.bmWidthBytes;
    width_ = ds.dsBm.bmWidth;
    height_ = ds.dsBm.bmHeight;
    clip_ = clip;
    fore_ = f;
    back_ = b;
    if (!FindRowOrder(dc, table)) {
        bits_ = nullptr;
        return false;
    }
    return true;
}

bool MonoTarget::FindRowOrder(HDC dc, const RGBQUAD (&table)[2]) {
    // The section's header does not tell which end of its memory holds the
    // top row, so a dot is read back through GDI on a row whose mirror
    // image is another row. A clip of one middle row writes only that row.
    bottomUp_ = false;
    int y = clip_.top;
    if (y == height_ - 1 - y) {
        if (y + 1 < clip_.bottom)
            ++y;
        else if (y - 1 >= clip_.top)
            --y;
        else
            return true;
    }
    const int x = clip_.left;
    uint8_t* const top = bits_ + (ptrdiff_t)y * stride_ + (x >> 3);
    const uint8_t* const bottom = bits_ + (ptrdiff_t)(height_ - 1 - y) * stride_ + (x >> 3);
    const uint8_t bit = (uint8_t)(0x80 >> (x & 7)), saved = *top;
    // Where both rows hold the same dot, the top-down one is turned for the
    // reading: then the two orders read different colours.
    const bool same = ((*top ^ *bottom) & bit) == 0;
    if (same) *top ^= bit;
    const int topDownBit = (*top & bit) ? 1 : 0;
    const int state = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    const COLORREF c = GetPixel(dc, x, y);
    RestoreDC(dc, state);
    *top = saved;
    const RGBQUAD& q = table[topDownBit];
    const RGBQUAD& other = table[1 - topDownBit];
    if (c == RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)) return true;
    if (c != RGB(other.rgbRed, other.rgbGreen, other.rgbBlue)) return false;
    bottomUp_ = true;
    return true;
}

void MonoTarget::Fill(const RECT& r, int bit) const {
    const int x0 = std::max<int>(r.left, clip_.left), x1 = std::min<int>(r.right, clip_.right);
    const int y0 = std::max<int>(r.top, clip_.top), y1 = std::min<int>(r.bottom, clip_.bottom);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) SetBits(Row(y), x0, x1, bit);
}

void MonoTarget::FillSpan(int y, int x0, int x1, int bit) const {
    if (y < clip_.top || y >= clip_.bottom) return;
    x0 = std::max<int>(x0, clip_.left);
    x1 = std::min<int>(x1, clip_.right);
    SetBits(Row(y), x0, x1, bit);
}

void MonoTarget::FillUnion(RECT* rects, size_t count, int bit, Room* room) const {
    // The rectangles within the clip, by their tops; band edges are every
    // top and bottom.
    size_t n = 0;
    int left = clip_.right, right = clip_.left;
    std::vector<int>& edges = room->edges;
    edges.clear();
    for (size_t i = 0; i < count; ++i) {
        RECT r = rects[i];
        r.left = std::max<int>(r.left, clip_.left);
        r.right = std::min<int>(r.right, clip_.right);
        r.top = std::max<int>(r.top, clip_.top);
        r.bottom = std::min<int>(r.bottom, clip_.bottom);
        if (r.left >= r.right || r.top >= r.bottom) continue;
        rects[n++] = r;
        edges.push_back(r.top);
        edges.push_back(r.bottom);
        left = std::min<int>(left, r.left);
        right = std::max<int>(right, r.right);
    }
    if (n == 0) return;
    std::sort(rects, rects + n, [](const RECT& a, const RECT& b) { return a.top < b.top; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const int b0 = left >> 3, b1 = ((right - 1) >> 3) + 1;
    std::vector<uint8_t>& mask = room->mask;
    if (mask.size() < (size_t)stride_) mask.resize((size_t)stride_);
    std::vector<const RECT*>& active = room->active;
    active.clear();
    size_t next = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e], bottom = edges[e + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [top](const RECT* r) { return r->bottom <= top; }),
                     active.end());
        while (next < n && rects[next].top <= top) active.push_back(&rects[next++]);
        if (active.empty()) continue;
        std::memset(mask.data() + b0, 0, (size_t)(b1 - b0));
        for (const RECT* r : active) SetBits(mask.data(), r->left, r->right, 1);
        const uint8_t* m = mask.data();
        for (int y = top; y < bottom; ++y) {
            uint8_t* row = Row(y);
            if (bit)
                for (int k = b0; k < b1; ++k) row[k] |= m[k];
            else
                for (int k = b0; k < b1; ++k) row[k] &= (uint8_t)~m[k];
        }
    }
}

namespace {

RECT Ordered(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

RECT PenRect(POINT a, POINT b) {
    RECT r = Ordered(a, b);
    // The pen's outline of a single dot has no length and draws nothing.
    if (r.right - r.left == 1 && r.bottom - r.top == 1) return RECT{0, 0, 0, 0};
    return r;
}

RECT NullPenRect(POINT a, POINT b) {
    RECT r = Ordered(a, b);
    if (r.left == r.right || r.top == r.bottom) return RECT{0, 0, 0, 0};
    --r.right;
    --r.bottom;
    return r;
}

}  // namespace bcdirect
