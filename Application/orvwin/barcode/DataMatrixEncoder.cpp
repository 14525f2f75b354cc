// Data Matrix ECC 200 encoder: prefixes, encodation with look-ahead, size,
// pads, Reed-Solomon blocks and module placement.
#include "Barcode2DEncoders.h"
#include "Barcode2DTables.h"

#include <cmath>
#include <cstring>

namespace bc2d {
namespace {

// Turns a byte string into a framed module matrix in two stages. DataMatrixEncodeData handles
// prefixes, then Encoder::Run walks the input, asks LookAhead which scheme is cheapest and appends
// codewords to the caller's vector. DataMatrixEncode picks a size from that count, settles an
// EDIFACT ending, pads, adds check words and passes the stream to Placer, whose bits are then
// framed region by region. The fields edifactEnd and singleAt carry an ending that depends on
// spare room from the first stage to the second, so they must be applied before padding.
enum Scheme { kAscii, kC40, kText, kX12, kEdifact, kBase256 };

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsUpperCh(int c) { return c >= 'A' && c <= 'Z'; }
bool C40Native(int c) { return c == ' ' || IsDigit(c) || IsUpperCh(c); }
bool TextNative(int c) { return c == ' ' || IsDigit(c) || (c >= 'a' && c <= 'z'); }
// X12 holds the C40 native characters plus CR, asterisk and greater-than. LookAhead relies on this
// being a superset when it breaks a C40/X12 tie.
bool X12Native(int c) { return c == 13 || c == '*' || c == '>' || C40Native(c); }
// The range stops at 94 because 95 has the low six bits 31, which EDIFACT uses as its unlatch
// value.
bool EdifactNative(int c) { return c >= 32 && c <= 94; }
double RoundUp(double v) { return std::floor(v + 0.9); }

// Indexed by Scheme, so the order must follow the enum. Entry 0 is a filler, since enter returns
// before reading it for ASCII.
const uint8_t kLatch[] = {0, 230, 239, 238, 240, 231};

// Holds a view of the input and a reference to the output, so both must outlive it. Codewords
// already in the output stay in front, which is how a macro prefix gets there.
struct Encoder {
    std::string_view d;
    // When set, byte 232 means the FNC1 codeword instead of an extended character.
    bool fnc1 = false;
    std::vector<uint8_t>& cw;
    // 0 means no special ending, 1 that the data ended on a full EDIFACT group with no unlatch
    // written, 2 that a last single character was written as ASCII with no unlatch before it.
    int edifactEnd = 0;
    // Index in cw of that single ASCII character, or -1; an unlatch may have to be inserted there.
    int singleAt = -1;

    explicit Encoder(std::vector<uint8_t>* out) : cw(*out) {}

    // The cast keeps bytes from 128 up positive; a signed char would break the range tests and
    // table lookups.
    int At(size_t i) const { return (unsigned char)d[i]; }

