// OrvTestPage: prints the test picture on a named printer and ends.
//   ORVTESTPAGE.EXE <paper size number> <printer name>
// A form that is never shown holds the picture; its creation does the work.
#include <windows.h>
#include <shellapi.h>
#include <string>

#include "OrvHandle.h"
#include "TestPage.h"
#include "resource.h"

namespace {

const wchar_t kFormClass[] = L"OrvTestPageForm";
const wchar_t kTitle[] = L"OrvTestPage";

struct Arguments {
    std::wstring paperSize, printerName;
    bool havePaperSize = false;
};

int Run(const Arguments& args, HWND form) {
    int paperSize = 0;
    std::wstring error;
    // Started with nothing to go on (from the Start menu, a double click):
    // how to call it, rather than a conversion error of an empty text.
    if (!args.havePaperSize) {
        MessageBoxW(form, testpage::UsageText().c_str(), kTitle, MB_OK | MB_ICONINFORMATION);
        return testpage::kBadPaperSize;
    }
    if (!testpage::ParsePaperSize(args.paperSize.c_str(), &paperSize, &error) ||
        !testpage::CheckPaperSize(paperSize, &error)) {
        MessageBoxW(form, error.c_str(), kTitle, MB_OK | MB_ICONSTOP);
        return testpage::kBadPaperSize;
    }
    orv::UniqueBitmap picture((HBITMAP)LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_TESTPAGE),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!picture) return testpage::kPrintFailed;
    BITMAP bm = {};
    GetObjectW(picture.get(), sizeof bm, &bm);
    // The form takes the picture's size with a margin, as it would to show it.
    SetWindowPos(form, nullptr, 0, 0, bm.bmWidth + 16, bm.bmHeight + 16, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return testpage::PrintTestPage(paperSize, args.printerName.c_str(), picture.get());
}

LRESULT CALLBACK FormProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        const Arguments* args = (const Arguments*)((CREATESTRUCTW*)lp)->lpCreateParams;
        PostQuitMessage(Run(*args, wnd));
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    Arguments args;
    int argc = 0;
    orv::UniqueLocal argvBlock;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    argvBlock.reset(argv);
    if (argv && argc > 1) {
        args.paperSize = argv[1];
        args.havePaperSize = true;
    }
    if (argv && argc > 2) args.printerName = argv[2];

    WNDCLASSW wc = {};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = instance;
    wc.lpszClassName = kFormClass;
    RegisterClassW(&wc);
    HWND form = CreateWindowExW(0, kFormClass, L"Orvane Printer Testpage", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &args);
    MSG msg = {};
    if (!form) return testpage::kPrintFailed;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(form);
    return (int)msg.wParam;
}
