// The window a user copies from in the capture scenarios: an editor holding
// a text with a part of it selected, in front and with the keyboard focus.
//
//   cap_test_source.exe [--text-file <UTF-16 file>] [--select <from> <to>] [--plain] [--taskbar]
//                       [--slow-copy <ms>]
//
// --plain shows a window with nothing to copy (no editor, no title) instead;
// --taskbar then puts a task bar (a window of the shell's class
// "Shell_TrayWnd") in front of it; --slow-copy answers Ctrl+C only after ms,
// as a program on a busy machine does. The Ctrl+C presses the window took are
// counted in its property "CopyPresses": a test can tell a copy that found
// nothing from a click that never came.
#include <windows.h>
#include <string>
#include <vector>

namespace {

HWND g_edit;

LRESULT CALLBACK SourceProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SIZE:
            if (g_edit) MoveWindow(g_edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case WM_SETFOCUS:
            if (g_edit) SetFocus(g_edit);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

std::wstring ReadText(const wchar_t* path) {
    std::wstring text;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return text;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    std::vector<char> bytes(size + 2, 0);
    ReadFile(h, bytes.data(), size, &got, nullptr);
    CloseHandle(h);
    return std::wstring((const wchar_t*)bytes.data(), got / sizeof(wchar_t));
}

}

int wmain(int argc, wchar_t** argv) {
    std::wstring text = L"nothing selected";
    int from = 0, to = 0;
    bool plain = false, taskbar = false;
    DWORD slowCopy = 0;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--text-file" && i + 1 < argc)
            text = ReadText(argv[++i]);
        else if (a == L"--select" && i + 2 < argc) {
            from = _wtoi(argv[++i]);
            to = _wtoi(argv[++i]);
        } else if (a == L"--plain")
            plain = true;
        else if (a == L"--taskbar")
            taskbar = true;
        else if (a == L"--slow-copy" && i + 1 < argc)
            slowCopy = (DWORD)_wtoi(argv[++i]);
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SourceProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"CapTestSource";
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(0, wc.lpszClassName, plain ? L"" : L"Capture source", WS_OVERLAPPEDWINDOW, 300, 200,
                                500, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (!plain) {
        g_edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_NOHIDESEL, 0,
                                 0, 10, 10, main, nullptr, wc.hInstance, nullptr);
        SendMessageW(g_edit, EM_SETLIMITTEXT, 0, 0);
        SetWindowTextW(g_edit, text.c_str());
        SendMessageW(g_edit, EM_SETSEL, from, to);
    }
    ShowWindow(main, SW_SHOWNORMAL);
    RECT rc;
    GetClientRect(main, &rc);
    SendMessageW(main, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    SetForegroundWindow(main);
    if (g_edit) SetFocus(g_edit);
    if (taskbar) {
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"Shell_TrayWnd";
        RegisterClassW(&wc);
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        HWND bar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0,
                                   cy - 30, cx, 30, nullptr, nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(bar);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == 'C' && GetKeyState(VK_CONTROL) < 0) {
            SetPropW(main, L"CopyPresses", (HANDLE)((INT_PTR)GetPropW(main, L"CopyPresses") + 1));
            if (slowCopy) Sleep(slowCopy);
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
