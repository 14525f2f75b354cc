// MaxiCode encoder (modes 4 and 5): code sets, message layout, error
// correction and the module grid.
#include "Barcode2DEncoders.h"
#include "Barcode2DTables.h"

#include <cstring>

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
// Made when the module loads (a static inside a function would be set up
// through the runtime's once-lock, which costs a host a thread-local slot).
const Sets kSets;
const Sets& Tables() { return kSets; }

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

// The codeword and bit shift of every module of the grid, from the module
// map: kLight and kDark for the modules that are not data.
constexpr int kLight = 144, kDark = 145;
struct Placement {
    uint8_t word[33 * 30];
    uint8_t shift[33 * 30];
    Placement() {
        for (int i = 0; i < 33 * 30; ++i) {
            const int v = kMaxiMap[i / 30][i % 30];
            word[i] = (uint8_t)(v >= 0 ? v / 6 : v == -2 ? kDark : kLight);
            shift[i] = (uint8_t)(v >= 0 ? 5 - v % 6 : 0);
        }
    }
};
const Placement kPlacement;
const Placement& Places() { return kPlacement; }

bool NineDigits(std::string_view d, size_t i) {
    if (i + 9 > d.size()) return false;
    for (size_t j = i; j < i + 9; ++j)
        if (d[j] < '0' || d[j] > '9') return false;
    return true;
}

}  // namespace

int MaxiCodeEncodeText(std::string_view data, std::vector<uint8_t>* out) {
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

int MaxiCodeEncode(std::string_view data, int mode, MaxiCodeSymbol* out) {
    out->textCount = 0;
    out->codewords.clear();
    if (mode != 5) mode = 4;
    std::vector<uint8_t>& text = out->text;
    MaxiCodeEncodeText(data, &text);
    const size_t cap = mode == 4 ? 93 : 77;
    // A closing latch is only needed in front of pads.
    if (text.size() == cap + 1 && text.back() == 58) text.pop_back();
    if (text.size() > cap) {
        std::memset(out->grid, 0, sizeof out->grid);
        return BC2D_ERR_LENGTH;
    }
    out->textCount = (int)text.size();
    text.resize(cap, 33);

    // Primary message: the mode and the first nine text codewords, and its
    // check words.
    std::vector<uint8_t>& cw = out->codewords;
    cw.resize(144);
    cw[0] = (uint8_t)mode;
    for (int k = 0; k < 9; ++k) cw[k + 1] = text[k];
    RsMaxiCode(cw.data(), 10, 10, cw.data() + 10);

    // Secondary message: the rest in two halves, alternately, each with its
    // own check words, interleaved again codeword by codeword.
    const int ec = mode == 4 ? 20 : 28;
    uint8_t half[2][42 + 28];
    int length = 0;
    for (size_t k = 9; k < text.size(); k += 2, ++length) {
        half[0][length] = text[k];
        half[1][length] = text[k + 1];
    }
    for (auto& h : half) RsMaxiCode(h, length, ec, h + length);
    uint8_t* w = cw.data() + 20;
    for (int k = 0; k < length + ec; ++k) {
        *w++ = half[0][k];
        *w++ = half[1][k];
    }

    // Every module from its codeword and bit; the fixed ones read a word of
    // their own after the 144.
    const Placement& place = Places();
    uint8_t words[146];
    std::memcpy(words, cw.data(), 144);
    words[kLight] = 0;
    words[kDark] = 1;
    uint8_t* g = &out->grid[0][0];
    for (int i = 0; i < 33 * 30; ++i) g[i] = (words[place.word[i]] >> place.shift[i]) & 1;
    return 0;
}

}  // namespace bc2d
