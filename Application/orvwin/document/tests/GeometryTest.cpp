// Label geometry: the print geometry of label types in both orientations, at
// every resolution, with fold-over and the type flags, against values worked
// out apart from the code (MulDiv rounding, 16-bit results); the screen scale
// and the edit geometry; the rectangle units.
#include "OrvTest.h"

#include "DocumentShell.h"
#include "Label.h"
#include "TurnLayout.h"

namespace {

struct GeometryCase {
    const wchar_t* name;
    int type[8];  // width, length, print width, print length, offset x, offset y, indent, flags
    uint32_t orientation, foldOver;
    int model, headWidth;
    int expect[6];  // width, height, print width, print height, origin x, origin y
};

const GeometryCase kGeometry[] = {
    {L"catalogued, 300 dpi", {40, 20, 36, 18, 2, 1, 0, 2}, 0, 0, 0x4000, 576, {472, 236, 432, 216, 24, 59}},
    {L"turned, 300 dpi", {40, 20, 36, 18, 2, 1, 0, 2}, 1, 0, 0x4000, 576, {236, 472, 216, 432, 59, 24}},
    {L"landscape type turned", {40, 20, 36, 18, 2, 1, 0, 0}, 0, 0, 0x80, 384, {160, 320, 144, 288, 40, 16}},
    {L"portrait of an unrotated type", {40, 20, 36, 18, 2, 1, 0, 0}, 1, 0, 0x80, 384, {320, 160, 288, 144, 16, 40}},
    {L"MulDiv rounding crosses a multiple of 8",
     {20, 30, 17, 28, 1, 1, 0, 2},
     0,
     0,
     0x8000,
     576,
     {236, 354, 208, 336, 12, 59}},
    {L"old model 1 resolutions", {50, 30, 34, 28, 1, 1, 0, 2}, 0, 0, 0x1, 192, {213, 180, 152, 168, 4, 23}},
    {L"old model 4 turned", {50, 30, 34, 28, 1, 1, 0, 0}, 0, 0, 0x4, 192, {180, 213, 168, 152, 23, 64}},
    {L"flag 0x4 lead of 1.5 mm", {40, 20, 36, 18, 2, 1, 0, 6}, 0, 0, 0x80, 384, {320, 160, 288, 144, 16, 20}},
    {L"fold-over", {40, 60, 36, 56, 2, 1, 0, 2}, 0, 1, 0x80, 384, {320, 480, 288, 224, 16, 264}},
    {L"fold-over turned", {40, 60, 36, 56, 2, 1, 0, 0}, 0, 1, 0x80, 384, {480, 320, 448, 144, 40, 160}},
    {L"flag 0x80 centres a wide label", {62, 30, 60, 28, 1, 1, 0, 130}, 0, 0, 0x80, 384, {496, 240, 480, 224, 64, 40}},
    {L"flag 0x80 turned", {62, 30, 60, 28, 1, 1, 0, 128}, 0, 0, 0x80, 384, {240, 496, 224, 480, 40, -48}},
    {L"flag 0x80 narrower than the head", {40, 30, 36, 28, 1, 1, 0, 130}, 0, 0, 0x80, 384, {320, 240, 288, 224, 8, 40}},
    {L"no model: 8000", {40, 20, 36, 18, 2, 1, 3, 2}, 0, 0, 0x0, 384, {320, 160, 288, 144, 16, 40}},
};

TEST(LabelGeometry, PrintGeometryTable) {
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(orvtest::Narrow(c.name));
        const int* t = c.type;
        LABEL_DATA type = MakeType(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        LabelGeometry g = {};
        EXPECT_TRUE(ComputePrintGeometry(type, c.orientation, c.foldOver, c.model, c.headWidth, &g, nullptr));
        const int got[6] = {g.width, g.height, g.printWidth, g.printHeight, g.originX, g.originY};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.expect[i]) << "field " << i;
        EXPECT_EQ(g.rotated, (t[7] & 2) ? 1 : 0);
        EXPECT_EQ(g.orientation, static_cast<int>(c.orientation));
        // The same type again changes nothing.
        EXPECT_FALSE(ComputePrintGeometry(type, c.orientation, c.foldOver, c.model, c.headWidth, &g, nullptr));
    }
}