    // Estimates the codewords each scheme would need from pos on and returns the cheapest. It
    // writes nothing, so Run can call it at each point where a switch is possible. It returns
    // early once one scheme leads clearly, otherwise at the end of the data.
    Scheme LookAhead(size_t pos, Scheme cur) const {
        double ascii, c40, text, x12, edf, b256;
        if (cur == kAscii) {
            // Costs start with the price of getting there: nothing for staying in ASCII, about one
            // codeword for a latch. From another scheme, ASCII costs one for the unlatch and the
            // rest about two, while the current scheme costs nothing.
            ascii = 0;
            c40 = text = x12 = edf = 1;
            b256 = 1.25;
        } else {
            ascii = 1;
            c40 = text = x12 = edf = 2;
            b256 = 2.25;
            switch (cur) {
                case kC40: c40 = 0; break;
                case kText: text = 0; break;
                case kX12: x12 = 0; break;
                case kEdifact: edf = 0; break;
                case kBase256: b256 = 0; break;
                default: break;
            }
        }
        size_t counted = 0;
        for (size_t i = pos;; ++i) {
            if (i >= d.size()) {
                // At the end of the data whole codewords count, so the sums are rounded before
                // comparing. ASCII wins ties; the others need a strict lead, and C40 is what
                // remains.
                ascii = RoundUp(ascii);
                c40 = RoundUp(c40);
                text = RoundUp(text);
                x12 = RoundUp(x12);
                edf = RoundUp(edf);
                b256 = RoundUp(b256);
                if (ascii <= c40 && ascii <= text && ascii <= x12 && ascii <= edf && ascii <= b256) return kAscii;
                if (b256 < ascii && b256 < c40 && b256 < text && b256 < x12 && b256 < edf) return kBase256;
                if (edf < ascii && edf < c40 && edf < text && edf < x12 && edf < b256) return kEdifact;
                if (text < ascii && text < c40 && text < x12 && text < edf && text < b256) return kText;
                if (x12 < ascii && x12 < c40 && x12 < text && x12 < edf && x12 < b256) return kX12;
                return kC40;
            }
            int c = At(i);
            bool ext = c >= 128;
            // Two digits share one ASCII codeword, hence a half each. Another character cannot use
            // an open half, so the sum is rounded up first: "1A" costs 0.5, then 1 + 1 = 2.
            if (IsDigit(c))
                ascii += 0.5;
            else if (ext)
                ascii = std::ceil(ascii) + 2;
            else
                ascii = std::ceil(ascii) + 1;
            // Three values fill two codewords, so a native character costs 2/3, a shifted one 4/3
            // and an extended one up to 8/3. The step 0.666666 is slightly smaller than in Text
            // and X12, so near ties must be compared with a tolerance.
            c40 += C40Native(c) ? 0.666666 : ext ? 2.666667 : 1.333334;
            text += TextNative(c) ? 0.666667 : ext ? 2.666667 : 1.333334;
            x12 += X12Native(c) ? 0.666667 : ext ? 4.333334 : 3.333334;
            edf += EdifactNative(c) ? 0.75 : ext ? 4.25 : 3.75;
            b256 += 1;
            // No early decision is taken before four characters are counted, as shorter samples
            // would cause needless switching.
            if (++counted < 4) continue;
            if (ascii + 1 <= c40 && ascii + 1 <= text && ascii + 1 <= x12 && ascii + 1 <= edf && ascii + 1 <= b256)
                return kAscii;
            if (b256 + 1 <= ascii || (b256 + 1 < c40 && b256 + 1 < text && b256 + 1 < x12 && b256 + 1 < edf))
                return kBase256;
            if (edf + 1 < ascii && edf + 1 < c40 && edf + 1 < text && edf + 1 < x12 && edf + 1 < b256) return kEdifact;
            if (text + 1 < ascii && text + 1 < c40 && text + 1 < x12 && text + 1 < edf && text + 1 < b256) return kText;
            if (x12 + 1 < ascii && x12 + 1 < c40 && x12 + 1 < text && x12 + 1 < edf && x12 + 1 < b256) return kX12;
            if (c40 + 1 < ascii && c40 + 1 < b256 && c40 + 1 < edf && c40 + 1 < text) {
                // C40 and X12 cost the same so far. The text ahead decides: an X12 special
                // character met before one that C40 cannot hold natively selects X12, otherwise
                // C40 is kept.
                if (std::fabs(c40 - x12) < 0.001) {
                    for (size_t j = i + 1; j < d.size(); ++j) {
                        int t = At(j);
                        if (t == 13 || t == '*' || t == '>') return kX12;
                        if (!C40Native(t)) return kC40;
                    }
                    return kC40;
                }
                if (c40 < x12) return kC40;
            }
        }
    }

    // Tells whether the first triplet or group of t can be written at i. X12 needs three native
    // characters; EDIFACT checks up to four and accepts fewer at the end of the data. The
    // remaining schemes can hold whatever comes.
    bool CanStart(Scheme t, size_t i) const {
        if (t == kX12) {
            if (d.size() - i < 3) return false;
            for (size_t j = i; j < i + 3; ++j)
                if (!X12Native(At(j))) return false;
        } else if (t == kEdifact) {
            for (size_t j = i; j < d.size() && j < i + 4; ++j)
                if (!EdifactNative(At(j))) return false;
        }
        return true;
    }

