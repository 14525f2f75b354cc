// ORVCAP.EXE: the capture tray program. A click on its icon presses Ctrl+C in
// the window the user worked in last and sends the copied text to the
// designer through the capture library; a double click opens the settings.
#include "CapCommands.h"
#include "ClipboardBackup.h"
#include "OrvCap32.h"
#include "OrvHandle.h"
#include "Settings.h"
#include "orvapcap.h"
#include "orvutil.h"
#include "resource.h"
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const wchar_t kWindowClass[] = L"OrvCap";
const wchar_t kStartingAtom[] = L"ORVCAP Active";
const wchar_t kVersion[] = ORV_VERSION_TEXT;
const UINT WM_TRAYNOTIFY = WM_USER + 207;
const UINT kIconId = 201;
const LPARAM kDeferredClick = 2023;  // posted to itself after a single click

// Texts of the language module.
const int kMessageTitle = 8200;
const int kWindowTitle = 8201;
const int kIconTip = 8202;
const int kModuleNotReady = 8220;
const int kNothingCaptured = 8221;
const int kCaptureFailed = 8223;
const int kDesignerBusy = 8224;
const int kNotPrinted = 8225;

const MENU_TABLE_ITEM kMenu[] = {
    {MF_STRING, IDM_COPY_CAPTURE}, {MF_SEPARATOR, 0}, {MF_STRING, IDM_SETTINGS}, {MF_SEPARATOR, 0},
    {MF_STRING, IDM_EXIT},
};
const int kExitMenuPosition = 4;

// The program's state, on its one UI thread.
struct TrayProgram {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND target = nullptr;  // the last window in front before the icon was reached
    HWND worked = nullptr;  // that window, or the designer's the user worked in
    bool busy = false;
    bool settingsOpen = false;
    bool doubleClick = false;
    CaptureSettings settings;
    NOTIFYICONDATAW icon = {};
    bool iconShown = false;
    orv::UniqueMenu menu;
    ATOM startingAtom = 0;
};
TrayProgram g_tray;

// The task bar, or a window that shows notification icons: the shell's
// overflow area, or the display's own tray when no desktop shows one.
bool IsTaskBar(HWND w) {
    wchar_t name[64] = {0};
    GetClassNameW(w, name, 64);
    for (const wchar_t* tray :
         {L"Shell_TrayWnd", L"TrayNotifyWnd", L"NotifyIconOverflowWindow", L"__winex11_standalone_tray"})
        if (wcscmp(name, tray) == 0) return true;
    return false;
}

// A window of a designer's (its main window, a dialog, a box): the designer
// is no window to copy from, what it shows is the label already.
bool IsDesignerWindow(HWND w) {
    DWORD process = 0;
    if (!w || !GetWindowThreadProcessId(w, &process)) return false;
    for (const wchar_t* cls : {L"ORVWIN_Main", L"ORVW"}) {
        for (HWND designer = FindWindowExW(nullptr, nullptr, cls, nullptr); designer;
             designer = FindWindowExW(nullptr, designer, cls, nullptr)) {
            DWORD its = 0;
            if (GetWindowThreadProcessId(designer, &its) && its == process) return true;
        }
    }
    return false;
}

// The first top-level window in z-order that a user works in: not the task
// bar, a designer's nor `skip`, shown, neither popup, child nor disabled, and
// with no owner.
HWND FindTopWindow(HWND skip) {
    struct Search {
        HWND skip, found;
    } search = {skip, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = (Search*)lp;
            LONG style = GetWindowLongW(w, GWL_STYLE);
            if (w == s->skip || IsTaskBar(w) || IsDesignerWindow(w) || !(style & WS_VISIBLE) ||
                (style & (WS_POPUP | WS_CHILD | WS_DISABLED)) || GetParent(w) || GetWindow(w, GW_OWNER))
                return TRUE;
            s->found = w;
            return FALSE;
        },
        (LPARAM)&search);
    return search.found;
}

