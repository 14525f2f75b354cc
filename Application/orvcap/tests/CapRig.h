// Helpers of the capture scenarios: programs of the test's program folder
// started and ended by handle, and the recording DDE server.
#pragma once
#include "DdeRecord.h"
#include "OrvTest.h"
#include "UiInput.h"
#include "../resource.h"  // the program's commands and controls
#include <functional>
#include <string>
#include <vector>

namespace caprig {

// Waits as a window's thread must: a thread that once owned a window (the
// capture library's DDE conversation leaves one behind) gets every DDE
// connect as a message sent to all top-level windows, and the program that
// connects (the capture program, the designer reaching its print manager)
// waits until this thread answers. A plain sleep would hold them up.
inline bool WaitPumping(const std::function<bool()>& done, DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return done();
}

// A program of the test's folder, ended (by its handle) when this goes.
class Program {
public:
    Program() = default;
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Start(const std::wstring& file, const std::wstring& args = L"") {
        Kill();
        std::wstring path = orvtest::ProgramDir() + file;
        std::wstring cmd = L"\"" + path + L"\" " + args;
        if (!orvtest::StartProcess(path.c_str(), cmd, orvtest::ProgramDir().c_str(), &pi_, &startError_))
            return false;
        CloseHandle(pi_.hThread);
        pi_.hThread = nullptr;
        return true;
    }
    bool Running() const { return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    // Exit code once it ended within ms, else -1.
    int Wait(DWORD ms) {
        if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return (int)code;
    }
    DWORD Pid() const { return pi_.dwProcessId; }
    // The last error of a start that failed, else 0.
    DWORD StartError() const { return startError_; }
    void Kill() {
        if (!pi_.hProcess) return;
        if (Running()) {
            TerminateProcess(pi_.hProcess, 1);
            WaitForSingleObject(pi_.hProcess, 10000);
        }
        CloseHandle(pi_.hProcess);
        pi_ = {};
    }

private:
    PROCESS_INFORMATION pi_ = {};
    DWORD startError_ = 0;
};

// The recording DDE server (cap_test_recorder.exe), ready once its service
// is registered.
class Recorder {
public:
    explicit Recorder(const std::wstring& flags = L"") {
        static LONG counter;
        wchar_t name[64];
        _snwprintf(name, 63, L"caprec_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        name[63] = 0;
        out_ = orvtest::MakeTempDir(L"caprec") + L"record.bin";
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name);
        if (program_.Start(L"cap_test_recorder.exe",
                           L"--out \"" + out_ + L"\" --ready " + name + (flags.empty() ? L"" : L" " + flags)))
            ready_ = WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
        CloseHandle(ready);
    }
    bool ready() const { return ready_; }
    const std::wstring& path() const { return out_; }
    // What the conversations brought, without the server's own start entry.
    std::vector<caprec::Entry> Entries() const {
        std::vector<caprec::Entry> e = caprec::Read(out_);
        if (!e.empty() && e[0].kind == caprec::kStarted) e.erase(e.begin());
        return e;
    }
    // Waits until the file holds at least n entries; the entries then.
    std::vector<caprec::Entry> WaitEntries(size_t n, DWORD ms = 10000) const {
        std::vector<caprec::Entry> e;
        ui::WaitFor([&] { return (e = Entries()).size() >= n; }, ms);
        return e;
    }
    Program& program() { return program_; }

private:
    Program program_;
    std::wstring out_;
    bool ready_ = false;
};

// The bytes of an execute as the capture side sends it: UTF-16, terminator
// included.
inline std::vector<unsigned char> ExecuteBytes(const std::wstring& command) {
    const unsigned char* p = (const unsigned char*)command.c_str();
    return std::vector<unsigned char>(p, p + (command.size() + 1) * sizeof(wchar_t));
}

// The three entries from `from` on: one conversation with one execute.
inline ::testing::AssertionResult OneConversation(const std::vector<caprec::Entry>& e, size_t from,
                                                  const std::wstring& command) {
    if (e.size() < from + 3) return ::testing::AssertionFailure() << e.size() - from << " entries, want 3";
    if (e[from].kind != caprec::kConnected || _wcsicmp(e[from].Text().c_str(), L"label") != 0)
        return ::testing::AssertionFailure() << "no connection on topic \"label\"";
    if (e[from + 1].kind != caprec::kExecuted) return ::testing::AssertionFailure() << "no execute";
    if (e[from + 1].bytes != ExecuteBytes(command))
        return ::testing::AssertionFailure()
               << "execute was \"" << orvtest::Narrow(e[from + 1].Text()) << "\" (" << e[from + 1].bytes.size()
               << " bytes), want \"" << orvtest::Narrow(command) << "\"";
    if (e[from + 2].kind != caprec::kDisconnected) return ::testing::AssertionFailure() << "not disconnected";
    return ::testing::AssertionSuccess();
}

// A key held down on the X display, as a user's hand holds it, until Let()
// or the end of the scope (tests/rig/xkeys.py, by its Z: path: Wine hands
// back no exit code of a Linux program, so the script leaves a file).
class HeldKey {
public:
    explicit HeldKey(const char* keysym) : keysym_(keysym) { held_ = Press("down"); }
    ~HeldKey() { Let(); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    bool held() const { return held_; }
    // Also after a press that was not seen to arrive.
    void Let() {
        if (pressed_) Press("up");
        pressed_ = held_ = false;
    }

private:
    bool Press(const char* how) {
        const char* source = getenv("ORV_SOURCE");
        if (!source) return false;
        // The script's own arguments are Linux paths.
        const std::wstring script = orvtest::Widen(source) + L"/tests/rig/xkeys.py";
        pressed_ = true;
        const std::wstring done = orvtest::MakeTempDir(L"xkeys") + L"done";
        const std::wstring python = L"Z:\\usr\\bin\\python3";
        const std::wstring cmd = L"\"" + python + L"\" \"" + script + L"\" " + orvtest::Widen(how) + L" " +
                                 orvtest::Widen(keysym_) + L" \"" + orvtest::Widen(orvtest::ToUnixPath(done)) + L"\"";
        PROCESS_INFORMATION pi = {};
        // Wine hands back no handles of a Linux program (what it leaves in
        // the thread's place may be another handle of this process): none
        // is closed.
        if (!orvtest::StartProcess(python.c_str(), cmd, nullptr, &pi)) return false;
        return ui::WaitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
    }
    const char* keysym_;
    bool pressed_ = false, held_ = false;
};

}

namespace caprig {

const UINT kTrayNotify = WM_USER + 207;
// A program starting on a busy machine may take a while to show a window.
const DWORD kStartMs = 30000;

inline HWND TrayWindow() { return FindWindowW(L"OrvCap", nullptr); }

// The system tray window that Wine shows when no task bar is there.
inline HWND IconWindow() { return FindWindowW(nullptr, L"Wine System Tray"); }

// For a failure's message: whether the tray window is there and shown, and
// which window is in front.
inline std::string TrayState() {
    std::string said = "tray ";
    if (HWND tray = IconWindow())
        said += IsWindowVisible(tray) ? "shown" : "hidden";
    else
        said += "missing";
    HWND front = GetForegroundWindow();
    wchar_t cls[64] = L"", title[128] = L"";
    if (front) {
        GetClassNameW(front, cls, 64);
        GetWindowTextW(front, title, 128);
    }
    return said + "; in front: " + orvtest::Narrow(cls) + " '" + orvtest::Narrow(title) + "'";
}

// Where the capture program's icon is on the screen: the first icon of the
// tray window.
inline bool IconPoint(POINT* pt) {
    HWND tray = IconWindow();
    if (!tray || !IsWindowVisible(tray)) return false;
    *pt = {GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
    return ClientToScreen(tray, pt) != 0;
}

// The capture tray program, started from the test's program folder.
class TrayProgram {
public:
    ::testing::AssertionResult Start() {
        if (!program_.Start(L"ORVCAP.EXE"))
            return ::testing::AssertionFailure() << "ORVCAP.EXE did not start, error " << program_.StartError();
        POINT pt;
        if (!ui::WaitFor([&] { return TrayWindow() && IconPoint(&pt); }, kStartMs))
            return ::testing::AssertionFailure() << (TrayWindow() ? "no system tray window" : "no OrvCap window")
                                                 << (program_.Running() ? "" : " (the program ended)");
        return ::testing::AssertionSuccess();
    }
    // The mouse comes onto the icon from elsewhere (the window in front then
    // becomes the target) and clicks there, once or twice.
    void Click(bool twice = false) { Buttons(Hover(), MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, twice ? 2 : 1); }
    void RightClick() { Buttons(Hover(), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 1); }
    POINT Hover() {
        POINT pt = {};
        IconPoint(&pt);
        MoveTo({pt.x + 200, pt.y + 200});
        MoveTo(pt);
        return pt;
    }
    bool Command(int id) { return PostMessageW(TrayWindow(), WM_COMMAND, id, 0) != 0; }
    // The notification the shell posts when the mouse passes over the icon,
    // queued ahead of the commands posted after it (a real hover reaches the
    // program later, by way of the tray window). The pointer is on the icon
    // when it is posted, as it is for the shell's; or at `over`, where a
    // busy display's late report of an earlier move can have put it.
    bool MousePassed(const POINT* over = nullptr) {
        POINT pt = {};
        POINT at = {};
        if (!IconPoint(&pt) || !GetCursorPos(&at)) return false;
        if (over) pt = *over;
        if (at.x != pt.x || at.y != pt.y) MoveTo(pt);
        return PostMessageW(TrayWindow(), kTrayNotify, 201, WM_MOUSEMOVE) != 0;
    }
    // Ends the program through its exit command; its exit code, or -1.
    int Exit() {
        Command(IDM_EXIT);
        return program_.Wait(kStartMs);
    }
    Program& program() { return program_; }

private:
    static INPUT At(POINT p, DWORD flags) {
        INPUT in = {INPUT_MOUSE};
        in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        return in;
    }
    static void MoveTo(POINT p) {
        INPUT in = At(p, 0);
        SendInput(1, &in, sizeof in);
        Sleep(50);  // paces real input: the pointer arrives before the buttons
    }
    // The buttons carry the icon's point (see ui::ClickScreen): a late
    // report of the move away would otherwise take the click off the icon.
    static void Buttons(POINT p, DWORD down, DWORD up, int times) {
        std::vector<INPUT> in;
        for (int n = 0; n < times; ++n) {
            in.push_back(At(p, down));
            in.push_back(At(p, up));
        }
        SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
    }
    Program program_;
};

// The window a user copies from (cap_test_source.exe), in front.
class Source {
public:
    bool Start(const std::wstring& text, size_t from, size_t to, const std::wstring& flags = L"") {
        std::wstring file = orvtest::MakeTempDir(L"capsrc") + L"text.txt";
        orvtest::WriteFileBytes(file, text.data(), text.size() * sizeof(wchar_t));
        std::wstring args = L"--text-file \"" + file + L"\" --select " + std::to_wstring(from) + L" " +
                            std::to_wstring(to) + L" " + flags;
        if (!program_.Start(L"cap_test_source.exe", args)) return false;
        if (!ui::WaitFor([&] { return window() && IsWindowVisible(window()); }, kStartMs)) return false;
        if (flags.find(L"--taskbar") != std::wstring::npos) return true;
        // A window shown is not yet in front under X: wait until it is and
        // the keys go to its editor (to itself when it has none), as a user
        // would find it.
        bool plain = flags.find(L"--plain") != std::wstring::npos;
        return ui::WaitFor(
            [&] {
                HWND w = window();
                if (GetForegroundWindow() != w) SetForegroundWindow(w);
                GUITHREADINFO info = {sizeof info};
                return GetForegroundWindow() == w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) &&
                       (plain ? info.hwndFocus == w : IsChild(w, info.hwndFocus) != 0);
            },
            kStartMs);
    }
    HWND window() const { return FindWindowW(L"CapTestSource", nullptr); }
    DWORD StartError() const { return program_.StartError(); }
    void Stop() { program_.Kill(); }

private:
    Program program_;
};

}
