// EAN-13, UPC-A and UPC-E module patterns.
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

// Set A element widths per digit: light, dark, light, dark.
const char* const kSetA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// Sets of digits 2..7 of an EAN-13, chosen by its first digit.
const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Sets of the six UPC-E digits (number system 0), chosen by the check digit.
const char* const kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
const char kMargin[] = "0000000000";

void AppendDigit(std::string& out, int digit, char set) {
    const char* w = kSetA[digit];
    int width[4] = {w[0] - '0', w[1] - '0', w[2] - '0', w[3] - '0'};
    char colour[4] = {'0', '1', '0', '1'};
    if (set == 'B') {
        std::swap(width[0], width[3]);
        std::swap(width[1], width[2]);
    } else if (set == 'C') {
        colour[0] = '1';
        colour[1] = '0';
        colour[2] = '1';
        colour[3] = '0';
    }
    for (int k = 0; k < 4; ++k) out.append(width[k], colour[k]);
}

bool AllDigits(const std::string& s) {
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string UpcEExpand(const std::string& d) {
    if (d.size() != 6) return std::string();
    char d6 = d[5];
    std::string r = "0";
    if (d6 <= '2')
        r += d.substr(0, 2) + d6 + "0000" + d.substr(2, 3);
    else if (d6 == '3')
        r += d.substr(0, 3) + "00000" + d.substr(3, 2);
    else if (d6 == '4')
        r += d.substr(0, 4) + "00000" + d[4];
    else
        r += d.substr(0, 5) + "0000" + d6;
    return r;
}

int EanCheckDigit(int type, const std::string& data) {
    std::string src = type == kUpcE ? UpcEExpand(data) : data;
    if (src.empty() || !AllDigits(src)) return -1;
    int sum = 0, weight = 3;
    for (size_t k = src.size(); k-- > 0;) {
        sum += (src[k] - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

Encoded EncodeEanUpc(int type, const std::string& data) {
    Encoded e;
    e.text = data;
    size_t need = type == kEan13 ? 13 : type == kUpcA ? 12 : 7;
    if (data.size() != need) {
        e.error = kErrLength;
        return e;
    }
    // Every character must be a digit: a control character skipped without
    // modules would shift the halves and give a symbol of other digits.
    if (!AllDigits(data)) {
        e.error = kErrChar;
        return e;
    }
    std::string& p = e.pattern;
    p = kMargin;
    p += "101";
    if (type == kEan13 || type == kUpcA) {
        std::string d = type == kUpcA ? "0" + data : data;
        const char* parity = kEan13Parity[d[0] - '0'];
        for (int k = 1; k <= 6; ++k) AppendDigit(p, d[k] - '0', parity[k - 1]);
        p += "01010";
        for (int k = 7; k <= 12; ++k) AppendDigit(p, d[k] - '0', 'C');
        p += "101";
    } else {
        const char* parity = kUpcEParity[data[6] - '0'];
        for (int k = 0; k < 6; ++k) AppendDigit(p, data[k] - '0', parity[k]);
        p += "010101";
    }
    p += kMargin;
    return e;
}

}  // namespace bc1d
