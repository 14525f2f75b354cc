// MaxiCode renderer: hexagons around the bullseye in a one-inch picture.
#include "Barcode2DEncoders.h"
#include "Barcode2DRender.h"

namespace bc2d {

// Encodes first and returns the error before it touches rect, the window or the stored geometry.
// After that it publishes size and geometry in the shared state and draws last, so a missing
// metafile still returns 0 with all of those filled in.
int RenderMaxiCode(Shapes& shapes, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect) {
    EngineState& st = State();
    MaxiCodeSymbol& sym = st.maxiCode;
    int err = MaxiCodeEncode(data, p->option1, &sym);
    if (err) return err;

    // The quiet border is at least 50 units, which makes the smallest window 2650 by 2536. The
    // inset s is held to 8 through 40.
    const int q = p->border > 50 ? p->border : 50;
    const int W = 2550 + 2 * q, H = 2436 + 2 * q;
    const int s = st.moduleReduction > 8 ? (st.moduleReduction < 40 ? st.moduleReduction : 40) : 8;
    shapes.Window(W, H);
    SetRect(rect, 0, 0, W, H);
    st.symbolRows = 33;
    st.symbolColumns = 30;
    st.maxiGeometry = MaxiCodeGeometry{W, H, s};
    p->width = 2550;
    p->height = 2436;
    if (!(st.flags & BC2D_FLAG_NO_BACKGROUND)) shapes.Background(0, 0, W + 1, H + 1);
    HDC dc = shapes.Metafile();
    if (!dc) return 0;
    DrawMaxiCodeModules(dc, sym, W, H, s);
    return 0;
}

// Module (16, 14) sits on the centre; odd rows move right by 44, half the column pitch of 88. A
// larger s pulls all six corners inwards.
void MaxiCodeHexagon(int W, int H, int s, int i, int j, POINT pt[6]) {
    const int cx = W / 2 - 44, cy = H / 2;
    const int x = cx + 88 * (j - 14) + (i % 2 ? 44 : 0), y = cy + 76 * (i - 16);
    pt[0] = {x, y - 51 + s};
    pt[1] = {x + 44 - s, y - 27 + s};
    pt[2] = {x + 44 - s, y + 27 - s};
    pt[3] = {x, y + 51 - s};
    pt[4] = {x - 44 + s, y + 27 - s};
    pt[5] = {x - 44 + s, y - 27 + s};
}

// Even k is the outer edge of a dark ring and odd k its inner edge, so s / 4 thins the ring from
// both sides: s = 8 gives 385 and 322 for the first.
RECT MaxiCodeRing(int W, int H, int s, int k) {
    const int cx = W / 2 - 44, cy = H / 2;
    const int radii[6] = {387 - s / 4, 320 + s / 4, 253 - s / 4, 186 + s / 4, 118 - s / 4, 51 + s / 4};
    return RECT{cx - radii[k], cy - radii[k], cx + radii[k], cy + radii[k]};
}

void DrawMaxiCodeModules(HDC dc, const MaxiCodeSymbol& sym, int W, int H, int s) {
    const EngineState& st = State();
    HGDIOBJ oldBrush = SelectObject(dc, st.foreBrush);
    for (int i = 0; i < 33; ++i) {
        for (int j = 0; j < 30; ++j) {
            if (!sym.grid[i][j]) continue;
            POINT pt[6];
            MaxiCodeHexagon(W, H, s, i, j, pt);
            Polygon(dc, pt, 6);
        }
    }
    // Discs go from largest to smallest in alternating brushes, each covering the middle of the
    // one before; another order would hide the inner rings.
    for (int k = 0; k < 6; ++k) {
        SelectObject(dc, k % 2 ? st.backBrush : st.foreBrush);
        const RECT r = MaxiCodeRing(W, H, s, k);
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
    }
    SelectObject(dc, oldBrush);
}

}  // namespace bc2d
