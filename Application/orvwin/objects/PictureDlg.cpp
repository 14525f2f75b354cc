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

// Three dialogs work on a picture: one fetches a new image, one is the property page, and one sets
// rotation, dithering, brightness and contrast. The page and the first dialog both fetch through
// AcquirePicture, and the page opens the third on its own block. Radio groups are stored as the
// distance from their first id, so the ids must stay consecutive and in the order of the stored
// values. The text tables pair a control with a string and end with a pair of zeros.
const DIALOG_TEXT kChangeTexts[] = {{DT_CAPTION, IDS_CHANGE_PICTURE_TITLE},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {IDC_CHPICTURE_SOURCE_GROUP, IDS_CHANGE_PICTURE_SOURCE},
                                    {IDC_PICTURE_FROM_FILE, IDS_CHANGE_PICTURE_IMPORTED},
                                    {IDC_PICTURE_FILE_REFERENCE, IDS_CHANGE_PICTURE_FILE},
                                    {IDC_PICTURE_FROM_SCREEN, IDS_CHANGE_PICTURE_SCREEN},
                                    {IDC_PICTURE_FROM_CLIPBOARD, IDS_CHANGE_PICTURE_CLIPBOARD},
                                    {IDC_PICTURE_FROM_CAMERA, IDS_CHANGE_PICTURE_CAMERA},
                                    {0, 0}};
// The page procedure applies this table itself in WM_INITDIALOG; the other two are template
// arguments of their dialog classes.
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, IDS_PICTURE_PAGE_TITLE},
                                  {IDC_PICTURE_SCALE_GROUP, IDS_PICTURE_SCALE},
                                  {IDC_PICTURE_FRAME_GROUP, IDS_PICTURE_FRAME},
                                  {IDC_PICTURE_SOURCE_GROUP, IDS_PICTURE_SOURCE},
                                  {IDC_PICTURE_ACTUAL_SIZE, IDS_PICTURE_ACTUAL_SIZE},
                                  {IDC_PICTURE_STRETCH, IDS_PICTURE_STRETCH},
                                  {IDC_PICTURE_BEST_FIT, IDS_PICTURE_FIT},
                                  {IDC_PICTURE_TRACK_SIZE, IDS_PICTURE_TRACK_SIZE},
                                  {IDC_PICTURE_FROM_FILE, IDS_PICTURE_SOURCE_IMPORTED},
                                  {IDC_PICTURE_FILE_REFERENCE, IDS_PICTURE_SOURCE_FILE},
                                  {IDC_PICTURE_FROM_SCREEN, IDS_PICTURE_SOURCE_SCREEN},
                                  {IDC_PICTURE_FROM_CLIPBOARD, IDS_PICTURE_SOURCE_CLIPBOARD},
                                  {IDC_PICTURE_FROM_CAMERA, IDS_PICTURE_SOURCE_CAMERA},
                                  {IDC_PICTURE_GET_NEW, IDS_PICTURE_GET_NEW},
                                  {IDC_PICTURE_ADVANCED, IDS_PICTURE_ADVANCED},
                                  {IDC_PICTURE_CAMERA_SETTINGS, IDS_PICTURE_CAMERA_SETTINGS},
                                  {0, 0}};
