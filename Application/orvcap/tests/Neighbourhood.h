// The real designer beside its neighbours (the print manager, the printer
// selection program, the capture program), as the capture scenarios start it
// from their program folder, and the user's side of it driven with real
// keys and clicks. A printer simulator on COM9 (test_orvcap.py) keeps the
// labels it receives in the folder ORV_CAP_LABELS names.
#pragma once
#include "CapRig.h"
#include "DesignerProcess.h"
#include "OrvCap32.h"
#include "OrvConfig.h"

#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

namespace neighbours {

using caprig::Source;
using caprig::TrayProgram;

// Waits as a thread with windows must: the designer's print connects to the
// print manager by a message to every top-level window, this thread's too.
inline bool Until(const std::function<bool()>& done, DWORD ms = 20000) { return caprig::WaitPumping(done, ms); }

// True when still() holds for all of ms.
inline bool Stays(const std::function<bool()>& still, DWORD ms) {
    bool broke = false;
    caprig::WaitPumping([&] { return broke = !still(); }, ms);
    return !broke;
}

// Paces real input for the designer's thread; this one keeps pumping.
inline void Pause(DWORD ms) {
    caprig::WaitPumping([] { return false; }, ms);
}

inline const wchar_t kMine[] = L"Mine";

// A table row's name as a test's name: its letters and digits.
inline std::string CaseName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) out += *p;
    return out;
}

// Labels the printer simulator has received so far (-1: no simulator).
inline int PrintedLabels() {
    const wchar_t* folder = _wgetenv(L"ORV_CAP_LABELS");
    if (!folder) return -1;
    int n = 0;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((std::wstring(folder) + L"\\label_*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do ++n;
    while (FindNextFileW(h, &found));
    FindClose(h);
    return n;
}

// Whether the print manager has nothing left to print: no job listed in any
// of its queues' lists (or no print manager runs). Labels counted at the
// simulator once it is idle are all the labels there will be.
inline bool PrintManagerIdle() {
    HWND manager = FindWindowW(L"ORV Print Manager", nullptr);
    if (!manager) return true;
    for (HWND w = GetWindow(manager, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (wcscmp(cls, WC_LISTVIEWW) == 0 && SendMessageW(w, LVM_GETITEMCOUNT, 0, 0) > 0) return false;
    }
    return true;
}

// What a client learnt of one action.
struct Sent {
    int result = 0;  // the capture library's result
    int why = -1;    // its CapLastResult
    DWORD ms = 0;
};

inline Sent Timed(const std::function<int()>& action) {
    Sent s;
    const DWORD start = GetTickCount();
    s.result = action();
    s.ms = GetTickCount() - start;
    s.why = CapLastResult();
    return s;
}

// One command in a conversation of its own, as the capture program sends
// its print.
inline Sent Execute(const std::wstring& command) {
    return Timed([&] {
        if (!CapBeginDDE()) return 0;
        int r = CapExecuteDDE(command.c_str());
        CapEndDDE();
        return r;
    });
}

inline HWND CanvasOf(HWND main) { return FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr); }

inline POINT Middle(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void SendMouse(POINT p, DWORD flags) {
    INPUT in = {INPUT_MOUSE};
    in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Pause(40);  // paces real input: each report arrives before the next
}

// The designer's visible windows of a class ("#32770" dialogs and boxes,
// "#32768" open menus).
inline int Count(DWORD pid, const wchar_t* cls = L"#32770") {
    return static_cast<int>(designer::Windows(pid, cls).size());
}

inline HWND Titled(DWORD pid, const wchar_t* title) { return ui::FindProcessWindow(pid, title); }

// The last line of the error log, which every program of the suite writes.
inline std::string LastErrorLine() {
    wchar_t path[MAX_PATH];
    GetPublicDataPath(path, L"OrvError.log");
    const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
}

// The print button of the designer's print toolbar, on the screen; the
// button's rectangle is read through the designer's own memory.
inline POINT PrintButton(HWND main) {
    HWND container = FindWindowExW(main, nullptr, L"ORVWIN_tbpPrint", nullptr);
    HWND bar = container ? GetDlgItem(container, 5020) : nullptr;
    const int index = bar ? static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, ID_TOOL_PRINT, 0)) : -1;
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    void* remote = process ? VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE) : nullptr;
    RECT r = {};
    const bool read = index >= 0 && remote &&
                      SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote)) &&
                      ReadProcessMemory(process, remote, &r, sizeof r, nullptr);
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (process) CloseHandle(process);
    if (!read) return {-1, -1};
    MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What the capture program copies in the state "a client's own print".