// The top-level window under the pointer when the notice being handled was
// posted: for the icon's notices, the window that shows the icon.
HWND IconHolder() {
    const DWORD pos = GetMessagePos();
    HWND w = WindowFromPoint({(short)LOWORD(pos), (short)HIWORD(pos)});
    return w ? GetAncestor(w, GA_ROOT) : nullptr;
}

// Dispatches what is waiting; a quit message stays for the main loop.
void DispatchPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ReadClipboardText(HWND owner, std::wstring* text) {
    if (!OpenClipboard(owner)) return false;
    bool ok = false;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    orv::GlobalLockGuard<wchar_t> lock(data);
    if (lock) {
        text->assign(lock.get(), wcsnlen(lock.get(), lock.size() / sizeof(wchar_t)));
        ok = true;
    }
    CloseClipboard();
    return ok;
}

void PressCtrlC() {
    // In one call: a busy display that resets the key state when the target
    // gets the input focus late can otherwise take the Ctrl away between
    // the keys, and the target types the C over its selection.
    std::vector<INPUT> keys;
    auto key = [&keys](WORD vk, bool up) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(in);
    };
    // Keys the user still holds from the click (Alt, Shift, a Windows key)
    // are let go first, so that the target gets Ctrl+C alone: with Alt it
    // copies nothing. An Alt or Windows key let go with no key between
    // opens the target's menu (or the Start menu): a key that no program
    // takes goes between.
    const WORD kMaskKey = 0xE8;  // unassigned
    std::vector<WORD> held;
    for (WORD vk : {VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN})
        if (GetAsyncKeyState(vk) & 0x8000) held.push_back(vk);
    for (WORD vk : held) {
        if (vk == VK_SHIFT) continue;
        key(kMaskKey, false);
        key(kMaskKey, true);
        break;
    }
    for (WORD vk : held) key(vk, true);
    key(VK_CONTROL, false);
    key('C', false);
    key('C', true);
    key(VK_CONTROL, true);
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// What became of a command sent to the designer.
enum class Sent { Taken, Busy, Refused };

// One command in a conversation of its own.
Sent SendCommand(const std::wstring& command) {
    if (!CapBeginDDE()) return Sent::Refused;
    const bool done = CapExecuteDDE(command.c_str()) != 0;
    const int why = CapLastResult();
    CapEndDDE();
    return done ? Sent::Taken : why == ORVCAP_RESULT_BUSY ? Sent::Busy : Sent::Refused;
}

// One settext command with the text. The text is sent whole, however long.
Sent SendText(const std::wstring& text) { return SendCommand(orvcap::SetTextCommand(text.c_str())); }

// Brings the target to the foreground and waits until it is still there a
// moment later. On a busy machine the window that the click on the icon
// activated (the shell's tray) can come forward after the target, and the
// keys would go to it: the target is asked for again meanwhile.
void BringForward(HWND target) {
    const DWORD kForegroundMs = 3000;
    const DWORD start = GetTickCount();
    for (;;) {
        SetForegroundWindow(target);
        Sleep(100);
        if (GetForegroundWindow() == target || GetTickCount() - start >= kForegroundMs) return;
        ORV_DEBUG(L"BriskCopy: the target is not in front\n");
    }
}

// What became of a capture.
enum class Captured { Taken, Busy, Refused, Nothing };

// Copies the target's selection through the clipboard and sends it. Keys a
// busy display gave to another window copy nothing: the copy is pressed
// once more before it counts as nothing. Nothing follows the last press, so
// its copy is waited for longer: a busy target answers Ctrl+C late. A copy
// that brought nothing leaves the user's clipboard as it was.
Captured DoCopyCapture(HWND target) {
    CClipboardBackup users(g_tray.window);
    if (!users.Saved() || !OpenClipboard(g_tray.window)) return Captured::Nothing;
    EmptyClipboard();
    CloseClipboard();
    const int attempts = target ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (target) {
            BringForward(target);
            PressCtrlC();
        }
        const int polls = target && attempt + 1 == attempts ? 30 : 10;
        for (int i = 1; i <= polls; ++i) {
            ORV_DEBUG(L"BriskCopy i = %d\n", i);
            Sleep(100);
            DispatchPending();
            if (!IsClipboardFormatAvailable(CF_TEXT)) continue;
            // The first time text is there decides, whatever becomes of it;
            // the clipboard holds the copy, as after the user's own.
            users.Forget();
            std::wstring text;
            if (!ReadClipboardText(g_tray.window, &text)) return Captured::Refused;
            switch (SendText(text)) {
                case Sent::Taken: return Captured::Taken;
                case Sent::Busy: return Captured::Busy;
                case Sent::Refused: return Captured::Refused;
            }
        }
    }
    return Captured::Nothing;
}

