// Builds, modules, programs and folders of the running process.
#include "OrvTest.h"
#include "OrvBoxRecorder.h"
#include "orvutil.h"
#include <thread>

namespace {

// The names are joined without a separator, so ProgramDir must end in a backslash.
std::wstring Bin(const wchar_t* name) { return orvtest::ProgramDir() + name; }

// Build 386 is the fourth number of the library's version 6.9.1.386. A file without a version
// resource and a file that does not exist both give 0, so a caller cannot tell the two apart from
// this result alone.
TEST(Builds, FileBuildIsTheLastVersionPart) {
    EXPECT_EQ(GetFileBuild(Bin(L"ORVUTIL.DLL").c_str()), 386u);
    EXPECT_EQ(GetFileBuild(Bin(L"OrvTestBuild399.DLL").c_str()), 399u);
    EXPECT_EQ(GetFileBuild(Bin(L"OrvTestNoVersion.DLL").c_str()), 0u);
    EXPECT_EQ(GetFileBuild(Bin(L"NoSuchFile.DLL").c_str()), 0u);
}

// One call of CheckFileBuild and its expected result. An end given as -1 is derived from the
// stored minimum: with 386 stored, -1 and -1 accept 386 to 399, while 300 and -1 accept 300 to
// 399, so build 385 passes only in the second case.
struct RangeCase {
    DWORD minimum;  // SetMinDllBuild
    const wchar_t* file;
    int minBuild, maxBuild, allowNoVersion;
    int expected;
};

TEST(Builds, CheckFileBuildRanges) {
    const RangeCase cases[] = {
        // The minimum never set: builds 0 to 99 pass.
        {0, L"OrvTestBuild50.DLL", -1, -1, 0, 1},
        {0, L"OrvTestBuild386.DLL", -1, -1, 0, 0},
        {0, L"OrvTestBuild386.DLL", 228, 9999, 0, 1},
        // The end of the hundred comes from the stored minimum, even with a given minimum.
        {386, L"OrvTestBuild399.DLL", -1, -1, 0, 1},
        {386, L"OrvTestBuild400.DLL", -1, -1, 0, 0},
        {386, L"OrvTestBuild385.DLL", -1, -1, 0, 0},
        {386, L"OrvTestBuild385.DLL", 300, -1, 0, 1},
        {386, L"OrvTestBuild400.DLL", 300, -1, 0, 0},
        {386, L"OrvTestNoVersion.DLL", -1, -1, 1, 1},
        {386, L"OrvTestNoVersion.DLL", -1, -1, 0, 0},
    };
    // The recorder takes the message boxes instead of the screen, so a refusal cannot stop the
    // test run waiting for a click.
    OrvBoxRecorder boxes;
    for (const RangeCase& c : cases) {
        SetMinDllBuild(c.minimum);
        EXPECT_EQ(CheckFileBuild(Bin(c.file).c_str(), c.minBuild, c.maxBuild, 0, c.allowNoVersion), c.expected)
            << orvtest::Narrow(c.file) << " min " << c.minimum;
    }
    // The fourth argument was 0 in each call, so even the refused files must not have produced a
    // box.
    EXPECT_TRUE(boxes.empty());
    // The minimum belongs to the whole process. It goes back to 0 here because other tests, and
    // the first rows above, count on the state in which no minimum was set.
    SetMinDllBuild(0);
}

TEST(Builds, RefusalShowsTheFileWhenAsked) {
    OrvBoxRecorder boxes;
    SetMinDllBuild(386);
    std::wstring path = Bin(L"OrvTestBuild400.DLL");
    EXPECT_EQ(CheckFileBuild(path.c_str(), -1, -1, 1, 0), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // String 102 of the resource module with the path as its insert.
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    // The expected text is built from the same resource string, not written out here, so the check
    // holds whichever language the resource module has.
    GetFormattedResourceStringEx(IDS_WRONG_BUILD, text, ORV_STRING_BUFFER_CHARS, path.c_str());
    EXPECT_EQ(boxes[0].text, text);
    // The style also carries button and modality bits; the mask leaves just the icon for the
    // comparison.
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, (UINT)MB_ICONWARNING);
    SetMinDllBuild(0);
}

// A result of 0 does not mean that there is nothing to free. For builds 400 and 385 LoadDLL
// reports failure and shows a box, yet still hands out a loaded module, and the caller has to
// release it.
struct LoadCase {
    const wchar_t* file;
    int loads;    // LoadDLL's result
    bool loaded;  // the module is loaded either way
    size_t boxes;
};

// With 386 as the minimum, build 399 is accepted and builds 385 and 400 are refused. A module
// without a version is accepted here, unlike in CheckFileBuild with allowNoVersion 0.
TEST(Modules, ProgramFolderModulesMustBeOfTheMinimumHundred) {
    const LoadCase cases[] = {
        {L"OrvTestBuild399.DLL", 1, true, 0}, {L"OrvTestBuild400.DLL", 0, true, 1},
        {L"OrvTestBuild385.DLL", 0, true, 1}, {L"OrvTestNoVersion.DLL", 1, true, 0},
        {L"OrvTestMissing.DLL", 0, false, 1},
    };
    SetMinDllBuild(386);
    for (const LoadCase& c : cases) {
        OrvBoxRecorder boxes;
        // The starting value 1 is neither null nor a real module, so a null afterwards proves that
        // LoadDLL wrote the result itself.
        HINSTANCE module = (HINSTANCE)1;
        EXPECT_EQ(LoadDLL(&module, c.file, STD_PATH_PROGRAM, 1), c.loads) << orvtest::Narrow(c.file);
        EXPECT_EQ(module != nullptr, c.loaded) << orvtest::Narrow(c.file);
        EXPECT_EQ(boxes.size(), c.boxes) << orvtest::Narrow(c.file);
        // Only the missing file gets this text, with its full path. The boxes for a wrong build
        // are just counted here.
        if (c.boxes && !c.loaded) {
            EXPECT_EQ(boxes[0].text, L"Cannot load DLL '" + Bin(c.file) + L"'");
        }
        // Releasing the module in each round also covers the refused builds, which would otherwise
        // stay loaded for later tests.
        if (module) FreeLibrary(module);
    }
    SetMinDllBuild(0);
}

// The name is given without a folder and is looked up among the modules of the process. A module
// that is not loaded gives 0 even for the range 0 to 9999, so the test loads the file first and
// frees it only after the checks.
TEST(Modules, CheckModuleBuildLooksAtLoadedModules) {
    HMODULE module = LoadLibraryW(Bin(L"OrvTestBuild399.DLL").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CheckModuleBuild(L"OrvTestBuild399.DLL", 300, 399, 0), 1);
    EXPECT_EQ(CheckModuleBuild(L"OrvTestBuild399.DLL", 400, 499, 0), 0);
    EXPECT_EQ(CheckModuleBuild(L"OrvTestNotLoaded.DLL", 0, 9999, 0), 0);
    FreeLibrary(module);
}

// Without a language module OrvUtil has no text 105 and names the module
// itself; with one, the module's text 105 is shown as an I/O error.
TEST(Modules, FailedLoadMessageWithAndWithoutLanguageModule) {
    HMODULE language = LoadLibraryW(Bin(L"ORV32ENU.DLL").c_str());
    ASSERT_NE(language, nullptr);
    // The cast gives both list elements the type HMODULE; a plain nullptr would keep the compiler
    // from deducing the list's type.
    for (HMODULE module : {(HMODULE) nullptr, language}) {
        // The resource module is shared by the whole process, so the former one is kept and put
        // back at the end of each round. This must happen before the language module is freed, or
        // the library would be left with a dead handle.
        HINSTANCE previous = SetResourceModule(module);
        OrvBoxRecorder boxes;
        HINSTANCE loaded = (HINSTANCE)1;
        EXPECT_EQ(LoadDLL(&loaded, L"OrvTestMissing.DLL", STD_PATH_NONE, 1), 0);
        EXPECT_EQ(loaded, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].style & MB_ICONMASK, (UINT)MB_ICONEXCLAMATION);
        if (!module) {
            EXPECT_EQ(boxes[0].id, 0);
            EXPECT_EQ(boxes[0].text, L"Cannot load DLL 'OrvTestMissing.DLL'");
        } else {
            EXPECT_EQ(boxes[0].id, IDS_LOAD_DLL_FAILED);
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the text. The part after the blank line is not checked.
            EXPECT_EQ(boxes[0].text.rfind(L"The module OrvTestMissing.DLL cannot be loaded.\n\n", 0), 0u)
                << orvtest::Narrow(boxes[0].text);
        }
        SetResourceModule(previous);
    }
    FreeLibrary(language);
}

