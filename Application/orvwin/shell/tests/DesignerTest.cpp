// ORVWIN.EXE started as a user starts it: its window, a second start, users
// and languages, missing modules, every command and closing with changes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "About.h"
#include "Commands.h"
#include "LabelDialogs.h"
#include "LabelFixture.h"
#include "Library.h"
#include "MenuCommands.h"
#include "ObjectDialogs.h"
#include "RetAddr.h"
#include "OrvHandle.h"
#include "OrvTest.h"
#include "Settings.h"
#include "ShellDialogs.h"
#include "ShellServices.h"
#include "StatusBar.h"
#include "DesignerProcess.h"
#include "UiInput.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

using Designer = designer::Process;

// The message box the designer shows, its text and the buttons it has.
HWND WaitBox(Designer& d, DWORD ms = 20000) {
    HWND box = nullptr;
    ui::WaitFor([&] { return (box = ui::FindProcessWindow(d.Id(), nullptr)) != nullptr; }, ms);
    return box;
}

// The box or dialog of the designer with this caption.
HWND WaitBox(Designer& d, const wchar_t* caption, DWORD ms) {
    HWND box = nullptr;
    ui::WaitFor([&] { return (box = ui::FindProcessWindow(d.Id(), caption)) != nullptr; }, ms);
    return box;
}

std::wstring BoxText(HWND box) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    return text;
}

// The texts of a dialog and its controls that still show a template's
// placeholder between tildes (every shown text comes from the language
// module).
std::vector<std::wstring> Placeholders(HWND dialog) {
    std::vector<std::wstring> found;
    auto check = [&](HWND w) {
        std::wstring text = ui::ControlText(w);
        if (text.find(L'~') != std::wstring::npos) found.push_back(text);
    };
    check(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        check(child);
        // A property sheet's page holds its controls one level down.
        for (HWND inner = GetWindow(child, GW_CHILD); inner; inner = GetWindow(inner, GW_HWNDNEXT)) check(inner);
    }
    return found;
}

std::string Joined(const std::vector<std::wstring>& texts) {
    std::string all;
    for (const std::wstring& t : texts) all += "\"" + Narrow(t) + "\" ";
    return all;
}

void CloseUnchanged(Designer& d) {
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(d.Ended(20000));
}

// What an installer leaves: label type 1 in the catalogue and a printer, so
// that start-up runs no printer selection.
class DesignerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(designer::PreparePrefix()); }
    // Each start finds the default settings and library and no recent
    // libraries, whatever an earlier start chose.
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        EXPECT_TRUE(SetSettingString(L"Library", L""));
        void* config = XmlConfigOpen(nullptr);
        ASSERT_NE(nullptr, config);
        XmlConfigRead(config, nullptr);
        for (const wchar_t* key : {L"1", L"2", L"3", L"4", L"5"}) SetKdiConfigString(config, L"LibraryMRU", key, L"");
        XmlConfigWrite(config, nullptr);
        XmlConfigClose(config);
    }
};

// The About box's caption, which comes from the language module.
std::wstring AboutCaption(Designer& d) {
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_ABOUT, 0);
    HWND about = WaitBox(d);
    if (!about) return L"(none)";
    wchar_t caption[128] = {};
    GetWindowTextW(about, caption, 128);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ui::WaitFor([&] { return !IsWindow(about); }, 10000);
    return caption;
}