const DIALOG_TEXT kAdvancedTexts[] = {{DT_CAPTION, IDS_IMAGE_TITLE},
                                      {IDC_IMAGE_BRIGHTNESS_GROUP, IDS_IMAGE_BRIGHTNESS},
                                      {IDC_IMAGE_CONTRAST_GROUP, IDS_IMAGE_CONTRAST},
                                      {IDC_IMAGE_DARKER, IDS_IMAGE_DARKER},
                                      {IDC_IMAGE_LIGHTER, IDS_IMAGE_LIGHTER},
                                      {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                      {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                      {IDC_IMAGE_DITHER_GROUP, IDS_IMAGE_DITHER},
                                      {IDC_IMAGE_LESS, IDS_IMAGE_LESS},
                                      {IDC_IMAGE_MORE, IDS_IMAGE_MORE},
                                      {IDC_IMAGE_ROTATION_GROUP, IDS_IMAGE_ROTATION},
                                      {IDC_IMAGE_ROTATE_0, IDS_IMAGE_ROTATE_0},
                                      {IDC_IMAGE_ROTATE_90, IDS_IMAGE_ROTATE_90},
                                      {IDC_IMAGE_ROTATE_180, IDS_IMAGE_ROTATE_180},
                                      {IDC_IMAGE_ROTATE_270, IDS_IMAGE_ROTATE_270},
                                      {IDC_IMAGE_DITHER_NONE, IDS_DITHER_NONE},
                                      {IDC_IMAGE_DITHER_BURKES, IDS_DITHER_BURKES},
                                      {IDC_IMAGE_DITHER_FLOYD_STEINBERG, IDS_DITHER_FLOYD_STEINBERG},
                                      {IDC_IMAGE_DITHER_BAYER, IDS_DITHER_BAYER},
                                      {IDC_IMAGE_KEEP_CONTRAST, IDS_IMAGE_KEEP_CONTRAST},
                                      {IDC_IMAGE_KEEP_BRIGHTNESS, IDS_IMAGE_KEEP_BRIGHTNESS},
                                      {0, 0}};

// The counterpart of GetCheckedRadio: index 2 in the source group checks the third button. An
// index past the group, say 7 among the four rotations, checks the first.
void CheckRadio(HWND dialog, int first, int last, uint32_t index) {
    const int id = first + static_cast<int>(index);
    CheckRadioButton(dialog, first, last, id <= last ? id : first);
}

// Goes by the button checked now and not by the stored source, which follows only when the page is
// left.
void EnableCameraButton(HWND page) {
    EnableWindow(GetDlgItem(page, IDC_PICTURE_CAMERA_SETTINGS),
                 IsDlgButtonChecked(page, IDC_PICTURE_FROM_CAMERA) == BST_CHECKED);
}

// The working values of the open Advanced Image Attributes dialog.
struct AdvancedState {
    // One static state serves the dialog, so only one can be open at a time. Init sets it on each
    // opening.
    PICTURE_PROPS* block;
    // Moved by scrolling and copied to the block by Ok alone, so leaving the dialog in another way
    // keeps the block's values.
    int brightness, contrast;
} g_advanced;

// The two boxes say keep, so the sense is reversed: a checked box disables its slider together
// with the labels at both ends.
void EnableAdjustments(HWND dialog) {
    const BOOL brightness = IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_BRIGHTNESS) != BST_CHECKED;
    const BOOL contrast = IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_CONTRAST) != BST_CHECKED;
    for (int id : {IDC_IMAGE_BRIGHTNESS, IDC_IMAGE_DARKER, IDC_IMAGE_LIGHTER})
        EnableWindow(GetDlgItem(dialog, id), brightness);
    for (int id : {IDC_IMAGE_CONTRAST, IDC_IMAGE_LESS, IDC_IMAGE_MORE}) EnableWindow(GetDlgItem(dialog, id), contrast);
}

// Arrow and page steps both move the value by one and stop at the ends: 4 becomes 5, and 5 stays
// 5. While the thumb is dragged, the position is taken from the bar. Other codes, such as the one
// that ends a drag, change nothing.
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
        if (picture && picture->Block())
            CheckRadio(dialog, IDC_PICTURE_FROM_FILE, IDC_PICTURE_FROM_CAMERA, picture->Block()->source);
        return TRUE;
    }
    void Ok(HWND dialog, PictureObject* picture) const override {
        // Must run before EndDialog, since it reads the radio buttons and uses the dialog as the
        // owner of further windows. The dialog closes with 1 whether or not an image was taken.
        if (picture) AcquirePicture(dialog, picture->Block(), picture);
        EndDialog(dialog, 1);
    }
};