// Turning the message off changes nothing else: the result is still 0 and the caller's handle is
// still set to null.
TEST(Modules, FailedLoadWithoutMessage) {
    OrvBoxRecorder boxes;
    HINSTANCE module = (HINSTANCE)1;
    EXPECT_EQ(LoadDLL(&module, L"OrvTestMissing.DLL", STD_PATH_NONE, 0), 0);
    EXPECT_EQ(module, nullptr);
    EXPECT_TRUE(boxes.empty());
}

// Which language file is found for a thread locale and a requested code.
struct LanguageCase {
    const char* name;
    LCID locale;
    const wchar_t* lang;                  // NULL: none asked for
    std::vector<const wchar_t*> present;  // codes of the files that exist
    int found;
    const wchar_t* code;  // the file named in out
};

// Each case runs as a test of its own, so one failing lookup does not hide the others.
class LanguageLookup : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageLookup, FindsInOrder) {
    const LanguageCase& c = GetParam();
    std::wstring dir = orvtest::MakeTempDir(L"lang");
    for (const wchar_t* code : c.present) {
        std::wstring path = dir + L"ORV32" + code + L".DLL";
        // One byte is enough because the lookup only has to find the file. A lookup that tried to
        // load it as a DLL would fail on this content.
        ASSERT_TRUE(orvtest::WriteFileBytes(path, "x", 1));
    }
    // The locale is changed for this thread only and put back right after the call, before any
    // check.
    LCID old = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(c.locale));
    wchar_t out[ORV_MAX_PATH] = L"", lang[8] = L"";
    if (c.lang) wcscpy(lang, c.lang);
    // The code is passed in a writable buffer because a successful lookup puts the code it found
    // there. Asked for FRA with only DEA, DEU and ENU present, it leaves DEA in the buffer.
    int found = GetLocalFileName(out, dir.c_str(), L"ORV32", c.lang ? lang : nullptr, L"DLL");
    SetThreadLocale(old);
    EXPECT_EQ(found, c.found);
    // The path is checked for failed lookups too: when nothing is found, out still names the last
    // file tried, the ENU one.
    EXPECT_EQ(std::wstring(out), dir + L"ORV32" + c.code + L".DLL");
    if (c.lang && c.found) {
        EXPECT_STREQ(lang, c.code);
    }
}

