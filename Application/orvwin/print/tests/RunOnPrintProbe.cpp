// Test tool standing where the administrator file names the run-on-print
// program: it writes the command line it was started with, as UTF-16, into
// the file named by its first argument with ".seen" added.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring out = std::wstring(argv[1]) + L".seen";
    HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
    const wchar_t* line = GetCommandLineW();
    DWORD put = 0;
    WriteFile(h, line, (DWORD)(wcslen(line) * sizeof(wchar_t)), &put, nullptr);
    CloseHandle(h);
    return 0;
}
