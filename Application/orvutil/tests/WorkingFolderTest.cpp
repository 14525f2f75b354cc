// Programs find the language module in the folder that holds them, whatever
// folder they are started in: the suite's programs are started from the
// designer, from shortcuts and from other programs' working folders.
#include "OrvTest.h"
#include "orvutil.h"

#include <string>

namespace {

struct Started {
    PROCESS_INFORMATION pi = {};
    bool ok = false;
    DWORD error = 0;
    ~Started() {
        if (!ok) return;
        if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

// Starts a program of the program folder with workDir as its working folder.
void Start(Started* s, const std::wstring& program, const std::wstring& args, const std::wstring& workDir) {
    std::wstring exe = orvtest::ProgramDir() + program;
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    s->ok = orvtest::StartProcess(exe.c_str(), cmd, workDir.c_str(), &s->pi, &s->error);
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND w, LPARAM lp) {
    WindowSearch* s = (WindowSearch*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if (pid == s->pid && !wcscmp(cls, s->cls)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

TEST(WorkingFolder, ProgramAroundOrvUtilFindsItsLanguageModule) {
    std::wstring work = orvtest::MakeTempDir(L"cwd");
    ASSERT_FALSE(work.empty());
    std::wstring out = work + L"found.txt";
    Started probe;
    Start(&probe, L"orvutil_test_probe.exe", L"langfile \"" + out + L"\"", work);
    ASSERT_TRUE(probe.ok) << "error " << probe.error;
    ASSERT_EQ(WaitForSingleObject(probe.pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(probe.pi.hProcess, &code);
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(out);
    std::wstring path = orvtest::Widen(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(code, 0u) << orvtest::Narrow(path);
    // ORV32 + the language found + .DLL, beside the program.
    const std::wstring dir = orvtest::ProgramDir();
    ASSERT_GT(path.size(), dir.size());
    EXPECT_EQ(path.substr(0, dir.size() + 5), dir + L"ORV32") << orvtest::Narrow(path);
    EXPECT_EQ(path.substr(path.size() - 4), L".DLL") << orvtest::Narrow(path);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << orvtest::Narrow(path);
}

// The print manager ends at start-up when it has no language module; found,
// its window shows the module's title text.
TEST(WorkingFolder, PrintManagerStartsFromAnotherFolder) {
    std::wstring work = orvtest::MakeTempDir(L"pmcwd");
    ASSERT_FALSE(work.empty());
    ASSERT_EQ(FindWindowW(L"ORV Print Manager", nullptr), nullptr) << "another print manager is running";
    Started pm;
    Start(&pm, L"ORVPM.EXE", L"", work);
    ASSERT_TRUE(pm.ok) << "error " << pm.error;
    WindowSearch search = {pm.pi.dwProcessId, L"ORV Print Manager", nullptr};
    for (int i = 0; i < 300 && !search.found; ++i) {
        if (WaitForSingleObject(pm.pi.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(FindProcessWindow, (LPARAM)&search);
    }
    ASSERT_NE(search.found, nullptr) << "the print manager ended without a window";

    HMODULE language =
        LoadLibraryExW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(language, nullptr);
    wchar_t expected[128] = L"", title[128] = L"";
    LoadStringW(language, 8000, expected, 128);
    FreeLibrary(language);
    GetWindowTextW(search.found, title, 128);
    EXPECT_STREQ(title, expected);

    PostMessageW(search.found, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pm.pi.hProcess, 30000), WAIT_OBJECT_0);
}

}  // namespace
