/* ORVAPI42.DLL: the label printing API, and the contracts of the three
 * modules it loads from the "Kalto" folder of the Windows directory (ORVLIB,
 * ORVBC32, ORVPRINT). Usable from C and C++. Text is single-byte (ANSI); the
 * seven functions that take text have wide forms ending in W.
 *
 * One label at a time, in process-wide state: call from one thread only. */
#ifndef ORVAPI42_H
#define ORVAPI42_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

/* Exports are __stdcall; the variadic diagnostic entries of ORVLIB __cdecl. */
#define ORVAPI42_API __stdcall
#define ORVAPI42_CAPI __cdecl

#ifdef __cplusplus
#define ORVAPI42_STATIC_ASSERT static_assert
#else
#define ORVAPI42_STATIC_ASSERT _Static_assert
#endif

#define ORVAPI42_VERSION_TEXT "4.20.00.00"

/* ---- Error codes (OrvGetErrorCode) --------------------------------------- */
#define ORVERR_OK 0
#define ORVERR_NO_LABEL (-1)        /* no label yet, or no device context */
#define ORVERR_SET_LABEL_TYPE (-2)  /* OrvSetLabelType failed */
#define ORVERR_UNKNOWN_LABEL (-3)   /* the label type is not in the catalogue */
#define ORVERR_NO_FONT (-4)         /* no font given */
#define ORVERR_RECTANGLE (-5)       /* border above 8, or the rectangle smaller than it */
#define ORVERR_BARCODE_STYLE (-6)   /* style not 1 to 39, or a style without a bar code */
#define ORVERR_PRINTER_TYPE (-7)    /* printer type not 8, 16, 32, 64 or 128 */
#define ORVERR_PORT (-8)            /* port name refused */
#define ORVERR_WIDE_LABEL (-9)      /* a wide label type on a printer without wide labels */
#define ORVERR_BARCODE_CREATE (-10) /* the bar code cannot be made from the style and data */
#define ORVERR_NO_BITMAP (-11)      /* no bitmap given */
#define ORVERR_NO_BARCODE_MODULE (-12)
#define ORVERR_NO_ENTRY (-13) /* an external entry is missing */

/* Codes that ORVPRINT leaves in the print record (and OrvGetErrorCode then
 * returns). */
#define ORVPRINT_ERR_RECORD (-101)    /* no record, or its size is not 322 */
#define ORVPRINT_ERR_BITMAP (-102)    /* no readable 1-bit label bitmap */
#define ORVPRINT_ERR_PRINTER (-103)   /* printer type not supported */
#define ORVPRINT_ERR_COPIES (-104)    /* copies not 1 to ORVPRINT_MAX_COPIES */
#define ORVPRINT_ERR_PORT (-105)      /* port name of no kind ORVPRINT serves */
#define ORVPRINT_ERR_OPEN (-106)      /* the port or printer cannot be opened */
#define ORVPRINT_ERR_WRITE (-107)     /* the stream was not written whole */
#define ORVPRINT_ERR_NO_ANSWER (-108) /* a serial printer did not answer */
#define ORVPRINT_ERR_NOT_READY (-109) /* the printer reports paper out, cover open, ... */
#define ORVPRINT_ERR_CONVERT (-110)   /* the label cannot be put into the command stream */
#define ORVPRINT_MAX_COPIES 9999

/* ---- Records (32-bit layouts, byte for byte) ---------------------------- */
#pragma pack(push, 1)

/* Single-byte label-type record, completed by ORVLIB's FindLabelType. */
typedef struct LABEL_DATA_A {
    char szBriskCode[20]; /* label-type code */
    char szTypeName[64];  /* catalogue description */
    char szDesc[84];      /* description with the size */
    uint16_t wIdent;      /* catalogue id */
    uint16_t wWidth;      /* millimetres from here on */
    uint16_t wLength;
    uint16_t wPrintWidth;
    uint16_t wPrintLength;
    uint16_t wOffsetX;
    uint16_t wOffsetY;
    uint16_t wIndent;
    uint16_t wFlags; /* ORV_LT_* */
} LABEL_DATA_A;

#define ORV_LT_ROTATED 0x0002
#define ORV_LT_WIDE 0x0200
#define ORV_LT_CONTINUOUS 0x0400

/* A bar code as ORVBC32 makes it. */
typedef struct BarCodeDesc {
    int32_t nSymbology; /* ORVBC32_* */
    int32_t nHeight;    /* bar height, dots */
    int32_t nParam1;
    int32_t nParam2;
} BarCodeDesc;

