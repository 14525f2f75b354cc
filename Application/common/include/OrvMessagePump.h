// Dispatching the messages that wait for the thread inside a long wait.
#pragma once
#include <windows.h>
#include <dde.h>

namespace orv {

// Dispatches every waiting message (of one window, when given). A quit
// message is posted again and ends the pumping: the result is then false,
// so that the caller ends its wait and the quit reaches the message loop
// that owns it. Dropping it would leave a process without a window running.
inline bool DispatchWaitingMessages(HWND window = nullptr) {
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// Dispatches the waiting DDE messages only: a DDE client is answered (told
// the program is busy) while no user input starts anything inside the wait.
// Sent messages, a conversation's start among them, are handled by the peek.
inline void DispatchWaitingDde() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) DispatchMessageW(&msg);
}

// Waits for an object (none: only the time passes) for up to ms, in slices
// of a few ms, answering DDE meanwhile: a wait of the thread holds no DDE
// client. Returns what WaitForSingleObject returns.
inline DWORD WaitAnsweringDde(HANDLE object, DWORD ms) {
    const DWORD kSliceMs = 5;
    const DWORD start = GetTickCount();
    for (;;) {
        DispatchWaitingDde();
        const DWORD spent = GetTickCount() - start;
        if (ms != INFINITE && spent >= ms) return WAIT_TIMEOUT;
        const DWORD slice = ms == INFINITE || ms - spent > kSliceMs ? kSliceMs : ms - spent;
        if (!object) {
            Sleep(slice);
            continue;
        }
        const DWORD r = WaitForSingleObject(object, slice);
        if (r != WAIT_TIMEOUT) return r;
    }
}

}  // namespace orv
