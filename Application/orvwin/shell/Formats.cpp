#include "Formats.h"

#include "orvutil.h"

int DoFormatDialog(HWND, DLGPROC, int templateId) {
    ORV_DEBUG(L"Format dialog %d: not available\n", templateId);
    return 0;
}

BOOL ApplyFormat(Label*, Library*, const wchar_t* name) {
    ORV_DEBUG(L"Applying format %s: not available\n", name ? name : L"");
    return FALSE;
}

INT_PTR CALLBACK ApplyFormatDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR CALLBACK DeleteFormatDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
