// POSTNET and RM4SCC bar strings.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

// Indexed by digit value. Each entry has exactly two '1' bars, and EncodePostnet copies five
// characters, so the length is fixed.
const char* const kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};
const char kRmChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Same order as kRmChars, so RmValue picks the entry: 'A' is 10 and gives "1212".
const char* const kRm[36] = {"0033", "0123", "0132", "1023", "1032", "1122", "0213", "0303", "0312",
                             "1203", "1212", "1302", "0231", "0321", "0330", "1221", "1230", "1320",
                             "2013", "2103", "2112", "3003", "3012", "3102", "2031", "2121", "2130",
                             "3021", "3030", "3120", "2211", "2301", "2310", "3201", "3210", "3300"};

int RmValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// The engine's copy of a character: upper case, other printable characters as 'X'.
unsigned char RmCopy(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    // The blank and control characters stay as they are: the blank is skipped later, a control
    // character becomes kErrChar.
    if (c >= 33 && RmValue(c) < 0) c = 'X';
    return c;
}

}  // namespace

void EncodePostnet(int type, std::string_view data, Encoded* e) {
    e->error = kOk;
    e->widen = false;
    e->text.clear();
    e->pattern.clear();
    // Eleven digits plus the check digit.
    char digits[12];
    size_t n = 0;
    const size_t need = type == kPostnet5 ? 5 : 11;
    for (unsigned char c : data)
        if (c >= '0' && c <= '9') {
            if (n == need) {
                // Any count other than need fails below, and stopping here keeps the writes inside
                // digits.
                n = need + 1;  // too many
                break;
            }
            digits[n++] = char(c);
        }
    if (n != need) {
        e->error = kErrLength;
        return;
    }
    int sum = 0;
    for (size_t k = 0; k < n; ++k) sum += digits[k] - '0';
    // 12345 sums to 15 and gets 5. The outer % 10 turns 10 into 0 when the sum is already a
    // multiple of ten.
    digits[n++] = char('0' + (10 - sum % 10) % 10);
    e->text.assign(digits, n);
    std::string& p = e->pattern;
    p.resize(2 + 5 * n);
    char* q = &p[0];
    *q++ = '1';
    for (size_t k = 0; k < n; ++k, q += 5) std::memcpy(q, kPostnet[digits[k] - '0'], 5);
    *q = '1';
}

// Sums row and column numbers in a 6 x 6 grid, where the sixth counts as 0. SN34RD1A gives 22 and
// 27, so R = 4, C = 3 and index 20, 'K'.
char Rm4sccCheck(std::string_view data) {
    int rows = 0, cols = 0;
    for (unsigned char raw : data) {
        unsigned char c = RmCopy(raw);
        int v = RmValue(c);
        if (c < 33 || v < 0) continue;
        int r = v / 6, col = v % 6;
        rows += r == 5 ? 0 : r + 1;
        cols += col == 5 ? 0 : col + 1;
    }
    int R = rows % 6, C = cols % 6;
    // Remainder 0 means the sixth row or column; without this the index would go negative.
    if (R == 0) R = 6;
    if (C == 0) C = 6;
    return kRmChars[(R - 1) * 6 + (C - 1)];
}

void EncodeRm4scc(std::string_view data, bool addCheck, Encoded* e) {
    e->error = kOk;
    e->widen = false;
    e->text.clear();
    e->pattern.clear();
    if (data.size() < 3) {
        e->error = kErrLength;
        return;
    }
    std::string& s = e->text;
    s.resize(data.size() + (addCheck ? 1 : 0));
    for (size_t k = 0; k < data.size(); ++k) s[k] = char(RmCopy(data[k]));
    if (addCheck) s[data.size()] = Rm4sccCheck(data);
    // Start and stop bar, then four per character: nine characters make 38.
    size_t bars = 2;
    for (unsigned char c : s) {
        if (c == ' ') continue;
        if (RmValue(c) < 0) {
            // The text is already filled in here, but the pattern is still empty.
            e->error = kErrChar;
            return;
        }
        bars += 4;
    }
    std::string& p = e->pattern;
    p.resize(bars);
    char* q = &p[0];
    *q++ = '2';
    for (unsigned char c : s)
        if (c != ' ') {
            std::memcpy(q, kRm[RmValue(c)], 4);
            q += 4;
        }
    *q = '3';
}

}  // namespace bc1d
