// The main window's toolbars, text-edit toolbar and status bar, made,
// laid out and destroyed with the main window.
#pragma once
#include <windows.h>

void CreateMainBars(HWND main);
void LayoutMainBars(int clientWidth, int clientHeight);
void DestroyMainBars();
