// Shared set-up of the string, box, dialog and menu tests: the test strings
// module as resource module, and plain top-level windows.
#pragma once
#include "OrvTest.h"
#include "orvutil.h"

class TestStringsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW((orvtest::ProgramDir() + L"TESTSTRINGS.DLL").c_str());
        ASSERT_NE(module_, nullptr);
        previous_ = SetResourceModule(module_);
    }
    void TearDown() override {
        SetResourceModule(previous_);
        FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    HINSTANCE previous_ = nullptr;
};

// A visible top-level window of its own class (wndproc optional).
// Showing and destroying top-level windows is slow under Wine without a
// window manager, so tests show only the windows they need shown.
inline HWND TestWindow(const wchar_t* title, WNDPROC proc = nullptr, bool visible = false) {
    static int n;
    wchar_t cls[64];
    wsprintfW(cls, L"OrvUtilTestWindow%d", ++n);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc ? proc : DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, cls, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 100, 100, 400, 300,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return w;
}
