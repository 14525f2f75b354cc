// The bar-code object's dialogs: its property page, Advanced, Serialization
// and Edit Bar Code Text.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <memory>

#include "Barcode.h"
#include "Label.h"
#include "ObjectDialogs.h"
#include "EditEngine.h"
#include "ObjectPage.h"
#include "orvutil.h"

namespace {

// Lets the user set a bar code's kind, height, text, appearance and serial number through a
// property page and three modal dialogs. The page edits the property block in its record and
// gathers the typed text there when it loses focus; on apply it checks that text against the
// symbol before the object takes it. Advanced works on a private copy of the block and writes it
// back on OK, while Serialization stores straight into the block it is given. The text dialog
// shares the page's check, so both routes refuse the same texts. Helpers for ratios and option
// ranges feed the Advanced controls and later limit what was typed in them.
const int kMaxPoints = 140;
// One limit for typing, filling and reading the linear text box; the three uses must agree, or
// text would be lost between showing the page and leaving it.
const int kLinearFieldChars = 79;

// Each row pairs a control with the string resource that labels it. The row of zeros ends the
// table, so new rows go before it.
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, IDS_BARCODE_PAGE_TITLE},
                                  {IDC_BARCODE_KIND_LABEL, IDS_BARCODE_SYMBOLOGY},
                                  {IDC_BARCODE_HEIGHT_LABEL, IDS_BARCODE_HEIGHT},
                                  {IDC_BARCODE_TEXT_LABEL, IDS_BARCODE_TEXT},
                                  {IDC_BARCODE_ADVANCED, IDS_BARCODE_ADVANCED},
                                  {IDC_BARCODE_SERIALIZATION, IDS_TEXT_SERIALIZATION},
                                  {0, 0}};
