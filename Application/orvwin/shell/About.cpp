#include "About.h"

#include <cstdio>
#include <cstring>

#include "Orvwin.h"
#include "orvutil.h"

#define IDC_ABOUT_ICON 22206
#define IDC_ABOUT_LINE 22207
#define IDC_ABOUT_PRODUCT 22201
#define IDC_ABOUT_VERSION 22202
#define IDC_ABOUT_EMPTY 22203
#define IDC_ABOUT_COPYRIGHT 22204
#define IDC_ABOUT_WEB 22205
#define IDC_ABOUT_CREDITS 22101

namespace {

const DIALOG_TEXT kTexts[] = {
    {DT_CAPTION, 14901},          {IDOK, 7000},           {IDC_ABOUT_PRODUCT, 14903}, {IDC_ABOUT_VERSION, 14904},
    {IDC_ABOUT_COPYRIGHT, 14905}, {IDC_ABOUT_WEB, 14906}, {IDC_ABOUT_CREDITS, 14907}, {0, 0}};

const wchar_t kCopyright[] = L"Copyright \x00A9 1996-2009 Kaltrix Systems. All rights reserved.";

struct Credit {
    const wchar_t* first;
    const wchar_t* second;
    short travel;
};

const Credit kCredits[] = {
    {L"Design", L"The label team", 108},     {L"Designer", L"The shell team", 92},
    {L"Printing", L"The print team", 81},    {L"Bar codes", L"The symbology team", 70},
    {L"Library", L"The storage team", 59},   {L"Capture", L"The capture team", 48},
    {L"Testing", L"The test team", 37},      {L"Languages", L"The translators", 24},
    {L"Thank you for choosing us", L"", 13}, {L"", L"", 0},
};

const int kHidden[] = {
    IDC_ABOUT_LINE, IDC_ABOUT_PRODUCT, IDC_ABOUT_VERSION, IDC_ABOUT_EMPTY, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_WEB,
    IDOK,           IDC_ABOUT_CREDITS};

bool g_running = false;
bool g_stop = false;
HBITMAP g_backBuffer = nullptr;

RECT PlaceholderRect(HWND dialog) {
    RECT r = {};
    if (HWND icon = GetDlgItem(dialog, IDC_ABOUT_ICON)) {
        GetWindowRect(icon, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// Draws the credits shown so far into the back buffer, the newest lowest,
// each entry resting its travel value above the client's bottom.
void DrawCredits(HWND dialog, int count) {
    RECT client;
    GetClientRect(dialog, &client);
    HDC screen = GetDC(dialog);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, g_backBuffer);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, GetResourceString(4053));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        const Credit& c = kCredits[i];
        int top = client.bottom - c.travel - 14;
        RECT left = {7, top, 142, top + 14}, right = {151, top, 286, top + 14};
        if (c.second[0]) {
            DrawTextW(dc, c.first, -1, &left, DT_CENTER | DT_SINGLELINE);
            DrawTextW(dc, c.second, -1, &right, DT_CENTER | DT_SINGLELINE);
        } else {
            DrawTextW(dc, c.first, -1, &right, DT_CENTER | DT_SINGLELINE);
        }
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(dialog, screen);
    InvalidateRect(dialog, nullptr, FALSE);
    UpdateWindow(dialog);
}

void Wait(HWND dialog, DWORD ms) {
    for (DWORD waited = 0; waited < ms && !g_stop; waited += 50) PumpMessagesWhileSleeping(dialog, 50);
}

}  // namespace

const wchar_t* GetBuildTimeStamp() {
    static wchar_t stamp[32];
    if (!stamp[0]) {
        // __DATE__ is "Jun  3 2009"; the weekday is worked out from it.
        static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        char mon[4] = {};
        int day = 0, year = 0;
        sscanf(__DATE__, "%3s %d %d", mon, &day, &year);
        int month = static_cast<int>((strstr(months, mon) - months) / 3) + 1;
        SYSTEMTIME st = {};
        st.wYear = static_cast<WORD>(year);
        st.wMonth = static_cast<WORD>(month);
        st.wDay = static_cast<WORD>(day);
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        FileTimeToSystemTime(&ft, &st);
        static const wchar_t* days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
        _snwprintf(stamp, 31, L"%s %.3S %2d %S %d", days[st.wDayOfWeek % 7], mon, day, __TIME__, year);
    }
    return stamp;
}

BOOL AboutStartup() { return TRUE; }
void AboutShutdown() {}

void PumpMessagesWhileSleeping(HWND window, DWORD ms) {
    Sleep(ms);
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void StartCredits(HWND dialog) {
    if (g_running) return;
    g_running = true;
    g_stop = false;
    RECT client;
    GetClientRect(dialog, &client);
    for (int id : kHidden) {
        ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        Wait(dialog, 100);
    }
    Wait(dialog, 1000);
    SetFocus(dialog);
    HDC screen = GetDC(dialog);
    g_backBuffer = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(dialog, screen);
    int shown = 0;
    for (; kCredits[shown].first[0] && !g_stop; ++shown) {
        DrawCredits(dialog, shown + 1);
        Wait(dialog, 400);
    }
    Wait(dialog, 2000);
    DeleteObject(g_backBuffer);
    g_backBuffer = nullptr;
    if (!g_stop) {
        ShowWindow(GetDlgItem(dialog, IDOK), SW_SHOW);
        SetForegroundWindow(GetDlgItem(dialog, IDOK));
        Wait(dialog, 2000);
    }
    for (int id : kHidden)
        if (id != IDC_ABOUT_EMPTY) ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    ORV_DEBUG(L"Exiting About thread\n");
    g_running = false;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_running) {
        if ((message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) || message == WM_CLOSE ||
            message == WM_DESTROY) {
            g_stop = true;
            ORV_DEBUG(L"fTerminate set TRUE\n");
            return TRUE;
        }
        if (message == WM_PAINT && g_backBuffer) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, g_backBuffer);
            RECT client;
            GetClientRect(dialog, &client);
            BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            EndPaint(dialog, &ps);
            return TRUE;
        }
        return FALSE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            InitDialogBox(dialog);
            SetDialogText(dialog, kTexts);
            SetDlgItemTextW(dialog, IDC_ABOUT_PRODUCT, GetResourceString(7220));
            SetDlgItemTextW(dialog, IDC_ABOUT_COPYRIGHT, kCopyright);
            SetDlgItemTextW(dialog, IDC_ABOUT_WEB, ORVWIN_WEB_ADDRESS);
            ShowWindow(GetDlgItem(dialog, IDC_ABOUT_CREDITS), SW_SHOW);
            SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, GetFormattedResourceString(7221, ORVWIN_VERSION));
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_ABOUT_CREDITS) {
                StartCredits(dialog);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
        case WM_LBUTTONUP:
            if (wParam & MK_CONTROL) {
                POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                RECT r = PlaceholderRect(dialog);
                if (PtInRect(&r, p)) PostMessageW(dialog, WM_COMMAND, IDC_ABOUT_CREDITS, 0);
            }
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            RECT r = PlaceholderRect(dialog);
            if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ICON_ABOUT")) DrawIcon(dc, r.left, r.top, icon);
            EndPaint(dialog, &ps);
            return TRUE;
        }
    }
    return FALSE;
}
