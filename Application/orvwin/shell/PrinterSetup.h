// The printer setup sheet: the printer the designer prints to (first page)
// and that printer's margin, darkness, handshake and serial speed (second
// page). It works on a copy of the designer's printer setup; OK stores a
// changed copy in the configuration.
#pragma once
#include <windows.h>

#include <string>

#include "orvutil.h"

class Label;

// What the sheet needs of the designer besides the current label.
class PrinterSheetHost {
public:
    virtual ~PrinterSheetHost() {}
    // Runs the printer selection program and waits for it.
    virtual void WaitForPrinterSelect() = 0;
    // When the selection program installed a printer since the last call,
    // loads the new default printer into setup and answers true.
    virtual bool ReloadPrinterSetup(PRINTER_SETUP* setup) = 0;
    // The selection program's window while it runs; null otherwise.
    virtual HWND SelectionWindow() = 0;
    // The status bar's label types for the printer model now set up.
    virtual void RefillStatusLabelTypes() = 0;
    // Message boxes are titled with the printer's name.
    virtual void UpdateMessageTitle() = 0;
};

// The text a configured printer is listed under: string 3020 in place of
// the prefix "Orvane Printer", other names unchanged.
std::wstring PrinterDisplayText(const wchar_t* name);

// The speed list of a setup: the entries the model offers (9600 up to its
// fastest), whether the list is usable (a COM port) and the entry shown (-1
// none). A model-8 speed index of 3 or more is lowered to 2 in the setup.
struct SpeedList {
    int count;
    bool enabled;
    int shown;
};
SpeedList SpeedChoices(PRINTER_SETUP* setup);
// Fills and selects the speed combo box of a dialog from SpeedChoices.
void FillSpeedList(HWND dialog, int comboId, PRINTER_SETUP* setup);

// The sheet over owner, opening on page 0 or 1. The global record is the
// label's printer setup (its settings').
void PrintSettingsPropertySheet(HWND owner, int firstPage, Label* label, PrinterSheetHost* host);

// The temporary entry under which the current label is rebuilt at a new
// printer resolution.
#define PRINTER_REBUILD_ENTRY L"~____temp____~"
// Stores the label in the current library under the temporary name, reads
// it back (so every object is made again at the printer's resolution) and
// deletes the entry; the label keeps its name and flags. False (the label
// only re-lays out its objects) when the library could not be used or the
// entry did not read back; the label is then untouched.
bool RebuildLabelThroughLibrary(Label* label);

// The sheet's pages (PROPSHEETPAGE.lParam: unused; the sheet's state is its
// own for the one run).
INT_PTR CALLBACK PrinterPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedPrinterPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Printer Setup (11600): runs the sheet on its first page with itself as the
// owner and ends; it is never seen. Parameter: PrinterSheetRun*.
struct PrinterSheetRun {
    Label* label;
    PrinterSheetHost* host;
};
INT_PTR CALLBACK PrinterSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
