// Drives dialogs with real mouse and keyboard input (SendInput), as a user
// would: from a second thread of the process that shows them, or from another
// program.
#pragma once
#include <windows.h>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The default bounds suit a machine busy with other builds and tests: a
// wait that is met returns at once, however long its bound.
inline bool WaitFor(const std::function<bool()>& done, DWORD ms = 20000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5))
        if (done()) return true;
    return done();
}

// For what must not happen: true when still holds all of ms, false as soon
// as it breaks. The time is how long a fault would take to show.
inline bool Holds(const std::function<bool()>& still, DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5))
        if (!still()) return false;
    return still();
}

// Handles every message queued for this thread now (posted, sent, input and
// paint).
inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// WaitFor for a thread that owns windows: its messages are handled while it
// waits, so what it waits for can happen on this thread.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
    for (DWORD start = GetTickCount();;) {
        Pump();
        if (done()) return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent < 10 ? ms - spent : 10, QS_ALLINPUT);
    }
}

// Handles this thread's messages for a while: for checks that something
// does not happen within that time.
inline void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Returns once the thread of wnd has handled every message sent to it before
// (a window of another process too).
inline void Sync(HWND wnd, DWORD ms = 5000) {
    DWORD_PTR r;
    SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r);
}

// Waits until wnd and its children have nothing left to paint (no update
// region) and its thread answers: the screen as the program left it once
// idle, for a look at it. Nothing is invalidated or drawn for the look.
inline bool Painted(HWND wnd, DWORD ms = 20000) {
    auto pending = [](HWND w) {
        bool any = GetUpdateRect(w, nullptr, FALSE) != FALSE;
        EnumChildWindows(
            w,
            [](HWND c, LPARAM lp) -> BOOL {
                if (IsWindowVisible(c) && GetUpdateRect(c, nullptr, FALSE)) *reinterpret_cast<bool*>(lp) = true;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&any));
        return any;
    };
    const bool done = WaitFor([&] { return !pending(wnd); }, ms);
    Sync(wnd, ms);
    return done && !pending(wnd);
}

// The visible top-level dialog of thread `tid` titled `title` (any title when
// null) other than those given (a box over them).
inline HWND FindDialog(DWORD tid, const wchar_t* title, std::initializer_list<HWND> besides = {}) {
    struct Ctx {
        const wchar_t* title;
        std::initializer_list<HWND> besides;
        HWND found;
    } ctx = {title, besides, nullptr};
    EnumThreadWindows(
        tid,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            for (HWND b : c->besides)
                if (w == b) return TRUE;
            wchar_t cls[64] = {0}, text[256] = {0};
            GetClassNameW(w, cls, 64);
            GetWindowTextW(w, text, 256);
            if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && (!c->title || wcscmp(text, c->title) == 0)) {
                c->found = w;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&ctx);
    return ctx.found;
}

// The visible top-level window of process `pid` of class `cls` (a dialog
// when null) titled `title` (any title when null).
inline HWND FindProcessWindow(DWORD pid, const wchar_t* title, const wchar_t* cls = nullptr) {
    struct Ctx {
        DWORD pid;
        const wchar_t *title, *cls;
        HWND found;
    } ctx = {pid, title, cls ? cls : L"#32770", nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t name[64] = {0}, text[256] = {0};
            GetClassNameW(w, name, 64);
            GetWindowTextW(w, text, 256);
            if (owner == c->pid && IsWindowVisible(w) && wcscmp(name, c->cls) == 0 &&
                (!c->title || wcscmp(text, c->title) == 0)) {
                c->found = w;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&ctx);
    return ctx.found;
}

// Other test programs may show windows on the same display at the same time:
// the dialog goes on top so that clicks land on it.
inline HWND WaitDialog(DWORD tid, const wchar_t* title, DWORD ms = 10000) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindDialog(tid, title)) != nullptr; }, ms);
    if (found) {
        SetWindowPos(found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(found);
    }
    return found;
}

// Makes wnd's top-level window the foreground window (asked again while
// another program's window holds it) and waits until it is.
inline bool Foreground(HWND wnd, DWORD ms = 3000) {
    HWND root = GetAncestor(wnd, GA_ROOT);
    DWORD asked = 0;
    return WaitFor(
        [&] {
            if (GetForegroundWindow() == root) return true;
            if (GetTickCount() - asked >= 200) {
                SetForegroundWindow(root);
                asked = GetTickCount();
            }
            return false;
        },
        ms);
}

