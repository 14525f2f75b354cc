// The picture's dialogs: Change Picture, the Picture Properties page and
// Advanced Image Attributes.
#include <windows.h>
#include <commctrl.h>

#include "Capture.h"
#include "Label.h"
#include "ObjectDialogs.h"
#include "ObjectPage.h"
#include "Picture.h"
#include "orvutil.h"

namespace {

const DIALOG_TEXT kChangeTexts[] = {
    {DT_CAPTION, 15201},  {IDC_OK_BUTTON, 7000}, {IDC_CANCEL_BUTTON, 7001}, {IDC_STATIC_1, 15204}, {IDC_RADIO_4, 15205},
    {IDC_RADIO_5, 15206}, {IDC_RADIO_6, 15207},  {IDC_RADIO_7, 15208},      {IDC_RADIO_8, 15209},  {0, 0}};
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, 10001},
                                  {IDC_GROUP_1, 10002},
                                  {IDC_GROUP_2, 10003},
                                  {IDC_GROUP_3, 10004},
                                  {IDC_RADIO_1, 10005},
                                  {IDC_RADIO_2, 10006},
                                  {IDC_RADIO_3, 10007},
                                  {IDC_CHECK_1, 10008},
                                  {IDC_RADIO_4, 10009},
                                  {IDC_RADIO_5, 10010},
                                  {IDC_RADIO_6, 10011},
                                  {IDC_RADIO_7, 10012},
                                  {IDC_RADIO_8, 10013},
                                  {IDC_BUTTON_1, 10014},
                                  {IDC_BUTTON_2, 10015},
                                  {IDC_BUTTON_3, 10016},
                                  {0, 0}};
const DIALOG_TEXT kAdvancedTexts[] = {{DT_CAPTION, 10301},       {IDC_GROUP_1, 10302},
                                      {IDC_GROUP_2, 10303},      {IDC_STATIC_1, 10304},
                                      {IDC_STATIC_2, 10305},     {IDC_OK_BUTTON, 7000},
                                      {IDC_CANCEL_BUTTON, 7001}, {IDC_GROUP_4, 10308},
                                      {IDC_STATIC_3, 10309},     {IDC_STATIC_4, 10310},
                                      {IDC_GROUP_3, 10311},      {IDC_RADIO_1, 10312},
                                      {IDC_RADIO_2, 10313},      {IDC_RADIO_3, 10314},
                                      {IDC_RADIO_4, 10315},      {IDC_RADIO_5, 10316},
                                      {IDC_RADIO_6, 10317},      {IDC_RADIO_7, 10318},
                                      {IDC_RADIO_8, 10319},      {IDC_CHECK_2, 10320},
                                      {IDC_CHECK_1, 10321},      {0, 0}};

void CheckRadio(HWND dialog, int first, int last, uint32_t index) {
    const int id = first + static_cast<int>(index);
    CheckRadioButton(dialog, first, last, id <= last ? id : first);
}

void EnableCameraButton(HWND page) {
    EnableWindow(GetDlgItem(page, IDC_BUTTON_3), IsDlgButtonChecked(page, IDC_RADIO_8) == BST_CHECKED);
}

// The working values of the open Advanced Image Attributes dialog.
struct AdvancedState {
    PICTURE_PROPS* block;
    int brightness, contrast;
} g_advanced;

void EnableAdjustments(HWND dialog) {
    const BOOL brightness = IsDlgButtonChecked(dialog, IDC_CHECK_1) != BST_CHECKED;
    const BOOL contrast = IsDlgButtonChecked(dialog, IDC_CHECK_2) != BST_CHECKED;
    for (int id : {IDC_TRACKBAR_1, IDC_STATIC_1, IDC_STATIC_2}) EnableWindow(GetDlgItem(dialog, id), brightness);
    for (int id : {IDC_TRACKBAR_2, IDC_STATIC_3, IDC_STATIC_4}) EnableWindow(GetDlgItem(dialog, id), contrast);
}

