#include "Help.h"

#include <htmlhelp.h>

#include <string>

#include "OrvStrings.h"
#include "orvutil.h"

namespace {

typedef HWND(WINAPI* HtmlHelpProc)(HWND, LPCWSTR, UINT, DWORD_PTR);

HtmlHelpProc HtmlHelpEntry() {
    static HtmlHelpProc entry = [] {
        // Stays loaded for the process: the help windows it opens outlive every call.
        HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
        return viewer ? reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW"))) : nullptr;
    }();
    return entry;
}

// Whether the user was told this run that the help file is missing.
bool g_missingTold = false;

}  // namespace

void InitHelp(DWORD_PTR* cookie) {
    *cookie = 0;
    if (HtmlHelpProc help = HtmlHelpEntry()) help(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(cookie));
}

void EndHelp(DWORD_PTR cookie) {
    if (!cookie) return;
    if (HtmlHelpProc help = HtmlHelpEntry()) help(nullptr, nullptr, HH_UNINITIALIZE, cookie);
}

DWORD ShowHelpTopic(HWND owner, const wchar_t* helpFile, const wchar_t* topic, ShellServices* log) {
    const std::wstring file = helpFile ? helpFile : L"";
    const std::wstring asked = topic ? file + L"::/" + topic : file;
    DWORD error = 0;
    if (file.empty() || !FileExists(file.c_str())) {
        error = ERROR_FILE_NOT_FOUND;
    } else if (HtmlHelpProc help = HtmlHelpEntry()) {
        SetLastError(0);
        if (!help(owner, asked.c_str(), HH_DISPLAY_TOPIC, 0)) {
            error = GetLastError();
            if (!error) error = ERROR_INVALID_DATA;
        }
    } else {
        error = ERROR_MOD_NOT_FOUND;
    }
    if (error) ShellLogf(log, ShellLog::Debug, L"Displaying Help (%s): Error %d\n", asked.c_str(), static_cast<int>(error));
    // A help file that is not there is said once a run; later requests are
    // only logged, so that F1 does not bring the same box each time.
    if (error == ERROR_FILE_NOT_FOUND && log && !g_missingTold) {
        g_missingTold = true;
        log->ShowMessage(ShellBox::Exclamation, IDS_HELP_FILE_MISSING, file.c_str());
    }
    return error;
}
