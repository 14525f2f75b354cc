// New Label, Label Maintenance, Assign Label Categories, Print Label and
// Print Selected Labels.
#include "LabelDialogs.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "Formats.h"
#include "Help.h"
#include "Label.h"
#include "Library.h"
#include "OrvHandle.h"
#include "Print.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "orvutil.h"

namespace {

// Each row pairs a control id with the id of its text; DT_CAPTION stands for the title bar and the
// zero row closes the table. The tables are template arguments of the dialog classes below, so
// they must keep static storage.
const DIALOG_TEXT kNewLabelTexts[] = {{DT_CAPTION, IDS_NEW_LABEL_TITLE},
                                      {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                      {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                      {IDC_NEW_LANDSCAPE, IDS_NEW_LABEL_LANDSCAPE},
                                      {IDC_NEW_PORTRAIT, IDS_NEW_LABEL_PORTRAIT},
                                      {IDC_NEW_ORIENTATION_GROUP, IDS_NEW_LABEL_ORIENTATION},
                                      {IDC_NEW_TYPE_LABEL, IDS_NEW_LABEL_TYPE},
                                      {IDC_NEW_NORMAL, IDS_NEW_LABEL_NORMAL},
                                      {IDC_NEW_FILE_FOLDER, IDS_NEW_LABEL_FILE_FOLDER},
                                      {IDC_NEW_LAYOUT_GROUP, IDS_NEW_LABEL_CONFIGURATION},
                                      {IDC_NEW_USE_DEFAULT, IDS_NEW_LABEL_USE_DEFAULT},
                                      {0, 0}};
// The ids of the three mode rows double as the print modes, which the static_assert further down
// enforces.
const DIALOG_TEXT kPrintSelectedTexts[] = {{DT_CAPTION, IDS_PRINT_SELECTED_TITLE},
                                           {IDC_PRSEL_LABELS_LABEL, IDS_PRINT_SELECTED_LABELS},
                                           {IDC_PRSEL_CATEGORIES_LABEL, IDS_PRINT_SELECTED_CATEGORIES},
                                           {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                           {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                           {IDC_PRSEL_SELECT_ALL, IDS_PRINT_SELECTED_ALL},
                                           {IDC_PRSEL_OWN_FORMAT, IDS_PRINT_SELECTED_OWN_FORMAT},
                                           {IDC_PRSEL_MERGE_CONTACT, IDS_PRINT_SELECTED_MERGE_CONTACT},
                                           {IDC_PRSEL_REPLACE_TEXT, IDS_PRINT_SELECTED_REPLACE_ADDRESS},
                                           {0, 0}};
const DIALOG_TEXT kMaintenanceTexts[] = {{DT_CAPTION, IDS_MAINTENANCE_TITLE},
                                         {IDC_MAINT_LABELS_LABEL, IDS_MAINTENANCE_LABELS},
                                         {IDC_MAINT_CATEGORIES_LABEL, IDS_MAINTENANCE_CATEGORIES},
                                         {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                         {IDC_MAINT_SELECT_ALL, IDS_MAINTENANCE_SELECT_ALL},
                                         {IDC_MAINT_DELETE, IDS_MAINTENANCE_DELETE},
                                         {IDC_MAINT_RENAME, IDS_MAINTENANCE_RENAME},
                                         {0, 0}};
// Advanced... shares the bar-code page's text.
const DIALOG_TEXT kPrintLabelTexts[] = {{DT_CAPTION, IDS_PRINT_TITLE},
                                        {IDC_PRINT_COPIES_LABEL, IDS_PRINT_COPIES},
                                        {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                        {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                        {IDC_PRINT_CHANGE, IDS_PRINT_CHANGE},
                                        {IDC_PRINT_PRINTER_GROUP, IDS_PRINT_PRINTER_GROUP},
                                        {IDC_PRINT_PRINTER_LABEL, IDS_PRINT_PRINTER},
                                        {IDC_PRINT_PORT_LABEL, IDS_PRINT_PORT},
                                        {IDC_PRINT_COPIES_RANGE, IDS_PRINT_COPIES_RANGE},
                                        // Nothing lies behind it: not offered.
                                        {IDC_PRINT_ADVANCED, DT_HIDE},
                                        {0, 0}};
const DIALOG_TEXT kAssignTexts[] = {{DT_CAPTION, IDS_ASSIGN_TITLE},
                                    {IDC_ASSIGN_IN_LABEL, IDS_ASSIGN_IN_CATEGORY},
                                    {IDC_ASSIGN_OUT_LABEL, IDS_ASSIGN_OTHER_LABELS},
                                    {IDC_CLOSE_BUTTON, IDS_BUTTON_CLOSE},
                                    {IDC_ASSIGN_CATEGORY_LABEL, IDS_ASSIGN_CATEGORY},
                                    {IDC_ASSIGN_TAKE_OUT, IDS_ASSIGN_ADD},
                                    {IDC_ASSIGN_PUT_IN, IDS_ASSIGN_REMOVE},
                                    {0, 0}};

// Both notices also have a Cancel button (Cancel and Escape end them with 0).
const DIALOG_TEXT kShrinkTexts[] = {{DT_CAPTION, IDS_SHRUNK_TITLE},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {IDC_NOTICE_TEXT, IDS_SHRUNK_TEXT},
                                    {IDC_NOTICE_HELP, IDS_SHRUNK_HELP},
                                    {IDC_NOTICE_DONT_SHOW, IDS_SHRUNK_DONT_SHOW},
                                    {0, 0}};
// Uses the same check box id as the shrink notice, because NoticeDialog::Ok reads that box for
// both. There is no help row here, as this notice handles no help button.
const DIALOG_TEXT kFoldOverTexts[] = {{DT_CAPTION, IDS_FOLDOVER_TITLE},
                                      {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                      {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                      {IDC_NOTICE_TEXT, IDS_FOLDOVER_TEXT},
                                      {IDC_NOTICE_DONT_SHOW, IDS_FOLDOVER_DONT_SHOW},
                                      {0, 0}};

// Null when the context, its label or the label's shell is missing; callers have to allow for
// that.
ShellServices* ShellOf(const LabelDialogContext* ctx) { return ctx && ctx->label ? ctx->label->Shell() : nullptr; }

// With no shell to show the box, a question counts as answered Yes and anything else as OK, so a
// command goes on instead of stopping.
int Show(const LabelDialogContext* ctx, ShellBox box, int id, const wchar_t* insert = nullptr) {
    ShellServices* shell = ShellOf(ctx);
    return shell ? shell->ShowMessage(box, id, insert) : (box == ShellBox::Question ? IDYES : IDOK);
}

// The caller's print callback comes first. RunPrintLabelDialog relies on this to learn the number
// of copies.
void Print(LabelDialogContext* ctx, HWND owner, Label* label, int copies) {
    if (ctx->print)
        ctx->print(owner, label, copies);
    else
        Printing().Print(owner, label, copies);
}

// The name sits in a fixed field that it may fill without a terminator, so the length is bounded
// by the field and not left to a plain string copy.
std::wstring EntryName(const LibraryEntry* e) { return std::wstring(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS)); }

// Both flags are masked and compared at once: in use alone passes, while in use together with
// deleted, deleted alone, or neither fails. A null entry is not in use either.
bool InUse(const LibraryEntry* e) { return e && (e->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) == LIBENTRY_INUSE; }

// LB_GETSELCOUNT gives LB_ERR (-1) for a list without multiple selection, which ends up as an
// empty result just like no selection.
std::vector<int> SelectedRows(HWND list) {
    const LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(rows.data()));
    return rows;
}

// Kind 0 stands for every object, so it cannot be used to pick out objects whose own kind is 0.
// Empty slots are skipped.
void RecomputeObjects(Label* label, int kind) {
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label->At(slot))
            if (!kind || o->Kind() == kind) o->Recompute();
}

// ---- New Label ------------------------------------------------------------------

void ShowNewLabelChoices(HWND dialog) {
    // With the default format ticked, the orientation, layout and type come from that format, so
    // their controls are greyed. They keep their values, which CreateNewLabel falls back on when
    // the format cannot be applied.
    const BOOL own = IsDlgButtonChecked(dialog, IDC_NEW_USE_DEFAULT) != BST_CHECKED;
    for (int id : {IDC_NEW_LANDSCAPE, IDC_NEW_PORTRAIT, IDC_NEW_NORMAL, IDC_NEW_FILE_FOLDER, IDC_NEW_ORIENTATION_GROUP,
                   IDC_NEW_LAYOUT_GROUP, IDC_NEW_TYPE, IDC_NEW_TYPE_LABEL})
        EnableWindow(GetDlgItem(dialog, id), own);
}

void InitNewLabel(HWND dialog, LabelDialogContext* ctx) {
    // LoadIconW hands out shared icons, so nothing has to be freed. An icon that cannot be loaded
    // leaves the control as the template made it.
    for (const auto& icon : {std::make_pair(IDC_NEW_NORMAL_ICON, L"ICON_NORMAL"),
                             std::make_pair(IDC_NEW_FILE_FOLDER_ICON, L"ICON_FOLDOVER")})
        if (HICON h = LoadIconW(GetModuleHandleW(nullptr), icon.second))
            SendDlgItemMessageW(dialog, icon.first, STM_SETICON, reinterpret_cast<WPARAM>(h), 0);
    // The radio buttons are set before the test for a label, so that even a dialog without one
    // shows a valid choice in both groups.
    CheckRadioButton(dialog, IDC_NEW_LANDSCAPE, IDC_NEW_PORTRAIT, IDC_NEW_LANDSCAPE);
    CheckRadioButton(dialog, IDC_NEW_NORMAL, IDC_NEW_FILE_FOLDER, IDC_NEW_NORMAL);
    Label* label = ctx ? ctx->label : nullptr;
    if (!label) return;
    CheckDlgButton(dialog, IDC_NEW_USE_DEFAULT,
                   label->DesignerSettings().gen.bDefaultFormat ? BST_CHECKED : BST_UNCHECKED);
    HWND combo = GetDlgItem(dialog, IDC_NEW_TYPE);
    // 83 characters plus the terminator fill the 84-character description that CreateNewLabel
    // copies the text into.
    SendMessageW(combo, CB_LIMITTEXT, 83, 0);
    FillLabelTypeList(dialog, IDC_NEW_TYPE, true, label->Printer().nPrinterType);
    LABEL_DATA type = {};
    CopyTextField(type.szLabelTypeCode, 20, label->Header().szTypeCode);
    LRESULT at = CB_ERR;
    // The label header holds a type code but the list shows descriptions. The lookup by code fills
    // in the description, which is then searched for as a whole string; a prefix match could
    // select the wrong type.
    if (type.szLabelTypeCode[0] && FindLabelType(&type))
        at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(type.szDesc));
    if (at != CB_ERR)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    else
        SetWindowTextW(combo, label->Type().szDesc);
    ShowNewLabelChoices(dialog);
}

// Clears the label, then gives it either the default format or the dialog's own choices. The
// context and its label must not be null; NewLabelDialog::Ok checks both.
void CreateNewLabel(HWND dialog, LabelDialogContext* ctx) {
    Label* label = ctx->label;
    // Tracking and selection refer to objects by slot, so both are dropped (-1) before Clear takes
    // those objects away.
    if (ShellServices* shell = label->Shell()) shell->SetTrackedObject(-1);
    label->SelectLabelObject(-1);
    const bool portrait = IsDlgButtonChecked(dialog, IDC_NEW_PORTRAIT) == BST_CHECKED;
    const bool fileFolder = IsDlgButtonChecked(dialog, IDC_NEW_FILE_FOLDER) == BST_CHECKED;
    const std::wstring description = DialogItemText(dialog, IDC_NEW_TYPE, 83);
    label->Clear(true);
    if (IsDlgButtonChecked(dialog, IDC_NEW_USE_DEFAULT) == BST_CHECKED) {
        const std::wstring format = GetResourceString(IDS_DEFAULT_FORMAT_NAME);
        // A callback in the context replaces the normal way of applying a format. Without one, the
        // null library makes ApplyFormat open the current library itself.
        const bool applied = ctx->applyFormat ? ctx->applyFormat(label, format.c_str())
                                              : ApplyFormat(label, nullptr, format.c_str()) != FALSE;
        // The applied format decides everything, so the function ends here with an unmodified
        // label and its address text selected. If it failed, the cleared label goes on to the
        // choices made in the dialog.
        if (applied) {
            label->ClearLabelModified();
            label->SelectAddressTextObject();
            return;
        }
    }
    label->Header().nOrientation = portrait ? 1 : 0;
    label->Header().fFoldOver = fileFolder ? 1 : 0;
    LABEL_DATA type = {};
    CopyTextField(type.szDesc, 84, description.c_str());
    // FindLabelType writes into the record it is given, as InitNewLabel relies on, so it is tried
    // on a copy. SetLabelType then gets a record with just the typed description.
    LABEL_DATA probe = type;
    const bool known = FindLabelType(&probe) != 0;
    // The order matters: SetLabelType runs even for an unknown description, and only the
    // recomputing and repainting depend on the type being known.
    if (label->SetLabelType(&type) && known) {
        RecomputeObjects(label, 0);
        label->InvalidateLabelWindow();
    }
}

// ---- Label Maintenance ------------------------------------------------------------

void ShowMaintenanceButtons(HWND dialog) {
    // Rename needs exactly one selected label and Delete at least one. An error result of -1
    // disables both.
    const LRESULT n = SendDlgItemMessageW(dialog, IDC_MAINT_LABELS, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_MAINT_RENAME), n == 1);
    EnableWindow(GetDlgItem(dialog, IDC_MAINT_DELETE), n >= 1);
}

// Refilling drops the list's selection, so the buttons have to be worked out again each time.
void RefillMaintenance(HWND dialog, LabelDialogContext* ctx) {
    FillLabelList(dialog, IDC_MAINT_LABELS, ctx ? ctx->library : nullptr,
                  GetCategoryMask(dialog, IDC_MAINT_CATEGORIES));
    ShowMaintenanceButtons(dialog);
}

void DeleteSelectedLabels(HWND dialog, LabelDialogContext* ctx) {
    HWND list = GetDlgItem(dialog, IDC_MAINT_LABELS);
    std::vector<int> rows = SelectedRows(list);
    if (rows.empty() || !ctx || !ctx->library) return;
    const int n = static_cast<int>(rows.size());
    // The count is passed as the insert for both texts; one label has a wording of its own. Any
    // answer but Yes leaves the library alone.
    if (Show(ctx, ShellBox::Question, n == 1 ? IDS_ASK_DELETE_SELECTED_ONE : IDS_ASK_DELETE_SELECTED,
             std::to_wstring(n).c_str()) != IDYES)
        return;
    {
        WaitCursor wait;
        // The library reports a failure; the list is refilled from what it holds.
        for (int row : rows)
            if (!ctx->library->DeleteLabel(ListBoxText(list, row).c_str(), -1, false)) break;
    }
    RefillMaintenance(dialog, ctx);
}

void RenameCaretLabel(HWND dialog, LabelDialogContext* ctx) {
    HWND list = GetDlgItem(dialog, IDC_MAINT_LABELS);
    // Works on the row with the caret. Rename is enabled for a single selection, normally the row
    // the user went to last.
    const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    if (caret == LB_ERR || !ctx || !ctx->library) return;
    const std::wstring old = ListBoxText(list, caret);
    wchar_t name[LIBRARY_NAME_CHARS];
    CopyTextField(name, LIBRARY_NAME_CHARS, old.c_str());
    // The buffer goes in holding the old name and comes back with whatever the dialog left in it.
    // An unchanged name therefore means that there is nothing to do.
    DoDialogBox(dialog, RenameLabelDlgProc, IDD_RENAME_LABEL, reinterpret_cast<LPARAM>(name));
    // Each step runs only if the one before it succeeded: the name differs, the library accepted
    // it, and the stored label is the one being edited. Then the current label takes the new name
    // too, so that it still matches its library entry.
    if (old != name && ctx->library->RenameLabel(old.c_str(), name) && ctx->label && old == ctx->label->Header().szName)
        ctx->label->SetCurrentLabelName(name);
    RefillMaintenance(dialog, ctx);
}

// ---- Print Selected Labels ----------------------------------------------------------

// The modes are the ids of their buttons.
static_assert(PRINT_OWN_FORMAT == IDC_PRSEL_OWN_FORMAT && PRINT_MERGE_CONTACT == IDC_PRSEL_MERGE_CONTACT &&
                  PRINT_REPLACE_TEXT == IDC_PRSEL_REPLACE_TEXT,
              "Print Selected's mode buttons");
// Tests the two special modes and falls back to own format, so the result is a valid mode even
// when no button is checked.
int SelectedMode(HWND dialog) {
    for (int mode : {PRINT_MERGE_CONTACT, PRINT_REPLACE_TEXT})
        if (IsDlgButtonChecked(dialog, mode) == BST_CHECKED) return mode;
    return PRINT_OWN_FORMAT;
}

void FillPrintableList(HWND dialog, Library* library) {
    HWND list = GetDlgItem(dialog, IDC_PRSEL_LABELS);
    // Drawing is off while the rows are replaced, so that a long list does not flicker. Turning it
    // on again repaints nothing by itself, which is why the list is invalidated at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const uint32_t filter = GetCategoryMask(dialog, IDC_PRSEL_CATEGORIES);
    const int mode = SelectedMode(dialog);
    for (int i = 0; library && i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        // A filter of 0 lets every label through. Otherwise one shared bit is enough: filter 6
        // (binary 110) shows a label with categories 2 (010) and hides one with categories 1
        // (001).
        if (!InUse(e) || (filter && !(e->categories & filter))) continue;
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EntryName(e).c_str()));
        // A sorted list may insert the row anywhere, so the mark goes to the index that was
        // returned. 1 means printable in the chosen mode; DrawPrintableRow greys rows marked 0,
        // and PrintSelectedLabels skips them.
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), PrintableInMode(e->flags, mode) ? 1 : 0);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The library is open just while the list is filled, so the dialog does not hold it between
// clicks. If it cannot be opened, the list ends up empty.
void RefillPrintable(HWND dialog, LabelDialogContext* ctx) {
    ShellServices* shell = ShellOf(ctx);
    Library* library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, true) : nullptr;
    FillPrintableList(dialog, library);
    if (library) shell->CloseLibrary(library);
}

void InitPrintSelected(HWND dialog, LabelDialogContext* ctx) {
    CheckRadioButton(dialog, PRINT_OWN_FORMAT, PRINT_REPLACE_TEXT, PRINT_OWN_FORMAT);
    Label* label = ctx ? ctx->label : nullptr;
    // Modes that the current label has no object for are greyed. Own format needs nothing from it
    // and is the choice set above.
    EnableWindow(GetDlgItem(dialog, PRINT_REPLACE_TEXT), ModeAllowed(label, PRINT_REPLACE_TEXT));
    EnableWindow(GetDlgItem(dialog, PRINT_MERGE_CONTACT), ModeAllowed(label, PRINT_MERGE_CONTACT));
    ShellServices* shell = ShellOf(ctx);
    // One opening serves both the categories and the labels. The categories must be filled and the
    // first row selected before the labels, because FillPrintableList takes its filter from that
    // selection.
    Library* library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, true) : nullptr;
    FillCategoryList(dialog, IDC_PRSEL_CATEGORIES, library, GetResourceString(IDS_ALL_LABELS), 0);
    SendDlgItemMessageW(dialog, IDC_PRSEL_CATEGORIES, LB_SETSEL, TRUE, 0);
    FillPrintableList(dialog, library);
    if (library) shell->CloseLibrary(library);
}

// The size of a fixed-height owner-drawn list is asked for while the list is being created, before
// the dialog is initialised, so the height comes from a font made here. At 96 dpi, 8 points give
// MulDiv(8, 96, 72) = 11 pixels.
void MeasurePrintableRow(MEASUREITEMSTRUCT* item) {
    orv::WindowDC screen(nullptr);
    orv::UniqueFont font(CreateFontW(-MulDiv(8, GetDeviceCaps(screen.get(), LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0,
                                     0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif"));
    TEXTMETRICW tm = {};
    {
        // The inner block puts the old font back into the screen DC before the new one is deleted;
        // a font still selected in a DC must not be deleted.
        orv::SelectGuard chosen(screen.get(), font.get());
        GetTextMetricsW(screen.get(), &tm);
    }
    // 13 pixels stand in when the metrics could not be read, since a row of height 0 would be
    // invisible.
    item->itemHeight = static_cast<UINT>(tm.tmHeight > 0 ? tm.tmHeight : 13);
}

void DrawPrintableRow(const DRAWITEMSTRUCT* item) {
    // Windows sends item -1 when an empty list gets the focus; there is no row to draw then.
    if (item->itemID == static_cast<UINT>(-1)) return;
    const std::wstring text = ListBoxText(item->hwndItem, item->itemID);
    const bool printable = item->itemData != 0;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    RECT r = item->rcItem;
    // A row that cannot be printed looks the same whether selected or not, with neither highlight
    // nor focus frame, so it does not seem to be part of the run.
    if (!printable) {
        FillRect(item->hDC, &r, GetSysColorBrush(COLOR_WINDOW));
        const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
        // GetSysColor gives 0 for grey text on a display without a solid grey. GrayStringW then
        // dithers the text, which black letters would otherwise leave looking printable.
        if (grey) {
            SetBkColor(item->hDC, GetSysColor(COLOR_WINDOW));
            SetTextColor(item->hDC, grey);
            DrawTextW(item->hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        } else {
            GrayStringW(item->hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(text.c_str()),
                        static_cast<int>(text.size()), r.left, r.top, 0, 0);
        }
        return;
    }
    // The whole row is painted again on each request, whatever part changed. DrawFocusRect inverts
    // pixels, so it needs this fresh background; drawn over an old frame it would erase it.
    FillRect(item->hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item->hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(item->hDC, &r);
}

// What the current label lends to the run and gets back afterwards.
struct KeptState {
    std::unique_ptr<ContactRecord> contact;
    orv::UniqueGlobal text;   // its address text, as an editor buffer
    orv::UniqueGlobal saved;  // its own saved text
    bool onScreen = false;
};

// Must be paired with TakeBackCurrentLabel on the same label. In between, the merge and replace
// modes may overwrite its contact and address text freely, as the originals are held in the
// result.
KeptState LendCurrentLabel(Label* label) {
    KeptState kept;
    kept.contact = label->TakeContact();
    if (TextEditor* editor = EditorOf(label->FindAddressText())) {
        editor->GetBuffer(kept.text.put());
        // The formats saved here serve twice: PrintStoredLabel restores them onto each replacement
        // text, and TakeBackCurrentLabel onto the label's own text.
        editor->SaveParagraphFormats();
    }
    kept.saved.reset(label->TakeSavedText());
    kept.onScreen = label->OnScreen();
    // The label is marked as not on screen while it carries other labels' data; its former state
    // comes back with the contents.
    label->SetOnScreen(false);
    return kept;
}

// Undoes LendCurrentLabel. Text and contact have to be back before the objects are recomputed, or
// they would be worked out from the last printed label; the window is invalidated last, once the
// on-screen state is restored.
void TakeBackCurrentLabel(Label* label, KeptState& kept) {
    label->SetSavedText(kept.saved.release());  // back to the label
    if (TextEditor* editor = EditorOf(label->FindAddressText())) {
        // The buffer is empty when the label had no address text or it could not be read; the
        // editor's text is then left alone.
        if (kept.text) editor->PutBuffer(kept.text.get());  // the editor copies it
        editor->RestoreParagraphFormats();
    }
    kept.text.reset();
    label->PutContact(std::move(kept.contact));
    RecomputeObjects(label, 0);
    label->SetOnScreen(kept.onScreen);
    label->InvalidateLabelWindow();
}

// Prints one stored label in the given mode. Own format prints the scratch label, while the other
// two modes print the current label with borrowed data. A label that cannot be read is passed over
// without a message, and the run continues.
void PrintStoredLabel(HWND dialog, LabelDialogContext* ctx, Library* library, Label* scratch, int mode,
                      const std::wstring& name) {
    Label* current = ctx->label;
    switch (mode) {
        case PRINT_OWN_FORMAT:
            scratch->Clear(false);
            if (!library->ReadLabel(name.c_str(), scratch)) return;
            scratch->SetLabelType(nullptr);
            RecomputeObjects(scratch, 0);
            Print(ctx, dialog, scratch, 1);
            return;
        case PRINT_MERGE_CONTACT: {
            std::unique_ptr<ContactRecord> record = current->NewContact();
            if (!library->ReadLabelData(name.c_str(), record.get())) return;
            current->PutContact(std::move(record));
            // Just the format text objects are recomputed, as these are what show contact fields.
            // The other objects on the label do not depend on the record.
            RecomputeObjects(current, OBJ_FORMAT_TEXT);
            Print(ctx, dialog, current, 1);
            // The returned record is dropped at once, which frees it, so no contact data carries
            // over to the next label.
            current->TakeContact();
            return;
        }
        default: {
            // Unlike own format, which clears with false before a full read, this mode passes true
            // and then looks for the scratch label's address text, the object that the stored text
            // is read into.
            scratch->Clear(true);
            TextEditor* target = EditorOf(current->FindAddressText());
            // The previous text goes before anything is read, so a stored label that fails to load
            // cannot be printed with the text of the one before it.
            if (target) target->ClearText();
            current->TakeContact();
            LabelObject* text = scratch->FindAddressText();
            TextEditor* source = EditorOf(text);
            if (!target || !source || !library->ReadLabelText(name.c_str(), text)) return;
            orv::UniqueGlobal buffer;
            if (!source->GetBuffer(buffer.put())) return;
            target->PutBuffer(buffer.get());
            target->TrimEmptyLines();
            // PutBuffer brought in the stored label's text; this gives it the paragraph formats
            // saved by LendCurrentLabel, so the text prints in the current label's layout. It must
            // follow PutBuffer and TrimEmptyLines, which change the paragraphs.
            target->RestoreParagraphFormats();
            // Tells the address object that its editor's text has changed, before the label is
            // printed from it.
            current->FindAddressText()->HandleMessage(0, OBJMSG_COMMIT);
            Print(ctx, dialog, current, 1);
            return;
        }
    }
}

void PrintSelectedLabels(HWND dialog, LabelDialogContext* ctx) {
    // The run dispatches messages while it polls its Cancel: an OK that
    // reaches the dialog meanwhile starts no run inside it.
    static bool running = false;
    if (running) return;
    // Resets the flag on every way out, including the early returns for no names, a No to the
    // question and a library that does not open.
    struct Running {
        Running() { running = true; }
        ~Running() { running = false; }
    } run;
    HWND list = GetDlgItem(dialog, IDC_PRSEL_LABELS);
    std::vector<std::wstring> names;
    for (int row : SelectedRows(list))
        if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) == 1)
            names.push_back(ListBoxText(list, row));
    if (names.empty() || !ctx || !ctx->label) return;
    const int n = static_cast<int>(names.size());
    if (Show(ctx, ShellBox::Question, n == 1 ? IDS_ASK_PRINT_SELECTED_ONE : IDS_ASK_PRINT_SELECTED,
             std::to_wstring(n).c_str()) != IDYES)
        return;
    ShellServices* shell = ShellOf(ctx);
    Library* library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, true) : nullptr;
    // Nothing has been borrowed or disabled yet, so ending the dialog is all there is to do.
    if (!library) {
        EndDialog(dialog, 1);
        return;
    }
    const int mode = SelectedMode(dialog);
    Label* current = ctx->label;
    // One scratch label of the current label's type is used for the whole run and cleared for each
    // stored label that is read into it.
    std::unique_ptr<Label> scratch(new Label(shell, &current->Type(), false));
    // Nor does the dialog take a click meanwhile.
    EnableWindow(dialog, FALSE);
    // From here to TakeBackCurrentLabel there must be no return: leaving early would lose the
    // current label's contact and text and leave the dialog disabled.
    KeptState kept = LendCurrentLabel(current);
    LibraryHost* progress = ctx->progress;
    // Two steps a label, one before and one after printing it: 3 labels make 6 steps, and the bar
    // stands at 1 while the first one prints.
    if (progress) progress->OpenProgress(IDS_PRINTING_LABELS, 2 * n);
    bool cancelled = false;
    for (const std::wstring& name : names) {
        // The assignment inside the condition is intended: it keeps the answer for the message
        // after the loop. Cancel is looked at between labels, so a label already begun is
        // finished.
        if (progress && (cancelled = progress->ProgressCancelled())) break;
        if (progress) {
            progress->SetProgressText(GetFormattedResourceString(IDS_PROGRESS_PRINTING_ITEM, name.c_str()));
            progress->StepProgress();
        }
        PrintStoredLabel(dialog, ctx, library, scratch.get(), mode, name);
        if (progress) progress->StepProgress();
    }
    // Catches a Cancel pressed during the last label, after which the loop does not ask again.
    if (progress && !cancelled) cancelled = progress->ProgressCancelled();
    if (cancelled) Show(ctx, ShellBox::Exclamation, IDS_PRINT_CANCELLED);
    if (progress) progress->CloseProgress();
    shell->CloseLibrary(library);
    scratch.reset();
    TakeBackCurrentLabel(current, kept);
    EnableWindow(dialog, TRUE);
    // Both a finished and a cancelled run end the dialog with 1. A No to the question returned
    // earlier and left it open.
    EndDialog(dialog, 1);
}

// ---- Assign Label Categories ---------------------------------------------------------

uint32_t ChosenCategory(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_ASSIGN_CATEGORY);
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // The combo's item data is the category's bit, not its number. No selection gives 0, which
    // SplitByCategory and AssignCategory take as no category.
    return at == CB_ERR ? 0 : static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void FillAssignLists(HWND dialog, LabelDialogContext* ctx) {
    // Without a library both halves are empty, so the loops below do not reach ctx->library. With
    // no category chosen every label lands in the excluded list.
    CategorySplit split = SplitByCategory(ctx ? ctx->library : nullptr, ChosenCategory(dialog));
    const struct {
        int list;
        const std::vector<int>* rows;
    } lists[] = {{IDC_ASSIGN_IN, &split.included}, {IDC_ASSIGN_OUT, &split.excluded}};
    for (const auto& l : lists) {
        HWND list = GetDlgItem(dialog, l.list);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (int index : *l.rows) {
            LRESULT at = SendMessageW(list, LB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(EntryName(ctx->library->Entry(index)).c_str()));
            // The row keeps the index of its library entry, so MoveSelected can find the entry
            // without looking up its name.
            SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), index);
        }
    }
    // The refilled lists have no selection, so neither button has anything to move.
    EnableWindow(GetDlgItem(dialog, IDC_ASSIGN_TAKE_OUT), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_ASSIGN_PUT_IN), FALSE);
}

void MoveSelected(HWND dialog, LabelDialogContext* ctx, int list, bool add) {
    HWND control = GetDlgItem(dialog, list);
    std::vector<int> entries;
    // The entry indexes are collected from the list first, because FillAssignLists empties both
    // lists after the change.
    for (int row : SelectedRows(control))
        entries.push_back(static_cast<int>(SendMessageW(control, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)));
    if (entries.empty() || !ctx || !ctx->library) return;
    AssignCategory(ctx->library, entries, ChosenCategory(dialog), add);
    FillAssignLists(dialog, ctx);
}

}  // namespace

