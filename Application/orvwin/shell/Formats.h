// Named formats: labels kept in a library's formats collection, saved,
// applied to the current label and deleted.
#pragma once
#include <windows.h>

class Label;
class Library;

// Runs a formats dialog over the current library (13100 the Save Format
// wizard, 13200 Apply Format, 16800 Delete); 0 when no library could be used.
int DoFormatDialog(HWND owner, DLGPROC dialogProc, int templateId);
// Applies the stored format of that name to label, keeping its contact
// record and address text; library null opens the current one read-only.
BOOL ApplyFormat(Label* label, Library* library, const wchar_t* name);
INT_PTR CALLBACK ApplyFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DeleteFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
