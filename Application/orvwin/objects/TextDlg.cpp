// The text objects' property pages, the serialization dialog and the font
// dialog of the default character format.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "Label.h"
#include "ObjectDialogs.h"
#include "ObjectPage.h"
#include "Text.h"
#include "TextDialogs.h"
#include "orvutil.h"

namespace {

// The id DT_CAPTION in the first row stands for the dialog's own title, not for a control, and the
// {0, 0} row marks the end. A control added to the template gets its string through a new row
// before that marker.
const DIALOG_TEXT kTextPageTexts[] = {{DT_CAPTION, IDS_TEXT_PAGE_TITLE},
                                      {IDC_TEXT_ROTATION_GROUP, IDS_TEXT_ROTATION},
                                      {IDC_TEXT_ROTATE_0, IDS_TEXT_ROTATE_0},
                                      {IDC_TEXT_ROTATE_90, IDS_TEXT_ROTATE_90},
                                      {IDC_TEXT_ROTATE_180, IDS_TEXT_ROTATE_180},
                                      {IDC_TEXT_ROTATE_270, IDS_TEXT_ROTATE_270},
                                      {IDC_TEXT_DEFAULT_FONT, IDS_TEXT_DEFAULT_FONT},
                                      {IDC_TEXT_EDITOR_GROUP, IDS_TEXT_EDITOR_OPTIONS},
                                      {IDC_TEXT_VERTICAL, IDS_TEXT_VERTICAL},
                                      {IDC_TEXT_OVERFLOW_GROUP, IDS_TEXT_OVERFLOW},
                                      {IDC_TEXT_SHRINK, IDS_TEXT_SHRINK},
                                      {IDC_TEXT_WORD_WRAP, IDS_TEXT_WORD_WRAP},
                                      {IDC_TEXT_CENTRE, IDS_TEXT_CENTRE_VERTICALLY},
                                      {IDC_TEXT_SERIALIZATION, IDS_TEXT_SERIALIZATION},
                                      {0, 0}};
const DIALOG_TEXT kAddressTextPageTexts[] = {{DT_CAPTION, IDS_ADDRESS_PAGE_TITLE},
                                             {IDC_ADDRESS_POSTAL_GROUP, IDS_ADDRESS_PAGE_POSTAL_CODE},
                                             {IDC_ADDRESS_POSTAL_NONE, IDS_ADDRESS_PAGE_NONE},
                                             {IDC_ADDRESS_POSTAL_ABOVE, IDS_ADDRESS_PAGE_ABOVE},
                                             {IDC_ADDRESS_POSTAL_BELOW, IDS_ADDRESS_PAGE_BELOW},
                                             {IDC_ADDRESS_COUNTRY_LABEL, IDS_ADDRESS_PAGE_COUNTRY},
                                             {IDC_ADDRESS_CENTRE, IDS_ADDRESS_PAGE_CENTRE},
                                             {IDC_TEXT_DEFAULT_FONT, IDS_ADDRESS_PAGE_DEFAULT_FONT},
                                             {IDC_ADDRESS_OVERFLOW_GROUP, IDS_ADDRESS_PAGE_OVERFLOW},
                                             {IDC_ADDRESS_SHRINK, IDS_ADDRESS_PAGE_SHRINK},
                                             {IDC_ADDRESS_WORD_WRAP, IDS_ADDRESS_PAGE_WORD_WRAP},
                                             {0, 0}};
const DIALOG_TEXT kSerialTexts[] = {{DT_CAPTION, IDS_SERIAL_TITLE},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {IDC_SERIAL_ENABLE, IDS_SERIAL_ENABLE},
                                    {IDC_SERIAL_REPLACE_GROUP, IDS_SERIAL_REPLACEMENT},
                                    {IDC_SERIAL_REPLACE_LABEL, IDS_SERIAL_REPLACE_STRING},
                                    {IDC_SERIAL_NUMBER_LABEL, IDS_SERIAL_WITH_NUMBER},
                                    {IDC_SERIAL_INCREMENT_LABEL, IDS_SERIAL_INCREMENT},
                                    {IDC_SERIAL_PROMPT, IDS_SERIAL_PROMPT_START},
                                    {IDC_SERIAL_ZEROS_GROUP, IDS_SERIAL_LEADING_ZEROS_GROUP},
                                    {IDC_SERIAL_LEADING_ZEROS, IDS_SERIAL_LEADING_ZEROS},
                                    {IDC_SERIAL_DIGITS_LABEL, IDS_SERIAL_DIGITS},
                                    {0, 0}};

// The comparison is with BST_CHECKED itself, so a box in the indeterminate state reads as off.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The checked radio of first..last minus first (0 when none).
uint32_t CheckedRadio(HWND dialog, int first, int last) {
    // The ids from first to last must be consecutive, because the result is a distance between
    // ids. With Above checked on the address page, the loop passes None and returns 1.
    for (int id = first; id <= last; ++id)
        if (Checked(dialog, id)) return static_cast<uint32_t>(id - first);
    // No checked radio gives the same 0 as a checked first radio, so callers cannot tell the two
    // cases apart.
    return 0;
}

// A number field; a text that is no number gives 0.
long FieldNumber(HWND dialog, int id) { return std::wcstol(DialogItemText(dialog, id, 32).c_str(), nullptr, 10); }

// The parameter is long long so that an unsigned 32-bit number such as 4294967295 and a negative
// increment both pass through unchanged.
void SetFieldNumber(HWND dialog, int id, long long value) {
    SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

// A null record gives a null block. The page procedures test the block before they touch the
// record, so this one test covers both pointers.
TEXT_PROPS* PageBlock(ObjectPageRecord* record) {
    return record ? reinterpret_cast<TEXT_PROPS*>(record->block) : nullptr;
}

// What both pages do with a notification; true when handled.
bool CommonNotify(HWND page, const NMHDR* nm, ObjectPageRecord* record, const uint8_t* before) {
    switch (nm->code) {
        case PSN_SETACTIVE:
            // A page that edits an existing object hides the default font button; without an
            // object the button stays available.
            if (record->object) ShowWindow(GetDlgItem(page, IDC_TEXT_DEFAULT_FONT), SW_HIDE);
            return true;
        case PSN_APPLY:
            // The sheet sends PSN_KILLACTIVE to the active page before PSN_APPLY, so the controls
            // are already stored in the block when it is compared here. An unchanged block causes
            // no recomputing and does not mark the label as modified.
            if (record->object && PageBlockChanged(*record)) {
                auto* text = static_cast<TextObject*>(record->object);
                // This is the block as it stood in the record's backup, needed to see whether the
                // rotation itself changed. A null pointer skips that test but still recomputes the
                // text.
                const TEXT_PROPS* old = reinterpret_cast<const TEXT_PROPS*>(before);
                // The host window is recreated just for a new rotation, and before Recompute, so
                // that the recomputing works with the new window.
                if (old && old->rotation != text->Block()->rotation) text->RecreateHostWindow();
                text->Recompute();
                MarkPageLabelModified(*record);
            }
            return true;
        // Clicks and page changes write straight into the block, so cancelling the sheet has to
        // put the saved contents back.
        case PSN_RESET: RestorePageBlock(*record); return true;
    }
    return false;
}

// A dialog procedure hands a notification's result over in DWLP_MSGRESULT, and its own TRUE tells
// the dialog manager to use it. The 0 accepts the activation, lets the page lose it, or reports a
// successful apply, depending on the notification.
INT_PTR Answer(HWND page) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    return TRUE;
}

}  // namespace

