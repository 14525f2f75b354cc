// Code 128 and GS1-128: code-set choice, codewords and module pattern.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

// Indexed by codeword value, 103 to 105 being the starts in sets A, B and C. A row is 11 modules,
// 1 for dark, plus the terminating NUL.
constexpr char kPatterns[106][12] = {
    "11011001100", "11001101100", "11001100110", "10010011000", "10010001100", "10001001100", "10011001000",
    "10011000100", "10001100100", "11001001000", "11001000100", "11000100100", "10110011100", "10011011100",
    "10011001110", "10111001100", "10011101100", "10011100110", "11001110010", "11001011100", "11001001110",
    "11011100100", "11001110100", "11101101110", "11101001100", "11100101100", "11100100110", "11101100100",
    "11100110100", "11100110010", "11011011000", "11011000110", "11000110110", "10100011000", "10001011000",
    "10001000110", "10110001000", "10001101000", "10001100010", "11010001000", "11000101000", "11000100010",
    "10110111000", "10110001110", "10001101110", "10111011000", "10111000110", "10001110110", "11101110110",
    "11010001110", "11000101110", "11011101000", "11011100010", "11011101110", "11101011000", "11101000110",
    "11100010110", "11101101000", "11101100010", "11100011010", "11101111010", "11001000010", "11110001010",
    "10100110000", "10100001100", "10010110000", "10010000110", "10000101100", "10000100110", "10110010000",
    "10110000100", "10011010000", "10011000010", "10000110100", "10000110010", "11000010010", "11001010000",
    "11110111010", "11000010100", "10001111010", "10100111100", "10010111100", "10010011110", "10111100100",
    "10011110100", "10011110010", "11110100100", "11110010100", "11110010010", "11011011110", "11011110110",
    "11110110110", "10101111000", "10100011110", "10001011110", "10111101000", "10111100010", "11110101000",
    "11110100010", "10111011110", "10111101110", "11101011110", "11110101110", "11010000100", "11010010000",
    "11010011100"};
const char kStop[] = "1100011101011";

// Digits come out of StartClass as kEither; kDigit is set only in Code128Working, once the start
// code is chosen.
enum Class { kEither, kAOnly, kBOnly, kDigit, kFnc1Class };

Class StartClass(int c) {
    if (c == kFnc1) return kFnc1Class;
    if (c >= 32 && c <= 95) return kEither;
    if (c >= 96 && c <= 127) return kBOnly;
    return kAOnly;  // below 32, and bytes from 128 (refused when encoded)
}

bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }

// Fixed-length AIs by their first two digits (GS1 predefined lengths); every
// other element needs an FNC1 when another element follows it.
bool FixedLengthAi(const char* ai, size_t n) {
    static const char kFixed[][3] = {"00", "01", "02", "03", "04", "11", "12", "13", "14", "15", "16",
                                     "17", "18", "19", "20", "31", "32", "33", "34", "35", "36", "41"};
    if (n < 2) return false;
    for (const char* f : kFixed)
        if (ai[0] == f[0] && ai[1] == f[1]) return true;
    return false;
}

}  // namespace

// Drops the parentheses and puts an FNC1 before an AI when the element ahead of it has no
// predefined length: "(10)AB(21)7" gives 10AB, FNC1, 217. Each FNC1 takes the place of a
// parenthesis, so the output is never longer than the data and out needs room for data.size()
// values.
int Gs1Elements(std::string_view data, int* out) {
    int n = 0;
    const char* ai = nullptr;  // the AI being read, inside its parentheses
    size_t aiLength = 0;
    bool inAi = false, haveElement = false, lastFixed = true;
    for (size_t k = 0; k < data.size(); ++k) {
        unsigned char c = data[k];
        if (c == '(') {
            if (haveElement && !lastFixed) out[n++] = kFnc1;
            inAi = true;
            ai = data.data() + k + 1;
            aiLength = 0;
        } else if (c == ')') {
            if (inAi) {
                haveElement = true;
                lastFixed = FixedLengthAi(ai, aiLength);
            }
            inAi = false;
        } else {
            if (inAi) ++aiLength;
            out[n++] = c;
        }
    }
    return n;
}

std::vector<int> Gs1Elements(std::string_view data) {
    std::vector<int> out(data.size());
    out.resize(Gs1Elements(data, out.data()));
    return out;
}

