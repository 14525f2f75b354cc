#include "Busy.h"

#include <cwchar>

#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "OrvFront.h"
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

bool IsText(const LabelObject* object) {
    return object && (object->Kind() == OBJ_ADDRESS_TEXT || object->Kind() == OBJ_FORMAT_TEXT);
}

// The text the user types in: the selected one.
LabelObject* TextBeingTyped() {
    Label* label = App().label.get();
    LabelObject* selected = label ? label->SelectedObject() : nullptr;
    return IsText(selected) ? selected : nullptr;
}

// Whether a key typed now would reach nothing: no window has the keys, the
// main window has them itself, or one that is hidden or disabled has them,
// or the canvas with nothing chosen on it (no text selected, no object
// tracked, no insertion tool armed).
bool KeysNowhere(HWND main) {
    HWND focus = GetFocus();
    if (!focus || focus == main) return true;
    if (!Inside(main, focus)) return false;
    if (!IsWindowVisible(focus) || !IsWindowEnabled(focus)) return true;
    if (focus != App().shell.LabelEditWindow()) return false;
    Label* label = App().label.get();
    Canvas* canvas = DesignerCanvas();
    return label && !label->SelectedObject() && App().trackedSlot < 0 && !(canvas && canvas->InsertTool());
}

// The text that is current after an operation: the one the user typed in
// while it is still on the label, else the address text, else the first
// text.
LabelObject* CurrentText(Label* label, const LabelObject* typed) {
    LabelObject* first = nullptr;
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* object = label->At(slot);
        if (!IsText(object)) continue;
        if (object == typed) return object;
        if (!first) first = object;
    }
    LabelObject* address = label->FindAddressText();
    return address ? address : first;
}

void KeysToLabel(const LabelObject* typed) {
    Label* label = App().label.get();
    HWND canvas = App().shell.LabelEditWindow();
    if (!label || !canvas) return;
    if (!IsText(label->SelectedObject()))
        if (LabelObject* text = CurrentText(label, typed)) label->SelectLabelObject(text->Slot());
    // The canvas hands them on to the selected text's editor.
    SetFocus(canvas);
}

}  // namespace

BusyScope::BusyScope(bool keepUserOut) : activations_(g_activations) {
    const bool outermost = g_depth++ == 0;
    if (outermost || keepUserOut) typing_ = TextBeingTyped();
    HWND main = App().main;
    if (!keepUserOut || !main) return;
    HWND kept = IsWindowEnabled(main) ? main : orv::WorkingWindowOf(main);
    if (!kept || !IsWindowEnabled(kept)) return;
    kept_ = kept;
    wasActive_ = OfThisThread(GetForegroundWindow());
    if (Inside(kept, GetFocus())) focus_ = GetFocus();
    EnableWindow(kept, FALSE);
    // The window with the keys would take them although its parent is disabled.
    if (focus_ && Inside(kept, GetFocus())) SetFocus(nullptr);
}

BusyScope::~BusyScope() {
    --g_depth;
    if (kept_ && IsWindow(kept_)) GiveBack();
    // Once nothing else is under way, the keys of a user who was typing
    // reach the label again.
    HWND main = App().main;
    if (typing_ && g_depth == 0 && main && IsWindowEnabled(main) && GetForegroundWindow() == main && KeysNowhere(main))
        KeysToLabel(typing_);
}

void BusyScope::GiveBack() {
    EnableWindow(kept_, TRUE);
    // Another program, or another window of the designer, keeps the keys.
    HWND front = GetForegroundWindow();
    if (front && front != kept_) return;
    // Nobody has them when a window of the designer's closed meanwhile (the
    // grid): they come back to the designer if it was the active application.
    if (!front) {
        if (!wasActive_ && g_activations == activations_) return;
        SetForegroundWindow(kept_);
    }
    if (focus_ && IsWindow(focus_) && Inside(kept_, focus_) && IsWindowVisible(focus_)) SetFocus(focus_);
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
