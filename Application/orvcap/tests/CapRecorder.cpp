// A DDE server that stands where the designer's command server stands
// ("Kalto_ORV_Server", any topic) and writes down every connection and every
// execute byte for byte (DdeRecord.h). It is the peer of the capture side in
// the tests, never the thing under test.
//
//   cap_test_recorder.exe [--out <file>] [--refuse] [--refuse-only <start>] [--busy <start>]
//                         [--busy-window <start>] [--slow <ms>] [--ready <event>] [--designer]
//
// --refuse answers every execute "not processed", --refuse-only those that
// begin with <start>; --busy refuses those that begin with <start> as busy
// (a designer that another program uses), --busy-window the same with a box
// of the designer's open over its main window; --slow takes that long over
// each execute before it answers (a designer busy with it); --ready names an event set
// once the service is registered; --designer adds a minimised main window of
// the designer's class "ORVWIN_Main". Started with no arguments (as the
// stand-in ORVWIN.EXE that the capture library starts) it is the designer and
// writes "dde-record.bin" beside itself.
#include "DdeRecord.h"
#include <ddeml.h>
#include <shellapi.h>
#include <stdio.h>
#include <string>

namespace {

std::wstring g_out;
bool g_refuse = false;
std::wstring g_refuseOnly, g_busy;  // starts of the executes so answered
DWORD g_slowMs = 0;
DWORD g_dde = 0;

std::wstring NameOf(HSZ hsz) {
    wchar_t name[256] = {0};
    DdeQueryStringW(g_dde, hsz, name, 255, CP_WINUNICODE);
    return name;
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ topic, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT: {
            std::wstring t = NameOf(topic);
            caprec::Append(g_out, caprec::kConnected, t.data(), (uint32_t)(t.size() * sizeof(wchar_t)));
            return (HDDEDATA)TRUE;
        }
        case XTYP_EXECUTE: {
            DWORD size = DdeGetData(data, nullptr, 0, 0);
            std::string bytes(size, '\0');
            if (size) DdeGetData(data, (BYTE*)&bytes[0], size, 0);
            caprec::Append(g_out, caprec::kExecuted, bytes.data(), size);
            if (g_slowMs) Sleep(g_slowMs);
            auto begins = [&](const std::wstring& start) {
                const std::wstring text((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
                return !start.empty() && text.compare(0, start.size(), start) == 0;
            };
            if (begins(g_busy)) return (HDDEDATA)(ULONG_PTR)DDE_FBUSY;
            return (HDDEDATA)(ULONG_PTR)(g_refuse || begins(g_refuseOnly) ? DDE_FNOTPROCESSED : DDE_FACK);
        }
        case XTYP_DISCONNECT: caprec::Append(g_out, caprec::kDisconnected, nullptr, 0); return nullptr;
        case XTYP_REGISTER: return (HDDEDATA)TRUE;
        default: return nullptr;
    }
}

LRESULT CALLBACK DesignerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {0};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

}

int wmain(int argc, wchar_t** argv) {
    bool designer = argc == 1, box = false;
    std::wstring ready;
    std::wstring own = OwnPath();
    g_out = own.substr(0, own.find_last_of(L'\\') + 1) + L"dde-record.bin";
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--out" && i + 1 < argc)
            g_out = argv[++i];
        else if (a == L"--ready" && i + 1 < argc)
            ready = argv[++i];
        else if (a == L"--refuse")
            g_refuse = true;
        else if (a == L"--refuse-only" && i + 1 < argc)
            g_refuseOnly = argv[++i];
        else if (a == L"--busy" && i + 1 < argc)
            g_busy = argv[++i];
        else if (a == L"--busy-window" && i + 1 < argc) {
            g_busy = argv[++i];
            designer = box = true;
        } else if (a == L"--slow" && i + 1 < argc)
            g_slowMs = (DWORD)_wtoi(argv[++i]);
        else if (a == L"--designer")
            designer = true;
    }
    wchar_t cwd[MAX_PATH] = {0};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring started = own + L"|" + cwd;
    caprec::Append(g_out, caprec::kStarted, started.data(), (uint32_t)(started.size() * sizeof(wchar_t)));

    if (designer) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DesignerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ORVWIN_Main";
        RegisterClassW(&wc);
        HWND main =
            CreateWindowExW(0, wc.lpszClassName, L"Stand-in designer", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE,
                            100, 100, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
        if (!main) {
            fwprintf(stderr, L"cap_test_recorder: no designer window (error %lu)\n", GetLastError());
            return 4;
        }
        // A box of the designer's up: it keeps the main window disabled.
        if (box) {
            if (!CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", L"Stand-in box", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                 150, 150, 240, 120, main, nullptr, wc.hInstance, nullptr)) {
                fwprintf(stderr, L"cap_test_recorder: no box (error %lu)\n", GetLastError());
                return 4;
            }
            EnableWindow(main, FALSE);
        }
    }
    if (DdeInitializeW(&g_dde, Callback, APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_POKES, 0) != DMLERR_NO_ERROR)
        return 2;
    HSZ service = DdeCreateStringHandleW(g_dde, L"Kalto_ORV_Server", CP_WINUNICODE);
    if (!DdeNameService(g_dde, service, nullptr, DNS_REGISTER)) return 3;
    if (!ready.empty()) {
        HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
        if (ev) {
            SetEvent(ev);
            CloseHandle(ev);
        }
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DdeNameService(g_dde, service, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(g_dde, service);
    DdeUninitialize(g_dde);
    return 0;
}