// Reads the leading digits and stops at the first other character: "12abc" gives 12, while " 5",
// "abc" and an empty text give 0.
int ParseCopies(const wchar_t* text) {
    if (!text) return 0;
    int value = 0;
    for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p)
        value = std::min(value * 10 + (*p - L'0'), LABEL_MAX_COPIES + 1);
    return value;
}

bool PrintableInMode(uint32_t entryFlags, int mode) {
    switch (mode) {
        case PRINT_OWN_FORMAT: return true;
        // A merge needs at least one stored contact field or a phone number; a label with neither
        // would add nothing to the current one.
        case PRINT_MERGE_CONTACT: return (entryFlags & (LIBENTRY_HASFIELDS | LIBENTRY_HASPHONE)) != 0;
        case PRINT_REPLACE_TEXT: return (entryFlags & LIBENTRY_HASTEXT) != 0;
    }
    return false;
}

// Own format works even with a null label. Replacing text needs an address text on the label, and
// merging needs at least one format text object to show the contact's fields.
bool ModeAllowed(const Label* label, int mode) {
    if (mode == PRINT_OWN_FORMAT) return true;
    if (!label) return false;
    if (mode == PRINT_REPLACE_TEXT) return label->FindAddressText() != nullptr;
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label->At(slot))
            if (o->Kind() == OBJ_FORMAT_TEXT) return true;
    return false;
}