    // One character in ASCII (no digit pairing).
    void AsciiChar(int c) {
        if (fnc1 && c == 232)
            cw.push_back(232);
        else if (c < 128)
            cw.push_back((uint8_t)(c + 1));
        else {
            // Codeword 235 shifts the next one up by 128, so byte 200 becomes 235 and 73, which is
            // 200 - 128 + 1.
            cw.push_back(235);
            cw.push_back((uint8_t)(c - 127));
        }
    }

    // The C40, Text or X12 values of a character, appended at v[*n].
    void Values(int c, Scheme s, int* v, int* n) const {
        if (fnc1 && c == 232 && s != kX12) {
            // Shift 2 followed by value 27 is FNC1 in C40 and Text. X12 has no shifts, so it is
            // left out of this branch.
            v[(*n)++] = 1;
            v[(*n)++] = 27;
            return;
        }
        if (s == kX12) {
            // The last case assumes a capital letter, so the caller must have checked X12Native
            // first. For example, "A" gives 14 and "0" gives 4.
            int x = c == 13 ? 0 : c == '*' ? 1 : c == '>' ? 2 : c == ' ' ? 3 : IsDigit(c) ? c - '0' + 4 : c - 'A' + 14;
            v[(*n)++] = x;
            return;
        }
        if (c >= 128) {
            // Shift 2 and value 30 form the upper shift. The rest is then coded as its 7-bit
            // counterpart, which also keeps the table index below 128.
            v[(*n)++] = 1;
            v[(*n)++] = 30;
            c -= 128;
        }
        int e = s == kC40 ? kDmC40[c] : kDmText[c];
        // Table entries pack the shift set above the low six bits: an entry of 133 gives 133 / 64
        // - 1 = 1 as shift and 133 % 64 = 5 as value.
        if (e >= 64) v[(*n)++] = e / 64 - 1;
        v[(*n)++] = e % 64;
    }

    // Packs three values below 40 into 16 bits. "AIM" is 14, 22, 26, so 22400 + 880 + 26 + 1 =
    // 23307, written as 91 and 11. The largest result is 64000, so the first byte stays at or
    // below 250 and cannot be mistaken for the unlatch 254.
    void Triplet(int a, int b, int c) {
        int v = 1600 * a + 40 * b + c + 1;
        cw.push_back((uint8_t)(v >> 8));
        cw.push_back((uint8_t)(v & 0xFF));
    }

    // Packs four 6-bit values into three codewords, the first value in the top bits.
    void Edifact(const int* v) {
        uint32_t bits = ((uint32_t)(v[0] & 63) << 18) | ((uint32_t)(v[1] & 63) << 12) | ((uint32_t)(v[2] & 63) << 6) |
                        (uint32_t)(v[3] & 63);
        cw.push_back((uint8_t)(bits >> 16));
        cw.push_back((uint8_t)(bits >> 8));
        cw.push_back((uint8_t)bits);
    }

    // Fills in the length reserved at start, then scrambles the field. It must run once, after the
    // last byte of the field has been added.
    void CloseBase256(size_t start) {
        size_t len = cw.size() - start - 1;
        // Lengths from 250 up take two codewords: 300 is stored as 300 / 250 + 249 = 250 and 300 %
        // 250 = 50. The insertion has to precede the scrambling because it moves the data bytes.
        if (len >= 250) {
            cw.insert(cw.begin() + start + 1, (uint8_t)(len % 250));
            cw[start] = (uint8_t)(len / 250 + 249);
        } else {
            cw[start] = (uint8_t)len;
        }
        // The scrambling covers the length too and depends on the one-based position in the whole
        // stream. Nothing may therefore be inserted ahead of this field later.
        for (size_t p = start; p < cw.size(); ++p) {
            int r = (int)((149 * (p + 1)) % 255) + 1;
            cw[p] = (uint8_t)((cw[p] + r) % 256);
        }
    }

