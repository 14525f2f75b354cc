// The keyboard focus of a wizard page.
#pragma once
#include <windows.h>

// A wizard page that has just come up keeps the keyboard focus inside the
// sheet: when the focus is on no visible control (the page left behind had
// it), it goes to the page's first control that takes it, or with none to
// the sheet's default button; Enter then presses the default button. The
// sheet shows a page only after PSN_SETACTIVE, so its procedure posts
// itself WM_WIZARD_FOCUS there and calls this on it.
#define WM_WIZARD_FOCUS (WM_APP + 0x157)
void FocusWizardPage(HWND page);