// A text of a language module, read as the support library reads it.
std::wstring ModuleString(const wchar_t* module, int id) {
    HMODULE m = LoadLibraryExW((ProgramDir() + module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return std::wstring();
    HINSTANCE before = SetResourceModule(m);
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    std::wstring result = GetResourceStringEx(id, text, ORV_STRING_BUFFER_CHARS);
    SetResourceModule(before);
    FreeLibrary(m);
    return result;
}

TEST_F(DesignerProgram, StartsInEnglishAndASecondStartBringsTheFirstForward) {
    Designer first;
    ASSERT_TRUE(first.Launch(L""));
    ASSERT_NE(nullptr, first.WaitMain());
    EXPECT_EQ(L"About Orvane Printer", AboutCaption(first));
    wchar_t title[128] = {};
    GetWindowTextW(first.Main(), title, 128);
    EXPECT_NE(0, title[0]);
    ShowWindow(first.Main(), SW_MINIMIZE);
    ASSERT_TRUE(ui::WaitFor([&] { return IsIconic(first.Main()) != 0; }, 3000));

    Designer second;
    ASSERT_TRUE(second.Launch(L""));
    EXPECT_TRUE(second.Ended(20000));
    EXPECT_EQ(0u, second.ExitCode());
    EXPECT_EQ(nullptr, second.Main());
    EXPECT_TRUE(ui::WaitFor([&] { return !IsIconic(first.Main()); }, 3000));
    EXPECT_FALSE(first.Ended(0));
    CloseUnchanged(first);
}

// Without /NOSPLASH the splash shows while the designer starts and is gone
// once the main window is there.
TEST_F(DesignerProgram, SplashShowsWhileStartingAndCloses) {
    Designer d;
    ASSERT_TRUE(d.Launch(L"", ProgramDir(), std::wstring(), true));
    EXPECT_TRUE(
        ui::WaitFor([&] { return ui::FindProcessWindow(d.Id(), nullptr, L"OrvSplashClass") != nullptr; }, 20000));
    ASSERT_NE(nullptr, d.WaitMain());
    EXPECT_EQ(nullptr, ui::FindProcessWindow(d.Id(), nullptr, L"OrvSplashClass"));
    CloseUnchanged(d);
}

TEST_F(DesignerProgram, OneInstancePerUserInAnyLetterCase) {
    Designer plain, alice, again;
    ASSERT_TRUE(plain.Launch(L""));
    ASSERT_NE(nullptr, plain.WaitMain());
    ASSERT_TRUE(alice.Launch(L"/USER=alice"));
    ASSERT_NE(nullptr, alice.WaitMain());
    EXPECT_NE(plain.Main(), alice.Main());
    ASSERT_TRUE(again.Launch(L"/user=ALICE"));
    EXPECT_TRUE(again.Ended(20000));
    EXPECT_FALSE(alice.Ended(0));
    CloseUnchanged(alice);
    CloseUnchanged(plain);
}

// A plain start beside a named user's designer is the default user's own
// designer; a second plain start then brings that one forward and ends, and
// leaves the named user's alone.
TEST_F(DesignerProgram, UsersRunSideBySide) {
    Designer bob, plain, again;
    ASSERT_TRUE(bob.Launch(L"/USER=bob"));
    ASSERT_NE(nullptr, bob.WaitMain());
    ASSERT_TRUE(plain.Launch(L""));
    ui::WaitFor([&] { return plain.Ended(0) || ui::FindProcessWindow(plain.Id(), nullptr, L"ORVWIN_Main"); }, 30000);
    ASSERT_FALSE(plain.Ended(0)) << "the plain start ended beside bob's designer";
    ASSERT_NE(nullptr, plain.WaitMain());
    EXPECT_NE(bob.Main(), plain.Main());
    for (HWND main : {bob.Main(), plain.Main()}) {
        ShowWindow(main, SW_MINIMIZE);
        ASSERT_TRUE(ui::WaitFor([&] { return IsIconic(main) != 0; }, 3000));
    }
    ASSERT_TRUE(again.Launch(L""));
    EXPECT_TRUE(again.Ended(20000));
    EXPECT_EQ(nullptr, again.Main());
    EXPECT_TRUE(ui::WaitFor([&] { return !IsIconic(plain.Main()); }, 3000)) << "the default user's designer";
    EXPECT_TRUE(ui::Holds([&] { return IsIconic(bob.Main()) != 0; }, 500)) << "bob's designer came forward";
    CloseUnchanged(plain);
    CloseUnchanged(bob);
}

// A library setting naming a file that does not exist: the designer then
// starts without a library and never opens the user's documents folder,
// which the rig's prefix shares with the host (and other runs).
void StartWithoutLibrary() { EXPECT_TRUE(SetSettingString(L"Library", (MakeTempDir(L"nolib") + L"None.ovl").c_str())); }

// A designer that dies (killed while its splash still shows, or a named
// user's designer killed while it runs) keeps no later start out: the next
// start of the same user runs on and shows its main window (a start kept out
// ends at once).
TEST_F(DesignerProgram, AStartAfterAKilledDesignerComesUp) {
    StartWithoutLibrary();
    const struct {
        const wchar_t* args;
        bool splash;  // killed while starting (its splash shows), else while running
    } cases[] = {{L"", true}, {L"/USER=bob", true}, {L"/USER=bob", false}, {L"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.args) + (c.splash ? L" killed starting" : L" killed running")));
        {
            Designer killed;
            ASSERT_TRUE(killed.Launch(c.args, ProgramDir(), std::wstring(), c.splash));
            if (c.splash)
                ASSERT_TRUE(ui::WaitFor(
                    [&] { return ui::FindProcessWindow(killed.Id(), nullptr, L"OrvSplashClass") != nullptr; }, 20000));
            else
                ASSERT_NE(nullptr, killed.WaitMain());
            ASSERT_TRUE(TerminateProcess(killed.Handle(), 9));
            ASSERT_TRUE(killed.Ended(10000));
        }
        Designer next;
        ASSERT_TRUE(next.Launch(c.args));
        ASSERT_NE(nullptr, next.WaitMain());
        EXPECT_FALSE(next.Ended(0));
        CloseUnchanged(next);
    }
}

RECT WindowRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Starts, optionally does something to the main window, closes; the
// rectangle the main window had just before closing.
RECT StartAndClose(const std::function<void(HWND)>& act = nullptr) {
    Designer d;
    if (!d.Launch(L"") || !d.WaitMain()) return RECT{};
    if (act) act(d.Main());
    RECT shown = WindowRect(d.Main());
    CloseUnchanged(d);
    return shown;
}

RECT ShownAtStart() {
    Designer d;
    if (!d.Launch(L"") || !d.WaitMain()) return RECT{};
    RECT r = WindowRect(d.Main());
    EXPECT_FALSE(IsIconic(d.Main()));
    CloseUnchanged(d);
    return r;
}

// The main window comes back where and as large as it was: after a start
// and a close, after a close while minimised, and after a minimise and a
// restore; one moved off every screen comes back onto the screen.
TEST_F(DesignerProgram, TheMainWindowKeepsItsPlaceAndSize) {
    StartWithoutLibrary();
    const RECT first = StartAndClose();
    ASSERT_GT(first.right - first.left, 200);
    for (int start = 0; start < 2; ++start) EXPECT_EQ(Text(first), Text(StartAndClose())) << "start " << start;

    RECT moved = {};
    StartAndClose([&](HWND main) {
        SetWindowPos(main, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ui::WaitFor([&] { return WindowRect(main).left == 200; }, 3000);
        moved = WindowRect(main);
        ShowWindow(main, SW_MINIMIZE);
        ASSERT_TRUE(ui::WaitFor([&] { return IsIconic(main) != 0; }, 3000));
        ShowWindow(main, SW_RESTORE);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsIconic(main); }, 3000));
        EXPECT_EQ(Text(moved), Text(WindowRect(main))) << "restored";
        ShowWindow(main, SW_MINIMIZE);
        ASSERT_TRUE(ui::WaitFor([&] { return IsIconic(main) != 0; }, 3000));
    });
    EXPECT_EQ(200, moved.left);
    EXPECT_EQ(150, moved.top);
    EXPECT_EQ(Text(moved), Text(ShownAtStart())) << "closed while minimised";

    StartAndClose([](HWND main) {
        SetWindowPos(main, nullptr, -5000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ui::WaitFor([&] { return WindowRect(main).left == -5000; }, 3000);
    });
    const RECT back = ShownAtStart();
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, meet;
    EXPECT_TRUE(IntersectRect(&meet, &back, &screen) && EqualRect(&meet, &back)) << Text(back);
    EXPECT_EQ(first.right - first.left, back.right - back.left);
}

// The printer selection program's window, of whichever process runs it.
HWND SelectionWindow(DWORD ms) {
    HWND found = nullptr;
    ui::WaitFor([&] { return (found = FindWindowW(L"ORVSELECT_Main", nullptr)) != nullptr; }, ms);
    return found;
}

// Starts without a usable printer: the placeholder the designer installs
// when none was chosen (the print path then runs the selection program), or
// none at all (a first start runs it). The printer of the other tests is put
// back afterwards, and a selection program left open is closed.
class DesignerWithoutPrinter : public DesignerProgram {
protected:
    void SetUp() override {
        DesignerProgram::SetUp();
        StartWithoutLibrary();
    }
    static bool Setup(const std::wstring& args) {
        return RunAndWait(L"\"" + ProgramDir() + L"designer_setup_testtool.exe\" " + args) == 0;
    }
    static bool RemovePrinter() {
        void* config = XmlConfigOpen(nullptr);
        if (!config) return false;
        XmlConfigRead(config, nullptr);
        bool ok =
            XmlConfigSetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", L"") && XmlConfigWrite(config, nullptr);
        XmlConfigClose(config);
        return ok;
    }
    static std::wstring InstalledPrinter() {
        wchar_t name[XMLCONFIG_TEXT_CCH] = {};
        GetKdiConfigStringEx(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name, XMLCONFIG_TEXT_CCH);
        return name;
    }
    void TearDown() override {
        if (HWND selection = FindWindowW(L"ORVSELECT_Main", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(selection, &pid);
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
            PostMessageW(selection, WM_COMMAND, IDCANCEL, 0);
            if (process && WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
            if (process) CloseHandle(process);
        }
        EXPECT_TRUE(Setup(L"8 COM1"));
    }
};

// Closing the designer while a print waits for the printer selection ends
// the designer; the selection program stays for the user.
TEST_F(DesignerWithoutPrinter, ClosingDuringAPrintsPrinterSelectionEndsTheDesigner) {
    ASSERT_TRUE(Setup(L"0x8000 \"<unknown>\""));
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_TOOL_PRINT, 0);  // the one-copy print button
    ASSERT_NE(nullptr, SelectionWindow(20000));
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(d.Ended(10000));
    EXPECT_NE(nullptr, FindWindowW(L"ORVSELECT_Main", nullptr));
}

// A first start without a printer runs the selection program; the main
// window answers meanwhile, so the printer chosen there is announced to it
// at once and kept (no placeholder replaces it).
TEST_F(DesignerWithoutPrinter, FirstStartAnswersWhileThePrinterIsChosen) {
    ASSERT_TRUE(RemovePrinter());
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    HWND selection = SelectionWindow(20000);
    ASSERT_NE(nullptr, selection);
    DWORD_PTR result = 0;
    EXPECT_NE(0, SendMessageTimeoutW(d.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result));
    // What the selection program does when it finds a printer: install it
    // and tell the designer, which answers at once (one that waited for the
    // selection would hold the tool for the notice's 30 s; the tool's own
    // start takes seconds on a busy machine).
    const DWORD before = GetTickCount();
    ASSERT_TRUE(Setup(L"0x80 COM7"));
    EXPECT_LT(GetTickCount() - before, 20000u);
    const std::wstring chosen = InstalledPrinter();
    PostMessageW(selection, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([] { return FindWindowW(L"ORVSELECT_Main", nullptr) == nullptr; }, 10000));
    EXPECT_EQ(nullptr, WaitBox(d, 1000));
    EXPECT_EQ(chosen, InstalledPrinter());
    CloseUnchanged(d);
}

TEST_F(DesignerProgram, LanguageSwitchPicksAModuleAndFallsBackToEnglish) {
    const std::wstring german = ModuleString(L"ORV32DEU.DLL", 14901);
    ASSERT_NE(L"", german);
    ASSERT_NE(L"About Orvane Printer", german);
    const struct {
        const wchar_t* args;
        std::wstring caption;
    } cases[] = {{L"/lang=deu", german}, {L"/LANG=XYZ", L"About Orvane Printer"}};
    for (const auto& c : cases) {
        Designer d;
        ASSERT_TRUE(d.Launch(c.args));
        ASSERT_NE(nullptr, d.WaitMain()) << c.args;
        EXPECT_EQ(c.caption, AboutCaption(d)) << c.args;
        CloseUnchanged(d);
    }
}

TEST_F(DesignerProgram, StartsTheSameFromAnotherWorkingFolder) {
    Designer d;
    ASSERT_TRUE(d.Launch(L"", ProgramDir(), MakeTempDir(L"cwd")));
    ASSERT_NE(nullptr, d.WaitMain());
    EXPECT_EQ(L"About Orvane Printer", AboutCaption(d));
    CloseUnchanged(d);
}

// A copy of the program folder without one module: start-up ends with the
// loader's message naming it.
TEST_F(DesignerProgram, MissingModuleEndsStartUpWithTheLoadersMessage) {
    for (const wchar_t* missing : {L"ORV32ENU.DLL", L"IMGMAN81.DLL"}) {
        std::wstring copy = MakeTempDir(L"noload");
        WIN32_FIND_DATAW f;
        HANDLE find = FindFirstFileW((ProgramDir() + L"*").c_str(), &f);
        ASSERT_NE(INVALID_HANDLE_VALUE, find);
        do {
            std::wstring name = f.cFileName;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            bool module = name.size() > 4 && (_wcsicmp(name.c_str() + name.size() - 4, L".DLL") == 0 ||
                                              _wcsicmp(name.c_str(), L"ORVWIN.EXE") == 0);
            bool language = _wcsnicmp(name.c_str(), L"ORV32", 5) == 0 && _wcsicmp(missing, L"ORV32ENU.DLL") == 0;
            if (!module || language || _wcsicmp(name.c_str(), missing) == 0) continue;
            CopyFileW((ProgramDir() + name).c_str(), (copy + name).c_str(), FALSE);
        } while (FindNextFileW(find, &f));
        FindClose(find);

        Designer d;
        ASSERT_TRUE(d.Launch(L"", copy));
        HWND box = WaitBox(d);
        ASSERT_NE(nullptr, box) << missing;
        std::wstring text = BoxText(box);
        EXPECT_NE(std::wstring::npos, text.find(_wcsicmp(missing, L"ORV32ENU.DLL") == 0 ? L"ORV32" : missing)) << text;
        EXPECT_EQ(nullptr, ui::FindProcessWindow(d.Id(), nullptr, L"ORVWIN_Main"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(d.Ended(20000)) << missing;
    }
}

// The debug log (switched on for the test) from where it stood when the
// test began.
class DebugLog {
public:
    DebugLog() {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            DWORD size = sizeof saved_;
            had_ = RegQueryValueExW(key, ORV_DIAG_VALUE, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_), &size) ==
                   ERROR_SUCCESS;
            DWORD on = saved_ | ORV_DIAG_DEBUG;
            RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&on), sizeof on);
            RegCloseKey(key);
        }
        GetLogFilePath(path_, L"OrvDebug.log");
        start_ = ReadFileBytes(path_).size();
    }
    ~DebugLog() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            if (had_)
                RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&saved_), sizeof saved_);
            else
                RegDeleteValueW(key, ORV_DIAG_VALUE);
            RegCloseKey(key);
        }
    }
    std::string Text() {
        std::vector<unsigned char> all = ReadFileBytes(path_);
        if (all.size() < start_) return std::string();
        return std::string(all.begin() + start_, all.end());
    }

