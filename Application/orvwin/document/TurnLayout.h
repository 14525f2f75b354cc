// Where a label's objects go when the label is turned (Landscape and
// Portrait): the printable area goes from one size to its other way round,
// so one side gains room and the other loses it. A pure core, apart from
// the label and its objects.
#pragma once
#include <windows.h>

#include <vector>

// One object as the turn sees it, in dots of the printable area.
struct TurnItem {
    RECT dots;   // where it is (exclusive right and bottom)
    SIZE least;  // the smallest size at which it still prints what it holds
    SIZE keeps;  // the smallest at which that keeps its scale (a bar code's module width)
    bool whole;  // over the whole area (a new label's address text): stays so
    bool shape;  // keeps its shape (a 2-D symbol fills a square, not a strip)
};

// The objects' rectangles in the area `to`, in the order of items. Each side
// is laid out on its own:
// - objects apart along a side (one left of or above the other) stay apart
//   and in that order, so no two objects come to overlap that did not;
// - an object keeps its size along a side where the area has room for it and
//   for those it stays apart from; where it has not, each object of such a
//   row keeps first its least size, then what keeps its scale, then what it
//   had, as far as the room goes (so an object is made narrower, and keeps
//   its height, when the label turns to portrait);
// - each object's centre keeps its place in the area, moved only as far as
//   the above needs.
// Where even the least sizes of a row do not fit, they are shared out.
// An object that keeps its shape is then cut down about its centre along
// the side that kept more of its size, as far as its least size allows.
std::vector<RECT> TurnLayout(const std::vector<TurnItem>& items, SIZE from, SIZE to);
