// The modeless progress dialog that long operations keep up to date and poll.
#pragma once
#include <windows.h>

extern BOOL ProgressCancelled;

void OpenProgress(HWND owner, const wchar_t* title, BOOL showCancel);
void CloseProgress();
void SetProgressText(const wchar_t* text);
void SetProgressRange(int low, int high);
void SetProgressStep(int step);
void StepProgress();
// Dispatches every message waiting for the thread.
void PumpMessages();
// True when the progress dialog took the message.
BOOL IsProgressDialogMessage(MSG* message);
HWND ProgressWindow();