bool DoAppCapture(HWND target) {
    DWORD pid = 0;
    GetWindowThreadProcessId(target, &pid);
    ORV_INFO(L"Calling AppCapture(): hwnd=0x%08X, ProcID=%d\n", (unsigned)(ULONG_PTR)target, (int)pid);
    int n = AppCapture(target);
    ORV_INFO(L"AppCapture() returned %d\n", n);
    bool captured = n > 0;
    if (n == -1)
        ErrorMessage(kNothingCaptured);
    else if (n == -2 || (n >= -105 && n <= -101))
        ErrorMessage(kCaptureFailed, n);
    else if (n == -106)
        ErrorMessage(kModuleNotReady);
    ORV_INFO(L"fCaptured = %s\n", captured ? L"TRUE" : L"FALSE");
    return captured;
}

// The designer in front, with a window of its own that is open over it.
bool ActivateLabelProgram() {
    if (CapShowDesigner()) return true;
    ORV_DEBUG(L"ORV application window was not found.\n");
    return false;
}

// The designer refused as busy: the user learns what to do (close the
// designer's window that is open, or try again in a moment while another
// program uses it), and then finds the designer in front with the window
// that keeps it busy.
void TellDesignerBusy() {
    wchar_t text[ORV_STRING_BUFFER_CHARS] = {0};
    if (CapBusyText(text, ORV_STRING_BUFFER_CHARS))
        DoMessageBox(text, MB_ICONEXCLAMATION);
    else
        Exclamation(kDesignerBusy);
    ActivateLabelProgram();
}

// After a box of its own, the user is back in the window worked in: the
// designer, or the window the copy found nothing in.
void BackToTheUser() {
    HWND worked = g_tray.worked;
    if (!worked || !IsWindow(worked)) return;
    if (IsDesignerWindow(worked))
        ActivateLabelProgram();
    else
        SetForegroundWindow(worked);
}

// What the user learns of a capture the designer did not take: a refusal
// as busy says what to do; another refusal beeps and shows the designer; a
// copy that brought nothing says so.
void TellNotTaken(Captured captured) {
    if (captured == Captured::Busy) {
        TellDesignerBusy();
    } else if (captured == Captured::Refused) {
        // Text DDE cannot carry was never sent: the user learns what to do.
        wchar_t text[ORV_STRING_BUFFER_CHARS] = {0};
        if (CapNotSentText(text, ORV_STRING_BUFFER_CHARS))
            DoMessageBox(text, MB_ICONEXCLAMATION);
        else
            MessageBeep(MB_ICONINFORMATION);
        ActivateLabelProgram();
    } else if (captured == Captured::Nothing) {
        ErrorMessage(kNothingCaptured);
        BackToTheUser();
    }
}

// The automatic print of a captured text: a print the designer did not take
// is said, and the designer comes forward as for a refusal as busy, so that
// the user can print the label there.
void PrintCaptured() {
    switch (SendCommand(orvcap::kPrintCommand)) {
        case Sent::Taken: return;
        case Sent::Busy: TellDesignerBusy(); return;
        case Sent::Refused:
            Exclamation(kNotPrinted);
            ActivateLabelProgram();
            return;
    }
}

// The caption tells the user that a capture runs; it takes no focus.
void ShowBusy(bool busy) {
    g_tray.busy = busy;
    ShowWindow(g_tray.window, busy ? SW_SHOWNA : SW_HIDE);
}