/* ORVBC32's symbologies. Dots are those of the label bitmap.
 *   1 Code 39, 2 Interleaved 2 of 5, 6 Codabar: parameter 1 the narrow
 *     element, parameter 2 the wide one (2 to 3 times the narrow), in dots.
 *   3 Code 128: parameter 1 the module in dots (0: 2 dots).
 *   4 EAN-13, 5 UPC-A, 7 GS1-128, 8 UPC-E: modules of 2 dots.
 *   9 Data Matrix: square modules, as large as fit the bar height.
 * Only the bars are drawn (no text line), without quiet zones. */
#define ORVBC32_CODE39 1
#define ORVBC32_ITF 2
#define ORVBC32_CODE128 3
#define ORVBC32_EAN13 4
#define ORVBC32_UPCA 5
#define ORVBC32_CODABAR 6
#define ORVBC32_GS1_128 7
#define ORVBC32_UPCE 8
#define ORVBC32_DATAMATRIX 9

/* The job handed to ORVPRINT's PrintOneLabel. Other bytes are zero. */
typedef struct LabelPrintRecord {
    uint32_t nSize;     /* ORV_PRINT_RECORD_SIZE */
    char szJobName[52]; /* with its terminating zero */
    char szPort[32];
    uint32_t dwReserved1;
    uint32_t dwReserved2;
    int32_t nPrinterType;
    int32_t nCopies;
    uint32_t dwReserved3;
    uint32_t dwFlags; /* ORV_PRF_* */
    uint32_t dwReserved4[2];
    int32_t nErrorCode; /* written by PrintOneLabel when it fails */
    uint32_t dwReserved5[2];
    uint32_t hBitmap; /* the 1-bit label bitmap: a GDI handle, 32 bits */
    LABEL_DATA_A ld;
} LabelPrintRecord;

#define ORV_PRINT_RECORD_SIZE 322
#define ORV_PRF_ORIENTATION 0x1 /* the label was set with orientation 1 */

#pragma pack(pop)

ORVAPI42_STATIC_ASSERT(sizeof(LABEL_DATA_A) == 186, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, szTypeName) == 20, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, szDesc) == 84, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, wIdent) == 168, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, wPrintWidth) == 174, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, wIndent) == 182, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(offsetof(LABEL_DATA_A, wFlags) == 184, "LABEL_DATA_A layout");
ORVAPI42_STATIC_ASSERT(sizeof(BarCodeDesc) == 16, "BarCodeDesc layout");
ORVAPI42_STATIC_ASSERT(sizeof(LabelPrintRecord) == ORV_PRINT_RECORD_SIZE, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, szJobName) == 4, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, szPort) == 56, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, nPrinterType) == 96, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, nCopies) == 100, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, dwFlags) == 108, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, nErrorCode) == 120, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, hBitmap) == 132, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, ld) == 136, "LabelPrintRecord layout");
ORVAPI42_STATIC_ASSERT(offsetof(LabelPrintRecord, ld) + offsetof(LABEL_DATA_A, wFlags) == 320,
                       "LabelPrintRecord layout");

/* ---- The API --------------------------------------------------------------
 * Every function but OrvGetErrorCode clears the error code when it starts and
 * returns 0 (or NULL) on error, leaving the first error's code. Coordinates
 * and sizes are dots of the label bitmap (8 per millimetre), x to the right
 * and y down from the top-left corner. */

#define ORV_FONT_BOLD 0x1
#define ORV_FONT_ITALIC 0x2
#define ORV_FONT_UNDERLINE 0x4

#define ORV_ALIGN_LEFT 0
#define ORV_ALIGN_CENTRE 1
#define ORV_ALIGN_RIGHT 2

