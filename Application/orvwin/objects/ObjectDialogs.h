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

// Controls (the suite's shared numbering).
#define IDC_OK_BUTTON 22090  // OK, or Done
#define IDC_CANCEL_BUTTON 22091
#define IDC_BUTTON_1 22101
#define IDC_BUTTON_2 22102
#define IDC_BUTTON_3 22103
#define IDC_BUTTON_4 22104
#define IDC_GROUP_1 22121
#define IDC_GROUP_2 22122
#define IDC_GROUP_3 22123
#define IDC_GROUP_4 22124
#define IDC_TRACKBAR_1 22141
#define IDC_TRACKBAR_2 22142
#define IDC_LIST_1 22161
#define IDC_EDIT_1 22181
#define IDC_EDIT_2 22182
#define IDC_EDIT_3 22183
#define IDC_EDIT_4 22184
#define IDC_EDIT_5 22185
#define IDC_STATIC_1 22201
#define IDC_STATIC_2 22202
#define IDC_STATIC_3 22203
#define IDC_STATIC_4 22204
#define IDC_STATIC_5 22205
#define IDC_STATIC_6 22206
#define IDC_SAMPLE 22210
#define IDC_CHECK_1 22219
#define IDC_CHECK_2 22220
#define IDC_CHECK_3 22221
#define IDC_CHECK_4 22222
#define IDC_COMBO_1 22241
#define IDC_COMBO_2 22242
#define IDC_RADIO_1 22261
#define IDC_RADIO_2 22262
#define IDC_RADIO_3 22263
#define IDC_RADIO_4 22264
#define IDC_RADIO_5 22265
#define IDC_RADIO_6 22266
#define IDC_RADIO_7 22267
#define IDC_RADIO_8 22268
#define IDC_SPIN_1 22281
#define IDC_SPIN_2 22282