// Turns the data into a start code followed by characters mixed with set changes, shifts and FNC1,
// which Code128Codewords then maps to values. Digits in set C stay two separate entries here.
// Returns the number of entries, or -1 for data longer than the local arrays hold.
int Code128Working(std::string_view data, bool gs1, int* out) {
    if (data.size() > size_t(kCode128MaxData)) return -1;
    int d[kCode128MaxData];
    int n = 0;
    if (gs1) {
        n = Gs1Elements(data, d);
    } else {
        for (unsigned char c : data) d[n++] = c;
    }
    int count = 0;
    if (n == 0) {
        out[count++] = kStartB;
        return count;
    }

    // Start code.
    int start;
    // Four leading digits start in set C. Otherwise the first character that fits only one set
    // decides, so "Ab" starts in B and "AB", which fits both, in A.
    if (n >= 4 && IsDigitChar(d[0]) && IsDigitChar(d[1]) && IsDigitChar(d[2]) && IsDigitChar(d[3])) {
        start = kStartC;
    } else {
        Class first = StartClass(d[0]);
        Class other = kEither;
        for (int i = 0; i < n; ++i) {
            Class k = StartClass(d[i]);
            if (k != kEither && k != kFnc1Class) {
                other = k;
                break;
            }
        }
        if (first == kBOnly || (first == kEither && other == kBOnly))
            start = kStartB;
        else
            start = kStartA;
    }

    // Classes with digits apart.
    Class cls[kCode128MaxData];
    for (int i = 0; i < n; ++i) cls[i] = IsDigitChar(d[i]) ? kDigit : StartClass(d[i]);

    // The first odd run of at least five digits after a non-digit begins in
    // that character's set.
    for (int i = 0; i + 1 < n; ++i) {
        // Giving the first digit to the preceding character's set leaves an even number for set C:
        // "A12345" becomes start A, A, 1, Code C, 2345. Only the first such run is looked at.
        if (cls[i] != kDigit && cls[i] != kFnc1Class && cls[i + 1] == kDigit) {
            int j = i + 1;
            while (j < n && cls[j] == kDigit) ++j;
            int run = j - (i + 1);
            if (run >= 5 && run % 2 == 1) cls[i + 1] = cls[i];
            break;
        }
    }

    // Either-set characters take the set in force.
    Class cur = start == kStartA ? kAOnly : start == kStartB ? kBOnly : kDigit;
    for (int i = 0; i < n; ++i) {
        if (cls[i] == kAOnly || cls[i] == kBOnly)
            cur = cls[i];
        else if (cls[i] == kEither || cls[i] == kFnc1Class) {
            if (cur == kDigit) cur = kBOnly;
            if (cls[i] == kEither) cls[i] = cur;
        }
    }

    // Control codes.
    out[count++] = start;
    char mode = start == kStartA ? 'A' : start == kStartB ? 'B' : 'C';
    int i = 0;
    while (i < n) {
        // FNC1 has the same value in all three sets, so it needs no set change.
        if (cls[i] == kFnc1Class) {
            out[count++] = d[i];
            ++i;
            continue;
        }
        if (mode == 'C') {
            if (cls[i] == kDigit && i + 1 < n && cls[i + 1] == kDigit) {
                out[count++] = d[i];
                out[count++] = d[i + 1];
                i += 2;
                continue;
            }
            Class deciding = cls[i];
            // A lone digit cannot be written in set C, so the class of the character after it
            // picks the set to leave for, which may save a second change. At the end of the data
            // it is A: "12345" becomes start C, 12, 34, Code A, 5.
            if (cls[i] == kDigit) deciding = i + 1 < n ? cls[i + 1] : kAOnly;
            mode = deciding == kAOnly ? 'A' : 'B';
            out[count++] = mode == 'A' ? kCodeA : kCodeB;
            // the character at i is handled in its new set below
        }
        // Looks at the four characters after the current one, which is still written in the old
        // set. Code C and two pairs take three codewords where four single digits would take four.
        bool fourDigits =
            i + 4 < n && cls[i + 1] == kDigit && cls[i + 2] == kDigit && cls[i + 3] == kDigit && cls[i + 4] == kDigit;
        if (fourDigits) {
            out[count++] = d[i];
            out[count++] = kCodeC;
            for (int k = 1; k <= 4; ++k) out[count++] = d[i + k];
            mode = 'C';
            i += 5;
            continue;
        }
        Class other = mode == 'B' ? kAOnly : kBOnly;
        Class own = mode == 'B' ? kBOnly : kAOnly;
        // When the next character needs the other set, a shift covers just that one if the
        // character after it belongs to the current set again; otherwise the set is changed for
        // good. In set B, a, TAB, b uses a shift, while a, TAB, TAB uses Code A. The current
        // character is written first in either case.
        if (i + 1 < n && cls[i + 1] == other) {
            out[count++] = d[i];
            if (i + 2 < n && cls[i + 2] == own) {
                out[count++] = kShift;
            } else {
                out[count++] = mode == 'B' ? kCodeA : kCodeB;
                mode = mode == 'B' ? 'A' : 'B';
            }
            out[count++] = d[i + 1];
            i += 2;
            continue;
        }
        out[count++] = d[i];
        ++i;
    }
    return count;
}

