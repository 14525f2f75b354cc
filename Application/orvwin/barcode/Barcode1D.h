// Linear half of the bar-code engine: flat entry points over one record that
// the caller allocates. All text is 8-bit ANSI; lengths are in hundredths of a
// millimetre unless a field says dots. Each drawing keeps its working state to
// itself; the buffers it reuses are its thread's.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct BARCODE1D_PARAMS {
    int32_t code;   // engine type (see the type table in Barcode1DEncode.h)
    char name[16];  // written by Measure1DBarcode
    int32_t showText;
    int32_t addCheckDigit;
    int32_t orientation;
    int32_t showCheckInText;
    int32_t sizePercent;
    int32_t barReduction;
    int32_t margin;
    COLORREF foreColor;
    COLORREF backColor;
    int32_t error;
    char data[84];  // at most 80 characters and a NUL
    int32_t digitCount;
    int32_t hasCheckDigit;
    int32_t moduleCount;
    int32_t width;  // 1/100 mm after Measure1DBarcode, dots after Draw1DBarcode
    int32_t height;
    int32_t addOnDigits;
    uint32_t options;  // bit 0: light-margin indicators
    int32_t textRaise;
    char text[84];  // human-readable text as drawn
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
    int32_t reserved4;
    int32_t reserved5;
    int32_t ratio;  // wide:narrow x 10 (Code 39, I-2/5, Codabar)
    int32_t textSpread;
    int32_t textAlign;
};
static_assert(sizeof(BARCODE1D_PARAMS) == 292, "BARCODE1D_PARAMS layout");
static_assert(offsetof(BARCODE1D_PARAMS, error) == 56, "BARCODE1D_PARAMS.error");
static_assert(offsetof(BARCODE1D_PARAMS, data) == 60, "BARCODE1D_PARAMS.data");
static_assert(offsetof(BARCODE1D_PARAMS, options) == 168, "BARCODE1D_PARAMS.options");
static_assert(offsetof(BARCODE1D_PARAMS, text) == 176, "BARCODE1D_PARAMS.text");
static_assert(offsetof(BARCODE1D_PARAMS, ratio) == 280, "BARCODE1D_PARAMS.ratio");

#define BC1D_OPT_MARGIN_MARKS 0x1u

extern "C" {
int Init1DBarcodeParams(BARCODE1D_PARAMS* p);
int Measure1DBarcode(HINSTANCE module, int type, BARCODE1D_PARAMS* p);
int Draw1DBarcode(HDC dc, const RECT* rect, LOGFONTW* font, BARCODE1D_PARAMS* p, int useGivenDpi, int dpiX, int dpiY);
int Get1DBarcodeErrorText(const int* code, char* text);
}
