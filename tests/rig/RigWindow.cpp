// A user's hand on a program's main window, for the rig's check of the
// designer command: finds the top-level window of a class and tells its
// state, minimises it or closes it (WM_CLOSE, as its close box does).
//   rig_window.exe CLASS [minimize | close]
// Prints "visible=V iconic=I foreground=F" (after the action); exit code 1
// when no window of the class is up, 2 on a wrong call.
//   rig_window.exe --probe TITLE
// Shows a window with a caption, as a main window has, titled TITLE without
// taking the activation, prints "shown" and holds it until its input ends.
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int Probe(const wchar_t* title) {
    HWND w = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) return 1;
    ShowWindow(w, SW_SHOWNOACTIVATE);
    puts("shown");
    fflush(stdout);
    char line[16];
    while (fgets(line, sizeof line, stdin)) {
    }
    DestroyWindow(w);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"--probe") == 0) return Probe(argv[2]);
    if (argc < 2 || argc > 3) {
        fputs("rig_window.exe CLASS [minimize | close]\n", stderr);
        return 2;
    }
    HWND window = FindWindowW(argv[1], nullptr);
    if (!window) {
        puts("none");
        return 1;
    }
    if (argc == 3) {
        if (wcscmp(argv[2], L"minimize") == 0) {
            ShowWindow(window, SW_MINIMIZE);
        } else if (wcscmp(argv[2], L"close") == 0) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            puts("closing");
            return 0;
        } else {
            fputs("rig_window.exe CLASS [minimize | close]\n", stderr);
            return 2;
        }
    }
    printf("visible=%d iconic=%d foreground=%d\n", IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0,
           GetForegroundWindow() == window ? 1 : 0);
    return 0;
}