CategorySplit SplitByCategory(Library* library, uint32_t bit) {
    CategorySplit split;
    for (int i = 0; library && i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        if (!InUse(e)) continue;
        (bit && (e->categories & bit) ? split.included : split.excluded).push_back(i);
    }
    return split;
}

void AssignCategory(Library* library, const std::vector<int>& entries, uint32_t bit, bool add) {
    if (!library || !bit) return;
    bool changed = false;
    for (int index : entries) {
        LibraryEntry* e = library->Entry(index);
        if (!InUse(e)) continue;
        const uint32_t before = e->categories;
        // Other categories are kept: with categories 5 (101), adding bit 2 gives 7 (111) and
        // removing bit 4 gives 1 (001).
        e->categories = add ? before | bit : before & ~bit;
        changed |= e->categories != before;
    }
    // The index is marked as changed only when some entry really differs, so assigning a category
    // that the labels already have causes no write.
    if (changed) library->SetIndexDirty();
}

int ShowLabelMaintenance(HWND owner, Label* label) {
    ShellServices* shell = label ? label->Shell() : nullptr;
    LabelDialogContext ctx;
    ctx.label = label;
    // Opened for writing and held for the whole dialog, since deleting and renaming act on the
    // library at once. It is closed after the dialog, whatever its result.
    ctx.library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, false) : nullptr;
    if (!ctx.library) return 0;
    const int result =
        DoDialogBox(owner, LabelMaintenanceDlgProc, IDD_LABEL_MAINTENANCE, reinterpret_cast<LPARAM>(&ctx));
    shell->CloseLibrary(ctx.library);
    return result;
}

