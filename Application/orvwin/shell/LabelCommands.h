// The label dialogs and the printer setup as the designer's commands run
// them over the current label, the current library and the progress dialog.
#pragma once
#include <windows.h>

// New (6020), after QuerySaveLabel allowed it.
void NewLabelCommand(HWND main);
// Print (6028): the Print Label dialog, which prints; the copies printed, 0
// when the dialog was cancelled.
int RunPrintLabelDialog(HWND owner);
// Print Selected Labels (6029): the dialog's result (1 printed or tried, 0 cancelled).
int RunPrintSelectedLabelsDialog(HWND owner);
// Printer Setup (6031): the dialog that runs the printer setup sheet.
void RunPrinterSetupDialog(HWND owner);
// Label Maintenance (6024) over the current library opened read-write; 0
// when no library could be opened.
int ShowLabelMaintenanceDialog(HWND owner);
// Assign Label Categories (6204); 0 without a library or without named
// categories (Exclamation 2001).
int ShowAssignCategoriesDialog(HWND owner);
// The main window's notices (messages 1234 and 1235): 17100 Shrink-to-Fit,
// 17200 Fold-over.
void ShowMainNotice(HWND main, int templateId);