    void Run() {
        const size_t n = d.size();
        size_t i = 0;
        Scheme s = kAscii;
        // Values not yet written as a triplet: at most two, and the four of a character.
        int pending[8];
        int pendingCount = 0;
        size_t lastChar = 0;
        size_t fieldStart = 0;
        size_t latchedAt = (size_t)-1;

        // Writes the latch and remembers where it happened. The codeword pushed for Base 256 only
        // reserves space until CloseBase256 knows the length.
        auto enter = [&](Scheme t) {
            s = t;
            if (t == kAscii) return;
            cw.push_back(kLatch[t]);
            latchedAt = i;
            if (t == kBase256) {
                fieldStart = cw.size();
                cw.push_back(0);  // place of the field length
            }
        };
        // Leaves the current scheme for t (written only when t is not ASCII).
        auto leave = [&](Scheme t) {
            // Must be evaluated before i moves on. It is true when no character has been consumed
            // since the latch.
            bool bounce = latchedAt == i;
            if (s == kC40 || s == kText || s == kX12)
                cw.push_back(254);
            else if (s == kEdifact)
                cw.push_back(124);
            else if (s == kBase256)
                CloseBase256(fieldStart);
            s = kAscii;
            // A look-ahead that leaves a scheme at the very character it was
            // latched for would latch it again forever; that character goes in ASCII.
            if (bounce && t != kAscii) t = kAscii;
            if (bounce && i < n) {
                AsciiChar(At(i));
                ++i;
            }
            enter(t);
        };

        while (i < n) {
            int c = At(i);
            switch (s) {
                case kAscii: {
                    // FNC1 is tested first, since AsciiChar and LookAhead would otherwise see it
                    // only after the digit and cost rules.
                    if (fnc1 && c == 232) {
                        cw.push_back(232);
                        ++i;
                    } else if (IsDigit(c) && i + 1 < n && IsDigit(At(i + 1))) {
                        // A digit pair becomes one codeword from 130 to 229: "42" gives 130 + 42 =
                        // 172.
                        cw.push_back((uint8_t)(130 + (c - '0') * 10 + (At(i + 1) - '0')));
                        i += 2;
                    } else {
                        Scheme t = LookAhead(i, kAscii);
                        // X12 and EDIFACT cannot hold every character: a latch whose
                        // first triplet or group would need one is not written.
                        if (!CanStart(t, i)) t = kAscii;
                        if (t == kAscii) {
                            AsciiChar(c);
                            ++i;
                        } else {
                            enter(t);
                        }
                    }
                    break;
                }
                case kC40:
                case kText:
                case kX12: {
                    // The scheme may change only on a triplet boundary; leaving with values
                    // pending would lose them. For X12 the check of three characters here also
                    // covers the next two passes.
                    if (pendingCount == 0) {
                        if (s == kX12) {
                            bool ok = n - i >= 3;
                            for (size_t j = i; ok && j < i + 3; ++j) ok = X12Native(At(j));
                            if (!ok) {
                                // Fewer than three characters, or one X12 cannot hold: back to ASCII.
                                leave(kAscii);
                                break;
                            }
                        }
                        Scheme t = LookAhead(i, s);
                        if (t != s) {
                            leave(t);
                            break;
                        }
                    }
                    Values(c, s, pending, &pendingCount);
                    lastChar = i;
                    ++i;
                    int k = 0;
                    // Writes the full triplets and moves the rest to the front. Two pending values
                    // plus four new ones give two triplets and leave nothing.
                    for (; k + 3 <= pendingCount; k += 3) Triplet(pending[k], pending[k + 1], pending[k + 2]);
                    for (int j = k; j < pendingCount; ++j) pending[j - k] = pending[j];
                    pendingCount -= k;
                    break;
                }
                case kEdifact: {
                    size_t rem = n - i;
                    Scheme t = LookAhead(i, kEdifact);
                    bool ok = true;
                    // One unsuitable character in the next group forces ASCII, even if LookAhead
                    // would stay in EDIFACT.
                    for (size_t j = i; j < n && j < i + 4; ++j) ok = ok && EdifactNative(At(j));
                    if (t != kEdifact || !ok) {
                        leave(ok ? t : kAscii);
                        break;
                    }
                    int v[4] = {0, 0, 0, 0};
                    if (rem >= 4) {
                        for (int j = 0; j < 4; ++j) v[j] = At(i + j);
                        Edifact(v);
                        i += 4;
                        // Whether an unlatch is needed depends on the symbol size, so the choice
                        // is left to DataMatrixEncode.
                        if (i == n) edifactEnd = 1;
                    } else if (rem == 3) {
                        v[0] = At(i);
                        v[1] = At(i + 1);
                        v[2] = At(i + 2);
                        // Value 31 is the unlatch and fits inside this last group, so s returns to
                        // ASCII without a separate codeword.
                        v[3] = 31;
                        Edifact(v);
                        i += 3;
                        s = kAscii;
                    } else if (rem == 2) {
                        v[0] = At(i);
                        v[1] = At(i + 1);
                        v[2] = 31;
                        v[3] = 0;
                        Edifact(v);
                        i += 2;
                        s = kAscii;
                    } else {
                        // Recorded before AsciiChar, so it points at the character itself, the
                        // place where an unlatch would go.
                        singleAt = (int)cw.size();
                        edifactEnd = 2;
                        AsciiChar(c);
                        i += 1;
                        s = kAscii;
                    }
                    break;
                }
                case kBase256: {
                    // FNC1 has no form inside a byte field, so it forces a return to ASCII.
                    Scheme t = (fnc1 && c == 232) ? kAscii : LookAhead(i, kBase256);
                    if (t != kBase256) {
                        leave(t);
                        break;
                    }
                    cw.push_back((uint8_t)c);
                    ++i;
                    break;
                }
            }
        }
        // End of the data in a scheme other than ASCII.
        if (s == kC40 || s == kText) {
            if (pendingCount == 2) {
                // Two values are left: a 0 (shift 1) fills the triplet and adds no character.
                Triplet(pending[0], pending[1], 0);
                cw.push_back(254);
            } else if (pendingCount == 1) {
                cw.push_back(254);
                AsciiChar(At(lastChar));
            } else {
                cw.push_back(254);
            }
        } else if (s == kX12) {
            // X12 takes characters in checked threes, so no value can be pending here.
            cw.push_back(254);
        } else if (s == kBase256) {
            CloseBase256(fieldStart);
        }
    }
};

// Placement of codeword bits into the mapping matrix (ECC 200 annex rule).
struct Placer {
    int nrow, ncol;
    int8_t* m;  // -1 empty, else 0/1
    const uint8_t* cw;
    size_t count;
    // Index of the codeword being placed; Utah and Corner each advance it once. Past count the
    // bits are read as 0.
    size_t next = 0;
    Placer(int r, int c, int8_t* matrix, const uint8_t* w, size_t n) : nrow(r), ncol(c), m(matrix), cw(w), count(n) {
        // Filling with -1 is required: Run uses the sign to tell free modules from placed ones.
        std::memset(m, -1, (size_t)r * c);
    }

