// Named formats: labels kept in a library's formats collection, saved,
// applied to the current label and deleted; copying formats between
// libraries and the default formats merged in at start-up.
#pragma once
#include <windows.h>

class Label;
class Library;

// The parking name of the current label while formats are copied in.
#define FORMAT_PARKING_NAME L"~____temp____~"
// The library whose formats every user's library should hold, in the
// program folder.
#define DEFAULT_FORMATS_LIBRARY L"Default Labels.OVL"

// Templates of the format dialogs.
enum {
    IDD_SAVE_FORMAT = 13100,  // the wizard (no template of its own)
    IDD_APPLY_FORMAT = 13200,
    IDD_DELETE_FORMAT = 16800,  // runs on IDD_APPLY_FORMAT
    IDD_TOOLBAR_PAGE = 12900,
    IDD_FORMAT_WELCOME = 16300,
    IDD_FORMAT_NAME = 16400,
    IDD_FORMAT_ICON = 16500,
    IDD_FORMAT_BUTTON = 16600,
};

// The 61 icons a format can have, in the order the wizard offers them.
enum { FORMAT_ICON_CHOICES = 61, FORMAT_DEFAULT_ICON = 2 };
extern const int kFormatIconChoices[FORMAT_ICON_CHOICES];

// Runs a formats dialog over the current library (13100 the Save Format
// wizard, 13200 Apply Format, 16800 Delete); 0 when no library could be used.
int DoFormatDialog(HWND owner, DLGPROC dialogProc, int templateId);
// Applies the stored format of that name to label, keeping its contact
// record and address text; library null opens the current one read-only.
BOOL ApplyFormat(Label* label, Library* library, const wchar_t* name);
INT_PTR CALLBACK ApplyFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DeleteFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The Save Format wizard over an open formats collection.
INT_PTR ShowSaveFormatWizard(HWND owner, Library* library);
// The Options sheet's Toolbar page: which formats sit on the format buttons.
INT_PTR CALLBACK CustomizeFormatsDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Owner-drawn format lists: the names of the in-use formats (not " ") of
// library with their icon numbers as item data. False when the icon strip
// cannot be loaded.
BOOL FillFormatList(HWND dialog, int listId, Library* library);
// Loads the icon strip the open format lists share; FreeFormatIcons frees it.
BOOL LoadFormatIcons();
void FreeFormatIcons();
// The format icons (bitmap IDB_FORMATS, cells of 22 x 20) with their purple pixels
// in a background colour; the caller deletes it. Null when it cannot load.
HBITMAP FormatIconStrip(COLORREF background);
void MeasureFormatItem(MEASUREITEMSTRUCT* item);
void DrawFormatItem(const DRAWITEMSTRUCT* item);
void ShutdownFormats();

// Copies the format called name from one open formats collection into
// another (target open for writing), replacing one of that name there.
BOOL TransferFormat(Library* source, Library* target, const wchar_t* name);
// Copies into the current library, after asking, the formats of the default
// library that it lacks (names compared without regard to case).
void UpdateDefaultFormats();
// Brings a label back from the entry it was parked under in an open
// library, and deletes that entry (with its element when destroy). Only a
// parked label that reads back whole replaces the label; otherwise (false)
// the label stays as it is and so does the parked entry.
bool RestoreParkedLabel(Library* library, Label* label, const wchar_t* name, bool destroy);
