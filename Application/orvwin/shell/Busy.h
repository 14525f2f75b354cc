// The designer's busy states, in one place. While a modal operation runs (a
// dialog over the main window, a command of the main window with the loops
// and waits it runs, a DDE client's command, the start-up with its boxes and
// the first-start wait, the progress of a long operation, an import a DDE
// client asked for), while a menu is open or the mouse drags on the canvas,
// nothing else may change the label or the library: the DDE server asks
// DesignerBusy() before it runs a command that would. A notice (Text Shrunk,
// Fold-over) is no busy state: a client's command closes it and runs.
#pragma once
#include <windows.h>

class LabelObject;

// A modal operation for as long as the scope lives; scopes nest. With
// keepUserOut the window the user works in (the main window, or the dialog
// of the designer's up over it) is disabled meanwhile and the keys are taken
// from it, for an operation whose windows it does not own (a client's
// command, the grid a client opened, a print's waits). At the end that
// window has the keys again where they were, when the designer was the
// active application before or nobody has them. When the user was typing in a
// text and the operation left the keys nowhere (it removed or deselected
// that text, or its box gave them to the main window), they go to the
// label's canvas with the text that is current: that text again, else the
// label's address text, else its first text.
class BusyScope {
public:
    explicit BusyScope(bool keepUserOut = false);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    void GiveBack();

    HWND kept_ = nullptr;  // the window disabled here
    bool wasActive_ = false;
    unsigned activations_ = 0;
    HWND focus_ = nullptr;
    LabelObject* typing_ = nullptr;  // the text the user was typing in; compared, never used
};

bool DesignerBusy();

// The main window's menu mode (WM_ENTERMENULOOP to WM_EXITMENULOOP).
void NoteMenuMode(bool open);
bool MenuOpen();
// The designer became the active application (WM_ACTIVATEAPP).
void NoteDesignerActivated();

// A notice over the main window while the scope lives: no busy state.
class NoticeScope {
public:
    NoticeScope();
    ~NoticeScope();
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;
};
// Closes a notice that is up, as its Cancel does (a client's command makes
// what it said stale).
void CloseNotice();