const DIALOG_TEXT kAdvancedTexts[] = {{DT_CAPTION, IDS_ADV_BARCODE_TITLE},
                                      {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                      {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                      {IDC_ADVBAR_WIDTH_LABEL, IDS_ADV_BARCODE_MIN_WIDTH},
                                      {IDC_ADVBAR_RATIO_LABEL, IDS_ADV_BARCODE_RATIO},
                                      {IDC_ADVBAR_ROTATION_GROUP, IDS_ADV_BARCODE_ROTATION},
                                      {IDC_ADVBAR_ROTATE_0, IDS_ADV_BARCODE_ROTATE_0},
                                      {IDC_ADVBAR_ROTATE_90, IDS_ADV_BARCODE_ROTATE_90},
                                      {IDC_ADVBAR_ROTATE_180, IDS_ADV_BARCODE_ROTATE_180},
                                      {IDC_ADVBAR_ROTATE_270, IDS_ADV_BARCODE_ROTATE_270},
                                      {IDC_ADVBAR_READABLE_GROUP, IDS_ADV_BARCODE_READABLE},
                                      {IDC_ADVBAR_READABLE, IDS_ADV_BARCODE_READABLE_ON},
                                      {IDC_ADVBAR_FONT, IDS_ADV_BARCODE_FONT},
                                      {IDC_ADVBAR_2D_GROUP, IDS_ADV_BARCODE_2D},
                                      {IDC_ADVBAR_MODE_LABEL, IDS_ADV_BARCODE_MODE},
                                      {IDC_ADVBAR_SECURITY_LABEL, IDS_ADV_BARCODE_SECURITY},
                                      {0, 0}};
// Passed to ModalDialog as a template argument, which needs an object with static storage; it
// cannot become a local of the dialog.
const DIALOG_TEXT kSerialTexts[] = {{DT_CAPTION, IDS_BARCODE_SERIALIZATION},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {IDC_BARSERIAL_GROUP, IDS_BARCODE_SERIALIZATION},
                                    {IDC_BARSERIAL_ENABLE, IDS_BARCODE_ENABLE},
                                    {IDC_BARSERIAL_REPLACE_LABEL, IDS_BARCODE_REPLACE_STRING},
                                    {IDC_BARSERIAL_NUMBER_LABEL, IDS_BARCODE_WITH_NUMBER},
                                    {IDC_BARSERIAL_INCREMENT_LABEL, IDS_BARCODE_INCREMENT},
                                    {IDC_BARSERIAL_PROMPT, IDS_ADV_BARCODE_PROMPT_START},
                                    {IDC_BARSERIAL_LEADING_ZEROS, IDS_ADV_BARCODE_LEADING_ZEROS},
                                    {IDC_BARSERIAL_DIGITS_LABEL, IDS_ADV_BARCODE_DIGITS},
                                    {0, 0}};
const DIALOG_TEXT kEditTexts[] = {{DT_CAPTION, IDS_EDIT_BARCODE_TITLE},
                                  {IDC_BARTEXT_LABEL, IDS_EDIT_BARCODE_TEXT},
                                  {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                  {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                  {0, 0}};

void Show(HWND dialog, int id, bool show) { ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE); }
void Enable(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

bool IsTwoD(uint32_t kind) { return (BarClass::GetSymbologyInfo(static_cast<int>(kind))->flags & BCF_2D) != 0; }

// Null means the page has no bar-code object to work on, for example when it edits settings alone.
// Callers then touch just the block. The kind test is what makes the downcast valid.
BarcodeObject* PageObject(const ObjectPageRecord* record) {
    return record && record->object && record->object->Kind() == OBJ_BARCODE
               ? static_cast<BarcodeObject*>(record->object)
               : nullptr;
}

// Swaps the two text boxes so that one shows for the kind. PSN_KILLACTIVE later decides which box
// to read by its visibility, so this must run after each change of kind.
void ShowFieldsForKind(HWND page, uint32_t kind) {
    const bool twoD = IsTwoD(kind);
    Enable(page, IDC_BARCODE_HEIGHT_LABEL, !twoD);
    Enable(page, IDC_BARCODE_HEIGHT, !twoD);
    Show(page, IDC_BARCODE_TEXT, !twoD);
    Show(page, IDC_BARCODE_TEXT_2D, twoD);
}

// Stores the chosen bar height; with an object its rectangle follows at once.
void ChooseHeight(ObjectPageRecord* record, BARCODE_PROPS* block, int points) {
    ShellServices* shell = record->shell;
    // Without a shell there is no conversion, and the point count itself is taken as dots.
    const int h = shell ? shell->PointsToDots(points) : points;
    BarcodeObject* object = PageObject(record);
    Label* label = object ? object->Owner() : nullptr;
    // With no label there is no edge to respect: INT_MAX sends every height into the first branch.
    const int printHeight = label ? label->PrintHeight() : INT_MAX;
    if (h < printHeight) {
        block->barHeight = static_cast<uint32_t>(h);
        if (!object) return;
        RECT& d = object->device;
        // The top edge stays and the bottom moves; a bar code that would run off the label is
        // pushed up whole. With a print height of 1200, a top of 1100 and a height of 300, the
        // bottom comes to 1400, so the top moves to 900 and the bottom to 1200.
        d.bottom = d.top + h;
        if (d.bottom > printHeight) {
            d.top -= d.bottom - printHeight;
            d.bottom = printHeight;
        }
        // The header holds the same edges relative to the print height, so it has to be renewed
        // whenever the device rectangle changes.
        object->header.top = ToRelativeUnits(d.top, printHeight);
        object->header.bottom = ToRelativeUnits(d.bottom, printHeight);
    } else {
        // A height that reaches or exceeds the label is cut to the label's, and the object then
        // covers it from top to bottom.
        block->barHeight = static_cast<uint32_t>(printHeight);
        if (!object) return;
        object->device.top = 0;
        object->device.bottom = printHeight;
        object->header.top = 0;
        object->header.bottom = RELATIVE_UNITS;
    }
}

// Expands, re-initialises, measures and validates a text for an object;
// false (after the message) when the text is refused, also when its symbol
// would not fit the object.
bool CheckText(BarcodeObject* object, const std::wstring& text) {
    Label* label = object->Owner();
    // The check runs on the merged text, with fields and serial number filled in, because that is
    // what gets encoded; the caller keeps the text with its placeholders.
    std::wstring expanded = BarcodeObject::MergeText(object->Block(), text.c_str(), label);
    BarClass* symbol = object->Symbol();
    // With no symbol there is nothing to test the text against, so it is accepted.
    if (!symbol) return true;
    // The symbol may still hold an earlier kind or ratio, so it takes the current block first;
    // measuring and preparing the text depend on it. A label-less object is measured at 8000 dots
    // per metre.
    symbol->Init(object->Block(), label ? label->PrinterDotsPerMetre() : 8000);
    symbol->Measure(expanded.c_str());
    symbol->PrepareText(nullptr, expanded.c_str());
    if (symbol->ReportError() != BARCODE_VALID) return false;
    // An empty text has no symbol to fit, so clearing the text is allowed whatever the object's
    // size.
    return expanded.empty() || object->CheckFit(object->Block(), expanded);
}

// Runs each time the page becomes active, so the lists are emptied before they are filled.
// Selecting items by message sends no CBN_SELCHANGE, and therefore filling the page does not alter
// the block.
void FillPage(HWND page, ObjectPageRecord* record, BARCODE_PROPS* block) {
    BarcodeObject* object = PageObject(record);
    if (!object) {
        Show(page, IDC_BARCODE_TEXT_LABEL, false);
        Show(page, IDC_BARCODE_TEXT_2D, false);
    }
    HWND kinds = GetDlgItem(page, IDC_BARCODE_KIND);
    SendMessageW(kinds, CB_RESETCONTENT, 0, 0);
    // The table ends at a row with a negative engine type. Postal kinds are left out of the list.
    for (const SymbologyRow* row = BarClass::Symbologies(); row->engineType >= 0; ++row) {
        if (row->flags & BCF_POSTAL) continue;
        LRESULT at = SendMessageW(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->name));
        // The kind travels as item data under the index the list returned, so reading a choice
        // back does not depend on the order in which the list shows the names.
        SendMessageW(kinds, CB_SETITEMDATA, at, row->kind);
    }
    SendMessageW(kinds, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(BarClass::GetSymbologyInfo(static_cast<int>(block->kind))->name));
    HWND heights = GetDlgItem(page, IDC_BARCODE_HEIGHT);
    SendMessageW(heights, CB_RESETCONTENT, 0, 0);
    for (int p = 1; p <= kMaxPoints; ++p)
        SendMessageW(heights, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(p).c_str()));
    int points = record->shell ? record->shell->DotsToPoints(static_cast<int>(block->barHeight)) : 0;
    // Item 0 stands for 1 point, so 36 points select item 35. A height outside 1 to 140 points, or
    // a missing shell, gives -1 and leaves the list with no selection.
    SendMessageW(heights, CB_SETCURSEL, points >= 1 && points <= kMaxPoints ? points - 1 : -1, 0);
    if (object) {
        // The edit box's own limit applies to typing and not to text set by the program, so the
        // linear box needs this cut. The 2-D box gets the whole text.
        SetDlgItemTextW(page, IDC_BARCODE_TEXT, record->text.substr(0, kLinearFieldChars).c_str());
        SetDlgItemTextW(page, IDC_BARCODE_TEXT_2D, record->text.c_str());
    }
}

// Advanced: a working copy of the block, written back on OK.
struct AdvancedState {
    // Borrowed from the caller, so it must outlive the dialog; the state itself is deleted in
    // WM_DESTROY.
    BARCODE_PROPS* block;
    BARCODE_PROPS work;
};

void SetRanges(HWND dialog, const BARCODE_PROPS& b) {
    const int kind = static_cast<int>(b.kind);
    OptionRange mode = ModeRange(kind);
    // The mode is read from the box and not from the block, since this also runs while the user
    // types and the block still has the old value.
    int m = static_cast<int>(GetDlgItemInt(dialog, IDC_ADVBAR_MODE, nullptr, TRUE));
    OptionRange security = SecurityRange(kind, m);
    SendDlgItemMessageW(dialog, IDC_ADVBAR_MODE_SPIN, UDM_SETRANGE32, mode.lo, mode.hi);
    const bool hasSecurity = security.hi >= security.lo;
    Enable(dialog, IDC_ADVBAR_SECURITY_LABEL, hasSecurity);
    Enable(dialog, IDC_ADVBAR_SECURITY, hasSecurity);
    Enable(dialog, IDC_ADVBAR_SECURITY_SPIN, hasSecurity);
    // An empty range must not reach the limits below, which would force the value to -1.
    if (!hasSecurity) return;
    SendDlgItemMessageW(dialog, IDC_ADVBAR_SECURITY_SPIN, UDM_SETRANGE32, security.lo, security.hi);
    int s = static_cast<int>(GetDlgItemInt(dialog, IDC_ADVBAR_SECURITY, nullptr, TRUE));
    // Brings a Security value left over from another mode into range: Data Matrix at mode 0 allows
    // 24, so a 20 entered there becomes 6 when the mode changes to 1.
    if (s > security.hi) SetDlgItemInt(dialog, IDC_ADVBAR_SECURITY, static_cast<UINT>(security.hi), TRUE);
    if (s < security.lo) SetDlgItemInt(dialog, IDC_ADVBAR_SECURITY, static_cast<UINT>(security.lo), TRUE);
}

void InitAdvanced(HWND dialog, AdvancedState* state) {
    BARCODE_PROPS& b = state->work;
    // The remainder keeps the rotation within the four buttons, whose ids must be consecutive and
    // in order of the quarter turns; FinishAdvanced counts on the same order.
    CheckRadioButton(dialog, IDC_ADVBAR_ROTATE_0, IDC_ADVBAR_ROTATE_270,
                     IDC_ADVBAR_ROTATE_0 + static_cast<int>(b.rotation % 4));
    Enable(dialog, IDC_ADVBAR_WIDTH, false);
    // A temporary symbol, used here to ask which ratios and which readable-text option the kind
    // has; nothing is drawn with it.
    BarClass symbol(&b, 8000);
    HWND ratios = GetDlgItem(dialog, IDC_ADVBAR_RATIO);
    const RatioPair* table = symbol.GetRatioTable();
    std::vector<RatioItem> items = RatioListItems(table, b.narrow);
    if (!table) {
        wchar_t none[64];
        GetResourceStringEx(IDS_NO_RATIO, none, 64);
        // The wide value 0 marks this entry as no choice, and the ratio handler ignores it.
        items.assign(1, RatioItem{none, 0});
    }
    // A symbology without ratios shows its "(none)" greyed: nothing to choose.
    Enable(dialog, IDC_ADVBAR_RATIO_LABEL, table != nullptr);
    Enable(dialog, IDC_ADVBAR_RATIO, table != nullptr);
    for (const RatioItem& item : items) {
        LRESULT at = SendMessageW(ratios, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessageW(ratios, CB_SETITEMDATA, at, item.wide);
    }
    // A narrow width of 0 has no ratio text to look for, so the search is skipped and the first
    // item is selected. This selection is display only: the block's wide width changes when the
    // user picks an item.
    LRESULT sel = b.narrow ? SendMessageW(ratios, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(RatioText(b.narrow, b.wide).c_str()))
                           : CB_ERR;
    SendMessageW(ratios, CB_SETCURSEL, sel == CB_ERR ? 0 : sel, 0);
    const int textOption = symbol.GetTextOption();
    // A negative option means the kind leaves no choice about readable text. FinishAdvanced tests
    // the greyed check box and then keeps the flag as it was.
    if (textOption < 0) {
        Enable(dialog, IDC_ADVBAR_READABLE_GROUP, false);
        Enable(dialog, IDC_ADVBAR_READABLE, false);
        Enable(dialog, IDC_ADVBAR_FONT, false);
    } else {
        CheckDlgButton(dialog, IDC_ADVBAR_READABLE, textOption ? BST_CHECKED : BST_UNCHECKED);
    }
    const int index = BarClass::Get2DIndex(static_cast<int>(b.kind));
    // A kind without a 2-D index has no slot in option1 and option2, so its controls are hidden
    // and the function ends before either array is used.
    if (index < 0) {
        for (int id : {IDC_ADVBAR_2D_GROUP, IDC_ADVBAR_MODE_LABEL, IDC_ADVBAR_MODE, IDC_ADVBAR_MODE_SPIN,
                       IDC_ADVBAR_SECURITY_LABEL, IDC_ADVBAR_SECURITY, IDC_ADVBAR_SECURITY_SPIN})
            Show(dialog, id, false);
        return;
    }
    SetDlgItemTextW(dialog, IDC_ADVBAR_2D_GROUP, BarClass::GetSymbologyInfo(static_cast<int>(b.kind))->name);
    OptionRange mode = ModeRange(static_cast<int>(b.kind));
    int m = static_cast<int>(b.option1[index]);
    // A stored mode the kind does not know is shown as its lowest one, for example 4 for a
    // MaxiCode block that holds 0.
    if (m < mode.lo || m > mode.hi) m = mode.lo;
    SetDlgItemInt(dialog, IDC_ADVBAR_MODE, static_cast<UINT>(m), TRUE);
    SetDlgItemInt(dialog, IDC_ADVBAR_SECURITY, b.option2[index], TRUE);
    SendDlgItemMessageW(dialog, IDC_ADVBAR_MODE_SPIN, UDM_SETBUDDY,
                        reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_ADVBAR_MODE)), 0);
    SendDlgItemMessageW(dialog, IDC_ADVBAR_SECURITY_SPIN, UDM_SETBUDDY,
                        reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_ADVBAR_SECURITY)), 0);
    // Comes last because it reads both boxes: Mode to find the Security range, and Security to
    // limit it.
    SetRanges(dialog, b);
}

