// What the designer's shell does for its engines and models. An engine never
// reaches for the shell's windows or settings itself: whoever creates it hands
// it one ShellServices, which the designer fills from its main window, status
// bar, edit toolbar, language module, log and printer setup, and which tests
// fill with a ShellRecorder (ShellRecorder.h).
#pragma once
#include <windows.h>
#include <string>

enum class ShellLog { Debug, Info, Warning, Error };

// Status bar parts the engines write.
enum { SHELL_STATUS_NOTICE = 3, SHELL_STATUS_MODE = 4 };

class ShellServices {
public:
    virtual ~ShellServices() {}
    // The designer's main window: owner of the clipboard and receiver of
    // posted notices (WM_SHRINK_NOTICE). Null when there is none.
    virtual HWND MainWindow() = 0;
    // One part (0 to 4) of the status bar; part 3 is the notice icon's tip,
    // part 4 the insert or overwrite mode.
    virtual void SetStatusPart(int part, const wchar_t* text) = 0;
    // Shows the selected text object's format in the edit toolbar.
    virtual void UpdateEditBar() = 0;
    // A text of the language module; empty when it has none.
    virtual std::wstring String(int id) = 0;
    // One diagnostic log line, as formatted (with its line break).
    virtual void Log(ShellLog level, const wchar_t* line) = 0;
    // Point size to printer dots at the current printer's resolution.
    virtual int PointsToDots(int points) = 0;
    // The label new contact records give phone entry 0 to 3.
    virtual std::wstring PhoneLabel(int entry) = 0;
};

// A shell that shows nothing: no main window, no texts, no log, no phone
// labels, and a printer of 203 dots per inch. Engines use one of their own
// when they are given none.
class QuietShell : public ShellServices {
public:
    enum { kDefaultDpi = 203 };
    HWND MainWindow() override { return nullptr; }
    void SetStatusPart(int, const wchar_t*) override {}
    void UpdateEditBar() override {}
    std::wstring String(int) override { return std::wstring(); }
    void Log(ShellLog, const wchar_t*) override {}
    int PointsToDots(int points) override { return points * kDefaultDpi / 72; }
    std::wstring PhoneLabel(int) override { return std::wstring(); }
};
