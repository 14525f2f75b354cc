// Test tool: hands print jobs to the print manager as the designer does (a
// DDE poke) or by WM_COPYDATA, and drives the running program.
//
//   PMSEND [--dde | --copydata] [--port P] [--model M] [--speed I] [--handshake H]
//          [--copies N] [--name S] [--desc S] [--pbm FILE] [--stream-out FILE]
//          [--raw FILE] [--cut N] [--nsize N] [--cbdata N] [--fill-name] [--count N]
//          [--vary] [--stream-dir DIR] [--pace MS] [--code CODE] [--lang LANG]
//   PMSEND --set-int KEY NAME VALUE       configuration value (default file)
//   PMSEND --set-string KEY NAME VALUE    configuration text (default file)
//   PMSEND --wait-service SECONDS         waits until the DDE service answers
//   PMSEND --end-session-on-line          ends the session once a line is read
//   PMSEND --close                        WM_CLOSE to the print manager
//   PMSEND --error-box                    prints the text of a shown error box
//   PMSEND --error-boxes                  every shown box's text, one a line
//   PMSEND --box-place                    that box's owner (owned, unowned,
//                                         other), whether it stands above the
//                                         main window, and whether the main
//                                         window is enabled
//   PMSEND --press-box BUTTON             clicks a button of a message box
//   PMSEND --click-box BUTTON             the same with the mouse, until the
//                                         box has gone
//   PMSEND --hold-mutex MS                holds the print manager's mutex for MS
//                                         milliseconds with no window or DDE
//                                         service, as a print manager that is
//                                         ending does; prints "held" once held
//   PMSEND --slow-server MS               stands in for a print manager that
//                                         takes each job MS milliseconds after
//                                         it came (its mutex and DDE service;
//                                         "ready", then "poke" a job); ends a
//                                         second after the first job
//   PMSEND --show                         restores the window and brings it forward
//   PMSEND --click-row N                  clicks row N of the shown queue's list
//   PMSEND --menu LETTER                  the Queue menu by keys: Alt+Q, then LETTER
//   PMSEND --rows                         one line per row: name, copies, state
//                                         (exit code 6: no queue shown)
//   PMSEND --row-count                    the number of rows (exit code 6 too)
//   PMSEND --end-session                  the session ends (log-off), as the
//                                         system tells a program: query, then
//                                         the end; prints the query's answer
//   PMSEND --end-session-within MS        the same, and a program still busy
//                                         with the end after MS is ended, as
//                                         the system does after its grace time
//   PMSEND --serve                        the command lines above, one per input
//                                         line (ServeLines.h)
//
// With --count N the jobs go out on one conversation; --vary makes each job
// distinct (its name and one row of dots carry its number), --stream-dir
// keeps each job's printer data as jobNNNN.bin, and a line per poke reports
// "poke N status 0xSSSS ack|refused|failed MS" (the status word decides).
// --lang adds the spare bytes behind the data naming the sender's language,
// as the designer does.
//
// Exit codes: 0 every job was acknowledged, 3 one was refused, 7 one was not
// answered in time (none refused), 2 no conversation, 4 bad arguments or
// input, 5 no window.
#include <windows.h>
#include <ddeml.h>
#include <stdio.h>
#include <string>
#include <vector>
#include <commctrl.h>
#include "PrintBitmap.h"
#include "PrintStream.h"
#include "ServeLines.h"
#include "TestText.h"
#include "UiInput.h"

namespace {

std::vector<unsigned char> ReadAll(const wchar_t* path) {
    std::vector<unsigned char> data;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return data;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    data.resize(size);
    if (size) ReadFile(h, data.data(), size, &got, nullptr);
    data.resize(got);
    CloseHandle(h);
    return data;
}

bool WriteAll(const wchar_t* path, const void* data, size_t size) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    WriteFile(h, data, (DWORD)size, &put, nullptr);
    CloseHandle(h);
    return put == size;
}

