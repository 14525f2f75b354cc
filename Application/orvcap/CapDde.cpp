// The DDE client side of the capture library: one conversation with the
// designer's command server at a time, for the whole process.
#include "CapDde.h"
#include "OrvCap32.h"
#include "OrvFront.h"
#include "OrvStrings.h"
#include "orvutil.h"
#include <ddeml.h>
#include <algorithm>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this library's module

namespace {

// The library's one conversation. Callers run one capture at a time on one
// thread (the tray program's, or the Office host's).
struct Conversation {
    DWORD instance = 0;
    HCONV conv = nullptr;
    HSZ service = nullptr;
    HSZ topic = nullptr;
};
Conversation g_dde;
int g_lastResult = ORVCAP_RESULT_NO_DESIGNER;
bool g_busyWindow = false;  // the last refusal as busy came with a window of the designer's open

const int kStartTries = 100;
const DWORD kStartPollMs = 50;
// A started designer answers only once it has come up; on a loaded machine
// that takes longer than the tries alone allow.
const DWORD kStartIdleMs = 30000;
const DWORD kExecuteTimeoutMs = 1000;
const DWORD kAnswerMs = 1000;  // the designer's thread, to run at all
const DWORD kSettleMs = 200;   // then what its window system told it, to arrive
const DWORD kSettlePollMs = 20;

// Every notification is skipped; nothing reaches here but what the DDE
// library must ask a client.
HDDEDATA CALLBACK CaptureDdeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

void FreeNames() {
    if (g_dde.service) DdeFreeStringHandle(g_dde.instance, g_dde.service);
    if (g_dde.topic) DdeFreeStringHandle(g_dde.instance, g_dde.topic);
    g_dde.service = g_dde.topic = nullptr;
}

bool Connect() {
    g_dde.conv = DdeConnect(g_dde.instance, g_dde.service, g_dde.topic, nullptr);
    return g_dde.conv != nullptr;
}

// The designer's main window, by either class it may have.
HWND DesignerWindow() {
    HWND designer = FindWindowW(L"ORVWIN_Main", nullptr);
    return designer ? designer : FindWindowW(L"ORVW", nullptr);
}

// Whether the designer keeps itself busy with a window the user can close:
// a dialog or box up over it (the grid a client opened among them), an
// open menu, or a drag holding the mouse. Otherwise another program holds
// it: another client's command or conversation, a program its print waits
// for.
bool DesignerWindowOpen() {
    HWND designer = DesignerWindow();
    if (!designer) return false;
    HWND working = orv::WorkingWindowOf(designer);
    if (working && working != designer) return true;
    const DWORD thread = GetWindowThreadProcessId(designer, nullptr);
    GUITHREADINFO info = {sizeof info};
    if (GetGUIThreadInfo(thread, &info) && (info.hwndCapture || (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE))))
        return true;
    bool menu = false;
    EnumThreadWindows(
        thread,
        [](HWND w, LPARAM found) -> BOOL {
            wchar_t cls[8] = {0};
            if (IsWindowVisible(w) && GetClassNameW(w, cls, 8) && wcscmp(cls, L"#32768") == 0)
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&menu));
    return menu;
}

// Only the designer of the program folder is ever started: no path from the
// configuration or an INI file decides what runs. The tries begin once it
// waits for input, that is once it is up and its command server with it.
bool StartDesigner() {
    HANDLE process = nullptr;
    if (!RunKaltoApp(L"ORVWIN.EXE", 0, 0, &process)) return false;
    if (process) {
        ORV_DEBUG(L"Waiting for idle...\n");
        if (WaitForInputIdle(process, kStartIdleMs) == WAIT_TIMEOUT)
            ORV_WARN(L"The designer did not come up within %u ms\n", (unsigned)kStartIdleMs);
        CloseHandle(process);
    }
    return true;
}

}

void CapNoteNothingSent() { g_lastResult = ORVCAP_RESULT_NOT_SENT; }

