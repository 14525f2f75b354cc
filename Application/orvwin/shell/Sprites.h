// The credits' sprite scripts: two tracks played side by side, each a start
// record and a list of steps. Pure: the drawing and the waits go through the
// canvas the caller hands in.
#pragma once
#include <cstdint>
#include <vector>

struct SpriteStart {
    int16_t srcX, srcY;
    int16_t unused1, unused2;
    int16_t dstX, dstY;
    int16_t width, height;
};

// Operations below 0 are control steps; 0 and above draw from that image.
enum : int16_t {
    SPRITE_MOVE_DEST = -5,    // destination += (a, b); size = (c, d)
    SPRITE_MOVE_SOURCE = -4,  // source += (a, b); size = (c, d)
    SPRITE_SET_DEST = -3,     // destination = (a, b); size = (c, d)
    SPRITE_SET_SOURCE = -2,   // source = (a, b); size = (c, d)
    SPRITE_END_TURN = -1,
};

struct SpriteStep {
    int16_t a, b, c, d;
    int16_t delay;  // milliseconds, after a drawing step
    int16_t operation;
    int16_t srcXOffset;
    int16_t repeat;  // 0 ends the track
};

struct SpriteTrack {
    SpriteStart start;
    const SpriteStep* steps;
};

class SpriteCanvas {
public:
    virtual ~SpriteCanvas() = default;
    // Copies width x height of sprite image `image` from (sx, sy) to (dx, dy).
    virtual void Draw(int image, int sx, int sy, int dx, int dy, int width, int height) = 0;
    virtual void Wait(int ms) = 0;
    virtual bool Stopped() = 0;
};

// Plays both tracks until each has ended or the canvas is stopped.
void RunSprites(const SpriteTrack& first, const SpriteTrack& second, SpriteCanvas& canvas);

// ---- the credits ------------------------------------------------------------

// One credits entry: two texts (the second may be empty) and how far its
// card travels. The table ends with an entry whose first text is empty.
struct CreditLine {
    const wchar_t* first;
    const wchar_t* second;
    int16_t travel;
};
const CreditLine* CreditLines();

// The images a credits show draws from.
enum : int16_t {
    CREDIT_IMG_BACKGROUND,
    CREDIT_IMG_SC1,
    CREDIT_IMG_SC2,
    CREDIT_IMG_STRIP,
    CREDIT_IMG_SC3,
    CREDIT_IMG_SC4
};
// A card: the strip's rows 6 to 20 (the text's cell and a blank row), from
// the left half of the strip (x 0) or its right half (x 295).
enum { CREDIT_CARD_WIDTH = 295, CREDIT_CARD_ROWS = 15 };

// The two tracks that bring one entry of the table into place in a client
// area `clientBottom` rows high: its card rises from below and comes to rest
// one card or more above the entries of shorter travel, so that no two
// cards overlap; a marker slides in beside it and is wiped as it lands.
struct CreditScript {
    SpriteStart cardStart, markerStart;
    std::vector<SpriteStep> card, marker;
    int restRow;  // the card's top row once in place
};
CreditScript MakeCreditScript(const CreditLine* table, int index, int card, int clientBottom);
