// Between a bar-code property block and the bar-code engine: the thirteen
// bar-code kinds the designer offers, the check and normalisation of a text
// for its kind, the engine's parameter record, drawing in printer dots and
// the result shown to the user.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Barcode1D.h"
#include "Barcode2D.h"
#include "ShellServices.h"

// The bar-code object's property block, stored in its object stream and as
// the settings' default block "Bar Code".
struct BARCODE_PROPS {
    uint32_t kind;       // 1..13 (symbology table)
    uint32_t barHeight;  // dots: the object's height, or its width when turned by 90 or 270 degrees
    uint32_t narrow;     // narrow bar width (ratio numerator)
    uint32_t wide;
    uint32_t flags;     // BARCODE_SHOW_TEXT
    uint32_t fontSize;  // points
    LOGFONTW font;
    uint32_t option1[8];  // Mode by the 2-D index: 0 PDF417, 1 MaxiCode, 2 Data Matrix
    uint32_t option2[8];  // Security, same index
    uint8_t reserved[32];
    uint32_t rotation;    // quarter turns
    uint32_t barClass;    // in memory a handle once; always 0 here
    uint32_t bitmap;      // likewise
    wchar_t replace[16];  // serial numbering: the text to replace
    uint32_t number;      // the next number to print
    int32_t increment;
    uint32_t prompt;  // ask for the starting number before printing
    uint32_t leadingZeros;
    int32_t digits;
    uint32_t serialOn;
};
#define BARCODE_PROPS_SIZE 280
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");
static_assert(sizeof(BARCODE_PROPS) == BARCODE_PROPS_SIZE, "BARCODE_PROPS is 280 bytes");
static_assert(offsetof(BARCODE_PROPS, fontSize) == 20, "font size");
static_assert(offsetof(BARCODE_PROPS, font) == 24, "font");
static_assert(offsetof(BARCODE_PROPS, font.lfFaceName) == 52, "typeface");
static_assert(offsetof(BARCODE_PROPS, option1) == 116, "2-D option 1");
static_assert(offsetof(BARCODE_PROPS, option2) == 148, "2-D option 2");
static_assert(offsetof(BARCODE_PROPS, rotation) == 212, "rotation");
static_assert(offsetof(BARCODE_PROPS, barClass) == 216, "class slot");
static_assert(offsetof(BARCODE_PROPS, replace) == 224, "replace text");
static_assert(offsetof(BARCODE_PROPS, number) == 256, "number");
static_assert(offsetof(BARCODE_PROPS, increment) == 260, "increment");
static_assert(offsetof(BARCODE_PROPS, prompt) == 264, "prompt");
static_assert(offsetof(BARCODE_PROPS, leadingZeros) == 268, "leading zeros");
static_assert(offsetof(BARCODE_PROPS, digits) == 272, "digits");
static_assert(offsetof(BARCODE_PROPS, serialOn) == 276, "serial numbering on");

#define BARCODE_SHOW_TEXT 0x2
// Symbology row flags.
#define BCF_READABLE 0x2
#define BCF_POSTAL 0x10
#define BCF_2D 0x40
#define BCF_PAD 0x80
#define BCF_NOMINAL 0x100
#define BCF_CHECK 0x200
#define BCF_RATIO 0x400
// Kinds the designer names.
enum BarcodeKind {
    BCK_CODE39 = 1,
    BCK_I2OF5 = 2,
    BCK_CODE128 = 3,
    BCK_UPCA = 4,
    BCK_EAN13 = 5,
    BCK_CODABAR = 6,
    BCK_POSTNET = 7,
    BCK_RM4SCC = 8,
    BCK_UPCE = 9,
    BCK_MAXICODE = 10,
    BCK_PDF417 = 11,
    BCK_DATAMATRIX = 12,
    BCK_EAN128 = 13,
};
// Validation results.
enum { BARCODE_VALID = 0, BARCODE_TOO_LONG = 1, BARCODE_BAD_CHARACTER = 2 };
#define BARCODE_TEXT_CHARS 4000  // a bar-code object's text buffer
#define BARCODE_LINEAR_CHARS 80
#define BARCODE_MAXICODE_CHARS 84
// GENERAL's notice flag: a five-digit POSTNET code may print for this print.
#define BARCODE_POSTNET5_THIS_PRINT 0x80

