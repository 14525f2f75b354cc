/*
 * Keeps the program's single modeless progress dialog and lets long operations drive it through
 * free functions or through ProgressHost. Its window handle and the cancel flag are shared state.
 * The updating functions do nothing while no dialog is open, so callers need not check. A click on
 * Cancel takes effect only when the working code calls PumpMessages and then reads
 * ProgressCancelled.
 */
#include "Progress.h"

#include <commctrl.h>

#include <string>

#include "Label.h"
#include "OrvMessagePump.h"
#include "orvutil.h"

// After the editor's header: the shell names one of its notices alike.
#include "Orvwin.h"

BOOL ProgressCancelled = FALSE;

namespace {

HWND g_dialog = nullptr;
HWND g_previousMessageWindow = nullptr;

const DIALOG_TEXT kTexts[] = {{DT_CAPTION, IDS_PLEASE_WAIT}, {IDC_PROGRESS_CANCEL, IDS_BUTTON_CANCEL}, {0, 0}};

// Cancel only raises the flag. The window stays until CloseProgress, so the operation can stop at
// a point of its own choosing.
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            g_previousMessageWindow = SetMessageWindow(dialog);
            InitDialogBox(dialog);
            SetDialogText(dialog, kTexts);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_PROGRESS_CANCEL || LOWORD(wParam) == IDCANCEL) ProgressCancelled = TRUE;
            return TRUE;
        // Gives message boxes back the window that WM_INITDIALOG replaced.
        case WM_DESTROY: SetMessageWindow(g_previousMessageWindow); return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND ProgressWindow() { return g_dialog; }

void OpenProgress(HWND owner, const wchar_t* title, BOOL showCancel) {
    // A nested call leaves the open dialog with its title and owner.
    if (g_dialog) return;
    ProgressCancelled = FALSE;
    g_dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), owner, ProgressDlgProc, 0);
    if (!g_dialog) return;
    if (showCancel) ShowWindow(GetDlgItem(g_dialog, IDC_PROGRESS_CANCEL), SW_SHOW);
    if (title) SetWindowTextW(g_dialog, title);
    ShowWindow(g_dialog, SW_SHOW);
}

void CloseProgress() {
    if (!g_dialog) return;
    DestroyWindow(g_dialog);
    g_dialog = nullptr;
}

void SetProgressText(const wchar_t* text) {
    if (g_dialog) SetDlgItemTextW(g_dialog, IDC_PROGRESS_TEXT, text);
}

void SetProgressRange(int low, int high) {
    // Both limits travel as 16-bit words, so they must lie within 0 to 65535.
    if (g_dialog) SendDlgItemMessageW(g_dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void SetProgressStep(int step) {
    if (g_dialog) SendDlgItemMessageW(g_dialog, IDC_PROGRESS_BAR, PBM_SETSTEP, step, 0);
}

void StepProgress() {
    if (g_dialog) SendDlgItemMessageW(g_dialog, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
}

bool PumpMessages() {
    if (orv::DispatchWaitingMessages()) return true;
    // The designer is closing: the operation under way stops as on Cancel.
    ProgressCancelled = TRUE;
    return false;
}

BOOL IsProgressDialogMessage(MSG* message) { return g_dialog && IsDialogMessageW(g_dialog, message); }

std::wstring ProgressTitle(int titleId, const wchar_t* insert) {
    std::wstring title = GetResourceString(titleId);
    size_t at = title.find(L"%1");
    // The five-character form is tested first, otherwise "Page %1!d!" with insert 7 would become
    // "Page 7!d!". Only the first marker is replaced.
    if (at != std::wstring::npos) title.replace(at, title.compare(at, 5, L"%1!d!") == 0 ? 5 : 2, insert ? insert : L"");
    return title;
}

// The flag is cleared only by a dialog that really opens: an operation
// nested in another keeps the Cancel given meanwhile.
void ProgressHost::OpenProgress(int titleId, int range, const wchar_t* insert) {
    ::OpenProgress(owner_, ProgressTitle(titleId, insert).c_str(), TRUE);
    // Also runs when the dialog was already open, so a nested operation sets the range of the
    // shared bar.
    SetProgressRange(0, range);
    SetProgressStep(1);
}

std::unique_ptr<LibraryLabel> ProgressHost::NewScratchLabel() {
    std::unique_ptr<Label> label(new Label(&App().shell, nullptr, false));
    label->Clear(true);
    return std::unique_ptr<LibraryLabel>(label.release());
}
