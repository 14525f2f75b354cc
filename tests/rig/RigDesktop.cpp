// Holds the test display's desktop for a whole run. Wine closes a desktop
// (and ends its explorer process) soon after the last program on it ends;
// the next program to touch it then starts a new explorer, which inherits
// that test's output, and ctest waits for the test until explorer ends. The
// rig starts this program detached from any output and ends it by its pid.
//
// rig_check.py's teardown probe starts two of it, one through cmd's start:
// with --up NAME it sets the event NAME once it runs; with --when-up NAME it
// says "programs up" on its output once that event is set. Both then hold
// on as the rig's own does.
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    GetDesktopWindow();
    if (argc == 3) {
        HANDLE up = CreateEventW(nullptr, TRUE, FALSE, argv[2]);
        if (wcscmp(argv[1], L"--up") == 0) {
            SetEvent(up);
        } else if (wcscmp(argv[1], L"--when-up") == 0 && WaitForSingleObject(up, INFINITE) == WAIT_OBJECT_0) {
            puts("programs up");
            fflush(stdout);
        }
    }
    Sleep(INFINITE);
    return 0;
}