// P4 PBM: 1 bits are black, which are the printer's dots.
bool ReadPbm(const wchar_t* path, std::vector<uint8_t>* bits, int* w, int* h) {
    std::vector<unsigned char> f = ReadAll(path);
    std::string s(f.begin(), f.end());
    if (s.compare(0, 2, "P4") != 0) return false;
    size_t pos = 2;
    int values[2], n = 0;
    while (n < 2 && pos < s.size()) {
        while (pos < s.size() && (isspace((unsigned char)s[pos]) || s[pos] == '#')) {
            if (s[pos] == '#')
                while (pos < s.size() && s[pos] != '\n') ++pos;
            else
                ++pos;
        }
        values[n++] = atoi(s.c_str() + pos);
        while (pos < s.size() && isdigit((unsigned char)s[pos])) ++pos;
    }
    ++pos;
    *w = values[0];
    *h = values[1];
    size_t need = (size_t)((*w + 7) / 8) * *h;
    if (n < 2 || f.size() < pos + need) return false;
    bits->assign(f.begin() + pos, f.begin() + pos + need);
    return true;
}

HWND FindManager(DWORD ms) {
    for (DWORD waited = 0;; waited += 50) {
        HWND w = FindWindowW(L"ORV Print Manager", nullptr);
        if (w || waited >= ms) return w;
        Sleep(50);
    }
}

HDDEDATA CALLBACK Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// The slow print manager's answer time and what it has taken.
DWORD g_slowMs;
int g_slowPokes;

HDDEDATA CALLBACK SlowServer(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    if (type == XTYP_CONNECT) return (HDDEDATA)TRUE;
    if (type != XTYP_POKE) return nullptr;
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "poke\n", 5, &put, nullptr);
    Sleep(g_slowMs);  // taken, late
    ++g_slowPokes;
    return (HDDEDATA)(uintptr_t)DDE_FACK;
}

// A conversation with the print manager's service, tried until `ms` passed.
HCONV Connect(DWORD inst, HSZ service, HSZ topic, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        HCONV conv = DdeConnect(inst, service, topic, nullptr);
        if (conv || GetTickCount() - start >= ms) return conv;
        Sleep(50);
    }
}

struct ErrorBoxSearch {
    DWORD pid;
    std::wstring text;
    HWND box;
    bool all;  // every box's text, one a line
};

