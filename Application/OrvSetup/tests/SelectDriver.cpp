// Drives ORVSELECT.EXE as a user would, for the host-side scenarios: it starts
// the program, finds its windows, clicks with real input and reads controls.
// It also stands in for the designer's main window (class "ORVWIN_Main") and
// counts the printer-changed messages it receives, and adds and removes
// spooler printers. One command per line on stdin, one answer line on stdout.
#include <windows.h>
#include <winspool.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "OrvHandle.h"
#include "OrvTest.h"
#include "SpoolerPrinter.h"
#include "TestText.h"
#include "UiInput.h"
#include "orvutil.h"

namespace {

const UINT kPrinterChanged = 1236;
const DWORD kLongMs = 120000;
// A program starting on a busy machine may take a while to show a window.
const DWORD kFindMs = 30000;

using orvtest::Narrow;
using orvtest::Widen;

// Line breaks and tabs inside a text are written as \n, \r and \t.
std::string Escape(const std::wstring& w) {
    std::string out;
    for (char c : Narrow(w)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void Answer(const std::string& line) {
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// What a process shows instead of the window looked for: its visible
// top-level windows (class, title, first static text) and whether it ended.
std::string ShownWindows(HANDLE process, DWORD pid) {
    struct Ctx {
        DWORD pid;
        std::wstring out;
    } ctx = {pid, L""};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != c->pid || !IsWindowVisible(w)) return TRUE;
            wchar_t name[64] = {0}, text[256] = {0}, body[256] = {0};
            GetClassNameW(w, name, 64);
            GetWindowTextW(w, text, 256);
            GetWindowTextW(GetDlgItem(w, 0xFFFF), body, 256);
            c->out += L"[" + std::wstring(name) + L"|" + text + L"|" + body + L"]";
            return TRUE;
        },
        (LPARAM)&ctx);
    DWORD code = STILL_ACTIVE;
    if (process) GetExitCodeProcess(process, &code);
    std::string shown = Escape(ctx.out);
    return (shown.empty() ? std::string("no window") : shown) +
           (code == STILL_ACTIVE ? " running" : " exited=" + std::to_string(code));
}

// The designer's main window as seen by the printer selection program.
volatile LONG g_printerChanged = 0;

LRESULT CALLBACK PeerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPrinterChanged) {
        InterlockedIncrement(&g_printerChanged);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

DWORD WINAPI PeerThread(LPVOID ready) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ORVWIN_Main";
    RegisterClassW(&wc);
    CreateWindowExW(0, wc.lpszClassName, L"Designer stand-in", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                    wc.hInstance, nullptr);
    SetEvent((HANDLE)ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

std::wstring ItemText(HWND wnd, int id) {
    HWND target = id ? GetDlgItem(wnd, id) : wnd;
    if (!target) return L"<none>";
    wchar_t buf[2048] = {0};
    DWORD_PTR r = 0;
    SendMessageTimeoutW(target, WM_GETTEXT, 2048, (LPARAM)buf, SMTO_NORMAL, 5000, &r);
    return buf;
}

// The texts of a list or combo box, read one by one: Wine does not carry a
// search string to another process.
std::vector<std::wstring> Items(HWND control, UINT countMsg, UINT lengthMsg, UINT textMsg) {
    std::vector<std::wstring> items;
    LRESULT n = SendMessageW(control, countMsg, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t buf[512] = {0};
        if (SendMessageW(control, lengthMsg, i, 0) < 512) SendMessageW(control, textMsg, i, (LPARAM)buf);
        items.push_back(buf);
    }
    return items;
}

std::vector<std::wstring> ListLines(HWND wnd, int id) {
    return Items(GetDlgItem(wnd, id), LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

std::vector<std::wstring> ComboItems(HWND combo) { return Items(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT); }

// Opens a drop-down list with a click and clicks its item `index` in the
// list window, which belongs to the program (not to this one).
bool ChooseItem(DWORD pid, HWND combo, int index) {
    ui::Click(combo);
    HWND list = nullptr;
    if (!ui::WaitFor([&] { return (list = ui::FindProcessWindow(pid, nullptr, L"ComboLBox")) != nullptr; }, kFindMs))
        return false;
    return ui::ClickListItem(list, index, combo) &&
           ui::WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index && !IsWindowVisible(list); });
}

// Starts ORVSELECT.EXE of the folder with the arguments.
bool StartProgram(const std::wstring& folder, const std::wstring& args, PROCESS_INFORMATION* pi, DWORD* error) {
    std::wstring cmdLine = L"\"" + folder + L"ORVSELECT.EXE\"" + (args.empty() ? L"" : L" " + args);
    return orvtest::StartProcess(nullptr, cmdLine, folder.c_str(), pi, error);
}

std::vector<std::wstring> Split(const std::wstring& s, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t i; (i = s.find(sep, start)) != std::wstring::npos; start = i + 1)
        parts.push_back(s.substr(start, i - start));
    parts.push_back(s.substr(start));
    return parts;
}

}  // namespace