// The state comes from the check box itself, so the box must be set before this runs: Init calls
// it after filling the boxes, Command after a click. Disabled fields keep their contents, and OK
// stores them even with the serial number switched off.
void EnableSerializationControls(HWND dialog) {
    const bool on = Checked(dialog, IDC_SERIAL_ENABLE);
    for (int id : {IDC_SERIAL_REPLACE, IDC_SERIAL_NUMBER, IDC_SERIAL_INCREMENT, IDC_SERIAL_DIGITS,
                   IDC_SERIAL_REPLACE_LABEL, IDC_SERIAL_NUMBER_LABEL, IDC_SERIAL_INCREMENT_LABEL,
                   IDC_SERIAL_DIGITS_LABEL, IDC_SERIAL_PROMPT, IDC_SERIAL_LEADING_ZEROS})
        EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The block's font is translated to a LOGFONTW for the common dialog and back again. The block is
// written in one assignment at the end, so Cancel or a failing dialog returns FALSE and leaves it
// as it was.
BOOL ChooseDefaultFont(HWND owner, TEXT_PROPS* block) {
    if (!block) return FALSE;
    LOGFONTW lf = {};
    // One character less than the array is copied; the zeroed structure supplies the terminator
    // after a face name of full length.
    wcsncpy(lf.lfFaceName, block->font.face, LF_FACESIZE - 1);
    lf.lfCharSet = static_cast<BYTE>(block->font.charSet);
    lf.lfPitchAndFamily = static_cast<BYTE>(block->font.pitchFamily);
    // The style bits are 1 for bold, 2 for italic and 4 for underline, so a style of 5 is bold and
    // underlined. The line that builds f.style below must use the same bits.
    lf.lfWeight = (block->font.style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (block->font.style & 2) ? 1 : 0;
    lf.lfUnderline = (block->font.style & 4) ? 1 : 0;
    CHOOSEFONTW cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    cf.iPointSize = static_cast<INT>(BoundedPointSize(block->font.pointSize) * 10);
    // The sizes the size box takes: the dialog says so of any other.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY | CF_LIMITSIZE;
    // These limits take effect through CF_LIMITSIZE in the flags; without that flag the dialog
    // ignores both fields.
    cf.nSizeMin = EDIT_MIN_POINT_SIZE;
    cf.nSizeMax = EDIT_MAX_POINT_SIZE;
    cf.nFontType = SCREEN_FONTTYPE;
    if (!ChooseFontW(&cf)) return FALSE;
    EDIT_FONT f = {};
    wcsncpy(f.face, lf.lfFaceName, 31);
    // The dialog reports tenths of a point, so 120 becomes 12. The integer division drops a
    // fraction: 105 becomes 10.
    f.pointSize = static_cast<uint32_t>(cf.iPointSize / 10);
    f.charSet = lf.lfCharSet;
    f.pitchFamily = lf.lfPitchAndFamily;
    // Any weight above FW_NORMAL (400) is stored as bold, so a semi-bold 600 comes back as FW_BOLD
    // the next time. Bold italic without underline gives 1 | 2 = 3.
    f.style = (lf.lfWeight > FW_NORMAL ? 1u : 0u) | (lf.lfItalic ? 2u : 0u) | (lf.lfUnderline ? 4u : 0u);
    block->font = f;
    return TRUE;
}

// Rotation, font and serialization go into the block as soon as the user clicks, while the check
// boxes and the overflow choice wait for PSN_KILLACTIVE. Code that reads the block while the page
// is open therefore sees a mixture of new and old values.
INT_PTR CALLBACK TextPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kTextPageTexts);
            AttachPropertyPage(page, lParam);
            return TRUE;
        }
        case WM_COMMAND: {
            ObjectPageRecord* record = GetPropertyPageData(page);
            TEXT_PROPS* block = PageBlock(record);
            const int id = LOWORD(wParam);
            if (!block || HIWORD(wParam) != BN_CLICKED) return FALSE;
            // The four radio ids are consecutive, so the distance from the first is the number of
            // quarter turns: the 180 degree button gives 2.
            if (id >= IDC_TEXT_ROTATE_0 && id <= IDC_TEXT_ROTATE_270)
                block->rotation = static_cast<uint32_t>(id - IDC_TEXT_ROTATE_0);
            if (id == IDC_TEXT_DEFAULT_FONT) ChooseDefaultFont(page, block);
            // The dialog works on the same block as the page, so its OK takes effect there at
            // once; cancelling the sheet afterwards still undoes it from the backup.
            if (id == IDC_TEXT_SERIALIZATION)
                DoDialogBox(page, TextSerializationDlgProc, IDD_TEXT_SERIALIZATION, reinterpret_cast<LPARAM>(block));
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            ObjectPageRecord* record = GetPropertyPageData(page);
            TEXT_PROPS* block = PageBlock(record);
            if (!nm || !block) return FALSE;
            if (nm->code == PSN_SETACTIVE) {
                CommonNotify(page, nm, record, nullptr);
                // The remainder keeps exactly one radio checked for any stored value: a rotation
                // of 5 shows as 1, the 90 degree button.
                for (int i = 0; i < 4; ++i)
                    Check(page, IDC_TEXT_ROTATE_0 + i, block->rotation % 4 == static_cast<uint32_t>(i));
                // Both radios are derived from shrink alone, so the pair stays consistent even if
                // the block's wordWrap disagrees with it.
                Check(page, IDC_TEXT_SHRINK, block->shrink != 0);
                Check(page, IDC_TEXT_WORD_WRAP, block->shrink == 0);
                Check(page, IDC_TEXT_CENTRE, block->centre != 0);
                Check(page, IDC_TEXT_VERTICAL, block->vertical != 0);
                // The box is hidden but still filled from the block, because PSN_KILLACTIVE reads
                // it back; leaving it unset would clear the block's vertical flag.
                ShowWindow(GetDlgItem(page, IDC_TEXT_VERTICAL), SW_HIDE);
                return Answer(page);
            }
            if (nm->code == PSN_KILLACTIVE) {
                block->centre = Checked(page, IDC_TEXT_CENTRE) ? 1 : 0;
                block->vertical = Checked(page, IDC_TEXT_VERTICAL) ? 1 : 0;
                block->wordWrap = CheckedRadio(page, IDC_TEXT_SHRINK, IDC_TEXT_WORD_WRAP);
                // Exactly one of the two flags ends up set. With neither radio checked,
                // CheckedRadio gives 0 and shrink wins.
                block->shrink = block->wordWrap ? 0 : 1;
                return Answer(page);
            }
            if (CommonNotify(page, nm, record, record->backup.data())) return Answer(page);
            return FALSE;
        }
    }
    return FALSE;
}