// Collects the controls into the working copy and then copies that over the caller's block in one
// step. Ratio and font are already in the copy, stored as they were chosen.
void FinishAdvanced(HWND dialog, AdvancedState* state) {
    BARCODE_PROPS& b = state->work;
    if (IsWindowEnabled(GetDlgItem(dialog, IDC_ADVBAR_READABLE))) {
        if (IsDlgButtonChecked(dialog, IDC_ADVBAR_READABLE) == BST_CHECKED)
            b.flags |= BARCODE_SHOW_TEXT;
        else
            b.flags &= ~static_cast<uint32_t>(BARCODE_SHOW_TEXT);
    }
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(dialog, IDC_ADVBAR_ROTATE_0 + i) == BST_CHECKED) b.rotation = static_cast<uint32_t>(i);
    const int index = BarClass::Get2DIndex(static_cast<int>(b.kind));
    if (index >= 0) {
        OptionRange mode = ModeRange(static_cast<int>(b.kind));
        // Typed numbers can lie outside the spin control's range, so they are limited again here:
        // a PDF417 mode of 9 is stored as 4. Security is then limited by the corrected mode.
        int m = std::min(std::max(static_cast<int>(GetDlgItemInt(dialog, IDC_ADVBAR_MODE, nullptr, TRUE)), mode.lo),
                         mode.hi);
        OptionRange security = SecurityRange(static_cast<int>(b.kind), m);
        // A kind without Security keeps the value already in its slot.
        int s = security.hi >= security.lo
                    ? std::min(std::max(static_cast<int>(GetDlgItemInt(dialog, IDC_ADVBAR_SECURITY, nullptr, TRUE)),
                                        security.lo),
                               security.hi)
                    : static_cast<int>(b.option2[index]);
        b.option1[index] = static_cast<uint32_t>(m);
        b.option2[index] = static_cast<uint32_t>(s);
    }
    *state->block = b;
}

