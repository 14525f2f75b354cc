// ORVWIN.EXE: start-up, the message loop and shutdown.
#include "Orvwin.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

#include "About.h"
#include "Bars.h"
#include "Busy.h"
#include "DataBridge.h"
#include "EditWnd.h"
#include "FormatButtons.h"
#include "Formats.h"
#include "Help.h"
#include "Imaging.h"
#include "Label.h"
#include "LabelObject.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "LibraryMenu.h"
#include "Menu.h"
#include "OrvFront.h"
#include "Print.h"
#include "Progress.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "orvutil.h"

DWORD MainFrameStyle();

namespace {

const wchar_t kStartupMark[] = L"Local\\ORVWIN_Starting";
const wchar_t kStartupEvent[] = L"ORV32_Startup";

struct Country {
    int code;
    DWORD bit;
    const wchar_t* name;
};
const Country kCountries[] = {
    {61, 0x4, L"Australia"},      {55, 0x100000, L"Brazil"}, {2, 0x2, L"Canada"},          {86, 0x200000, L"China"},
    {33, 0x100, L"France"},       {49, 0x80, L"Germany"},    {39, 0x20000, L"Italy"},      {81, 0x20, L"Japan"},
    {31, 0x40, L"Netherlands"},   {34, 0x10000, L"Spain"},   {44, 0x8, L"United Kingdom"}, {1, 0x1, L"United States"},
    {0, 0x0, L"Unknown Country"},
};

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

void LogLocale() {
    LCID lcid = GetThreadLocale();
    wchar_t id[16], codePage[16], iso[16], abbrev[16], country[16];
    GetLocaleInfoW(lcid, LOCALE_ILANGUAGE, id, 16);
    GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, codePage, 16);
    GetLocaleInfoW(lcid, LOCALE_SISO639LANGNAME, iso, 16);
    GetLocaleInfoW(lcid, LOCALE_SABBREVLANGNAME, abbrev, 16);
    GetLocaleInfoW(lcid, LOCALE_ICOUNTRY, country, 16);
    ORV_INFO(L"LocaleInfo: LanguageId='%s'\n", id);
    ORV_INFO(L"            DefaultAnsiCodePage='%s'\n", codePage);
    ORV_INFO(L"            ISO639LangName='%s'\n", iso);
    ORV_INFO(L"            AbbrLangName='%s'\n", abbrev);
    ORV_INFO(L"            CountryCode='%s' (%s)\n", country, CountryName(_wtoi(country)));
    Designer& app = App();
    wcsncpy(app.language, abbrev, 3);
    app.language[3] = 0;
}

// A library path as it is, or one of its file name in the user's or the
// common documents folder; empty when none of them is there.
std::wstring LocateLibrary(const std::wstring& path) {
    ORV_DEBUG(L"Checking Label Library: %s\n", path.c_str());
    if (OpensExclusively(path.c_str())) {
        ORV_DEBUG(L"Closing Label Library\n");
        return path;
    }
    ORV_DEBUG(L"Label Library not found: %s\n", path.c_str());
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) return std::wstring();
    const std::wstring name = path.substr(slash + 1);
    wchar_t candidate[ORV_MAX_PATH];
    for (int where = 0; where < 2; ++where) {
        if (where == 0)
            GetDocumentsPath(candidate, name.c_str());
        else
            GetCommonDocumentsPath(candidate, name.c_str());
        if (FileExists(candidate)) {
            ORV_DEBUG(L"Found Label Library: %s\n", candidate);
            return candidate;
        }
        ORV_DEBUG(L"Label Library not found: %s\n", candidate);
    }
    return std::wstring();
}

// Opening the library once brings an older revision up to date; the
// upgrade shows its progress and reads labels through the designer's own.
bool OpenLibraryOnce(const std::wstring& path) {
    Library library(path.c_str(), LIBRARY_LABELS, LibraryCommands().progress);
    return library.Open(false);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full) : path;
}

