// The About box and its credits.
#pragma once

#define IDD_ABOUT 14900
#define IDC_ABOUT_ICON 22206
#define IDC_ABOUT_LINE 22207
#define IDC_ABOUT_PRODUCT 22201
#define IDC_ABOUT_VERSION 22202
#define IDC_ABOUT_EMPTY 22203
#define IDC_ABOUT_COPYRIGHT 22204
#define IDC_ABOUT_WEB 22205
#define IDC_ABOUT_CREDITS 22101

#ifndef RC_INVOKED
#include <windows.h>

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the credits inside the dialog unless they run already; returns when
// they end.
void StartCredits(HWND dialog);
// Sleeps, then dispatches the messages waiting for the window (Esc and Enter
// become its Cancel and OK); false when a quit message came (it is posted
// again).
bool PumpMessagesWhileSleeping(HWND window, DWORD ms);
// The program's build time, as "Wed Jun  3 10:50:00 2009".
const wchar_t* GetBuildTimeStamp();
// Start-up and shut-down hooks of the module.
BOOL AboutStartup();
void AboutShutdown();
#endif