void ScrollWorkingValue(int* value, WPARAM wParam, HWND bar) {
    switch (LOWORD(wParam)) {
        case TB_LINEUP:
        case TB_PAGEUP: *value = *value > -5 ? *value - 1 : -5; break;
        case TB_LINEDOWN:
        case TB_PAGEDOWN: *value = *value < 5 ? *value + 1 : 5; break;
        case TB_THUMBTRACK:
        case TB_THUMBPOSITION: *value = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0)); break;
    }
}

// Over the picture: OK takes a new image from the chosen source.
class ChangePictureDialog : public ModalDialog<PictureObject, kChangeTexts> {
    BOOL Init(HWND dialog, PictureObject* picture) const override {
        if (picture && picture->Block()) CheckRadio(dialog, IDC_RADIO_4, IDC_RADIO_8, picture->Block()->source);
        return TRUE;
    }
    void Ok(HWND dialog, PictureObject* picture) const override {
        if (picture) AcquirePicture(dialog, picture->Block(), picture);
        EndDialog(dialog, 1);
    }
};

// Over the block: the sliders move working values that OK stores.
class AdvancedImageDialog : public ModalDialog<PICTURE_PROPS, kAdvancedTexts> {
    BOOL Init(HWND dialog, PICTURE_PROPS* block) const override {
        g_advanced = {block, block ? block->brightness : 0, block ? block->contrast : 0};
        if (!block) return TRUE;
        CheckRadio(dialog, IDC_RADIO_1, IDC_RADIO_4, block->rotation);
        CheckRadio(dialog, IDC_RADIO_5, IDC_RADIO_8, block->dither);
        const struct {
            int bar;
            int value;
        } bars[] = {{IDC_TRACKBAR_1, g_advanced.brightness}, {IDC_TRACKBAR_2, g_advanced.contrast}};
        for (const auto& b : bars) {
            SendDlgItemMessageW(dialog, b.bar, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 5));
            SendDlgItemMessageW(dialog, b.bar, TBM_SETPOS, TRUE, b.value);
        }
        CheckDlgButton(dialog, IDC_CHECK_1, block->brightnessOn ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, IDC_CHECK_2, block->contrastOn ? BST_UNCHECKED : BST_CHECKED);
        EnableAdjustments(dialog);
        return TRUE;
    }
    bool Command(HWND dialog, PICTURE_PROPS*, int id, int) const override {
        if (id != IDC_CHECK_1 && id != IDC_CHECK_2) return false;
        EnableAdjustments(dialog);
        return true;
    }
    void Ok(HWND dialog, PICTURE_PROPS*) const override {
        PICTURE_PROPS* block = g_advanced.block;
        if (block) {
            block->rotation = static_cast<uint32_t>(GetCheckedRadio(dialog, IDC_RADIO_1, IDC_RADIO_4) - IDC_RADIO_1);
            block->dither = static_cast<uint32_t>(GetCheckedRadio(dialog, IDC_RADIO_5, IDC_RADIO_8) - IDC_RADIO_5);
            block->brightnessOn = IsDlgButtonChecked(dialog, IDC_CHECK_1) != BST_CHECKED;
            block->contrastOn = IsDlgButtonChecked(dialog, IDC_CHECK_2) != BST_CHECKED;
            block->brightness = g_advanced.brightness;
            block->contrast = g_advanced.contrast;
        }
        EndDialog(dialog, 1);
    }
    INT_PTR Other(HWND dialog, PICTURE_PROPS*, UINT message, WPARAM wParam, LPARAM lParam) const override {
        if (message != WM_HSCROLL) return FALSE;
        HWND bar = reinterpret_cast<HWND>(lParam);
        if (bar == GetDlgItem(dialog, IDC_TRACKBAR_1)) ScrollWorkingValue(&g_advanced.brightness, wParam, bar);
        if (bar == GetDlgItem(dialog, IDC_TRACKBAR_2)) ScrollWorkingValue(&g_advanced.contrast, wParam, bar);
        if (IsDlgButtonChecked(dialog, IDC_CHECK_1) != BST_CHECKED)
            SendDlgItemMessageW(dialog, IDC_TRACKBAR_1, TBM_SETPOS, TRUE, g_advanced.brightness);
        if (IsDlgButtonChecked(dialog, IDC_CHECK_2) != BST_CHECKED)
            SendDlgItemMessageW(dialog, IDC_TRACKBAR_2, TBM_SETPOS, TRUE, g_advanced.contrast);
        return TRUE;
    }
};

}  // namespace

