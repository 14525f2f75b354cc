// The credits' sprite engine played against a recording canvas: the turn
// order of the two tracks, control steps, repeat counts, source offsets and
// the stop flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sprites.h"

namespace {

class Recorder : public SpriteCanvas {
public:
    explicit Recorder(int stopAfterWaits) : stopAfter_(stopAfterWaits) {}
    void Draw(int image, int sx, int sy, int dx, int dy, int w, int h) override {
        log += "D" + std::to_string(image) + " " + std::to_string(sx) + "," + std::to_string(sy) + ">" +
               std::to_string(dx) + "," + std::to_string(dy) + " " + std::to_string(w) + "x" + std::to_string(h) + "; ";
    }
    void Wait(int ms) override {
        log += "W" + std::to_string(ms) + "; ";
        ++waits_;
    }
    bool Stopped() override { return stopAfter_ >= 0 && waits_ >= stopAfter_; }
    std::string log;

private:
    int stopAfter_;
    int waits_ = 0;
};

const SpriteStep kEnd = {0, 0, 0, 0, 0, 0, 0, 0};

// Three draws moving right by 4, 10 ms apart.
const SpriteStep kMover[] = {{0, 0, 4, 0, 10, 1, 0, 3}, kEnd};
// Waits one turn, moves its source and destination, draws image 2 with a
// source offset, then draws image 0 once more after a new size.
const SpriteStep kSecond[] = {{0, 0, 0, 0, 0, SPRITE_END_TURN, 0, 1},
                              {5, 6, 7, 8, 0, SPRITE_MOVE_SOURCE, 0, 1},
                              {1, 1, 2, 2, 0, SPRITE_MOVE_DEST, 0, 1},
                              {0, 0, 0, 0, 0, 2, 3, 1},
                              {40, 50, 9, 9, 0, SPRITE_SET_DEST, 0, 1},
                              {20, 30, 9, 9, 0, SPRITE_SET_SOURCE, 0, 1},
                              {0, 0, 0, 0, 5, 0, 0, 1},
                              kEnd};
const SpriteStep kNone[] = {kEnd};

struct Case {
    const char* name;
    const SpriteStep* first;
    const SpriteStep* second;
    int stopAfterWaits;  // -1: never
    const char* expected;
};

const Case kCases[] = {
    {"TracksTakeTurns", kMover, kSecond, -1,
     "D1 0,0>10,20 3x4; W10; "     // first track, turn 1
     "D1 0,0>14,20 3x4; W10; "     // second track ended its turn at once; first, turn 2
     "D2 8,6>2,3 2x2; "            // second: source and destination moved, offset 3
     "D1 0,0>18,20 3x4; W10; "     // first, turn 3
     "D0 20,30>40,50 9x9; W5; "},  // second: set destination and source
    {"AnEmptyTrackLeavesTheOtherAlone", kMover, kNone, -1,
     "D1 0,0>10,20 3x4; W10; D1 0,0>14,20 3x4; W10; D1 0,0>18,20 3x4; W10; "},
    {"BothEmptyDrawNothing", kNone, kNone, -1, ""},
    {"StopEndsAtTheNextStep", kMover, kSecond, 2, "D1 0,0>10,20 3x4; W10; D1 0,0>14,20 3x4; W10; "},
    {"StoppedBeforeTheStartDrawsNothing", kMover, kMover, 0, ""},
};

TEST(CreditsSprites, ScriptsPlayAsWritten) {
    for (const Case& c : kCases) {
        Recorder canvas(c.stopAfterWaits);
        RunSprites({{0, 0, 0, 0, 10, 20, 3, 4}, c.first}, {{0, 0, 0, 0, 1, 2, 3, 4}, c.second}, canvas);
        EXPECT_EQ(canvas.log, c.expected) << c.name;
    }
}

// Where a credits card was drawn last: the place it came to rest.
class CardPlace : public SpriteCanvas {
public:
    void Draw(int image, int, int, int dx, int dy, int w, int h) override {
        if (image == CREDIT_IMG_STRIP) left = dx, top = dy, bottom = dy + h, width = w;
    }
    void Wait(int) override {}
    bool Stopped() override { return false; }
    int left = -1, top = -1, bottom = -1, width = 0;
};

// Every entry of the shipped credits, played through its script, rests
// inside the box, below the entries before it and clear of them, whatever
// the box's height (the designer's About box is 179 rows high in the test
// rig: 110 dialog units of 8-point MS Shell Dlg).
TEST(CreditsSprites, EveryCardRestsApartInsideTheBox) {
    for (int height : {170, 179, 200, 260}) {
        std::vector<CardPlace> rests;
        for (int i = 0; CreditLines()[i].first[0]; ++i) {
            const int card = CreditLines()[i].second[0] ? 0 : CREDIT_CARD_WIDTH;
            const CreditScript script = MakeCreditScript(CreditLines(), i, card, height);
            CardPlace place;
            RunSprites({script.cardStart, script.card.data()}, {script.markerStart, script.marker.data()}, place);
            EXPECT_EQ(script.restRow, place.top) << height << ": entry " << i;
            EXPECT_EQ(0, place.left);
            EXPECT_EQ(CREDIT_CARD_WIDTH, place.width);
            EXPECT_GE(place.top, 0) << height << ": entry " << i;
            EXPECT_LE(place.bottom, height) << height << ": entry " << i;
            if (!rests.empty()) {
                EXPECT_GE(place.top, rests.back().bottom) << height << ": entry " << i << " overlaps the one above";
            }
            rests.push_back(place);
        }
        EXPECT_EQ(9u, rests.size());
    }
}

}  // namespace