// Whether the thread of wnd took the activation of wnd's top-level window:
// it shows the window active (and the focus, when one is set, inside it),
// as a user sees before typing. The foreground window alone is not enough:
// Wine's server gives keys sent before the thread took it to nobody.
inline bool TookActivation(HWND wnd) {
    HWND root = GetAncestor(wnd, GA_ROOT);
    GUITHREADINFO info = {sizeof info};
    if (!root || GetForegroundWindow() != root || !GetGUIThreadInfo(GetWindowThreadProcessId(root, nullptr), &info))
        return false;
    return info.hwndActive && GetAncestor(info.hwndActive, GA_ROOT) == root &&
           (!info.hwndFocus || GetAncestor(info.hwndFocus, GA_ROOT) == root);
}

// Returns once wnd's program waits for input with nothing sent left to
// handle: the process went idle after its start (WaitForInputIdle) and the
// window's thread answers a sent message.
inline void Idle(HWND wnd, DWORD ms = 20000) {
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid && pid != GetCurrentProcessId()) {
        if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
            WaitForInputIdle(process, ms);
            CloseHandle(process);
        }
    }
    DWORD_PTR r;
    SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r);
}

// Keyboard input goes to the foreground window: make it the target's window
// and wait until its thread has taken the activation and is idle. A user
// types into a window that shows itself active: false when it never did,
// and then the kit sends nothing (the keys would go to another window).
inline bool Front(HWND wnd, DWORD ms = 20000) {
    HWND root = GetAncestor(wnd, GA_ROOT);
    if (!root) return false;
    DWORD asked = 0;
    const bool took = WaitFor(
        [&] {
            if (TookActivation(root)) return true;
            if (GetForegroundWindow() != root && GetTickCount() - asked >= 200) {
                SetForegroundWindow(root);
                asked = GetTickCount();
            }
            return false;
        },
        ms);
    if (!took) {
        OutputDebugStringW(L"ui: the window never took the activation; nothing typed\n");
        fprintf(stderr, "ui: the window never took the activation; nothing typed\n");
        return false;
    }
    Idle(root);
    return true;
}

// Lets the window's thread take the input sent so far. Nothing outside that
// thread tells when it has taken input from its queue (a sent message is
// answered before queued input, and a marker event sent after the input
// proved unreliable under Wine), so two short fixed pauses pace the input
// here; a slower window gets a longer pause and a longer wait.
inline void Settle(HWND wnd, DWORD pause = 60, DWORD ms = 2000) {
    Sleep(pause);
    Sync(wnd, ms);
    Sleep(pause / 3);
}

// Key presses in order, or their releases in reverse order.
inline void AppendKeys(std::vector<INPUT>& in, const std::vector<WORD>& keys, bool up) {
    for (size_t n = 0; n < keys.size(); ++n) {
        INPUT i = {INPUT_KEYBOARD};
        i.ki.wVk = up ? keys[keys.size() - 1 - n] : keys[n];
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    }
}

inline void SendKeys(const std::vector<WORD>& down) {
    std::vector<INPUT> in;
    AppendKeys(in, down, false);
    AppendKeys(in, down, true);
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

// Presses `vk` with the modifier keys held.
inline void Key(HWND settleOn, WORD vk, std::vector<WORD> modifiers = {}) {
    if (!Front(settleOn)) return;
    modifiers.push_back(vk);
    SendKeys(modifiers);
    Settle(settleOn);
}

inline void Type(HWND settleOn, const std::wstring& text) {
    if (!Front(settleOn)) return;
    for (wchar_t ch : text) {
        INPUT in[2] = {{INPUT_KEYBOARD}, {INPUT_KEYBOARD}};
        in[0].ki.wScan = ch;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1] = in[0];
        in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    }
    Settle(settleOn);
}

inline void ClickScreen(HWND settleOn, POINT pt, std::vector<WORD> modifiers = {}, bool twice = false) {
    int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    std::vector<INPUT> in;
    AppendKeys(in, modifiers, false);
    INPUT move = {INPUT_MOUSE};
    move.mi.dx = MulDiv(pt.x, 65535, cx);
    move.mi.dy = MulDiv(pt.y, 65535, cy);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // A click with a key held goes to a pointer already there, once the
    // window has taken the move: on a busy display a Ctrl+click whose move
    // the program took late came as a plain click, again and again.
    if (!modifiers.empty()) {
        SendInput(1, &move, sizeof(INPUT));
        Settle(settleOn);
    }
    in.push_back(move);
    // Each press and release carries the point too: a busy program that
    // handles the display's report of an earlier pointer move late puts the
    // pointer back there, and a bare press would land where the last click
    // went.
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
        INPUT b = move;
        b.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in.push_back(b);
        b.mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in.push_back(b);
    }
    AppendKeys(in, modifiers, true);
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
    Settle(settleOn);
}