int ShowAssignCategories(HWND owner, Label* label) {
    ShellServices* shell = label ? label->Shell() : nullptr;
    LabelDialogContext ctx;
    ctx.label = label;
    ctx.library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, false) : nullptr;
    if (!ctx.library) return 0;
    bool named = false;
    // Stops at the first category with a name. If all 20 are unnamed the combo would be empty, so
    // a message takes the dialog's place and the result stays 0.
    for (int n = 0; n < 20 && !named; ++n) named = ctx.library->GetCategoryName(n)[0] != 0;
    int result = 0;
    if (!named)
        Show(&ctx, ShellBox::Exclamation, IDS_NO_CATEGORY_NAMES);
    else
        result = DoDialogBox(owner, AssignCategoriesDlgProc, IDD_ASSIGN_CATEGORIES, reinterpret_cast<LPARAM>(&ctx));
    shell->CloseLibrary(ctx.library);
    return result;
}

// ---- The dialogs -------------------------------------------------------------

namespace {

template <const DIALOG_TEXT* Texts>
using LabelDialog = ModalDialog<LabelDialogContext, Texts>;

class NewLabelDialog : public LabelDialog<kNewLabelTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        InitNewLabel(dialog, ctx);
        return TRUE;
    }
    // Returns true for a command dealt with here and false for one left to the base class.
    bool Command(HWND dialog, LabelDialogContext*, int id, int code) const override {
        if (id != IDC_NEW_USE_DEFAULT || code != BN_CLICKED) return false;
        ShowNewLabelChoices(dialog);
        return true;
    }
    void Ok(HWND dialog, LabelDialogContext* ctx) const override {
        if (ctx && ctx->label) CreateNewLabel(dialog, ctx);
        EndDialog(dialog, 1);
    }
};

