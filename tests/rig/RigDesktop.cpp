// Holds the test display's desktop for a whole run. Wine closes a desktop
// (and ends its explorer process) soon after the last program on it ends;
// the next program to touch it then starts a new explorer, which inherits
// that test's output, and ctest waits for the test until explorer ends. The
// rig starts this program detached from any output and ends it by its pid.
#include <windows.h>

int wmain() {
    GetDesktopWindow();
    Sleep(INFINITE);
    return 0;
}
