// Templates and controls of the objects' dialogs (ObjectDialogs.rc). Each
// template holds placeholder texts between tildes that the dialog replaces
// through its DIALOG_TEXT table at initialisation.
#pragma once

#ifndef RC_INVOKED
#include <windows.h>
#include <string>

#include "WizardPage.h"
#include "orvutil.h"

// The text of a dialog's control, at most maxChars characters.
std::wstring DialogItemText(HWND dialog, int id, int maxChars);
// WM_INITDIALOG of the objects' modal dialogs: keeps the parameter (read
// back with GetWindowLongPtr(DWLP_USER)), centres the dialog and puts the
// language module's texts in place of the placeholders.
void InitObjectDialog(HWND dialog, LPARAM param, const DIALOG_TEXT* texts);
// An edit field limited to maxChars and holding text.
void InitTextField(HWND dialog, int id, const wchar_t* text, int maxChars);
// The button a WM_COMMAND stands for: IDOK for OK (also Enter), IDCANCEL for
// Cancel (also Esc and the close box), else the control id.
int DialogButton(WPARAM wParam);
// A dialog of one edit field over a text buffer of cap units (the dialog's
// parameter): OK copies the field into the buffer and ends with 1, or, with
// needsText, with 0 when it holds nothing but control characters; Cancel
// ends with 0.
INT_PTR TextFieldDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const DIALOG_TEXT* texts, int cap,
                        bool needsText);
// A property page's answer to a notification: sets it and returns TRUE.
INT_PTR SetPageResult(HWND page, LONG_PTR result);

// The skeleton of the suite's small modal dialogs over a Context* that their
// caller passes as the parameter. WM_INITDIALOG keeps it (InitObjectDialog
// with Texts) and hands it to Init; a command goes to Command, and when that
// leaves it, OK (also Enter) to Ok and Cancel (also Esc and the close box) to
// Cancel; other messages go to Other. A dialog derives and overrides what it
// does; DialogProcOf is its procedure.
template <class Context, const DIALOG_TEXT* Texts>
class ModalDialog {
public:
    virtual ~ModalDialog() = default;

    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) const {
        if (message == WM_INITDIALOG) {
            InitObjectDialog(dialog, lParam, Texts);
            return Init(dialog, reinterpret_cast<Context*>(lParam));
        }
        Context* ctx = reinterpret_cast<Context*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (message != WM_COMMAND) return Other(dialog, ctx, message, wParam, lParam);
        if (Command(dialog, ctx, LOWORD(wParam), HIWORD(wParam))) return TRUE;
        switch (DialogButton(wParam)) {
            case IDOK: Ok(dialog, ctx); return TRUE;
            case IDCANCEL: Cancel(dialog, ctx); return TRUE;
        }
        return FALSE;
    }

protected:
    // After the texts are in place; TRUE lets the system set the focus.
    virtual BOOL Init(HWND, Context*) const { return TRUE; }
    // A control's command (id, notification code); true when it was handled.
    virtual bool Command(HWND, Context*, int, int) const { return false; }
    virtual void Ok(HWND dialog, Context*) const { EndDialog(dialog, 1); }
    virtual void Cancel(HWND dialog, Context*) const { EndDialog(dialog, 0); }
    virtual INT_PTR Other(HWND, Context*, UINT, WPARAM, LPARAM) const { return FALSE; }
};

// The procedure of a ModalDialog class: every message goes to one instance.
template <class Dialog>
INT_PTR CALLBACK DialogProcOf(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const Dialog kDialog;
    return kDialog.Handle(dialog, message, wParam, lParam);
}

