// The canvas arithmetic as tables: handle and object hit tests, the drags of
// every handle with their limits, rubber bands, and the stored rectangle.
#include <gtest/gtest.h>

#include "TrackCases.h"
#include "TrackRect.h"

namespace {

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Relative units computed here on their own: dots x 100000 / size.
RECT Relative(const RECT& r) {
    return RECT{static_cast<LONG>(r.left * 100000LL / kPrintWidth), static_cast<LONG>(r.top * 100000LL / kPrintHeight),
                static_cast<LONG>(r.right * 100000LL / kPrintWidth),
                static_cast<LONG>(r.bottom * 100000LL / kPrintHeight)};
}

TEST(TrackRect, EveryHandleDragGivesTheTableRectangle) {
    const TrackLimits limits = {TrackMinimum(0), TrackMinimum(0), kPrintWidth, kPrintHeight};
    for (const TrackCase& c : kTrackCases) {
        SCOPED_TRACE(c.what);
        const TrackBands bands = ComputeTrackBands(kStart, kHandleSize);
        const POINT grab = ClampToPrintable(c.grab, kPrintWidth, kPrintHeight);
        ASSERT_EQ(c.handle, HitTestHandle(bands, kStart, grab));
        POINT last = grab;
        // The pointer passes through the middle first, as a real drag does.
        const POINT drop = ClampToPrintable(c.drop, kPrintWidth, kPrintHeight);
        const POINT mid =
            ClampToPrintable(POINT{(c.grab.x + c.drop.x) / 2, (c.grab.y + c.drop.y) / 2}, kPrintWidth, kPrintHeight);
        RECT r = DragTrackRect(kStart, c.handle, mid, &last, limits);
        if (c.handle != HANDLE_MOVE) r = kStart;  // edges follow the point, not the path
        r = DragTrackRect(r, c.handle, drop, &last, limits);
        EXPECT_EQ(Text(c.dots), Text(r));
        EXPECT_EQ(Text(c.relative), Text(Relative(r)));
        EXPECT_GE(r.right - r.left, 32);
        EXPECT_GE(r.bottom - r.top, 32);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kPrintWidth && r.bottom <= kPrintHeight);
    }
}

TEST(TrackRect, HandlesAreHitByBandsAndAZeroSizeLeavesOnlyMoving) {
    const RECT r = {100, 200, 200, 300};
    struct {
        int size;
        POINT p;
        int handle;
    } cases[] = {
        {10, {100, 200}, 1},
        {10, {150, 200}, 2},
        {10, {199, 209}, 3},
        {10, {100, 250}, 4},
        {10, {150, 250}, 5},
        {10, {195, 245}, 6},
        {10, {109, 299}, 7},
        {10, {146, 291}, 8},
        {10, {190, 290}, 9},
        // Inside, off every handle: a move; the right and bottom edges are outside.
        {10, {120, 230}, 5},
        {10, {200, 250}, -1},
        {10, {150, 300}, -1},
        {10, {99, 250}, -1},
        // On the top band but between the columns: no row-column handle, yet inside.
        {10, {125, 205}, 5},
        {0, {100, 200}, 5},
        {0, {150, 250}, 5},
        {0, {199, 299}, 5},
        {0, {200, 300}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(c.handle, HitTestHandle(ComputeTrackBands(r, c.size), r, c.p));
    }
}

TEST(TrackRect, MinimumSizesComeFromTheObjectOrThe32Default) {
    EXPECT_EQ(32, TrackMinimum(0));
    EXPECT_EQ(75, TrackMinimum(75));
    // A larger minimum holds an edge dragged past it, independently per axis.
    const TrackLimits limits = {75, 40, kPrintWidth, kPrintHeight};
    POINT last = {};
    RECT r = DragTrackRect(kStart, HANDLE_BOTTOM_RIGHT, POINT{110, 390}, &last, limits);
    EXPECT_EQ(Text(RECT{100, 200, 175, 390}), Text(r));
    // The minimum can push an edge past the printable area: it is not clamped.
    r = DragTrackRect(RECT{380, 10, 400, 50}, HANDLE_RIGHT, POINT{400, 30}, &last, limits);
    EXPECT_EQ(Text(RECT{380, 10, 455, 50}), Text(r));
    r = DragTrackRect(RECT{0, 0, 20, 20}, HANDLE_TOP_LEFT, POINT{10, 10}, &last, limits);
    EXPECT_EQ(Text(RECT{-55, -20, 20, 20}), Text(r));
}

TEST(TrackRect, RubberBandsAreClampedAndOrdered) {
    for (const BandCase& c : kBandCases) {
        SCOPED_TRACE(c.what);
        const RECT r = OrderedBand(ClampToPrintable(c.from, kPrintWidth, kPrintHeight),
                                   ClampToPrintable(c.to, kPrintWidth, kPrintHeight));
        const bool made = r.right > r.left && r.bottom > r.top;
        ASSERT_EQ(c.made, made);
        if (!made) continue;
        EXPECT_EQ(Text(c.dots), Text(r));
        EXPECT_EQ(Text(c.relative), Text(Relative(r)));
    }
}

TEST(TrackRect, ObjectHitTestPrefersTheSmallestThenTheSelectedThenTheLowestSlot) {
    const RECT a = {0, 0, 100, 100}, b = {50, 50, 150, 150}, c = {120, 0, 200, 40}, d = {20, 20, 40, 40};
    const RECT* rects[10] = {&a, &b, nullptr, &c, &d};
    struct {
        POINT p;
        int selected;
        bool margin;
        int slot;
    } cases[] = {
        {{60, 60}, -1, false, 0},     // overlap: the lowest slot
        {{60, 60}, 1, false, 1},      // overlap: the selected one
        {{10, 10}, 1, false, 0},      // the selected one is not there
        {{130, 10}, -1, false, 3},    // past an empty slot
        {{300, 300}, -1, false, -1},  // nothing
        {{-5, -5}, -1, true, -2},     // in the hatched border
        {{100, 100}, 2, false, 1},    // a selected empty slot is skipped; right/bottom edges are outside a
        {{30, 30}, 0, false, 4},      // inside the selected one: the smaller object in it
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.p.x) + "," + std::to_string(k.p.y));
        EXPECT_EQ(k.slot, HitTestSlots(rects, k.selected, k.p, k.margin));
    }
}

TEST(TrackRect, EachHandleShowsItsSizingCursor) {
    const LPCWSTR expected[] = {IDC_ARROW,   IDC_SIZENWSE, IDC_SIZENS,   IDC_SIZENESW, IDC_SIZEWE,
                                IDC_SIZEALL, IDC_SIZEWE,   IDC_SIZENESW, IDC_SIZENS,   IDC_SIZENWSE};
    EXPECT_EQ(IDC_ARROW, HandleCursor(-1));
    for (int h = 1; h <= 9; ++h) EXPECT_EQ(expected[h], HandleCursor(h)) << h;
}

}  // namespace
