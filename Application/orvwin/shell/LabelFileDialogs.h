// The dialogs over the label as a whole: its Properties sheet (type,
// orientation, fold-over, darkness, copies), Save As, Open, Find and Rename,
// and the list helpers they share with the library commands.
#pragma once
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Label;
class Library;
class LibraryHost;

// What Save As, Open and Find work on: the current label and an open
// library. progress (may be null) shows the Find dialog's progress over
// large libraries; querySave (may be empty: yes) asks whether the current
// label may be replaced.
struct LabelDialogContext {
    Label* label = nullptr;
    Library* library = nullptr;
    LibraryHost* progress = nullptr;
    std::function<bool()> querySave;
    // The label dialogs' printing (empty: a Printing of their own), Print Label's
    // Change... (the printer setup; empty: none) and New Label's default
    // format (empty: ApplyFormat on the current library).
    std::function<void(HWND owner, Label* label, int copies)> print;
    std::function<void(HWND owner)> changePrinter;
    std::function<bool(Label* label, const wchar_t* format)> applyFormat;
};

// The last word of a name first, then ", " and the rest; a part from the
// first "(" on stays at the end. A single word or blanks stay unchanged.
// name holds 52 units; the result is cut to 51 characters.
void SwapNames(wchar_t* name);

// One page of a modal property sheet: its template, procedure, title and
// PROPSHEETPAGE.lParam.
struct SheetPage {
    int templateId;
    DLGPROC proc;
    std::wstring title;
    LPARAM param;
};
// A modal property sheet of the program's templates without an Apply
// button, over owner, opening on page start; PropertySheet's result.
INT_PTR RunPropertySheet(HWND owner, const std::wstring& caption, const std::vector<SheetPage>& pages, int start);
// A sheet's callback (PSH_USECALLBACK) that gives its OK and Cancel buttons
// the language module's texts.
int CALLBACK SheetButtonsCallback(HWND sheet, UINT message, LPARAM);

// The text of a list box's line; empty for a line it does not have.
std::wstring ListBoxText(HWND list, LRESULT index);
// List helpers over a library's categories and labels.
uint32_t GetCategoryMask(HWND dialog, int list);
int FillCategoryList(HWND dialog, int list, Library* library, const wchar_t* leading, uint32_t selected);
void FillLabelList(HWND dialog, int list, Library* library, uint32_t filter);
// The descriptions (with size) of the catalogue's types for the printer model.
bool FillLabelTypeList(HWND dialog, int control, bool isCombo, int model);
// Reads the stored label of that name into label (cleared first) and
// recomputes it; on failure the label is left empty.
bool LoadLabelFromLibrary(Library* library, Label* label, const wchar_t* name);

// The label's Properties sheet; the label is marked modified when its header changed.
INT_PTR ShowLabelProperties(HWND parent, Label* label);
INT_PTR CALLBACK LabelConfigurationDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LabelSettingsDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Parameter: LabelDialogContext*.
extern const DLGPROC SaveAsDlgProc;
extern const DLGPROC OpenLabelDlgProc;
extern const DLGPROC FindLabelDlgProc;
// Parameter: a buffer of 52 units holding the name, replaced on OK.
extern const DLGPROC RenameLabelDlgProc;