// Over the block: the sliders move working values that OK stores.
class AdvancedImageDialog : public ModalDialog<PICTURE_PROPS, kAdvancedTexts> {
    BOOL Init(HWND dialog, PICTURE_PROPS* block) const override {
        // Filled before the null test, so that Ok finds null and not the block of an earlier
        // dialog.
        g_advanced = {block, block ? block->brightness : 0, block ? block->contrast : 0};
        if (!block) return TRUE;
        CheckRadio(dialog, IDC_IMAGE_ROTATE_0, IDC_IMAGE_ROTATE_270, block->rotation);
        CheckRadio(dialog, IDC_IMAGE_DITHER_NONE, IDC_IMAGE_DITHER_BAYER, block->dither);
        const struct {
            int bar;
            int value;
        } bars[] = {{IDC_IMAGE_BRIGHTNESS, g_advanced.brightness}, {IDC_IMAGE_CONTRAST, g_advanced.contrast}};
        for (const auto& b : bars) {
            // The range has to come before the position: a new trackbar runs from 0 to 100 and
            // would move a value of -3 to 0. The two limits travel as signed 16-bit halves, so -5
            // survives the packing.
            SendDlgItemMessageW(dialog, b.bar, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 5));
            SendDlgItemMessageW(dialog, b.bar, TBM_SETPOS, TRUE, b.value);
        }
        // Reversed, as the block stores whether the adjustment is on and the box says that the
        // original is kept. Ok reverses it again.
        CheckDlgButton(dialog, IDC_IMAGE_KEEP_BRIGHTNESS, block->brightnessOn ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, IDC_IMAGE_KEEP_CONTRAST, block->contrastOn ? BST_UNCHECKED : BST_CHECKED);
        // Reads the two boxes, so it has to follow the lines that set them.
        EnableAdjustments(dialog);
        return TRUE;
    }
    // False leaves all other commands to ModalDialog.
    bool Command(HWND dialog, PICTURE_PROPS*, int id, int) const override {
        if (id != IDC_IMAGE_KEEP_BRIGHTNESS && id != IDC_IMAGE_KEEP_CONTRAST) return false;
        EnableAdjustments(dialog);
        return true;
    }
    void Ok(HWND dialog, PICTURE_PROPS*) const override {
        PICTURE_PROPS* block = g_advanced.block;
        if (block) {
            // Stored as the index within the group: the third button, 180 degrees, gives 2, and
            // Init turns that back into the same button.
            block->rotation = static_cast<uint32_t>(GetCheckedRadio(dialog, IDC_IMAGE_ROTATE_0, IDC_IMAGE_ROTATE_270) -
                                                    IDC_IMAGE_ROTATE_0);
            block->dither = static_cast<uint32_t>(
                GetCheckedRadio(dialog, IDC_IMAGE_DITHER_NONE, IDC_IMAGE_DITHER_BAYER) - IDC_IMAGE_DITHER_NONE);
            block->brightnessOn = IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_BRIGHTNESS) != BST_CHECKED;
            block->contrastOn = IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_CONTRAST) != BST_CHECKED;
            // Stored even when the adjustment is off, so the sliders show the same positions the
            // next time the dialog opens.
            block->brightness = g_advanced.brightness;
            block->contrast = g_advanced.contrast;
        }
        EndDialog(dialog, 1);
    }
    // Both sliders send the same message, and lParam tells which one moved.
    INT_PTR Other(HWND dialog, PICTURE_PROPS*, UINT message, WPARAM wParam, LPARAM lParam) const override {
        if (message != WM_HSCROLL) return FALSE;
        HWND bar = reinterpret_cast<HWND>(lParam);
        if (bar == GetDlgItem(dialog, IDC_IMAGE_BRIGHTNESS)) ScrollWorkingValue(&g_advanced.brightness, wParam, bar);
        if (bar == GetDlgItem(dialog, IDC_IMAGE_CONTRAST)) ScrollWorkingValue(&g_advanced.contrast, wParam, bar);
        // Puts the thumb back on the working value: the bar moves by its own page size, while
        // ScrollWorkingValue counts one. A slider that is switched off is left alone.
        if (IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_BRIGHTNESS) != BST_CHECKED)
            SendDlgItemMessageW(dialog, IDC_IMAGE_BRIGHTNESS, TBM_SETPOS, TRUE, g_advanced.brightness);
        if (IsDlgButtonChecked(dialog, IDC_IMAGE_KEEP_CONTRAST) != BST_CHECKED)
            SendDlgItemMessageW(dialog, IDC_IMAGE_CONTRAST, TBM_SETPOS, TRUE, g_advanced.contrast);
        return TRUE;
    }
};

}  // namespace

const DLGPROC ChangePictureDlgProc = DialogProcOf<ChangePictureDialog>;