// The library to start with. A library becomes current only once it
// opened: while a box says it cannot be used, the one before stays current
// (for a DDE client connecting then, and in the settings should the
// designer end then). One named on the command line that cannot be used is
// reported once (by its open, or here when it is nowhere) and the library
// of the settings stays. A new user's library, where the settings put it,
// is made at the first start. False when there is no library to work on.
bool StartLibrary(const std::wstring& named) {
    SettingsStore& store = *App().settings;
    if (!named.empty()) {
        const std::wstring asked = FullPath(named);
        const std::wstring found = LocateLibrary(asked);
        if (!found.empty() && OpenLibraryOnce(found)) {
            store.SetLibraryPath(found.c_str());
            return true;
        }
        if (found.empty()) ErrorMessage(IDS_CANNOT_OPEN_FILE, asked.c_str());
        const std::wstring failed = found.empty() ? asked : found;
        if (_wcsicmp(store.settings.gen.szLibrary, failed.c_str()) == 0) return false;
    }
    const std::wstring found = LocateLibrary(store.settings.gen.szLibrary);
    if (!found.empty()) {
        if (!OpenLibraryOnce(found)) return false;
        if (found != store.settings.gen.szLibrary) store.SetLibraryPath(found.c_str());
        return true;
    }
    const wchar_t* path = store.settings.gen.szLibrary;
    if (_wcsicmp(path, SettingsStore::DefaultLibraryPath().c_str()) != 0 || FileExists(path)) return false;
    ORV_DEBUG(L"Creating Label Library: %s\n", path);
    return CreateLibraryFile(path);
}

void LoadDefaultPrinter() { GetDefaultPrinterSetup(&App().settings->settings.printer); }

// The support library fills a setup without a default printer with the
// placeholder "<unknown>" on "NUL"; the configuration tells whether one was
// ever installed.
bool PrinterInstalled() {
    void* config = XmlConfigOpen(nullptr);
    if (!config) return false;
    XmlConfigRead(config, nullptr);
    wchar_t name[XMLCONFIG_TEXT_CCH] = {};
    XmlConfigGetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name);
    XmlConfigClose(config);
    return name[0] != 0;
}

void CheckPrinter() {
    PRINTER_SETUP& printer = App().settings->settings.printer;
    if (!PrinterInstalled()) {
        ORV_DEBUG(L"Running OrvSelect\n");
        // The main window keeps answering while the user chooses: the
        // selection program announces its printer to it (the printer-changed
        // flag). A designer closed meanwhile installs nothing.
        if (!App().printing.WaitForPrinterSelect()) return;
        App().printing.ReloadPrinterSetup(&printer);
        if (!PrinterInstalled()) {
            InstallPrinter(0x8000, L"<unknown>");
            App().printing.ReloadPrinterSetup(&printer);
        }
    }
    UpdateMessageTitle();
    LoadDefaultPrinter();
    Label* label = App().label.get();
    if (!label) return;
    label->SetLabelType(nullptr);
    // The user may have made a label while the selection program ran: it
    // is cleared only when nothing changed, else as the user answers
    // (saved or not; Cancel keeps it, laid out for the printer).
    const int answer = AskSaveLabel();
    if (answer == IDNO || (answer == IDYES && !label->Modified())) {
        label->Clear(true);
        label->ClearLabelModified();
        return;
    }
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* object = label->At(slot)) object->Recompute();
    label->InvalidateLabelWindow();
}

// A stored place off every monitor (one taken away, another screen size)
// becomes the nearest monitor's work area, as far in as the window fits.
POINT OnSomeMonitor(POINT at, SIZE size) {
    RECT r = {at.x, at.y, at.x + size.cx, at.y + size.cy};
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return at;
    MONITORINFO info = {sizeof info};
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return at;
    const RECT& work = info.rcWork;
    auto into = [](LONG v, LONG low, LONG high, LONG extent) {
        if (v > high - extent) v = high - extent;
        return v < low ? low : v;
    };
    return POINT{into(at.x, work.left, work.right, size.cx), into(at.y, work.top, work.bottom, size.cy)};
}

void CloseSplash() {
    if (App().splashShown) {
        DisplaySplash(App().instance, 0);
        App().splashShown = false;
    }
}

