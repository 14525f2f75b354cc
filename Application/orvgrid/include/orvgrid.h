// ORVGRID.DLL: the grid import dialog (row selection, column mapping and
// label categories over CSV text or an ODBC table).
#pragma once
#include <windows.h>
#include <oleauto.h>

#define SG_FIRSTROWHEADER 0x002
#define SG_HASMAPPINGROW 0x004
#define SG_EDITDATA 0x008
#define SG_EDITMAPPING 0x010
#define SG_NOPRINT 0x020
#define SG_NOIMPORT 0x040
#define SG_NOIMPORTPRINT 0x080
#define SG_KEEPLINEBREAKS 0x100
#define SG_ODBC 0x200

// Buttons and results of ShowGrid.
#define SG_RESULT_CANCEL 1001
#define SG_RESULT_PRINT 1002
#define SG_RESULT_IMPORT 1003
#define SG_RESULT_IMPORTPRINT 1004
#define SG_RESULT_NOMEMORY 1
#define SG_RESULT_DBERROR 2

enum GridTextIndex {
    GT_CANCEL,
    GT_PRINT,
    GT_IMPORT,
    GT_IMPORTPRINT,
    GT_HEADERCAPTION,
    GT_MAPPINGCAPTION,
    GT_TITLE,
    GT_CATEGORIES,
    GT_CATTITLE,
    GT_CATLABEL,
    GT_CATOK,
    GT_COUNT
};

// Texts that replace the templates' (a null entry keeps the template's).
typedef struct GRID_TEXTS {
    const wchar_t* text[GT_COUNT];
} GRID_TEXTS;

#ifdef __cplusplus
extern "C" {
#endif
// Returns the closing button (1001..1004), 1 or 2 when the ODBC source cannot
// be opened (the error text goes to *result), -1 when the dialog fails.
// *result receives a new BSTR that the caller frees.
int WINAPI ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields, const wchar_t* categories,
                    DWORD* categoryMask, const wchar_t* source, BSTR* result);
// One line "description","ext;ext" per driver, joined by LF. 0 on success;
// -1 when no driver is installed or ODBC cannot start (*result set to null).
int WINAPI GetODBCDrivers(BSTR* result);
#ifdef __cplusplus
}
#endif
