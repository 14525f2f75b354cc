// The host window of a text object's edit engine ("ORVWIN_RedWin"): a
// bordered child of the main window shown exactly over a selected text
// object, so the text is edited in place. It keeps nothing of its own but
// the label on screen it belongs to, and passes the right-button menu and
// the engine's mouse moves on to the designer. The label's other objects
// show through it (drawn over the engine's text where the canvas shows
// them), and the mouse passes through it where the canvas would pick one of
// them.
#pragma once
#include <windows.h>

class Label;

#define TEXT_HOST_CLASS L"ORVWIN_RedWin"

// A hidden host window at (0, 0) of parent with that size, for the label on
// screen; the rotation does not change the window. On failure a box with
// "hwndRedWin == NULL" is shown and null returned.
HWND CreateHostWindow(HWND parent, int width, int height, int rotation, Label* label);
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// How often the window class was registered in this process (once).
int HostWindowClassRegistrations();