// This page has no controls for rotation, vertical text or the serial number, so those fields keep
// their values in the block. Apart from the font, which is stored on the click, its settings are
// collected at PSN_KILLACTIVE.
INT_PTR CALLBACK AddressTextPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kAddressTextPageTexts);
            AttachPropertyPage(page, lParam);
            return TRUE;
        case WM_COMMAND: {
            TEXT_PROPS* block = PageBlock(GetPropertyPageData(page));
            if (block && LOWORD(wParam) == IDC_TEXT_DEFAULT_FONT && HIWORD(wParam) == BN_CLICKED)
                ChooseDefaultFont(page, block);
            return block ? TRUE : FALSE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            ObjectPageRecord* record = GetPropertyPageData(page);
            TEXT_PROPS* block = PageBlock(record);
            if (!nm || !block) return FALSE;
            if (nm->code == PSN_SETACTIVE) {
                CommonNotify(page, nm, record, nullptr);
                Check(page, IDC_ADDRESS_CENTRE, block->centre != 0);
                HWND combo = GetDlgItem(page, IDC_ADDRESS_COUNTRY);
                // The list is filled again at every activation, so it is emptied first; otherwise
                // the country would appear once more after each visit.
                SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                // A record without a shell falls back to this local one, which has to outlive the
                // String call below.
                QuietShell quiet;
                ShellServices* shell = record->shell ? record->shell : &quiet;
                const PostalCountryRow& row = PostalCountryTable()[0];
                LRESULT at =
                    SendMessageW(combo, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(shell->String(static_cast<int>(row.nameId)).c_str()));
                // CB_ADDSTRING returns the position the entry received. The row's key is attached
                // there, because PSN_KILLACTIVE stores the item data and not the position.
                SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row.key));
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                for (int i = 0; i < 3; ++i)
                    Check(page, IDC_ADDRESS_POSTAL_NONE + i, block->barcodePosition == static_cast<uint32_t>(i));
                Check(page, IDC_ADDRESS_SHRINK, block->shrink != 0);
                Check(page, IDC_ADDRESS_WORD_WRAP, block->shrink == 0);
                return Answer(page);
            }
            if (nm->code == PSN_KILLACTIVE) {
                block->centre = Checked(page, IDC_ADDRESS_CENTRE) ? 1 : 0;
                block->barcodePosition = CheckedRadio(page, IDC_ADDRESS_POSTAL_NONE, IDC_ADDRESS_POSTAL_BELOW);
                block->wordWrap = CheckedRadio(page, IDC_ADDRESS_SHRINK, IDC_ADDRESS_WORD_WRAP);
                block->shrink = block->wordWrap ? 0 : 1;
                HWND combo = GetDlgItem(page, IDC_ADDRESS_COUNTRY);
                // Without a selection CB_GETCURSEL gives CB_ERR, which must not be used as an
                // index; the country is then stored as 0.
                LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
                block->barcodeCountry =
                    sel == CB_ERR ? 0 : static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
                return Answer(page);
            }
            if (CommonNotify(page, nm, record, record->backup.data())) return Answer(page);
            return FALSE;
        }
    }
    return FALSE;
}