inline const wchar_t kCopied[] = L"Copied by the capture program";

// The administrator file the designer reads at its start, when it is there.
inline std::wstring AdminPath() {
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, base);
    const std::wstring folder = std::wstring(base) + L"\\Orvane Printer";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" XMLCONFIG_ADMIN_FILE;
}

// The administrator's run-on-print program: the test program, waited for
// by each print, writing its files into folder; off when enable is 0.
inline bool SetRunOnPrint(int enable, const std::wstring& folder = std::wstring()) {
    void* admin = XmlConfigOpenRoot(AdminPath().c_str(), XMLCONFIG_ADMIN_ROOT);
    if (!admin) return false;
    XmlConfigRead(admin, nullptr);
    const std::wstring program = orvtest::ProgramDir() + L"RUNONPRINT_PROBE.EXE";
    const bool ok = XmlConfigSetInt(admin, L"RunOnPrint", L"Enable", enable) &&
                    XmlConfigSetInt(admin, L"RunOnPrint", L"Wait", 1) &&
                    XmlConfigSetString(admin, L"RunOnPrint", L"ExecuteProgram", program.c_str()) &&
                    (folder.empty() || XmlConfigSetString(admin, L"RunOnPrint", L"InfoFilePath", folder.c_str())) &&
                    XmlConfigWrite(admin, nullptr);
    XmlConfigClose(admin);
    return ok;
}

// The file whose being there holds the run-on-print program (its
// ORV_RUNONPRINT_HOLD, which the designer passes on to it).
inline std::wstring g_hold;
// The label library the designer works in (the configuration names it).
inline std::wstring g_library;
inline bool g_adminWasThere = false;
inline std::vector<unsigned char> g_admin;

class Neighbourhood : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        // The designer finds the administrator file at its start or never.
        g_adminWasThere = GetFileAttributesW(AdminPath().c_str()) != INVALID_FILE_ATTRIBUTES;
        if (g_adminWasThere) g_admin = orvtest::ReadFileBytes(AdminPath());
        ASSERT_TRUE(SetRunOnPrint(0));
        g_hold = orvtest::MakeTempDir(L"runonprint") + L"hold";
        SetEnvironmentVariableW(L"ORV_RUNONPRINT_HOLD", g_hold.c_str());
        const std::wstring& library = g_library = orvtest::MakeTempDir(L"neighbours") + L"labels.ovl";
        // The format "Format A" that ApplyFormat applies: an address text and a frame.
        ASSERT_EQ(0, orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"orvwin_object_tool.exe\" format \"" +
                                         library + L"\" \"Format A\""));
        // A user's first start puts the defaults of a new user in place, the
        // library in the documents folder among them: the test's library is
        // named after it.
        {
            ASSERT_EQ(1, CaptureText(kMine));
            HWND main = nullptr;
            ASSERT_TRUE(Until([&] { return (main = FindWindowW(L"ORVWIN_Main", nullptr)) != nullptr; }, 30000));
            DWORD pid = 0;
            GetWindowThreadProcessId(main, &pid);
            designer::Process first;
            ASSERT_TRUE(first.Attach(pid));
            ASSERT_TRUE(first.Close());
        }
        ASSERT_NE(0, SetKdiConfigString(nullptr, L"ORV32", L"Library", library.c_str()));
    }
    static void TearDownTestSuite() {
        if (g_adminWasThere)
            orvtest::WriteFileBytes(AdminPath(), g_admin.data(), g_admin.size());
        else
            DeleteFileW(AdminPath().c_str());
    }
    // The designer the capture library starts, holding kMine; without a
    // usable printer its prints wait for the printer selection program.
    void StartDesigner(bool usablePrinter = true) {
        if (PrintedLabels() < 0) GTEST_SKIP() << "needs the printer simulator of test_orvcap.py";
        ASSERT_TRUE(Setup(usablePrinter ? L"0x8000 COM9" : L"0x8000 \"<unknown>\""));
        ASSERT_NE(0, CapSetLong(L"AutoPrint", 0));
        ASSERT_EQ(1, CaptureText(kMine));
        HWND main = nullptr;
        ASSERT_TRUE(Until([&] { return (main = FindWindowW(L"ORVWIN_Main", nullptr)) != nullptr; }, 30000));
        DWORD pid = 0;
        GetWindowThreadProcessId(main, &pid);
        ASSERT_TRUE(app.Attach(pid));
        ASSERT_EQ(orvtest::Narrow(kMine), orvtest::Narrow(app.LabelText()));
    }
    void TearDown() override {
        if (HWND selection = FindWindowW(L"ORVSELECT_Main", nullptr)) PostMessageW(selection, WM_COMMAND, IDCANCEL, 0);
        if (tray.program().Running()) {
            EXPECT_EQ(0, tray.Exit());
        }
        EndRunOnPrint();
        EXPECT_TRUE(app.Close());
        EXPECT_TRUE(Setup(L"0x8000 COM9"));
    }
    static bool Setup(const std::wstring& args) {
        return orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"designer_setup_testtool.exe\" " + args) == 0;
    }