private:
    wchar_t path_[MAX_PATH] = {};
    size_t start_ = 0;
    DWORD saved_ = 0;
    bool had_ = false;
};

// Help (6122) asks HTML Help for its topic of the help file, and F1's Help
// Contents (6120) for the file's default topic. The help file here is not
// one HTML Help can show, so each request is logged with what it asked for.
TEST_F(DesignerProgram, HelpAsksHtmlHelpForItsTopic) {
    const std::wstring help = ProgramDir() + L"ORV32ENU.CHM";
    struct Remove {
        std::wstring path;
        ~Remove() { DeleteFileW(path.c_str()); }
    } remove{help};
    {
        HANDLE f = CreateFileW(help.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD written = 0;
        WriteFile(f, "not a help file", 15, &written, nullptr);
        CloseHandle(f);
    }
    DebugLog log;
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_GETTING_STARTED, 0);
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_TOPICS, 0);
    const std::string topic = "ORV32ENU.CHM::/E962SW.htm): Error", contents = "ORV32ENU.CHM): Error";
    EXPECT_TRUE(ui::WaitFor(
        [&] {
            const std::string text = log.Text();
            return text.find(topic) != std::string::npos && text.find(contents) != std::string::npos;
        },
        10000))
        << log.Text();
    DWORD_PTR answer = 0;
    EXPECT_NE(0u, SendMessageTimeoutW(d.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));
    CloseUnchanged(d);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Without a help file (none ships) the first help request of a run, F1 by
// its key, says so in a message naming the file; Help Topics and Getting
// Started after it bring no second box and are only logged.
TEST_F(DesignerProgram, AMissingHelpFileIsSaidOnce) {
    const std::wstring help = ProgramDir() + L"ORV32ENU.CHM";
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(help.c_str()));
    DebugLog log;
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    HWND box = nullptr;
    ASSERT_TRUE(ui::KeyAndWait(d.Main(), VK_F1, {}, [&] { return (box = designer::Dialog(d.Id())) != nullptr; }));
    const std::wstring text = BoxText(box);
    EXPECT_NE(std::wstring::npos, text.find(help)) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(L"cannot be found")) << Narrow(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 10000));

    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_TOPICS, 0);
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_GETTING_STARTED, 0);
    EXPECT_TRUE(ui::WaitFor(
        [&] {
            const std::string logged = log.Text();
            return Occurrences(logged, "ORV32ENU.CHM): Error 2") == 2 &&
                   Occurrences(logged, "ORV32ENU.CHM::/E962SW.htm): Error 2") == 1;
        },
        10000))
        << log.Text();
    HWND again = nullptr;
    EXPECT_TRUE(ui::Holds([&] { return (again = designer::Dialog(d.Id())) == nullptr; }, 1500))
        << Narrow(BoxText(again));
    CloseUnchanged(d);
}