// Every way out ends with 1: the changes are made as they go.
class LabelMaintenanceDialog : public LabelDialog<kMaintenanceTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        Library* library = ctx ? ctx->library : nullptr;
        FillCategoryList(dialog, IDC_MAINT_CATEGORIES, library, GetResourceString(IDS_ALL_LABELS), 0);
        SendDlgItemMessageW(dialog, IDC_MAINT_CATEGORIES, LB_SETSEL, TRUE, 0);
        // Mask 0 lists every label, matching the first category row selected just above.
        FillLabelList(dialog, IDC_MAINT_LABELS, library, 0);
        ShowMaintenanceButtons(dialog);
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if (id == IDC_MAINT_LABELS && code == LBN_SELCHANGE) {
            ShowMaintenanceButtons(dialog);
            return true;
        }
        if (id == IDC_MAINT_CATEGORIES && code == LBN_SELCHANGE) {
            RefillMaintenance(dialog, ctx);
            return true;
        }
        // Other notifications, such as focus changes and double clicks in the lists, end here.
        // IDCANCEL goes on whatever its code, so that the dialog can still be closed.
        if (code != BN_CLICKED && id != IDCANCEL) return true;  // nothing more to do
        switch (id) {
            case IDC_MAINT_SELECT_ALL:
                if (SendDlgItemMessageW(dialog, IDC_MAINT_LABELS, LB_GETCOUNT, 0, 0) > 0)
                    SendDlgItemMessageW(dialog, IDC_MAINT_LABELS, LB_SETSEL, TRUE, -1);
                // Selecting rows by message sends no LBN_SELCHANGE, so the buttons have to be
                // updated by hand.
                ShowMaintenanceButtons(dialog);
                return true;
            case IDC_MAINT_DELETE: DeleteSelectedLabels(dialog, ctx); return true;
            case IDC_MAINT_RENAME: RenameCaretLabel(dialog, ctx); return true;
        }
        return false;
    }
    void Cancel(HWND dialog, LabelDialogContext*) const override { EndDialog(dialog, 1); }
};

