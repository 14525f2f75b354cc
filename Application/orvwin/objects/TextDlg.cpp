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

const DIALOG_TEXT kTextPageTexts[] = {
    {DT_CAPTION, 10101},  {IDC_GROUP_2, 10102},  {IDC_RADIO_1, 10103}, {IDC_RADIO_2, 10104},  {IDC_RADIO_3, 10105},
    {IDC_RADIO_4, 10106}, {IDC_BUTTON_1, 10107}, {IDC_GROUP_1, 10108}, {IDC_CHECK_2, 10109},  {IDC_GROUP_3, 10110},
    {IDC_RADIO_5, 10111}, {IDC_RADIO_6, 10112},  {IDC_CHECK_1, 10113}, {IDC_BUTTON_2, 10114}, {0, 0}};
const DIALOG_TEXT kBriskPageTexts[] = {{DT_CAPTION, 15901},  {IDC_GROUP_1, 15902},  {IDC_RADIO_1, 15903},
                                       {IDC_RADIO_2, 15904}, {IDC_RADIO_3, 15905},  {IDC_STATIC_1, 15906},
                                       {IDC_CHECK_1, 15907}, {IDC_BUTTON_1, 15908}, {IDC_GROUP_2, 15909},
                                       {IDC_RADIO_4, 15910}, {IDC_RADIO_5, 15911},  {0, 0}};
const DIALOG_TEXT kSerialTexts[] = {{DT_CAPTION, 13801},
                                    {IDC_OK_BUTTON, 7000},
                                    {IDC_CANCEL_BUTTON, 7001},
                                    {IDC_CHECK_1, 13806},
                                    {IDC_GROUP_1, 13805},
                                    {IDC_STATIC_1, 13807},
                                    {IDC_STATIC_2, 13808},
                                    {IDC_STATIC_3, 13809},
                                    {IDC_CHECK_2, 13804},
                                    {IDC_GROUP_2, 13810},
                                    {IDC_CHECK_3, 13811},
                                    {IDC_STATIC_4, 13812},
                                    {0, 0}};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The checked radio of first..last minus first (0 when none).
uint32_t CheckedRadio(HWND dialog, int first, int last) {
    for (int id = first; id <= last; ++id)
        if (Checked(dialog, id)) return static_cast<uint32_t>(id - first);
    return 0;
}

// A number field; a text that is no number gives 0.
long FieldNumber(HWND dialog, int id) { return std::wcstol(DialogItemText(dialog, id, 32).c_str(), nullptr, 10); }

void SetFieldNumber(HWND dialog, int id, long long value) {
    SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

TEXT_PROPS* PageBlock(ObjectPageRecord* record) {
    return record ? reinterpret_cast<TEXT_PROPS*>(record->block) : nullptr;
}

// What both pages do with a notification; true when handled.
bool CommonNotify(HWND page, const NMHDR* nm, ObjectPageRecord* record, const uint8_t* before) {
    switch (nm->code) {
        case PSN_SETACTIVE:
            if (record->object) ShowWindow(GetDlgItem(page, IDC_BUTTON_1), SW_HIDE);
            return true;
        case PSN_APPLY:
            if (record->object && PageBlockChanged(*record)) {
                auto* text = static_cast<TextObject*>(record->object);
                const TEXT_PROPS* old = reinterpret_cast<const TEXT_PROPS*>(before);
                if (old && old->rotation != text->Block()->rotation) text->RecreateHostWindow();
                text->Recompute();
                MarkPageLabelModified(*record);
            }
            return true;
        case PSN_RESET: RestorePageBlock(*record); return true;
    }
    return false;
}

INT_PTR Answer(HWND page) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    return TRUE;
}

}  // namespace

