// The layout of a turned label, one side at a time.
#include "TurnLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// One object along one side.
struct Span {
    int a, b;          // from a to b (exclusive)
    int least, keeps;  // least <= keeps <= size
    int size;          // its size, at most the side's new length
    bool whole;
};

// The size of a span at step t: from 0 up to its least size (t -1 to 0),
// up to what keeps its scale (0 to 1), up to its own size (1 to 2).
int SizeAt(const Span& s, double t) {
    double v;
    if (t <= 0)
        v = s.least * (1 + t);
    else if (t <= 1)
        v = s.least + t * (s.keeps - s.least);
    else
        v = s.keeps + (t - 1) * (s.size - s.keeps);
    return std::max(1, static_cast<int>(v));
}

// Every chain of spans, each apart from and after the one before it, that
// no span can lengthen.
void Chains(const std::vector<std::vector<int>>& after, int at, std::vector<int>* path,
            std::vector<std::vector<int>>* out) {
    path->push_back(at);
    if (after[at].empty()) out->push_back(*path);
    for (int next : after[at]) Chains(after, next, path, out);
    path->pop_back();
}

// The spans laid out in a side of `to` dots that was `from` long.
std::vector<Span> FitSide(std::vector<Span> spans, int from, int to) {
    const int n = static_cast<int>(spans.size());
    for (Span& s : spans) {
        s.b = std::max(s.b, s.a + 1);
        s.size = std::min(s.b - s.a, to);
        s.keeps = std::clamp(s.keeps, 1, s.size);
        s.least = std::clamp(s.least, 1, s.keeps);
    }
    // In the order of their starts; a span is before another when it ends
    // where the other starts or earlier.
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](int i, int j) { return spans[i].a != spans[j].a ? spans[i].a < spans[j].a : i < j; });
    std::vector<std::vector<int>> after(n), before(n);
    for (int x = 0; x < n; ++x)
        for (int y = x + 1; y < n; ++y) {
            const int i = order[x], j = order[y];
            if (spans[i].whole || spans[j].whole || spans[i].b > spans[j].a) continue;
            after[i].push_back(j);
            before[j].push_back(i);
        }
    // Each span takes the step that every chain through it affords.
    std::vector<std::vector<int>> chains;
    std::vector<int> path;
    for (int i = 0; i < n; ++i)
        if (!spans[i].whole && before[i].empty()) Chains(after, i, &path, &chains);
    std::vector<double> step(n, 2.0);
    for (const std::vector<int>& chain : chains) {
        auto fits = [&](double t) {
            long long sum = 0;
            for (int i : chain) sum += SizeAt(spans[i], t);
            return sum <= to;
        };
        double lo = -1, hi = 2;
        if (!fits(hi)) {
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                (fits(mid) ? lo : hi) = mid;
            }
            hi = lo;
        }
        for (int i : chain) step[i] = std::min(step[i], hi);
    }
    std::vector<int> size(n);
    for (int i = 0; i < n; ++i) size[i] = spans[i].whole ? to : SizeAt(spans[i], step[i]);
    // The latest start each span can take with those after it at theirs,
    // then every span as near its centre's place as those before it leave.
    std::vector<int> latest(n), start(n);
    for (int x = n - 1; x >= 0; --x) {
        const int i = order[x];
        latest[i] = to - size[i];
        for (int j : after[i]) latest[i] = std::min(latest[i], latest[j] - size[i]);
    }
    for (int i : order) {
        if (spans[i].whole) {
            start[i] = 0;
            continue;
        }
        int earliest = 0;
        for (int j : before[i]) earliest = std::max(earliest, start[j] + size[j]);
        const double centre = (spans[i].a + spans[i].b) / 2.0 * to / (from > 0 ? from : to);
        const int wanted = static_cast<int>(std::lround(centre - size[i] / 2.0));
        start[i] = std::max(earliest, std::min(wanted, latest[i]));
    }
    for (int i = 0; i < n; ++i) {
        spans[i].a = start[i];
        spans[i].b = start[i] + size[i];
    }
    return spans;
}

}  // namespace

std::vector<RECT> TurnLayout(const std::vector<TurnItem>& items, SIZE from, SIZE to) {
    std::vector<Span> across, down;
    for (const TurnItem& item : items) {
        across.push_back(Span{item.dots.left, item.dots.right, item.least.cx, item.keeps.cx, 0, item.whole});
        down.push_back(Span{item.dots.top, item.dots.bottom, item.least.cy, item.keeps.cy, 0, item.whole});
    }
    across = FitSide(across, from.cx, to.cx);
    down = FitSide(down, from.cy, to.cy);
    std::vector<RECT> out;
    for (size_t i = 0; i < items.size(); ++i) {
        RECT r = {across[i].a, down[i].a, across[i].b, down[i].b};
        const TurnItem& item = items[i];
        const long long w0 = item.dots.right - item.dots.left, h0 = item.dots.bottom - item.dots.top;
        if (item.shape && !item.whole && w0 > 0 && h0 > 0) {
            // Only made smaller, so it stays apart from the others; a dot
            // more than the shape asks, as the stored rectangle may lose one.
            const int w = r.right - r.left, h = r.bottom - r.top;
            const int fitW = static_cast<int>(std::min<long long>(w, (h * w0 + h0 - 1) / h0 + 1));
            const int fitH = static_cast<int>(std::min<long long>(h, (w * h0 + w0 - 1) / w0 + 1));
            if (fitW >= item.least.cx && fitH >= item.least.cy) {
                r.left += (w - fitW) / 2;
                r.right = r.left + fitW;
                r.top += (h - fitH) / 2;
                r.bottom = r.top + fitH;
            }
        }
        out.push_back(r);
    }
    return out;
}