extern "C" {

int ORVCAP32API CapBeginDDE(void) {
    CapEndDDE();  // a conversation left open by a caller ends here
    if (DdeInitializeW(&g_dde.instance, CaptureDdeCallback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) !=
        DMLERR_NO_ERROR) {
        ORV_ERROR(L"DdeInitialize failed\n");
        CapEndDDE();
        g_lastResult = ORVCAP_RESULT_NO_DESIGNER;
        return 0;
    }
    g_dde.service = DdeCreateStringHandleW(g_dde.instance, ORVCAP_DDE_SERVICE, CP_WINUNICODE);
    g_dde.topic = DdeCreateStringHandleW(g_dde.instance, ORVCAP_DDE_TOPIC, CP_WINUNICODE);
    if (g_dde.service && g_dde.topic) {
        if (Connect()) {
            FreeNames();
            return 1;
        }
        if (StartDesigner()) {
            for (int i = 1; i <= kStartTries; ++i) {
                ORV_DEBUG(L"Wait counter = %d\n", i);
                Sleep(kStartPollMs);
                if (Connect()) {
                    FreeNames();
                    return 1;
                }
            }
        }
    }
    FreeNames();
    CapEndDDE();
    g_lastResult = ORVCAP_RESULT_NO_DESIGNER;
    return 0;
}

int ORVCAP32API CapExecuteDDE(const wchar_t* command) {
    if (!g_dde.conv || !command) {
        g_lastResult = ORVCAP_RESULT_NO_DESIGNER;
        return 0;
    }
    const size_t chars = wcslen(command) + 1;
    if (chars > ORVCAP_DDE_MAX_BYTES / sizeof(wchar_t)) {
        ORV_ERROR(L"DDE command not sent: %u bytes, DDE carries %u\n", (unsigned)(chars * sizeof(wchar_t)),
                  (unsigned)ORVCAP_DDE_MAX_BYTES);
        g_lastResult = ORVCAP_RESULT_TOO_LARGE;
        return 0;
    }
    DWORD bytes = (DWORD)(chars * sizeof(wchar_t));
    // The system's DDE carries an execute to the designer unchanged only
    // while every character is U+00FF or below (Cyrillic text arrives as
    // something else and is refused): such text is not sent.
    if (std::any_of(command, command + chars, [](wchar_t c) { return c > 0xFF; })) {
        ORV_ERROR(L"DDE command not sent: DDE would not carry its characters as they are\n");
        g_lastResult = ORVCAP_RESULT_NOT_CARRIED;
        return 0;
    }
    DWORD status = 0;
    HDDEDATA done =
        DdeClientTransaction((BYTE*)command, bytes, g_dde.conv, nullptr, 0, XTYP_EXECUTE, kExecuteTimeoutMs, &status);
    const UINT error = done ? DMLERR_NO_ERROR : DdeGetLastError(g_dde.instance);
    // The designer has the command and is still at it (a print, a large
    // import): sent, result unknown. Only a refusal or a failed send is 0.
    if (error == DMLERR_EXECACKTIMEOUT) {
        ORV_WARN(L"DDE command sent, no answer within %u ms\n", (unsigned)kExecuteTimeoutMs);
        g_lastResult = ORVCAP_RESULT_NO_ANSWER;
        return 1;
    }
    // A refusal as busy (under Wine a failed transaction with the status
    // word DDE_FBUSY) is told apart from one as not processed: the caller
    // tells the user what to do.
    if (error == DMLERR_BUSY || ((status & DDE_FBUSY) && !(status & DDE_FACK))) {
        ORV_ERROR(L"DDE command refused: the designer is busy (status 0x%04X)\n", (unsigned)(status & 0xFFFF));
        g_lastResult = ORVCAP_RESULT_BUSY;
        g_busyWindow = DesignerWindowOpen();
        return 0;
    }
    if (!done) {
        ORV_ERROR(L"DdeClientTransaction() error 0x%08X\n", error);
        g_lastResult = ORVCAP_RESULT_NOT_PROCESSED;
        return 0;
    }
    // A refusal still completes the transaction: only the status word says
    // whether the designer processed the command.
    if (!(status & DDE_FACK)) {
        ORV_ERROR(L"DDE command not processed (status 0x%04X)\n", (unsigned)(status & 0xFFFF));
        g_lastResult = ORVCAP_RESULT_NOT_PROCESSED;
        return 0;
    }
    g_lastResult = ORVCAP_RESULT_PROCESSED;
    return 1;
}

int ORVCAP32API CapLastResult(void) { return g_lastResult; }

namespace {

// A text of the language module beside this library, in the user's language:
// the library may live in a program that has none (Office).
int LibraryText(int id, wchar_t* buffer, int size) {
    wchar_t folder[MAX_PATH] = {0};
    const DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), folder, MAX_PATH);
    if (!n || n >= MAX_PATH) return 0;
    if (wchar_t* name = wcsrchr(folder, L'\\')) name[1] = 0;
    wchar_t path[ORV_MAX_PATH] = {0};
    if (!GetLocalFileName(path, folder, L"ORV32", nullptr, L"DLL")) return 0;
    HMODULE texts = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!texts) return 0;
    const int length = LoadStringW(texts, id, buffer, size);
    FreeLibrary(texts);
    return length;
}

}  // namespace