#ifdef __cplusplus
extern "C" {
#endif

int ORVAPI42_API OrvSetPrinter(int printerType, const char* port);
int ORVAPI42_API OrvSetLabelType(int labelTypeId, int orientation);
int ORVAPI42_API OrvNewLabel(void);
int ORVAPI42_API OrvGetLabelWidth(void);
int ORVAPI42_API OrvGetLabelHeight(void);
HFONT ORVAPI42_API OrvCreateFont(const char* face, int points, int style);
int ORVAPI42_API OrvDeleteFont(HFONT font);
int ORVAPI42_API OrvDrawTextXY(int x, int y, HFONT font, const char* text);
int ORVAPI42_API OrvGetTextWidth(HFONT font, const char* text);
int ORVAPI42_API OrvDrawRectangle(int x, int y, int width, int height, int thickness);
int ORVAPI42_API OrvDrawLine(int x1, int y1, int x2, int y2, int width);
int ORVAPI42_API OrvDrawBitmap(int x, int y, HBITMAP bitmap);
int ORVAPI42_API OrvGetErrorCode(void);

int ORVAPI42_API OrvSetBarCodeStyle(int style, int barHeight);
int ORVAPI42_API OrvGetBarCodeWidth(const char* data);
int ORVAPI42_API OrvDrawBarCodeXY(int x, int y, const char* data);
int ORVAPI42_API OrvPrintLabel(int copies);
int ORVAPI42_API OrvPrintText(HFONT font, const char* text, int alignment);

int ORVAPI42_API OrvSetPrinterW(int printerType, const wchar_t* port);
int ORVAPI42_API OrvDrawTextXYW(int x, int y, HFONT font, const wchar_t* text);
HFONT ORVAPI42_API OrvCreateFontW(const wchar_t* face, int points, int style);
int ORVAPI42_API OrvPrintTextW(HFONT font, const wchar_t* text, int alignment);
int ORVAPI42_API OrvGetTextWidthW(HFONT font, const wchar_t* text);
int ORVAPI42_API OrvGetBarCodeWidthW(const wchar_t* data);
int ORVAPI42_API OrvDrawBarCodeXYW(int x, int y, const wchar_t* data);

#ifdef __cplusplus
}
#endif

/* OrvGetDC (always NULL) is exported only under its C++ decorated name, which
 * encodes its signature. C callers look it up by that name. */
#if defined(_WIN64)
#define ORVAPI42_GETDC_EXPORT "?OrvGetDC@@YAPEAUHDC__@@XZ"
#else
#define ORVAPI42_GETDC_EXPORT "?OrvGetDC@@YGPAUHDC__@@XZ"
#endif
typedef HDC(ORVAPI42_API* ORVAPI42_GETDC_PROC)(void);
#if defined(__cplusplus) && defined(_MSC_VER)
HDC ORVAPI42_API OrvGetDC(void);
#elif defined(__cplusplus) && defined(__GNUC__) && defined(_WIN64)
HDC ORVAPI42_API OrvGetDC(void) __asm__(ORVAPI42_GETDC_EXPORT);
#endif

/* ---- The modules' entries, looked up by name ---------------------------- */
#define ORVAPI42_MODULE_FOLDER "Kalto"

/* ORVLIB: "_DiagInfo", "_DiagFatal", "_DiagDebug" (printf style, single-byte). */
typedef void(ORVAPI42_CAPI* ORVLIB_DIAG_PROC)(const char* format, ...);
/* ORVLIB "DiagShowModuleLoadPathEx": loading 1 when loading, 0 when unloading. */
typedef void(ORVAPI42_API* ORVLIB_SHOWLOADPATH_PROC)(HINSTANCE module, int loading, const char* version);
/* ORVLIB "FindLabelType": wIdent set, the rest zero; nonzero completes it. */
typedef int(ORVAPI42_API* ORVLIB_FINDLABELTYPE_PROC)(LABEL_DATA_A* ld);
/* ORVLIB "IsWidePrinter": nonzero when the printer type prints wide labels. */
typedef int(ORVAPI42_API* ORVLIB_ISWIDEPRINTER_PROC)(int printerType);
/* ORVPRINT "PrintOneLabel": nonzero when printed, else nErrorCode is set. */
typedef int(ORVAPI42_API* ORVPRINT_PRINTONELABEL_PROC)(LabelPrintRecord* record);
/* ORVBC32 "CreateBarCode": a handle, negative when the description is refused. */
typedef int(ORVAPI42_API* ORVBC32_CREATE_PROC)(const BarCodeDesc* desc);
/* ORVBC32 "GetBarCodeExtent": width in dots in the low 16 bits; 0 when the
 * data cannot be encoded or the handle is not one. */
typedef int(ORVAPI42_API* ORVBC32_EXTENT_PROC)(int handle, const char* data);
/* ORVBC32 "DrawBarCode": top-left corner at (x, y). */
typedef void(ORVAPI42_API* ORVBC32_DRAW_PROC)(int handle, HDC dc, int x, int y, const char* data);
/* ORVBC32 "DestroyBarCode". */
typedef void(ORVAPI42_API* ORVBC32_DESTROY_PROC)(int handle);

#endif /* ORVAPI42_H */
