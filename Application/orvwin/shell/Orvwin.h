// The designer program: its start-up state, the main window and the services
// it hands its engines and models.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "FormatButtons.h"
#include "OrvHandle.h"
#include "OrvVersion.h"
#include "Print.h"
#include "ShellServices.h"

class Canvas;
class Label;
class MainBars;
class SettingsStore;

#define ORVWIN_CLASS L"ORVWIN_Main"
#define ORVWIN_VERSION ORV_VERSION_TEXT
#define ORVWIN_DEFAULT_USER L"ORVWIN"
// The window property that marks the default user's main window, so that a
// second start of that user finds it among other users' designers.
#define ORVWIN_DEFAULT_USER_PROP L"ORVWIN_DefaultUser"
#define ORVPM_CLASS L"ORV Print Manager"
// The maker's web page unless the setting "WebAddress" names another.
#define ORVWIN_WEB_ADDRESS L"https://www.orvane-printer.example/"

// What the command line asks for.
struct StartupSwitches {
    bool splash = true;
    wchar_t language[8] = {};  // empty: the locale's
    wchar_t user[80] = ORVWIN_DEFAULT_USER;
    std::wstring library;  // a label library to make current; empty: none
};

// Reads the arguments after the program name; a later library path replaces
// an earlier one.
void ParseStartupSwitches(int argc, wchar_t** argv, StartupSwitches* out);
// The country of a dialling code, for the start-up log.
const wchar_t* CountryName(int dialCode);
// The mark (a named mutex) a user's designer holds while it runs, the
// default user's too; the same for the name in any letter case.
std::wstring UserMarkName(const wchar_t* user);

// The shell's services, filled from the designer's windows, settings,
// language module and library.
class DesignerShell : public ShellServices {
public:
    HWND MainWindow() override;
    HWND LabelEditWindow() override;
    void SetStatusPart(int part, const wchar_t* text) override;
    void UpdateEditBar() override;
    std::wstring String(int id) override;
    void Log(ShellLog level, const wchar_t* line) override;
    int PointsToDots(int points) override;
    int DotsToPoints(int dots) override;
    std::wstring PhoneLabel(int entry) override;
    SettingsStore* DesignerSettings() override;
    LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) override;
    int ShowMessage(ShellBox box, int id, const wchar_t* insert) override;
    int ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) override;
    void ClearMessageFlags() override;
    int CheckMessageFlags(int mask) override;
    Library* OpenCurrentLibrary(int kind, bool readOnly) override;
    void CloseLibrary(Library* library) override;
    void ShowLabelTypeInStatusBar(const wchar_t* description) override;
    void ResetWindowSize(const LabelGeometry& geometry) override;
    void InvalidateLabelWindow() override;
    int SetTrackedObject(int slot) override;
    void UpdateStatusObjectIcon(const POINT* dots) override;
    void EnableAddressToolButton(bool enable) override;
    void EnableEditBar(bool enable) override;
    void SetEditBarFont(const wchar_t* face, int points) override;
    void SetObjectMenu(const std::vector<ObjectMenuItem>& items) override;
    std::wstring ProgramTitle() override;
    void SetMainWindowTitle(const wchar_t* title) override;
    void FocusEditWindow() override;
    void TrackContextMenu(LabelObject* object, const ContextMenuRow* table, POINT at) override;
    void KeepUserOut(bool out) override;
};

// Program-wide state of the one user-interface thread.
struct Designer {
    HINSTANCE instance = nullptr;
    orv::UniqueKernel startupMark;  // held from the start until the window is up
    orv::UniqueKernel userMark;     // held for the whole run by a named user
    StartupSwitches switches;
    wchar_t language[8] = L"ENU";
    DWORD startTicks = 0;
    orv::UniqueModule languageModule;
    wchar_t helpPath[MAX_PATH] = {};
    orv::UniqueModule richEdit;  // loaded for the edit controls it registers
    bool imagingLoaded = false;
    orv::UniqueBrush background;
    HACCEL accelerators = nullptr;
    HMENU menu = nullptr;
    HMENU objectMenu = nullptr;
    HWND main = nullptr;
    HWND edit = nullptr;  // the canvas's window
    HWND nextViewer = nullptr;
    RECT frame = {};     // the frame around the label, in client pixels
    SIZE mainSize = {};  // the main window's size for the label (fixed)
    // Its top-left corner while last shown neither minimised nor maximised,
    // which the settings store; valid once placed.
    POINT restoredAt = {};
    bool placed = false;
    int trackedSlot = -1;
    int contextSlot = -1;
    bool printerChanged = false;
    DWORD lastInputAt = 0;  // GetTickCount of the user's last key or mouse input to the designer
    bool splashShown = false;
    DWORD_PTR helpCookie = 0;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Label> label;
    DesignerShell shell;
    // The format buttons' table, which mirrors the current library's.
    FormatButtons formatButtons;
    // Every print of the designer goes through this one.
    Printing printing;
    // The main window's bars, while it has them.
    std::unique_ptr<MainBars> bars;
};
Designer& App();
// The canvas of the main window; null while there is none.
Canvas* DesignerCanvas();

BOOL InitApplication(HINSTANCE instance);
BOOL InitInstance(HINSTANCE instance, int show);
void ShutdownApp();
void UpdateMessageTitle();

// Main window (MainFrame.cpp).
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnInitMenuPopup(HWND window, HMENU menu, int position, BOOL systemMenu);
// 0 when the user cancels, or the save the user asked for did not happen
// (cancelled or failed); 1 otherwise.
int QuerySaveLabel();
// Asks whether to save the modified label, saving it on Yes: IDYES, IDNO or
// IDCANCEL (IDNO when nothing changed; IDCANCEL too when the save asked for
// did not happen).
int AskSaveLabel();
// Places the main window's client area and the label frame for a geometry.
void SizeMainWindow(const LabelGeometry& geometry);