// Maps the working list to codeword values and appends the check word. The first error is the one
// returned, but the loop runs on and still fills cw; only data that is too long returns early,
// with a count of 0.
int Code128Codewords(std::string_view data, bool gs1, int* cw, int* count) {
    int error = kOk;
    int n = 0;
    *count = 0;
    int w[kCode128MaxWork];
    const int wn = Code128Working(data, gs1, w);
    if (wn < 0) return kErrLength;
    int start = w[0];
    char set = start == kStartA ? 'A' : start == kStartB ? 'B' : 'C';
    cw[n++] = start == kStartA ? 103 : start == kStartB ? 104 : 105;
    // GS1-128 is marked by an FNC1 directly after the start code. It comes on top of those between
    // elements and counts in the check sum.
    if (gs1) cw[n++] = 102;
    bool shiftNext = false;
    for (int k = 1; k < wn; ++k) {
        int c = w[k];
        int v;
        char inSet = set;
        // A shift swaps A and B for the next entry only and leaves set as it was.
        if (shiftNext) inSet = set == 'A' ? 'B' : 'A';
        shiftNext = false;
        switch (c) {
            case kCodeA:
                v = 101;
                set = 'A';
                break;
            case kCodeB:
                v = 100;
                set = 'B';
                break;
            case kCodeC:
                v = 99;
                set = 'C';
                break;
            case kShift:
                v = 98;
                shiftNext = true;
                break;
            case kFnc1: v = 102; break;
            default:
                if (inSet == 'C') {
                    if (IsDigitChar(c) && k + 1 < wn && IsDigitChar(w[k + 1])) {
                        // Two digits make one value, so '4' and '7' give 47, and the second entry
                        // is skipped.
                        v = (c - '0') * 10 + (w[k + 1] - '0');
                        ++k;
                    } else {
                        if (error == kOk) error = kErrEmbedded;
                        v = c - 32;
                    }
                } else if (c >= 128 || (inSet == 'A' && c > 95) || (inSet == 'B' && c < 32)) {
                    // No value in this set: bytes from 128, or a character the
                    // set choice left in the other set.
                    if (error == kOk) error = kErrChar;
                    v = 0;
                } else if (c < 32) {
                    // Set A holds the control characters after its 64 printable ones: TAB (9)
                    // becomes 73, while 'A' (65) becomes 33 in A and B alike.
                    v = c + 64;
                } else {
                    v = c - 32;
                }
        }
        // Values index kPatterns, so anything outside its rows is replaced by 0 and reported.
        if (v < 0 || v > 105) {
            if (error == kOk) error = kErrChar;
            v = 0;
        }
        cw[n++] = v;
    }
    // The start code and the codeword after it both have weight 1, later ones 2, 3 and so on. "AB"
    // gives 103 + 33 * 1 + 34 * 2 = 204, and 204 mod 103 is 101.
    long sum = cw[0];
    for (int k = 1; k < n; ++k) sum += long(cw[k]) * long(k);
    cw[n++] = int(sum % 103);
    *count = n;
    return error;
}

Code128Result Code128Codewords(std::string_view data, bool gs1) {
    Code128Result r;
    r.codewords.resize(kCode128MaxWork);
    int n = 0;
    r.error = Code128Codewords(data, gs1, r.codewords.data(), &n);
    r.codewords.resize(n);
    return r;
}

// Builds the module string with a light module at both ends. On an error the pattern stays empty,
// while the text is already set. Widths are final here, so widen is false.
void EncodeCode128(std::string_view data, bool gs1, Encoded* e) {
    e->error = kOk;
    e->widen = false;
    e->text.assign(data);
    e->pattern.clear();
    int cw[kCode128MaxWork];
    int n = 0;
    e->error = Code128Codewords(data, gs1, cw, &n);
    if (e->error) return;
    std::string& p = e->pattern;
    // Every codeword, start and check included, takes 11 modules, and the stop 13: "AB" has 4
    // codewords and so 1 + 44 + 13 + 1 = 59 characters.
    p.resize(1 + 11 * n + 13 + 1);
    char* q = &p[0];
    *q++ = '0';
    for (int k = 0; k < n; ++k, q += 11) std::memcpy(q, kPatterns[cw[k]], 11);
    std::memcpy(q, kStop, 13);
    q[13] = '0';
}

}  // namespace bc1d
