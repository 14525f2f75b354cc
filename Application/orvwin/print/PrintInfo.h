// One print job as the designer hands it to the print manager. The record
// crosses to the print manager as a wire format: its 32-bit layout is fixed.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <orvutil.h>

#pragma pack(push, 1)
typedef struct PRINT_INFO {
    uint32_t nSize;      // 1044
    wchar_t szName[52];  // label name; also the spooler document name
    int32_t nCopies;
    uint32_t flags;  // PI_* below
    int32_t nErrorCode;
    uint32_t cbData;   // bytes of printer data
    uint32_t pData;    // 32-bit slot; never a pointer across processes
    uint32_t hBitmap;  // 32-bit slot for the label bitmap (GDI handles fit)
    LABEL_DATA ld;
    uint16_t wPad;
    PRINTER_SETUP ps;
} PRINT_INFO;
#pragma pack(pop)

enum { PI_PORTRAIT = 0x1, PI_FINE = 0x2, PI_DIB = 0x4 };

#define PRINT_INFO_SIZE 1044

static_assert(sizeof(PRINT_INFO) == 1044, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, szName) == 4, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, nCopies) == 108, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, flags) == 112, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, nErrorCode) == 116, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, pData) == 124, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ld) + offsetof(LABEL_DATA, szDesc) == 300, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ld) + offsetof(LABEL_DATA, wFlags) == 484, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, wPad) == 486, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) + offsetof(PRINTER_SETUP, nPrinterType) == 512, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) + offsetof(PRINTER_SETUP, nBaudRate) == 516, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) + offsetof(PRINTER_SETUP, nHandshake) == 532, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, cbData) == 120, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, hBitmap) == 128, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ld) == 132, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) == 488, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) + offsetof(PRINTER_SETUP, szPort) == 536, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, ps) + offsetof(PRINTER_SETUP, nGamma) == 1040, "PRINT_INFO layout");

// GDI handles are 32-bit values even in a 64-bit process, so the slot holds
// them without loss.
inline HBITMAP PrintInfoBitmap(const PRINT_INFO* pi) { return (HBITMAP)(intptr_t)(int32_t)pi->hBitmap; }
inline void SetPrintInfoBitmap(PRINT_INFO* pi, HBITMAP bm) { pi->hBitmap = (uint32_t)(uintptr_t)bm; }
