// Working the objects' dialogs with real input in tests: a dialog shown on
// the test's thread is driven from a second thread, and a property page is
// shown in a one-page sheet as the shell shows it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <thread>

#include "ObjectPage.h"
#include "OrvTest.h"
#include "UiInput.h"

// Runs show() on this thread while script(dialog) works the first dialog
// titled title from a second thread.
inline void Drive(const wchar_t* title, const std::function<void()>& show, const std::function<void(HWND)>& script) {
    DWORD tid = GetCurrentThreadId();
    std::thread driver([&] {
        HWND dlg = ui::WaitDialog(tid, title);
        if (!dlg) {
            ADD_FAILURE() << "no dialog " << orvtest::Narrow(title);
            return;
        }
        ui::Settle(dlg);
        script(dlg);
        if (!ui::WaitFor([&] { return !IsWindow(dlg); }, 3000)) {
            ADD_FAILURE() << "the dialog is still open";
            PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        }
    });
    show();
    driver.join();
}

// A page of the program's templates in a sheet titled "Object Properties".
inline INT_PTR ShowObjectPage(ObjectPageRecord* record, int templ, DLGPROC proc) {
    PROPSHEETPAGEW page = {sizeof page};
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(templ);
    page.pfnDlgProc = proc;
    page.lParam = reinterpret_cast<LPARAM>(record);
    PROPSHEETHEADERW sheet = {sizeof sheet};
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    sheet.pszCaption = L"Object Properties";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    return PropertySheetW(&sheet);
}