// Presses the left button at from, moves through the middle to to and
// releases it there (screen coordinates).
inline void DragScreen(HWND settleOn, POINT from, POINT to) {
    int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    auto at = [&](POINT pt, DWORD flags) {
        INPUT i = {INPUT_MOUSE};
        i.mi.dx = MulDiv(pt.x, 65535, cx);
        i.mi.dy = MulDiv(pt.y, 65535, cy);
        i.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        return i;
    };
    POINT mid = {(from.x + to.x) / 2, (from.y + to.y) / 2};
    INPUT in[] = {at(from, 0), at(from, MOUSEEVENTF_LEFTDOWN), at(mid, 0), at(to, 0), at(to, MOUSEEVENTF_LEFTUP)};
    for (INPUT& i : in) {
        SendInput(1, &i, sizeof(INPUT));
        Sleep(20);
    }
    if (settleOn) Settle(settleOn);
}

inline void Click(HWND wnd, std::vector<WORD> modifiers = {}) {
    RECT rc;
    GetWindowRect(wnd, &rc);
    ClickScreen(wnd, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, modifiers);
}

inline void ClickItem(HWND dlg, int id) {
    // Under X the activation arrives later; a click sent before it can be
    // taken by the window that was active: nothing is clicked then.
    if (Front(dlg)) Click(GetDlgItem(dlg, id));
}

// The file name field of an open or save dialog: a combo box with an edit,
// or an edit, by the dialog's style.
inline HWND FileNameField(HWND dialog) {
    HWND combo = GetDlgItem(dialog, 0x47c);
    return combo ? combo : GetDlgItem(dialog, 0x480);
}

// What a control holds, also in another process (GetWindowText does not ask
// a window of another process; WM_GETTEXT does).
inline std::wstring ControlText(HWND w) {
    wchar_t text[512] = {0};
    SendMessageW(w, WM_GETTEXT, 512, (LPARAM)text);
    return text;
}

// Replaces what an edit field holds by typing, once, as a user does: a click
// into the field, once it has the keys its text selected from its end back
// to its start, then typed over. Whether the field shows the text in the
// end. A busy program takes the keys late and slowly: the typing is waited
// for as long as the field still changes. A key lost shows as a text that
// stopped changing without being the text: false, nothing typed again.
inline bool TypeOver(HWND edit, const std::wstring& text, DWORD ms = 30000) {
    if (!Front(edit)) return false;
    Click(edit);
    // The field (or the edit inside a combo box) takes the keys once the
    // click arrived.
    if (!WaitFor([&] {
            GUITHREADINFO info = {sizeof info};
            return GetGUIThreadInfo(GetWindowThreadProcessId(edit, nullptr), &info) &&
                   (info.hwndFocus == edit || IsChild(edit, info.hwndFocus));
        })) {
        fprintf(stderr, "ui: the click into the field did not give it the keys\n");
        return false;
    }
    Key(edit, VK_END);
    Key(edit, VK_HOME, {VK_SHIFT});
    Type(edit, text);
    std::wstring seen = ControlText(edit);
    DWORD changed = GetTickCount();
    WaitFor(
        [&] {
            const std::wstring now = ControlText(edit);
            if (now != seen) seen = now, changed = GetTickCount();
            return now == text || GetTickCount() - changed >= 3000;
        },
        ms);
    return ControlText(edit) == text;
}

inline std::wstring WindowText(HWND w) {
    wchar_t buf[512] = {0};
    GetWindowTextW(w, buf, 512);
    return buf;
}

// The open list of a drop-down combo box of this process.
inline HWND DroppedList(HWND combo) {
    COMBOBOXINFO info = {sizeof info};
    if (!WaitFor([&] { return GetComboBoxInfo(combo, &info) && info.hwndList && IsWindowVisible(info.hwndList); }))
        return nullptr;
    return info.hwndList;
}

