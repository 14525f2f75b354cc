// The canvas arithmetic: bands, handle and object hit tests, drags and bands.
#include "TrackRect.h"

// The middle bands are centred on the midpoint with half rounded down. For a span of 0 to 100, s =
// 10 gives bands 0-10, 45-55 and 90-100, while s = 11 makes the middle one 10 wide.
TrackBands ComputeTrackBands(const RECT& r, int s) {
    const int half = s / 2;
    const int my = r.top + (r.bottom - r.top) / 2, mx = r.left + (r.right - r.left) / 2;
    TrackBands b;
    b.rows[0] = RECT{r.left, r.top, r.right, r.top + s};
    b.rows[1] = RECT{r.left, my - half, r.right, my + half};
    b.rows[2] = RECT{r.left, r.bottom - s, r.right, r.bottom};
    b.cols[0] = RECT{r.left, r.top, r.left + s, r.bottom};
    b.cols[1] = RECT{mx - half, r.top, mx + half, r.bottom};
    b.cols[2] = RECT{r.right - s, r.top, r.right, r.bottom};
    return b;
}

int HitTestHandle(const TrackBands& b, const RECT& r, POINT p) {
    for (int row = 0; row < 3; ++row) {
        if (!PtInRect(&b.rows[row], p)) continue;
        for (int col = 0; col < 3; ++col)
            if (PtInRect(&b.cols[col], p)) return row * 3 + col + 1;
        // The column tests do not depend on the row, so once they fail no later row could match.
        // Where bands overlap on a small rectangle, the upper row and left column win.
        break;
    }
    return PtInRect(&r, p) ? HANDLE_MOVE : HANDLE_NONE;
}

POINT ClampToPrintable(POINT p, int width, int height) {
    if (p.x < 0) p.x = 0;
    if (p.x > width) p.x = width;
    if (p.y < 0) p.y = 0;
    if (p.y > height) p.y = height;
    return p;
}

namespace {

// The shift d limited so that lo + d >= 0 and hi + d <= limit.
LONG LimitShift(LONG d, LONG lo, LONG hi, LONG limit) {
    // With lo = 20, hi = 60 and limit = 100, d = -30 becomes -20 and d = 50 becomes 40. Both
    // bounds can hold only if hi - lo <= limit.
    if (lo + d < 0) d = -lo;
    if (hi + d > limit) d = limit - hi;
    return d;
}

}  // namespace

RECT DragTrackRect(const RECT& r, int handle, POINT p, POINT* last, const TrackLimits& k) {
    RECT n = r;
    if (handle == HANDLE_MOVE) {
        const LONG dx = LimitShift(p.x - last->x, r.left, r.right, k.width);
        const LONG dy = LimitShift(p.y - last->y, r.top, r.bottom, k.height);
        OffsetRect(&n, dx, dy);
        *last = p;
        // *last took the pointer, not the limited shift, so after overshooting a border the
        // rectangle follows as soon as the pointer turns back.
        return n;
    }
    // Corner handles pass a horizontal and a vertical test. With r.right = 200 and minWidth = 32,
    // p.x = 190 puts left at 168. Only p's earlier clamping keeps a dragged edge printable.
    if (handle == 1 || handle == 4 || handle == 7) n.left = p.x >= r.right - k.minWidth ? r.right - k.minWidth : p.x;
    if (handle == 3 || handle == 6 || handle == 9) n.right = p.x <= r.left + k.minWidth ? r.left + k.minWidth : p.x;
    if (handle >= 1 && handle <= 3) n.top = p.y >= r.bottom - k.minHeight ? r.bottom - k.minHeight : p.y;
    if (handle >= 7 && handle <= 9) n.bottom = p.y <= r.top + k.minHeight ? r.top + k.minHeight : p.y;
    return n;
}

RECT OrderedBand(POINT a, POINT b) {
    RECT r = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    return r;
}

int HitTestSlots(const RECT* const rects[10], int selected, POINT p, bool inMargin) {
    int best = -1;
    long long bestArea = 0;
    auto consider = [&](int i) {
        if (!rects[i] || !PtInRect(rects[i], p)) return;
        const long long area =
            static_cast<long long>(rects[i]->right - rects[i]->left) * (rects[i]->bottom - rects[i]->top);
        // Strictly smaller, so on equal areas the slot considered first stays; hence the selected
        // slot goes before the ascending loop.
        if (best < 0 || area < bestArea) {
            best = i;
            bestArea = area;
        }
    };
    if (selected >= 0 && selected < 10) consider(selected);
    for (int i = 0; i < 10; ++i)
        if (i != selected) consider(i);
    if (best >= 0) return best;
    return inMargin ? HIT_MARGIN : HIT_NOTHING;
}

LPCWSTR HandleCursor(int handle) {
    switch (handle) {
        case 1:
        case 9: return IDC_SIZENWSE;
        case 2:
        case 8: return IDC_SIZENS;
        case 3:
        case 7: return IDC_SIZENESW;
        case 4:
        case 6: return IDC_SIZEWE;
        case 5: return IDC_SIZEALL;
        default: return IDC_ARROW;
    }
}
