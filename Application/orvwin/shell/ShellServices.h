// What the designer's shell does for its engines and models. An engine never
// reaches for the shell's windows or settings itself: whoever creates it hands
// it one ShellServices, which the designer fills from its main window, status
// bar, edit toolbar, language module, log, printer setup, settings and label
// library, and which tests fill with a ShellRecorder (ShellRecorder.h).
#pragma once
#include <windows.h>
#include <cstdarg>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "orvutil.h"

enum class ShellLog { Debug, Info, Warning, Error };

// Notices the engines post to the main window (wParam and lParam 0): the
// text editor's Shrink-to-Fit notice and the canvas's fold-over notice.
enum { WM_SHRINK_NOTICE = WM_USER + 210, WM_FOLDOVER_NOTICE = WM_USER + 211 };

// Status bar parts the engines write.
enum { SHELL_STATUS_NOTICE = 3, SHELL_STATUS_MODE = 4 };

// The kinds of message box the suite shows (OrvUtil's ErrorMessage,
// IOErrorMessage, Question, Exclamation, InfoMessage, and ConfirmMessage:
// OK and Cancel).
enum class ShellBox { Error, IOError, Question, Exclamation, Info, Confirm };

// One insert of a message text: a text (%n) or a number (%n!d!).
class ShellInsert {
public:
    ShellInsert(const wchar_t* text) : text_(text ? text : L""), number_(0) {}
    ShellInsert(int number) : text_(nullptr), number_(number) {}
    bool IsText() const { return text_ != nullptr; }
    // As the language module's formats read it.
    DWORD_PTR Value() const {
        return text_ ? reinterpret_cast<DWORD_PTR>(text_) : static_cast<DWORD_PTR>(static_cast<INT_PTR>(number_));
    }
    std::wstring Text() const { return text_ ? std::wstring(text_) : std::to_wstring(number_); }

private:
    const wchar_t* text_;
    int number_;
};

// One item of the object menu: ID_OBJECT_MENU_SEPARATOR is the separator,
// ID_SELECT_OBJECT_FIRST + slot the object in that slot (CommandIds.h).
struct ObjectMenuItem {
    int command;
    std::wstring text;
};

class SettingsStore;    // the designer's settings (library/Settings.h)
class Library;          // one collection of a label library (library/Library.h)
class Label;            // the label document (document/Label.h)
class LabelObject;      // an object of a label (document/LabelObject.h)
struct LabelGeometry;   // a label's geometry in dots and on screen (document/Label.h)
struct ContextMenuRow;  // a row of an object's context menu (document/LabelObject.h)

class ShellServices {
public:
    virtual ~ShellServices() {}
    // The designer's main window: owner of the clipboard, of the objects'
    // dialogs and receiver of posted notices (WM_SHRINK_NOTICE). Null when
    // there is none.
    virtual HWND MainWindow() = 0;
    // The label edit window (the canvas, a child of the main window); null
    // when there is none.
    virtual HWND LabelEditWindow() = 0;
    // One part (0 to 4) of the status bar; part 3 is the notice icon's tip,
    // part 4 the insert or overwrite mode.
    virtual void SetStatusPart(int part, const wchar_t* text) = 0;
    // Shows the selected text object's format in the edit toolbar.
    virtual void UpdateEditBar() = 0;
    // A text of the language module; empty when it has none.
    virtual std::wstring String(int id) = 0;
    // One diagnostic log line, as formatted (with its line break).
    virtual void Log(ShellLog level, const wchar_t* line) = 0;
    // Point size to printer dots at the current printer's resolution, and back.
    virtual int PointsToDots(int points) = 0;
    virtual int DotsToPoints(int dots) = 0;
    // The label new contact records give phone entry 0 to 3.
    virtual std::wstring PhoneLabel(int entry) = 0;

    // --- The label document and its objects ---
    // The designer's settings (general block, printer setup, default object
    // blocks), changed in place; null when there are none, and then every
    // label keeps defaults of its own.
    virtual SettingsStore* DesignerSettings() = 0;
    // A new object of a kind (1 to 8) in a slot of owner, placed at dots
    // (printable-area dots) or by its kind's default; null for a kind that
    // has no class. The shell decides which object kinds exist.
    virtual LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) = 0;
    // A message box of the language module's text id with one insert (%1)
    // or none; returns the button pressed (IDOK, IDYES, IDNO, ...).
    virtual int ShowMessage(ShellBox box, int id, const wchar_t* insert) = 0;
    // The same for a text with up to four inserts (%1 to %4).
    virtual int ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) = 0;
    // The kinds of box shown since the last clear (OrvUtil's message flags:
    // 1 error, 2 I/O error, ...).
    virtual void ClearMessageFlags() = 0;
    virtual int CheckMessageFlags(int mask) = 0;
    // The current label library, one collection (0 labels, 1 formats, 2
    // return addresses) opened for one operation; null when none was opened
    // (the shell has reported why). Close it with CloseLibrary.
    virtual Library* OpenCurrentLibrary(int kind, bool readOnly) = 0;
    virtual void CloseLibrary(Library* library) = 0;
    // Selects the label type of that description (with its size) in the
    // status bar's type list.
    virtual void ShowLabelTypeInStatusBar(const wchar_t* description) = 0;
    // Sizes the main window and places the label edit window for the
    // current label's geometry, then repaints the main window at once.
    virtual void ResetWindowSize(const LabelGeometry& geometry) = 0;
    // Repaints the whole label edit window (with erase) when it exists.
    virtual void InvalidateLabelWindow() = 0;
    // Ends the handle tracking of the tracked object and starts it for the
    // object in slot (-1: none); returns the slot tracked before.
    virtual int SetTrackedObject(int slot) = 0;
    // Shows in status part 0 the icon of the object kind under a point of
    // the label (printable-area dots); null clears it.
    virtual void UpdateStatusObjectIcon(const POINT* dots) = 0;
    // Enables the main toolbar's button that adds the address text.
    virtual void EnableAddressToolButton(bool enable) = 0;
    // Replaces the object items of the main menu.
    virtual void SetObjectMenu(const std::vector<ObjectMenuItem>& items) = 0;
    // The program's title, and the main window's whole caption.
    virtual std::wstring ProgramTitle() = 0;
    virtual void SetMainWindowTitle(const wchar_t* title) = 0;

    // --- Text objects edited in place (a shell without an edit toolbar or
    // menus does nothing) ---
    // Enables or disables the edit toolbar.
    virtual void EnableEditBar(bool) {}
    // Shows a typeface and point size in the edit toolbar.
    virtual void SetEditBarFont(const wchar_t*, int) {}
    // Gives the keyboard focus to the label edit window.
    virtual void FocusEditWindow() {}
    // Makes object the object of context commands and shows its menu table
    // as a popup owned by the main window at a screen point.
    virtual void TrackContextMenu(LabelObject*, const ContextMenuRow*, POINT) {}

    // --- Waits ---
    // While a print waits (for the printer selection program, its
    // run-on-print program, the print manager), the window the user works
    // in takes no input, and afterwards has the keys where they were. Each
    // true is ended by a false; they nest.
    virtual void KeepUserOut(bool) {}
};