namespace {

// Over the block: OK stores the serial number's settings. Both buttons end
// with 0.
class TextSerializationDialog : public ModalDialog<TEXT_PROPS, kSerialTexts> {
    BOOL Init(HWND dialog, TEXT_PROPS* block) const override {
        if (!block) return TRUE;
        Check(dialog, IDC_SERIAL_ENABLE, block->serialOn != 0);
        Check(dialog, IDC_SERIAL_PROMPT, block->prompt != 0);
        Check(dialog, IDC_SERIAL_LEADING_ZEROS, block->leadingZeros != 0);
        // The block's field may use all 16 characters without a terminator, so the copy has a
        // seventeenth that stays zero.
        wchar_t replace[17] = {};
        wcsncpy(replace, block->replace, 16);
        SetDlgItemTextW(dialog, IDC_SERIAL_REPLACE, replace);
        // The stored number is signed but shown as unsigned, and Ok reads it with wcstoul to
        // match: -1 appears as 4294967295 and is stored as -1 again. The increment stays signed in
        // both directions.
        SetFieldNumber(dialog, IDC_SERIAL_NUMBER, static_cast<uint32_t>(block->number));
        SetFieldNumber(dialog, IDC_SERIAL_DIGITS, block->digits);
        SetFieldNumber(dialog, IDC_SERIAL_INCREMENT, block->increment);
        EnableSerializationControls(dialog);
        return TRUE;
    }
    bool Command(HWND dialog, TEXT_PROPS*, int id, int code) const override {
        if (id != IDC_SERIAL_ENABLE || code != BN_CLICKED) return false;
        EnableSerializationControls(dialog);
        return true;
    }
    void Ok(HWND dialog, TEXT_PROPS* block) const override {
        if (block) {
            std::wstring replace = DialogItemText(dialog, IDC_SERIAL_REPLACE, 14);
            // The whole field is cleared first so that a shorter string leaves no tail of the old
            // one. At most 14 of the 16 characters are then filled, which keeps a terminator.
            std::wmemset(block->replace, 0, 16);
            wcsncpy(block->replace, replace.c_str(), 14);
            block->number =
                static_cast<int32_t>(std::wcstoul(DialogItemText(dialog, IDC_SERIAL_NUMBER, 32).c_str(), nullptr, 10));
            block->digits =
                static_cast<uint32_t>(std::wcstoul(DialogItemText(dialog, IDC_SERIAL_DIGITS, 32).c_str(), nullptr, 10));
            block->increment = static_cast<int32_t>(FieldNumber(dialog, IDC_SERIAL_INCREMENT));
            block->prompt = Checked(dialog, IDC_SERIAL_PROMPT) ? 1 : 0;
            block->leadingZeros = Checked(dialog, IDC_SERIAL_LEADING_ZEROS) ? 1 : 0;
            block->serialOn = Checked(dialog, IDC_SERIAL_ENABLE) ? 1 : 0;
        }
        EndDialog(dialog, 0);
    }
};

}  // namespace

// The text page above passes this procedure to DoDialogBox with the block as its parameter. The
// definition stands here because the template needs the complete class.
const DLGPROC TextSerializationDlgProc = DialogProcOf<TextSerializationDialog>;