const DLGPROC ChangePictureDlgProc = DialogProcOf<ChangePictureDialog>;

INT_PTR CALLBACK PicturePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    ObjectPageRecord* record = GetPropertyPageData(page);
    PICTURE_PROPS* block = record ? reinterpret_cast<PICTURE_PROPS*>(record->block) : nullptr;
    PictureObject* picture = record ? static_cast<PictureObject*>(record->object) : nullptr;
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kPageTexts);
            record = AttachPropertyPage(page, lParam);
            block = record ? reinterpret_cast<PICTURE_PROPS*>(record->block) : nullptr;
            EnableWindow(GetDlgItem(page, IDC_BUTTON_3), block && block->source == PICSRC_CAMERA);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (!block) return FALSE;
            switch (id) {
                case IDC_BUTTON_1: AcquirePicture(page, block, picture); break;
                case IDC_BUTTON_2:
                    DoDialogBox(page, AdvancedImageDlgProc, IDD_ADVANCED_IMAGE, reinterpret_cast<LPARAM>(block));
                    break;
                case IDC_BUTTON_3:
                    ShowCameraSourceDialog(page);
                    EnableCameraButton(page);
                    break;
                case IDC_RADIO_1:
                case IDC_RADIO_2:
                case IDC_RADIO_3: block->scaleMode = static_cast<uint32_t>(id - IDC_RADIO_1); break;
                case IDC_COMBO_1: break;
                default: EnableCameraButton(page); break;
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !block) return FALSE;
            LONG_PTR result = PSNRET_NOERROR;
            switch (nm->code) {
                case PSN_SETACTIVE: {
                    ShowWindow(GetDlgItem(page, IDC_BUTTON_1), picture ? SW_SHOW : SW_HIDE);
                    CheckRadio(page, IDC_RADIO_1, IDC_RADIO_3, block->scaleMode);
                    CheckRadio(page, IDC_RADIO_4, IDC_RADIO_8, block->source);
                    CheckDlgButton(page, IDC_CHECK_1, block->trackSize ? BST_CHECKED : BST_UNCHECKED);
                    HWND combo = GetDlgItem(page, IDC_COMBO_1);
                    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                    for (int s = 7290; s <= 7292; ++s)
                        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(s)));
                    SendMessageW(combo, CB_SETCURSEL, block->frameStyle <= 2 ? block->frameStyle : 0, 0);
                    break;
                }
                case PSN_KILLACTIVE: {
                    block->trackSize = IsDlgButtonChecked(page, IDC_CHECK_1) == BST_CHECKED ? 1 : 0;
                    LRESULT sel = SendDlgItemMessageW(page, IDC_COMBO_1, CB_GETCURSEL, 0, 0);
                    block->frameStyle = sel == CB_ERR ? 0 : static_cast<uint32_t>(sel);
                    const int source = GetCheckedRadio(page, IDC_RADIO_4, IDC_RADIO_8);
                    block->source = static_cast<uint32_t>(source - IDC_RADIO_4);
                    result = FALSE;
                    break;
                }
                case PSN_APPLY:
                    if (picture) {
                        if (PageBlockChanged(*record)) {
                            picture->Recompute();
                            MarkPageLabelModified(*record);
                        }
                        if (picture->Owner()) picture->Owner()->InvalidateLabelWindow();
                    }
                    break;
                case PSN_RESET: break;  // the page works on the live block
                default: return FALSE;
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
    return FALSE;
}

const DLGPROC AdvancedImageDlgProc = DialogProcOf<AdvancedImageDialog>;
