// Part of orvutil.h; include that header, not this one.
// Shared records of the suite. LABEL_DATA and PRINTER_SETUP are stored in
// files and sent between programs, so they keep their 32-bit layouts byte for
// byte on every build (checked below).
#pragma once
#include <stdint.h>

#pragma pack(push, 1)

// Label type: one catalogue entry decoded from its label-type code.
typedef struct LABEL_DATA {
    wchar_t szLabelTypeCode[20];  // label-type code, canonical after decoding
    wchar_t szTypeName[64];       // catalogue description without the size
    wchar_t szDesc[84];           // description with the size, as shown
    uint16_t wIdent;              // catalogue id 1..127, 0 none
    uint16_t wWidth;              // millimetres from here on
    uint16_t wLength;
    uint16_t wPrintWidth;
    uint16_t wPrintLength;
    uint16_t wOffsetX;
    uint16_t wOffsetY;
    uint16_t wIndent;  // printable area across the 48 mm print path
    uint16_t wFlags;   // LT_* below
} LABEL_DATA;

// LABEL_DATA.wFlags
enum {
    LT_PRINTAREA_OPTION = 0x0001,  // option bit of the printable-area group
    fRotate90 = 0x0002,            // size group option bit without B/X prefix
    LT_OFFSET_OPTION = 0x0004,     // option bit of the offset group
    LT_HAS_PRINTAREA = 0x0080,     // code holds printable-area and offset groups
    LT_PREFIX_U = 0x0100,
    LT_WIDE = 0x0200,      // wPrintWidth above 24 mm
    LT_PREFIX_C = 0x0400,  // continuous: description shows the width only
    LT_PREFIX_B = 0x0800,
    LT_PREFIX_X = 0x1000,
    LT_USER_DEFINED = 0x4000,
    LT_CATALOGUE_KEPT = 0x8000
};

// Printer setup of one installed printer.
typedef struct PRINTER_SETUP {
    int32_t dwReserved1;
    int32_t dwReserved2;
    int32_t nHeadWidth;        // dots: 192, 384 or 576
    int32_t nDotsPerMetre;     // 8000 or 11811; 0 for an unknown model
    int32_t nDefaultBaudRate;  // speed index (PS_SPEED_*)
    int32_t dwFlags;           // PS_* below
    int32_t nPrinterType;      // printer model (ORV_MODEL_*), 0 none
    int32_t nBaudRate;         // speed index (PS_SPEED_*)
    int32_t nDarkness;
    int32_t nMargin;
    int32_t nLeadMargin;
    int32_t nHandshake;
    wchar_t szPort[128];
    wchar_t szPrinterName[124];
    int32_t nGamma;
} PRINTER_SETUP;

// PRINTER_SETUP.dwFlags
#define PS_CHANGED 0x001  // user settings changed, must be saved
#define PS_300DPI 0x100
#define PS_WIDEHEAD 0x200

// Speed index of PRINTER_SETUP (unlike BAUDRATE).
#define PS_SPEED_9600 0
#define PS_SPEED_19200 1
#define PS_SPEED_38400 2
#define PS_SPEED_57600 3
#define PS_SPEED_115200 4

// Dialog text table row; a table ends with control id 0.
typedef struct DIALOG_TEXT {
    int nControlId;          // DT_CAPTION for the dialog's own caption
    unsigned int nStringId;  // DT_HIDE, DT_KEEP or a string id
} DIALOG_TEXT;

#define DT_CAPTION 22094
#define DT_HIDE 0
#define DT_KEEP 1

// Menu table row: the id is the command id and the string id of the text.
typedef struct MENU_TABLE_ITEM {
    unsigned int uFlags;  // MF_* flags
    unsigned int uId;     // 0: empty text (separator)
} MENU_TABLE_ITEM;

#pragma pack(pop)

// Where LoadDLL takes a module from.
typedef enum STD_PATH {
    STD_PATH_NONE = 0,    // the name unchanged, system search order
    STD_PATH_PROGRAM = 1  // the program folder, with the build check
} STD_PATH;

// Serial speed found by TestPort.
typedef enum BAUDRATE {
    BAUDRATE_NONE = 0,
    BAUDRATE_9600 = 1,
    BAUDRATE_19200 = 2,
    BAUDRATE_38400 = 3,
    BAUDRATE_57600 = 4,
    BAUDRATE_115200 = 5
} BAUDRATE;

// Printer models: one bit each.
#define ORV_MODEL_D1 0x0001  // old serial models
#define ORV_MODEL_D2 0x0002
#define ORV_MODEL_D3 0x0004
#define ORV_MODEL_X 0x0008
#define ORV_MODEL_A2 0x0010
#define ORV_MODEL_B2 0x0020
#define ORV_MODEL_A1 0x0040
#define ORV_MODEL_B1 0x0080
#define ORV_MODEL_B3 0x0400
#define ORV_MODEL_C1 0x0800
#define ORV_MODEL_C2 0x1000
#define ORV_MODEL_C3 0x2000
#define ORV_MODEL_C4 0x4000
#define ORV_MODEL_C5 0x8000

#ifdef __cplusplus
#define ORV_STATIC_ASSERT static_assert
#else
#define ORV_STATIC_ASSERT _Static_assert
#endif
#include <stddef.h>
ORV_STATIC_ASSERT(sizeof(wchar_t) == 2, "UTF-16 wchar_t expected");
ORV_STATIC_ASSERT(sizeof(LABEL_DATA) == 354, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, szTypeName) == 40, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, szDesc) == 168, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, wIdent) == 336, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, wWidth) == 338, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, wIndent) == 350, "LABEL_DATA layout");
ORV_STATIC_ASSERT(offsetof(LABEL_DATA, wFlags) == 352, "LABEL_DATA layout");
ORV_STATIC_ASSERT(sizeof(PRINTER_SETUP) == 556, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, nHeadWidth) == 8, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, dwFlags) == 20, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, nPrinterType) == 24, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, nHandshake) == 44, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, szPort) == 48, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, szPrinterName) == 304, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(offsetof(PRINTER_SETUP, nGamma) == 552, "PRINTER_SETUP layout");
ORV_STATIC_ASSERT(sizeof(DIALOG_TEXT) == 8, "DIALOG_TEXT layout");
ORV_STATIC_ASSERT(sizeof(MENU_TABLE_ITEM) == 8, "MENU_TABLE_ITEM layout");
ORV_STATIC_ASSERT(sizeof(BAUDRATE) == 4, "BAUDRATE is an int");
