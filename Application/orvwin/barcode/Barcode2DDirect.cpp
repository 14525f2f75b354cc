// The two-dimensional engine's direct path: symbols drawn straight into the
// rows of a 1-bit DIB section with the dots the metafile's playing gives.
// PDF417 and Data Matrix are rectangles, mapped to the device by the
// context's own mapping; MaxiCode's hexagons and bullseye are drawn once per
// size by GDI into a bitmap of our own and copied from there.
#include <algorithm>
#include <cstring>

#include "Barcode2DRender.h"
#include "OrvHandle.h"
#include "OrvMonoBitmap.h"

namespace bc2d {

namespace {

using bcdirect::Span;

// The caller's viewport, then the layout's window, as the metafile's playing
// sets them up.
void SetMapping(HDC dc, int ox, int oy, int extX, int extY, int width, int height) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, width, height, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
}

bool DrawRectangles(HDC dc, const bcdirect::MonoTarget& target, int ox, int oy, int extX, int extY) {
    EngineState& st = State();
    const ListedShapes& list = st.list;
    if (!list.RecordsAsIs()) return false;
    std::vector<POINT>& pts = st.room.points;
    pts.clear();
    if (list.hasBackground) {
        pts.push_back(POINT{list.background.left, list.background.top});
        pts.push_back(POINT{list.background.right, list.background.bottom});
    }
    for (const RECT& r : list.bars) {
        pts.push_back(POINT{r.left, r.top});
        pts.push_back(POINT{r.right, r.bottom});
    }
    const int saved = SaveDC(dc);
    SetMapping(dc, ox, oy, extX, extY, list.width, list.height);
    const bool mapped = pts.empty() || LPtoDP(dc, pts.data(), (int)pts.size());
    RestoreDC(dc, saved);
    if (!mapped) return false;
    size_t k = 0;
    if (list.hasBackground) {
        target.Fill(bcdirect::NullPenRect(pts[0], pts[1]), target.BackBit());
        k = 2;
    }
    std::vector<RECT>& rects = st.room.rects;
    rects.clear();
    for (; k + 1 < pts.size(); k += 2) rects.push_back(bcdirect::PenRect(pts[k], pts[k + 1]));
    target.FillUnion(rects.data(), rects.size(), target.ForeBit(), &st.room);
    return true;
}

// The dark runs of rows [top, bottom) within [left, right) of the scratch
// bitmap, moved by (-margin, -margin), appended to out; the dots are made
// light again.
bool DarkDot(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) == 0; }

void TakeDarkRuns(orv::MonoBitmap& bm, int left, int top, int right, int bottom, int margin, std::vector<Span>* out) {
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = bm.Row(y);
        for (int x = left; x < right;) {
            if (!DarkDot(row, x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < right && DarkDot(row, end)) {
                row[end >> 3] |= (uint8_t)(0x80 >> (end & 7));  // index 1 is white
                ++end;
            }
            out->push_back(Span{y - margin, x - margin, end - margin});
            x = end;
        }
    }
}

RECT Bounds(const POINT* pts, int n, int grow, int width, int height) {
    RECT r = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < n; ++i) {
        r.left = std::min(r.left, pts[i].x);
        r.top = std::min(r.top, pts[i].y);
        r.right = std::max(r.right, pts[i].x);
        r.bottom = std::max(r.bottom, pts[i].y);
    }
    return RECT{std::max<LONG>(0, r.left - grow), std::max<LONG>(0, r.top - grow),
                std::min<LONG>(width, r.right + 1 + grow), std::min<LONG>(height, r.bottom + 1 + grow)};
}

