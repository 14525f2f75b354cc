// MaxiCode encoder (modes 4 and 5): code sets, message layout, error
// correction and the module grid.
#include "Barcode2DEncoders.h"
#include "Barcode2DTables.h"

namespace bc2d {
namespace {

enum Set { kA, kB, kC, kD, kE };

struct Sets {
    int val[5][256];
    Sets() {
        for (auto& s : val)
            for (int& v : s) v = -1;
        for (int v = 0; v < 64; ++v)
            for (int s = 0; s < 5; ++s)
                if (kMaxiSets[v][s] >= 0 && val[s][kMaxiSets[v][s]] < 0) val[s][kMaxiSets[v][s]] = v;
    }
};
const Sets& Tables() {
    static const Sets s;
    return s;
}

// The set a character is taken from while in set cur.
int SetOf(int c, int cur) {
    if (c == 28 || c == 29 || c == 30 || c == 32) return cur;
    if (c == 13) return cur == kE ? kE : kA;
    if (c == ',' || c == '.' || c == '/' || c == ':') return kA;
    if ((c == '!' || c == ';') && (cur == kD || cur == kE)) return kA;
    if (c == ';' && cur == kC) return kA;
    const Sets& t = Tables();
    for (int s = 0; s < 5; ++s)
        if (t.val[s][c] >= 0) return s;
    return kA;  // every byte is in some set
}

int Val(int set, int c) { return Tables().val[set][c]; }

bool NineDigits(const std::string& d, size_t i) {
    if (i + 9 > d.size()) return false;
    for (size_t j = i; j < i + 9; ++j)
        if (d[j] < '0' || d[j] > '9') return false;
    return true;
}

}  // namespace

int MaxiCodeEncodeText(const std::string& data, std::vector<uint8_t>* out) {
    std::vector<uint8_t>& o = *out;
    o.clear();
    const size_t n = data.size();
    auto at = [&](size_t i) { return (int)(unsigned char)data[i]; };
    auto put = [&](int v) { o.push_back((uint8_t)v); };
    int cur = kA;
    size_t i = 0;

    // Shifts to (or, with four in a row, locks in) set x from the current set.
    auto shiftRun = [&](int x) {
        int shift = 60 + (x - kC);
        size_t cnt = 0;
        while (cnt < 4 && i + cnt < n && SetOf(at(i + cnt), cur) == x) ++cnt;
        if (cnt < 4) {
            for (size_t k = 0; k < cnt; ++k) {
                put(shift);
                put(Val(x, at(i + k)));
            }
        } else {
            put(shift);
            put(shift);
            for (size_t k = 0; k < 4; ++k) put(Val(x, at(i + k)));
            cur = x;
        }
        i += cnt;
    };

    while (i < n) {
        int c = at(i);
        if (NineDigits(data, i)) {
            uint32_t v = 0;
            for (size_t j = i; j < i + 9; ++j) v = v * 10 + (uint32_t)(data[j] - '0');
            put(31);
            for (int s = 24; s >= 0; s -= 6) put((v >> s) & 63);
            i += 9;
            continue;
        }
        int s = SetOf(c, cur);
        if (cur == kA) {
            if (s == kA) {
                put(Val(kA, c));
                ++i;
            } else if (s == kB) {
                bool latch = i + 1 < n && SetOf(at(i + 1), kA) != kA && SetOf(at(i + 1), kB) == kB;
                if (latch) {
                    put(63);
                    put(Val(kB, c));
                    put(Val(kB, at(i + 1)));
                    cur = kB;
                    i += 2;
                } else {
                    put(59);
                    put(Val(kB, c));
                    ++i;
                }
            } else {
                shiftRun(s);
            }
        } else if (cur == kB) {
            if (s == kB) {
                put(Val(kB, c));
                ++i;
            } else if (s == kA) {
                size_t cnt = 0;
                while (cnt < 4 && i + cnt < n && SetOf(at(i + cnt), kB) == kA) ++cnt;
                static const int kShiftA[] = {0, 59, 56, 57, 63};
                put(kShiftA[cnt]);
                for (size_t k = 0; k < cnt; ++k) put(Val(kA, at(i + k)));
                if (cnt == 4) cur = kA;
                i += cnt;
            } else {
                shiftRun(s);
            }
        } else {
            if (s == cur) {
                put(Val(cur, c));
                ++i;
            } else if (s == kA) {
                put(58);
                cur = kA;
            } else if (s == kB) {
                put(63);
                cur = kB;
            } else {
                shiftRun(s);
            }
        }
    }
    // The pad (33) is a character in sets C, D and E: leave a locked set
    // before padding so readers do not take the pads for data.
    if (cur >= kC) put(58);
    return 0;
}

int MaxiCodeEncode(const std::string& data, int mode, MaxiCodeSymbol* out) {
    *out = MaxiCodeSymbol();
    if (mode != 5) mode = 4;
    std::vector<uint8_t> text;
    MaxiCodeEncodeText(data, &text);
    const size_t cap = mode == 4 ? 93 : 77;
    // A closing latch is only needed in front of pads.
    if (text.size() == cap + 1 && text.back() == 58) text.pop_back();
    if (text.size() > cap) return BC2D_ERR_LENGTH;
    out->textCount = (int)text.size();
    text.resize(cap, 33);

    std::vector<uint8_t> primary(10);
    primary[0] = (uint8_t)mode;
    for (int k = 0; k < 9; ++k) primary[k + 1] = text[k];
    std::vector<uint8_t> pec = RsGf2m(primary, 10, 67, 64);
    std::vector<uint8_t>& cw = out->codewords;
    cw = primary;
    cw.insert(cw.end(), pec.begin(), pec.end());

    const int ec = mode == 4 ? 20 : 28;
    std::vector<uint8_t> half[2];
    for (size_t k = 9; k < text.size(); ++k) half[(k - 9) % 2].push_back(text[k]);
    for (auto& h : half) {
        std::vector<uint8_t> e = RsGf2m(h, ec, 67, 64);
        h.insert(h.end(), e.begin(), e.end());
    }
    for (size_t k = 0; k < half[0].size(); ++k) {
        cw.push_back(half[0][k]);
        cw.push_back(half[1][k]);
    }

    for (int r = 0; r < 33; ++r) {
        for (int c = 0; c < 30; ++c) {
            int v = kMaxiMap[r][c];
            if (v >= 0)
                out->grid[r][c] = (cw[v / 6] >> (5 - v % 6)) & 1;
            else
                out->grid[r][c] = v == -2;
        }
    }
    return 0;
}

}  // namespace bc2d