TEST(LabelGeometry, IndentFlag100AndLogLines) {
    ShellRecorder shell;
    LabelGeometry g = {};
    LABEL_DATA type = MakeType(40, 20, 36, 18, 2, 1, 3, 2 | 0x100);
    ComputePrintGeometry(type, 0, 0, 0x4000, 576, &g, &shell);
    EXPECT_EQ(g.indent, 35);  // MulDiv(11811, 3, 1000) = 35.433
    EXPECT_EQ(g.flag100, 1);
    ASSERT_EQ(shell.log.size(), 2u);
    EXPECT_EQ(shell.log[0].text, L"nPrintWidth = 425, nPrintHeight = 213\n");
    EXPECT_EQ(shell.log[1].text, L"adj. nPrintWidth = 432, nPrintHeight = 216\n");
}

struct ScaleCase {
    int width, height, model, screenWidth, screenHeight;
    int divisor, mainWidth, mainHeight;
    RECT screenRect;
};

TEST(LabelGeometry, ScreenScaleTable) {
    const ScaleCase cases[] = {
        // 2000 / 2 = 1000 exceeds 1024 - 140, 2000 / 3 does not.
        {2000, 1200, 0x80, 1024, 768, 3, 806, 600, {110, 100, 776, 500}},
        {300, 200, 0x4, 1024, 768, 1, 560, 400, {170, 100, 470, 300}},    // model 4 starts at 1
        {200, 100, 0x80, 1024, 768, 2, 560, 300, {270, 100, 370, 150}},   // the window's minimum size
        {800, 1500, 0x80, 1024, 768, 3, 560, 700, {187, 100, 453, 600}},  // limited by the height
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.width);
        LabelGeometry g = {};
        g.width = c.width;
        g.height = c.height;
        g.offsetX = 30;
        g.offsetY = 61;
        g.printWidth = 64;
        g.printHeight = 48;
        ComputeScreenScale(&g, c.model, c.screenWidth, c.screenHeight, true, nullptr);
        EXPECT_EQ(g.divisor, c.divisor);
        EXPECT_EQ(g.screenWidth, c.width / c.divisor);
        EXPECT_EQ(g.screenOffsetX, 30 / c.divisor);
        EXPECT_EQ(g.screenOffsetY, 61 / c.divisor);
        EXPECT_EQ(g.mainWidth, c.mainWidth);
        EXPECT_EQ(g.mainHeight, c.mainHeight);
        EXPECT_TRUE(EqualRect(&g.screenRect, &c.screenRect));
        RECT frame = c.screenRect;
        InflateRect(&frame, 4, 4);
        EXPECT_TRUE(EqualRect(&g.editFrame, &frame));
        RECT print = {0, 0, 64, 48};
        EXPECT_TRUE(EqualRect(&g.printRect, &print));
    }
    // Off screen there is no edit geometry.
    LabelGeometry off = {};
    off.width = 2000;
    off.height = 1200;
    ComputeScreenScale(&off, 0x80, 1024, 768, false, nullptr);
    EXPECT_EQ(off.divisor, 3);
    EXPECT_EQ(off.mainWidth, 0);
}

TEST(LabelGeometry, MarginRegionIsTheBorderAroundThePrintableArea) {
    LabelGeometry g = {};
    g.width = 320;
    g.height = 160;
    g.originX = 16;
    g.originY = 40;
    g.printWidth = 288;
    g.printHeight = 96;
    orv::UniqueRegion region(MakeMarginRegion(g));
    ASSERT_TRUE(region);
    // Relative to the printable origin: the label spans -16..304 and -40..120.
    const struct {
        int x, y;
        bool inside;
    } points[] = {{-16, -40, true}, {-5, 10, true},   {-4, 10, false},  {0, 0, false},    {291, 99, false},
                  {292, 10, true},  {100, 100, true}, {100, 99, false}, {303, 119, true}, {304, 50, false}};
    for (const auto& p : points) EXPECT_EQ(PtInRegion(region.get(), p.x, p.y) != 0, p.inside) << p.x << "," << p.y;
}

