// The frame: its lines dot by dot for the Part's cases, the sides, the
// default placement, the stream and the messages.
#include "OrvTest.h"

#include <set>

#include "Frame.h"
#include "ObjectTestKit.h"

namespace {

std::set<std::pair<int, int>> DarkDots(const orv::MonoBitmap& bm) {
    GdiFlush();
    std::set<std::pair<int, int>> dots;
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            if (bm.Dark(x, y)) dots.insert({x, y});
    return dots;
}

std::set<std::pair<int, int>> Drawn(uint32_t type, uint32_t sides, RECT r = {0, 0, 100, 50}) {
    orv::MonoBitmap bm;
    EXPECT_TRUE(bm.Create(120, 70));
    DrawFrame(bm.dc(), &r, FrameSteps(type), sides);
    return DarkDots(bm);
}

// Rows of column x (or columns of row y) that are dark.
std::vector<int> Column(const std::set<std::pair<int, int>>& dots, int x) {
    std::vector<int> rows;
    for (const auto& d : dots)
        if (d.first == x) rows.push_back(d.second);
    return rows;
}

TEST(FrameObject, ThinLineOnEverySide) {
    std::set<std::pair<int, int>> expect;
    for (int x = 0; x < 100; ++x) expect.insert({x, 0}), expect.insert({x, 49});
    for (int y = 0; y < 50; ++y) expect.insert({0, y}), expect.insert({99, y});
    EXPECT_EQ(Drawn(0, FRAME_SIDES_ALL), expect);
}

TEST(FrameObject, EachSideAlone) {
    const struct {
        uint32_t side;
        int x0, y0, x1, y1;  // the one line, inclusive
    } cases[] = {{FRAME_SIDE_TOP, 0, 0, 99, 0},
                 {FRAME_SIDE_LEFT, 0, 0, 0, 49},
                 {FRAME_SIDE_RIGHT, 99, 0, 99, 49},
                 {FRAME_SIDE_BOTTOM, 0, 49, 99, 49}};
    for (const auto& c : cases) {
        std::set<std::pair<int, int>> expect;
        for (int x = c.x0; x <= c.x1; ++x)
            for (int y = c.y0; y <= c.y1; ++y) expect.insert({x, y});
        EXPECT_EQ(Drawn(0, c.side), expect) << c.side;
    }
    EXPECT_TRUE(Drawn(7, 0).empty());
}

TEST(FrameObject, BandsOfTheDoubleAndTripleTypes) {
    // Type 6: 2 dots at the edge, 2 more 4 dots further in.
    EXPECT_EQ(Column(Drawn(6, FRAME_SIDES_ALL), 50), (std::vector<int>{0, 1, 4, 5, 44, 45, 48, 49}));
    // Type 7: 4 dots, then 2 dots 6 further in.
    EXPECT_EQ(Column(Drawn(7, FRAME_SIDES_ALL), 50), (std::vector<int>{0, 1, 2, 3, 6, 7, 42, 43, 46, 47, 48, 49}));
    // Type 8: solid, dotted and solid bands of 2 dots touching each other.
    std::set<std::pair<int, int>> t8 = Drawn(8, FRAME_SIDE_TOP);
    for (int y : {0, 1, 4, 5}) {
        int n = 0;
        for (int x = 0; x < 100; ++x) n += t8.count({x, y}) ? 1 : 0;
        EXPECT_GE(n, 90) << "solid row " << y;
    }
    for (int y : {2, 3}) {
        int n = 0;
        for (int x = 2; x < 98; ++x) n += t8.count({x, y}) ? 1 : 0;
        EXPECT_GT(n, 10) << "dotted row " << y;
        EXPECT_LT(n, 90) << "dotted row " << y;
    }
    EXPECT_EQ(Column(t8, 50).back(), 5);
    // Thick dashed lines have gaps; a type outside the table draws as type 0.
    std::set<std::pair<int, int>> dashed = Drawn(5, FRAME_SIDE_TOP);
    int row0 = 0;
    for (int x = 0; x < 100; ++x) row0 += dashed.count({x, 0}) ? 1 : 0;
    EXPECT_LT(row0, 95);
    EXPECT_EQ(Drawn(9, FRAME_SIDES_ALL), Drawn(0, FRAME_SIDES_ALL));
}

class FrameOnLabel : public ::testing::Test {
protected:
    TestCatalogue catalogue;
    DocumentShell shell;
};

TEST_F(FrameOnLabel, NewFrameCoversThePrintableAreaWithTheDefaultSides) {
    Label label(&shell, nullptr, false);
    FrameObject* frame = static_cast<FrameObject*>(label.AddObject(OBJ_FRAME, nullptr));
    ASSERT_NE(frame, nullptr);
    RECT whole = {0, 0, RELATIVE_UNITS, RELATIVE_UNITS}, printable = {0, 0, label.PrintWidth(), label.PrintHeight()};
    RECT rel = frame->LabelRect();
    EXPECT_TRUE(EqualRect(&rel, &whole));
    EXPECT_TRUE(EqualRect(&frame->device, &printable));
    EXPECT_EQ(frame->Frame()->type, 0u);
    EXPECT_EQ(frame->Frame()->sides, 15u);  // the settings' default: the mask of sides
    EXPECT_EQ(frame->PageProc(), FramePropertiesDlgProc);
    EXPECT_EQ(frame->Header().cbProps, 8u);
    EXPECT_EQ(frame->Header().cbText, 0u);
    // Sides 0: nothing drawn, the object stays.
    frame->Frame()->sides = 0;
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    EXPECT_TRUE(DarkDots(page).empty());
    EXPECT_EQ(label.ObjectCount(), 1);
}

TEST_F(FrameOnLabel, Messages) {
    Label label(&shell, nullptr, false);
    LabelObject* frame = label.AddObject(OBJ_FRAME, nullptr);
    const ContextMenuRow* menu = frame->ContextMenu(nullptr);
    ASSERT_NE(menu, nullptr);
    std::vector<uint32_t> commands;
    for (const ContextMenuRow* r = menu; r->flags != CONTEXT_MENU_END; ++r) {
        commands.push_back(r->command);
        EXPECT_EQ(r->stringId, r->command);
    }
    EXPECT_EQ(commands, (std::vector<uint32_t>{6318, 6301, 6303, 6302}));
    for (int code : {int(OBJMSG_QUERY_EDIT), int(OBJMSG_CREATED), int(OBJMSG_COMMIT), int(OBJMSG_SAVED), 20341})
        EXPECT_EQ(frame->HandleMessage(0, code), 0);
}

}  // namespace
