#include "CaptureBridge.h"
#include "OrvCap32.h"
#include "OrvHandle.h"
#include <cstdarg>
#include <cwchar>

namespace addin {

namespace {

const wchar_t kProductKey[] = L"Software\\Kaltrix\\Orvane Printer\\ORV32\\";
const DWORD kDiagMode = 0x1000;

DWORD g_diagFlags = 0;
// Raw on purpose: freed only by FreeWhenUnused. A destructor would free it at
// unload, under the loader lock, where FreeLibrary must not be called.
HMODULE g_capture = nullptr;
int g_holds = 0;        // connected add-in objects, each keeping the library
int g_callsInside = 0;  // bridge calls under way, nested ones counted

// Frees the library once nothing needs it: no connection holds it, no call
// is inside it (its DDE connect lets the host's windows run, and through
// them the add-in), and diagnostics do not keep it.
void FreeWhenUnused() {
    if (g_holds > 0 || g_callsInside > 0 || IsDiagEnabled() || !g_capture) return;
    FreeLibrary(g_capture);
    g_capture = nullptr;
}

}  // namespace

bool ReadMachineRegValue(const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD* size, DWORD* type) {
    orv::UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    return RegQueryValueExW(key.get(), valueName, nullptr, type, static_cast<BYTE*>(buffer), size) == ERROR_SUCCESS;
}

void ReadDiagFlags(const wchar_t* valueName) {
    DWORD value = 0, size = sizeof value;
    g_diagFlags = 0;
    if (ReadMachineRegValue(kProductKey, valueName, &value, &size, nullptr) && size == sizeof value)
        g_diagFlags = value;
}

void ClearDiagFlags() { g_diagFlags = 0; }

bool IsDiagEnabled() { return (g_diagFlags & kDiagMode) != 0; }

int AddinMessageBox(const std::wstring& text, const wchar_t* caption, UINT style) {
    return MessageBoxW(GetActiveWindow(), text.c_str(), caption, style);
}

HMODULE LoadAddinFolderDll(const wchar_t* fileName) {
    if (g_capture) return g_capture;
    wchar_t own[MAX_PATH] = {0};
    HMODULE self = GetModuleHandleW(L"orvaddin.dll");
    DWORD n = self ? GetModuleFileNameW(self, own, MAX_PATH) : 0;
    if (!n || n >= MAX_PATH) return nullptr;
    std::wstring path(own, n);
    path.erase(path.find_last_of(L"\\/") + 1);  // drive and folder, with its backslash
    path += fileName;
    g_capture = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (IsDiagEnabled()) {
        if (g_capture) {
            auto diag = reinterpret_cast<PFN_CapGetDiagSettings>(
                reinterpret_cast<void*>(GetProcAddress(g_capture, "CapGetDiagSettings")));
            if (diag) diag();
        } else {
            DWORD error = GetLastError();
            wchar_t text[MAX_PATH + 64];
            _snwprintf(text, MAX_PATH + 63, L"Can't load %s, error is %d", path.c_str(), (int)error);
            text[MAX_PATH + 63] = 0;
            AddinMessageBox(text, L"OrvAddIn", MB_SETFOREGROUND);
        }
    }
    return g_capture;
}

HMODULE LoadCaptureDll() { return LoadAddinFolderDll(L"orvcap32.dll"); }

void HoldCaptureDll() { ++g_holds; }

void UnloadCaptureDll() {
    if (g_holds > 0) --g_holds;
    FreeWhenUnused();
}

CaptureLibrary::CaptureLibrary() {
    ++g_callsInside;
    module_ = LoadCaptureDll();
}

CaptureLibrary::~CaptureLibrary() {
    --g_callsInside;
    FreeWhenUnused();
}

void DiagLog(const char* source, int line, int level, const wchar_t* format, ...) {
    CaptureLibrary capture;
    auto message = capture.Export<PFN_CapDiagMessage>("CapDiagMessage");
    if (!message) return;
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 2047, format, args);
    va_end(args);
    text[2047] = 0;
    message(source, line, level, text);
}

namespace {

// Said when the capture library has no text in the user's language.
const wchar_t kDesignerBusy[] =
    L"The label designer is busy: one of its windows is open. Close that window in the designer, then capture again.";

const wchar_t kTooLarge[] =
    L"The data are too large to send to the label designer in one piece, so nothing was sent. Save them as a CSV "
    L"file and import that file in the designer (Library > Import), or send fewer rows at a time.";
const wchar_t kNotCarried[] =
    L"The data hold characters that cannot be sent to the label designer as they are, so nothing was sent. Save "
    L"them as a CSV file (UTF-8) and import that file in the designer (Library > Import).";

// A capture that was not sent (too large for DDE, or characters it would
// change), or that the designer refused as busy: the user learns what to do, in
// the user's language (close the designer's window that is open, or try
// again in a moment while another program uses it), and then finds the
// designer in front with the window that keeps it busy.
void TellWhenBusy(const CaptureLibrary& capture, int sent) {
    auto last = capture.Export<PFN_CapLastResult>("CapLastResult");
    if (sent || !last) return;
    const int why = last();
    if (why == ORVCAP_RESULT_TOO_LARGE || why == ORVCAP_RESULT_NOT_CARRIED) {
        // Nothing was sent: what to do instead (a file import) is said.
        wchar_t text[1024] = {0};
        auto notSent = capture.Export<PFN_CapNotSentText>("CapNotSentText");
        const bool told = notSent && notSent(text, 1024) > 0;
        AddinMessageBox(told ? text : why == ORVCAP_RESULT_TOO_LARGE ? kTooLarge : kNotCarried, L"OrvAddIn",
                        MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        return;
    }
    if (why != ORVCAP_RESULT_BUSY) return;
    wchar_t text[512] = {0};
    auto busyText = capture.Export<PFN_CapBusyText>("CapBusyText");
    const bool told = busyText && busyText(text, 512) > 0;
    AddinMessageBox(told ? text : kDesignerBusy, L"OrvAddIn", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    if (auto show = capture.Export<PFN_CapShowDesigner>("CapShowDesigner")) show();
}

}  // namespace

void SendCaptureText(const std::wstring& text, bool address) {
    CaptureLibrary capture;
    auto send =
        address ? capture.Export<PFN_CaptureAddress>("CaptureAddress") : capture.Export<PFN_CaptureText>("CaptureText");
    if (send) TellWhenBusy(capture, send(text.c_str()));
}

void SendCaptureData(const std::wstring& csv, int options) {
    CaptureLibrary capture;
    auto send = capture.Export<PFN_CaptureData>("CaptureData");
    if (send) TellWhenBusy(capture, send(csv.c_str(), options));
}

}  // namespace addin