// Greys the fields that have no effect while serialization is off. The enabling check box is left
// out, as it must stay usable to turn them on again.
void EnableSerialFields(HWND dialog) {
    const bool on = IsDlgButtonChecked(dialog, IDC_BARSERIAL_ENABLE) == BST_CHECKED;
    for (int id : {IDC_BARSERIAL_REPLACE, IDC_BARSERIAL_NUMBER, IDC_BARSERIAL_INCREMENT, IDC_BARSERIAL_DIGITS,
                   IDC_BARSERIAL_DIGITS_LABEL, IDC_BARSERIAL_REPLACE_LABEL, IDC_BARSERIAL_NUMBER_LABEL,
                   IDC_BARSERIAL_INCREMENT_LABEL, IDC_BARSERIAL_PROMPT, IDC_BARSERIAL_LEADING_ZEROS})
        Enable(dialog, id, on);
}

}  // namespace

// --- Pure parts ----------------------------------------------------------------

std::wstring RatioText(uint32_t narrow, uint32_t wide) {
    // Guards the division below.
    if (!narrow) return std::wstring();
    // Works in whole hundredths, with the rest cut off: 2 and 5 give 250 and "1:2.50", 3 and 8
    // give 266 and "1:2.66", 2 and 6 give 300 and "1:3". InitAdvanced finds the current ratio by
    // this text, so list items and search text must both come from here.
    const uint32_t hundredths = wide * 100 / narrow;
    wchar_t text[32];
    if (hundredths % 100)
        _snwprintf(text, 31, L"1:%u.%02u", hundredths / 100, hundredths % 100);
    else
        _snwprintf(text, 31, L"1:%u", hundredths / 100);
    // _snwprintf adds no terminator when the output fills its count.
    text[31] = 0;
    return text;
}

