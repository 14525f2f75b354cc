#include "Busy.h"

#include <cwchar>

#include "Orvwin.h"
#include "Progress.h"

namespace {

int g_depth = 0;
bool g_menu = false;
int g_notices = 0;
unsigned g_activations = 0;

bool Inside(HWND main, HWND w) { return w && main && (w == main || IsChild(main, w)); }

bool OfThisThread(HWND w) { return w && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId(); }

// The notice up over the main window: a dialog of this thread it owns.
HWND NoticeWindow() {
    if (g_notices <= 0 || !App().main) return nullptr;
    struct Find {
        HWND main, found;
    } find = {App().main, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Find*>(lp);
            wchar_t cls[8] = {};
            if (GetWindow(w, GW_OWNER) != f->main || !IsWindowVisible(w) || !GetClassNameW(w, cls, 8) ||
                wcscmp(cls, L"#32770") != 0)
                return TRUE;
            f->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

}  // namespace

BusyScope::BusyScope(bool keepUserOut) : activations_(g_activations) {
    ++g_depth;
    HWND main = App().main;
    if (!keepUserOut || !main || !IsWindowEnabled(main)) return;
    wasActive_ = OfThisThread(GetForegroundWindow());
    if (Inside(main, GetFocus())) focus_ = GetFocus();
    EnableWindow(main, FALSE);
    disabled_ = true;
    // The window with the keys would take them although its parent is disabled.
    if (focus_ && Inside(main, GetFocus())) SetFocus(nullptr);
}

BusyScope::~BusyScope() {
    --g_depth;
    HWND main = App().main;
    if (!disabled_ || !main || !IsWindow(main)) return;
    EnableWindow(main, TRUE);
    // Another program, or another window of the designer, keeps the keys.
    HWND front = GetForegroundWindow();
    if (front && front != main) return;
    // Nobody has them when a window of the designer's closed meanwhile (the
    // grid): they come back to the designer if it was the active application.
    if (!front) {
        if (!wasActive_ && g_activations == activations_) return;
        SetForegroundWindow(main);
    }
    if (focus_ && IsWindow(focus_) && Inside(main, focus_) && IsWindowVisible(focus_)) SetFocus(focus_);
}

// A modal window of the designer disables the main window while it is up,
// whoever opened it (a notice excepted); the progress dialog is modeless and
// says so itself; a window of the main window's that holds the mouse is a
// drag on the canvas.
bool DesignerBusy() {
    if (g_depth > 0 || ProgressWindow() != nullptr || g_menu) return true;
    HWND main = App().main;
    if (!main) return false;
    if (Inside(main, GetCapture())) return true;
    if (IsWindowEnabled(main)) return false;
    HWND notice = NoticeWindow();
    return !notice || !IsWindowEnabled(notice);
}

void NoteMenuMode(bool open) { g_menu = open; }

bool MenuOpen() { return g_menu; }

void NoteDesignerActivated() { ++g_activations; }

NoticeScope::NoticeScope() { ++g_notices; }

NoticeScope::~NoticeScope() { --g_notices; }

void CloseNotice() {
    HWND notice = NoticeWindow();
    if (notice && IsWindowEnabled(notice)) EndDialog(notice, 0);
}
