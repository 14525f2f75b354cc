// Two-dimensional half of the bar-code engine: PDF417, Data Matrix, MaxiCode.
// Flat entry points over one caller-owned record; all state is static, so one
// call at a time.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "Barcode2DErrors.h"

#pragma pack(push, 4)
struct BARCODE2D_PARAMS {
    int32_t type;          // 2 PDF417, 4 Data Matrix, 5 MaxiCode
    char name[12];         // written by Get2DBarcodeInfo
    int32_t moduleWidth;   // thousandths of an inch
    int32_t moduleHeight;  // PDF417 row height, thousandths of an inch
    int32_t option1;       // PDF417 compaction, Data Matrix shape, MaxiCode mode
    int32_t option2;       // PDF417 level, Data Matrix minimum size
    float aspectRatio;     // PDF417 height-to-width ratio
    int32_t orientation;
    int32_t columns;          // PDF417 columns, Data Matrix minimum width
    int32_t moduleReduction;  // PDF417 bar reduction, MaxiCode hexagon shrink
    int32_t border;           // quiet zone, hundredths of a millimetre
    uint32_t foreColor;       // COLORREF
    uint32_t backColor;       // COLORREF
    int32_t error;
    char data[4096];
    int32_t dataLength;
    int32_t capability;
    int32_t width;   // out, hundredths of a millimetre
    int32_t height;  // out, hundredths of a millimetre
    uint32_t flags;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(BARCODE2D_PARAMS) == 4184, "BARCODE2D_PARAMS layout");
static_assert(offsetof(BARCODE2D_PARAMS, aspectRatio) == 32, "BARCODE2D_PARAMS layout");
static_assert(offsetof(BARCODE2D_PARAMS, error) == 60, "BARCODE2D_PARAMS layout");
static_assert(offsetof(BARCODE2D_PARAMS, data) == 64, "BARCODE2D_PARAMS layout");
static_assert(offsetof(BARCODE2D_PARAMS, dataLength) == 4160, "BARCODE2D_PARAMS layout");
static_assert(offsetof(BARCODE2D_PARAMS, flags) == 4176, "BARCODE2D_PARAMS layout");

enum {
    BC2D_TYPE_PDF417 = 2,
    BC2D_TYPE_DATAMATRIX = 4,
    BC2D_TYPE_MAXICODE = 5,
};


enum {
    BC2D_FLAG_NO_BACKGROUND = 4,
    BC2D_FLAG_PDF_ESCAPES = 16,
    BC2D_FLAG_PDF_TRUNCATED = 64,
};

int Init2DBarcodeParams(BARCODE2D_PARAMS* p);
int Get2DBarcodeInfo(int reservedArg, int type, BARCODE2D_PARAMS* p);
int Draw2DBarcode(HDC dc, const RECT* rect, BARCODE2D_PARAMS* p, int useGivenDpi, int dpiX, int dpiY);
int Get2DBarcodeErrorText(const int* code, char* text);