// Called at the start and again after Change..., because the printer setup may have altered the
// label's printer and port.
void ShowPrinter(HWND dialog, const LabelDialogContext* ctx) {
    Label* label = ctx ? ctx->label : nullptr;
    if (!label) return;
    SetDlgItemTextW(dialog, IDC_PRINT_PRINTER, GetPrinterNameString(label->Printer().nPrinterType));
    SetDlgItemTextW(dialog, IDC_PRINT_PORT, label->Printer().szPort);
}

class PrintLabelDialog : public LabelDialog<kPrintLabelTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        SendDlgItemMessageW(dialog, IDC_COPIES_SPIN, UDM_SETRANGE32, 1, 999);
        if (ctx && ctx->label) SetDlgItemInt(dialog, IDC_PRINT_COPIES, ctx->label->Header().nCopies, FALSE);
        ShowPrinter(dialog, ctx);
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int) const override {
        if (id != IDC_PRINT_CHANGE) return false;
        if (ctx && ctx->changePrinter) ctx->changePrinter(dialog);
        ShowPrinter(dialog, ctx);
        return true;
    }
    void Ok(HWND dialog, LabelDialogContext* ctx) const override {
        // More than a label takes is refused like 0, never cut.
        const int copies = ParseCopies(DialogItemText(dialog, IDC_PRINT_COPIES, 32).c_str());
        // The dialog stays open after the message so that the number can be corrected; a text
        // without leading digits gives 0 and ends up here as well.
        if (copies <= 0 || copies > LABEL_MAX_COPIES) {
            Show(ctx, ShellBox::Error, IDS_COPIES_RANGE);
            return;
        }
        // Prints before the dialog ends, because its window is the owner handed to the print path.
        if (ctx && ctx->label) Print(ctx, dialog, ctx->label, copies);
        EndDialog(dialog, 1);
    }
};