// The middle of entry `index` of a list box on the screen (an open
// drop-down's list included); false when it has no such entry.
inline bool ListItemPoint(HWND list, int index, POINT* pt) {
    RECT rc;
    if (!list || SendMessageW(list, LB_GETITEMRECT, index, (LPARAM)&rc) == LB_ERR) return false;
    *pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    return ClientToScreen(list, pt) != FALSE;
}

// Clicks entry `index` of a list box (an open drop-down's list included).
inline bool ClickListItem(HWND list, int index, HWND settleOn) {
    POINT pt;
    if (!ListItemPoint(list, index, &pt)) return false;
    ClickScreen(settleOn, pt);
    return true;
}

// Opens a drop-down list control with a click and clicks entry `index`,
// once each, as a user chooses, the dialog first ready for them. Whether
// the list dropped, closed on the click and the combo shows the entry: a
// click lost fails the choice.
inline bool ChooseFromCombo(HWND combo, int index) {
    if (!Front(combo)) return false;
    Click(combo);
    HWND list = DroppedList(combo);
    if (!list) {
        fprintf(stderr, "ui: the click on the drop-down list did not open it\n");
        return false;
    }
    return ClickListItem(list, index, combo) && WaitFor([&] { return !IsWindowVisible(list); }) &&
           WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; });
}

// The window with the keyboard focus in thread `tid`, also of another process.
inline HWND FocusOf(DWORD tid) {
    GUITHREADINFO info = {sizeof info};
    return GetGUIThreadInfo(tid, &info) ? info.hwndFocus : nullptr;
}

// Where thread `tid` shows its caret (its window's client coordinates,
// with the window), also in another process.
inline std::pair<HWND, RECT> CaretOf(DWORD tid) {
    GUITHREADINFO info = {sizeof info};
    if (!GetGUIThreadInfo(tid, &info)) return {nullptr, RECT{}};
    return {info.hwndCaret, info.rcCaret};
}

// Waits until keys typed into a text of thread `tid` were taken, as far as
// another program can see it: the caret left where it was before the keys
// and then stayed put `still` ms while the thread answers. A reading that
// selects the text (Select All and Copy) would race keys still queued.
inline bool CaretSettled(DWORD tid, const std::pair<HWND, RECT>& before, DWORD still = 700, DWORD ms = 30000) {
    auto same = [](const std::pair<HWND, RECT>& a, const std::pair<HWND, RECT>& b) {
        return a.first == b.first && EqualRect(&a.second, &b.second);
    };
    std::pair<HWND, RECT> seen = CaretOf(tid);
    DWORD since = GetTickCount();
    return WaitFor(
        [&] {
            const std::pair<HWND, RECT> now = CaretOf(tid);
            if (!same(now, seen)) seen = now, since = GetTickCount();
            return !same(seen, before) && GetTickCount() - since >= still;
        },
        ms);
}

// Whether w has the keyboard focus of its thread, also in another process
// (a button or a grid takes it on a click: a click is seen to arrive).
inline bool HasFocus(HWND w) { return w && FocusOf(GetWindowThreadProcessId(w, nullptr)) == w; }

// Whether a click at pt (screen) reaches wnd's top-level window, not a
// window of another program that came up over it.
inline bool Reaches(HWND wnd, POINT pt) {
    HWND at = WindowFromPoint(pt);
    return at && GetAncestor(at, GA_ROOT) == GetAncestor(wnd, GA_ROOT);
}

// Who holds the foreground, for a failure's message: an input step another
// program's window took names that window.
inline std::string ForegroundSays() {
    HWND fg = GetForegroundWindow();
    if (!fg) return "no foreground window";
    wchar_t cls[64] = {0}, title[128] = {0};
    GetClassNameW(fg, cls, 64);
    GetWindowTextW(fg, title, 128);
    DWORD pid = 0;
    GetWindowThreadProcessId(fg, &pid);
    char out[512];
    snprintf(out, sizeof out, "foreground: %ls \"%ls\" of process %lu%s", cls, title, pid,
             pid == GetCurrentProcessId() ? " (this one)" : "");
    return out;
}

// Takes a real input step once, as a user does, and waits for its effect:
// false when it never showed (the step was lost; nothing is done again).
// The default wait is a loaded machine's; an effect that comes returns at
// once.
inline bool Act(const std::function<void()>& step, const std::function<bool()>& done, DWORD ms = 20000) {
    step();
    if (WaitFor(done, ms)) return true;
    fprintf(stderr, "ui: an input step did not show its effect (%s)\n", ForegroundSays().c_str());
    return false;
}

