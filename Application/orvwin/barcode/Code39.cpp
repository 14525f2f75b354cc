// Code 39, Interleaved 2 of 5 and Codabar: wide elements written as two
// equal characters, widened later by the ratio.
#include <cstdint>
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

constexpr char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr const char* kCode39Elements[44] = {
    "NNNWWNWNN", "WNNWNNNNW", "NNWWNNNNW", "WNWWNNNNN", "NNNWWNNNW", "WNNWWNNNN", "NNWWWNNNN", "NNNWNNWNW", "WNNWNNWNN",
    "NNWWNNWNN", "WNNNNWNNW", "NNWNNWNNW", "WNWNNWNNN", "NNNNWWNNW", "WNNNWWNNN", "NNWNWWNNN", "NNNNNWWNW", "WNNNNWWNN",
    "NNWNNWWNN", "NNNNWWWNN", "WNNNNNNWW", "NNWNNNNWW", "WNWNNNNWN", "NNNNWNNWW", "WNNNWNNWN", "NNWNWNNWN", "NNNNNNWWW",
    "WNNNNNWWN", "NNWNNNWWN", "NNNNWNWWN", "WWNNNNNNW", "NWWNNNNNW", "WWWNNNNNN", "NWNNWNNNW", "WWNNWNNNN", "NWWNWNNNN",
    "NWNNNNWNW", "WWNNNNWNN", "NWWNNNWNN", "NWNWNWNNN", "NWNWNNNWN", "NWNNNWNWN", "NNNWNWNWN", "NWNNWNWNN"};

constexpr char kCodabarChars[] = "0123456789-$:./+ABCDTN*E";
constexpr const char* kCodabarElements[24] = {"NNNNNWW", "NNNNWWN", "NNNWNNW", "WWNNNNN", "NNWNNWN", "WNNNNWN",
                                              "NWNNNNW", "NWNNWNN", "NWWNNNN", "WNNWNNN", "NNNWWNN", "NNWWNNN",
                                              "WNNNWNW", "WNWNWNN", "WNWNNNW", "NNWNWNW", "NNWWNWN", "NWNWNNW",
                                              "NNNWNWW", "NNNWWWN", "NNWWNWN", "NWNWNNW", "NNNWNWW", "NNNWWWN"};

constexpr const char* kItfElements[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                          "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// A character's modules: its elements, alternately dark and light and dark
// first, a wide one as two characters, then the light gap after it.
struct Modules {
    char m[16];
    int n;
};
template <int N>
struct ModuleTable {
    Modules c[N];
};
template <int N>
constexpr ModuleTable<N> MakeModules(const char* const (&elements)[N]) {
    ModuleTable<N> t{};
    for (int v = 0; v < N; ++v) {
        int n = 0;
        for (int k = 0; elements[v][k]; ++k) {
            char colour = (k % 2 == 0) ? '1' : '0';
            t.c[v].m[n++] = colour;
            if (elements[v][k] == 'W') t.c[v].m[n++] = colour;
        }
        t.c[v].m[n++] = '0';
        t.c[v].n = n;
    }
    return t;
}
constexpr ModuleTable<44> kCode39Modules = MakeModules(kCode39Elements);
constexpr ModuleTable<24> kCodabarModules = MakeModules(kCodabarElements);

// Code 39 characters with their elements already at the widths of a ratio
// (narrow and wide modules), the gap after each narrow.
struct WideModules {
    char m[32];
    int n;
};
struct WideTable {
    WideModules c[44];
};
constexpr WideTable MakeWide(int narrow, int wide) {
    WideTable t{};
    for (int v = 0; v < 44; ++v) {
        int n = 0;
        for (int k = 0; kCode39Elements[v][k]; ++k)
            for (int w = kCode39Elements[v][k] == 'W' ? wide : narrow; w > 0; --w) t.c[v].m[n++] = k % 2 ? '0' : '1';
        for (int w = narrow; w > 0; --w) t.c[v].m[n++] = '0';
        t.c[v].n = n;
    }
    return t;
}
constexpr WideTable kCode39Wide[3] = {MakeWide(1, 2), MakeWide(2, 5), MakeWide(1, 3)};

// Value of every byte in a character table, -1 where it has none (NUL too).
struct CharIndex {
    signed char v[256];
};
constexpr CharIndex MakeIndex(const char* chars) {
    CharIndex t{};
    for (int c = 0; c < 256; ++c) t.v[c] = -1;
    for (int k = 0; chars[k]; ++k) t.v[(unsigned char)chars[k]] = (signed char)k;
    return t;
}
constexpr CharIndex kCode39Index = MakeIndex(kCode39Chars);
constexpr CharIndex kCodabarIndex = MakeIndex(kCodabarChars);

bool IsCodabarStartStop(unsigned char c) { return kCodabarIndex.v[c] >= 16; }

char* Put(char* q, const Modules& m) {
    std::memcpy(q, m.m, m.n);
    return q + m.n;
}

}  // namespace

void EncodeCode39(std::string_view data, Encoded* e) {
    e->error = kOk;
    e->widen = true;
    e->text.assign(data);
    e->pattern.clear();
    const Modules& star = kCode39Modules.c[43];
    size_t n = 1 + 2 * star.n;
    for (unsigned char c : data) {
        int v = kCode39Index.v[c];
        // An asterisk inside the data would read as the stop character.
        if (v < 0 || v == 43) {
            e->error = kErrChar;
            return;
        }
        n += kCode39Modules.c[v].n;
    }
    std::string& p = e->pattern;
    p.resize(n);
    char* q = &p[0];
    *q++ = '0';
    q = Put(q, star);
    for (unsigned char c : data) q = Put(q, kCode39Modules.c[kCode39Index.v[c]]);
    Put(q, star);
}

