// The window of a running program that the user works in next, for whoever
// brings that program forward (a second start, a client).
#pragma once
#include <windows.h>

#include <cwchar>

namespace orv {

// The main window itself while it takes input; while a modal window keeps it
// disabled, the topmost dialog of its thread that takes input (a box over it,
// or a grid a client opened, which has no owner). Null when none does: the
// window up is another program's (bringing the disabled main window over it
// would hide what the user must answer).
inline HWND WorkingWindowOf(HWND main) {
    if (!main) return nullptr;
    if (IsWindowEnabled(main)) return main;
    struct Find {
        DWORD thread;
        HWND found;
    } find = {GetWindowThreadProcessId(main, nullptr), nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Find*>(lp);
            wchar_t cls[8] = {0};
            if (GetWindowThreadProcessId(w, nullptr) != f->thread || !IsWindowVisible(w) || !IsWindowEnabled(w) ||
                !GetClassNameW(w, cls, 8) || wcscmp(cls, L"#32770") != 0)
                return TRUE;
            f->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

}  // namespace orv
