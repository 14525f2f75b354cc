// The arithmetic of the canvas, apart from any window: which object or
// handle lies under a point, how a grabbed handle changes the tracking
// rectangle (kept inside the printable area, never flipped, never smaller
// than the minimum size) and how a rubber band becomes a rectangle. All
// values are printer dots relative to the printable area's top-left corner.
#pragma once
#include <windows.h>

// The tracker's minimum size when an object gives none.
#define TRACK_DEFAULT_MINIMUM 32
// Handles: row x 3 + column + 1.
enum TrackHandle {
    HANDLE_NONE = -1,
    HANDLE_TOP_LEFT = 1,
    HANDLE_TOP = 2,
    HANDLE_TOP_RIGHT = 3,
    HANDLE_LEFT = 4,
    HANDLE_MOVE = 5,
    HANDLE_RIGHT = 6,
    HANDLE_BOTTOM_LEFT = 7,
    HANDLE_BOTTOM = 8,
    HANDLE_BOTTOM_RIGHT = 9,
};
// HitTestSlots when no object is under the point.
enum { HIT_NOTHING = -1, HIT_MARGIN = -2 };

// The three row bands (top, middle, bottom) and three column bands (left,
// centre, right) of a tracking rectangle for a handle size.
struct TrackBands {
    RECT rows[3];
    RECT cols[3];
};
TrackBands ComputeTrackBands(const RECT& r, int handleSize);

// The handle under p (1 to 9), 5 inside r off every handle, else -1.
int HitTestHandle(const TrackBands& bands, const RECT& r, POINT p);

// p moved into 0..width, 0..height.
POINT ClampToPrintable(POINT p, int width, int height);

// The object's minimum size, 0 giving the tracker's default.
inline int TrackMinimum(int size) { return size ? size : TRACK_DEFAULT_MINIMUM; }

// Limits of a drag: the minimum size and the printable area.
struct TrackLimits {
    int minWidth, minHeight;
    int width, height;
};
// r changed by dragging handle to the clamped point p. A move (5) shifts r
// by p - *last, limited per axis so that r stays inside the printable area,
// and sets *last = p; an edge never passes the opposite edge's minimum.
RECT DragTrackRect(const RECT& r, int handle, POINT p, POINT* last, const TrackLimits& limits);

// The rectangle of two corners, left < right and top < bottom or empty.
RECT OrderedBand(POINT a, POINT b);

// The slot (0 to 9) whose device rectangle holds p: of the objects there the
// smallest, so that one inside another (a bar code in a label-wide address
// text) can be picked; of equal ones the selected slot, then the lowest.
// rects[i] is null for an empty slot. Without an object, HIT_MARGIN when p
// lies in the non-printable border (inMargin), else HIT_NOTHING.
int HitTestSlots(const RECT* const rects[10], int selected, POINT p, bool inMargin);

// The system cursor (IDC_*) a handle shows.
LPCWSTR HandleCursor(int handle);
