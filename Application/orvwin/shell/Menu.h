// The main menu, built from tables at start-up, with the most recently used
// label libraries in the library submenu.
#pragma once
#include <windows.h>

HMENU BuildMainMenu();
// Puts the insert submenu in place of item 6080 of the Objects popup.
HMENU BuildObjectSubmenu(HMENU bar);
// Rebuilds the recent-library items of the library submenu (of the main
// menu when menu is null).
void RebuildLibraryMruMenu(HMENU menu);
// The path of a recent-library item; path holds MAX_PATH characters.
bool GetLibraryMruPath(int id, wchar_t* path);
// Adds a separator and the reorganise command (6205) to the library submenu.
void AddReorganiseItem();
// The library submenu (for tests and the reorganise item).
HMENU LibrarySubmenu();