// A window that was closed since the mouse passed is no target.
HWND Target() { return g_tray.target && IsWindow(g_tray.target) ? g_tray.target : nullptr; }

void CaptureCommand(int id) {
    switch (id) {
        case IDM_COPY_CAPTURE:
            if (g_tray.busy) {
                ORV_DEBUG(L"Can't BriskCopy now (busy)\n");
                return;
            }
            ShowBusy(true);
            {
                const Captured captured = DoCopyCapture(Target());
                if (captured == Captured::Taken)
                    ActivateLabelProgram();
                else
                    TellNotTaken(captured);
            }
            ShowBusy(false);
            return;
        case IDM_MODULE_CAPTURE:
        case IDM_MODULE_CAPTURE_PRINT:
            if (g_tray.busy) {
                ORV_DEBUG(L"Can't BriskCapture now (busy)\n");
                return;
            }
            ShowBusy(true);
            if (DoAppCapture(Target())) {
                if (id == IDM_MODULE_CAPTURE)
                    ActivateLabelProgram();
                else
                    PrintCaptured();
            }
            ShowBusy(false);
            return;
        case IDM_SETTINGS:
            if (g_tray.settingsOpen || g_tray.busy) return;
            g_tray.busy = g_tray.settingsOpen = true;
            DoSettingsDialog(g_tray.window, &g_tray.settings);
            g_tray.busy = g_tray.settingsOpen = false;
            return;
        case IDM_MODULE_SETUP:
            if (g_tray.busy) return;
            g_tray.busy = true;
            AppSetup();
            g_tray.busy = false;
            return;
        case IDM_EXIT: PostMessageW(g_tray.window, WM_CLOSE, 0, 0); return;
    }
}

void TrayCallback(LPARAM event) {
    switch (event) {
        case WM_MOUSEMOVE: {
            // A click on the icon can activate the window that shows it before
            // this notice is handled on a busy machine: that one is no target.
            // A tray is known by its class; another window holding the icon
            // by the pointer over it, whose report can be late: a known tray
            // in front does not depend on it. Nor is the desktop a target.
            HWND front = GetForegroundWindow();
            if (front && (IsTaskBar(front) || front == GetDesktopWindow()))
                front = FindTopWindow(nullptr);
            else if (front && front == IconHolder())
                front = FindTopWindow(front);
            // Nor is the designer: the user worked in the label, and no
            // window of another program is what the user chose.
            if (IsDesignerWindow(front))
                g_tray.target = nullptr;
            else if (front && front != g_tray.window)
                g_tray.target = front;
            if (front && front != g_tray.window) g_tray.worked = front;
            return;
        }
        case WM_LBUTTONDOWN:
            // Wait out a double click before the click counts as one.
            Sleep(GetDoubleClickTime() * 3 / 2);
            PostMessageW(g_tray.window, WM_TRAYNOTIFY, kIconId, kDeferredClick);
            return;
        case WM_LBUTTONDBLCLK:
            g_tray.doubleClick = true;
            SendMessageW(g_tray.window, WM_COMMAND, IDM_SETTINGS, 0);
            return;
        case WM_RBUTTONUP: {
            SetMenuDefaultItem(g_tray.menu.get(), kExitMenuPosition, TRUE);
            SetForegroundWindow(g_tray.window);
            POINT pt;
            GetCursorPos(&pt);
            TrackPopupMenu(g_tray.menu.get(), TPM_LEFTBUTTON, pt.x, pt.y, 0, g_tray.window, nullptr);
            PostMessageW(g_tray.window, WM_NULL, 0, 0);
            return;
        }
        case kDeferredClick: {
            HWND target = Target();
            if (!target && !g_tray.doubleClick && !g_tray.busy) {
                // Nothing to copy from (the designer was in front).
                TellNotTaken(Captured::Nothing);
            } else if (target && !g_tray.doubleClick && !g_tray.busy) {
                ShowBusy(true);
                const Captured captured = DoCopyCapture(target);
                if (captured != Captured::Taken)
                    TellNotTaken(captured);
                else if (g_tray.settings.autoPrint)
                    PrintCaptured();
                else
                    ActivateLabelProgram();
                ShowBusy(false);
            }
            g_tray.doubleClick = false;
            return;
        }
    }
}