// Windows abbreviates Austrian German as DEA and the default German as DEU, so this one locale
// gives two different codes to try, one after the other.
const LCID kGermanAustria = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), SORT_DEFAULT);
const LCID kChineseTaiwan = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), SORT_DEFAULT);

// The cases take files away step by step, so each shows the next choice: asked code, thread
// locale, primary language, English. The last argument turns the name field into the test's name,
// which must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modules, LanguageLookup,
    ::testing::Values(
        LanguageCase{"AskedCodeFirst", kGermanAustria, L"FRA", {L"FRA", L"DEA", L"DEU", L"ENU"}, 1, L"FRA"},
        LanguageCase{"ThreadLocaleNext", kGermanAustria, L"FRA", {L"DEA", L"DEU", L"ENU"}, 1, L"DEA"},
        LanguageCase{"PrimaryLanguageThen", kGermanAustria, nullptr, {L"DEU", L"ENU"}, 1, L"DEU"},
        LanguageCase{"EnglishLast", kGermanAustria, L"DEU", {L"ENU"}, 1, L"ENU"},
        LanguageCase{"NoneFoundNamesTheLastTried", kGermanAustria, nullptr, {}, 0, L"ENU"},
        // An empty code is a code too: the name without one comes first.
        LanguageCase{"EmptyCodeTriesTheBareName", kGermanAustria, L"", {L"", L"DEU", L"ENU"}, 1, L""},
        LanguageCase{"ChineseTraditionalLooksForCny", kChineseTaiwan, nullptr, {L"CNY", L"CHT", L"ENU"}, 1, L"CNY"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(Modules, LoadLocalLibraryFallsBackQuietly) {
    std::wstring dir = orvtest::MakeTempDir(L"langload");
    OrvBoxRecorder boxes;
    // The handle of the test program itself serves as a recognisable fallback. GetModuleHandleW
    // adds no reference, so it must not be freed.
    HINSTANCE fallback = GetModuleHandleW(nullptr);
    wchar_t lang[8] = L"ENU";
    EXPECT_EQ(LoadLocalLibrary(lang, L"ORV32", dir.c_str(), fallback), fallback);
    EXPECT_TRUE(boxes.empty());
    // Without a fallback the missing module is reported.
    EXPECT_EQ(LoadLocalLibrary(lang, L"ORV32", dir.c_str(), nullptr), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot load DLL '" + dir + L"ORV32ENU.DLL'");
    // A language file that is there is loaded.
    ASSERT_TRUE(CopyFileW(Bin(L"OrvTestBuild386.DLL").c_str(), (dir + L"ORV32ENU.DLL").c_str(), FALSE));
    HINSTANCE module = LoadLocalLibrary(lang, L"ORV32", dir.c_str(), nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module, fallback);
    FreeLibrary(module);
}

// With 1 and with -1 as the third argument the exit code is already there when the call returns.
// With 0 the call hands out the process handle instead, and the caller waits on it, reads the code
// and closes it.
TEST(Programs, RunAppWaitsAndReportsExitCodes) {
    std::wstring probe = Bin(L"orvutil_test_probe.exe");
    DWORD code = 0;
    EXPECT_NE(RunApp(probe.c_str(), L"exit 7", 1, &code, nullptr, nullptr), 0);
    EXPECT_EQ(code, 7u);
    code = 0;
    EXPECT_NE(RunApp(probe.c_str(), L"exit 9", -1, &code, nullptr, nullptr), 0);
    EXPECT_EQ(code, 9u);
    HANDLE process = nullptr;
    EXPECT_NE(RunApp(probe.c_str(), L"exit 5", 0, nullptr, &process, nullptr), 0);
    ASSERT_NE(process, nullptr);
    // The limit of 30 seconds makes a hanging probe fail the test instead of blocking the whole
    // run.
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(process);
    // A caller that needs neither the exit code nor the handle may pass null for both.
    EXPECT_NE(RunApp(probe.c_str(), L"exit 0", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(RunApp(Bin(L"NoSuchProgram.exe").c_str(), nullptr, 1, &code, nullptr, nullptr), 0);
}

// RunKaltoApp and RunRegisteredApp get a bare file name, while StartProcess gets the full path.
TEST(Programs, SuiteProgramsStartFromTheProgramFolder) {
    HANDLE process = nullptr;
    EXPECT_NE(RunKaltoApp(L"orvutil_test_probe.exe", 0, 0, &process), 0);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    CloseHandle(process);
    EXPECT_NE(RunRegisteredApp(L"orvutil_test_probe.exe"), 0);
    EXPECT_EQ(RunKaltoApp(L"NoSuchProgram.exe", 0, 0, nullptr), 0);
    EXPECT_NE(StartProcess(Bin(L"orvutil_test_probe.exe").c_str(), STARTF_USESHOWWINDOW, SW_HIDE), 0);
    EXPECT_EQ(StartProcess(Bin(L"NoSuchProgram.exe").c_str(), 0, 0), 0);
}

TEST(Files, FileExistsMeansOpenableAlone) {
    std::wstring dir = orvtest::MakeTempDir(L"exists");
    std::wstring path = dir + L"a.txt";
    EXPECT_EQ(FileExists(path.c_str()), 0);
    ASSERT_TRUE(orvtest::WriteFileBytes(path, "x", 1));
    EXPECT_EQ(FileExists(path.c_str()), 1);
    // This handle lets others read, and still FileExists gives 0 while it is open. A result of 0
    // therefore also covers a file that is there but in use, and must not be read as permission to
    // create it.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileExists(path.c_str()), 0);
    CloseHandle(held);
}

// The order of the calls matters. GetExePath with NULL must be checked before the call for
// kernel32.dll, because that call replaces the remembered folder and later NULL calls return the
// new one.
TEST(Files, ProgramPathIsOrvUtilsFolder) {
    wchar_t out[ORV_MAX_PATH];
    EXPECT_EQ(std::wstring(GetProgramPath(out, L"ORVWIN.EXE")), orvtest::ProgramDir() + L"ORVWIN.EXE");
    EXPECT_EQ(std::wstring(GetExePath(nullptr)), orvtest::ProgramDir());
    std::wstring dir = GetExePath(GetModuleHandleW(L"kernel32.dll"));
    EXPECT_NE(dir, orvtest::ProgramDir());
    // A NULL module gives the folder last filled, on any thread.
    std::wstring other;
    // The second thread has never asked for a folder itself, so getting the kernel32 one shows
    // that the remembered folder is shared by all threads.
    std::thread t([&] { other = GetExePath(nullptr); });
    t.join();
    EXPECT_EQ(other, dir);
}

TEST(Files, StandardFolderPathsAndCreation) {
    wchar_t out[ORV_MAX_PATH];
    typedef wchar_t*(__stdcall * Getter)(wchar_t*, const wchar_t*);
    const Getter getters[] = {GetDocumentsPath, GetCommonDocumentsPath, GetPublicDataPath, GetPrivateDataPath,
                              GetLogFilePath};
    for (Getter get : getters) {
        // The path is copied into a string at once because the same buffer is filled again further
        // down.
        std::wstring path = get(out, L"OrvLabels.xml");
        const std::wstring tail = L"\\Orvane Printer\\OrvLabels.xml";
        ASSERT_GT(path.size(), tail.size());
        EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
        // The file name has 13 characters; cutting them off leaves the folder with its final
        // backslash. The folder must exist by now, although the test has not created it.
        std::wstring folder = path.substr(0, path.size() - 13);
        DWORD attr = GetFileAttributesW(folder.c_str());
        EXPECT_TRUE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) << orvtest::Narrow(folder);
        // Joined with single backslashes.
        EXPECT_EQ(std::wstring(get(out, L"\\x.txt")), folder + L"x.txt");
    }
    // Log files go into the public data folder, so both getters must give the same path.
    EXPECT_EQ(std::wstring(GetLogFilePath(out, L"OrvError.log")),
              std::wstring(GetPublicDataPath(out, L"OrvError.log")));
}

// The stamp is seven fields of two digits, 14 characters: year without the century, month, day,
// hour, minute, second and hundredths. Milliseconds 987 become 98.
TEST(Files, StartTimeIsFixedForTheProcess) {
    std::wstring first = GetProgramStartTime();
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first.find_first_not_of(L"0123456789"), std::wstring::npos);
    // Once the clock has moved past the stamp (hundredths of a second), a
    // new call still gives the start.
    auto now = [] {
        SYSTEMTIME t;
        GetLocalTime(&t);
        wchar_t s[16];
        _snwprintf(s, 16, L"%02d%02d%02d%02d%02d%02d%02d", t.wYear - 2000, t.wMonth, t.wDay, t.wHour, t.wMinute,
                   t.wSecond, t.wMilliseconds / 10);
        // _snwprintf writes no terminator when the text fills the buffer, so the last place is set
        // by hand.
        s[15] = 0;
        return std::wstring(s);
    };
    // Waits until the clock shows another stamp, but for one second at most. The unsigned
    // difference stays right even when the tick count wraps round to 0.
    for (DWORD t0 = GetTickCount(); now() == first && GetTickCount() - t0 < 1000;) Sleep(1);
    ASSERT_NE(now(), first);
    EXPECT_EQ(std::wstring(GetProgramStartTime()), first);
}

TEST(Diagnostics, LastErrorText) {
    wchar_t buf[400];
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::wstring text = GetLastErrorDebugString(buf, 400);
    wchar_t system[300] = L"";
    // The expected text is asked for in US English, language 1033, because the library's text must
    // not follow the user's language. Windows ends such messages with a line break, which the loop
    // below strips.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 1033, system, 300, nullptr);
    std::wstring expected = system;
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r' || expected.back() == L' '))
        expected.pop_back();
    EXPECT_EQ(text, L"[2] " + expected);
    // The error code is still set after the call, so a caller can log the text first and act on
    // the code afterwards.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // Ten characters: no number, and a text that does not fit leaves nothing.
    wchar_t small[10];
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(GetLastErrorDebugString(small, 10), L"");
    // A code without text.
    SetLastError(0x2fffffff);
    EXPECT_EQ(std::wstring(GetLastErrorDebugString(nullptr, 0)), L"[805306367] Error 805306367");
    // The per-thread buffer of one thread is not the other's.
    SetLastError(ERROR_FILE_NOT_FOUND);
    // With a null buffer the text lands in the library's own buffer for this thread. The pointer
    // is read only after the other thread has formatted error 5, so a shared buffer would show [5]
    // here.
    wchar_t* mine = GetLastErrorDebugString(nullptr, 0);
    std::thread t([] {
        SetLastError(ERROR_ACCESS_DENIED);
        GetLastErrorDebugString(nullptr, 0);
    });
    t.join();
    EXPECT_EQ(std::wstring(mine).substr(0, 4), L"[2] ");
}

}  // namespace
