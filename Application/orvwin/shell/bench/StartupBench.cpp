// Benchmark of the designer's start: the time from starting ORVWIN.EXE to its
// main window being shown with the message loop waiting for input, with an
// empty label library and with one of 10,000 labels (both made by
// library_bench). Optionally saves the main window as a bitmap.
//   orvwin_startup_bench [runs] [screenshot.bmp]
// Run from the build's bin folder under the rig (designer_setup_testtool has
// put label type 1 and a printer in place).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OrvHandle.h"
#include "Settings.h"
#include "UiInput.h"
#include "orvutil.h"

namespace {

std::wstring Folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

DWORD Run(const std::wstring& cmd) {
    std::wstring line = cmd;
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

bool SaveBitmap(HWND window, const std::wstring& path) {
    RECT r;
    GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    orv::WindowDC screen(nullptr);
    orv::UniqueDC mem(CreateCompatibleDC(screen.get()));
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
    void* bits = nullptr;
    orv::UniqueBitmap bmp(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    orv::SelectGuard chosen(mem.get(), bmp.get());
    if (!chosen.ok() || !bits) return false;
    BitBlt(mem.get(), 0, 0, w, h, screen.get(), r.left, r.top, SRCCOPY);
    GdiFlush();
    DWORD stride = ((w * 3 + 3) & ~3), size = stride * h;
    BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(sizeof fh + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                           static_cast<DWORD>(sizeof fh + sizeof(BITMAPINFOHEADER))};
    bool ok = false;
    orv::UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (f) {
        DWORD n;
        ok = WriteFile(f.get(), &fh, sizeof fh, &n, nullptr) &&
             WriteFile(f.get(), &bi.bmiHeader, sizeof bi.bmiHeader, &n, nullptr) &&
             WriteFile(f.get(), bits, size, &n, nullptr);
    }
    return ok;
}

// One start: seconds until the main window is shown and the designer waits
// for input; -1 when it never was.
double TimeStart(const std::wstring& screenshot) {
    std::wstring cmd = L"\"" + Folder() + L"ORVWIN.EXE\" /NOSPLASH";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    double start = Now();
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    HWND main = nullptr;
    bool shown = ui::WaitFor(
        [&] { return (main = ui::FindProcessWindow(pi.dwProcessId, nullptr, L"ORVWIN_Main")) != nullptr; }, 30000);
    if (shown) WaitForInputIdle(process.get(), 30000);
    double took = shown ? Now() - start : -1;
    if (shown && !screenshot.empty()) {
        Sleep(500);
        SaveBitmap(main, screenshot);
    }
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), 20000) != WAIT_OBJECT_0) TerminateProcess(process.get(), 1);
    return took;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int runs = argc > 1 ? _wtoi(argv[1]) : 5;
    std::wstring screenshot = argc > 2 ? argv[2] : L"";
    if (runs < 1) runs = 1;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const struct {
        const wchar_t* name;
        int labels;
    } libraries[] = {{L"empty", 0}, {L"10,000 labels", 10000}};
    for (const auto& lib : libraries) {
        std::wstring path = std::wstring(temp) + L"orvwin_bench_" + std::to_wstring(lib.labels) + L".ovl";
        // library_bench times reading the last label too, which an empty
        // library has not: the file is what counts.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            Run(L"\"" + Folder() + L"library_bench.exe\" \"" + path + L"\" " + std::to_wstring(lib.labels));
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            fwprintf(stderr, L"library_bench could not make %ls\n", path.c_str());
            return 1;
        }
        wchar_t settings[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(settings, L"KALTOORV.ORV"));
        if (!SetSettingString(L"Library", path.c_str())) {
            fwprintf(stderr, L"startup_bench could not set the library\n");
            return 1;
        }
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            double t = TimeStart(lib.labels == 0 && i == 0 ? screenshot : L"");
            if (t < 0) {
                fwprintf(stderr, L"the designer did not start\n");
                return 1;
            }
            times.push_back(t);
        }
        std::sort(times.begin(), times.end());
        wprintf(L"start to main window ready, %ls library: median %.3f s, best %.3f s, worst %.3f s (%d runs)\n",
                lib.name, times[times.size() / 2], times.front(), times.back(), runs);
    }
    return 0;
}
