// Pure encoders of the linear bar-code engine: text in, module pattern or
// codewords out. No GDI here, so they are tested and fuzzed without a device.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bc1d {

enum Type {
    kEan13 = 0,
    kUpcA = 4,
    kUpcE = 5,
    kCode39 = 8,
    kCode128 = 9,
    kGs1_128 = 10,
    kItf = 12,
    kCodabar = 16,
    kPostnet5 = 28,
    kPostnet11 = 30,
    kRm4scc = 34
};

enum Error {
    kOk = 0,
    kErrLength = 1,
    kErrType = 2,
    kErrParams = 3,
    kErrChar = 4,
    kErrEmbedded = 5,
    kErrLineWidth = 6,
    kErrFont = 7,
    kErrImage = 8,
    kErrData = 9,
    kErrFile = 10
};

struct TypeRow {
    int type;
    const char* name;
    int digits;  // fixed length including the check character, 0 variable
    int check;   // has a check character that addCheckDigit adds
    int letters;
    int widthUnit;  // nominal size units, 1/100 mm
    int heightUnit;
};

// The row of a type, or null for a type the engine does not keep.
const TypeRow* FindType(int type);
const char* ErrorText(int code);

// Result of one encoder. For the bar symbologies the pattern has one
// character per module ('1' dark); the postal ones give one character per bar.
// The encoders write into the caller's record and its strings keep their
// capacity, so a caller that reuses one record allocates nothing once it has
// grown to its largest symbol. The forms that return a record are for tests
// and tools.
struct Encoded {
    int error = kOk;
    std::string pattern;
    std::string text;    // human-readable text
    bool widen = false;  // Code 39, I-2/5, Codabar: the ratio applies
};

// EAN and UPC.
// Check digit over data without it (12, 11 or 6 digits); -1 on a non-digit.
int EanCheckDigit(int type, std::string_view data);
// UPC-E six digits to the eleven-digit UPC-A form (number system 0); false
// (and out untouched) unless there are six characters.
bool UpcEExpand(std::string_view six, char out[11]);
std::string UpcEExpand(std::string_view six);
// Data with their check digit (13, 12 or 7 characters).
void EncodeEanUpc(int type, std::string_view data, Encoded* out);

void EncodeCode39(std::string_view data, Encoded* out);
// Code 39 with its elements at the widths of the ratio: WidenPattern's
// result for EncodeCode39's pattern, in one pass. Sets *twoHalf for the
// 2.5:1 widths.
void EncodeCode39Wide(std::string_view data, int ratio, bool* twoHalf, Encoded* out);
void EncodeItf(std::string_view data, Encoded* out);
void EncodeCodabar(std::string_view data, Encoded* out);

// Code 128 and GS1-128. Working-string control codes are values above 255.
enum C128Code { kStartA = 0x100, kStartB, kStartC, kCodeA, kCodeB, kCodeC, kShift, kFnc1 };
// Longest data the Code 128 encoder takes (the record holds 84 bytes); longer
// data are refused with kErrLength.
constexpr int kCode128MaxData = 256;
// Room the working string and the codewords of such data can need.
constexpr int kCode128MaxWork = 6 * kCode128MaxData + 8;
// Data to the working string: start code, then the data with control codes.
// GS1-128 takes the data without parentheses (an FNC1 separates an element of
// variable length from the next one). Writes at most kCode128MaxWork values
// and returns their count, or -1 for data longer than kCode128MaxData.
int Code128Working(std::string_view data, bool gs1, int* out);
// Start, (FNC1), data codewords and check into out (room for
// kCode128MaxWork); returns the error and sets *count.
int Code128Codewords(std::string_view data, bool gs1, int* out, int* count);
struct Code128Result {
    int error = kOk;
    std::vector<int> codewords;  // start, (FNC1), data codewords, check
};
Code128Result Code128Codewords(std::string_view data, bool gs1);
void EncodeCode128(std::string_view data, bool gs1, Encoded* out);
// GS1 element strings written "(AI)value..." to the bytes encoded after the
// leading FNC1, with FNC1 (kFnc1) after each variable-length element that is
// followed by another one. Writes at most data.size() values to out and
// returns their count.
int Gs1Elements(std::string_view data, int* out);
std::vector<int> Gs1Elements(std::string_view data);

// Wide/narrow expansion by the normalised ratio (20..30) into out. Sets
// *twoHalf for the 2.5:1 widths.
void WidenPattern(std::string_view pattern, int ratio, bool* twoHalf, std::string* out);
std::string WidenPattern(std::string_view pattern, int ratio, bool* twoHalf);
int NormaliseRatio(int ratio);

// Postal symbologies: bar strings.
void EncodePostnet(int type, std::string_view data, Encoded* out);
// RM4SCC: the engine's upper-cased copy; check character added on request.
char Rm4sccCheck(std::string_view data);
void EncodeRm4scc(std::string_view data, bool addCheck, Encoded* out);

// Nominal width and height (1/100 mm) that Measure1DBarcode reports.
void NominalSize(int type, std::string_view data, bool addCheck, int* width, int* height);

// The whole encoding as Draw1DBarcode runs it before drawing: check digit,
// symbology, ratio. On return pattern is the final module pattern.
struct Symbol : Encoded {
    int type = 0;
    std::string data;      // engine copy (check digit included where added)
    bool twoHalf = false;  // the 2.5:1 widths were used
    int digitCount = 0;
    std::string widened;  // working room of the ratio expansion
};
void EncodeSymbol(int type, std::string_view data, bool addCheck, int ratio, Symbol* out);

// Value forms of the encoders.
inline Encoded EncodeEanUpc(int type, std::string_view data) {
    Encoded e;
    EncodeEanUpc(type, data, &e);
    return e;
}
inline Encoded EncodeCode39(std::string_view data) {
    Encoded e;
    EncodeCode39(data, &e);
    return e;
}
inline Encoded EncodeItf(std::string_view data) {
    Encoded e;
    EncodeItf(data, &e);
    return e;
}
inline Encoded EncodeCodabar(std::string_view data) {
    Encoded e;
    EncodeCodabar(data, &e);
    return e;
}
inline Encoded EncodeCode128(std::string_view data, bool gs1) {
    Encoded e;
    EncodeCode128(data, gs1, &e);
    return e;
}
inline Encoded EncodePostnet(int type, std::string_view data) {
    Encoded e;
    EncodePostnet(type, data, &e);
    return e;
}
inline Encoded EncodeRm4scc(std::string_view data, bool addCheck) {
    Encoded e;
    EncodeRm4scc(data, addCheck, &e);
    return e;
}
inline Symbol EncodeSymbol(int type, std::string_view data, bool addCheck, int ratio) {
    Symbol s;
    EncodeSymbol(type, data, addCheck, ratio, &s);
    return s;
}

}  // namespace bc1d
