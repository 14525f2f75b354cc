// The main window's library and format commands over the designer's own
// label, settings and menus.
#pragma once
#include <windows.h>

// Hands the library and format commands the designer's shell, its current
// label, the recent-library menu, the progress dialog and the save question.
void BindLibraryCommands();
// 6021 to 6024, 6034, 6200, 6203 to 6205 and 6211 to 6215.
void OnLibraryCommand(HWND main, int id);
// 6060 save, 6061 delete and 6062 apply a format.
void OnFormatCommand(HWND main, int id);