TEST(LabelGeometry, RelativeUnits) {
    EXPECT_EQ(ToRelativeUnits(216, 432), 50000);
    EXPECT_EQ(FromRelativeUnits(50000, 432), 216);
    EXPECT_EQ(ToRelativeUnits(1, 3), 33333);
    EXPECT_EQ(ToRelativeUnits(-1, 3), -33333);  // toward zero
    EXPECT_EQ(FromRelativeUnits(-33333, 3), 0);
    EXPECT_EQ(FromRelativeUnits(99999, 7), 6);
    EXPECT_EQ(ToRelativeUnits(5, 0), 0);
    // 32-bit products do not overflow: 40000 dots of a long label.
    EXPECT_EQ(ToRelativeUnits(40000, 50000), 80000);
    RECT label = {25000, 0, 75000, 100000}, device;
    LabelRectToDevice(label, &device, 432, 216);
    RECT expect = {108, 0, 324, 216};
    EXPECT_TRUE(EqualRect(&device, &expect));
    RECT back;
    DeviceRectToLabel(&back, device, 432, 216);
    EXPECT_TRUE(EqualRect(&back, &label));
}

// A label turned from landscape (900 x 600 dots) to portrait (600 x 900),
// and back: objects apart stay apart and in order along each side; along a
// side that lost room, a row's objects keep their least size, then what
// keeps their scale, then what they had; along the side that gained room
// they keep their size; centres keep their place as far as that allows.
TEST(LabelGeometry, TurnedObjectsKeepWhatTheyNeedAndStayApart) {
    const SIZE landscape = {900, 600}, portrait = {600, 900};
    const SIZE small = {32, 32};
    const struct {
        const char* what;
        SIZE from, to;
        std::vector<TurnItem> items;
        std::vector<RECT> expect;
    } cases[] = {
        {"fits: size and the centre's place kept",
         landscape,
         portrait,
         {{{300, 250, 600, 350}, small, small, false}},
         {{150, 400, 450, 500}}},
        {"wider than the area: narrower, its height kept",
         landscape,
         portrait,
         {{{0, 100, 900, 400}, small, small, false}},
         {{0, 225, 600, 525}}},
        {"side by side: the row shares the width, the two stay apart",
         landscape,
         portrait,
         {{{0, 0, 450, 100}, small, small, false}, {{450, 0, 900, 100}, small, small, false}},
         {{0, 25, 300, 125}, {300, 25, 600, 125}}},
        {"a bar code beside a text keeps its module width; the text gives way",
         landscape,
         portrait,
         {{{0, 0, 500, 100}, {250, 60}, {400, 60}, false}, {{500, 0, 900, 100}, small, small, false}},
         {{0, 25, 436, 125}, {436, 25, 600, 125}}},
        {"least sizes that do not fit are shared out",
         landscape,
         portrait,
         {{{0, 0, 300, 50}, {300, 32}, {300, 32}, false},
          {{300, 0, 600, 50}, {300, 32}, {300, 32}, false},
          {{600, 0, 900, 50}, {300, 32}, {300, 32}, false}},
         {{0, 13, 200, 63}, {200, 13, 400, 63}, {400, 13, 600, 63}}},
        {"one above the other: apart and in order down the taller area",
         landscape,
         portrait,
         {{{0, 0, 900, 300}, small, small, false}, {{0, 300, 900, 600}, small, small, false}},
         {{0, 75, 600, 375}, {0, 525, 600, 825}}},
        {"apart both ways: apart across too, the bar code at its own width",
         landscape,
         portrait,
         {{{0, 0, 600, 250}, small, small, false}, {{650, 300, 900, 500}, {200, 60}, {250, 60}, false}},
         {{0, 63, 350, 313}, {350, 500, 600, 700}}},
        {"over the whole area: stays so, the others placed as if it were not there",
         landscape,
         portrait,
         {{{0, 0, 900, 600}, small, small, true}, {{100, 100, 400, 200}, small, small, false}},
         {{0, 0, 600, 900}, {17, 175, 317, 275}}},
        {"back to landscape: lower, a bar code no lower than its bars and text need",
         portrait,
         landscape,
         {{{0, 0, 600, 450}, small, small, false}, {{0, 450, 600, 900}, {200, 300}, {200, 300}, false}},
         {{150, 0, 750, 229}, {150, 229, 750, 600}}},
    };
    for (const auto& c : cases) {
        const std::vector<RECT> got = TurnLayout(c.items, c.from, c.to);
        ASSERT_EQ(got.size(), c.expect.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            const RECT& r = got[i];
            EXPECT_TRUE(EqualRect(&r, &c.expect[i]))
                << c.what << ", object " << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        }
    }
}