// Creates the named mark; false when another process holds it already.
bool TakeMark(const wchar_t* name, orv::UniqueKernel* mark) {
    mark->reset(CreateMutexW(nullptr, FALSE, name));
    if (mark->valid() && GetLastError() != ERROR_ALREADY_EXISTS) return true;
    mark->reset();
    return false;
}

// The default user's main window among the designers that run.
HWND DefaultUserWindow() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[32] = {};
            if (!GetClassNameW(window, name, 32) || wcscmp(name, ORVWIN_CLASS) != 0 ||
                !GetPropW(window, ORVWIN_DEFAULT_USER_PROP))
                return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void RunMessageLoop() {
    ORV_DEBUG(L"Starting main message loop\n");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            App().lastInputAt = GetTickCount();
        // The size box's own editing keys are the box's, not the label's.
        const MainBars* bars = Bars();
        const bool boxKey = bars && bars->editBar.KeepsKey(msg);
        if (App().accelerators && !boxKey && TranslateAcceleratorW(App().main, App().accelerators, &msg)) continue;
        if (IsProgressDialogMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

Canvas* DesignerCanvas() { return Canvas::Of(App().edit); }

Designer& App() {
    static Designer designer;
    return designer;
}

const wchar_t* CountryName(int dialCode) {
    const Country* c = kCountries;
    while (c->code && c->code != dialCode) ++c;
    return c->name;
}

std::wstring UserMarkName(const wchar_t* user) {
    // One per user in any letter case. A backslash may not stand in an
    // object name, so it and the escape character are written as codes.
    std::wstring name;
    for (const wchar_t* p = user; *p; ++p) {
        if (*p == L'\\')
            name += L"%5C";
        else if (*p == L'%')
            name += L"%25";
        else
            name += *p;
    }
    if (!name.empty()) CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    return L"Local\\ORVWIN_USER_" + name;
}

void ParseStartupSwitches(int argc, wchar_t** argv, StartupSwitches* out) {
    for (int i = 1; i < argc; ++i) {
        const wchar_t* a = argv[i];
        if (_wcsicmp(a, L"/NOSPLASH") == 0) {
            out->splash = false;
        } else if (StartsWithNoCase(a, L"/LANG=")) {
            wcsncpy(out->language, a + 6, 3);
            out->language[3] = 0;
        } else if (StartsWithNoCase(a, L"/USER=")) {
            wcsncpy(out->user, a + 6, 79);
            out->user[79] = 0;
        } else {
            out->library = a;
        }
    }
}

void UpdateMessageTitle() {
    Designer& app = App();
    int model = app.settings ? app.settings->settings.printer.nPrinterType : 0;
    SetMessageTitle(GetPrinterNameString(model));
}

BOOL InitApplication(HINSTANCE instance) {
    Designer& app = App();
    app.background.reset(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));

    wchar_t path[ORV_MAX_PATH];
    wchar_t found[8];
    wcsncpy(found, app.language, 8);
    GetLocalFileNameEx(path, nullptr, L"ORV32", found, L"DLL", 0);
    if (found[0]) wcsncpy(app.language, found, 8);
    if (!LoadDLL(app.languageModule.put(), path, STD_PATH_NONE, 1)) return FALSE;
    wchar_t help[32];
    _snwprintf(help, 32, L"ORV32%s.CHM", app.language);
    GetProgramPath(app.helpPath, help);
    SetResourceModule(app.languageModule.get());
    SetLabelTypesLanguage(nullptr);

    LABEL_DATA first = {};
    first.wIdent = 1;
    if (!GetLabelType(&first)) {
        wchar_t catalogue[ORV_MAX_PATH];
        GetPublicDataPath(catalogue, ORV_LABEL_CATALOGUE);
        ErrorMessage(IDS_CANNOT_READ_LABEL, catalogue);
        return FALSE;
    }

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    if (!LoadDLL(app.richEdit.put(), L"RICHED32.DLL", STD_PATH_NONE, 1)) return FALSE;
    if (!LoadImagingLibrary(&app.shell)) return FALSE;
    app.imagingLoaded = true;

    app.settings.reset(new SettingsStore());
    app.settings->SetShell(&app.shell);
    app.settings->SetLanguage(app.language);
    app.settings->InitSettingsPath();
    app.settings->LoadSettingsFile();
    UpdateMessageTitle();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"ICON0");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = app.background.get();
    wc.lpszClassName = ORVWIN_CLASS;
    return RegisterClassW(&wc) != 0;
}

