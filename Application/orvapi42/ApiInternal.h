// Inside ORVAPI42: the entries taken from the three modules, the error code,
// and the one label the library keeps.
#pragma once
#include "orvapi42.h"
#include "OrvHandle.h"

#include <string>

namespace api {

// The eleven external entries. The diagnostic ones never hold null: they
// start as functions that do nothing.
struct Entries {
    ORVLIB_DIAG_PROC diagInfo;
    ORVLIB_DIAG_PROC diagFatal;
    ORVLIB_DIAG_PROC diagDebug;
    ORVLIB_SHOWLOADPATH_PROC showLoadPath;
    ORVLIB_FINDLABELTYPE_PROC findLabelType;
    ORVLIB_ISWIDEPRINTER_PROC isWidePrinter;
    ORVPRINT_PRINTONELABEL_PROC printOneLabel;
    ORVBC32_CREATE_PROC createBarCode;
    ORVBC32_DESTROY_PROC destroyBarCode;
    ORVBC32_EXTENT_PROC getBarCodeExtent;
    ORVBC32_DRAW_PROC drawBarCode;
};
extern Entries g_entries;
extern HMODULE g_barCodeModule;  // null: bar-code calls report ORVERR_NO_BARCODE_MODULE

// The label and everything drawn on it.
struct LabelState {
    orv::UniqueDC dc;
    orv::UniqueBitmap bitmap;  // selected into dc while a label exists
    HGDIOBJ dcOriginal = nullptr;
    LABEL_DATA_A ld = {};
    int orientation = 0;
    int width = 0, height = 0;
    int printerType = 8;
    char port[32] = "COM1";
    char jobName[52] = "";
    BarCodeDesc barCode = {ORVBC32_CODE39, 100, 2, 4};
    int barCodeHandle = -1;
    bool HasLabel() const { return dc && bitmap; }
};
extern LabelState g_label;

// Every export but OrvGetErrorCode starts with this.
void ClearErrorCode();
// Keeps the first code of a call; logs every one.
void SetErrorCode(int code);

// The external entries through one door: an empty entry records
// ORVERR_NO_ENTRY and answers 0.
int FindLabelType(LABEL_DATA_A* ld);
int IsWidePrinter(int printerType);
int PrintOneLabel(LabelPrintRecord* record);
int CreateBarCode(const BarCodeDesc* desc);
void DestroyBarCode(int handle);
int GetBarCodeExtent(int handle, const char* data);
void DrawBarCode(int handle, HDC dc, int x, int y, const char* data);

// Whether there is a label; records ORVERR_NO_LABEL when there is none.
bool NeedLabel();
// Copies text into the job name while it is empty (Part of every text draw).
void CaptureJobName(const char* text);
// A null text pointer reads as an empty text.
inline const char* Text(const char* s) { return s ? s : ""; }
// Width of text in font on the label, or 0 with the error recorded.
int TextWidth(HFONT font, const char* text);
// Wide text in the ANSI code page, logged as the wide forms do.
std::string ToAnsi(const wchar_t* text, bool* isNull);

}  // namespace api