BOOL CALLBACK FindErrorBox(HWND w, LPARAM lp) {
    ErrorBoxSearch* s = (ErrorBoxSearch*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
    HWND text = GetDlgItem(w, 101);
    if (!text) text = GetDlgItem(w, 0xFFFF);  // a message box's text
    wchar_t buf[512] = {};
    if (text && GetWindowTextW(text, buf, 511) && buf[0]) {
        if (!s->all) {
            s->text = buf;
            s->box = w;
            return FALSE;
        }
        for (wchar_t* p = buf; *p; ++p)
            if (*p == L'\r' || *p == L'\n') *p = L' ';
        s->text += std::wstring(buf) + L"\n";
    }
    return TRUE;
}

struct PressSearch {
    DWORD pid;
    int button;
    bool pressed;
    HWND box;  // found and left to the caller to click (nothing posted)
    bool find;
};

BOOL CALLBACK PressBox(HWND w, LPARAM lp) {
    PressSearch* s = (PressSearch*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[16];
    if (pid != s->pid || !IsWindowVisible(w) || !GetClassNameW(w, cls, 16) || wcscmp(cls, L"#32770") != 0) return TRUE;
    if (!GetDlgItem(w, s->button)) return TRUE;
    if (s->find) {
        s->box = w;
        return FALSE;
    }
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(s->button, BN_CLICKED), (LPARAM)GetDlgItem(w, s->button));
    s->pressed = true;
    return FALSE;
}

DWORD ManagerPid() {
    HWND w = FindManager(5000);
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

// The list of the shown queue: the visible list view of the main window.
HWND ShownList(HWND manager) {
    for (HWND w = GetWindow(manager, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (wcscmp(cls, WC_LISTVIEWW) == 0 && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// Memory in the print manager's process for the list view's answers.
class Remote {
public:
    Remote(HWND w, SIZE_T size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~Remote() {
        if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    BYTE* At() const { return static_cast<BYTE*>(at_); }
    bool Put(SIZE_T offset, const void* data, SIZE_T n) {
        return at_ && WriteProcessMemory(process_, At() + offset, data, n, nullptr);
    }
    bool Get(SIZE_T offset, void* data, SIZE_T n) {
        return at_ && ReadProcessMemory(process_, At() + offset, data, n, nullptr);
    }

private:
    HANDLE process_ = nullptr;
    void* at_ = nullptr;
    SIZE_T size_;
};

std::wstring RowText(HWND list, int row, int column) {
    Remote mem(list, sizeof(LVITEMW) + 512 * sizeof(wchar_t));
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(mem.At() + sizeof(LVITEMW));
    item.cchTextMax = 511;
    wchar_t text[512] = {};
    if (!mem.Put(0, &item, sizeof item) || !mem.Put(sizeof item, text, sizeof text)) return std::wstring();
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(mem.At()));
    mem.Get(sizeof item, text, sizeof text);
    text[511] = 0;
    return text;
}

bool RowRect(HWND list, int row, RECT* rc) {
    Remote mem(list, sizeof(RECT));
    RECT r = {LVIR_LABEL, 0, 0, 0};
    if (!mem.Put(0, &r, sizeof r) || !SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(mem.At())))
        return false;
    mem.Get(0, rc, sizeof *rc);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(rc), 2);
    return true;
}

void PrintUtf8(const std::wstring& text) {
    const std::string u = orvtest::Narrow(text);
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), u.data(), (DWORD)u.size(), &put, nullptr);
}

// Whether a menu of the print manager is open.
bool MenuOpen(DWORD pid) { return ui::FindProcessWindow(pid, nullptr, L"#32768") != nullptr; }

struct JobSpec {
    std::wstring port, name, desc, code = L"S62029", language;
    int model = 16, speed = 0, handshake = 1, copies = 1;
    long long nsize = -1, cbdata = -1;
    bool fillName = false;
    std::vector<uint8_t> bits;
    int w = 0, h = 0;
};

// The poked block of one job: the record, 24 zero bytes, the printer data.
// Job number n > 0 writes n into the second row of dots and the name, so
// every job of a burst is told apart at the port.
bool BuildBlock(const JobSpec& spec, int n, std::vector<unsigned char>* block, std::vector<unsigned char>* data) {
    PRINT_INFO pi = {};
    pi.nSize = PRINT_INFO_SIZE;
    std::wstring name = spec.name;
    if (n > 0) name += L" " + std::to_wstring(n);
    wcsncpy(pi.szName, name.c_str(), 51);
    if (spec.fillName)
        for (int k = 0; k < 52; ++k) pi.szName[k] = L'N';
    pi.nCopies = spec.copies;
    pi.flags = PI_PORTRAIT;
    wcsncpy(pi.ld.szLabelTypeCode, spec.code.c_str(), 19);
    wcsncpy(pi.ld.szDesc, spec.desc.c_str(), 83);
    pi.ps.nPrinterType = spec.model;
    pi.ps.nHeadWidth = spec.w;
    pi.ps.nDotsPerMetre = 8000;
    pi.ps.nBaudRate = spec.speed;
    pi.ps.nHandshake = spec.handshake;
    wcsncpy(pi.ps.szPort, spec.port.c_str(), 127);
    std::vector<uint8_t> bits = spec.bits;
    int stride = (spec.w + 7) / 8;
    if (n > 0 && spec.h > 1)
        for (int k = 0; k < stride && k < 4; ++k) bits[stride + k] = (uint8_t)(n >> (8 * k));
    PrintDots dots = {bits.data(), spec.w, spec.h, stride};
    HGLOBAL stream = BuildPrintStream(&pi, dots);
    if (!stream) {
        fwprintf(stderr, L"conversion failed: %d\n", pi.nErrorCode);
        return false;
    }
    const unsigned char* p = (const unsigned char*)GlobalLock(stream);
    data->assign(p, p + pi.cbData);
    GlobalUnlock(stream);
    GlobalFree(stream);
    if (spec.nsize >= 0) pi.nSize = (uint32_t)spec.nsize;
    if (spec.cbdata >= 0) pi.cbData = (uint32_t)spec.cbdata;
    block->resize(sizeof pi + 24 + data->size() + (spec.language.empty() ? 0 : 4));
    memset(block->data(), 0, block->size());
    memcpy(block->data(), &pi, sizeof pi);
    memcpy(block->data() + sizeof pi + 24, data->data(), data->size());
    for (size_t k = 0; k < spec.language.size() && k < 3; ++k)
        (*block)[sizeof pi + 24 + data->size() + k] = (unsigned char)spec.language[k];
    return true;
}

int Command(int argc, wchar_t** argv) {
    std::wstring via = L"dde", pbm, streamOut, raw, streamDir;
    JobSpec spec;
    spec.port = L"COM11";
    spec.name = L"Job";
    spec.desc = L"Test label 62 x 29 mm";
    int cut = -1, count = 1, pace = 0, waitService = -1;
    bool vary = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : L""; };
        if (a == L"--dde")
            via = L"dde";
        else if (a == L"--copydata")
            via = L"copydata";
        else if (a == L"--port")
            spec.port = next();
        else if (a == L"--model")
            spec.model = (int)wcstol(next(), nullptr, 0);
        else if (a == L"--speed")
            spec.speed = _wtoi(next());
        else if (a == L"--handshake")
            spec.handshake = _wtoi(next());
        else if (a == L"--copies")
            spec.copies = _wtoi(next());
        else if (a == L"--name")
            spec.name = next();
        else if (a == L"--desc")
            spec.desc = next();
        else if (a == L"--code")
            spec.code = next();
        else if (a == L"--lang")
            spec.language = next();
        else if (a == L"--pbm")
            pbm = next();
        else if (a == L"--stream-out")
            streamOut = next();
        else if (a == L"--raw")
            raw = next();
        else if (a == L"--cut")
            cut = _wtoi(next());
        else if (a == L"--nsize")
            spec.nsize = _wtoi(next());
        else if (a == L"--cbdata")
            spec.cbdata = _wtoi(next());
        else if (a == L"--fill-name")
            spec.fillName = true;
        else if (a == L"--count")
            count = _wtoi(next());
        else if (a == L"--vary")
            vary = true;
        else if (a == L"--stream-dir")
            streamDir = next();
        else if (a == L"--pace")
            pace = _wtoi(next());
        else if (a == L"--wait-service")
            waitService = _wtoi(next());
        else if (a == L"--set-int" && i + 3 < argc) {
            return SetKdiConfigInt(nullptr, argv[i + 1], argv[i + 2], _wtoi(argv[i + 3])) ? 0 : 4;
        } else if (a == L"--set-string" && i + 3 < argc) {
            return SetKdiConfigString(nullptr, argv[i + 1], argv[i + 2], argv[i + 3]) ? 0 : 4;
        } else if (a == L"--end-session" || a == L"--end-session-within" || a == L"--end-session-on-line") {
            // --end-session-within MS: a program that has not handled the
            // end within MS is ended, as the system does at its grace time.
            // --end-session-on-line: the same at once when a line comes in
            // (the program found and this one started beforehand).
            const DWORD grace = a == L"--end-session-within" ? (DWORD)_wtoi(next()) : 20000;
            HWND w = FindManager(5000);
            if (!w) return 5;
            if (a == L"--end-session-on-line") {
                PrintUtf8(L"ready\n");
                char c = 0;
                DWORD got = 0;
                HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
                while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {}
            }
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            DWORD_PTR agreed = 0, done = 0;
            // The system waits for a busy program's answer (the user sees it
            // named as holding the end up); a loaded machine's program is
            // slow, not hung: only half a minute without an answer is told.
            if (!SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &agreed)) {
                fwprintf(stderr, L"the end of the session was not answered within 30 s (error %lu)\n", GetLastError());
                if (process) CloseHandle(process);
                return 3;
            }
            PrintUtf8(agreed ? L"agreed\n" : L"refused\n");
            int rc = 3;
            // The system ends the process once this returns.
            if (agreed && SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, grace, &done)) {
                rc = 0;
            } else if (agreed && process && grace < 20000) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, 10000);
                PrintUtf8(L"ended by the system\n");
                rc = 0;
            }
            if (process) CloseHandle(process);
            return rc;
        } else if (a == L"--string" && i + 1 < argc) {
            // A text of the language module, formatted with one argument.
            HMODULE lang = LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (!lang) return 5;
            SetResourceModule(lang);
            int id = _wtoi(argv[i + 1]);
            const wchar_t* text = i + 2 < argc ? GetFormattedResourceString(id, argv[i + 2]) : GetResourceString(id);
            PrintUtf8(text);
            return 0;
        } else if (a == L"--close") {
            HWND w = FindManager(500);
            if (!w) return 5;
            PostMessageW(w, WM_CLOSE, 0, 0);
            return 0;
        } else if (a == L"--error-box" || a == L"--error-boxes") {
            ErrorBoxSearch s = {ManagerPid(), L"", nullptr, a == L"--error-boxes"};
            if (!s.pid) return 5;
            EnumWindows(FindErrorBox, (LPARAM)&s);
            if (s.text.empty()) return 5;
            PrintUtf8(s.text);
            return 0;
        } else if (a == L"--box-place") {
            // Where the shown box stands: its owner, whether it is above the
            // main window in the z-order, and whether the main window takes
            // input meanwhile.
            HWND w = FindManager(5000);
            ErrorBoxSearch s = {ManagerPid(), L"", nullptr, false};
            if (!w || !s.pid) return 5;
            EnumWindows(FindErrorBox, (LPARAM)&s);
            if (!s.box) return 5;
            const HWND owner = GetWindow(s.box, GW_OWNER);
            bool above = false;
            for (HWND h = GetWindow(w, GW_HWNDPREV); h && !above; h = GetWindow(h, GW_HWNDPREV)) above = h == s.box;
            PrintUtf8(std::wstring(owner == w ? L"owned" : owner ? L"other" : L"unowned") +
                      (above ? L" above" : L" below") + (IsWindowEnabled(w) ? L" enabled\n" : L" disabled\n"));
            return 0;
        } else if (a == L"--hold-mutex") {
            const DWORD ms = static_cast<DWORD>(_wtoi(next()));
            HANDLE mutex = CreateMutexW(nullptr, TRUE, L"OrvPmMutex");
            if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 5;
            DWORD put = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &put, nullptr);
            Sleep(ms);
            return 0;  // ends holding it: the system frees it with the process
        } else if (a == L"--slow-server") {
            g_slowMs = static_cast<DWORD>(_wtoi(next()));
            HANDLE mutex = CreateMutexW(nullptr, TRUE, L"OrvPmMutex");
            if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 5;
            DWORD inst = 0;
            if (DdeInitializeW(&inst, SlowServer, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR)
                return 2;
            HSZ service = DdeCreateStringHandleW(inst, L"OrvPrint", CP_WINUNICODE);
            if (!DdeNameService(inst, service, nullptr, DNS_REGISTER)) return 2;
            DWORD put = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &put, nullptr);
            DWORD answered = 0;
            MSG msg;
            while (!answered || GetTickCount() - answered < 1000) {
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                if (g_slowPokes && !answered) answered = GetTickCount();
                Sleep(10);
            }
            DdeNameService(inst, service, nullptr, DNS_UNREGISTER);
            DdeFreeStringHandle(inst, service);
            DdeUninitialize(inst);
            CloseHandle(mutex);
            return 0;
        } else if (a == L"--show") {
            HWND w = FindManager(5000);
            if (!w) return 5;
            ShowWindow(w, SW_RESTORE);
            return ui::Foreground(w, 5000) ? 0 : 5;
        } else if (a == L"--click-row") {
            const int row = _wtoi(next());
            HWND w = FindManager(5000);
            HWND list = w ? ShownList(w) : nullptr;
            RECT rc;
            if (!list || !RowRect(list, row, &rc)) return 5;
            const POINT at = {rc.left + 8, (rc.top + rc.bottom) / 2};
            return ui::ClickScreenAndWait(
                       list, at, [&] { return SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == row; })
                       ? 0
                       : 5;
        } else if (a == L"--menu") {
            const std::wstring letter = next();
            HWND w = FindManager(5000);
            DWORD pid = ManagerPid();
            if (!w || letter.empty() || !ui::Foreground(w, 5000)) return 5;
            // Alt+Q opens the Queue menu; the item's letter chooses it. A
            // greyed item is not chosen: the menu is closed again.
            if (!ui::Act([&] { ui::Key(w, 'Q', {VK_MENU}); }, [&] { return MenuOpen(pid); })) return 5;
            ui::Key(w, static_cast<WORD>(towupper(letter[0])));
            if (ui::WaitFor([&] { return !MenuOpen(pid); }, 2000)) return 0;
            // Escape closes the menu, a second one leaves the menu bar.
            ui::Key(w, VK_ESCAPE);
            const bool closed = ui::WaitFor([&] { return !MenuOpen(pid); });
            ui::Key(w, VK_ESCAPE);
            return closed ? 3 : 5;
        } else if (a == L"--rows" || a == L"--row-count") {
            HWND w = FindManager(5000);
            if (!w) return 5;
            HWND list = ShownList(w);
            if (!list) return 6;
            const int n = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
            if (a == L"--row-count") {
                PrintUtf8(std::to_wstring(n) + L"\n");
                return 0;
            }
            std::wstring out;
            for (int row = 0; row < n; ++row)
                out += RowText(list, row, 0) + L"\t" + RowText(list, row, 1) + L"\t" + RowText(list, row, 2) + L"\n";
            // A program that ended while its rows were read (its idle exit)
            // shows no queue: the cells read from a list being destroyed are
            // empty, not the rows it showed.
            if (!IsWindow(list)) return 6;
            PrintUtf8(out);
            return 0;
        } else if (a == L"--press-box") {
            PressSearch s = {ManagerPid(), _wtoi(next()), false, nullptr, false};
            if (!s.pid) return 5;
            EnumWindows(PressBox, (LPARAM)&s);
            return s.pressed ? 0 : 5;
        } else if (a == L"--click-box") {
            // The user's click on the button, until the box has gone.
            PressSearch s = {ManagerPid(), _wtoi(next()), false, nullptr, true};
            if (!s.pid) return 5;
            EnumWindows(PressBox, (LPARAM)&s);
            if (!s.box) return 5;
            const HWND box = s.box;
            return ui::ClickAndWait(GetDlgItem(box, s.button), [&] { return !IsWindow(box) || !IsWindowVisible(box); })
                       ? 0
                       : 3;
        } else {
            fwprintf(stderr, L"unknown argument %ls\n", a.c_str());
            return 4;
        }
    }

    std::vector<unsigned char> block, data;
    if (waitService >= 0) {
        // Only the conversation is wanted.
    } else if (!raw.empty()) {
        block = ReadAll(raw.c_str());
    } else {
        if (pbm.empty() || !ReadPbm(pbm.c_str(), &spec.bits, &spec.w, &spec.h)) {
            fwprintf(stderr, L"no label bitmap\n");
            return 4;
        }
        if (!BuildBlock(spec, 0, &block, &data)) return 4;
        if (!streamOut.empty()) WriteAll(streamOut.c_str(), data.data(), data.size());
    }
    if (cut >= 0 && (size_t)cut < block.size()) block.resize(cut);

    if (via == L"copydata") {
        HWND w = FindManager(10000);
        if (!w) return 5;
        COPYDATASTRUCT cd = {2, (DWORD)block.size(), block.data()};
        for (int k = 0; k < count; ++k) SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cd);
        return 0;
    }

    DWORD inst = 0;
    if (DdeInitializeW(&inst, Callback, APPCLASS_STANDARD | APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 2;
    HSZ service = DdeCreateStringHandleW(inst, L"OrvPrint", CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(inst, L"PrintLabel", CP_WINUNICODE);
    HSZ item = DdeCreateStringHandleW(inst, L"PrintInfo", CP_WINUNICODE);
    // Callers that start the print manager wait for its service first
    // (--wait-service); a job finds it at once or within a grace. The grace
    // is long: a manager busy on its port (a speed search at 9600 baud)
    // answers no connect until it is done, more so on a loaded machine.
    HCONV conv = Connect(inst, service, topic, waitService >= 0 ? (DWORD)waitService * 1000 : 20000);
    int rc = 2;
    if (conv && waitService >= 0) {
        rc = 0;
    } else if (conv) {
        UINT format = RegisterClipboardFormatW(L"OrvPrintInfo");
        DWORD start = GetTickCount();
        rc = 0;
        int acked = 0, unanswered = 0;
        bool refused = false, noAnswer = false;
        for (int k = 1; k <= count && unanswered < 3; ++k) {
            if (vary && !BuildBlock(spec, k, &block, &data)) return 4;
            if (!streamDir.empty()) {
                wchar_t file[MAX_PATH];
                _snwprintf(file, MAX_PATH, L"%ls\\job%04d.bin", streamDir.c_str(), k);
                file[MAX_PATH - 1] = 0;
                WriteAll(file, data.data(), data.size());
            }
            DWORD status = 0, t0 = GetTickCount();
            HDDEDATA ok =
                DdeClientTransaction(block.data(), (DWORD)block.size(), conv, item, format, XTYP_POKE, 10000, &status);
            // The status word, not the return value, says whether the job was taken.
            const char* what = !ok ? "failed" : (status & DDE_FACK) ? "ack" : "refused";
            if (ok && (status & DDE_FACK))
                ++acked;
            else if (!ok && DdeGetLastError(inst) == DMLERR_POKEACKTIMEOUT)
                noAnswer = true;
            else
                refused = true;
            // A server that lets three pokes in a row time out has stopped.
            unanswered = ok ? 0 : unanswered + 1;
            if (count > 1) {
                printf("poke %d status 0x%04lx %s %lu\n", k, (unsigned long)status, what,
                       (unsigned long)(GetTickCount() - t0));
                fflush(stdout);
            }
            if (pace) Sleep(pace);
        }
        if (count > 1) printf("%d of %d acknowledged\n", acked, count);
        if (count > 1) {
            DWORD ms = GetTickCount() - start;
            printf("%d pokes in %lu ms: %.1f jobs per second\n", count, ms, ms ? count * 1000.0 / ms : 0.0);
        }
        rc = refused ? 3 : noAnswer ? 7 : 0;
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeFreeStringHandle(inst, item);
    DdeUninitialize(inst);
    return rc;
}

// Served commands each run on a thread of their own: the windows DDE makes
// for a conversation go with the thread. One left behind on the serving
// thread, which waits for its next line without handling messages, would
// hold every other program's DdeConnect (it asks each top-level window and
// waits for the answer).
struct ServedCommand {
    int argc;
    wchar_t** argv;
    int rc;
};

DWORD WINAPI RunServed(void* p) {
    ServedCommand* c = static_cast<ServedCommand*>(p);
    c->rc = Command(c->argc, c->argv);
    return 0;
}

int OnItsOwnThread(int argc, wchar_t** argv) {
    ServedCommand c = {argc, argv, 4};
    HANDLE thread = CreateThread(nullptr, 0, RunServed, &c, 0, nullptr);
    if (!thread) return Command(argc, argv);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return c.rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (argc == 2 && wcscmp(argv[1], L"--serve") == 0) return ServeLines(OnItsOwnThread);
    return Command(argc, argv);
}
