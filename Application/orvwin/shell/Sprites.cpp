#include "Sprites.h"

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

    void Advance() {
        if (--left > 0) return;
        ++step;
        left = step->repeat;
        ended = left <= 0;
    }

    // One turn: control steps at once, then at most one drawing step.
    void Turn(SpriteCanvas& canvas) {
        while (!ended && !canvas.Stopped()) {
            const SpriteStep s = *step;
            Advance();
            switch (s.operation) {
                case SPRITE_MOVE_DEST: dx += s.a, dy += s.b, w = s.c, h = s.d; break;
                case SPRITE_MOVE_SOURCE: sx += s.a, sy += s.b, w = s.c, h = s.d; break;
                case SPRITE_SET_DEST: dx = s.a, dy = s.b, w = s.c, h = s.d; break;
                case SPRITE_SET_SOURCE: sx = s.a, sy = s.b, w = s.c, h = s.d; break;
                case SPRITE_END_TURN: return;
                default:
                    if (s.operation < 0) break;  // unknown control step: skipped
                    canvas.Draw(s.operation, sx + s.srcXOffset, sy, dx, dy, w, h);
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
