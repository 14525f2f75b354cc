// Part of orvutil.h; include that header, not this one.
// Dialog texts from DIALOG_TEXT tables, modal dialogs that own the message
// boxes shown from inside them, and menus from MENU_TABLE_ITEM tables.
#pragma once

void ORVAPI SetDialogText(HWND dialog, const DIALOG_TEXT* table);
void ORVAPI InitDialogBox(HWND dialog);
int ORVAPI DoDialogBox(HWND parent, DLGPROC proc, int templateId, LPARAM param);
int ORVAPI IsInDialogBox(void);

int ORVAPI AppendMenuTable(HMENU menu, const MENU_TABLE_ITEM* items, int count);
HMENU ORVAPI BuildPopupMenu(HMENU menu, int itemId, const MENU_TABLE_ITEM* items, int count);
HMENU ORVAPI BuildPopupSubMenu(HMENU menu, int subMenuPos, int itemId, const MENU_TABLE_ITEM* items, int count);