// Every command of the menus and keys (read from the language module as the
// designer builds its menus) posted to the main window reaches its handler;
// the About box (opened last) is closed again; an unknown id is only a beep;
// the designer ends cleanly.
// Posted at once, the commands run inside each other's dialogs and boxes
// (a library command then finds the file held by the dialog of the one
// below it and says so), and which of them shows when depends on the
// machine's pace: the test waits for the About box itself.
TEST_F(DesignerProgram, EveryCommandReachesItsHandler) {
    HMODULE english = LoadLibraryW((ProgramDir() + L"ORV32ENU.DLL").c_str());
    ASSERT_NE(nullptr, english);
    const std::set<int> commands = MenuAndKeyCommands(english);
    FreeLibrary(english);
    DebugLog log;
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    std::vector<int> ids;
    for (int id : commands)
        if (id != ID_FILE_EXIT && id != ID_HELP_ABOUT && id != ID_HELP_WEB_SITE) ids.push_back(id);
    ids.push_back(6999);
    ids.push_back(ID_HELP_ABOUT);
    for (int id : ids) PostMessageW(d.Main(), WM_COMMAND, id, 0);
    HWND about = WaitBox(d, L"About Orvane Printer", 60000);
    ASSERT_NE(nullptr, about) << "no About box";
    EXPECT_EQ(Joined(Placeholders(about)), "");
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(about); }, 10000));

    // Added objects leave the label changed, so closing may ask; answer No.
    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_EXIT, 0);
    for (int i = 0; i < 10 && !d.Ended(2000); ++i) {
        HWND box = WaitBox(d, 3000);
        if (!box) continue;
        wchar_t caption[128] = {};
        GetWindowTextW(box, caption, 128);
        printf("on closing: %s: %s\n", Narrow(caption).c_str(), Narrow(BoxText(box)).c_str());
        PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
    ASSERT_TRUE(d.Ended(20000));
    EXPECT_EQ(0u, d.ExitCode());

    std::string text = log.Text();
    for (int id : ids) {
        const CommandRoute* r = FindCommandRoute(id);
        std::string line = "Command " + std::to_string(id) + ": " + (r ? Narrow(r->name) : std::string("not handled"));
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    EXPECT_NE(std::string::npos, text.find("Command 6033: CloseMain"));
}

// What waits in the queue while an inserted object is taken up by the
// tracking frame (the text being typed in let go on the way) runs after the
// insert, not inside it: a close (Alt+F4, a client's Close) that came
// meanwhile asks about the changed label after the insert, and the
// designer ends cleanly. The designer's thread is held while both are
// posted, so that the close waits when the insert begins.
TEST_F(DesignerProgram, ACloseQueuedBehindAnInsertRunsAfterIt) {
    Designer d;
    ASSERT_TRUE(d.Start(L""));
    d.Command(ID_INSERT_TEXT);  // the new text is selected, its caret set
    orv::UniqueKernel thread{OpenThread(THREAD_SUSPEND_RESUME, FALSE, d.UiThread())};
    ASSERT_TRUE(thread);
    ASSERT_NE(static_cast<DWORD>(-1), SuspendThread(thread.get()));
    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_FRAME, 0);
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    ResumeThread(thread.get());
    HWND box = WaitBox(d);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::wstring::npos, BoxText(box).find(L"has been changed. Save the changes?")) << Narrow(BoxText(box));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(d.Ended(20000));
    EXPECT_EQ(0u, d.ExitCode());
}

// Whether a pixel of this colour shows in the window's client area, read
// from the screen.
bool ClientHasColour(HWND window, COLORREF colour) {
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    bool found = false;
    const DWORD want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int i = 0; bits && i < w * h && !found; ++i) found = (static_cast<DWORD*>(bits)[i] & 0xFFFFFF) == want;
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return found;
}

// The notices the main window shows: text shrunk to fit (1234) and
// fold-over label (1235). Their buttons read as buttons.
TEST_F(DesignerProgram, NoticesShowTheirTextsAndButtons) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    for (UINT notice : {WM_SHRINK_NOTICE, WM_FOLDOVER_NOTICE}) {
        if (notice == WM_SHRINK_NOTICE) {
            // It comes for a line the user typed too long for the label,
            // once the typing pauses, while the designer is in front.
            ASSERT_TRUE(ui::Foreground(d.Main(), 5000));
            SendMessageW(d.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);  // Objects > the address text
            ui::Type(d.Main(), L"Parcel for Mrs Jane Example, 12 High Street, Springfield, United States of America");
        } else {
            // It comes for a label the user made fold-over (New, the file
            // folder layout), once the user pauses, while the designer is
            // in front. The typed line is not kept.
            PostMessageW(d.Main(), WM_COMMAND, ID_FILE_NEW, 0);
            HWND dialog = WaitBox(d);
            ASSERT_NE(nullptr, dialog);
            if (ui::WindowText(dialog) != L"New Label") {
                PostMessageW(dialog, WM_COMMAND, IDNO, 0);
                ASSERT_TRUE(ui::WaitFor([&] { return (dialog = ui::FindProcessWindow(d.Id(), L"New Label")); }));
            }
            ASSERT_TRUE(ui::ClickItemAndWait(dialog, IDC_NEW_FILE_FOLDER, [&] {
                return IsDlgButtonChecked(dialog, IDC_NEW_FILE_FOLDER) == BST_CHECKED;
            }));
            ASSERT_TRUE(ui::ClickItemAndWait(dialog, IDC_OK_BUTTON, [&] { return !IsWindow(dialog); }));
            ASSERT_TRUE(ui::Foreground(d.Main(), 5000));
        }
        HWND box = WaitBox(d);
        ASSERT_NE(nullptr, box) << notice;
        EXPECT_EQ(Joined(Placeholders(box)), "") << notice;
        EXPECT_EQ(L"Cancel", ui::ControlText(GetDlgItem(box, IDC_CANCEL_BUTTON))) << notice;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 10000)) << notice;
    }
    EXPECT_TRUE(d.Close());  // the typed line is not saved
}

// A line typed into the label's address text grows past the label and the
// text is shrunk. The Text Shrunk notice waits until the typing pauses:
// one that came up at the first shrunk paint took the keys typed after it.
// Its Cancel closes it and keeps nothing, not even "do not show again".
TEST_F(DesignerProgram, TheShrinkNoticeWaitsUntilTheTypingPauses) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    SetForegroundWindow(d.Main());
    ASSERT_TRUE(ui::WaitFor([&] { return GetForegroundWindow() == d.Main(); }, 5000));
    SendMessageW(d.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);  // Objects > the address text
    const std::wstring text = L"Parcel for Mrs Jane Example, 12 High Street, Springfield, United States of America";
    bool cameWhileTyping = false;
    for (wchar_t c : text) {
        ui::Type(d.Main(), std::wstring(1, c));  // a key at a time, at a typist's pace
        cameWhileTyping = cameWhileTyping || designer::Dialog(d.Id()) != nullptr;
    }
    EXPECT_FALSE(cameWhileTyping);
    HWND notice = WaitBox(d, 10000);
    ASSERT_NE(nullptr, notice);
    EXPECT_EQ(L"Text Shrunk", ui::WindowText(notice));
    ui::Foreground(notice);
    ui::ClickItemAndWait(notice, IDC_NOTICE_DONT_SHOW,
                       [&] { return IsDlgButtonChecked(notice, IDC_NOTICE_DONT_SHOW) == BST_CHECKED; });
    ui::ClickItem(notice, IDC_CANCEL_BUTTON);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(notice); }, 10000));
    EXPECT_EQ(Narrow(text), Narrow(d.LabelText()));
    // Nothing kept: the notice comes again.
    PostMessageW(d.Main(), WM_SHRINK_NOTICE, 0, 0);
    notice = WaitBox(d, 10000);
    ASSERT_NE(nullptr, notice);
    PostMessageW(notice, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(notice); }, 10000));
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    HWND ask = WaitBox(d);  // save the changes? No
    ASSERT_NE(nullptr, ask);
    ui::Foreground(ask);
    ui::Key(ask, 'N');
    EXPECT_TRUE(d.Ended(20000));
}

