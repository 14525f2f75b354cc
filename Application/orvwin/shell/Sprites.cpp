/*
 * Plays two sprite tracks by turns on a canvas the caller supplies, and builds the track pair that
 * raises one credits card. Each track walks its step list with its own source, destination and
 * size, and the tracks share only the canvas. A script's step lists must outlive the run, because
 * playback reads them through pointers.
 */
#include "Sprites.h"

#include <algorithm>
#include <climits>

namespace {

struct TrackState {
    const SpriteStep* step;
    int left;  // executions left of the current step
    int sx, sy, dx, dy, w, h;
    bool ended;

    explicit TrackState(const SpriteTrack& t)
        : step(t.steps),
          left(t.steps ? t.steps->repeat : 0),
          sx(t.start.srcX),
          sy(t.start.srcY),
          dx(t.start.dstX),
          dy(t.start.dstY),
          w(t.start.width),
          h(t.start.height),
          ended(!t.steps || t.steps->repeat <= 0) {}

    // Runs before the current step is carried out, so step and left already describe the next
    // execution. A repeat of 0 or less ends the track, and the pointer never moves beyond that
    // step.
    void Advance() {
        if (--left > 0) return;
        ++step;
        left = step->repeat;
        ended = left <= 0;
    }

    // One turn: control steps at once, then at most one drawing step.
    void Turn(SpriteCanvas& canvas) {
        while (!ended && !canvas.Stopped()) {
            // Copied because Advance may move the pointer to the next step.
            const SpriteStep s = *step;
            Advance();
            switch (s.operation) {
                case SPRITE_MOVE_DEST: dx += s.a, dy += s.b, w = s.c, h = s.d; break;
                case SPRITE_MOVE_SOURCE: sx += s.a, sy += s.b, w = s.c, h = s.d; break;
                case SPRITE_SET_DEST: dx = s.a, dy = s.b, w = s.c, h = s.d; break;
                case SPRITE_SET_SOURCE: sx = s.a, sy = s.b, w = s.c, h = s.d; break;
                // Repeated n times, this idles the track for n turns while the other goes on
                // drawing.
                case SPRITE_END_TURN: return;
                default:
                    if (s.operation < 0) break;  // unknown control step: skipped
                    canvas.Draw(s.operation, sx + s.srcXOffset, sy, dx, dy, w, h);
                    // Moves after drawing, so the first draw lands at the start position; here c
                    // and d move the destination, not set the size.
                    sx += s.a, sy += s.b, dx += s.c, dy += s.d;
                    if (s.delay > 0) canvas.Wait(s.delay);
                    return;
            }
        }
    }
};

}  // namespace

void RunSprites(const SpriteTrack& first, const SpriteTrack& second, SpriteCanvas& canvas) {
    TrackState tracks[2] = {TrackState(first), TrackState(second)};
    while ((!tracks[0].ended || !tracks[1].ended) && !canvas.Stopped())
        for (TrackState& t : tracks) t.Turn(canvas);
}

namespace {

const CreditLine kCredits[] = {
    {L"Design", L"The label team", 108},     {L"Designer", L"The shell team", 92},
    {L"Printing", L"The print team", 81},    {L"Bar codes", L"The symbology team", 70},
    {L"Library", L"The storage team", 59},   {L"Capture", L"The capture team", 48},
    {L"Testing", L"The test team", 37},      {L"Languages", L"The translators", 24},
    {L"Thank you for choosing us", L"", 13}, {L"", L"", 0},
};

}  // namespace

const CreditLine* CreditLines() { return kCredits; }

CreditScript MakeCreditScript(const CreditLine* table, int index, int card, int clientBottom) {
    // The shortest travel rests that far above the bottom; travel values the
    // table holds apart by its smallest step rest a whole card apart.
    int least = INT_MAX, step = INT_MAX;
    for (int i = 0; table[i].first[0]; ++i) {
        least = std::min(least, static_cast<int>(table[i].travel));
        for (int j = 0; table[j].first[0]; ++j)
            if (table[j].travel > table[i].travel) step = std::min(step, table[j].travel - table[i].travel);
    }
    if (step == INT_MAX) step = CREDIT_CARD_ROWS;
    const int scaled = (table[index].travel - least) * CREDIT_CARD_ROWS;
    // Rounding up keeps neighbours at least a card apart. In kCredits least is 13 and step 11:
    // travel 24 gives 13 + 165 / 11 = 28, travel 37 gives 13 + 32 + 1 = 46.
    const int above = least + scaled / step + (scaled % step ? 1 : 0);
    const int16_t rest = static_cast<int16_t>(std::max(0, clientBottom - CREDIT_CARD_ROWS - above));
    const int16_t rise = static_cast<int16_t>(clientBottom - rest);
    const int16_t markerY = static_cast<int16_t>(rest - 6);
    CreditScript s;
    s.restRow = rest;
    const int16_t below = static_cast<int16_t>(clientBottom - 1);
    // Starting at clientBottom - 1 and rising one row after each draw, the last of rise draws
    // falls exactly on rest.
    s.cardStart = {0, 6, 0, 0, 0, below, CREDIT_CARD_WIDTH, CREDIT_CARD_ROWS};
    // The card moves up a row at a time; its blank last row wipes the row it
    // leaves.
    s.card = {{0, 0, 0, -1, 6, CREDIT_IMG_STRIP, static_cast<int16_t>(card), rise}, {0, 0, 0, 0, 0, 0, 0, 0}};
    s.markerStart = {0, 0, 0, 0, -7, markerY, 8, 26};
    // Eight draws, rise - 10 idle turns and the wipe put the wipe on turn rise - 1, one before the
    // card's last draw: for rise 43, 8 + 33 + 1 = 42.
    s.marker = {{0, 0, 1, 0, 6, CREDIT_IMG_SC3, 0, 8},
                {0, 0, 0, 0, 0, SPRITE_END_TURN, 0, static_cast<int16_t>(rise > 10 ? rise - 10 : 1)},
                {0, markerY, 8, 26, 0, SPRITE_SET_DEST, 0, 1},  // wipe the marker just before the card lands
                {0, 0, 0, 0, 0, CREDIT_IMG_SC4, 0, 1},
                {0, 0, 0, 0, 0, 0, 0, 0}};
    return s;
}
