// Code 128 and GS1-128: code-set choice, codewords and module pattern.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

const char* const kPatterns[106] = {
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
bool FixedLengthAi(const std::string& ai) {
    static const char* const kFixed[] = {"00", "01", "02", "03", "04", "11", "12", "13", "14", "15", "16",
                                         "17", "18", "19", "20", "31", "32", "33", "34", "35", "36", "41"};
    if (ai.size() < 2) return false;
    for (const char* f : kFixed)
        if (ai.compare(0, 2, f) == 0) return true;
    return false;
}

}  // namespace

std::vector<int> Gs1Elements(const std::string& data) {
    std::vector<int> out;
    std::string ai;
    bool inAi = false, haveElement = false, lastFixed = true;
    for (unsigned char c : data) {
        if (c == '(') {
            if (haveElement && !lastFixed) out.push_back(kFnc1);
            inAi = true;
            ai.clear();
        } else if (c == ')') {
            if (inAi) {
                haveElement = true;
                lastFixed = FixedLengthAi(ai);
            }
            inAi = false;
        } else {
            if (inAi) ai += char(c);
            out.push_back(c);
        }
    }
    return out;
}

std::vector<int> Code128Working(const std::string& data, bool gs1) {
    std::vector<int> d;
    if (gs1)
        d = Gs1Elements(data);
    else
        d.assign(data.begin(), data.end());
    for (int& c : d)
        if (c < 0x100) c &= 0xFF;
    const size_t n = d.size();
    std::vector<int> out;
    if (n == 0) {
        out.push_back(kStartB);
        return out;
    }

    // Start code.
    int start;
    if (n >= 4 && IsDigitChar(d[0]) && IsDigitChar(d[1]) && IsDigitChar(d[2]) && IsDigitChar(d[3])) {
        start = kStartC;
    } else {
        Class first = StartClass(d[0]);
        Class other = kEither;
        for (int c : d) {
            Class k = StartClass(c);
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
    std::vector<Class> cls(n);
    for (size_t i = 0; i < n; ++i) cls[i] = IsDigitChar(d[i]) ? kDigit : StartClass(d[i]);

    // The first odd run of at least five digits after a non-digit begins in
    // that character's set.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (cls[i] != kDigit && cls[i] != kFnc1Class && cls[i + 1] == kDigit) {
            size_t j = i + 1;
            while (j < n && cls[j] == kDigit) ++j;
            size_t run = j - (i + 1);
            if (run >= 5 && run % 2 == 1) cls[i + 1] = cls[i];
            break;
        }
    }

    // Either-set characters take the set in force.
    Class cur = start == kStartA ? kAOnly : start == kStartB ? kBOnly : kDigit;
    for (size_t i = 0; i < n; ++i) {
        if (cls[i] == kAOnly || cls[i] == kBOnly)
            cur = cls[i];
        else if (cls[i] == kEither || cls[i] == kFnc1Class) {
            if (cur == kDigit) cur = kBOnly;
            if (cls[i] == kEither) cls[i] = cur;
        }
    }

    // Control codes.
    out.push_back(start);
    char mode = start == kStartA ? 'A' : start == kStartB ? 'B' : 'C';
    size_t i = 0;
    while (i < n) {
        if (cls[i] == kFnc1Class) {
            out.push_back(d[i]);
            ++i;
            continue;
        }
        if (mode == 'C') {
            if (cls[i] == kDigit && i + 1 < n && cls[i + 1] == kDigit) {
                out.push_back(d[i]);
                out.push_back(d[i + 1]);
                i += 2;
                continue;
            }
            Class deciding = cls[i];
            if (cls[i] == kDigit) deciding = i + 1 < n ? cls[i + 1] : kAOnly;
            mode = deciding == kAOnly ? 'A' : 'B';
            out.push_back(mode == 'A' ? kCodeA : kCodeB);
            // the character at i is handled in its new set below
        }
        bool fourDigits =
            i + 4 < n && cls[i + 1] == kDigit && cls[i + 2] == kDigit && cls[i + 3] == kDigit && cls[i + 4] == kDigit;
        if (fourDigits) {
            out.push_back(d[i]);
            out.push_back(kCodeC);
            for (size_t k = 1; k <= 4; ++k) out.push_back(d[i + k]);
            mode = 'C';
            i += 5;
            continue;
        }
        Class other = mode == 'B' ? kAOnly : kBOnly;
        Class own = mode == 'B' ? kBOnly : kAOnly;
        if (i + 1 < n && cls[i + 1] == other) {
            out.push_back(d[i]);
            if (i + 2 < n && cls[i + 2] == own) {
                out.push_back(kShift);
            } else {
                out.push_back(mode == 'B' ? kCodeA : kCodeB);
                mode = mode == 'B' ? 'A' : 'B';
            }
            out.push_back(d[i + 1]);
            i += 2;
            continue;
        }
        out.push_back(d[i]);
        ++i;
    }
    return out;
}

Code128Result Code128Codewords(const std::string& data, bool gs1) {
    Code128Result r;
    std::vector<int> w = Code128Working(data, gs1);
    int start = w[0];
    char set = start == kStartA ? 'A' : start == kStartB ? 'B' : 'C';
    r.codewords.push_back(start == kStartA ? 103 : start == kStartB ? 104 : 105);
    if (gs1) r.codewords.push_back(102);
    bool shiftNext = false;
    for (size_t k = 1; k < w.size(); ++k) {
        int c = w[k];
        int v;
        char inSet = set;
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
                    if (IsDigitChar(c) && k + 1 < w.size() && IsDigitChar(w[k + 1])) {
                        v = (c - '0') * 10 + (w[k + 1] - '0');
                        ++k;
                    } else {
                        if (r.error == kOk) r.error = kErrEmbedded;
                        v = c - 32;
                    }
                } else if (c >= 128 || (inSet == 'A' && c > 95) || (inSet == 'B' && c < 32)) {
                    // No value in this set: bytes from 128, or a character the
                    // set choice left in the other set.
                    if (r.error == kOk) r.error = kErrChar;
                    v = 0;
                } else if (c < 32) {
                    v = c + 64;
                } else {
                    v = c - 32;
                }
        }
        if (v < 0 || v > 105) {
            if (r.error == kOk) r.error = kErrChar;
            v = 0;
        }
        r.codewords.push_back(v);
    }
    long sum = r.codewords[0];
    for (size_t k = 1; k < r.codewords.size(); ++k) sum += long(r.codewords[k]) * long(k);
    r.codewords.push_back(int(sum % 103));
    return r;
}

Encoded EncodeCode128(const std::string& data, bool gs1) {
    Encoded e;
    e.text = data;
    Code128Result r = Code128Codewords(data, gs1);
    e.error = r.error;
    if (e.error) return e;
    std::string& p = e.pattern;
    p = "0";
    for (int v : r.codewords) p += kPatterns[v];
    p += kStop;
    p += "0";
    return e;
}

}  // namespace bc1d