// An object placed without a rectangle lands where nothing lies: where it
// is when that is free, else the first free place down and across; where it
// is when the area has none.
TEST(LabelGeometry, APlaceApartOverlapsNothing) {
    const SIZE area = {400, 200};
    const RECT code = {100, 0, 300, 60};
    const struct {
        const char* what;
        std::vector<RECT> taken;
        RECT want;
    } cases[] = {
        {"nothing there", {}, code},
        {"another beside it", {{0, 0, 100, 60}}, code},
        {"one in its place", {code}, {0, 60, 200, 120}},
        {"the top row taken", {{0, 0, 400, 60}}, {0, 60, 200, 120}},
        {"no room anywhere", {{0, 0, 400, 200}}, code},
    };
    for (const auto& c : cases) {
        const RECT got = PlaceApart(code, c.taken, area);
        EXPECT_TRUE(EqualRect(&got, &c.want)) << c.what << ": " << got.left << "," << got.top;
    }
}

// A picture over the whole height beside a code at the top: no free place
// of its size, so it lands apart at half its size, never over the code.
TEST(LabelGeometry, APictureWithoutRoomLandsApartSmaller) {
    const SIZE area = {400, 200};
    const RECT picture = {0, 0, 200, 200};
    const std::vector<RECT> code = {{100, 0, 300, 60}};
    RECT got = PlaceApart(picture, code, area, true);
    const RECT want = {0, 0, 100, 100};
    EXPECT_TRUE(EqualRect(&got, &want)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    got = PlaceApart(picture, {{0, 0, 400, 200}}, area, true);
    EXPECT_TRUE(EqualRect(&got, &picture)) << "no room at any size";
}

// An object placed clear of the ink there (with a gap of 2 dots): where it
// is when nothing inks it, else the clear place nearest to it; a picture
// (shrink) at half its size where its own has no room; none when the ink
// leaves no room.
TEST(LabelGeometry, APlaceClearCoversNoInk) {
    const SIZE area = {400, 200};
    const RECT code = {100, 0, 300, 60};
    const struct {
        const char* what;
        RECT r;
        bool shrink;
        std::vector<RECT> inked;
        bool found;
        RECT want;
    } cases[] = {
        {"no ink", code, false, {}, true, code},
        {"ink beside it, past the gap", code, false, {{0, 0, 97, 60}}, true, code},
        {"ink within the gap", code, false, {{0, 0, 99, 60}}, true, {104, 0, 304, 60}},
        {"a line through it", code, false, {{0, 20, 400, 22}}, true, {100, 24, 300, 84}},
        {"the top and bottom inked", code, false, {{0, 0, 400, 60}, {0, 130, 400, 200}}, true, {100, 64, 300, 124}},
        {"ink in every place", code, false, {{0, 0, 400, 20}, {0, 70, 400, 90}, {0, 140, 400, 160}}, false, {}},
        {"a picture over a line", {0, 0, 200, 200}, true, {{0, 150, 400, 152}}, true, {0, 0, 100, 100}},
        {"a picture with no room at any size", {0, 0, 200, 200}, true, {{0, 0, 400, 200}}, false, {}},
        {"outside the area, moved in", {300, 150, 500, 210}, false, {}, true, {200, 140, 400, 200}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ink(static_cast<size_t>(area.cx) * area.cy, 0);
        for (const RECT& r : c.inked)
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) ink[static_cast<size_t>(y) * area.cx + x] = 1;
        RECT got = {};
        EXPECT_EQ(c.found, PlaceClear(c.r, ink, area, 2, c.shrink, &got)) << c.what;
        if (c.found) {
            EXPECT_TRUE(EqualRect(&got, &c.want))
                << c.what << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        }
    }
}

}  // namespace
