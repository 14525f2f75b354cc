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
    {DT_CAPTION, IDS_CHANGE_PICTURE_TITLE},      {IDC_OK_BUTTON, IDS_BUTTON_OK},
    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},      {IDC_STATIC_1, IDS_CHANGE_PICTURE_SOURCE},
    {IDC_RADIO_4, IDS_CHANGE_PICTURE_NONE},      {IDC_RADIO_5, IDS_CHANGE_PICTURE_FILE},
    {IDC_RADIO_6, IDS_CHANGE_PICTURE_CLIPBOARD}, {IDC_RADIO_7, IDS_CHANGE_PICTURE_SCREEN},
    {IDC_RADIO_8, IDS_CHANGE_PICTURE_CAMERA},    {0, 0}};
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, IDS_PICTURE_PAGE_TITLE},
                                  {IDC_GROUP_1, IDS_PICTURE_SCALE},
                                  {IDC_GROUP_2, IDS_PICTURE_FRAME},
                                  {IDC_GROUP_3, IDS_PICTURE_SOURCE},
                                  {IDC_RADIO_1, IDS_PICTURE_FIT},
                                  {IDC_RADIO_2, IDS_PICTURE_STRETCH},
                                  {IDC_RADIO_3, IDS_PICTURE_ACTUAL_SIZE},
                                  {IDC_CHECK_1, IDS_PICTURE_TRACK_SIZE},
                                  {IDC_RADIO_4, IDS_PICTURE_SOURCE_NONE},
                                  {IDC_RADIO_5, IDS_PICTURE_SOURCE_FILE},
                                  {IDC_RADIO_6, IDS_PICTURE_SOURCE_CLIPBOARD},
                                  {IDC_RADIO_7, IDS_PICTURE_SOURCE_SCREEN},
                                  {IDC_RADIO_8, IDS_PICTURE_SOURCE_CAMERA},
                                  {IDC_BUTTON_1, IDS_PICTURE_GET_NEW},
                                  {IDC_BUTTON_2, IDS_PICTURE_ADVANCED},
                                  {IDC_BUTTON_3, IDS_PICTURE_CAMERA_SETTINGS},
                                  {0, 0}};
const DIALOG_TEXT kAdvancedTexts[] = {{DT_CAPTION, IDS_IMAGE_TITLE},
                                      {IDC_GROUP_1, IDS_IMAGE_BRIGHTNESS},
                                      {IDC_GROUP_2, IDS_IMAGE_CONTRAST},
                                      {IDC_STATIC_1, IDS_IMAGE_DARKER},
                                      {IDC_STATIC_2, IDS_IMAGE_LIGHTER},
                                      {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                      {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                      {IDC_GROUP_4, IDS_IMAGE_DITHER},
                                      {IDC_STATIC_3, IDS_IMAGE_LESS},
                                      {IDC_STATIC_4, IDS_IMAGE_MORE},
                                      {IDC_GROUP_3, IDS_IMAGE_ROTATION},
                                      {IDC_RADIO_1, IDS_IMAGE_ROTATE_0},
                                      {IDC_RADIO_2, IDS_IMAGE_ROTATE_90},
                                      {IDC_RADIO_3, IDS_IMAGE_ROTATE_180},
                                      {IDC_RADIO_4, IDS_IMAGE_ROTATE_270},
                                      {IDC_RADIO_5, IDS_DITHER_NONE},
                                      {IDC_RADIO_6, IDS_DITHER_BURKES},
                                      {IDC_RADIO_7, IDS_DITHER_FLOYD_STEINBERG},
                                      {IDC_RADIO_8, IDS_DITHER_BAYER},
                                      {IDC_CHECK_2, IDS_IMAGE_KEEP_CONTRAST},
                                      {IDC_CHECK_1, IDS_IMAGE_KEEP_BRIGHTNESS},
                                      {0, 0}};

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

}  // namespace

INT_PTR CALLBACK ChangePictureDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* picture = reinterpret_cast<PictureObject*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            InitObjectDialog(dialog, lParam, kChangeTexts);
            picture = reinterpret_cast<PictureObject*>(lParam);
            if (picture && picture->Block()) CheckRadio(dialog, IDC_RADIO_4, IDC_RADIO_8, picture->Block()->source);
            return TRUE;
        }
        case WM_COMMAND:
            switch (DialogButton(wParam)) {
                case IDOK:
                    if (picture) AcquirePicture(dialog, picture->Block(), picture);
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}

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
                    for (int s = IDS_PICTURE_NO_FRAME; s <= IDS_PICTURE_THICK_FRAME; ++s)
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

INT_PTR CALLBACK AdvancedImageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitObjectDialog(dialog, lParam, kAdvancedTexts);
            PICTURE_PROPS* block = reinterpret_cast<PICTURE_PROPS*>(lParam);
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
        case WM_HSCROLL: {
            HWND bar = reinterpret_cast<HWND>(lParam);
            if (bar == GetDlgItem(dialog, IDC_TRACKBAR_1)) ScrollWorkingValue(&g_advanced.brightness, wParam, bar);
            if (bar == GetDlgItem(dialog, IDC_TRACKBAR_2)) ScrollWorkingValue(&g_advanced.contrast, wParam, bar);
            if (IsDlgButtonChecked(dialog, IDC_CHECK_1) != BST_CHECKED)
                SendDlgItemMessageW(dialog, IDC_TRACKBAR_1, TBM_SETPOS, TRUE, g_advanced.brightness);
            if (IsDlgButtonChecked(dialog, IDC_CHECK_2) != BST_CHECKED)
                SendDlgItemMessageW(dialog, IDC_TRACKBAR_2, TBM_SETPOS, TRUE, g_advanced.contrast);
            return TRUE;
        }
        case WM_COMMAND:
            switch (DialogButton(wParam)) {
                case IDC_CHECK_1:
                case IDC_CHECK_2: EnableAdjustments(dialog); return TRUE;
                case IDOK: {
                    PICTURE_PROPS* block = g_advanced.block;
                    if (block) {
                        block->rotation =
                            static_cast<uint32_t>(GetCheckedRadio(dialog, IDC_RADIO_1, IDC_RADIO_4) - IDC_RADIO_1);
                        block->dither =
                            static_cast<uint32_t>(GetCheckedRadio(dialog, IDC_RADIO_5, IDC_RADIO_8) - IDC_RADIO_5);
                        block->brightnessOn = IsDlgButtonChecked(dialog, IDC_CHECK_1) != BST_CHECKED;
                        block->contrastOn = IsDlgButtonChecked(dialog, IDC_CHECK_2) != BST_CHECKED;
                        block->brightness = g_advanced.brightness;
                        block->contrast = g_advanced.contrast;
                    }
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}
