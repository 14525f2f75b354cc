// The dialogs through which the user starts a new label, prints the current
// label or several stored ones, keeps the library's labels and their
// categories, and sets up the printer (LabelDialogs.rc).
#pragma once

#ifndef RC_INVOKED
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "LabelFileDialogs.h"

class Label;
class ShellServices;

// Print Label: the copies field's leading digits as a decimal number, never
// more than LABEL_MAX_COPIES + 1 (too many); 0 for an empty, non-numeric or
// zero text.
int ParseCopies(const wchar_t* text);

// The modes of Print Selected Labels, the ids of their buttons.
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

// New Label
#define IDC_NEW_TYPE_LABEL 22201
#define IDC_NEW_TYPE 22241
#define IDC_NEW_ORIENTATION_GROUP 22121
#define IDC_NEW_LANDSCAPE 22261
#define IDC_NEW_PORTRAIT 22262
#define IDC_NEW_LAYOUT_GROUP 22122
#define IDC_NEW_NORMAL 22263
#define IDC_NEW_FILE_FOLDER 22264
#define IDC_NEW_NORMAL_ICON 22281
#define IDC_NEW_FILE_FOLDER_ICON 22282
#define IDC_NEW_USE_DEFAULT 22219

// Print Selected: the mode buttons are the PRINT_ modes
#define IDC_PRSEL_LABELS_LABEL 22201
#define IDC_PRSEL_LABELS 22161
#define IDC_PRSEL_CATEGORIES_LABEL 22202
#define IDC_PRSEL_CATEGORIES 22162
#define IDC_PRSEL_OWN_FORMAT 22261
#define IDC_PRSEL_MERGE_CONTACT 22262
#define IDC_PRSEL_REPLACE_TEXT 22263
#define IDC_PRSEL_SELECT_ALL 22101

// Label Maintenance
#define IDC_MAINT_LABELS_LABEL 22201
#define IDC_MAINT_LABELS 22161
#define IDC_MAINT_CATEGORIES_LABEL 22202
#define IDC_MAINT_CATEGORIES 22162
#define IDC_MAINT_SELECT_ALL 22101
#define IDC_MAINT_DELETE 22102
#define IDC_MAINT_RENAME 22103

// Print Label
#define IDC_PRINT_PRINTER_GROUP 22121
#define IDC_PRINT_PRINTER_LABEL 22201
#define IDC_PRINT_PRINTER 22202
#define IDC_PRINT_PORT_LABEL 22203
#define IDC_PRINT_PORT 22204
#define IDC_PRINT_COPIES_LABEL 22209
#define IDC_PRINT_COPIES 22181
#define IDC_PRINT_COPIES_RANGE 22205
#define IDC_PRINT_CHANGE 22103
#define IDC_PRINT_ADVANCED 22104

// Assign Categories: >> takes the labels out of the category, << puts them in
#define IDC_ASSIGN_CATEGORY_LABEL 22203
#define IDC_ASSIGN_CATEGORY 22241
#define IDC_ASSIGN_IN_LABEL 22201
#define IDC_ASSIGN_IN 22161
#define IDC_ASSIGN_TAKE_OUT 22101
#define IDC_ASSIGN_PUT_IN 22102
#define IDC_ASSIGN_OUT_LABEL 22202
#define IDC_ASSIGN_OUT 22162

// Printer page
#define IDC_PRINTER_CHOICE_LABEL 22203
#define IDC_PRINTER_CHOICE 22241
#define IDC_PRINTER_ADD 22101

// Advanced printer page
#define IDC_ADVPRN_MARGIN_GROUP 22121
#define IDC_ADVPRN_LEFT 22201
#define IDC_ADVPRN_RIGHT 22202
#define IDC_ADVPRN_DARKNESS_GROUP 22122
#define IDC_ADVPRN_LIGHTER 22203
#define IDC_ADVPRN_DARKER 22204
#define IDC_ADVPRN_SERIAL_GROUP 22123
#define IDC_ADVPRN_HANDSHAKE 22219
#define IDC_ADVPRN_SPEED_LABEL 22205

// The shrink and fold-over notices
#define IDC_NOTICE_TEXT 22201
#define IDC_NOTICE_DONT_SHOW 22219
#define IDC_NOTICE_HELP 22101