int ORVCAP32API CapNotSentText(wchar_t* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (g_lastResult == ORVCAP_RESULT_TOO_LARGE) return LibraryText(IDS_CAPTURE_TOO_LARGE, buffer, size);
    if (g_lastResult == ORVCAP_RESULT_NOT_CARRIED) return LibraryText(IDS_CAPTURE_NOT_CARRIED, buffer, size);
    return 0;
}

int ORVCAP32API CapBusyText(wchar_t* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (g_lastResult != ORVCAP_RESULT_BUSY) return 0;
    return LibraryText(g_busyWindow ? IDS_CAPTURE_DESIGNER_BUSY : IDS_CAPTURE_DESIGNER_IN_USE, buffer, size);
}

namespace {

bool Answers(HWND window, DWORD ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ms, &result) != 0;
}

// Under X a program learns that it lost the keys (to a box of ours) only
// when it next runs; when that comes after it was brought forward, it hands
// the front to the desktop. So once its thread has run, the front is watched
// a moment, and the designer brought forward again if nobody holds it.
void BringForward(HWND working) {
    SetForegroundWindow(working);
    if (!Answers(working, kAnswerMs)) return;
    const DWORD answered = GetTickCount();
    for (;;) {
        const HWND front = GetForegroundWindow();
        if (!front || front == GetDesktopWindow())
            SetForegroundWindow(working);
        else if (front != working)
            return;  // the user went on elsewhere
        if (GetTickCount() - answered >= kSettleMs) return;
        Sleep(kSettlePollMs);
    }
}

}  // namespace

int ORVCAP32API CapShowDesigner(void) {
    HWND designer = DesignerWindow();
    if (!designer) return 0;
    if (IsIconic(designer)) ShowWindow(designer, SW_RESTORE);
    // What is up over it (a box, or the grid a client opened) is what the
    // user works in next.
    if (HWND working = orv::WorkingWindowOf(designer)) BringForward(working);
    return 1;
}

int ORVCAP32API CapEndDDE(void) {
    if (g_dde.conv) {
        if (!DdeDisconnect(g_dde.conv))
            ORV_ERROR(L"DdeDisconnect returned %d (last error = %08X)\n", 0, DdeGetLastError(g_dde.instance));
        g_dde.conv = nullptr;
    }
    FreeNames();
    if (g_dde.instance) {
        ORV_DEBUG(L"DdeUninitialize\n");
        DdeUninitialize(g_dde.instance);
        g_dde.instance = 0;
    }
    return 1;
}
}
