// Runs ShowGrid on the test thread while a second thread works the dialog.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <thread>
#include "UiDriver.h"
#include "orvgrid.h"

struct GridRun {
    int rc = 0;
    bool hasResult = false;
    std::wstring result;
};

inline GridRun RunGrid(DWORD flags, const wchar_t* fields, const wchar_t* source,
                       const std::function<void(HWND dlg, HWND grid)>& script, const GRID_TEXTS* texts = nullptr,
                       const wchar_t* categories = L"", DWORD* mask = nullptr, bool wantResult = true) {
    DWORD tid = GetCurrentThreadId();
    std::thread driver([&] {
        HWND dlg = ui::WaitDialog(tid, nullptr);
        if (!dlg) {
            ADD_FAILURE() << "the grid dialog did not appear";
            return;
        }
        // The first click can be lost while the display still activates the
        // dialog, and nothing tells when it has: a short pause stays here.
        ui::Foreground(dlg);
        ui::Settle(dlg);
        script(dlg, GetDlgItem(dlg, 2001));
        if (!ui::WaitFor([&] { return !IsWindow(dlg); }, 3000)) {
            ADD_FAILURE() << "the grid dialog is still open";
            PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        }
    });
    BSTR out = nullptr;
    GridRun run;
    run.rc = ShowGrid(flags, texts, nullptr, fields, categories, mask, source, wantResult ? &out : nullptr);
    driver.join();
    run.hasResult = out != nullptr;
    if (out) run.result.assign(out, SysStringLen(out));
    SysFreeString(out);
    return run;
}

// A click on the dialog's button `id` that ends it, once.
inline bool CloseBy(HWND dlg, int id) {
    return ui::ClickItemAndWait(dlg, id, [=] { return !IsWindow(dlg); });
}

// A key that ends the dialog, pressed once.
inline bool CloseByKey(HWND dlg, WORD vk, std::vector<WORD> modifiers = {}) {
    return ui::KeyAndWait(dlg, vk, std::move(modifiers), [=] { return !IsWindow(dlg); });
}

// Keeps the dialog on screen for a picture when ORVGRID_HOLD_MS is set.
inline void HoldForScreenshot() {
    if (const char* ms = getenv("ORVGRID_HOLD_MS")) Sleep((DWORD)atoi(ms));
}
