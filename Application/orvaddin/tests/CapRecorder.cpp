// A recording capture library for the add-in's tests: ORVCAP32.DLL with the
// exports the add-in calls, each appending one line to "capture-log.txt"
// beside it (its loads and frees too), and the bar positions kept in
// "capture-settings.ini" there. Lines are UTF-8; CR, LF and backslash in
// texts are written as \r, \n and \\.
#include "OrvCap32.h"
#include <windows.h>
#include <string>

#include "TestText.h"

namespace {

// DllMain sets this on attach, before its first Log call. Beside depends on that order: with a
// null handle GetModuleFileNameW gives the path of the host program, and the files would land
// beside that instead.
HMODULE g_self = nullptr;

std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameW(g_self, path, MAX_PATH);
    std::wstring s(path, n);
    // The cut keeps the final backslash. Without a backslash find_last_of gives npos, npos + 1
    // wraps to 0, and the bare name is left.
    return s.substr(0, s.find_last_of(L'\\') + 1) + name;
}

// A null text is logged like an empty one. Escaping the line breaks keeps each call on one line of
// the log.
std::wstring Escaped(const wchar_t* text) {
    std::wstring out;
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        if (*p == L'\r')
            out += L"\\r";
        else if (*p == L'\n')
            out += L"\\n";
        else if (*p == L'\\')
            out += L"\\\\";
        else
            out += *p;
    }
    return out;
}

// The file is opened and closed for each line, so a reader finds every finished line while the
// library is still loaded. Append access puts each write at the end. If the file cannot be opened,
// the line is dropped and the caller is not told.
void Log(const std::wstring& line) {
    const std::string bytes = orvtest::Narrow(line + L"\n");
    HANDLE f = CreateFileW(Beside(L"capture-log.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(f);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        Log(L"load");
    } else if (reason == DLL_PROCESS_DETACH) {
        Log(L"free");
    }
    return TRUE;
}

int ORVCAP32API CaptureText(const wchar_t* text) {
    Log(L"CaptureText|" + Escaped(text));
    return 1;
}

int ORVCAP32API CaptureAddress(const wchar_t* text) {
    Log(L"CaptureAddress|" + Escaped(text));
    return 1;
}

int ORVCAP32API CaptureData(const wchar_t* csv, int options) {
    Log(L"CaptureData|" + std::to_wstring(options) + L"|" + Escaped(csv));
    return 1;
}

int ORVCAP32API CapGetLongEx(const wchar_t* section, const wchar_t* name, int defaultValue) {
    // A missing key gives defaultValue; the log shows both the default and the value returned.
    int v = (int)GetPrivateProfileIntW(section, name, defaultValue, Beside(L"capture-settings.ini").c_str());
    Log(L"CapGetLongEx|" + Escaped(section) + L"|" + name + L"|" + std::to_wstring(defaultValue) + L"|" +
        std::to_wstring(v));
    return v;
}

int ORVCAP32API CapSetLongEx(const wchar_t* section, const wchar_t* name, int value) {
    Log(L"CapSetLongEx|" + Escaped(section) + L"|" + name + L"|" + std::to_wstring(value));
    // The result is that of the write, nonzero on success, while the log line is written either
    // way.
    return WritePrivateProfileStringW(section, name, std::to_wstring(value).c_str(),
                                      Beside(L"capture-settings.ini").c_str());
}

void ORVCAP32API CapGetDiagSettings(void) { Log(L"CapGetDiagSettings"); }

void ORVCAP32API CapDiagMessage(const char* source, int line, int level, const wchar_t* text) {
    // The narrow source is widened char by char, without a code page, which fits ASCII names such
    // as ".\MSExcelPlugin.cpp".
    Log(L"CapDiagMessage|" + std::wstring(source, source + strlen(source)) + L"|" + std::to_wstring(line) + L"|" +
        std::to_wstring(level) + L"|" + Escaped(text));
}
}