// Copies typed into the Print dialog and the label's Properties that a label
// cannot take are refused with a message naming the range; the dialog stays
// open for another number. The Print dialog offers no button that does
// nothing (Advanced...).
TEST_F(DesignerProgram, CopiesBeyondWhatALabelTakesAreRefusedWithAMessage) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    const DWORD pid = d.Id();
    // Types the copies into a field of dialog, presses its OK and reads the
    // message that comes; the dialog must still be there after it.
    auto refused = [&](HWND dialog, HWND field, int ok) {
        EXPECT_TRUE(ui::TypeOver(field, L"99999"));
        HWND box = nullptr;
        ui::ClickScreenAndWait(
            dialog,
            [&] {
                RECT r;
                GetWindowRect(GetDlgItem(dialog, ok), &r);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            }(),
            [&] { return (box = designer::Dialog(pid, dialog)) != nullptr; });
        if (!box) return std::wstring(L"(no message)");
        std::wstring text = BoxText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ui::WaitFor([&] { return !IsWindow(box); }, 10000);
        EXPECT_TRUE(IsWindowVisible(dialog));
        return text;
    };

    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_PRINT, 0);
    HWND print = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (print = ui::FindProcessWindow(pid, L"Print")) != nullptr; }, 20000));
    ui::Foreground(print);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(print, IDC_PRINT_ADVANCED)));
    EXPECT_EQ(L"The number of copies must be from 1 to 999.",
              refused(print, GetDlgItem(print, IDC_PRINT_COPIES), IDC_OK_BUTTON));
    PostMessageW(print, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(print); }, 10000));

    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_PROPERTIES, 0);
    HWND sheet = nullptr;
    ASSERT_TRUE(
        ui::WaitFor([&] { return (sheet = ui::FindProcessWindow(pid, L"(untitled) Properties")) != nullptr; }, 20000));
    ui::Foreground(sheet);
    // The second page holds the copies.
    PropSheet_SetCurSel(sheet, nullptr, 1);
    ASSERT_TRUE(ui::WaitFor([&] {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        return page && GetDlgItem(page, IDC_SETTINGS_COPIES) != nullptr;
    }));
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_EQ(L"The number of copies must be from 1 to 999.",
              refused(sheet, GetDlgItem(page, IDC_SETTINGS_COPIES), IDOK));
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 10000));
    CloseUnchanged(d);
}

// While the print manager runs (minimised, as the designer starts it), the
// File menu's Print Manager item, chosen with keys, brings its window back.
TEST_F(DesignerProgram, PrintManagerItemRestoresTheRunningManager) {
    std::wstring cmd = L"\"" + ProgramDir() + L"ORVPM.EXE\"";
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    ASSERT_TRUE(orvtest::StartProcess(nullptr, cmd, nullptr, &pi, &error, &si)) << "error " << error;
    orv::UniqueKernel pm(pi.hProcess), pmThread(pi.hThread);
    HWND manager = nullptr;
    ASSERT_TRUE(ui::WaitFor(
        [&] { return (manager = FindWindowW(L"ORV Print Manager", nullptr)) != nullptr && IsIconic(manager); }, 20000));

    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    ui::Foreground(d.Main());
    // F10 and Down open the File menu on its first item; Up goes round to
    // Exit, then up to Print Manager.
    for (WORD key : {VK_F10, VK_DOWN, VK_UP, VK_UP, VK_RETURN}) ui::Key(d.Main(), key);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsIconic(manager); }, 5000)) << "the item is greyed or does nothing";
    if (ui::FindProcessWindow(d.Id(), nullptr, L"#32768")) ui::Key(d.Main(), VK_ESCAPE);
    CloseUnchanged(d);
    PostMessageW(manager, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pm.get(), 20000));
    TerminateProcess(pm.get(), 1);  // one that did not end
}

// The Options command's sheet in the running designer: an unchecked notice
// box is a set flag of the settings, which the designer stores on closing.
TEST_F(DesignerProgram, OptionsSheetSetsTheGeneralFlags) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_OPTIONS, 0);
    HWND sheet = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = ui::FindProcessWindow(d.Id(), L"Options")) != nullptr; }, 20000));
    SetForegroundWindow(sheet);
    ui::WaitFor([&] { return GetForegroundWindow() == sheet; }, 2000);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    ASSERT_EQ(BST_CHECKED, IsDlgButtonChecked(page, IDC_GENERAL_SHRINK_BEEP));  // the shrink-to-fit sound
    ui::Click(GetDlgItem(page, IDC_GENERAL_SHRINK_BEEP));
    // A click the display gave another window: the box by its own click.
    if (!ui::WaitFor([&] { return IsDlgButtonChecked(page, IDC_GENERAL_SHRINK_BEEP) == BST_UNCHECKED; }, 3000))
        SendMessageW(GetDlgItem(page, IDC_GENERAL_SHRINK_BEEP), BM_CLICK, 0, 0);
    ASSERT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, IDC_GENERAL_SHRINK_BEEP));
    ui::ClickItem(sheet, IDOK);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 5000));
    CloseUnchanged(d);

    SettingsStore store;
    store.InitSettingsPath();
    store.LoadSettingsFile();
    EXPECT_EQ(store.settings.gen.dwFlags & (GF_NO_SHRINK_BEEP | GF_NO_SHRINK_NOTICE), GF_NO_SHRINK_BEEP);
}

// The credits run inside the About box; OK during them stops them, the
// controls come back and the box stays open until the next OK.
TEST_F(DesignerProgram, AboutCreditsStopOnOkAndTheBoxStaysOpen) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_ABOUT, 0);
    HWND about = WaitBox(d);
    ASSERT_NE(nullptr, about);
    HWND ok = GetDlgItem(about, IDOK), credits = GetDlgItem(about, IDC_ABOUT_CREDITS);
    ASSERT_TRUE(IsWindowVisible(credits));
    wchar_t version[64] = {};
    GetDlgItemTextW(about, IDC_ABOUT_VERSION, version, 64);
    EXPECT_NE(nullptr, wcsstr(version, L"6.9.1.386")) << Narrow(version);

    PostMessageW(about, WM_COMMAND, IDC_ABOUT_CREDITS, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindowVisible(ok); }, 10000));
    PostMessageW(about, WM_COMMAND, IDC_ABOUT_CREDITS, 0);  // running already: nothing more
    // The first sprite (the program's bitmap "SC1", its arrow orange) flies
    // across the box.
    EXPECT_TRUE(ui::WaitFor([&] { return ClientHasColour(about, RGB(230, 160, 0)); }, 8000));
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(ok) && IsWindowVisible(credits); }, 10000));
    Sleep(500);
    EXPECT_TRUE(IsWindow(about));
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(about); }, 10000));
    CloseUnchanged(d);
}