std::vector<RatioItem> RatioListItems(const RatioPair* table, uint32_t narrow) {
    std::vector<RatioItem> items;
    // The table ends at a pair with both widths 0, and a null table yields an empty list. Since
    // the items all share the given narrow width, a choice needs to store the wide one alone.
    for (const RatioPair* p = table; p && (p->narrow || p->wide); ++p)
        if (p->narrow == narrow) items.push_back(RatioItem{RatioText(p->narrow, p->wide), p->wide});
    return items;
}

OptionRange ModeRange(int kind) {
    switch (kind) {
        case BCK_MAXICODE: return {4, 5};
        case BCK_PDF417: return {0, 4};
        case BCK_DATAMATRIX: return {0, 1};
    }
    // Other kinds get a single mode, 0, so limiting to this range remains valid for them.
    return {0, 0};
}

OptionRange SecurityRange(int kind, int mode) {
    switch (kind) {
        case BCK_PDF417: return {0, 8};
        // The one range that depends on the mode, which is why the dialog recomputes it when the
        // Mode box changes.
        case BCK_DATAMATRIX: return mode != 0 ? OptionRange{0, 6} : OptionRange{0, 24};
    }
    // An empty range. Callers compare hi with lo before they limit a value by it.
    return {0, -1};
}

// --- Dialog procedures ------------------------------------------------------

