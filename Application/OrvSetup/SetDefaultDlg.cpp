/*
 * Runs the dialog that tests a printer on COM1 to COM4 and sets its default speed. A click goes
 * through OnCommand to RunAction, which checks the chosen port and speed and hands them to
 * DefaultSpeed. That work runs on the dialog's own thread and reports through Status, which
 * handles waiting messages, so busy_ has to keep a second action from starting in between.
 */
#include "SetDefaultDlg.h"

#include <stdio.h>

#include "CommandLine.h"
#include "OrvHandle.h"
#include "orvutil.h"
#include "resource.h"

namespace {

const wchar_t kInstructions[] =
    L"  1) Connect the printer to a serial (COM) port.\n"
    L"  2) Select the appropriate COM Port button.\n"
    L"  3) Select the desired Default Baud Rate button.\n"
    L"  4) Click the Set Printer button.";

// The checked button of a group, as its index 1..count; 0 when none is.
int CheckedIndex(HWND dialog, int firstId, int count) {
    // Needs consecutive control ids within the group: the button with id firstId + 2 gives 3.
    for (int i = 0; i < count; ++i)
        if (IsDlgButtonChecked(dialog, firstId + i) == BST_CHECKED) return i + 1;
    return 0;
}

}  // namespace

INT_PTR SetDefaultDlg::Run(HWND owner) { return DoModal(module_, IDD_SET_DEFAULT, owner); }

BOOL SetDefaultDlg::OnInitDialog() {
    SetDlgItemTextW(hwnd_, IDC_INSTRUCTIONS, kInstructions);
    for (int i = 1; i <= kPortCount; ++i) {
        int error = 0;
        // Opening the port is the test for its button. The handle closes at the end of each turn,
        // which leaves the port free for the later commands.
        orv::UniqueKernel port(CreateCommHandle(i, &error));
        EnableWindow(Item(IDC_COM1 + i - 1), port.valid());
    }
    // The port from the command line is checked even when its button has just been disabled;
    // PortCheck deals with that case.
    if (port_) CheckDlgButton(hwnd_, IDC_COM1 + port_ - 1, BST_CHECKED);
    if (wanted_) CheckDlgButton(hwnd_, IDC_SPEED_9600 + wanted_ - 1, BST_CHECKED);
    ClearStatus();
    return TRUE;
}

void SetDefaultDlg::OnCommand(int id, int code, HWND) {
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDC_TEST: RunAction(false); break;
        case IDOK: RunAction(true); break;  // "Set Printer": the dialog stays
        case IDCANCEL: End(IDCANCEL); break;
    }
}

// Each line shows at once: the messages waiting meanwhile are handled.
void SetDefaultDlg::Status(const wchar_t* line) {
    HWND list = Item(IDC_STATUS_LIST);
    LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)line);
    if (index >= 0) SendMessageW(list, LB_SETTOPINDEX, (WPARAM)index, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message is posted again for the outer message loop. The loop must stop
            // here, or it would take the message out once more.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        if (!IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void SetDefaultDlg::ClearStatus() { SendDlgItemMessageW(hwnd_, IDC_STATUS_LIST, LB_RESETCONTENT, 0, 0); }

bool SetDefaultDlg::PortCheck() {
    if (port_ && !IsWindowEnabled(Item(IDC_COM1 + port_ - 1))) {
        wchar_t text[64];
        _snwprintf(text, 64, L"Port %s is not available.", PortName(port_));
        text[63] = 0;
        MessageBoxW(hwnd_, text, ORVSELECT_ERROR_CAPTION, MB_OK);
        // With all buttons unchecked, CheckedIndex below gives 0 and the action does not start
        // until the user has chosen again.
        for (int i = 0; i < kPortCount; ++i) CheckDlgButton(hwnd_, IDC_COM1 + i, BST_UNCHECKED);
        port_ = 0;
    }
    port_ = CheckedIndex(hwnd_, IDC_COM1, kPortCount);
    if (port_) return true;
    Status(L"");
    Status(L"Port is not selected.");
    return false;
}

bool SetDefaultDlg::SpeedCheck() {
    wanted_ = CheckedIndex(hwnd_, IDC_SPEED_9600, kSpeedCount);
    if (wanted_) return true;
    Status(L"");
    Status(L"Default Baud Rate is not selected.");
    return false;
}

// Test finds the printer and reads its default speed; Set also stores the
// chosen one. A click while one runs is not taken.
void SetDefaultDlg::RunAction(bool set) {
    if (busy_) return;
    busy_ = true;
    // Test needs no speed, so SpeedCheck runs only for Set, and only after the port has passed.
    if (PortCheck() && (!set || SpeedCheck())) {
        ClearStatus();
        Status(L"Testing printer...");
        if (set)
            speed_.Set(port_, wanted_);
        else
            speed_.Detect(port_);
    }
    busy_ = false;
}
