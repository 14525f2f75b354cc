// Working the objects' dialogs with real input in tests: a dialog shown on
// the test's thread is driven from a second thread (a failure when it does
// not come or does not close), and a property page is shown in a one-page
// sheet as the shell shows it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "ObjectPage.h"
#include "OrvTest.h"
#include "UiInput.h"

inline void Drive(const wchar_t* title, const std::function<void()>& show, const std::function<void(HWND)>& script) {
    EXPECT_TRUE(ui::Drive(title, show, script)) << orvtest::Narrow(title);
}

// An object's page in a sheet titled "Object Properties".
inline INT_PTR ShowObjectPage(int templateId, DLGPROC proc, ObjectPageRecord* record) {
    PROPSHEETPAGEW page = {sizeof page};
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pfnDlgProc = proc;
    page.lParam = reinterpret_cast<LPARAM>(record);
    PROPSHEETHEADERW sheet = {sizeof sheet};
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    sheet.pszCaption = L"Object Properties";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    return PropertySheetW(&sheet);
}