struct SymbologyRow {
    uint32_t kind;
    int32_t engineType;
    uint32_t maxLength;
    uint32_t charset;
    wchar_t name[32];
    uint32_t flags;
};
struct RatioPair {
    uint32_t narrow, wide;
};

class BarClass {
public:
    // null props: a zero block of kind 1. shell (may be null) takes the log
    // lines and the messages.
    BarClass(const BARCODE_PROPS* props, int dotsPerMetre, ShellServices* shell = nullptr);
    BarClass(const BarClass&) = delete;
    BarClass& operator=(const BarClass&) = delete;

    void Init(const BARCODE_PROPS* props, int dotsPerMetre);
    // Validates and normalises; out (room for BufferChars() + 20) gets the
    // normalised text when valid. Returns the validation result.
    int PrepareText(wchar_t* out, const wchar_t* text);
    // Draws into the rectangle in dots; a null context only measures.
    void Draw(HDC dc, int left, int top, int right, int bottom, const wchar_t* text);
    // Width in the low 16 bits, height in the high 16 bits, in dots.
    uint32_t Measure(const wchar_t* text);
    int GetError() const { return error_; }
    // The engine's error code of the last Draw (0: drawn; the message is only
    // logged).
    int EngineError() const { return engineError_; }
    // Shows the validation result (1040 too long, 1041 character not allowed).
    int ReportError();
    // Whether the symbol of the last Draw lay within its rectangle: not when
    // the engine found the rectangle too small for one dot a module (error
    // 6) or a two-dimensional symbol came out larger than the rectangle.
    bool Fits() const { return fits_; }
    // Shows 1042 when the last drawing did not fit; returns Fits().
    bool ReportFit();
    // Whether a linear symbol just drawn into a rectangle of that size (dots)
    // lies within it and its bars stand beside the readable text.
    bool BarsReadable(int width, int height) const;
    // The row of a kind, the end row (kind 14, engine type -1) when none.
    static const SymbologyRow* GetSymbologyInfo(int kind);
    // The table, ended by the end row; clears the validation result.
    const SymbologyRow* GetSymbologyTable();
    static const SymbologyRow* Symbologies();
    // The ratio pairs, ended by (0, 0), for kinds with the ratio flag; else null.
    const RatioPair* GetRatioTable() const;
    // -1: no readable text for this kind; else 1 when it is on, 0 when off.
    int GetTextOption() const;
    bool Is2D() const { return twoD_; }
    // Index into the block's option arrays: 0 PDF417, 1 MaxiCode, 2 Data Matrix; -1 else.
    static int Get2DIndex(int kind);
    void Set2DOptions(int kind, int option1, int option2);

    // The characters a text of this kind may have.
    int BufferChars() const;
    int Dpi() const { return dpi_; }
    int SymbolWidth() const { return symbolWidth_; }
    int SymbolHeight() const { return symbolHeight_; }
    uint32_t Kind() const { return kind_; }
    const BARCODE1D_PARAMS* Linear() const { return params1d_.get(); }
    const BARCODE2D_PARAMS* TwoD() const { return params2d_.get(); }
    // GENERAL's notice flags at drawing (BARCODE_POSTNET5_THIS_PRINT).
    uint32_t noticeFlags = 0;

private:
    ShellServices* shell_;
    QuietShell quiet_;
    uint32_t kind_ = 1, barHeight_ = 0, narrow_ = 0, wide_ = 0;
    int symbolWidth_ = 0, symbolHeight_ = 0;
    const SymbologyRow* row_ = nullptr;
    uint32_t flags_ = 0;
    int error_ = 0;
    int engineError_ = 0;
    bool fits_ = true;
    int dpi_ = 0;
    bool twoD_ = false;
    LOGFONTW font_;
    double hmmPerDot_ = 0;
    std::unique_ptr<BARCODE1D_PARAMS> params1d_;
    std::unique_ptr<BARCODE2D_PARAMS> params2d_;
};

// nPrinterDPI: dots per metre / 1000 x 25.4 in floating point, truncated
// (299 for 11811).
int PrinterDpi(int dotsPerMetre);
// 8-bit ANSI text of a wide text, at most maxBytes - 1 bytes and a NUL.
std::string ToAnsi(const wchar_t* text, size_t maxBytes);
