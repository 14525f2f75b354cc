// The main menu, built from tables at start-up, with the most recently used
// label libraries in the library submenu.
#pragma once
#include <windows.h>

class ContactRecord;
struct GENERAL;

HMENU BuildMainMenu();
// Puts the insert submenu in place of Insert of the Objects popup.
HMENU BuildObjectSubmenu(HMENU bar);
// Puts the submenu of the contact fields in place of Insert Field of the Edit
// popup (MainFrame.cpp; the phone submenu follows when the popup opens).
void BuildInsertFieldMenus(HMENU bar);
// Rebuilds the recent-library items of the library submenu (of the main
// menu when menu is null).
void RebuildLibraryMruMenu(HMENU menu);
// The path of a recent-library item; path holds MAX_PATH characters.
bool GetLibraryMruPath(int id, wchar_t* path);
// Adds a separator and the reorganise command to the library submenu.
void AddReorganiseItem();
// The library submenu (for tests and the reorganise item).
HMENU LibrarySubmenu();
// The phone submenu of the insert-field menu: a phone item
// (ID_INSERT_PHONE_FIRST + slot) named as the contact names that phone, else
// as the settings do (left out when neither does), a separator, and the five
// names of other data (ID_INSERT_OTHER_FIRST on).
HMENU BuildPhoneMenu(const ContactRecord* contact, const GENERAL& gen);