INT_PTR CALLBACK BarcodePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    ObjectPageRecord* record = GetPropertyPageData(page);
    BARCODE_PROPS* block = record ? reinterpret_cast<BARCODE_PROPS*>(record->block) : nullptr;
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kPageTexts);
            Show(page, IDC_BARCODE_TEXT_2D, true);
            Show(page, IDC_BARCODE_TEXT, true);
            // The record becomes available here, after block was worked out above, so the lines
            // below read the block from the record again.
            record = AttachPropertyPage(page, lParam);
            if (!record || !record->block) return TRUE;
            if (BarcodeObject* object = PageObject(record)) record->text = object->Text();
            SendDlgItemMessageW(page, IDC_BARCODE_TEXT, EM_LIMITTEXT, kLinearFieldChars, 0);
            SendDlgItemMessageW(page, IDC_BARCODE_TEXT_2D, EM_LIMITTEXT, BARCODE_TEXT_CHARS - 1, 0);
            ShowFieldsForKind(page, reinterpret_cast<BARCODE_PROPS*>(record->block)->kind);
            return TRUE;
        case WM_COMMAND: {
            if (!block) return FALSE;
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == IDC_BARCODE_KIND && code == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessageW(page, IDC_BARCODE_KIND, CB_GETCURSEL, 0, 0);
                if (sel == CB_ERR) return TRUE;
                // Goes into the page's block at once, so the height, Advanced and Serialization
                // controls act on the new kind; PSN_RESET hands the record to RestorePageBlock
                // when the sheet is cancelled.
                block->kind =
                    static_cast<uint32_t>(SendDlgItemMessageW(page, IDC_BARCODE_KIND, CB_GETITEMDATA, sel, 0));
                if (BarcodeObject* object = PageObject(record))
                    if (object->Symbol()) object->Symbol()->Init(block, record->dotsPerMetre);
                ShowFieldsForKind(page, block->kind);
            } else if (id == IDC_BARCODE_HEIGHT && code == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessageW(page, IDC_BARCODE_HEIGHT, CB_GETCURSEL, 0, 0);
                // List indexes start at 0 and heights at 1 point.
                if (sel != CB_ERR) ChooseHeight(record, block, static_cast<int>(sel) + 1);
            } else if (id == IDC_BARCODE_ADVANCED) {
                DoDialogBox(page, AdvancedBarcodeDlgProc, IDD_ADVANCED_BARCODE, reinterpret_cast<LPARAM>(block));
            } else if (id == IDC_BARCODE_SERIALIZATION) {
                DoDialogBox(page, SerializationDlgProc, IDD_SERIALIZATION, reinterpret_cast<LPARAM>(block));
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !block) return FALSE;
            // The property sheet takes its answer from DWLP_MSGRESULT, not from the return value;
            // each handled case sets result, and the store after the switch passes it on.
            LONG_PTR result = PSNRET_NOERROR;
            switch (nm->code) {
                case PSN_SETACTIVE: FillPage(page, record, block); break;
                case PSN_KILLACTIVE:
                    // The sheet sends this to the active page before PSN_APPLY, so record->text is
                    // current when the text is checked. A linear kind yields at most 79
                    // characters.
                    record->text = IsWindowVisible(GetDlgItem(page, IDC_BARCODE_TEXT_2D))
                                       ? DialogItemText(page, IDC_BARCODE_TEXT_2D, BARCODE_TEXT_CHARS - 1)
                                       : DialogItemText(page, IDC_BARCODE_TEXT, kLinearFieldChars);
                    // FALSE lets the page lose the focus; the text is checked on apply, not here.
                    result = FALSE;
                    break;
                case PSN_APPLY: {
                    BarcodeObject* object = PageObject(record);
                    if (!object) break;
                    if (!CheckText(object, record->text)) {
                        // Keeps the sheet open on this page so that the user can correct the text.
                        result = PSNRET_INVALID_NOCHANGEPAGE;
                        break;
                    }
                    // Pressing OK without a change neither marks the label modified nor renders
                    // the symbol again.
                    if (PageBlockChanged(*record) || record->text != object->Text()) {
                        MarkPageLabelModified(*record);
                        // The text has to be in place before Recompute, which renders from it.
                        object->SetText(record->text.c_str());
                        object->Recompute();
                    }
                    break;
                }
                case PSN_RESET: RestorePageBlock(*record); break;
                default: return FALSE;
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK AdvancedBarcodeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AdvancedState* state = reinterpret_cast<AdvancedState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            BARCODE_PROPS* block = reinterpret_cast<BARCODE_PROPS*>(lParam);
            // Ends before any state exists; WM_DESTROY then deletes a null pointer, which does
            // nothing.
            if (!block) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            // Owned by the window through DWLP_USER. Messages that arrive before this find null
            // and are passed over.
            state = new AdvancedState{block, *block};
            InitObjectDialog(dialog, reinterpret_cast<LPARAM>(state), kAdvancedTexts);
            InitAdvanced(dialog, state);
            return TRUE;
        }
        // Frees the state however the dialog closes, and clears the pointer so that a later
        // message cannot reach it.
        case WM_DESTROY:
            delete state;
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            return FALSE;
        case WM_COMMAND: {
            if (!state) return FALSE;
            const int id = DialogButton(wParam), code = HIWORD(wParam);
            BARCODE_PROPS& b = state->work;
            // Other kinds have a Security range that does not vary with the mode, so typing a mode
            // needs no update for them.
            if (id == IDC_ADVBAR_MODE && code == EN_CHANGE && b.kind == BCK_DATAMATRIX) {
                SetRanges(dialog, b);
            } else if (id == IDC_ADVBAR_RATIO && code == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessageW(dialog, IDC_ADVBAR_RATIO, CB_GETCURSEL, 0, 0);
                const LRESULT wide =
                    sel != CB_ERR ? SendDlgItemMessageW(dialog, IDC_ADVBAR_RATIO, CB_GETITEMDATA, sel, 0) : 0;
                // "(none)" keeps the ratio the block has for a symbology with ratios.
                if (wide > 0) b.wide = static_cast<uint32_t>(wide);
            } else if (id == IDC_ADVBAR_FONT) {
                // The font dialog gets a copy, so cancelling it leaves the font as it was.
                LOGFONTW lf = b.font;
                CHOOSEFONTW cf = {sizeof cf};
                cf.hwndOwner = dialog;
                cf.lpLogFont = &lf;
                // The sizes the text objects' size box takes: the dialog
                // says so of any other (below 1 point the size would be 0).
                cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
                cf.nSizeMin = EDIT_MIN_POINT_SIZE;
                cf.nSizeMax = EDIT_MAX_POINT_SIZE;
                if (ChooseFontW(&cf)) {
                    b.font = lf;
                    // iPointSize counts tenths of a point: 120 becomes 12, and 105 becomes 10.
                    b.fontSize = static_cast<uint32_t>(cf.iPointSize / 10);
                }
            } else if (id == IDOK) {
                FinishAdvanced(dialog, state);
                EndDialog(dialog, 1);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 0);
            }
            return TRUE;
        }
    }
    return FALSE;
}

