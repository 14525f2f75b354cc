// The contact sheet over a label's contact record (Contact Information, Phone
// and memo, Other Data), Edit Phone Information, and the Data Preferences
// page of the default properties sheet. The sheet works on a copy of the
// record; each page writes its changes back when the sheet is confirmed.
#pragma once
#include <windows.h>

class Label;
class SettingsStore;

// The window class of the contact fields: a Unicode rich-edit control, so
// that names outside the ANSI code page survive.
extern const wchar_t kContactFieldClass[];

// Shows the sheet over parent at page 0 (Contact Information) or 1 (Phone
// and memo); the label gets a contact record when it has none. Returns the
// sheet's result (1 when confirmed).
INT_PTR ShowContactSheet(HWND parent, Label* label, int startPage);

INT_PTR CALLBACK ContactInfoDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PhoneMemoDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OtherDataDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Parameter: the phone entry's three strings (wchar_t* [3]). Ends with 1
// when anything was read back.
INT_PTR CALLBACK EditPhoneDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A page of the default properties sheet; PROPSHEETPAGE.lParam is the
// SettingsStore it edits.
INT_PTR CALLBACK DataPreferencesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
