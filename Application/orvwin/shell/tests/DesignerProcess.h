// ORVWIN.EXE run by a test as a user starts it, what an installer leaves for
// it, and the text of its label read back the way a user copies it.
#pragma once
#include <windows.h>

#include <string>

#include "../../document/CommandIds.h"  // the programs driving the designer have no path to it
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
    return orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"designer_setup_testtool.exe\"" +
                               (printer ? L"" : L" 8 COM1")) == 0;
}

// A visible dialog of the process other than besides (so a message box over
// a wizard). Unlike ui::FindProcessWindow it reads no window's title, so it
// also works while this process's own thread waits in a DDE transaction (a
// title read of its windows would wait for that thread).
inline HWND Dialog(DWORD pid, HWND besides = nullptr) {
    struct Ctx {
        DWORD pid;
        HWND besides, found;
    } ctx = {pid, besides, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t name[16] = {};
            if (w == c->besides || owner != c->pid || !IsWindowVisible(w) || !GetClassNameW(w, name, 16) ||
                wcscmp(name, L"#32770") != 0)
                return TRUE;
            c->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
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
        std::wstring cmd =
            L"\"" + (folder.empty() ? orvtest::ProgramDir() : folder) + L"ORVWIN.EXE\" /NOSPLASH " + args;
        STARTUPINFOW si = {sizeof si};
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return false;
        return Attach(pi_.dwProcessId);
    }
    // A designer started by someone else (the capture library).
    bool Attach(DWORD pid) {
        pid_ = pid;
        return ui::WaitFor([&] { return (main_ = ui::FindProcessWindow(pid, nullptr, L"ORVWIN_Main")) != nullptr; },
                           30000);
    }
    HWND Main() const { return main_; }
    DWORD Id() const { return pid_; }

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

    // Closes the designer; a question whether to save the label is answered No.
    bool Close() {
        if (!pid_) return true;
        HANDLE process = pi_.hProcess ? pi_.hProcess : OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid_);
        if (main_ && IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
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
    PROCESS_INFORMATION pi_ = {};
    DWORD pid_ = 0;
    HWND main_ = nullptr;
};

}  // namespace designer
