// A second process for the catalogue and printer tests.
//   ORVUTILHELPER addtype <code> <name> adds a user label type; exit code = its id
//   ORVUTILHELPER window <event>        owns an "ORVWIN_Main" window, sets the
//                                    event, exits 0 once message 1236 arrived
//                                    (1 after 20 s without it)
//   ORVUTILHELPER box <id>              shows ErrorMessage(id) with OrvUtil's own
//                                    strings; exit code = the button
#include "orvutil.h"
#include <string.h>
#include <wchar.h>

static LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PRINTER_CHANGED && w == 0 && l == 0) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && wcscmp(argv[1], L"addtype") == 0) {
        LABEL_DATA ld = {};
        wcsncpy(ld.szLabelTypeCode, argv[2], 19);
        wcsncpy(ld.szTypeName, argv[3], 63);
        return AddLabelType(0, &ld, 1) ? ld.wIdent : 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"window") == 0) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = ORV_MAIN_WINDOW_CLASS;
        RegisterClassW(&wc);
        HWND w = CreateWindowExW(0, ORV_MAIN_WINDOW_CLASS, L"designer", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        if (!w) return 2;
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
        if (!ready) return 3;
        SetEvent(ready);
        CloseHandle(ready);
        SetTimer(w, 1, 20000, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_TIMER) return 1;
            DispatchMessageW(&msg);
        }
        return 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"box") == 0) {
        SetMessageTitle((wchar_t*)L"Helper");
        return ErrorMessage(_wtoi(argv[2]));
    }
    return 99;
}