// The hourglass while a command works; the cursor before it afterwards.
class WaitCursor {
public:
    WaitCursor() : old_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(old_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR old_;
};
#endif

// Templates.
#define IDD_PICTURE_PAGE 10000
#define IDD_BARCODE_PAGE 10200
#define IDD_ADVANCED_IMAGE 10300
#define IDD_RETADDR_PAGE 11000
#define IDD_CHANGE_RETADDR 11200
#define IDD_FRAME_PAGE 11300
#define IDD_ADVANCED_BARCODE 12600
#define IDD_EDIT_BARCODE_TEXT 15300
#define IDD_CHANGE_PICTURE 15200
#define IDD_CHANGE_FRAME_TYPE 15400
#define IDD_EDIT_RETADDR_TEXT 15600
#define IDD_RENAME_RETADDR 15700
#define IDD_EDIT_BARCODE_TEXT_2D 17300
#define IDD_SERIALIZATION 17400
#define IDD_CAPTURE_PICTURE 17800

// Controls. The numbers follow the suite's shared numbering (buttons from
// 22101, groups 22121, lists 22161, fields 22181, labels 22201, check boxes
// 22219, combo boxes 22241, radio buttons 22261); each dialog names its own
// below. The values are in the templates: they never change.
#define IDC_OK_BUTTON 22090  // OK, or Done
#define IDC_CANCEL_BUTTON 22091

// Frame page
#define IDC_FRAME_TYPE_LABEL 22201
#define IDC_FRAME_TYPE_LIST 22161
#define IDC_FRAME_SAMPLE_GROUP 22121
#define IDC_FRAME_PREVIEW 22202
#define IDC_FRAME_SIDES_GROUP 22122
#define IDC_FRAME_LEFT 22219
#define IDC_FRAME_TOP 22220
#define IDC_FRAME_RIGHT 22221
#define IDC_FRAME_BOTTOM 22222

// Change Frame Type: its label and list as on the Frame page.

// Bar code page
#define IDC_BARCODE_KIND_LABEL 22201
#define IDC_BARCODE_KIND 22241
#define IDC_BARCODE_HEIGHT_LABEL 22202
#define IDC_BARCODE_HEIGHT 22242
#define IDC_BARCODE_TEXT_LABEL 22203
#define IDC_BARCODE_TEXT 22185
#define IDC_BARCODE_TEXT_2D 22184
#define IDC_BARCODE_ADVANCED 22101
#define IDC_BARCODE_SERIALIZATION 22102

// Advanced bar code
#define IDC_ADVBAR_WIDTH_LABEL 22201
#define IDC_ADVBAR_WIDTH 22241
#define IDC_ADVBAR_RATIO_LABEL 22202
#define IDC_ADVBAR_RATIO 22242
#define IDC_ADVBAR_ROTATION_GROUP 22121
#define IDC_ADVBAR_ROTATE_0 22261
#define IDC_ADVBAR_ROTATE_90 22262
#define IDC_ADVBAR_ROTATE_180 22263
#define IDC_ADVBAR_ROTATE_270 22264
#define IDC_ADVBAR_READABLE_GROUP 22123
#define IDC_ADVBAR_READABLE 22221
#define IDC_ADVBAR_FONT 22101
#define IDC_ADVBAR_2D_GROUP 22124
#define IDC_ADVBAR_MODE_LABEL 22204
#define IDC_ADVBAR_MODE 22181
#define IDC_ADVBAR_MODE_SPIN 22281
#define IDC_ADVBAR_SECURITY_LABEL 22205
#define IDC_ADVBAR_SECURITY 22182
#define IDC_ADVBAR_SECURITY_SPIN 22282

// Bar code serialization
#define IDC_BARSERIAL_GROUP 22122
#define IDC_BARSERIAL_ENABLE 22219
#define IDC_BARSERIAL_REPLACE_LABEL 22204
#define IDC_BARSERIAL_REPLACE 22181
#define IDC_BARSERIAL_NUMBER_LABEL 22205
#define IDC_BARSERIAL_NUMBER 22182
#define IDC_BARSERIAL_INCREMENT_LABEL 22206
#define IDC_BARSERIAL_INCREMENT 22183
#define IDC_BARSERIAL_PROMPT 22220
#define IDC_BARSERIAL_LEADING_ZEROS 22221
#define IDC_BARSERIAL_DIGITS_LABEL 22203
#define IDC_BARSERIAL_DIGITS 22184

// Edit Bar Code Text, one line and its 2D form.
#define IDC_BARTEXT_LABEL 22201
#define IDC_BARTEXT 22181

// Return address page
#define IDC_RETADDR_CHANGE 22102
#define IDC_RETADDR_FIRST_LARGER 22219
#define IDC_RETADDR_FIRST_BOLD 22220
#define IDC_RETADDR_FONT_GROUP 22121
#define IDC_RETADDR_FONT_NAME 22204
#define IDC_RETADDR_CHANGE_FONT 22101
#define IDC_RETADDR_SAMPLE_LABEL 22201
#define IDC_RETADDR_SPARE_1 22202
#define IDC_RETADDR_SPARE_2 22203
#define IDC_RETADDR_SAMPLE 22210  // owner-drawn

// Change Return Address
#define IDC_CHRET_LIST_LABEL 22201
#define IDC_CHRET_LIST 22161
#define IDC_CHRET_TEXT_LABEL 22202
#define IDC_CHRET_TEXT 22204
#define IDC_CHRET_PROMPT 22203
#define IDC_CHRET_NEW 22101
#define IDC_CHRET_RENAME 22104
#define IDC_CHRET_EDIT 22103
#define IDC_CHRET_DELETE 22102

// The one field of the text-field dialogs (Edit and Rename Return Address,
// the library's category name).
#define IDC_TEXT_FIELD 22181

// Picture page (the sources in the order of PICSRC_)
#define IDC_PICTURE_SCALE_GROUP 22121
#define IDC_PICTURE_ACTUAL_SIZE 22261
#define IDC_PICTURE_STRETCH 22262
#define IDC_PICTURE_BEST_FIT 22263
#define IDC_PICTURE_FRAME_GROUP 22122
#define IDC_PICTURE_FRAME 22241
#define IDC_PICTURE_TRACK_SIZE 22219
#define IDC_PICTURE_SOURCE_GROUP 22123
#define IDC_PICTURE_FROM_FILE 22264
#define IDC_PICTURE_FILE_REFERENCE 22265
#define IDC_PICTURE_FROM_SCREEN 22266
#define IDC_PICTURE_FROM_CLIPBOARD 22267
#define IDC_PICTURE_FROM_CAMERA 22268
#define IDC_PICTURE_GET_NEW 22101
#define IDC_PICTURE_ADVANCED 22102
#define IDC_PICTURE_CAMERA_SETTINGS 22103

// Change Picture: its sources as on the Picture page.
#define IDC_CHPICTURE_SOURCE_GROUP 22201

// Advanced image
#define IDC_IMAGE_BRIGHTNESS_GROUP 22121
#define IDC_IMAGE_BRIGHTNESS 22141
#define IDC_IMAGE_DARKER 22201
#define IDC_IMAGE_LIGHTER 22202
#define IDC_IMAGE_KEEP_BRIGHTNESS 22219
#define IDC_IMAGE_CONTRAST_GROUP 22122
#define IDC_IMAGE_CONTRAST 22142
#define IDC_IMAGE_LESS 22203
#define IDC_IMAGE_MORE 22204
#define IDC_IMAGE_KEEP_CONTRAST 22220
#define IDC_IMAGE_ROTATION_GROUP 22123
#define IDC_IMAGE_ROTATE_0 22261
#define IDC_IMAGE_ROTATE_90 22262
#define IDC_IMAGE_ROTATE_180 22263
#define IDC_IMAGE_ROTATE_270 22264
#define IDC_IMAGE_DITHER_GROUP 22124
#define IDC_IMAGE_DITHER_NONE 22265
#define IDC_IMAGE_DITHER_BURKES 22266
#define IDC_IMAGE_DITHER_FLOYD_STEINBERG 22267
#define IDC_IMAGE_DITHER_BAYER 22268

// Capture from camera
#define IDC_CAPTURE_VIEW 22201
