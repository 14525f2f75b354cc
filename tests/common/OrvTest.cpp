/*
 * Gives the tests their file, process and path helpers, and the entry point that runs them.
 * Failures come back as return values: an empty string or vector, false, or -1, so a caller has to
 * check them. RunAndWait starts its program through StartProcess and so shares its second attempt;
 * a direct caller of StartProcess owns the two handles in pi.
 */
#include "OrvTest.h"
#include "OrvHandle.h"
#include <cstdio>

namespace orvtest {

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    // Keeps the backslash: "Z:\bin\a.exe" gives "Z:\bin\".
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring MakeTempDir(const wchar_t* tag) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    // The process id keeps test programs running side by side apart, and the counter separates
    // calls within one. A folder left by an earlier process with the same id only moves on to the
    // next number; any other error ends the loop, which would otherwise never stop.
    for (;;) {
        wchar_t dir[MAX_PATH];
        _snwprintf(dir, MAX_PATH, L"%sorvtest_%s_%lu_%ld", base, tag, GetCurrentProcessId(),
                   InterlockedIncrement(&counter));
        if (CreateDirectoryW(dir, nullptr)) return std::wstring(dir) + L"\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
    }
}

std::vector<unsigned char> ReadFileBytes(const std::wstring& path) {
    std::vector<unsigned char> data;
    orv::UniqueFile h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!h) return data;
    DWORD size = GetFileSize(h.get(), nullptr), got = 0;
    data.resize(size);
    // A failed read sets got to 0, so the resize below drops the zero-filled buffer.
    if (size && !ReadFile(h.get(), data.data(), size, &got, nullptr)) got = 0;
    data.resize(got);
    return data;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    orv::UniqueFile h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!h) return false;
    DWORD put = 0;
    return WriteFile(h.get(), data, (DWORD)size, &put, nullptr) && put == size;
}

bool FileVersion(const std::wstring& path, unsigned short version[4]) {
    DWORD handle = 0, size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", (void**)&info, &len) || !info)
        return false;
    // Each DWORD packs two parts: 0x00020005 gives 2 and 5. They are copied out because info
    // points into data, which is gone on return.
    version[0] = HIWORD(info->dwFileVersionMS);
    version[1] = LOWORD(info->dwFileVersionMS);
    version[2] = HIWORD(info->dwFileVersionLS);
    version[3] = LOWORD(info->dwFileVersionLS);
    return true;
}

bool StartProcess(const wchar_t* path, std::wstring cmdLine, const wchar_t* folder, PROCESS_INFORMATION* pi,
                  DWORD* error, const STARTUPINFOW* startup) {
    DWORD last = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        STARTUPINFOW si = {sizeof si};
        if (startup) si = *startup;
        // CreateProcessW may write to the command line, hence the by-value copy and &cmdLine[0].
        if (CreateProcessW(path, &cmdLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &si, pi)) {
            last = 0;
            break;
        }
        last = GetLastError();
        if (last != ERROR_INTERNAL_ERROR) break;
    }
    if (error) *error = last;
    return last == 0;
}

int RunAndWait(const std::wstring& cmdLine, DWORD timeoutMs) {
    PROCESS_INFORMATION pi;
    if (!StartProcess(nullptr, cmdLine, nullptr, &pi)) return -1;
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    // Stays -1 after a time-out, so the 1 passed to TerminateProcess is not what the caller sees.
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    else
        TerminateProcess(process.get(), 1);
    return (int)code;
}

std::string ToUnixPath(const std::wstring& winPath) {
    typedef char*(CDECL * to_unix_fn)(LPCWSTR);
    // Only Wine's kernel32 exports this function; elsewhere fn is null and the result empty.
    static to_unix_fn fn =
        (to_unix_fn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!fn) return std::string();
    char* p = fn(winPath.c_str());
    if (!p) return std::string();
    std::string s(p);
    // Wine allocates the path on the process heap, and the caller must free it.
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

}  // namespace orvtest

int main(int argc, char** argv) {
    // A crash must end the test, never wait on a debugger dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Unbuffered into ctest's pipe: a program it ends at its time-out still
    // shows the case and the step it stood in.
    setvbuf(stdout, nullptr, _IONBF, 0);
    // Takes GoogleTest's own flags out of argv, so it must precede RUN_ALL_TESTS.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