BOOL InitInstance(HINSTANCE instance, int show) {
    Designer& app = App();
    const GENERAL& gen = app.settings->settings.gen;
    LABEL_DATA type = {};
    wcsncpy(type.szLabelTypeCode, gen.szLabelCode, 19);
    wcsncpy(type.szDesc, gen.szLabelDesc, 63);
    bool decoded = DecodeLabelType(&type) != 0;
    app.label.reset(new Label(&app.shell, decoded ? &type : nullptr, true));
    app.printing.SetCancelFlag(&ProgressCancelled);

    app.menu = BuildMainMenu();
    POINT at = app.settings->WindowPosition();
    const LabelGeometry& g = app.label->Geometry();
    RECT r = {0, 0, g.mainWidth > 0 ? g.mainWidth : 640, g.mainHeight > 0 ? g.mainHeight : 400};
    AdjustWindowRect(&r, MainFrameStyle(), TRUE);
    app.mainSize = SIZE{r.right - r.left, r.bottom - r.top};
    at = OnSomeMonitor(at, app.mainSize);
    app.frame = g.editFrame;
    app.main =
        CreateWindowW(ORVWIN_CLASS, GetPrinterNameString(app.settings->settings.printer.nPrinterType), MainFrameStyle(),
                      at.x, at.y, r.right - r.left, r.bottom - r.top, nullptr, app.menu, instance, nullptr);
    if (!app.main) return FALSE;
    if (_wcsicmp(app.switches.user, ORVWIN_DEFAULT_USER) == 0)
        SetPropW(app.main, ORVWIN_DEFAULT_USER_PROP, reinterpret_cast<HANDLE>(1));
    app.edit = Canvas::Create(app.main, app.languageModule.get());
    if (Canvas* canvas = DesignerCanvas()) {
        canvas->SetLabel(app.label.get());
        canvas->Place(app.label->Geometry());
        // The canvas shows the pointer tool and the object under the pointer
        // on the bars while the main window has them.
        canvas->SetBars(CanvasBars{[](int command, bool down) {
                                       if (MainBars* bars = Bars()) bars->toolbars.CheckToolButton(command, down);
                                   },
                                   [](int kind) {
                                       if (MainBars* bars = Bars()) bars->statusBar.ShowObjectKind(kind);
                                   }});
    }

    if (GetSettingInt(L"EnableReorganize", 0) != 0) AddReorganiseItem();
    BuildInsertFieldMenus(app.menu);
    app.objectMenu = BuildObjectSubmenu(app.menu);
    SetNotifyWindow(app.main);
    SetMessageWindow(app.main);
    SetMainWindow(app.main);

    if (app.splashShown) {
        int delay = GetSettingInt(L"SplashDelay", 0);
        if (delay > 0) {
            Sleep(static_cast<DWORD>(delay));
        } else {
            DWORD passed = GetTickCount() - app.startTicks;
            if (passed < 1500) Sleep(1500 - passed);
        }
        CloseSplash();
    }

    LockWindowUpdate(app.main);
    ShowWindow(app.main, show);
    UpdateWindow(app.main);
    SizeMainWindow(app.label->Geometry());
    StartDdeServer();
    app.accelerators = LoadAcceleratorsW(app.languageModule.get(), L"ORVAccel");
    return TRUE;
}