// Esc and Enter pressed while the credits run stop them as OK does: the
// controls come back at once and the box stays open.
TEST_F(DesignerProgram, AboutCreditsStopOnEscAndEnter) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_HELP_ABOUT, 0);
    HWND about = WaitBox(d);
    ASSERT_NE(nullptr, about);
    HWND ok = GetDlgItem(about, IDOK), credits = GetDlgItem(about, IDC_ABOUT_CREDITS);
    for (WORD key : {VK_ESCAPE, VK_RETURN}) {
        SCOPED_TRACE(key == VK_ESCAPE ? "Esc" : "Enter");
        ASSERT_TRUE(ui::ClickAndWait(credits, [&] { return !IsWindowVisible(ok); }));
        EXPECT_TRUE(ui::KeyAndWait(about, key, {}, [&] { return IsWindowVisible(ok) && IsWindowVisible(credits); }));
        EXPECT_TRUE(IsWindow(about));
        // Credits that ignored the key end by themselves before the next run.
        ui::WaitFor([&] { return IsWindowVisible(ok) && IsWindowVisible(credits); }, 40000);
    }
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(about); }, 10000));
    CloseUnchanged(d);
}

// The menus of a process on the screen (an open submenu counts apart).
int MenusShown(DWORD pid) { return static_cast<int>(designer::Windows(pid, L"#32768").size()); }

// The menus by keyboard as a user works them: Alt+O, I, F inserts a frame
// through the Object menu, and Alt+F, X ends the designer through File,
// asking first since the label changed.
TEST_F(DesignerProgram, MenusAnswerTheirKeys) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    ASSERT_TRUE(ui::Foreground(d.Main()));
    // Each key once, its menu seen to open or close before the next.
    auto menus = [&](int n) { return [&d, n] { return MenusShown(d.Id()) == n; }; };
    ASSERT_TRUE(ui::KeyAndWait(d.Main(), 'O', {VK_MENU}, menus(1))) << "the Object menu";
    ASSERT_TRUE(ui::KeyAndWait(d.Main(), 'I', {}, menus(2))) << "its Insert menu";
    ASSERT_TRUE(ui::KeyAndWait(d.Main(), 'F', {}, menus(0))) << "the frame";
    ASSERT_TRUE(ui::KeyAndWait(d.Main(), 'F', {VK_MENU}, menus(1))) << "the File menu";
    ui::Key(d.Main(), 'X');
    HWND box = WaitBox(d);
    ASSERT_NE(nullptr, box) << "no question on closing";
    EXPECT_NE(std::wstring::npos, BoxText(box).find(L"has been changed")) << Narrow(BoxText(box));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(d.Ended(20000));
}

// Closing with a changed label asks; Cancel keeps the designer running, No
// closes it without saving.
TEST_F(DesignerProgram, ClosingWithChangesAsksAndCancelKeepsRunning) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_FRAME, 0);  // a new frame
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    HWND box = WaitBox(d);
    ASSERT_NE(nullptr, box);
    std::wstring text = BoxText(box);
    EXPECT_NE(std::wstring::npos, text.find(L"(untitled)")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"has been changed")) << text;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 5000));
    EXPECT_FALSE(d.Ended(1000));
    EXPECT_TRUE(IsWindow(d.Main()));

    // A log-off whose question is cancelled keeps it running too.
    PostMessageW(d.Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    box = WaitBox(d);
    ASSERT_NE(nullptr, box);
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(d.Ended(1000));

    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    box = WaitBox(d);
    ASSERT_NE(nullptr, box);
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(d.Ended(20000));
}

// A user's label library with formats, given on the command line.
std::wstring LibraryWithFormats(const wchar_t* tag, const std::vector<std::wstring>& formats) {
    std::wstring path = MakeTempDir(tag) + L"Labels.ovl";
    Library lib(path.c_str(), LIBRARY_LABELS);
    if (!lib.Create()) return std::wstring();
    lib.Close();
    Library formatLib(path.c_str(), LIBRARY_FORMATS);
    if (!formatLib.Open(false)) return std::wstring();
    for (const std::wstring& name : formats) {
        std::unique_ptr<FixtureLabel> label = FixtureLabel::Make(name);
        label->Add(8, L"", 1);
        if (!formatLib.WriteLabel(label.get())) return std::wstring();
    }
    return path;
}

std::vector<std::wstring> FormatsOf(const std::wstring& path) {
    std::vector<std::wstring> names;
    Library lib(path.c_str(), LIBRARY_FORMATS);
    if (!lib.Open(true)) return {L"(does not open)"};
    for (int i = 0; i < lib.Count(); ++i)
        if (lib.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(lib.Entry(i)->name);
    return names;
}

// The entries of a combo box of the designer (the system carries the text
// across the processes).
std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 256)
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// A symbology picked on the bar code's page, with the mouse (a click on the
// box and one on the entry, or one drag) or with keys: its Advanced dialog
// shows that symbology's settings (a two-dimensional code's group, bar width
// ratios only for the codes drawn in two widths), not those of the
// symbology the object had before (Code 39).
TEST_F(DesignerProgram, TheBarCodeAdvancedPageFollowsThePickedSymbology) {
    Designer d;
    ASSERT_TRUE(d.Launch(L"\"" + LibraryWithFormats(L"advanced", {}) + L"\""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_BARCODE, 0);
    HWND text = WaitBox(d);  // a new bar code asks for its text
    ASSERT_NE(nullptr, text);
    PostMessageW(text, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(text); }, 10000));
    PostMessageW(d.Main(), WM_COMMAND, ID_OBJECT_PROPERTIES, 0);
    HWND sheet = WaitBox(d);
    ASSERT_NE(nullptr, sheet);
    // The page whose list offers the symbologies.
    HWND page = nullptr;
    std::vector<std::wstring> items;
    for (int i = 0; i < 3 && !page; ++i) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        ui::WaitFor(
            [&] {
                HWND p = PropSheet_GetCurrentPageHwnd(sheet);
                items = ComboItems(GetDlgItem(p, IDC_BARCODE_KIND));
                if (std::find(items.begin(), items.end(), L"Code 39") == items.end()) return false;
                page = p;
                return true;
            },
            2000);
    }
    ASSERT_NE(nullptr, page) << "no bar code page";
    HWND kinds = GetDlgItem(page, IDC_BARCODE_KIND);
    auto index = [&](const wchar_t* name) {
        return static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin());
    };
    // Where entry n of the box's list shows once the list drops below it.
    auto entryAt = [&](int n) {
        RECT box;
        GetWindowRect(kinds, &box);
        const int h = static_cast<int>(SendMessageW(kinds, CB_GETITEMHEIGHT, 0, 0));
        return POINT{(box.left + box.right) / 2, box.bottom + 1 + n * h + h / 2};
    };
    const struct {
        const char* how;
        const wchar_t* symbology;
        bool twoD, ratios;
        std::function<void()> pick;
    } cases[] = {
        {"click, click", L"DataMatrix", true, false,
         [&] {
             ui::ClickAndWait(kinds, [&] { return ui::FindProcessWindow(d.Id(), nullptr, L"ComboLBox") != nullptr; });
             ui::ClickScreen(sheet, entryAt(index(L"DataMatrix")));
         }},
        {"drag", L"Code 128", false, false, [&] { ui::DragScreen(sheet, entryAt(-1), entryAt(index(L"Code 128"))); }},
        {"keys", L"I-2 of 5", false, true,
         [&] {
             // The focus to the box: its list opened and closed again.
             ui::ClickAndWait(kinds, [&] { return ui::FindProcessWindow(d.Id(), nullptr, L"ComboLBox") != nullptr; });
             ui::Key(sheet, VK_ESCAPE);
             ui::Key(sheet, 'I');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const int want = index(c.symbology);
        ASSERT_LT(want, static_cast<int>(items.size()));
        ASSERT_TRUE(ui::Act(c.pick, [&] {
            HWND list = ui::FindProcessWindow(d.Id(), nullptr, L"ComboLBox");
            return SendMessageW(kinds, CB_GETCURSEL, 0, 0) == want && (!list || !IsWindowVisible(list));
        }));
        HWND advanced = nullptr;
        ASSERT_TRUE(ui::ClickAndWait(GetDlgItem(page, IDC_BARCODE_ADVANCED),
                                   [&] { return (advanced = designer::Dialog(d.Id(), sheet)) != nullptr; }));
        EXPECT_EQ(L"Advanced Bar Code", ui::WindowText(advanced));
        HWND group = GetDlgItem(advanced, IDC_ADVBAR_2D_GROUP), ratio = GetDlgItem(advanced, IDC_ADVBAR_RATIO);
        EXPECT_EQ(c.twoD, IsWindowVisible(group) != FALSE);
        if (c.twoD) {
            EXPECT_EQ(c.symbology, ui::ControlText(group));
        }
        EXPECT_EQ(c.ratios, IsWindowEnabled(ratio) != FALSE);
        const std::vector<std::wstring> ratios = ComboItems(ratio);
        if (c.ratios) {
            EXPECT_GT(ratios.size(), 1u);
        } else {
            EXPECT_EQ(std::vector<std::wstring>{L"(none)"}, ratios);
        }
        PostMessageW(advanced, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(advanced); }, 10000));
    }
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 10000));
    EXPECT_TRUE(d.Close());
}

