// Dispatching the messages that wait for the thread inside a long wait.
#pragma once
#include <windows.h>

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

}  // namespace orv