void EnableSerializationControls(HWND dialog) {
    const bool on = Checked(dialog, IDC_CHECK_1);
    for (int id : {IDC_EDIT_1, IDC_EDIT_2, IDC_EDIT_3, IDC_EDIT_4, IDC_STATIC_1, IDC_STATIC_2, IDC_STATIC_3,
                   IDC_STATIC_4, IDC_CHECK_2, IDC_CHECK_3})
        EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

BOOL ChooseDefaultFont(HWND owner, TEXT_PROPS* block) {
    if (!block) return FALSE;
    LOGFONTW lf = {};
    wcsncpy(lf.lfFaceName, block->font.face, LF_FACESIZE - 1);
    lf.lfCharSet = static_cast<BYTE>(block->font.charSet);
    lf.lfPitchAndFamily = static_cast<BYTE>(block->font.pitchFamily);
    lf.lfWeight = (block->font.style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (block->font.style & 2) ? 1 : 0;
    lf.lfUnderline = (block->font.style & 4) ? 1 : 0;
    CHOOSEFONTW cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    cf.iPointSize = static_cast<INT>(block->font.pointSize * 10);
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY;
    cf.nFontType = SCREEN_FONTTYPE;
    if (!ChooseFontW(&cf)) return FALSE;
    EDIT_FONT f = {};
    wcsncpy(f.face, lf.lfFaceName, 31);
    f.pointSize = static_cast<uint32_t>(cf.iPointSize / 10);
    f.charSet = lf.lfCharSet;
    f.pitchFamily = lf.lfPitchAndFamily;
    f.style = (lf.lfWeight > FW_NORMAL ? 1u : 0u) | (lf.lfItalic ? 2u : 0u) | (lf.lfUnderline ? 4u : 0u);
    block->font = f;
    return TRUE;
}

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
            if (id >= IDC_RADIO_1 && id <= IDC_RADIO_4) block->rotation = static_cast<uint32_t>(id - IDC_RADIO_1);
            if (id == IDC_BUTTON_1) ChooseDefaultFont(page, block);
            if (id == IDC_BUTTON_2)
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
                for (int i = 0; i < 4; ++i)
                    Check(page, IDC_RADIO_1 + i, block->rotation % 4 == static_cast<uint32_t>(i));
                Check(page, IDC_RADIO_5, block->shrink != 0);
                Check(page, IDC_RADIO_6, block->shrink == 0);
                Check(page, IDC_CHECK_1, block->centre != 0);
                Check(page, IDC_CHECK_2, block->vertical != 0);
                ShowWindow(GetDlgItem(page, IDC_CHECK_2), SW_HIDE);
                return Answer(page);
            }
            if (nm->code == PSN_KILLACTIVE) {
                block->centre = Checked(page, IDC_CHECK_1) ? 1 : 0;
                block->vertical = Checked(page, IDC_CHECK_2) ? 1 : 0;
                block->wordWrap = CheckedRadio(page, IDC_RADIO_5, IDC_RADIO_6);
                block->shrink = block->wordWrap ? 0 : 1;
                return Answer(page);
            }
            if (CommonNotify(page, nm, record, record->backup.data())) return Answer(page);
            return FALSE;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK BriskTextPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kBriskPageTexts);
            AttachPropertyPage(page, lParam);
            return TRUE;
        case WM_COMMAND: {
            TEXT_PROPS* block = PageBlock(GetPropertyPageData(page));
            if (block && LOWORD(wParam) == IDC_BUTTON_1 && HIWORD(wParam) == BN_CLICKED) ChooseDefaultFont(page, block);
            return block ? TRUE : FALSE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            ObjectPageRecord* record = GetPropertyPageData(page);
            TEXT_PROPS* block = PageBlock(record);
            if (!nm || !block) return FALSE;
            if (nm->code == PSN_SETACTIVE) {
                CommonNotify(page, nm, record, nullptr);
                Check(page, IDC_CHECK_1, block->centre != 0);
                HWND combo = GetDlgItem(page, IDC_COMBO_1);
                SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                QuietShell quiet;
                ShellServices* shell = record->shell ? record->shell : &quiet;
                const PostalCountryRow& row = PostalCountryTable()[0];
                LRESULT at =
                    SendMessageW(combo, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(shell->String(static_cast<int>(row.nameId)).c_str()));
                SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row.key));
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                for (int i = 0; i < 3; ++i)
                    Check(page, IDC_RADIO_1 + i, block->barcodePosition == static_cast<uint32_t>(i));
                Check(page, IDC_RADIO_4, block->shrink != 0);
                Check(page, IDC_RADIO_5, block->shrink == 0);
                return Answer(page);
            }
            if (nm->code == PSN_KILLACTIVE) {
                block->centre = Checked(page, IDC_CHECK_1) ? 1 : 0;
                block->barcodePosition = CheckedRadio(page, IDC_RADIO_1, IDC_RADIO_3);
                block->wordWrap = CheckedRadio(page, IDC_RADIO_4, IDC_RADIO_5);
                block->shrink = block->wordWrap ? 0 : 1;
                HWND combo = GetDlgItem(page, IDC_COMBO_1);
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
        Check(dialog, IDC_CHECK_1, block->serialOn != 0);
        Check(dialog, IDC_CHECK_2, block->prompt != 0);
        Check(dialog, IDC_CHECK_3, block->leadingZeros != 0);
        wchar_t replace[17] = {};
        wcsncpy(replace, block->replace, 16);
        SetDlgItemTextW(dialog, IDC_EDIT_1, replace);
        SetFieldNumber(dialog, IDC_EDIT_2, static_cast<uint32_t>(block->number));
        SetFieldNumber(dialog, IDC_EDIT_4, block->digits);
        SetFieldNumber(dialog, IDC_EDIT_3, block->increment);
        EnableSerializationControls(dialog);
        return TRUE;
    }
    bool Command(HWND dialog, TEXT_PROPS*, int id, int code) const override {
        if (id != IDC_CHECK_1 || code != BN_CLICKED) return false;
        EnableSerializationControls(dialog);
        return true;
    }
    void Ok(HWND dialog, TEXT_PROPS* block) const override {
        if (block) {
            std::wstring replace = DialogItemText(dialog, IDC_EDIT_1, 14);
            std::wmemset(block->replace, 0, 16);
            wcsncpy(block->replace, replace.c_str(), 14);
            block->number =
                static_cast<int32_t>(std::wcstoul(DialogItemText(dialog, IDC_EDIT_2, 32).c_str(), nullptr, 10));
            block->digits =
                static_cast<uint32_t>(std::wcstoul(DialogItemText(dialog, IDC_EDIT_4, 32).c_str(), nullptr, 10));
            block->increment = static_cast<int32_t>(FieldNumber(dialog, IDC_EDIT_3));
            block->prompt = Checked(dialog, IDC_CHECK_2) ? 1 : 0;
            block->leadingZeros = Checked(dialog, IDC_CHECK_3) ? 1 : 0;
            block->serialOn = Checked(dialog, IDC_CHECK_1) ? 1 : 0;
        }
        EndDialog(dialog, 0);
    }
};

}  // namespace

const DLGPROC TextSerializationDlgProc = DialogProcOf<TextSerializationDialog>;