// A command that asks to save the changed label, answered Yes, whose Save
// As is then cancelled, stops: nothing opens after it, the designer runs
// on and the label keeps its changes. Each command by its keys.
TEST_F(DesignerProgram, ACancelledSaveStopsTheCommandThatAsked) {
    const std::wstring library = LibraryWithFormats(L"cancelsave", {});
    ASSERT_FALSE(library.empty());
    Designer d;
    ASSERT_TRUE(d.Launch(L"\"" + library + L"\""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_FRAME, 0);  // the label changes
    const struct {
        const char* command;
        WORD key;
        std::vector<WORD> modifiers;
    } cases[] = {{"Open", 'O', {VK_CONTROL}}, {"New", 'N', {VK_CONTROL}}, {"Exit", VK_F4, {VK_MENU}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        HWND question = nullptr;
        ASSERT_TRUE(ui::KeyAndWait(d.Main(), c.key, c.modifiers,
                                 [&] { return (question = designer::Dialog(d.Id())) != nullptr; }));
        EXPECT_NE(std::wstring::npos, BoxText(question).find(L"has been changed")) << Narrow(BoxText(question));
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        HWND saveAs = nullptr;
        ASSERT_TRUE(ui::WaitFor(
            [&] {
                saveAs = designer::Dialog(d.Id());
                return saveAs && saveAs != question && !IsWindow(question);
            },
            10000));
        ASSERT_EQ(L"Save As", ui::WindowText(saveAs));
        PostMessageW(saveAs, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(saveAs); }, 10000));
        HWND next = nullptr;
        EXPECT_TRUE(ui::Holds([&] { return !(next = designer::Dialog(d.Id())) && !d.Ended(0); }, 2000))
            << "after the cancelled save: "
            << (next ? Narrow(ui::WindowText(next)) : std::string("the designer ended"));
        ASSERT_FALSE(d.Ended(0));
        if (next) {
            PostMessageW(next, WM_COMMAND, IDCANCEL, 0);
            ui::WaitFor([&] { return !IsWindow(next); }, 10000);
        }
    }
    // The changes are still there: closing asks again.
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    HWND box = WaitBox(d);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::wstring::npos, BoxText(box).find(L"has been changed")) << Narrow(BoxText(box));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(d.Ended(20000));
}

// The formats of "Default Labels.OVL" that the user's library lacks are
// copied in at start-up after the question; with nothing missing nobody is
// asked; a damaged default library is reported and changes nothing.
TEST_F(DesignerProgram, DefaultFormatsAreMergedAtStartUp) {
    const std::wstring defaults = ProgramDir() + L"Default Labels.OVL";
    struct Remove {
        std::wstring path;
        ~Remove() { DeleteFileW(path.c_str()); }
    } remove{defaults};
    const std::wstring made = LibraryWithFormats(L"defaults", {L"MINE", L"Extra"});
    ASSERT_FALSE(made.empty());
    ASSERT_TRUE(CopyFileW(made.c_str(), defaults.c_str(), FALSE));
    const std::wstring user = LibraryWithFormats(L"userlib", {L"Mine"});
    ASSERT_FALSE(user.empty());

    {
        Designer d;
        ASSERT_TRUE(d.Launch(L"\"" + user + L"\""));
        HWND box = WaitBox(d);
        ASSERT_NE(nullptr, box);
        EXPECT_NE(std::wstring::npos, BoxText(box).find(L"default formats")) << Narrow(BoxText(box));
        PostMessageW(box, WM_COMMAND, IDYES, 0);
        ASSERT_NE(nullptr, d.WaitMain());
        CloseUnchanged(d);
    }
    EXPECT_EQ(FormatsOf(user), (std::vector<std::wstring>{L"Mine", L"Extra"}));

    const std::vector<unsigned char> merged = ReadFileBytes(user);
    {
        Designer d;
        ASSERT_TRUE(d.Launch(L"\"" + user + L"\""));
        ASSERT_NE(nullptr, d.WaitMain());
        EXPECT_EQ(nullptr, WaitBox(d, 2000));
        CloseUnchanged(d);
    }
    EXPECT_EQ(ReadFileBytes(user), merged);

    std::vector<unsigned char> damaged = ReadFileBytes(defaults);
    damaged.resize(damaged.size() / 3);
    ASSERT_TRUE(WriteFileBytes(defaults, damaged.data(), damaged.size()));
    {
        Designer d;
        ASSERT_TRUE(d.Launch(L"\"" + user + L"\""));
        HWND box = WaitBox(d);
        ASSERT_NE(nullptr, box);
        EXPECT_NE(std::wstring::npos, BoxText(box).find(L"not a label library")) << Narrow(BoxText(box));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_NE(nullptr, d.WaitMain());
        CloseUnchanged(d);
    }
    EXPECT_EQ(ReadFileBytes(user), merged);
}