// OK prints the chosen labels and leaves the dialog open.
class PrintSelectedLabelsDialog : public LabelDialog<kPrintSelectedTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        InitPrintSelected(dialog, ctx);
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if ((id == IDC_PRSEL_CATEGORIES && code == LBN_SELCHANGE) ||
            (id >= PRINT_OWN_FORMAT && id <= PRINT_REPLACE_TEXT && code == BN_CLICKED)) {
            RefillPrintable(dialog, ctx);
            return true;
        }
        if (id != IDC_PRSEL_SELECT_ALL) return false;
        SendDlgItemMessageW(dialog, IDC_PRSEL_LABELS, LB_SETSEL, TRUE, -1);
        return true;
    }
    void Ok(HWND dialog, LabelDialogContext* ctx) const override { PrintSelectedLabels(dialog, ctx); }
    // These messages can arrive before the dialog is initialised, so the context is not used. The
    // control id is not checked either: a second owner-drawn control would be drawn as a row of
    // this list.
    INT_PTR Other(HWND, LabelDialogContext*, UINT message, WPARAM, LPARAM lParam) const override {
        switch (message) {
            case WM_MEASUREITEM: MeasurePrintableRow(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;
            case WM_DRAWITEM: DrawPrintableRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
        }
        return FALSE;
    }
};