// Draws the MaxiCode picture of one size with GDI, a hexagon at a time, and
// keeps its dots. The pen is the black one every playing of it has.
bool MakeMaxiCodeDots(MaxiCodeDots* d, int extX, int extY, const MaxiCodeGeometry& g) {
    const int margin = 2;
    orv::MonoBitmap bm;
    if (!bm.Create(extX + 2 * margin + 2, extY + 2 * margin + 2)) return false;
    orv::UniqueBrush dark(CreateSolidBrush(RGB(0, 0, 0))), light(CreateSolidBrush(RGB(255, 255, 255)));
    if (!dark || !light) return false;
    HDC dc = bm.dc();
    const int W = g.width, H = g.height, s = g.shrink;
    SetMapping(dc, margin, margin, extX, extY, W, H);
    orv::SelectGuard pen(dc, GetStockObject(BLACK_PEN));
    orv::SelectGuard brush(dc, dark.get());

    POINT corners[2] = {{0, 0}, {W + 1, H + 1}};
    if (!LPtoDP(dc, corners, 2)) return false;
    d->background = bcdirect::NullPenRect(corners[0], corners[1]);
    OffsetRect(&d->background, -margin, -margin);

    d->hexagons.clear();
    d->first[0] = 0;
    for (int k = 0; k < 33 * 30; ++k) {
        POINT pt[6], dev[6];
        MaxiCodeHexagon(W, H, s, k / 30, k % 30, pt);
        std::memcpy(dev, pt, sizeof dev);
        if (!LPtoDP(dc, dev, 6)) return false;
        const RECT box = Bounds(dev, 6, 2, bm.width(), bm.height());
        Polygon(dc, pt, 6);
        GdiFlush();
        TakeDarkRuns(bm, box.left, box.top, box.right, box.bottom, margin, &d->hexagons);
        d->first[k + 1] = (int)d->hexagons.size();
    }

    // The bullseye drawn over white and over black: the dots alike in both
    // are the ones it paints.
    const RECT outer = MaxiCodeRing(W, H, s, 0);
    POINT eye[2] = {{outer.left, outer.top}, {outer.right, outer.bottom}};
    if (!LPtoDP(dc, eye, 2)) return false;
    const RECT box = Bounds(eye, 2, 2, bm.width(), bm.height());
    std::vector<uint8_t> onWhite((size_t)(box.right - box.left) * (box.bottom - box.top));
    for (int pass = 0; pass < 2; ++pass) {
        std::memset(bm.bits(), pass ? 0x00 : 0xFF, (size_t)bm.stride() * bm.height());
        for (int k = 0; k < 6; ++k) {
            SelectObject(dc, k % 2 ? light.get() : dark.get());
            const RECT r = MaxiCodeRing(W, H, s, k);
            Ellipse(dc, r.left, r.top, r.right, r.bottom);
        }
        GdiFlush();
        d->eyeDark.clear();
        d->eyeLight.clear();
        for (int y = box.top; y < box.bottom; ++y) {
            int runStart = -1, runDark = 0;
            for (int x = box.left; x <= box.right; ++x) {
                int v = -1;  // -1 untouched, 1 dark, 0 light
                if (x < box.right) {
                    uint8_t& seen = onWhite[(size_t)(y - box.top) * (box.right - box.left) + (x - box.left)];
                    const int dot = DarkDot(bm.Row(y), x) ? 1 : 0;
                    if (pass == 0)
                        seen = (uint8_t)dot;
                    else if (seen == dot)
                        v = dot;
                }
                if (runStart >= 0 && v != runDark) {
                    (runDark ? d->eyeDark : d->eyeLight).push_back(Span{y - margin, runStart - margin, x - margin});
                    runStart = -1;
                }
                if (v >= 0 && runStart < 0) {
                    runStart = x;
                    runDark = v;
                }
            }
        }
    }
    return true;
}

bool DrawMaxiCode(HDC dc, const bcdirect::MonoTarget& target, const BARCODE2D_PARAMS* p, int ox, int oy, int extX,
                  int extY) {
    EngineState& st = State();
    const MaxiCodeGeometry& g = st.maxiGeometry;
    // The hexagons and rings take the pen of the context (black, as every
    // context starts) and the foreground colour: kept here where both are black.
    if (p->foreColor != RGB(0, 0, 0) || GetCurrentObject(dc, OBJ_PEN) != GetStockObject(BLACK_PEN)) return false;
    if (!bcdirect::Fits16(g.width + 1) || !bcdirect::Fits16(g.height + 1)) return false;
    if (extX <= 0 || extY <= 0 || extX > 2400 || extY > 2400) return false;
    MaxiCodeDots* d = nullptr;
    for (MaxiCodeDots& c : st.maxiDots)
        if (c.lastUse && c.extentX == extX && c.extentY == extY && c.geometry.width == g.width &&
            c.geometry.height == g.height && c.geometry.shrink == g.shrink)
            d = &c;
    if (!d) {
        d = &st.maxiDots[0];
        for (MaxiCodeDots& c : st.maxiDots)
            if (c.lastUse < d->lastUse) d = &c;
        d->lastUse = 0;
        if (!MakeMaxiCodeDots(d, extX, extY, g)) return false;
        d->extentX = extX;
        d->extentY = extY;
        d->geometry = g;
    }
    d->lastUse = ++st.maxiUses;

    const int fore = target.ForeBit(), back = target.BackBit();
    if (!(st.flags & BC2D_FLAG_NO_BACKGROUND)) {
        RECT r = d->background;
        OffsetRect(&r, ox, oy);
        target.Fill(r, back);
    }
    const MaxiCodeSymbol& sym = st.maxiCode;
    for (int k = 0; k < 33 * 30; ++k) {
        if (!sym.grid[k / 30][k % 30]) continue;
        for (int i = d->first[k]; i < d->first[k + 1]; ++i) {
            const Span& s = d->hexagons[(size_t)i];
            target.FillSpan(s.y + oy, s.x0 + ox, s.x1 + ox, fore);
        }
    }
    for (const Span& s : d->eyeDark) target.FillSpan(s.y + oy, s.x0 + ox, s.x1 + ox, fore);
    for (const Span& s : d->eyeLight) target.FillSpan(s.y + oy, s.x0 + ox, s.x1 + ox, back);
    return true;
}

}  // namespace

bool DrawDirect(HDC dc, const bcdirect::MonoTarget& target, const BARCODE2D_PARAMS* p, int ox, int oy, int extX,
                int extY) {
    if (p->type == BC2D_TYPE_MAXICODE) return DrawMaxiCode(dc, target, p, ox, oy, extX, extY);
    return DrawRectangles(dc, target, ox, oy, extX, extY);
}

}  // namespace bc2d
