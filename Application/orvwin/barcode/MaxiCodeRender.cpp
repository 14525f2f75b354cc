// MaxiCode renderer: hexagons around the bullseye in a one-inch picture.
#include "Barcode2DEncoders.h"
#include "Barcode2DRender.h"

namespace bc2d {

int RenderMaxiCode(HDC dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect) {
    EngineState& st = State();
    MaxiCodeSymbol& sym = st.maxiCode;
    int err = MaxiCodeEncode(data, p->option1, &sym);
    if (err) return err;

    const int q = p->border > 50 ? p->border : 50;
    const int W = 2550 + 2 * q, H = 2436 + 2 * q;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, W, H, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetRect(rect, 0, 0, W, H);
    st.symbolRows = 33;
    st.symbolColumns = 30;
    p->width = 2550;
    p->height = 2436;
    if (!(st.flags & BC2D_FLAG_NO_BACKGROUND)) {
        HGDIOBJ ob = SelectObject(dc, st.backBrush);
        HGDIOBJ op = SelectObject(dc, st.nullPen);
        Rectangle(dc, 0, 0, W + 1, H + 1);
        SelectObject(dc, op);
        SelectObject(dc, ob);
    }

    const int cx = W / 2 - 44, cy = H / 2;
    const int s = st.moduleReduction > 8 ? (st.moduleReduction < 40 ? st.moduleReduction : 40) : 8;
    HGDIOBJ oldBrush = SelectObject(dc, st.foreBrush);
    for (int i = 0; i < 33; ++i) {
        for (int j = 0; j < 30; ++j) {
            if (!sym.grid[i][j]) continue;
            int x = cx + 88 * (j - 14) + (i % 2 ? 44 : 0), y = cy + 76 * (i - 16);
            POINT pt[6] = {{x, y - 51 + s}, {x + 44 - s, y - 27 + s}, {x + 44 - s, y + 27 - s},
                           {x, y + 51 - s}, {x - 44 + s, y + 27 - s}, {x - 44 + s, y - 27 + s}};
            Polygon(dc, pt, 6);
        }
    }
    const int radii[6] = {387 - s / 4, 320 + s / 4, 253 - s / 4, 186 + s / 4, 118 - s / 4, 51 + s / 4};
    for (int k = 0; k < 6; ++k) {
        SelectObject(dc, k % 2 ? st.backBrush : st.foreBrush);
        Ellipse(dc, cx - radii[k], cy - radii[k], cx + radii[k], cy + radii[k]);
    }
    SelectObject(dc, oldBrush);
    return 0;
}

}  // namespace bc2d