namespace {

// Over the block: OK stores the serial number's settings.
class SerializationDialog : public ModalDialog<BARCODE_PROPS, kSerialTexts> {
    BOOL Init(HWND dialog, BARCODE_PROPS* block) const override {
        if (!block) return TRUE;
        CheckDlgButton(dialog, IDC_BARSERIAL_ENABLE, block->serialOn ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_BARSERIAL_PROMPT, block->prompt ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_BARSERIAL_LEADING_ZEROS, block->leadingZeros ? BST_CHECKED : BST_UNCHECKED);
        // Ensures a terminator in the last of the 16 places before the field is used as a string.
        block->replace[15] = 0;
        InitTextField(dialog, IDC_BARSERIAL_REPLACE, block->replace, 14);
        SetDlgItemInt(dialog, IDC_BARSERIAL_NUMBER, block->number, FALSE);
        SetDlgItemInt(dialog, IDC_BARSERIAL_INCREMENT, static_cast<UINT>(block->increment), TRUE);
        // Digits and increment are signed, unlike the number, so an increment of -1 is shown and
        // read back as such.
        SetDlgItemInt(dialog, IDC_BARSERIAL_DIGITS, static_cast<UINT>(block->digits), TRUE);
        EnableSerialFields(dialog);
        return TRUE;
    }
    // True tells the base class that the control was dealt with here.
    bool Command(HWND dialog, BARCODE_PROPS*, int id, int) const override {
        if (id != IDC_BARSERIAL_ENABLE) return false;
        EnableSerialFields(dialog);
        return true;
    }
    void Ok(HWND dialog, BARCODE_PROPS* block) const override {
        if (block) {
            block->serialOn = IsDlgButtonChecked(dialog, IDC_BARSERIAL_ENABLE) == BST_CHECKED;
            block->prompt = IsDlgButtonChecked(dialog, IDC_BARSERIAL_PROMPT) == BST_CHECKED;
            block->leadingZeros = IsDlgButtonChecked(dialog, IDC_BARSERIAL_LEADING_ZEROS) == BST_CHECKED;
            // GetDlgItemInt gives 0 for an empty or unreadable box, so clearing a number field
            // stores 0. Greyed fields are stored too and keep their values for when serialization
            // is turned on again.
            block->digits = static_cast<int32_t>(GetDlgItemInt(dialog, IDC_BARSERIAL_DIGITS, nullptr, TRUE));
            CopyTextField(block->replace, 16, DialogItemText(dialog, IDC_BARSERIAL_REPLACE, 14).c_str());
            block->number = GetDlgItemInt(dialog, IDC_BARSERIAL_NUMBER, nullptr, FALSE);
            block->increment = static_cast<int32_t>(GetDlgItemInt(dialog, IDC_BARSERIAL_INCREMENT, nullptr, TRUE));
        }
        EndDialog(dialog, 1);
    }
};

// Over the object: OK takes a text the symbol can encode.
class EditBarcodeTextDialog : public ModalDialog<BarcodeObject, kEditTexts> {
    BOOL Init(HWND dialog, BarcodeObject* object) const override {
        InitTextField(dialog, IDC_BARTEXT, object ? object->Text() : nullptr, BARCODE_TEXT_CHARS - 1);
        // Filling the box must not count as an edit, because Ok uses this flag to decide whether
        // the label has changed.
        SendDlgItemMessageW(dialog, IDC_BARTEXT, EM_SETMODIFY, FALSE, 0);
        return TRUE;
    }
    void Ok(HWND dialog, BarcodeObject* object) const override {
        if (!object || !object->Block()) {
            EndDialog(dialog, 0);
            return;
        }
        std::wstring text = DialogItemText(dialog, IDC_BARTEXT, BARCODE_TEXT_CHARS - 1);
        // CheckText has already told the user why, and the dialog stays open with the typed text.
        if (!CheckText(object, text)) return;
        object->SetText(text.c_str());
        // Confirming an untouched text does not mark the label modified, and an object without a
        // label has nothing to mark.
        if (SendDlgItemMessageW(dialog, IDC_BARTEXT, EM_GETMODIFY, 0, 0) && object->Owner())
            object->Owner()->MarkLabelModified();
        EndDialog(dialog, 1);
    }
};

}  // namespace

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets other files use these two.
const DLGPROC SerializationDlgProc = DialogProcOf<SerializationDialog>;
const DLGPROC EditBarcodeTextDlgProc = DialogProcOf<EditBarcodeTextDialog>;
