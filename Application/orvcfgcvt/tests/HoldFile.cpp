// Holds a file open with no sharing until its standard input ends, as a
// program that has a configuration open would.
//   orvcfgcvt_hold PATH    prints "held" once the file is open
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    printf("held\n");
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {}
    CloseHandle(h);
    return 0;
}
