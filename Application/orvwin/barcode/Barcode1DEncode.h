// Pure encoders of the linear bar-code engine: text in, module pattern or
// codewords out. No GDI here, so they are tested and fuzzed without a device.
#pragma once
#include <string>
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
struct Encoded {
    int error = kOk;
    std::string pattern;
    std::string text;    // human-readable text
    bool widen = false;  // Code 39, I-2/5, Codabar: the ratio applies
};

// EAN and UPC.
// Check digit over data without it (12, 11 or 6 digits); -1 on a non-digit.
int EanCheckDigit(int type, const std::string& data);
// UPC-E six digits to the eleven-digit UPC-A form (number system 0).
std::string UpcEExpand(const std::string& six);
// Data with their check digit (13, 12 or 7 characters).
Encoded EncodeEanUpc(int type, const std::string& data);

Encoded EncodeCode39(const std::string& data);
Encoded EncodeItf(const std::string& data);
Encoded EncodeCodabar(const std::string& data);

// Code 128 and GS1-128. Working-string control codes are values above 255.
enum C128Code { kStartA = 0x100, kStartB, kStartC, kCodeA, kCodeB, kCodeC, kShift, kFnc1 };
// Data to the working string: start code, then the data with control codes.
// GS1-128 takes the data without parentheses (an FNC1 separates an element of
// variable length from the next one).
std::vector<int> Code128Working(const std::string& data, bool gs1);
struct Code128Result {
    int error = kOk;
    std::vector<int> codewords;  // start, (FNC1), data codewords, check
};
Code128Result Code128Codewords(const std::string& data, bool gs1);
Encoded EncodeCode128(const std::string& data, bool gs1);
// GS1 element strings written "(AI)value..." to the bytes encoded after the
// leading FNC1, with FNC1 (kFnc1) after each variable-length element that is
// followed by another one.
std::vector<int> Gs1Elements(const std::string& data);

// Wide/narrow expansion by the normalised ratio (20..30). Sets *twoHalf for
// the 2.5:1 widths.
std::string WidenPattern(const std::string& pattern, int ratio, bool* twoHalf);
int NormaliseRatio(int ratio);

// Postal symbologies: bar strings.
Encoded EncodePostnet(int type, const std::string& data);
// RM4SCC: the engine's upper-cased copy; check character added on request.
char Rm4sccCheck(const std::string& data);
Encoded EncodeRm4scc(const std::string& data, bool addCheck);

// Nominal width and height (1/100 mm) that Measure1DBarcode reports.
void NominalSize(int type, const std::string& data, bool addCheck, int* width, int* height);

// The whole encoding as Draw1DBarcode runs it before drawing: check digit,
// symbology, ratio. On return pattern is the final module pattern.
struct Symbol {
    int error = kOk;
    int type = 0;
    std::string data;     // engine copy (check digit included where added)
    std::string pattern;  // final (widened) pattern, or the postal bar string
    std::string text;
    bool twoHalf = false;  // the 2.5:1 widths were used
    int digitCount = 0;
};
Symbol EncodeSymbol(int type, const std::string& data, bool addCheck, int ratio);

}  // namespace bc1d
