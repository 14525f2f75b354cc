// The dialogs through which the user starts a new label, prints the current
// label or several stored ones, keeps the library's labels and their
// categories, and sets up the printer (LabelDialogs.rc).
#pragma once

#ifndef RC_INVOKED
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "LabelDlg.h"

class Label;
class ShellServices;

// Print Label: the copies field's leading digits as a decimal number, never
// more than LABEL_MAX_COPIES + 1 (too many); 0 for an empty, non-numeric or
// zero text.
int ParseCopies(const wchar_t* text);

// The modes of Print Selected Labels.
enum PrintSelectedMode {
    PRINT_OWN_FORMAT = 22261,     // each label with the format saved with it
    PRINT_MERGE_CONTACT = 22262,  // the current format, each label's contact information
    PRINT_REPLACE_TEXT = 22263,   // the current format, each label's address text
};
// Whether a stored entry (its library flags) can be printed in a mode.
bool PrintableInMode(uint32_t entryFlags, int mode);
// Which modes the current label allows: the address-text mode needs its
// kind-2 object, the merge mode a kind-1 object.
bool ModeAllowed(const Label* label, int mode);

// Assign Label Categories: the in-use entries of a library split by one
// category bit (item data: the entry's index).
struct CategorySplit {
    std::vector<int> included, excluded;
};
CategorySplit SplitByCategory(Library* library, uint32_t bit);
// Moves the entries (indexes) into (add) or out of the category; marks the
// index changed when an entry changed.
void AssignCategory(Library* library, const std::vector<int>& entries, uint32_t bit, bool add);

// Label Maintenance and Assign Label Categories over the label's current
// library (its shell's), opened read-write and closed afterwards (which
// writes what they changed). 0 without a library; Assign Categories without
// a named category shows Exclamation 2001 and gives 0.
int ShowLabelMaintenance(HWND owner, Label* label);
int ShowAssignCategories(HWND owner, Label* label);

// The notices the main window shows: Shrink-to-Fit (a text was made smaller
// to fit) and Fold-over (the label type is folded when applied). Their "do
// not show again" box sets bits of the settings' flags.
struct NoticeContext {
    uint32_t* flags;       // GENERAL.dwFlags
    const wchar_t* help;   // the help file; empty: none
    ShellServices* shell;  // its log (may be null)
};
extern const DLGPROC ShrinkToFitNoticeDlgProc;
extern const DLGPROC FoldOverNoticeDlgProc;

// Parameter of each: LabelDialogContext* (the label; the library for
// Maintenance and Assign Categories; progress and print for Print Selected;
// print and changePrinter for Print Label; applyFormat for New Label).
extern const DLGPROC NewLabelDlgProc;
extern const DLGPROC LabelMaintenanceDlgProc;
extern const DLGPROC PrintLabelDlgProc;
extern const DLGPROC PrintSelectedLabelsDlgProc;
extern const DLGPROC AssignCategoriesDlgProc;
#endif

// Templates.
#define IDD_NEW_LABEL 10600
#define IDD_PRINTER_SETUP 11600
#define IDD_PRINT_SELECTED 12200
#define IDD_PRINTER_PAGE 12400
#define IDD_ADVANCED_PRINTER_PAGE 12500
#define IDD_LABEL_MAINTENANCE 13600
#define IDD_PRINT_LABEL 13700
#define IDD_ASSIGN_CATEGORIES 15100
#define IDD_SHRINK_NOTICE 17100
#define IDD_FOLDOVER_NOTICE 17200
#define IDC_FOLDOVER_PICTURE 101

// Controls named by their use.
#define IDC_COPIES_SPIN 22141      // Print Label's up-down
#define IDC_MARGIN_TRACKBAR 22141  // the printer's second page
#define IDC_DARKNESS_TRACKBAR 22142
#define IDC_SPEED_COMBO 22241