    // Places one bit, 0 being the most significant. Negative coordinates wrap to the opposite edge
    // with a shift that depends on the size: for nrow 10, a row of -1 becomes 9 and the column
    // moves by 4 - 14 % 8 = -2. Rows go first, because that shift can make the column negative.
    void Module(int r, int c, int bit) {
        if (r < 0) {
            r += nrow;
            c += 4 - ((nrow + 4) % 8);
        }
        if (c < 0) {
            c += ncol;
            r += 4 - ((ncol + 4) % 8);
        }
        uint8_t v = next < count ? cw[next] : 0;
        m[r * ncol + c] = (v >> (7 - bit)) & 1;
    }
    // Places one codeword in its usual eight-module shape, with (r, c) as the lower right module
    // and bit 7 there.
    void Utah(int r, int c) {
        if (r >= 2 && c >= 2) {
            // Inside the matrix: no wrapping.
            const uint8_t v = next < count ? cw[next] : 0;
            // Points at column c, two rows up. That module, a[0] in the top row, is not part of
            // the shape and must stay untouched.
            int8_t* a = m + (r - 2) * ncol + c;
            a[-2] = (v >> 7) & 1;
            a[-1] = (v >> 6) & 1;
            a += ncol;
            a[-2] = (v >> 5) & 1;
            a[-1] = (v >> 4) & 1;
            a[0] = (v >> 3) & 1;
            a += ncol;
            a[-2] = (v >> 2) & 1;
            a[-1] = (v >> 1) & 1;
            a[0] = v & 1;
            ++next;
            return;
        }
        Module(r - 2, c - 2, 0);
        Module(r - 2, c - 1, 1);
        Module(r - 1, c - 2, 2);
        Module(r - 1, c - 1, 3);
        Module(r - 1, c, 4);
        Module(r, c - 2, 5);
        Module(r, c - 1, 6);
        Module(r, c, 7);
        ++next;
    }
    // Places a codeword split over the corners; the table lists its modules from the highest bit
    // to the lowest.
    void Corner(const int (*pos)[2]) {
        for (int b = 0; b < 8; ++b) Module(pos[b][0], pos[b][1], b);
        ++next;
    }
    // Sweeps the matrix in diagonals, up to the right and then down to the left, skipping anchors
    // that lie outside or are already filled. The order of the sweep assigns codewords to places,
    // so it must not change.
    void Run() {
        int r = 4, c = 0;
        do {
            if (r == nrow && c == 0) {
                const int p[8][2] = {{nrow - 1, 0}, {nrow - 1, 1}, {nrow - 1, 2}, {0, ncol - 2},
                                     {0, ncol - 1}, {1, ncol - 1}, {2, ncol - 1}, {3, ncol - 1}};
                Corner(p);
            }
            if (r == nrow - 2 && c == 0 && ncol % 4) {
                const int p[8][2] = {{nrow - 3, 0}, {nrow - 2, 0}, {nrow - 1, 0}, {0, ncol - 4},
                                     {0, ncol - 3}, {0, ncol - 2}, {0, ncol - 1}, {1, ncol - 1}};
                Corner(p);
            }
            if (r == nrow - 2 && c == 0 && ncol % 8 == 4) {
                const int p[8][2] = {{nrow - 3, 0}, {nrow - 2, 0}, {nrow - 1, 0}, {0, ncol - 2},
                                     {0, ncol - 1}, {1, ncol - 1}, {2, ncol - 1}, {3, ncol - 1}};
                Corner(p);
            }
            if (r == nrow + 4 && c == 2 && ncol % 8 == 0) {
                const int p[8][2] = {{nrow - 1, 0}, {nrow - 1, ncol - 1}, {0, ncol - 3}, {0, ncol - 2},
                                     {0, ncol - 1}, {1, ncol - 3},        {1, ncol - 2}, {1, ncol - 1}};
                Corner(p);
            }
            do {
                if (r < nrow && c >= 0 && m[r * ncol + c] < 0) Utah(r, c);
                r -= 2;
                c += 2;
            } while (r >= 0 && c < ncol);
            r += 1;
            c += 3;
            do {
                if (r >= 0 && c < ncol && m[r * ncol + c] < 0) Utah(r, c);
                r += 2;
                c -= 2;
            } while (r < nrow && c >= 0);
            r += 3;
            c += 1;
        } while (r < nrow || c < ncol);
        // Some sizes leave the lower right 2 x 2 modules free: a 10 x 10 matrix holds 12
        // codewords, or 96 modules, and 4 remain. They get a fixed checker pattern.
        if (m[nrow * ncol - 1] < 0) {
            m[nrow * ncol - 1] = m[(nrow - 1) * ncol - 2] = 1;
            m[nrow * ncol - 2] = m[(nrow - 1) * ncol - 1] = 0;
        }
    }
};

}  // namespace

// Position is one-based in the whole stream. The first pad is a plain 129; later ones are
// scrambled into 1 to 254. Position 5 gives 129 + 239 + 1 = 369, less 254, so 115.
uint8_t DataMatrixPad253(int position, bool first) {
    if (first) return 129;
    int v = 129 + ((149 * position) % 253) + 1;
    if (v > 254) v -= 254;
    return (uint8_t)v;
}

// Fails only if data starting with byte 232 holds nothing else once parentheses are dropped. Empty
// input succeeds with no codewords.
bool DataMatrixEncodeData(std::string_view data, DmEncodation* out) {
    out->cw.clear();
    out->edifactEnd = 0;
    out->singleAt = -1;
    Encoder e(&out->cw);
    e.d = data;
    if (!e.d.empty() && (unsigned char)e.d[0] == 232) {
        e.fnc1 = true;
        std::string& t = out->text;
        t.clear();
        for (char c : e.d)
            if (c != '(' && c != ')') t += c;
        // The view now points into out->text, so that string must stay unchanged until Run has
        // finished.
        e.d = t;
        bool any = false;
        for (char c : e.d) any = any || (unsigned char)c != 232;
        if (!any) return false;
    } else if (e.d.compare(0, 3, "[)>") == 0) {
        ExpandEscapes(e.d, &out->expanded);
        e.d = out->expanded;
        // The literal is split after \x1E because the digits 05 would otherwise be read as part of
        // the hex escape.
        bool m05 = e.d.compare(0, 7,
                               std::string_view("[)>\x1E"
                                                "05\x1D")) == 0;
        bool m06 = e.d.compare(0, 7,
                               std::string_view("[)>\x1E"
                                                "06\x1D")) == 0;
        if (m05 || m06) {
            // One macro codeword replaces the seven-byte header and the trailer. It must be the
            // first codeword, so it is pushed before Run.
            e.cw.push_back(m05 ? 236 : 237);
            std::string_view body = e.d.substr(7);
            std::string& t = out->text;
            t.clear();
            for (char c : body)
                if (!m05 || (c != '(' && c != ')')) t += c;
            // The trailer is 0x1E then 0x04, so it is removed from the back in that order; readers
            // restore it from the macro codeword.
            if (!t.empty() && t.back() == 0x04) t.pop_back();
            if (!t.empty() && t.back() == 0x1E) t.pop_back();
            e.d = t;
        }
    }
    e.Run();
    out->edifactEnd = e.edifactEnd;
    out->singleAt = e.singleAt;
    return true;
}

int DataMatrixEncode(std::string_view data, int shape, int minSize, DataMatrixSymbol* out) {
    // Cleared first, so that after a failure sizeIndex stays -1 and no old symbol remains in
    // modules.
    out->sizeIndex = -1;
    out->rows = out->columns = 0;
    out->encodedCount = 0;
    out->codewords.clear();
    out->modules.clear();
    DmEncodation& enc = out->encodation;
    if (!DataMatrixEncodeData(data, &enc)) return BC2D_ERR_CREATE;
    std::vector<uint8_t>& cw = enc.cw;
    int n = (int)cw.size();
    // Table entries 0 to 23 serve shape 0, entries 24 to 29 the other shape. The search below
    // takes the first entry that fits.
    const int first = shape ? 24 : 0, count = shape ? 6 : 24;
    int idx = -1;
    for (int k = first; k < first + count; ++k)
        if (kDmSizes[k].dataCodewords >= n) {
            idx = k;
            break;
        }
    if (idx < 0) return BC2D_ERR_CREATE;
    // minSize is one-based within the chosen group and can only enlarge the symbol: 5 with shape 0
    // raises index 2 to 4. Values out of range are ignored.
    if (minSize >= 1 && minSize <= count && idx < first + minSize - 1) idx = first + minSize - 1;
    const DmSize& z = kDmSizes[idx];
    const int cap = z.dataCodewords;

    bool padFirst = true;
    if (enc.edifactEnd == 1) {
        if (cap - n == 2) {
            cw.push_back(129);
            cw.push_back(129);
            padFirst = false;
        } else if (cap - n == 1) {
            // A lone unlatch would be read as an ASCII character: a pad ends the data.
            cw.push_back(129);
            padFirst = false;
        } else if (cap - n > 2) {
            // 124 is the unlatch 31 in the top six bits of a codeword, so readers return to ASCII
            // before the pads.
            cw.push_back(124);
        }
    } else if (enc.edifactEnd == 2 && enc.singleAt < cap - 2) {
        // With at most two codewords left after EDIFACT, readers take them as ASCII and no unlatch
        // is needed. For cap 8, singleAt 5 needs one and singleAt 6 does not.
        cw.insert(cw.begin() + enc.singleAt, 124);
    }
    out->encodedCount = (int)cw.size();
    while ((int)cw.size() < cap) {
        cw.push_back(DataMatrixPad253((int)cw.size() + 1, padFirst));
        padFirst = false;
    }

    // Reed-Solomon blocks, interleaved.
    const int blocks = z.blocks, ecb = z.errorPerBlock;
    std::vector<uint8_t>& all = out->codewords;
    all.resize(cap + blocks * ecb);
    std::memcpy(all.data(), cw.data(), cap);
    for (int b = 0; b < blocks; ++b) {
        uint8_t block[256], ec[68];
        int length = 0;
        // Block b takes codewords b, b + blocks and so on. If cap is not a multiple of blocks, the
        // lower blocks get one more.
        for (int i = b; i < cap; i += blocks) block[length++] = cw[i];
        RsDataMatrix(block, length, ecb, ec);
        // 144x144 places the check words of blocks 8 and 9 first in each round,
        // the order readers decode.
        int slot = blocks == 10 ? (b < 8 ? b + 2 : b - 8) : b;
        // Check words are interleaved as well: with 2 blocks, word 3 of block 1 lands at cap + 7.
        for (int j = 0; j < ecb; ++j) all[cap + j * blocks + slot] = ec[j];
    }

    // The mapping matrix joins the insides of all regions without their borders, so codewords can
    // run across region edges.
    const int nrow = z.regionsDown * z.regionRows, ncol = z.regionsAcross * z.regionColumns;
    out->matrix.resize((size_t)nrow * ncol);
    Placer pl(nrow, ncol, out->matrix.data(), all.data(), all.size());
    pl.Run();

    out->sizeIndex = idx;
    out->rows = z.rows;
    out->columns = z.columns;
    out->modules.resize((size_t)z.rows * z.columns);
    // Region by region: solid left column and bottom row, clock on the top
    // row and the right column, the mapping matrix inside.
    const int rr = z.regionRows + 2, rc = z.regionColumns + 2;
    uint8_t* mod = out->modules.data();
    for (int y = 0; y < z.rows; ++y) {
        const int ry = y % rr;
        uint8_t* row = mod + (size_t)y * z.columns;
        if (ry == rr - 1) {
            std::memset(row, 1, z.columns);
            continue;
        }
        for (int x0 = 0, region = 0; x0 < z.columns; x0 += rc, ++region) {
            uint8_t* r = row + x0;
            r[0] = 1;
            if (ry == 0) {
                for (int rx = 1; rx < rc; ++rx) r[rx] = (rx % 2) == 0;
                continue;
            }
            // Skips the border rows of the regions above and the top row of this one. With 14
            // region rows, y = 18 gives region 1 and ry = 2, so matrix row 14 + 2 - 1 = 15.
            const int8_t* src = pl.m + (size_t)((y / rr) * z.regionRows + ry - 1) * ncol + region * z.regionColumns;
            for (int rx = 1; rx < rc - 1; ++rx) r[rx] = src[rx - 1] == 1;
            r[rc - 1] = (ry % 2) == 1;
        }
    }
    return 0;
}

}  // namespace bc2d