int wmain() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);

    orv::UniqueKernel process;
    DWORD pid = 0;
    HWND current = nullptr;
    char raw[4096];
    while (fgets(raw, sizeof raw, stdin)) {
        std::string line(raw);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::wstring w = Widen(line);
        size_t space = w.find(L' ');
        std::wstring cmd = w.substr(0, space), rest = space == std::wstring::npos ? L"" : w.substr(space + 1);

        if (cmd == L"quit") {
            Answer("bye");
            break;
        } else if (cmd == L"peer") {
            orv::UniqueKernel ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            CloseHandle(CreateThread(nullptr, 0, PeerThread, ready.get(), 0, nullptr));
            WaitForSingleObject(ready.get(), 10000);
            Answer("ok");
        } else if (cmd == L"peercount") {
            Answer("count=" + std::to_string(g_printerChanged));
        } else if (cmd == L"start") {
            PROCESS_INFORMATION pi = {};
            DWORD error = 0;
            if (!StartProgram(folder, rest, &pi, &error)) {
                Answer("error=" + std::to_string(error));
                continue;
            }
            CloseHandle(pi.hThread);
            process.reset(pi.hProcess);
            pid = pi.dwProcessId;
            current = nullptr;
            Answer("pid=" + std::to_string(pid));
        } else if (cmd == L"run") {  // run <args>: another start, waited for
            PROCESS_INFORMATION pi = {};
            DWORD code = 0;
            DWORD error = 0;
            if (!StartProgram(folder, rest, &pi, &error)) {
                Answer("error=" + std::to_string(error));
                continue;
            }
            orv::UniqueKernel other(pi.hProcess), thread(pi.hThread);
            if (WaitForSingleObject(other.get(), kFindMs) == WAIT_OBJECT_0 && GetExitCodeProcess(other.get(), &code))
                Answer("exit=" + std::to_string(code));
            else
                Answer("exit=running");
        } else if (cmd == L"exit") {
            DWORD ms = rest.empty() ? 10000 : (DWORD)_wtoi(rest.c_str());
            DWORD code = 0;
            if (process && WaitForSingleObject(process.get(), ms) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(process.get(), &code))
                Answer("exit=" + std::to_string(code));
            else
                Answer("exit=running");
        } else if (cmd == L"find") {  // find <class or -> <title or ->
            std::vector<std::wstring> parts = Split(rest, L' ');
            std::wstring cls = parts[0];
            std::wstring title = rest.size() > cls.size() + 1 ? rest.substr(cls.size() + 1) : L"-";
            HWND found = nullptr;
            ui::WaitFor(
                [&] {
                    return (found = ui::FindProcessWindow(pid, title == L"-" ? nullptr : title.c_str(),
                                                          cls == L"-" ? nullptr : cls.c_str())) != nullptr;
                },
                kFindMs);
            if (found) {
                // Clicks count only once the program waits for input.
                if (process) WaitForInputIdle(process.get(), 5000);
                current = found;
                SetWindowPos(found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                SetForegroundWindow(found);
                Answer("ok");
            } else {
                Answer("none " + ShownWindows(process.get(), pid));
            }
        } else if (cmd == L"gone") {  // the current window is closed
            Answer(ui::WaitFor([&] { return !IsWindow(current) || !IsWindowVisible(current); }, kFindMs) ? "ok"
                                                                                                         : "visible");
        } else if (cmd == L"click") {
            HWND dialog = current;
            // A window just made is mapped on the display a little later; a
            // click before that lands on the window below.
            ui::Sync(dialog, kLongMs);
            Sleep(150);
            ui::ClickItem(dialog, _wtoi(rest.c_str()));
            if (IsWindow(dialog)) ui::Sync(dialog, kLongMs);
            Answer("ok");
        } else if (cmd == L"settle") {
            ui::Sync(current, kLongMs);
            Answer("ok");
        } else if (cmd == L"text") {
            Answer("text=" + Escape(ItemText(current, _wtoi(rest.c_str()))));
        } else if (cmd == L"settext") {  // settext <id> <text>; id 0: the window's caption
            size_t sp = rest.find(L' ');
            int id = _wtoi(rest.substr(0, sp).c_str());
            std::wstring text = sp == std::wstring::npos ? L"" : rest.substr(sp + 1);
            HWND target = id ? GetDlgItem(current, id) : current;
            DWORD_PTR r = 0;
            SendMessageTimeoutW(target, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_NORMAL, 5000, &r);
            Answer("ok");
        } else if (cmd == L"kill") {  // ends the program started last, when it still runs
            if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.get(), 99);
                WaitForSingleObject(process.get(), 10000);
                Answer("killed");
            } else {
                Answer("ok");
            }
        } else if (cmd == L"list") {
            std::wstring joined;
            std::vector<std::wstring> lines = ListLines(current, _wtoi(rest.c_str()));
            for (size_t i = 0; i < lines.size(); ++i) joined += (i ? L"\x1f" : L"") + lines[i];
            Answer("list=" + Escape(joined));
        } else if (cmd == L"waitlast") {  // waitlast <id> <ms> <text>
            std::vector<std::wstring> parts = Split(rest, L' ');
            int id = _wtoi(parts[0].c_str());
            DWORD ms = parts.size() > 1 ? (DWORD)_wtoi(parts[1].c_str()) : 10000;
            size_t skip = parts[0].size() + 1 + (parts.size() > 1 ? parts[1].size() + 1 : 0);
            std::wstring want = rest.size() > skip ? rest.substr(skip) : L"";
            bool ok = ui::WaitFor(
                [&] {
                    std::vector<std::wstring> lines = ListLines(current, id);
                    return !lines.empty() && lines.back() == want;
                },
                ms);
            Answer(ok ? "ok" : "timeout");
        } else if (cmd == L"answers") {  // answers <ms>: the window answers a message within ms
            DWORD_PTR r = 0;
            DWORD start = GetTickCount();
            bool answered = SendMessageTimeoutW(current, WM_NULL, 0, 0, SMTO_NORMAL, (UINT)_wtoi(rest.c_str()), &r) != 0;
            Answer(answered ? "ms=" + std::to_string(GetTickCount() - start) : std::string("no"));
        } else if (cmd == L"checked") {
            Answer(IsDlgButtonChecked(current, _wtoi(rest.c_str())) == BST_CHECKED ? "1" : "0");
        } else if (cmd == L"enabled") {
            Answer(IsWindowEnabled(GetDlgItem(current, _wtoi(rest.c_str()))) ? "1" : "0");
        } else if (cmd == L"post") {  // post <message> <wParam>
            std::vector<std::wstring> parts = Split(rest, L' ');
            PostMessageW(current, (UINT)_wtoi(parts[0].c_str()), parts.size() > 1 ? _wtoi(parts[1].c_str()) : 0, 0);
            Answer("ok");
        } else if (cmd == L"show") {
            ShowWindow(current, _wtoi(rest.c_str()));
            Answer("ok");
        } else if (cmd == L"iconic") {
            Answer(IsIconic(current) ? "1" : "0");
        } else if (cmd == L"combo") {  // the items of a combo box
            std::vector<std::wstring> items = ComboItems(GetDlgItem(current, _wtoi(rest.c_str())));
            std::wstring joined;
            for (size_t i = 0; i < items.size(); ++i) joined += (i ? L"\x1f" : L"") + items[i];
            Answer("items=" + Escape(joined));
        } else if (cmd == L"choose") {  // choose <combo id> <item text>
            size_t sp = rest.find(L' ');
            HWND combo = GetDlgItem(current, _wtoi(rest.substr(0, sp).c_str()));
            std::wstring item = sp == std::wstring::npos ? L"" : rest.substr(sp + 1);
            std::vector<std::wstring> items = ComboItems(combo);
            int index = -1;
            for (size_t i = 0; i < items.size() && index < 0; ++i)
                if (items[i] == item) index = (int)i;
            Answer(index >= 0 && ChooseItem(pid, combo, index) ? "ok" : "missing");
        } else if (cmd == L"addprinter") {  // addprinter <name> TAB <driver> TAB <port>
            std::vector<std::wstring> parts = Split(rest, L'\t');
            bool ok = parts.size() == 3 && orvtest::AddSpoolerPrinter(parts[0], parts[1], parts[2]);
            Answer(ok ? "ok" : "error=" + std::to_string(GetLastError()));
        } else if (cmd == L"delprinter") {
            Answer(orvtest::DeleteSpoolerPrinter(rest) ? "ok" : "error=" + std::to_string(GetLastError()));
        } else if (cmd == L"configpath") {  // the configuration file the support library uses
            wchar_t path[ORV_MAX_PATH];
            GetPrivateDataPath(path, XMLCONFIG_FILE);
            if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) GetPublicDataPath(path, XMLCONFIG_FILE);
            Answer("path=" + Escape(path));
        } else if (cmd == L"setenv") {  // setenv <name> <value>: for the programs started after
            size_t sp = rest.find(L' ');
            SetEnvironmentVariableW(rest.substr(0, sp).c_str(),
                                    sp == std::wstring::npos ? nullptr : rest.substr(sp + 1).c_str());
            Answer("ok");
        } else if (cmd == L"computername") {
            wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
            DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
            Answer(GetComputerNameW(name, &size) ? "name=" + Escape(name) : "error");
        } else {
            Answer("unknown command");
        }
    }
    return 0;
}
