// ORVWIN.EXE run by a test as a user starts it, what an installer leaves for
// it, and the text of its label read back the way a user copies it, or as
// stored, by a reader of the tests' own.
#pragma once
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../Application/orvwin/document/CommandIds.h"  // the programs driving the designer have no path to it
#include "OrvTest.h"
#include "UiInput.h"
#include "orvutil.h"

namespace designer {

// Label type 1 in the catalogue and (when none is installed) a printer, so
// that start-up neither fails (error 104) nor runs the printer selection.
inline bool PreparePrefix() {
    void* config = XmlConfigOpen(nullptr);
    if (!config) return false;
    XmlConfigRead(config, nullptr);
    wchar_t name[XMLCONFIG_TEXT_CCH] = {};
    bool printer = XmlConfigGetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name) && name[0];
    XmlConfigClose(config);
    const int code = orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"designer_setup_testtool.exe\"" +
                                         (printer ? L"" : L" 8 COM1"));
    if (code != 0)
        fprintf(stderr, "designer_setup_testtool.exe ended with 0x%08X (last error %lu)\n", (unsigned)code,
                GetLastError());
    return code == 0;
}

// The visible windows of class cls ("#32770": dialogs and boxes; "#32768":
// open menus) of the process, besides excepted, in z-order. Unlike
// ui::FindProcessWindow it reads no window's title, so it also works while
// this process's own thread waits in a DDE transaction (a title read of its
// windows would wait for that thread).
inline std::vector<HWND> Windows(DWORD pid, const wchar_t* cls = L"#32770", HWND besides = nullptr) {
    struct Ctx {
        DWORD pid;
        const wchar_t* cls;
        HWND besides;
        std::vector<HWND> found;
    } ctx = {pid, cls, besides, {}};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t name[16] = {};
            if (w != c->besides && owner == c->pid && IsWindowVisible(w) && GetClassNameW(w, name, 16) &&
                wcscmp(name, c->cls) == 0)
                c->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// A visible dialog of the process other than besides (so a message box over
// a wizard).
inline HWND Dialog(DWORD pid, HWND besides = nullptr) {
    const std::vector<HWND> found = Windows(pid, L"#32770", besides);
    return found.empty() ? nullptr : found.front();
}

// The text of the label `name` stored in `library` (its text object in
// `slot`, paragraphs joined by CR LF), read by a reader that shares no code
// with the suite: tests/common/stored_text.py with olefile, started by its
// Z: path (Wine hands back no exit code of a Linux program: it leaves a
// file). "<...>" when it could not be read.
inline std::wstring StoredText(const std::wstring& library, const std::wstring& name, int slot = 0) {
    const char* source = getenv("ORV_SOURCE");
    if (!source) return L"<no ORV_SOURCE: the reader is not found>";
    const std::wstring out = orvtest::MakeTempDir(L"stored") + L"text.txt";
    const std::wstring python = L"Z:\\usr\\bin\\python3";
    auto linuxPath = [](const std::wstring& path) { return orvtest::Widen(orvtest::ToUnixPath(path)); };
    const std::wstring cmd = L"\"" + python + L"\" \"" + orvtest::Widen(source) + L"/tests/common/stored_text.py\" \"" +
                             linuxPath(library) + L"\" \"" + name + L"\" \"" + linuxPath(out) + L"\" " + std::to_wstring(slot);
    PROCESS_INFORMATION pi = {};
    // No handle of a Linux program comes back to be closed.
    if (!orvtest::StartProcess(python.c_str(), cmd, nullptr, &pi)) return L"<the reader did not start>";
    if (!ui::WaitFor([&] { return GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000))
        return L"<the reader said nothing>";
    const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(out);
    return orvtest::Widen(std::string(bytes.begin(), bytes.end()));
}

class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Close(); }

    // Starts ORVWIN.EXE of a folder (the program folder when empty) and
    // waits for its main window.
    bool Start(const std::wstring& args, const std::wstring& folder = std::wstring()) {
        return Launch(args, folder) && WaitMain();
    }
    // Only starts it (in the working folder cwd when one is given; with its
    // splash when asked): for starts that are meant to show no main window.
    bool Launch(const std::wstring& args, const std::wstring& folder = std::wstring(),
                const std::wstring& cwd = std::wstring(), bool splash = false) {
        std::wstring cmd = L"\"" + (folder.empty() ? orvtest::ProgramDir() : folder) + L"ORVWIN.EXE\" " +
                           (splash ? L"" : L"/NOSPLASH ") + args;
        if (!orvtest::StartProcess(nullptr, cmd, cwd.empty() ? nullptr : cwd.c_str(), &pi_))
            return false;
        pid_ = pi_.dwProcessId;
        return true;
    }
    // A designer started by someone else (the capture library).
    bool Attach(DWORD pid) {
        pid_ = pid;
        return WaitMain();
    }
    // Its main window, once it shows (null when it did not within ms).
    HWND WaitMain(DWORD ms = 30000) {
        ui::WaitFor([&] { return (main_ = ui::FindProcessWindow(pid_, nullptr, L"ORVWIN_Main")) != nullptr; }, ms);
        return main_;
    }
    // Waits until the designer answers clients: its DDE service takes a
    // conversation. The main window shows before the service is up, and a
    // client that comes in between has the capture library start the
    // designer once more.
    bool WaitAnswering(DWORD ms = 30000) {
        DWORD instance = 0;
        if (DdeInitializeW(&instance, NoCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
        HSZ service = DdeCreateStringHandleW(instance, L"Kalto_ORV_Server", CP_WINUNICODE);
        HSZ topic = DdeCreateStringHandleW(instance, L"label", CP_WINUNICODE);
        const bool answered = ui::WaitFor(
            [&] {
                HCONV conv = DdeConnect(instance, service, topic, nullptr);
                if (conv) DdeDisconnect(conv);
                return conv != nullptr;
            },
            ms);
        DdeFreeStringHandle(instance, service);
        DdeFreeStringHandle(instance, topic);
        DdeUninitialize(instance);
        return answered;
    }
    HWND Main() const { return main_; }
    DWORD Id() const { return pid_; }
    HANDLE Handle() const { return pi_.hProcess; }
    // The thread of its windows.
    DWORD UiThread() const { return main_ ? GetWindowThreadProcessId(main_, nullptr) : pi_.dwThreadId; }
    bool Ended(DWORD ms) const { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

    // Waits until the designer has taken everything posted to it so far.
    void Sync() { ui::Sync(main_); }
    void Command(int id) {
        PostMessageW(main_, WM_COMMAND, id, 0);
        Sync();
    }

    // A message to a window of the designer whose argument is a buffer of
    // its own: the buffer is made in the designer's memory and read back.
    std::wstring Text(HWND window, UINT message, WPARAM wParam) {
        const SIZE_T size = 512 * sizeof(wchar_t);
        void* remote = VirtualAllocEx(pi_.hProcess, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        if (!remote) return L"(no memory)";
        std::vector<wchar_t> zero(512, 0), text(512, 0);
        WriteProcessMemory(pi_.hProcess, remote, zero.data(), size, nullptr);
        SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(pi_.hProcess, remote, text.data(), size, nullptr);
        VirtualFreeEx(pi_.hProcess, remote, 0, MEM_RELEASE);
        text[511] = 0;
        return text.data();
    }
    // The same for a record the window fills in (a button, its rectangle).
    template <class T>
    bool Ask(HWND window, UINT message, WPARAM wParam, T* out) {
        void* remote = VirtualAllocEx(pi_.hProcess, nullptr, sizeof(T), MEM_COMMIT, PAGE_READWRITE);
        if (!remote) return false;
        bool ok = WriteProcessMemory(pi_.hProcess, remote, out, sizeof(T), nullptr) &&
                  SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote)) &&
                  ReadProcessMemory(pi_.hProcess, remote, out, sizeof(T), nullptr);
        VirtualFreeEx(pi_.hProcess, remote, 0, MEM_RELEASE);
        return ok;
    }

    // The label's address text as Select All and Copy put it on the clipboard
    // (empty text: an empty string).
    std::wstring LabelText() {
        if (!OpenClipboard(nullptr)) return L"<clipboard busy>";
        EmptyClipboard();
        CloseClipboard();
        SendMessageW(main_, WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);  // select the object of slot 0
        SendMessageW(main_, WM_COMMAND, ID_EDIT_SELECT_ALL, 0);      // Select All
        SendMessageW(main_, WM_COMMAND, ID_EDIT_COPY, 0);            // Copy
        std::wstring text;
        ui::WaitFor([&] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }, 2000);
        if (!OpenClipboard(nullptr)) return L"<clipboard busy>";
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                text.assign(p, wcsnlen(p, GlobalSize(h) / sizeof(wchar_t)));
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
        return text;
    }

    // Closes the designer; a question whether to save the label is answered
    // No. One that does not end within a minute is ended; false then.
    bool Close() {
        if (!pid_) return true;
        HANDLE process = pi_.hProcess ? pi_.hProcess : OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid_);
        if (main_ && IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
        // A busy machine can take its time over a designer's close: the
        // bound is a loaded machine's, an ended designer returns at once.
        bool ended = false;
        for (const DWORD start = GetTickCount(); !ended && GetTickCount() - start < 60000;) {
            ended = !process || WaitForSingleObject(process, 50) == WAIT_OBJECT_0;
            if (HWND box = Dialog(pid_)) PostMessageW(box, WM_COMMAND, IDNO, 0);
        }
        if (process && !ended) TerminateProcess(process, 1);
        if (process && process != pi_.hProcess) CloseHandle(process);
        if (pi_.hProcess) {
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        pi_ = PROCESS_INFORMATION();
        pid_ = 0;
        main_ = nullptr;
        return ended;
    }

private:
    static HDDEDATA CALLBACK NoCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

    PROCESS_INFORMATION pi_ = {};
    DWORD pid_ = 0;
    HWND main_ = nullptr;
};

}  // namespace designer
