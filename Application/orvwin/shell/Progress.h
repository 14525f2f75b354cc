// The modeless progress dialog that long operations keep up to date and poll.
#pragma once

// The dialog and its controls (orvwin.rc).
#define IDD_PROGRESS 15500
#define IDC_PROGRESS_TEXT 22201
#define IDC_PROGRESS_BAR 22281
#define IDC_PROGRESS_CANCEL 22091

#ifndef RC_INVOKED
#include <windows.h>

#include <memory>
#include <string>

#include "Library.h"

extern BOOL ProgressCancelled;

void OpenProgress(HWND owner, const wchar_t* title, BOOL showCancel);
void CloseProgress();
void SetProgressText(const wchar_t* text);
void SetProgressRange(int low, int high);
void SetProgressStep(int step);
void StepProgress();
// Dispatches every message waiting for the thread. False when a quit
// message came: it is posted again and ProgressCancelled is set.
bool PumpMessages();
// True when the progress dialog took the message.
BOOL IsProgressDialogMessage(MSG* message);
HWND ProgressWindow();

// A progress title: the string of titleId with its "%1" (or "%1!d!") made
// insert, empty when null.
std::wstring ProgressTitle(int titleId, const wchar_t* insert);

// The progress dialog (over owner, with Cancel) and scratch labels, as the
// library, Print Selected Labels and data exchange borrow them.
class ProgressHost : public LibraryHost {
public:
    explicit ProgressHost(HWND owner) : owner_(owner) {}
    void OpenProgress(int titleId, int range, const wchar_t* insert = nullptr) override;
    void SetProgressText(const wchar_t* text) override { ::SetProgressText(text); }
    void StepProgress() override { ::StepProgress(); }
    bool ProgressCancelled() override {
        PumpMessages();
        return ::ProgressCancelled != FALSE;
    }
    void CloseProgress() override { ::CloseProgress(); }
    std::unique_ptr<LibraryLabel> NewScratchLabel() override;

private:
    HWND owner_;
};
#endif