LRESULT CALLBACK CaptureWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TRAYNOTIFY) {
        TrayCallback(lp);
        return 0;
    }
    switch (msg) {
        case WM_COMMAND: CaptureCommand(LOWORD(wp)); return 0;
        case WM_CLOSE: DestroyWindow(wnd); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_PAINT: ValidateRect(wnd, nullptr); return 0;
        case WM_CREATE:
        case WM_SETFOCUS:
        case WM_SIZE: return 0;
    }
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return 0;
    return DefWindowProcW(wnd, msg, wp, lp);
}

void ShowTrayIcon() {
    NOTIFYICONDATAW& icon = g_tray.icon;
    icon.cbSize = NOTIFYICONDATAW_V1_SIZE;
    icon.hWnd = g_tray.window;
    icon.uID = kIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_TRAYNOTIFY;
    icon.hIcon = LoadIconW(g_tray.instance, L"BRISKCOPY_ICON");
    GetResourceStringEx(kIconTip, icon.szTip, 64);
    g_tray.iconShown = Shell_NotifyIconW(g_tray.iconShown ? NIM_MODIFY : NIM_ADD, &icon) || g_tray.iconShown;
}

int ExitCapture(int code) {
    AppShutdown();
    if (g_tray.iconShown) Shell_NotifyIconW(NIM_DELETE, &g_tray.icon);
    g_tray.iconShown = false;
    g_tray.menu.reset();
    if (g_tray.window && IsWindow(g_tray.window)) DestroyWindow(g_tray.window);
    if (g_tray.startingAtom) GlobalDeleteAtom(g_tray.startingAtom);
    g_tray.startingAtom = 0;
    DiagShowModuleLoadPathEx(g_tray.instance, FALSE, kVersion);
    return code;
}

}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    g_tray.instance = instance;
    DiagShowModuleLoadPathEx(instance, TRUE, kVersion);

    if (GlobalFindAtomW(kStartingAtom)) {
        ORV_FATAL(L"ORVCAP atom found -- terminating...\n");
        return 0;
    }
    g_tray.startingAtom = GlobalAddAtomW(kStartingAtom);
    if (HWND running = FindWindowW(kWindowClass, nullptr)) {
        SetForegroundWindow(running);
        GlobalDeleteAtom(g_tray.startingAtom);
        return 0;
    }

    // The language module, else the program's own texts.
    std::wstring folder = GetExePath(instance);
    GetDiagSettings();
    HINSTANCE texts = LoadLocalLibrary(nullptr, L"ORV32", folder.c_str(), instance);
    if (!texts) return ExitCapture(0);
    SetResourceModule(texts);
    wchar_t title[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(kWindowTitle, title, ORV_STRING_BUFFER_CHARS);
    wchar_t messageTitle[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(kMessageTitle, messageTitle, ORV_STRING_BUFFER_CHARS);
    SetMessageTitle(messageTitle);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = CaptureWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"IDI_ICON1");
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassW(&wc)) return ExitCapture(0);
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    g_tray.window = CreateWindowExW(0, kWindowClass, title, WS_CAPTION, (cx - 100) / 2, cy / 2, 200, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (!g_tray.window) {
        ORV_ERROR(L"The capture window could not be created: %s\n", GetLastErrorDebugString(nullptr, 0));
        return ExitCapture(0);
    }

    GlobalDeleteAtom(g_tray.startingAtom);
    g_tray.startingAtom = 0;
    SetNotifyWindow(g_tray.window);
    SetMessageWindow(g_tray.window);
    SetMainWindow(g_tray.window);
    g_tray.settings = LoadCaptureSettings();

    g_tray.menu.reset(CreatePopupMenu());
    AppendMenuTable(g_tray.menu.get(), kMenu, (int)(sizeof kMenu / sizeof kMenu[0]));
    ShowTrayIcon();
    AppInitialize();

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ExitCapture((int)msg.wParam);
}