void EncodeCode39Wide(std::string_view data, int ratio, bool* twoHalf, Encoded* e) {
    ratio = NormaliseRatio(ratio);
    const int widths = ratio >= 27 ? 2 : ratio >= 24 ? 1 : 0;
    const WideTable& table = kCode39Wide[widths];
    const int narrow = widths == 1 ? 2 : 1;
    e->error = kOk;
    e->widen = true;
    e->text.assign(data);
    e->pattern.clear();
    const WideModules& star = table.c[43];
    size_t n = narrow + 2 * star.n;
    for (unsigned char c : data) {
        int v = kCode39Index.v[c];
        // An asterisk inside the data would read as the stop character.
        if (v < 0 || v == 43) {
            e->error = kErrChar;
            return;
        }
        n += table.c[v].n;
    }
    std::string& p = e->pattern;
    p.resize(n);
    char* q = &p[0];
    for (int k = 0; k < narrow; ++k) *q++ = '0';
    auto put = [&q](const WideModules& m) {
        std::memcpy(q, m.m, m.n);
        q += m.n;
    };
    put(star);
    for (unsigned char c : data) put(table.c[kCode39Index.v[c]]);
    put(star);
    if (twoHalf && widths == 1) *twoHalf = true;
}

void EncodeItf(std::string_view data, Encoded* e) {
    e->error = kOk;
    e->widen = true;
    e->text.clear();
    e->pattern.clear();
    size_t count = 0;
    for (unsigned char c : data) {
        if (c >= '0' && c <= '9') e->text += char(c);
        // Blanks are left out before pairing, so none can swallow the digit
        // paired with it.
        if (c != ' ') {
            if (c < '0' || c > '9') {
                e->error = kErrChar;
                continue;
            }
            ++count;
        }
    }
    if (e->error) return;
    std::string& p = e->pattern;
    p.resize(10 + 14 * ((count + 1) / 2));
    char* q = &p[0];
    q = static_cast<char*>(std::memcpy(q, "01010", 5)) + 5;
    // An odd count pairs a leading zero with the first digit.
    int pending = count % 2 ? '0' : -1;
    for (unsigned char c : data) {
        if (c == ' ') continue;
        if (pending < 0) {
            pending = c;
            continue;
        }
        const char* bars = kItfElements[pending - '0'];
        const char* spaces = kItfElements[c - '0'];
        for (int j = 0; j < 5; ++j) {
            *q++ = '1';
            if (bars[j] == 'W') *q++ = '1';
            *q++ = '0';
            if (spaces[j] == 'W') *q++ = '0';
        }
        pending = -1;
    }
    q = static_cast<char*>(std::memcpy(q, "11010", 5)) + 5;
    p.resize(q - p.data());
}

void EncodeCodabar(std::string_view data, Encoded* e) {
    e->error = kOk;
    e->widen = true;
    e->text.assign(data);
    e->pattern.clear();
    // The characters other than blanks, first to last.
    size_t first = std::string_view::npos, last = 0, count = 0;
    for (size_t k = 0; k < data.size(); ++k) {
        if (data[k] == ' ') continue;
        if (first == std::string_view::npos) first = k;
        last = k;
        ++count;
    }
    // Start and stop letters typed at both ends are the symbol's own; one
    // anywhere else cannot be read back as data.
    const bool own = count >= 2 && IsCodabarStartStop(data[first]) && IsCodabarStartStop(data[last]);
    size_t n = own ? 0 : kCodabarModules.c[16].n + kCodabarModules.c[18].n;
    for (size_t k = 0; k < data.size(); ++k) {
        unsigned char c = data[k];
        if (c == ' ') continue;
        int v = kCodabarIndex.v[c];
        if (v < 0 || (v >= 16 && !(own && (k == first || k == last)))) {
            e->error = kErrChar;
            return;
        }
        n += kCodabarModules.c[v].n;
    }
    std::string& p = e->pattern;
    p.resize(n);
    char* q = &p[0];
    if (!own) q = Put(q, kCodabarModules.c[16]);  // A
    for (unsigned char c : data)
        if (c != ' ') q = Put(q, kCodabarModules.c[kCodabarIndex.v[c]]);
    if (!own) Put(q, kCodabarModules.c[18]);  // C
}

int NormaliseRatio(int ratio) {
    if (ratio < 20) return 20;
    if (ratio > 30) return 30;
    return ratio;
}

void WidenPattern(std::string_view pattern, int ratio, bool* twoHalf, std::string* out) {
    int narrow = 1, wide = 2;
    if (ratio >= 27) {
        narrow = 1;
        wide = 3;
    } else if (ratio >= 24) {
        narrow = 2;
        wide = 5;
        if (twoHalf) *twoHalf = true;
    }
    // Two equal characters become a wide run and a single one a narrow run,
    // taken from the left: a run of n characters so gives n / 2 wide ones and
    // n % 2 narrow ones. Each is written as a whole word of the character,
    // hence the room of eight more.
    out->resize(pattern.size() * 5 / 2 + 8);
    char* q = &(*out)[0];
    const char* s = pattern.data();
    const size_t n = pattern.size();
    for (size_t i = 0; i < n;) {
        const char c = s[i];
        const uint64_t word = 0x0101010101010101ull * (unsigned char)c;
        std::memcpy(q, &word, 8);
        if (i + 1 < n && s[i + 1] == c) {
            q += wide;
            i += 2;
        } else {
            q += narrow;
            i += 1;
        }
    }
    out->resize(q - out->data());
}

std::string WidenPattern(std::string_view pattern, int ratio, bool* twoHalf) {
    std::string out;
    WidenPattern(pattern, ratio, twoHalf, &out);
    return out;
}

}  // namespace bc1d
