// ORVSELECT.EXE: puts a printer into the configuration (the main dialog), or
// with "/Default" sets a serial printer's default speed.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "CommandLine.h"
#include "OrvHandle.h"
#include "SetDefaultDlg.h"
#include "SetupDlg.h"
#include "orvutil.h"

namespace {

constexpr UINT kHelpInitialize = 0x1C;    // HH_INITIALIZE
constexpr UINT kHelpUninitialize = 0x1D;  // HH_UNINITIALIZE
constexpr DWORD kFirstWindowWaitMs = 5000;

// HTML Help is initialised around the main dialog when it is present.
class HtmlHelpSession {
public:
    // Without the library or its entry point call_ stays null, and neither the constructor nor the
    // destructor calls into the help system.
    HtmlHelpSession() : module_(LoadLibraryW(L"hhctrl.ocx")) {
        FARPROC entry = module_ ? GetProcAddress(module_.get(), "HtmlHelpW") : nullptr;
        // Copies the address instead of casting between unrelated function pointer types.
        if (entry) memcpy(&call_, &entry, sizeof call_);
        if (call_) call_(nullptr, nullptr, kHelpInitialize, (DWORD_PTR)&cookie_);
    }
    ~HtmlHelpSession() {
        // Hands back the cookie the initialisation filled in. The destructor body runs before
        // module_ is released, so the library is still loaded here.
        if (call_) call_(nullptr, nullptr, kHelpUninitialize, cookie_);
    }
    // A copy would uninitialise the same cookie a second time.
    HtmlHelpSession(const HtmlHelpSession&) = delete;
    HtmlHelpSession& operator=(const HtmlHelpSession&) = delete;

private:
    typedef HWND(WINAPI* HelpFn)(HWND, const wchar_t*, UINT, DWORD_PTR);
    orv::UniqueModule module_;
    HelpFn call_ = nullptr;
    DWORD_PTR cookie_ = 0;
};

// A second start brings the first one's dialog back and ends.
bool BringBackFirst() {
    HWND first = nullptr;
    // The first start owns the mutex before its window exists, so the window is looked for every
    // 50 ms, with at most 100 sleeps (5 seconds).
    for (DWORD waited = 0; !(first = FindWindowW(ORVSELECT_MAIN_CLASS, nullptr)) && waited < kFirstWindowWaitMs;
         waited += 50)
        Sleep(50);
    if (!first) return false;
    ShowWindow(first, SW_RESTORE);
    SetForegroundWindow(first);
    return true;
}

int RunMainDialog(HINSTANCE module) {
    orv::UniqueKernel mutex(CreateMutexW(nullptr, FALSE, ORVSELECT_MUTEX));
    // CreateMutexW returns a handle also when the name is already taken, so only the last error
    // tells the two apart, and it has to be read before another call changes it. If no mutex can
    // be created, the dialog opens all the same.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        BringBackFirst();
        return 0;
    }
    SetupDlg::RegisterClass(module);
    HtmlHelpSession help;
    SetupDlg(module).Run();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE module, HINSTANCE, PWSTR cmdLine, int) {
    GetDiagSettings();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    StartOptions options = ParseCommandLine(cmdLine);
    switch (options.mode) {
        case StartMode::MainDialog: return RunMainDialog(module);
        case StartMode::SetDefault:
            // A negative result of Run becomes exit code 1; any other result, Cancel included,
            // gives 0.
            return SetDefaultDlg(module, options.portIndex, options.speedIndex, options.debug).Run() < 0 ? 1 : 0;
        case StartMode::Invalid:
            MessageBoxW(nullptr, options.error, ORVSELECT_ERROR_CAPTION, MB_OK);
            MessageBoxW(nullptr, kUsageText, ORVSELECT_ERROR_CAPTION, MB_OK);
            return 1;
    }
    return 0;
}