// A real click at pt (screen) on wnd's window once it is ready for it (a
// captioned window took the activation and is idle; an open drop-down list
// stays as it is) and the point shows it; then done() is waited for.
inline bool ClickScreenAndWait(HWND wnd, POINT pt, const std::function<bool()>& done,
                               const std::vector<WORD>& modifiers = {}, bool twice = false, DWORD ms = 20000) {
    HWND root = GetAncestor(wnd, GA_ROOT);
    if ((GetWindowLongW(root, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && !Front(root)) return false;
    // Another program's window over the point would take the click.
    if (!WaitFor([&] { return Reaches(wnd, pt); }, 5000))
        SetWindowPos(root, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!WaitFor([&] { return IsWindowEnabled(wnd) && IsWindowVisible(wnd) && Reaches(wnd, pt); })) {
        fprintf(stderr, "ui: the window to click is not there to click\n");
        return false;
    }
    return Act([&] { ClickScreen(wnd, pt, modifiers, twice); }, done, ms);
}

// A real click on the middle of wnd, once, then done() waited for.
inline bool ClickAndWait(HWND wnd, const std::function<bool()>& done, DWORD ms = 20000) {
    RECT rc;
    GetWindowRect(wnd, &rc);
    return ClickScreenAndWait(wnd, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, done, {}, false, ms);
}

// A click on a dialog's button once, then done() waited for (e.g. the
// dialog closed).
inline bool ClickItemAndWait(HWND dlg, int id, const std::function<bool()>& done, DWORD ms = 20000) {
    return ClickAndWait(GetDlgItem(dlg, id), done, ms);
}

// Presses `vk` with the modifier keys held, once, to wnd's window once it
// took the activation and is idle; then done() is waited for.
inline bool KeyAndWait(HWND wnd, WORD vk, const std::vector<WORD>& modifiers, const std::function<bool()>& done,
                       DWORD ms = 20000) {
    if (!Front(wnd)) return false;
    return Act([&] { Key(wnd, vk, modifiers); }, done, ms);
}

// Types `keys` once with real keys, to wnd's window once it took the
// activation and is idle, and waits while shown() (what the field holds)
// still changes: whether it shows `whole` then (the keys when not given; a
// field that held a start already shows that start and the keys). A key
// lost fails it.
inline bool TypeAndWait(HWND wnd, const std::wstring& keys, const std::function<std::wstring()>& shown,
                        const std::wstring& whole = std::wstring()) {
    if (!Front(wnd)) return false;
    const std::wstring& text = whole.empty() ? keys : whole;
    Type(wnd, keys);
    std::wstring now = shown();
    DWORD changed = GetTickCount();
    WaitFor(
        [&] {
            const std::wstring seen = shown();
            if (seen != now) now = seen, changed = GetTickCount();
            return seen == text || GetTickCount() - changed >= 3000;
        },
        30000);
    if (shown() == text) return true;
    fprintf(stderr, "ui: the typed text did not show whole\n");
    return false;
}

// Runs show() on this thread while script(dialog) works the first dialog of
// this thread titled title from a second thread. False when no such dialog
// came or it stayed open after the script (it is then cancelled).
inline bool Drive(const wchar_t* title, const std::function<void()>& show, const std::function<void(HWND)>& script) {
    DWORD tid = GetCurrentThreadId();
    bool ok = true;
    std::thread driver([&] {
        HWND dlg = WaitDialog(tid, title);
        if (!dlg) {
            ok = false;
            return;
        }
        Settle(dlg);
        script(dlg);
        if (!WaitFor([&] { return !IsWindow(dlg); }, 3000)) {
            ok = false;
            PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        }
    });
    show();
    driver.join();
    return ok;
}

// The clipboard as a user fills it and reads it: text only ("" when it
// holds none).
inline bool PutClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (wchar_t* p = block ? static_cast<wchar_t*>(GlobalLock(block)) : nullptr) {
        wmemcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    // The clipboard owns the block once it took it.
    const bool put = block && SetClipboardData(CF_UNICODETEXT, block);
    if (!put && block) GlobalFree(block);
    CloseClipboard();
    return put;
}

inline std::wstring ClipboardText() {
    if (!OpenClipboard(nullptr)) return L"(clipboard busy)";
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text.assign(p, wcsnlen(p, GlobalSize(h) / sizeof(wchar_t)));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace ui
