// The main window's commands that open the property sheets, the Options
// sheet and the Add Label Type dialog.
#pragma once
#include <windows.h>

void ObjectPropertiesCommand(HWND main, int id);   // 6082: every object
void OptionsCommand(HWND main, int id);            // 6100
void AddLabelTypeCommand(HWND main, int id);       // 6101
void DefaultPropertiesCommand(HWND main, int id);  // 6102
// 6302: the object whose context menu was opened last.
void ContextObjectPropertiesCommand(HWND main, int id);
// The sheet of one object (its context menu's Properties).
void ShowObjectPropertiesOf(HWND main, int slot);