void ShutdownApp() {
    Designer& app = App();
    EndHelp(app.helpCookie);
    app.helpCookie = 0;
    StopDdeServer();
    if (Canvas* canvas = DesignerCanvas()) canvas->SetLabel(nullptr);
    app.label.reset();
    // The class brush goes after the window (and its class with the process).
    app.background.reset();
    SetResourceModule(nullptr);
    app.languageModule.reset();
    app.richEdit.reset();
    app.switches.library.clear();
    if (app.imagingLoaded) UnloadImagingLibrary();
    app.imagingLoaded = false;
    AboutShutdown();
    CloseSplash();
    app.startupMark.reset();
    app.userMark.reset();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    Designer& app = App();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    orv::UniqueLocal argvBlock(argv);  // one block holds the array and its strings
    app.instance = instance;

    // The marks are named mutexes: the system frees them with the process,
    // so a designer that died keeps no later start out.
    if (!TakeMark(kStartupMark, &app.startupMark)) {
        ORV_INFO(L"Startup atom found -- terminating\n");
        return 0;
    }

    ORV_INFO(L"\n");
    ORV_INFO(L"*************** ORVWIN Application Startup ***************\n");
    DiagShowModuleLoadPathEx(instance, 1, ORVWIN_VERSION);
    ORV_INFO(L"Timestamp: %s\n", GetBuildTimeStamp());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetMinDllBuild(GetFileBuild(self));
    LogLocale();

    ParseStartupSwitches(argc, argv, &app.switches);
    argvBlock.reset();
    argv = nullptr;
    if (app.switches.language[0]) wcsncpy(app.language, app.switches.language, 8);

    // Every user holds a mark of their own, the default user too: another
    // user's designer is no reason to end.
    const bool defaultUser = _wcsicmp(app.switches.user, ORVWIN_DEFAULT_USER) == 0;
    if (!TakeMark(UserMarkName(app.switches.user).c_str(), &app.userMark)) {
        if (!defaultUser) {
            ORV_INFO(L"User atom found -- terminating\n");
        } else if (HWND running = DefaultUserWindow()) {
            if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
            // A box or the grid a client opened, when one is up: the main
            // window it keeps disabled would hide it.
            if (HWND working = orv::WorkingWindowOf(running)) SetForegroundWindow(working);
        }
        app.startupMark.reset();
        return 0;
    }

    if (app.switches.splash) app.splashShown = DisplaySplash(instance, 1) != 0;
    app.startTicks = GetTickCount();
    AboutStartup();

    BindLibraryCommands();
    // The start-up with its boxes and the first-start wait is one modal
    // operation: the DDE server, up from InitInstance on, changes nothing
    // before the main loop runs.
    std::unique_ptr<BusyScope> starting(new BusyScope());
    if (!InitApplication(instance)) {
        ShutdownApp();
        return 0;
    }
    if (!InitInstance(instance, show)) {
        LockWindowUpdate(nullptr);
        ShutdownApp();
        return 0;
    }

    app.startupMark.reset();
    app.label->Clear(true);
    app.label->ClearLabelModified();

    if (orv::UniqueKernel started{OpenEventW(EVENT_MODIFY_STATE, FALSE, kStartupEvent)}) PulseEvent(started.get());
    LockWindowUpdate(nullptr);
    if (Canvas* canvas = DesignerCanvas()) canvas->SetPaintingAllowed(true);
    app.shell.InvalidateLabelWindow();
    SetForegroundWindow(app.main);

    const std::wstring named = app.switches.library;
    app.switches.library.clear();
    if (StartLibrary(named)) {
        ORV_DEBUG(L"Updating formats\n");
        UpdateDefaultFormats();
        ORV_DEBUG(L"Setting toolbar formats\n");
        (void)app.formatButtons.Load(app.shell, nullptr);  // a failed read was reported; the buttons stay empty
    }
    ORV_DEBUG(L"Resetting toolbar icons\n");
    app.formatButtons.Refresh();
    ORV_DEBUG(L"Initializing HTML help system\n");
    InitHelp(&app.helpCookie);
    CheckPrinter();
    starting.reset();

    RunMessageLoop();
    ShutdownApp();
    DiagShowModuleLoadPathEx(instance, 0, ORVWIN_VERSION);
    return 0;
}
