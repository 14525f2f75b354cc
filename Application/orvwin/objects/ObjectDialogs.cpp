// What the objects' dialogs share.
#include "ObjectDialogs.h"

#include "LibraryFormat.h"

// Gives the objects' dialogs their common steps: setting up, reading a field, mapping buttons,
// answering notifications and placing the focus. The dialog's parameter is kept in DWLP_USER,
// where TextFieldDialog finds its buffer again on later messages. Text is read into a string with
// one extra place for the terminator, then cut to the length copied.
std::wstring DialogItemText(HWND dialog, int id, int maxChars) {
    std::wstring text(static_cast<size_t>(maxChars) + 1, L'\0');
    int n = GetDlgItemTextW(dialog, id, &text[0], maxChars + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

void InitObjectDialog(HWND dialog, LPARAM param, const DIALOG_TEXT* texts) {
    SetWindowLongPtrW(dialog, DWLP_USER, param);
    InitDialogBox(dialog);
    SetDialogText(dialog, texts);
}

// EM_LIMITTEXT restrains typing only; text set by the program may be longer.
void InitTextField(HWND dialog, int id, const wchar_t* text, int maxChars) {
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    if (text) SetDlgItemTextW(dialog, id, text);
}

int DialogButton(WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case IDOK:
        case IDC_OK_BUTTON: return IDOK;
        case IDCANCEL:
        case IDC_CANCEL_BUTTON: return IDCANCEL;
    }
    return LOWORD(wParam);
}

INT_PTR TextFieldDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const DIALOG_TEXT* texts, int cap,
                        bool needsText) {
    wchar_t* buffer = reinterpret_cast<wchar_t*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            InitObjectDialog(dialog, lParam, texts);
            // Uses lParam because buffer was fetched before DWLP_USER was set.
            InitTextField(dialog, IDC_TEXT_FIELD, reinterpret_cast<wchar_t*>(lParam), cap - 1);
            return TRUE;
        case WM_COMMAND:
            switch (DialogButton(wParam)) {
                case IDOK: {
                    std::wstring typed = DialogItemText(dialog, IDC_TEXT_FIELD, cap - 1);
                    if (buffer) CopyTextField(buffer, static_cast<size_t>(cap), typed.c_str());
                    bool any = !needsText;
                    // A space counts as text, so a field of blanks still ends with 1. The buffer
                    // has been overwritten by now, even when the result is 0.
                    for (wchar_t c : typed) any = any || c >= L' ';
                    EndDialog(dialog, any ? 1 : 0);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}

INT_PTR SetPageResult(HWND page, LONG_PTR result) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
}

void FocusWizardPage(HWND page) {
    HWND sheet = GetParent(page);
    if (!sheet || !IsWindowVisible(page)) return;  // another page came meanwhile
    auto usable = [](HWND w) { return w && IsWindowVisible(w) && IsWindowEnabled(w); };
    HWND focus = GetFocus();
    if (usable(focus) && IsChild(sheet, focus)) return;
    HWND target = GetNextDlgTabItem(page, nullptr, FALSE);
    if (!usable(target) || !IsChild(page, target)) {
        // A page with no usable tab stop passes the focus to the sheet's default button.
        const DWORD def = static_cast<DWORD>(SendMessageW(sheet, DM_GETDEFID, 0, 0));
        target = HIWORD(def) == DC_HASDEFID ? GetDlgItem(sheet, LOWORD(def)) : nullptr;
    }
    // Unlike SetFocus, WM_NEXTDLGCTL also keeps the default button's border right.
    if (usable(target)) SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}