// Close ends with 1, Cancel with 0; there is no OK.
class AssignCategoriesDialog : public LabelDialog<kAssignTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        HWND combo = GetDlgItem(dialog, IDC_ASSIGN_CATEGORY);
        // Unnamed categories get no row, so a row's position says nothing about its number. With
        // names for categories 0 and 3 alone, the item data are 1 and 8.
        for (int n = 0; ctx && ctx->library && n < 20; ++n) {
            const wchar_t* name = ctx->library->GetCategoryName(n);
            if (!name || !name[0]) continue;
            LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(1u << n));
        }
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no notification, so the lists for the first category are filled
        // directly.
        FillAssignLists(dialog, ctx);
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if ((id == IDC_ASSIGN_IN || id == IDC_ASSIGN_OUT) && code == LBN_SELCHANGE) {
            const int other = id == IDC_ASSIGN_IN ? IDC_ASSIGN_OUT : IDC_ASSIGN_IN;
            // At most one of the two lists keeps a selection, so the direction of a move is clear.
            // Clearing by message sends no LBN_SELCHANGE, so this does not call itself again.
            SendDlgItemMessageW(dialog, other, LB_SETSEL, FALSE, -1);
            const BOOL any = SendDlgItemMessageW(dialog, id, LB_GETSELCOUNT, 0, 0) > 0;
            EnableWindow(GetDlgItem(dialog, id == IDC_ASSIGN_IN ? IDC_ASSIGN_TAKE_OUT : IDC_ASSIGN_PUT_IN), any);
            EnableWindow(GetDlgItem(dialog, id == IDC_ASSIGN_IN ? IDC_ASSIGN_PUT_IN : IDC_ASSIGN_TAKE_OUT), FALSE);
            return true;
        }
        if ((id == IDC_ASSIGN_IN || id == IDC_ASSIGN_OUT) && code == LBN_DBLCLK) {
            // A double click moves the label to the other list: from the outside list it joins the
            // category, from the inside list it leaves it.
            MoveSelected(dialog, ctx, id, id == IDC_ASSIGN_OUT);
            return true;
        }
        // Reacts once a choice is confirmed. Dropping the list down and leaving it with Escape
        // does not send this code, so the lists stay as they are.
        if (id == IDC_ASSIGN_CATEGORY && code == CBN_SELENDOK) {
            FillAssignLists(dialog, ctx);
            return true;
        }
        if ((id == IDC_ASSIGN_TAKE_OUT || id == IDC_ASSIGN_PUT_IN) && code == BN_CLICKED) {
            MoveSelected(dialog, ctx, id == IDC_ASSIGN_TAKE_OUT ? IDC_ASSIGN_IN : IDC_ASSIGN_OUT,
                         id == IDC_ASSIGN_PUT_IN);
            return true;
        }
        if (id != IDC_CLOSE_BUTTON) return false;
        EndDialog(dialog, 1);
        return true;
    }
    // Does nothing on purpose: Enter sends IDOK even in a dialog without such a button, and must
    // not close this one.
    void Ok(HWND, LabelDialogContext*) const override {}
};

// OK with "do not show again" checked sets the notice's Bits; OK ends with
// 1, Cancel with 0.
template <const DIALOG_TEXT* Texts, uint32_t Bits>
class NoticeDialog : public ModalDialog<NoticeContext, Texts> {
    void Ok(HWND dialog, NoticeContext* notice) const override {
        // The bits are added to the settings flags and the others stay as they were. Cancel does
        // not come through here, so a ticked box has no effect then.
        if (notice && notice->flags && IsDlgButtonChecked(dialog, IDC_NOTICE_DONT_SHOW) == BST_CHECKED)
            *notice->flags |= Bits;
        EndDialog(dialog, 1);
    }
};

// Ticking the box turns off the shrink notice and its beep together, as both bits are passed.
class ShrinkNoticeDialog : public NoticeDialog<kShrinkTexts, GF_NO_SHRINK_NOTICE | GF_NO_SHRINK_BEEP> {
    bool Command(HWND dialog, NoticeContext* notice, int id, int code) const override {
        if (id != IDC_NOTICE_HELP || code != BN_CLICKED) return false;
        // The help opens over the notice, which stays open and still has to be answered.
        ShowHelpTopic(dialog, notice ? notice->help : nullptr, L"VMB9S_.htm", notice ? notice->shell : nullptr);
        return true;
    }
};

// The control shows the notice's picture without owning it: it is taken
// back and freed when the dialog goes.
class FoldOverNoticeDialog : public NoticeDialog<kFoldOverTexts, GF_NO_FOLDOVER_NOTICE> {
    BOOL Init(HWND dialog, NoticeContext*) const override {
        if (HBITMAP picture = LoadBitmapW(GetModuleHandleW(nullptr), L"BITMAP_3"))
            SendDlgItemMessageW(dialog, IDC_FOLDOVER_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(picture));
        return TRUE;
    }
    INT_PTR Other(HWND dialog, NoticeContext*, UINT message, WPARAM, LPARAM) const override {
        // WM_DESTROY reaches the dialog while its controls still exist, so the picture control can
        // still answer. Setting a null image returns the old handle, which is freed on leaving;
        // without a picture the handle is null.
        if (message != WM_DESTROY) return FALSE;
        orv::UniqueBitmap picture(reinterpret_cast<HBITMAP>(
            SendDlgItemMessageW(dialog, IDC_FOLDOVER_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, 0)));
        return FALSE;
    }
};

}  // namespace

const DLGPROC NewLabelDlgProc = DialogProcOf<NewLabelDialog>;
const DLGPROC LabelMaintenanceDlgProc = DialogProcOf<LabelMaintenanceDialog>;
const DLGPROC PrintLabelDlgProc = DialogProcOf<PrintLabelDialog>;
const DLGPROC PrintSelectedLabelsDlgProc = DialogProcOf<PrintSelectedLabelsDialog>;
const DLGPROC AssignCategoriesDlgProc = DialogProcOf<AssignCategoriesDialog>;
const DLGPROC ShrinkToFitNoticeDlgProc = DialogProcOf<ShrinkNoticeDialog>;
const DLGPROC FoldOverNoticeDlgProc = DialogProcOf<FoldOverNoticeDialog>;
