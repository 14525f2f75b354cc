// PDF417 encoder: compaction, codeword sequence, shape and row pattern text.
#include "Barcode2DEncoders.h"
#include "Barcode2DTables.h"

#include <cmath>
#include <cstring>

namespace bc2d {
namespace {

// The text compactor's state between characters. The same value from 0 to 29 means something else
// in each sub-mode, so the state has to change with every latch put out, but not with a shift that
// holds for one character.
enum Sub { kAlpha, kLower, kMixed, kPunct };

// Reverse lookup from a byte to its value in the mixed and punctuation sets, with -1 for bytes a
// set lacks. Negative table entries are skipped, as they would index outside the arrays.
struct TextSets {
    int mixed[256];
    int punct[256];
    TextSets() {
        for (int i = 0; i < 256; ++i) mixed[i] = punct[i] = -1;
        for (int v = 0; v < 30; ++v) {
            if (kPdf417Mixed[v] >= 0) mixed[kPdf417Mixed[v]] = v;
            if (kPdf417Punct[v] >= 0) punct[kPdf417Punct[v]] = v;
        }
    }
};
// Made when the module loads (a static inside a function would be set up
// through the runtime's once-lock, which costs a host a thread-local slot).
const TextSets kTextSets;
const TextSets& Sets() { return kTextSets; }

bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerCh(int c) { return c >= 'a' && c <= 'z'; }

// Works through the data once, looking one character ahead to choose between shift and latch. Data
// must not be empty, because the first byte is read before any length test. No mode codeword is
// put out in front, since a PDF417 reader starts in text compaction, alpha. For example "ab" gives
// the values 27, 0, 1 and the filler 29, which pair into the codewords 810 and 59.
void TextCompact(std::string_view data, std::vector<int>* out) {
    const TextSets& s = Sets();
    const int n = (int)data.size();
    // Sub-mode values pair into codewords as they come; a byte shift always
    // falls between two pairs.
    int count = 0, pending = -1;
    // count is the number of values so far and pending the first half of an open pair, so an odd
    // count means a pair is open. The byte shift code below relies on that parity.
    auto put = [&](int v) {
        ++count;
        if (pending < 0) {
            pending = v;
        } else {
            out->push_back(30 * pending + v);
            pending = -1;
        }
    };
    auto byteAt = [&](int i) { return (int)(unsigned char)data[i]; };

    // The starting sub-mode from the first two characters; a lone character
    // pairs with its terminating NUL, which belongs to every set.
    Sub sub = kAlpha;
    {
        int c0 = byteAt(0), c1 = n > 1 ? byteAt(1) : -1;
        auto inLower = [&](int c) { return c < 0 || IsLowerCh(c) || c == ' '; };
        auto inMixed = [&](int c) { return c < 0 || s.mixed[c] >= 0; };
        auto inPunct = [&](int c) { return c < 0 || c == ' ' || s.punct[c] >= 0; };
        // The tests run in order, so two characters that fit several sets take the first.
        // Punctuation has no direct latch from alpha: 28 goes to mixed and 25 on from there.
        if (inLower(c0) && inLower(c1)) {
            put(27);
            sub = kLower;
        } else if (inMixed(c0) && inMixed(c1)) {
            put(28);
            sub = kMixed;
        } else if (inPunct(c0) && inPunct(c1)) {
            put(28);
            put(25);
            sub = kPunct;
        }
    }

    for (int i = 0; i < n; ++i) {
        int c = byteAt(i);
        int next = i + 1 < n ? byteAt(i + 1) : -1;
        // The end of the data and a space count as punctuation here, so they too select the latch
        // rather than the one-character shift 29.
        bool nextPunct = next < 0 || next == ' ' || s.punct[next] >= 0;
        // Space is 26 in alpha, lower and mixed, so it needs no switch there. Punctuation has no
        // space; the next branch then returns to alpha first.
        if (c == ' ' && sub != kPunct) {
            put(26);
        } else if (IsUpper(c) || c == ' ') {
            int v = c == ' ' ? 26 : c - 'A';
            switch (sub) {
                case kAlpha: put(v); break;
                case kLower:
                    // With lower case or a space to follow, 27 shifts for this capital alone and
                    // sub stays lower. Otherwise 28, 28 passes through mixed and latches alpha.
                    // "aBc" gives 27, 0, 27, 1, 2 and the filler 29.
                    if (next >= 0 && (IsLowerCh(next) || next == ' ')) {
                        put(27);
                        put(v);
                    } else {
                        put(28);
                        put(28);
                        put(v);
                        sub = kAlpha;
                    }
                    break;
                case kMixed:
                    put(28);
                    put(v);
                    sub = kAlpha;
                    break;
                case kPunct:
                    put(29);
                    put(v);
                    sub = kAlpha;
                    break;
            }
        } else if (IsLowerCh(c)) {
            int v = c - 'a';
            switch (sub) {
                case kAlpha:
                case kMixed:
                    put(27);
                    put(v);
                    break;
                case kLower: put(v); break;
                case kPunct:
                    put(29);
                    put(27);
                    put(v);
                    break;
            }
            // Mixed is tried before punctuation, so a character in both tables leaves the
            // punctuation sub-mode even when it could have been written there.
            sub = kLower;
        } else if (s.mixed[c] >= 0) {
            int v = s.mixed[c];
            switch (sub) {
                case kAlpha:
                case kLower:
                    put(28);
                    put(v);
                    break;
                case kMixed: put(v); break;
                case kPunct:
                    put(29);
                    put(28);
                    put(v);
                    break;
            }
            sub = kMixed;
        } else if (s.punct[c] >= 0) {
            int v = s.punct[c];
            switch (sub) {
                case kAlpha:
                case kLower:
                    if (nextPunct) {
                        put(28);
                        put(25);
                        put(v);
                        sub = kPunct;
                    } else {
                        put(29);
                        put(v);
                    }
                    break;
                case kMixed:
                    if (nextPunct) {
                        put(25);
                        put(v);
                        sub = kPunct;
                    } else {
                        put(29);
                        put(v);
                    }
                    break;
                case kPunct: put(v); break;
            }
        } else {
            // A byte no sub-mode holds: shift to byte compaction for one byte,
            // from alpha and on a codeword boundary. From lower and mixed the
            // filler comes after the latches: in front of them it is a shift that
            // swallows the first latch (lower) or turns it into an apostrophe (mixed).
            switch (sub) {
                case kAlpha:
                    if (count % 2) put(29);
                    break;
                case kLower:
                    put(28);
                    put(28);
                    if (count % 2) put(29);
                    break;
                case kMixed:
                    put(28);
                    if (count % 2) put(29);
                    break;
                // The 29 that latches alpha is itself a value, so here the filler is needed when
                // count is even: 4 values become 6, while 5 become 6 with the latch alone.
                case kPunct:
                    if (count % 2 == 0) put(29);
                    put(29);
                    break;
            }
            // These two bypass put and are not counted. An open pair at this point would come out
            // after them and change the order of the text.
            out->push_back(913);
            out->push_back(c);
            sub = kAlpha;
        }
    }
    if (count % 2) put(29);
}

// Six bytes become five base-900 digits, which fits because 900^5 exceeds 2^48; leftover bytes
// take a codeword each. The latch tells the reader which case it has: 924 for whole groups only,
// 901 otherwise. Twelve bytes make 11 codewords, seven make 7.
void ByteCompact(std::string_view data, std::vector<int>* out) {
    const size_t n = data.size();
    out->push_back(n % 6 == 0 ? 924 : 901);
    size_t i = 0;
    for (; i + 6 <= n; i += 6) {
        uint64_t v = 0;
        for (int j = 0; j < 6; ++j) v = (v << 8) | (unsigned char)data[i + j];
        int cw[5];
        // Remainders come out least significant first, hence the fill from the back: a value of
        // 1025 gives 0, 0, 0, 1, 125.
        for (int j = 4; j >= 0; --j) {
            cw[j] = (int)(v % 900);
            v /= 900;
        }
        out->insert(out->end(), cw, cw + 5);
    }
    for (; i < n; ++i) out->push_back((unsigned char)data[i]);
}

// Expects digits only, which Pdf417Compact checks beforehand. The leading 1 preserves leading
// zeros. A full group of 44 digits yields 15 codewords, within the 16 of group. "123" is taken as
// 1123 and gives 1, 223.
void NumericCompact(std::string_view data, std::vector<int>* out) {
    out->push_back(902);
    for (size_t start = 0; start < data.size(); start += 44) {
        // "1" and up to 44 digits, divided by 900 digit by digit until the
        // quotient is below 900; the remainders are the codewords, least
        // significant first.
        char digits[45];
        size_t n = 0;
        digits[n++] = 1;
        for (size_t k = start; k < data.size() && k < start + 44; ++k) digits[n++] = (char)(data[k] - '0');
        int group[16];
        int count = 0;
        for (;;) {
            int top = 0;
            for (size_t k = 0; k < n && k < 3; ++k) top = top * 10 + digits[k];
            if (n <= 3 && top < 900) {
                if (top || count == 0) group[count++] = top;
                break;
            }
            size_t q = 0;
            int rem = 0;
            // Long division in place: q grows by at most one for each digit read, so a write never
            // reaches a digit still unread. Leading zeros of the quotient are dropped, which
            // shortens n for the next round.
            for (size_t k = 0; k < n; ++k) {
                rem = rem * 10 + digits[k];
                if (q || rem / 900) digits[q++] = (char)(rem / 900);
                rem %= 900;
            }
            group[count++] = rem;
            if (q == 0) digits[q++] = 0;
            n = q;
        }
        while (count > 0) out->push_back(group[--count]);
    }
}

// Row count, column count and level are spread over three successive rows, in a different order on
// each side, so either edge carries all of them. Row 4 of 10 with 5 columns at level 2 has 36 on
// the left and 33 on the right. With at most 90 rows and 30 columns the result stays below 900,
// inside the pattern table.
int RowIndicator(int row, int rows, int cols, int level, bool left) {
    int base = 30 * (row / 3);
    switch (row % 3) {
        case 0: return base + (left ? (rows - 1) / 3 : cols - 1);
        case 1: return base + (left ? 3 * level + (rows - 1) % 3 : (rows - 1) / 3);
        default: return base + (left ? cols - 1 : 3 * level + (rows - 1) % 3);
    }
}

// The eight width digits of every codeword's pattern in every cluster.
struct PatternDigits {
    // Plain characters without a terminator, to be copied eight at a time. They are split off once
    // here so that drawing up a row needs no division.
    char d[3][929][8];
    PatternDigits() {
        for (int cluster = 0; cluster < 3; ++cluster)
            for (int codeword = 0; codeword < 929; ++codeword) {
                uint32_t v = kPdf417Patterns[cluster][codeword];
                for (int i = 7; i >= 0; --i) {
                    d[cluster][codeword][i] = (char)('0' + v % 10);
                    v /= 10;
                }
            }
    }
};

const PatternDigits kPatternDigits;

// Neither index is checked: cluster must be 0 to 2 and codeword 0 to 928. The returned pointer is
// where the next piece goes.
char* PutPattern(char* q, int cluster, int codeword) {
    std::memcpy(q, kPatternDigits.d[cluster][codeword], 8);
    return q + 8;
}

char* Put(char* q, const char* s, size_t n) {
    std::memcpy(q, s, n);
    return q + n;
}

}  // namespace

// Compaction 4 is bytes, 5 is digits and any other value is text. The output is cleared first, so
// a refused input leaves it empty. The size limits here only bound the work; whether the codewords
// fit a symbol is decided in Pdf417Encode.
int Pdf417Compact(std::string_view data, int compaction, std::vector<int>* out) {
    out->clear();
    if (compaction == 4) {
        if (data.size() > 1850) return BC2D_ERR_LENGTH;
        ByteCompact(data, out);
    } else if (compaction == 5) {
        if (data.size() > 2725) return BC2D_ERR_LENGTH;
        for (char c : data)
            if (c < '0' || c > '9') return BC2D_ERR_CHAR;
        NumericCompact(data, out);
    } else {
        if (data.size() > 1850) return BC2D_ERR_LENGTH;
        TextCompact(data, out);
    }
    return 0;
}

// Compacts the data, chooses a shape, fills in descriptor, pads, data and check words, then writes
// one line of bar and space widths per row. The result fields are zeroed first, so an error return
// leaves no shape from an earlier symbol.
int Pdf417Encode(std::string_view data, const Pdf417Options& opt, Pdf417Symbol* out) {
    out->codewords.clear();
    out->pattern.clear();
    out->dataCount = out->padCount = out->level = out->columns = out->rows = 0;
    if (data.empty()) return BC2D_ERR_TYPE;
    std::vector<int>& compacted = out->compacted;
    int err = Pdf417Compact(data, opt.compaction, &compacted);
    if (err) return err;
    int level = opt.level < 0 ? 0 : opt.level;
    if (level > 8) return BC2D_ERR_LENGTH;  // beyond the table; also keeps 2^(L+1) in range
    int k = level == 0 ? 2 : 1 << (level + 1);
    // One length descriptor, the data and k check words, where k doubles with each level from 2 at
    // level 0 to 512 at level 8.
    int total = 1 + (int)compacted.size() + k;
    if (total > 927) return BC2D_ERR_LENGTH;

    // One column is only a starting point, used when neither an aspect ratio nor at least 3
    // columns are asked for; above 90 rows it is widened below.
    int cols = 1, rows = total;
    int absCols = opt.columns < 0 ? -opt.columns : opt.columns;
    // An aspect ratio takes precedence over a column count. Every width is tried with the fewest
    // rows that hold the total, and a tie keeps the narrower symbol.
    if (opt.aspectRatio > 0.01f) {
        double best = 1e30;
        for (int c = 1; c <= 30; ++c) {
            int r = (total + c - 1) / c;
            if (r < 3) r = 3;
            if (r > 90) continue;
            double ratio = (double)r * 2 / (17.0 * (c + 4) + 1);  // rows twice a module high
            double d = std::fabs(ratio - opt.aspectRatio);
            if (d < best) {
                best = d;
                cols = c;
                rows = r;
            }
        }
    } else if (absCols >= 3) {
        // The sign of the column count is ignored. Five columns for a total of 23 give 5 rows and
        // 2 pads.
        cols = absCols > 30 ? 30 : absCols;
        rows = (total + cols - 1) / cols;
        if (rows < 3) rows = 3;
    }
    if (rows > 90) {
        rows = 90;
        cols = (total + 89) / 90;
    }
    // The length descriptor counts the pads too and may not exceed 928; near
    // the limit 90 full rows would pad past it, so fewer rows are used then.
    if (cols * rows - k > 928) {
        // Takes the narrowest shape that fits, even against the columns asked for. A total of 927
        // at level 0 starts as 11 by 90; 11 to 14 columns still leave more than 928, and 15
        // columns by 62 rows give exactly 928.
        for (int c = (total + 89) / 90; c <= 30; ++c) {
            int r = (total + c - 1) / c;
            if (r >= 3 && r <= 90 && c * r - k <= 928) {
                cols = c;
                rows = r;
                break;
            }
        }
    }
    int pads = cols * rows - total;
    int dataCount = total - k + pads;
    // The pads stand in front of the data, so they must leave the reader in a mode the data can
    // start from. Text has no latch of its own and depends on 900; digits repeat their own latch
    // 902.
    int padValue = opt.compaction == 5 ? 902 : 900;

    std::vector<int>& cw = out->codewords;
    cw.resize(cols * rows);
    int* w = cw.data();
    *w++ = dataCount;
    for (int i = 0; i < pads; ++i) *w++ = padValue;
    std::memcpy(w, compacted.data(), compacted.size() * sizeof(int));
    w += compacted.size();
    // w now points just behind the dataCount words, at the k places left for the check words. Pads
    // and descriptor must be in place by now, as they are covered too.
    RsGf929(cw.data(), dataCount, k, w);

    out->dataCount = dataCount;
    out->padCount = pads;
    out->level = level;
    out->columns = cols;
    out->rows = rows;
    std::string& p = out->pattern;
    // Start pattern, left indicator and data, then the stop bar alone or right indicator and full
    // stop pattern, and the newline. The loop writes through a bare pointer, so this sum must
    // match it exactly: 3 columns take 58 characters, or 42 truncated.
    const size_t rowLength = 8 + 8 * (cols + 1) + (opt.truncated ? 1 : 8 + 9) + 1;
    p.resize(rows * rowLength);
    char* q = &p[0];
    for (int r = 0; r < rows; ++r) {
        // Neighbouring rows use different pattern sets, which lets a reader notice that its scan
        // line has crossed into another row. RowIndicator picks its fields by the same remainder.
        int cluster = r % 3;
        q = Put(q, "81111113", 8);
        q = PutPattern(q, cluster, RowIndicator(r, rows, cols, level, true));
        for (int c = 0; c < cols; ++c) q = PutPattern(q, cluster, cw[r * cols + c]);
        if (opt.truncated) {
            *q++ = '1';
        } else {
            q = PutPattern(q, cluster, RowIndicator(r, rows, cols, level, false));
            q = Put(q, "711311121", 9);
        }
        *q++ = '\n';
    }
    return 0;
}

}  // namespace bc2d