public:
    HWND Main() const { return app.Main(); }
    DWORD Pid() const { return app.Id(); }
    DWORD Thread() const { return app.UiThread(); }
    // The designer in front, with the keys, as a user working in it has it.
    bool InFront() { return ui::Foreground(Main(), 20000); }
    // The label's address text chosen for typing (the Objects menu's first
    // object), the designer in front.
    bool TypingIntoTheLabel() {
        app.Command(ID_SELECT_OBJECT_FIRST);
        return InFront();
    }
    // Keys to the window in front: to the designer's main window, or to the
    // window of the designer's named, once it took the activation and is
    // idle (none are sent otherwise: they would go to another window).
    void Keys(std::vector<WORD> keys, HWND to = nullptr) {
        if (!ui::Front(to ? to : Main())) {
            ADD_FAILURE() << "the designer's window never took the activation; no keys sent";
            return;
        }
        ui::SendKeys(keys);
        Pause(150);  // paces real input
    }
    bool MenuOpen() { return Count(Pid(), L"#32768") > 0; }
    // Opens a menu of the menu bar by its mnemonic, with real keys, once
    // the designer is in front, and chooses its item by its mnemonic when
    // one is given.
    bool MenuItem(WORD menu, WORD item = 0) {
        if (!InFront()) return false;
        Keys({VK_MENU, menu});
        const bool open = Until([&] { return MenuOpen(); });
        if (!open || !item) return open;
        Keys({item});
        return true;
    }
    bool MenusClosed() {
        return Until([&] { return !MenuOpen(); }, 5000);
    }
    // A right click on the label: its object's context menu.
    bool ContextMenu() {
        const POINT at = Middle(CanvasOf(Main()));
        if (!InFront()) return false;
        SendMouse(at, 0);
        SendMouse(at, MOUSEEVENTF_RIGHTDOWN);
        SendMouse(at, MOUSEEVENTF_RIGHTUP);
        return Until([&] { return MenuOpen(); });
    }
    // The designer's dialog in front once there are more than before.
    HWND NewDialog(int before, DWORD ms = 20000) {
        HWND found = nullptr;
        Until(
            [&] {
                const std::vector<HWND> all = designer::Windows(Pid());
                found = static_cast<int>(all.size()) > before ? all.front() : nullptr;
                return found != nullptr;
            },
            ms);
        if (found) Pause(100);  // lets the dialog take its first input
        return found;
    }
    bool Gone(HWND w) {
        return Until([&] { return !IsWindow(w); }, 20000);
    }
    // What open() brings up: the designer's dialog that comes, once it shows.
    HWND Opens(const std::function<bool()>& open) {
        const int before = Count(Pid());
        return open() ? NewDialog(before) : nullptr;
    }
    // An item of the label's context menu, chosen by its mnemonic.
    bool ContextItem(WORD key) {
        if (!ContextMenu()) return false;
        Keys({key});
        return true;
    }
    // The grid dialog, once it shows (its cells are control 2001).
    HWND Grid(DWORD ms = 20000) {
        HWND grid = nullptr;
        Until(
            [&] {
                for (HWND w : designer::Windows(Pid()))
                    if (GetDlgItem(w, 2001)) grid = w;
                return grid != nullptr;
            },
            ms);
        if (grid) Pause(100);  // lets the dialog take its first input
        return grid;
    }
    // Answers a dialog as a user does, once it took the activation: a click
    // on its button, or Escape for a Cancel it shows no button for. A click
    // or key lost leaves the dialog up, for the caller to find.
    void Cancel(HWND dialog, int button = IDCANCEL) {
        if (!ui::Front(dialog)) {
            ADD_FAILURE() << "the dialog never took the activation";
            return;
        }
        HWND b = GetDlgItem(dialog, button);
        if (!b && button != IDCANCEL) {
            ADD_FAILURE() << "the dialog has no button " << button;
            return;
        }
        if (b)
            ui::Click(b);
        else
            Keys({VK_ESCAPE}, dialog);
        Until([&] { return !IsWindow(dialog); }, 20000);
    }
    // The capture program's click with automatic printing, its print held
    // by the administrator's run-on-print program (a client's print never
    // waits for the printer selection program: nobody can be asked).
    bool ClientPrintWaiting() {
        infoFolder = orvtest::MakeTempDir(L"labelinfo");
        if (infoFolder.empty() || !orvtest::WriteFileBytes(g_hold, "", 0) || !SetRunOnPrint(1, infoFolder))
            return false;
        labelsBeforeItsPrint = PrintedLabels();
        if (!CapSetLong(L"AutoPrint", 1) || !tray.Start() || !source.Start(kCopied, 0, wcslen(kCopied))) return false;
        tray.Click();
        const bool waiting = Until([&] { return RunOnPrintStarted(); }, 30000);
        CapSetLong(L"AutoPrint", 0);
        return waiting;
    }
    // The user's click on the print button, the print held by the
    // administrator's run-on-print program, which the designer waits for.
    bool RunOnPrintWaiting() {
        const POINT print = PrintButton(Main());
        infoFolder = orvtest::MakeTempDir(L"labelinfo");
        if (print.x < 0 || infoFolder.empty() || !orvtest::WriteFileBytes(g_hold, "", 0) ||
            !SetRunOnPrint(1, infoFolder))
            return false;
        labelsBeforeItsPrint = PrintedLabels();
        InFront();
        SendMouse(print, 0);
        SendMouse(print, MOUSEEVENTF_LEFTDOWN);
        SendMouse(print, MOUSEEVENTF_LEFTUP);
        return Until([&] { return RunOnPrintStarted(); });
    }
    bool RunOnPrintStarted() {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((infoFolder + L"Label_*.seen").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        return true;
    }
    bool RunOnPrintHolds() {
        return GetFileAttributesW(g_hold.c_str()) != INVALID_FILE_ATTRIBUTES && PrintedLabels() == labelsBeforeItsPrint;
    }
    // A printer check the print manager showed because the simulator, on a
    // loaded machine, missed its 50 ms answer: answered Retry, as its user
    // would, and told.
    static void RetryMissedPrinterCheck() {
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", L"ORV Print Manager"));) {
            wchar_t text[256] = L"";
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            for (const wchar_t* missed : {L"Printer does not respond", L"Printer communications error"})
                if (IsWindowVisible(box) && wcsncmp(text, missed, wcslen(missed)) == 0) {
                    fprintf(stderr, "note: printer check answered Retry: '%s'\n", orvtest::Narrow(missed).c_str());
                    PostMessageW(box, WM_COMMAND, IDRETRY, 0);
                }
        }
    }
    // Every box shown, title and text, for a failure's message.
    static std::string ShownBoxes() {
        std::string said;
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", nullptr));) {
            if (!IsWindowVisible(box)) continue;
            wchar_t title[128] = L"", text[256] = L"";
            GetWindowTextW(box, title, 128);
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            said += "[" + orvtest::Narrow(title) + ": " + orvtest::Narrow(text) + "] ";
        }
        return said.empty() ? "none" : said;
    }
    // The program ends; its print goes on to the printer.
    void EndRunOnPrint() {
        if (!DeleteFileW(g_hold.c_str())) return;
        EXPECT_TRUE(Until(
            [&] {
                RetryMissedPrinterCheck();
                return PrintedLabels() == labelsBeforeItsPrint + 1;
            },
            60000))
            << "the held print did not complete; boxes up: " << ShownBoxes();
        EXPECT_TRUE(SetRunOnPrint(0));
    }
    // What the capture program's box says, once it is answered with OK;
    // "(not told)" when no box came within ms.
    std::string TrayTold(DWORD ms = 20000) {
        HWND box = nullptr;
        const DWORD pid = tray.program().Pid();
        if (!Until([&] { return (box = ui::FindProcessWindow(pid, L"Orvane Printer Capture")) != nullptr; }, ms))
            return "(not told)";
        wchar_t text[512] = {0};
        GetDlgItemTextW(box, 0xFFFF, text, 512);
        Cancel(box, IDOK);
        return orvtest::Narrow(text);
    }
    // The window whose thread holds the mouse in the designer: a drag.
    HWND MouseHolder() {
        GUITHREADINFO info = {sizeof info};
        return GetGUIThreadInfo(Thread(), &info) ? info.hwndCapture : nullptr;
    }

protected:
    designer::Process app;
    TrayProgram tray;
    Source source;
    std::wstring infoFolder;  // where the run-on-print program writes
    int labelsBeforeItsPrint = 0;
};

}  // namespace neighbours