// The page finds its block and object through the record attached to its window. Messages that
// arrive before WM_INITDIALOG has attached it see null for both and must get by without them.
INT_PTR CALLBACK PicturePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    ObjectPageRecord* record = GetPropertyPageData(page);
    PICTURE_PROPS* block = record ? reinterpret_cast<PICTURE_PROPS*>(record->block) : nullptr;
    PictureObject* picture = record ? static_cast<PictureObject*>(record->object) : nullptr;
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kPageTexts);
            record = AttachPropertyPage(page, lParam);
            // Taken again, because the lookup at the top ran before the record was attached.
            block = record ? reinterpret_cast<PICTURE_PROPS*>(record->block) : nullptr;
            // Goes by the stored source, since the radio buttons are not set until PSN_SETACTIVE.
            EnableWindow(GetDlgItem(page, IDC_PICTURE_CAMERA_SETTINGS), block && block->source == PICSRC_CAMERA);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (!block) return FALSE;
            switch (id) {
                case IDC_PICTURE_GET_NEW: AcquirePicture(page, block, picture); break;
                case IDC_PICTURE_ADVANCED:
                    // OK in that dialog writes straight into the page's block. The change reaches
                    // the drawing when PSN_APPLY finds the block altered.
                    DoDialogBox(page, AdvancedImageDlgProc, IDD_ADVANCED_IMAGE, reinterpret_cast<LPARAM>(block));
                    break;
                case IDC_PICTURE_CAMERA_SETTINGS:
                    ShowCameraSourceDialog(page);
                    EnableCameraButton(page);
                    break;
                case IDC_PICTURE_ACTUAL_SIZE:
                case IDC_PICTURE_STRETCH:
                case IDC_PICTURE_BEST_FIT:
                    // Stored at once and not on leaving the page: actual size is 0, stretch 1 and
                    // best fit 2, the value DefaultPictureBlock sets.
                    block->scaleMode = static_cast<uint32_t>(id - IDC_PICTURE_ACTUAL_SIZE);
                    break;
                // Messages from the frame list need no action, as its selection is read when the
                // page is left.
                case IDC_PICTURE_FRAME: break;
                // Clicks on the source buttons arrive here and switch the camera settings button
                // on or off.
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
                    // Without an object there is nothing to put an image into, and AcquirePicture
                    // would return at once, so the button is hidden.
                    ShowWindow(GetDlgItem(page, IDC_PICTURE_GET_NEW), picture ? SW_SHOW : SW_HIDE);
                    CheckRadio(page, IDC_PICTURE_ACTUAL_SIZE, IDC_PICTURE_BEST_FIT, block->scaleMode);
                    CheckRadio(page, IDC_PICTURE_FROM_FILE, IDC_PICTURE_FROM_CAMERA, block->source);
                    CheckDlgButton(page, IDC_PICTURE_TRACK_SIZE, block->trackSize ? BST_CHECKED : BST_UNCHECKED);
                    HWND combo = GetDlgItem(page, IDC_PICTURE_FRAME);
                    // PSN_SETACTIVE comes each time the page is shown; without emptying the list
                    // first, its entries would pile up.
                    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                    for (int s = IDS_PICTURE_NO_FRAME; s <= IDS_PICTURE_THICK_FRAME; ++s)
                        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(s)));
                    // The entry's position is the stored style, so the strings must keep their
                    // order. A style above 2 shows the first entry.
                    SendMessageW(combo, CB_SETCURSEL, block->frameStyle <= 2 ? block->frameStyle : 0, 0);
                    break;
                }
                // Moves the controls' state into the block. A property sheet sends this to the
                // active page before PSN_APPLY, so the comparison there already sees the new
                // values.
                case PSN_KILLACTIVE: {
                    block->trackSize = IsDlgButtonChecked(page, IDC_PICTURE_TRACK_SIZE) == BST_CHECKED ? 1 : 0;
                    LRESULT sel = SendDlgItemMessageW(page, IDC_PICTURE_FRAME, CB_GETCURSEL, 0, 0);
                    // CB_ERR means that nothing is selected and is stored as 0, the entry for no
                    // frame.
                    block->frameStyle = sel == CB_ERR ? 0 : static_cast<uint32_t>(sel);
                    const int source = GetCheckedRadio(page, IDC_PICTURE_FROM_FILE, IDC_PICTURE_FROM_CAMERA);
                    block->source = static_cast<uint32_t>(source - IDC_PICTURE_FROM_FILE);
                    // FALSE lets the page be left; TRUE would hold the user on it.
                    result = FALSE;
                    break;
                }
                case PSN_APPLY:
                    if (picture) {
                        // An unchanged block costs no new rendering and does not mark the label
                        // modified. The repaint further down happens in either case.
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
            // A dialog procedure cannot return a notification's result directly: it goes into
            // DWLP_MSGRESULT, and TRUE says that it is there.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
    return FALSE;
}

const DLGPROC AdvancedImageDlgProc = DialogProcOf<AdvancedImageDialog>;
