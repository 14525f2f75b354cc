// Our own external capture module: reads the text of a window through
// window messages (which cross process boundaries) and hands it to the
// capture library.
#include "orvapcap.h"
#include "OrvCap32.h"
#include <string>

namespace {

bool g_ready = false;
const UINT kAnswerMs = 2000;

void Log(int level, const wchar_t* text) { CapDiagMessage(__FILE__, __LINE__, level, text); }

// The control that holds the keyboard focus in the window's thread; when the
// thread has none (the window is in the background), its first edit control;
// else the window itself.
HWND TextWindow(HWND window) {
    GUITHREADINFO info = {sizeof info};
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
        (info.hwndFocus == window || IsChild(window, info.hwndFocus)))
        return info.hwndFocus;
    HWND edit = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM lp) -> BOOL {
            wchar_t name[64] = {0};
            GetClassNameW(child, name, 64);
            CharUpperW(name);
            if (!wcsstr(name, L"EDIT")) return TRUE;
            *(HWND*)lp = child;
            return FALSE;
        },
        (LPARAM)&edit);
    return edit ? edit : window;
}

bool Ask(HWND window, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result) {
    return SendMessageTimeoutW(window, msg, wp, lp, SMTO_ABORTIFHUNG, kAnswerMs, result) != 0;
}

}

extern "C" {

void ORVAPCAPAPI AppInitialize(void) {
    g_ready = true;
    Log(4, L"Capture module ready");
}

void ORVAPCAPAPI AppShutdown(void) { g_ready = false; }

int ORVAPCAPAPI AppCapture(HWND window) {
    if (!g_ready) return APPCAPTURE_NOT_READY;
    if (!window || !IsWindow(window)) return APPCAPTURE_NO_WINDOW;
    HWND source = TextWindow(window);
    DWORD_PTR length = 0;
    if (!Ask(source, WM_GETTEXTLENGTH, 0, 0, &length)) return APPCAPTURE_NO_ANSWER;
    if (length == 0) return APPCAPTURE_NO_TEXT;
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!Ask(source, WM_GETTEXT, length + 1, (LPARAM)&text[0], &got)) return APPCAPTURE_NO_ANSWER;
    text.resize(got < length ? got : length);
    // The selection of an edit control; a window that is none selects nothing.
    DWORD start = 0, end = 0;
    if (Ask(source, EM_GETSEL, (WPARAM)&start, (LPARAM)&end, &got)) {
        if (start == 0 && end == 0 && got != (DWORD_PTR)-1) {  // the packed answer
            start = LOWORD(got);
            end = HIWORD(got);
        }
        if (start < end && end <= text.size()) text = text.substr(start, end - start);
    }
    if (text.empty()) return APPCAPTURE_NO_TEXT;
    return CaptureText(text.c_str()) ? 1 : APPCAPTURE_NOT_SENT;
}

void ORVAPCAPAPI AppSetup(void) { Log(4, L"The capture module has no settings"); }
}
