// The tracking cases the arithmetic and the edit window are both held to: a
// frame at R on a printable area of 400 x 800 dots (the relative units are
// then exact: 250 per dot across, 125 down), grabbed at a point and dropped
// at another, with the handle size 10 and the tracker's minimum 32.
#pragma once
#include <windows.h>

struct TrackCase {
    const char* what;
    POINT grab, drop;  // dots; drop may lie outside the printable area
    int handle;        // the handle the grab hits
    RECT dots;         // the tracking rectangle afterwards
    RECT relative;     // the stored rectangle
};

const int kPrintWidth = 400, kPrintHeight = 800, kHandleSize = 10;
const RECT kStart = {100, 200, 200, 300};

const TrackCase kTrackCases[] = {
    {"move by the centre handle", {150, 250}, {170, 230}, 5, {120, 180, 220, 280}, {30000, 22500, 55000, 35000}},
    {"move from inside off the handles", {120, 280}, {140, 290}, 5, {120, 210, 220, 310}, {30000, 26250, 55000, 38750}},
    {"move stops at the left and top edges", {150, 250}, {-40, -60}, 5, {0, 0, 100, 100}, {0, 0, 25000, 12500}},
    {"move stops at the right edge only",
     {150, 250},
     {520, 270},
     5,
     {300, 220, 400, 320},
     {75000, 27500, 100000, 40000}},
    {"bottom-right corner grows both ways",
     {196, 296},
     {260, 400},
     9,
     {100, 200, 260, 400},
     {25000, 25000, 65000, 50000}},
    {"right edge past the left stops at the minimum",
     {196, 250},
     {40, 250},
     6,
     {100, 200, 132, 300},
     {25000, 25000, 33000, 37500}},
    {"top-left past bottom-right stops at the minimum",
     {102, 202},
     {300, 500},
     1,
     {168, 268, 200, 300},
     {42000, 33500, 50000, 37500}},
    {"top-right dragged outside is clamped", {196, 202}, {500, -50}, 3, {100, 0, 400, 300}, {25000, 0, 100000, 37500}},
    {"bottom edge up past the top stops at the minimum",
     {150, 296},
     {150, 220},
     8,
     {100, 200, 200, 232},
     {25000, 25000, 50000, 29000}},
    {"left edge outwards", {102, 250}, {20, 250}, 4, {20, 200, 200, 300}, {5000, 25000, 50000, 37500}},
    {"bottom-left dragged below the area is clamped",
     {102, 296},
     {60, 900},
     7,
     {60, 200, 200, 800},
     {15000, 25000, 50000, 100000}},
};

// Rubber bands of the insertion tool: pressed at one point, released at the
// other; the frame made there (an empty band makes none).
struct BandCase {
    const char* what;
    POINT from, to;
    bool made;
    RECT dots;
    RECT relative;
};

const BandCase kBandCases[] = {
    {"dragged down and right", {40, 60}, {140, 160}, true, {40, 60, 140, 160}, {10000, 7500, 35000, 20000}},
    {"dragged up and left is ordered",
     {300, 600},
     {100, 400},
     true,
     {100, 400, 300, 600},
     {25000, 50000, 75000, 75000}},
    {"dragged beyond the area is clamped",
     {340, 700},
     {480, 880},
     true,
     {340, 700, 400, 800},
     {85000, 87500, 100000, 100000}},
    {"a click without movement makes nothing", {200, 200}, {200, 200}, false, {}, {}},
};
