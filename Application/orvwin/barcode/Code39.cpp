// Code 39, Interleaved 2 of 5 and Codabar: wide elements written as two
// equal characters, widened later by the ratio.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
const char* const kCode39Elements[44] = {
    "NNNWWNWNN", "WNNWNNNNW", "NNWWNNNNW", "WNWWNNNNN", "NNNWWNNNW", "WNNWWNNNN", "NNWWWNNNN", "NNNWNNWNW", "WNNWNNWNN",
    "NNWWNNWNN", "WNNNNWNNW", "NNWNNWNNW", "WNWNNWNNN", "NNNNWWNNW", "WNNNWWNNN", "NNWNWWNNN", "NNNNNWWNW", "WNNNNWWNN",
    "NNWNNWWNN", "NNNNWWWNN", "WNNNNNNWW", "NNWNNNNWW", "WNWNNNNWN", "NNNNWNNWW", "WNNNWNNWN", "NNWNWNNWN", "NNNNNNWWW",
    "WNNNNNWWN", "NNWNNNWWN", "NNNNWNWWN", "WWNNNNNNW", "NWWNNNNNW", "WWWNNNNNN", "NWNNWNNNW", "WWNNWNNNN", "NWWNWNNNN",
    "NWNNNNWNW", "WWNNNNWNN", "NWWNNNWNN", "NWNWNWNNN", "NWNWNNNWN", "NWNNNWNWN", "NNNWNWNWN", "NWNNWNWNN"};

const char kCodabarChars[] = "0123456789-$:./+ABCDTN*E";
const char* const kCodabarElements[24] = {"NNNNNWW", "NNNNWWN", "NNNWNNW", "WWNNNNN", "NNWNNWN", "WNNNNWN",
                                          "NWNNNNW", "NWNNWNN", "NWWNNNN", "WNNWNNN", "NNNWWNN", "NNWWNNN",
                                          "WNNNWNW", "WNWNWNN", "WNWNNNW", "NNWNWNW", "NNWWNWN", "NWNWNNW",
                                          "NNNWNWW", "NNNWWWN", "NNWWNWN", "NWNWNNW", "NNNWNWW", "NNNWWWN"};

const char* const kItfElements[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                      "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// Elements alternate dark and light, dark first.
void AppendElements(std::string& out, const char* elements) {
    for (int k = 0; elements[k]; ++k) {
        char colour = (k % 2 == 0) ? '1' : '0';
        out.append(elements[k] == 'W' ? 2 : 1, colour);
    }
}

int IndexIn(const char* table, unsigned char c) {
    if (c == 0) return -1;
    const char* hit = std::strchr(table, c);
    return hit ? int(hit - table) : -1;
}

bool IsCodabarStartStop(unsigned char c) { return c && std::strchr("ABCDTN*E", c); }

}  // namespace

Encoded EncodeCode39(const std::string& data) {
    Encoded e;
    e.widen = true;
    e.text = data;
    std::string& p = e.pattern;
    p = "0";
    AppendElements(p, kCode39Elements[43]);
    p += "0";
    for (unsigned char c : data) {
        int v = IndexIn(kCode39Chars, c);
        // An asterisk inside the data would read as the stop character.
        if (v < 0 || v == 43) {
            e.error = kErrChar;
            e.pattern.clear();
            return e;
        }
        AppendElements(p, kCode39Elements[v]);
        p += "0";
    }
    AppendElements(p, kCode39Elements[43]);
    p += "0";
    return e;
}

Encoded EncodeItf(const std::string& data) {
    Encoded e;
    e.widen = true;
    std::string digits;
    for (unsigned char c : data)
        if (c >= '0' && c <= '9') e.text += char(c);
    // Blanks are left out before pairing, so none can swallow the digit
    // paired with it.
    for (unsigned char c : data)
        if (c != ' ') digits += char(c);
    if (digits.size() % 2) digits.insert(digits.begin(), '0');
    std::string& p = e.pattern;
    p = "01010";
    for (size_t k = 0; k + 1 < digits.size(); k += 2) {
        unsigned char a = digits[k], b = digits[k + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') {
            e.error = kErrChar;
            e.pattern.clear();
            return e;
        }
        const char* bars = kItfElements[a - '0'];
        const char* spaces = kItfElements[b - '0'];
        for (int j = 0; j < 5; ++j) {
            p.append(bars[j] == 'W' ? 2 : 1, '1');
            p.append(spaces[j] == 'W' ? 2 : 1, '0');
        }
    }
    p += "11010";
    return e;
}

Encoded EncodeCodabar(const std::string& data) {
    Encoded e;
    e.widen = true;
    e.text = data;
    std::string chars;
    for (unsigned char c : data)
        if (c != ' ') chars += char(c);
    // Start and stop letters typed at both ends are the symbol's own; one
    // anywhere else cannot be read back as data.
    bool own = chars.size() >= 2 && IsCodabarStartStop(chars.front()) && IsCodabarStartStop(chars.back());
    for (size_t k = own ? 1 : 0; k < chars.size() - (own ? 1 : 0); ++k) {
        if (IsCodabarStartStop(chars[k])) {
            e.error = kErrChar;
            return e;
        }
    }
    if (!own) chars = "A" + chars + "C";
    std::string& p = e.pattern;
    for (unsigned char c : chars) {
        int v = IndexIn(kCodabarChars, c);
        if (v < 0) {
            e.error = kErrChar;
            p.clear();
            return e;
        }
        AppendElements(p, kCodabarElements[v]);
        p += "0";
    }
    return e;
}

int NormaliseRatio(int ratio) {
    if (ratio < 20) return 20;
    if (ratio > 30) return 30;
    return ratio;
}

std::string WidenPattern(const std::string& pattern, int ratio, bool* twoHalf) {
    int narrow = 1, wide = 2;
    if (ratio >= 27) {
        narrow = 1;
        wide = 3;
    } else if (ratio >= 24) {
        narrow = 2;
        wide = 5;
        if (twoHalf) *twoHalf = true;
    }
    std::string out;
    out.reserve(pattern.size() * 2);
    for (size_t i = 0; i < pattern.size();) {
        size_t j = i;
        while (j < pattern.size() && pattern[j] == pattern[i]) ++j;
        size_t run = j - i;
        for (size_t k = 0; k < run / 2; ++k) out.append(wide, pattern[i]);
        if (run % 2) out.append(narrow, pattern[i]);
        i = j;
    }
    return out;
}

}  // namespace bc1d
