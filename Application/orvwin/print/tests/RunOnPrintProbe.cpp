// Test tool standing where the administrator file names the run-on-print
// program: it writes the command line it was started with, as UTF-16, into
// the file named by its first argument with ".seen" added, and the text of
// the label's formatted text in slot 2 as a run-on-print program reads it
// (GetKdiConfigString on the label-info file) into ".text". While the file
// ORV_RUNONPRINT_HOLD names exists it holds the print that waits for it
// (two minutes at most, so that a failed test leaves nothing running).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "orvutil.h"

namespace {

bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    WriteFile(h, text.data(), (DWORD)(text.size() * sizeof(wchar_t)), &put, nullptr);
    CloseHandle(h);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring info = argv[1];
    if (!WriteUtf16(info + L".seen", GetCommandLineW())) return 3;
    void* config = XmlConfigOpen(info.c_str(), L"ORV_LabelInfo version=\"1.0\"");
    wchar_t text[XMLCONFIG_TEXT_CCH] = L"";
    const bool found = config && XmlConfigRead(config, nullptr) == 1 &&
                       GetKdiConfigString(config, L"FormatText\tobject\t2", L"Text", text);
    XmlConfigClose(config);
    if (!WriteUtf16(info + L".text", found ? std::wstring(text) : std::wstring(L"<not found>"))) return 3;
    if (const wchar_t* hold = _wgetenv(L"ORV_RUNONPRINT_HOLD")) {
        for (int waited = 0; waited < 120000 && GetFileAttributesW(hold) != INVALID_FILE_ATTRIBUTES; waited += 50)
            Sleep(50);
    }
    return 0;
}