// Choose Library with a new name typed into the file dialog creates a
// current-revision library with an empty format-button table, makes it the
// current library and the first recently used one.
TEST_F(DesignerProgram, ANewNameInTheFileDialogCreatesTheLibrary) {
    const std::wstring path = MakeTempDir(L"newlib") + L"Fresh.ovl";
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_LIBRARY_OPEN, 0);
    HWND dialog = nullptr;
    ui::WaitFor([&] { return (dialog = ui::FindProcessWindow(d.Id(), L"Choose a label library")) != nullptr; }, 20000);
    ASSERT_NE(nullptr, dialog);
    // The name typed over the file name field, which has the focus (again
    // when a busy display lost a key).
    ui::Foreground(dialog);
    HWND name = nullptr;
    ASSERT_TRUE(
        ui::WaitFor([&] { return (name = ui::FocusOf(GetWindowThreadProcessId(dialog, nullptr))) != nullptr; }));
    ASSERT_TRUE(ui::TypeOver(name, path)) << Narrow(ui::ControlText(name));
    ui::Key(dialog, VK_RETURN);
    HWND create = nullptr;
    ui::WaitFor(
        [&] {
            create = ui::FindProcessWindow(d.Id(), nullptr);
            return create && create != dialog;
        },
        20000);
    ASSERT_NE(nullptr, create);
    PostMessageW(create, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dialog); }, 20000));
    CloseUnchanged(d);

    EXPECT_EQ(FormatsOf(path), std::vector<std::wstring>{});
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    std::vector<unsigned char> table(LIBRARY_TBFORMATS_BYTES, 0xFF);
    ASSERT_TRUE(lib.ReadStream(LIBRARY_TBFORMATS_STREAM, table.data(), LIBRARY_TBFORMATS_BYTES));
    EXPECT_EQ(table, std::vector<unsigned char>(LIBRARY_TBFORMATS_BYTES, 0));
    wchar_t setting[SETTINGS_TEXT_CHARS] = {}, first[ORV_MAX_PATH] = {};
    GetSettingString(L"Library", L"", setting);
    EXPECT_EQ(_wcsicmp(setting, path.c_str()), 0) << Narrow(setting);
    void* config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    GetKdiConfigStringEx(config, L"LibraryMRU", L"1", first, ORV_MAX_PATH);
    XmlConfigClose(config);
    EXPECT_EQ(_wcsicmp(first, path.c_str()), 0) << Narrow(first);
}

}  // namespace

namespace {

// Open (6021) of a stored label with a return address: the Open dialog holds
// the library while the label loads and draws, and the return address reads
// its text beside it; no message and no library chooser appear.
TEST_F(DesignerProgram, OpeningALabelWithAReturnAddressAsksNothing) {
    const std::wstring path = MakeTempDir(L"open-retaddr") + L"Labels.ovl";
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        std::unique_ptr<FixtureLabel> label = FixtureLabel::Make(L"Sender");
        FixtureObject* sender = label->Add(OBJ_RETURN_ADDRESS, L"");
        ASSERT_NE(sender, nullptr);
        RETADDR_PROPS block = {};
        CopyTextField(block.name, RETADDR_NAME_CHARS, L"Home");
        CopyTextField(block.font.lfFaceName, LF_FACESIZE, L"Arial");
        block.pointSize = 10;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
        sender->SetProps(std::vector<uint8_t>(bytes, bytes + sizeof block));
        sender->Header().right = 50000;
        sender->Header().bottom = 40000;
        ASSERT_TRUE(lib.WriteLabel(label.get()));
        lib.Close();
        Library addresses(path.c_str(), LIBRARY_RETURN_ADDRESSES);
        ASSERT_TRUE(addresses.Open(false));
        ASSERT_TRUE(addresses.WriteRetAddr(L"Home", L"Anna Berg\r\nMain Street 1"));
    }
    Designer d;
    ASSERT_TRUE(d.Launch(L"\"" + path + L"\""));
    ASSERT_NE(nullptr, d.WaitMain());
    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_OPEN, 0);
    HWND open = WaitBox(d);
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(ui::WindowText(open), L"Open");
    PostMessageW(open, WM_COMMAND, IDOK, 0);  // the stored label is selected
    // A box over the dialog while the label loads, or one after it closed.
    HWND other = nullptr;
    ui::WaitFor([&] { return (other = designer::Dialog(d.Id(), open)) != nullptr || !IsWindow(open); }, 10000);
    if (!other) other = WaitBox(d, 3000);
    EXPECT_EQ(nullptr, other) << Narrow(ui::WindowText(other)) << ": " << Narrow(BoxText(other));
    // Whatever came is answered, down to the library chooser.
    for (int i = 0; i < 5 && other; ++i) {
        PostMessageW(other, WM_COMMAND, IDCANCEL, 0);
        ui::WaitFor([&] { return !IsWindow(other); }, 5000);
        other = WaitBox(d, 2000);
    }
    EXPECT_FALSE(IsWindow(open));
    EXPECT_NE(ui::WindowText(d.Main()).find(L"Sender"), std::wstring::npos) << Narrow(ui::WindowText(d.Main()));
    CloseUnchanged(d);
}

// New (6020), the label's Properties (6026) and its contact information
// (6025) open their dialogs over the current label; Cancel closes each and
// leaves the label unchanged.
TEST_F(DesignerProgram, LabelCommandsOpenTheirDialogs) {
    Designer d;
    ASSERT_TRUE(d.Launch(L""));
    ASSERT_NE(nullptr, d.WaitMain());
    const struct {
        int id;
        const wchar_t* caption;  // null: any
    } cases[] = {{6020, L"New Label"}, {6026, L"(untitled) Properties"}, {6025, nullptr}};
    for (const auto& c : cases) {
        PostMessageW(d.Main(), WM_COMMAND, c.id, 0);
        HWND box = WaitBox(d);
        ASSERT_NE(nullptr, box) << c.id;
        if (c.caption) {
            EXPECT_EQ(ui::WindowText(box), c.caption) << Narrow(BoxText(box));
        }
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 10000)) << c.id;
    }
    CloseUnchanged(d);
}

// The label's type as Label Properties shows it, and as the status bar does.
struct TypeShown {
    std::wstring sheet, status;
};

TypeShown LabelTypeShown(Designer& d, int button) {
    TypeShown shown;
    HWND status = GetDlgItem(d.Main(), STATUS_BAR_ID);
    shown.status = ui::ControlText(GetDlgItem(status, STATUS_LABEL_TYPE_ID));
    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_PROPERTIES, 0);
    HWND sheet = WaitBox(d);
    if (!sheet) return shown;
    HWND page = nullptr;
    ui::WaitFor([&] { return (page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))); });
    // The page fills its list as it shows.
    HWND types = page ? GetDlgItem(page, IDC_CONFIG_TYPE) : nullptr;
    if (types) ui::WaitFor([&] { return !(shown.sheet = ui::ControlText(types)).empty(); }, 3000);
    PostMessageW(sheet, WM_COMMAND, button, 0);
    ui::WaitFor([&] { return !IsWindow(sheet); }, 10000);
    return shown;
}

// A user who made a label in English starts the designer in German, and
// back: the label keeps the type it had, which Label Properties finds in
// each language's list (the designer keeps the type's description in the
// language it was chosen in), and its OK changes nothing (closing asks
// nothing).
TEST_F(DesignerProgram, LabelPropertiesFindTheLabelTypeInEveryLanguage) {
    bool made = false;
    for (const wchar_t* lang : {L"/LANG=ENU", L"/LANG=ENU", L"/LANG=DEU", L"/LANG=ENU"}) {
        Designer d;
        ASSERT_TRUE(d.Launch(lang)) << Narrow(lang);
        ASSERT_NE(nullptr, d.WaitMain()) << Narrow(lang);
        if (!made) {
            // File > New with the type the dialog offers.
            PostMessageW(d.Main(), WM_COMMAND, ID_FILE_NEW, 0);
            HWND dialog = WaitBox(d);
            ASSERT_NE(nullptr, dialog);
            PostMessageW(dialog, WM_COMMAND, IDC_OK_BUTTON, 0);
            ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dialog); }, 10000));
            made = true;
        }
        const TypeShown shown = LabelTypeShown(d, IDOK);
        EXPECT_FALSE(shown.status.empty()) << Narrow(lang);
        EXPECT_EQ(Narrow(shown.status), Narrow(shown.sheet)) << Narrow(lang);
        CloseUnchanged(d);
    }
}

}  // namespace