// A shell that shows nothing: no main window, no texts, no log, no phone
// labels, no settings, no library, no object kinds, a printer of 203 dots per
// inch, and questions answered Yes. Engines use one of their own when they are
// given none.
class QuietShell : public ShellServices {
public:
    enum { kDefaultDpi = 203 };
    HWND MainWindow() override { return nullptr; }
    HWND LabelEditWindow() override { return nullptr; }
    void SetStatusPart(int, const wchar_t*) override {}
    void UpdateEditBar() override {}
    std::wstring String(int) override { return std::wstring(); }
    void Log(ShellLog, const wchar_t*) override {}
    int PointsToDots(int points) override { return points * kDefaultDpi / 72; }
    int DotsToPoints(int dots) override { return dots * 72 / kDefaultDpi; }
    std::wstring PhoneLabel(int) override { return std::wstring(); }

    SettingsStore* DesignerSettings() override { return nullptr; }
    LabelObject* NewLabelObject(int, int, const RECT*, Label*) override { return nullptr; }
    int ShowMessage(ShellBox box, int, const wchar_t*) override { return box == ShellBox::Question ? IDYES : IDOK; }
    int ShowMessageWith(ShellBox box, int, std::initializer_list<ShellInsert>) override {
        return box == ShellBox::Question ? IDYES : IDOK;
    }
    void ClearMessageFlags() override {}
    int CheckMessageFlags(int) override { return 0; }
    Library* OpenCurrentLibrary(int, bool) override { return nullptr; }
    void CloseLibrary(Library*) override {}
    void ShowLabelTypeInStatusBar(const wchar_t*) override {}
    void ResetWindowSize(const LabelGeometry&) override {}
    void InvalidateLabelWindow() override {}
    int SetTrackedObject(int) override { return -1; }
    void UpdateStatusObjectIcon(const POINT*) override {}
    void EnableAddressToolButton(bool) override {}
    void SetObjectMenu(const std::vector<ObjectMenuItem>&) override {}
    std::wstring ProgramTitle() override { return std::wstring(); }
    void SetMainWindowTitle(const wchar_t*) override {}
};

// The suite's own message box (OrvUtil's, with its message flag and its
// notice to the main window) of a text id with up to four inserts.
inline int ShowSuiteMessage(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) {
    DWORD_PTR v[4];
    for (DWORD_PTR& value : v) value = reinterpret_cast<DWORD_PTR>(L"");
    size_t n = 0;
    for (const ShellInsert& insert : inserts)
        if (n < 4) v[n++] = insert.Value();
    switch (box) {
        case ShellBox::Error: return ErrorMessage(id, v[0], v[1], v[2], v[3]);
        case ShellBox::IOError: return IOErrorMessage(id, v[0], v[1], v[2], v[3]);
        case ShellBox::Question: return Question(id, v[0], v[1], v[2], v[3]);
        case ShellBox::Exclamation: return Exclamation(id, v[0], v[1], v[2], v[3]);
        case ShellBox::Confirm: return ConfirmMessage(id, v[0], v[1], v[2], v[3]);
        default: return InfoMessage(id, v[0], v[1], v[2], v[3]);
    }
}

// A quiet shell whose message boxes are the suite's own: what a library,
// settings store, data file or the imaging binding shows when it was handed
// no shell.
class SuiteMessageShell : public QuietShell {
public:
    int ShowMessage(ShellBox box, int id, const wchar_t* insert) override {
        return ShowSuiteMessage(box, id, {insert});
    }
    int ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) override {
        return ShowSuiteMessage(box, id, inserts);
    }
    void ClearMessageFlags() override { ::ClearMessageFlags(); }
    int CheckMessageFlags(int mask) override { return ::CheckMessageFlags(mask); }
};

// One formatted log line through a shell (none: nothing), at most 511
// characters; wide formats follow the Microsoft rule (%s is a wide string).
inline void ShellLogv(ShellServices* shell, ShellLog level, const wchar_t* format, va_list args) {
    if (!shell) return;
    wchar_t line[512];
    _vsnwprintf(line, 511, format, args);
    line[511] = 0;
    shell->Log(level, line);
}

inline void ShellLogf(ShellServices* shell, ShellLog level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    ShellLogv(shell, level, format, args);
    va_end(args);
}
