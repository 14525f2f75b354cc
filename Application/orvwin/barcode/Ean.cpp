// EAN-13, UPC-A and UPC-E module patterns.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

// Set A element widths per digit: light, dark, light, dark.
constexpr const char* kSetA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// Sets of digits 2..7 of an EAN-13, chosen by its first digit.
const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Sets of the six UPC-E digits (number system 0), chosen by the check digit.
const char* const kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
const char kMargin[] = "0000000000";

// The seven modules of every digit in sets A, B and C, from the widths of
// set A: B mirrors them, C inverts the colours.
struct DigitModules {
    char m[3][10][7];
};
constexpr DigitModules MakeDigitModules() {
    DigitModules t{};
    for (int set = 0; set < 3; ++set) {
        for (int digit = 0; digit < 10; ++digit) {
            const char* w = kSetA[digit];
            int width[4] = {w[0] - '0', w[1] - '0', w[2] - '0', w[3] - '0'};
            char colour[4] = {'0', '1', '0', '1'};
            if (set == 1) {
                int a = width[0], b = width[1];
                width[0] = width[3];
                width[1] = width[2];
                width[2] = b;
                width[3] = a;
            } else if (set == 2) {
                colour[0] = colour[2] = '1';
                colour[1] = colour[3] = '0';
            }
            int k = 0;
            for (int e = 0; e < 4; ++e)
                for (int n = 0; n < width[e]; ++n) t.m[set][digit][k++] = colour[e];
        }
    }
    return t;
}
constexpr DigitModules kDigits = MakeDigitModules();
static_assert(kDigits.m[0][0][0] == '0' && kDigits.m[0][0][3] == '1' && kDigits.m[0][0][6] == '1', "set A zero");

char* Put(char* q, const char* s, size_t n) {
    std::memcpy(q, s, n);
    return q + n;
}

char* PutDigit(char* q, int digit, char set) {
    return Put(q, kDigits.m[set == 'A' ? 0 : set == 'B' ? 1 : 2][digit], 7);
}

bool AllDigits(std::string_view s) {
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool UpcEExpand(std::string_view d, char r[11]) {
    if (d.size() != 6) return false;
    const char d6 = d[5];
    r[0] = '0';
    char* q = r + 1;
    if (d6 <= '2') {
        q = Put(q, d.data(), 2);
        *q++ = d6;
        q = Put(q, "0000", 4);
        Put(q, d.data() + 2, 3);
    } else if (d6 == '3') {
        q = Put(q, d.data(), 3);
        q = Put(q, "00000", 5);
        Put(q, d.data() + 3, 2);
    } else if (d6 == '4') {
        q = Put(q, d.data(), 4);
        q = Put(q, "00000", 5);
        *q = d[4];
    } else {
        q = Put(q, d.data(), 5);
        q = Put(q, "0000", 4);
        *q = d6;
    }
    return true;
}

std::string UpcEExpand(std::string_view six) {
    char r[11];
    return UpcEExpand(six, r) ? std::string(r, 11) : std::string();
}

int EanCheckDigit(int type, std::string_view data) {
    char expanded[11];
    std::string_view src = data;
    if (type == kUpcE) src = UpcEExpand(data, expanded) ? std::string_view(expanded, 11) : std::string_view();
    if (src.empty() || !AllDigits(src)) return -1;
    int sum = 0, weight = 3;
    for (size_t k = src.size(); k-- > 0;) {
        sum += (src[k] - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

void EncodeEanUpc(int type, std::string_view data, Encoded* e) {
    e->error = kOk;
    e->widen = false;
    e->text.assign(data);
    e->pattern.clear();
    size_t need = type == kEan13 ? 13 : type == kUpcA ? 12 : 7;
    if (data.size() != need) {
        e->error = kErrLength;
        return;
    }
    // Every character must be a digit: a control character skipped without
    // modules would shift the halves and give a symbol of other digits.
    if (!AllDigits(data)) {
        e->error = kErrChar;
        return;
    }
    std::string& p = e->pattern;
    p.resize(type == kUpcE ? 71 : 115);
    char* q = &p[0];
    q = Put(q, kMargin, 10);
    q = Put(q, "101", 3);
    if (type == kEan13 || type == kUpcA) {
        char d[13];
        if (type == kUpcA) {
            d[0] = '0';
            std::memcpy(d + 1, data.data(), 12);
        } else {
            std::memcpy(d, data.data(), 13);
        }
        const char* parity = kEan13Parity[d[0] - '0'];
        for (int k = 1; k <= 6; ++k) q = PutDigit(q, d[k] - '0', parity[k - 1]);
        q = Put(q, "01010", 5);
        for (int k = 7; k <= 12; ++k) q = PutDigit(q, d[k] - '0', 'C');
        q = Put(q, "101", 3);
    } else {
        const char* parity = kUpcEParity[data[6] - '0'];
        for (int k = 0; k < 6; ++k) q = PutDigit(q, data[k] - '0', parity[k]);
        q = Put(q, "010101", 6);
    }
    Put(q, kMargin, 10);
}

}  // namespace bc1d
