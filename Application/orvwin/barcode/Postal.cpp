// POSTNET and RM4SCC bar strings.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

const char* const kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};
const char kRmChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kRm[36] = {"0033", "0123", "0132", "1023", "1032", "1122", "0213", "0303", "0312",
                             "1203", "1212", "1302", "0231", "0321", "0330", "1221", "1230", "1320",
                             "2013", "2103", "2112", "3003", "3012", "3102", "2031", "2121", "2130",
                             "3021", "3030", "3120", "2211", "2301", "2310", "3201", "3210", "3300"};

int RmValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// The engine's copy: upper case, other printable characters as 'X'.
std::string RmCopy(const std::string& data) {
    std::string s = data;
    for (char& ch : s) {
        unsigned char c = ch;
        if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
        if (c >= 33 && RmValue(c) < 0) c = 'X';
        ch = char(c);
    }
    return s;
}

}  // namespace

Encoded EncodePostnet(int type, const std::string& data) {
    Encoded e;
    std::string digits;
    for (unsigned char c : data)
        if (c >= '0' && c <= '9') digits += char(c);
    size_t need = type == kPostnet5 ? 5 : 11;
    if (digits.size() != need) {
        e.error = kErrLength;
        return e;
    }
    int sum = 0;
    for (char c : digits) sum += c - '0';
    digits += char('0' + (10 - sum % 10) % 10);
    e.text = digits;
    e.pattern = "1";
    for (char c : digits) e.pattern += kPostnet[c - '0'];
    e.pattern += "1";
    return e;
}

char Rm4sccCheck(const std::string& data) {
    std::string s = RmCopy(data);
    int rows = 0, cols = 0;
    for (unsigned char c : s) {
        int v = RmValue(c);
        if (c < 33 || v < 0) continue;
        int r = v / 6, col = v % 6;
        rows += r == 5 ? 0 : r + 1;
        cols += col == 5 ? 0 : col + 1;
    }
    int R = rows % 6, C = cols % 6;
    if (R == 0) R = 6;
    if (C == 0) C = 6;
    return kRmChars[(R - 1) * 6 + (C - 1)];
}

Encoded EncodeRm4scc(const std::string& data, bool addCheck) {
    Encoded e;
    if (data.size() < 3) {
        e.error = kErrLength;
        return e;
    }
    std::string s = RmCopy(data);
    if (addCheck) s += Rm4sccCheck(data);
    e.text = s;
    e.pattern = "2";
    for (unsigned char c : s) {
        if (c == ' ') continue;
        int v = RmValue(c);
        if (v < 0) {
            e.error = kErrChar;
            e.pattern.clear();
            return e;
        }
        e.pattern += kRm[v];
    }
    e.pattern += "3";
    return e;
}

}  // namespace bc1d
