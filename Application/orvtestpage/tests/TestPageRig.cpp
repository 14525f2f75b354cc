// The host checks' hands inside the Wine prefix for the test page program.
//   orvtestpage_rig add NAME PORT PPD   adds a spooler printer on the PostScript
//                                       driver described by the PPD, printing to PORT
//   orvtestpage_rig papers NAME         one line per paper size: number TAB name
//   orvtestpage_rig box ARGS...         runs ORVTESTPAGE.EXE with ARGS, answers the
//                                       message box it shows with OK and prints
//                                       "box=<title>|<text>" (or "box=") and "rc=<exit code>"
#include <windows.h>
#include <winspool.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "OrvHandle.h"
#include "OrvTest.h"
#include "SpoolerPrinter.h"
#include "UiInput.h"

namespace {

const DWORD kBoxMs = 30000;

void Say(const std::wstring& line) {
    std::string u = orvtest::Narrow(line);
    printf("%s\n", u.c_str());
    fflush(stdout);
}

std::wstring WindowText(HWND wnd) {
    wchar_t buf[1024] = {0};
    GetWindowTextW(wnd, buf, 1024);
    return buf;
}

int Papers(const std::wstring& name) {
    int n = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    if (n <= 0) return 1;
    std::vector<WORD> numbers(n);
    std::vector<wchar_t> names((size_t)n * 64);
    DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, (wchar_t*)numbers.data(), nullptr);
    DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
    for (int i = 0; i < n; ++i)
        Say(std::to_wstring(numbers[i]) + L"\t" +
            std::wstring(&names[(size_t)i * 64], wcsnlen(&names[(size_t)i * 64], 64)));
    return 0;
}

int Box(int argc, wchar_t** argv) {
    std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVTESTPAGE.EXE\"";
    for (int i = 0; i < argc; ++i) cmd += L" \"" + std::wstring(argv[i]) + L"\"";
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    if (!orvtest::StartProcess(nullptr, cmd, nullptr, &pi, &error)) {
        fwprintf(stderr, L"ORVTESTPAGE.EXE did not start, error %lu\n", (unsigned long)error);
        return 1;
    }
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    HWND box = nullptr;
    ui::WaitFor(
        [&] {
            box = ui::FindProcessWindow(pi.dwProcessId, nullptr);
            return box || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        },
        kBoxMs);
    std::wstring seen;
    if (box) {
        seen = WindowText(box) + L"|" + WindowText(GetDlgItem(box, 0xFFFF));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    Say(L"box=" + seen);
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process.get(), kBoxMs) == WAIT_OBJECT_0) GetExitCodeProcess(process.get(), &code);
    Say(L"rc=" + std::to_wstring((int)code));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring cmd = argc > 1 ? argv[1] : L"";
    if (cmd == L"add" && argc == 5) {
        if (orvtest::AddSpoolerPrinter(argv[2], L"Orv Test PostScript", argv[3], argv[4])) return 0;
        Say(L"error=" + std::to_wstring(GetLastError()));
        return 1;
    }
    if (cmd == L"papers" && argc == 3) return Papers(argv[2]);
    if (cmd == L"box") return Box(argc - 2, argv + 2);
    fwprintf(stderr, L"usage: orvtestpage_rig add|papers|box ...\n");
    return 2;
}
