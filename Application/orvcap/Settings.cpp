/*
 * Loads the capture settings and runs the modal dialog that edits them, together with the Office
 * add-in's registration per host. LoadCaptureSettings fills a struct that the caller owns, and
 * DoSettingsDialog passes a pointer to it through the dialog's user data. WM_INITDIALOG sets the
 * boxes and notes which hosts have the add-in. OK writes the boxes back to the struct, stores the
 * values and then registers or unregisters just the hosts whose box changed; Cancel leaves
 * everything as it was.
 */
#include "Settings.h"
#include "OfficeAddIn.h"
#include "OrvCap32.h"
#include "OrvStrings.h"
#include "orvutil.h"
#include "resource.h"
#include <string>

namespace {

const DIALOG_TEXT kTexts[] = {
    {DT_CAPTION, IDS_CAPSET_TITLE},
    {IDC_ADDRESS_GROUP, IDS_CAPSET_ADDRESS},
    {IDC_FIRST_ADDRESS, IDS_CAPSET_FIRST},
    {IDC_SECOND_ADDRESS, IDS_CAPSET_SECOND},
    {IDC_COUNTRY_GROUP, IDS_CAPSET_COUNTRIES},
    {IDC_COUNTRY_US, IDS_CAPSET_US},
    {IDC_COUNTRY_CANADA, IDS_CAPSET_CANADA},
    {IDC_COUNTRY_AUSTRALIA, IDS_CAPSET_AUSTRALIA},
    {IDC_COUNTRY_UK, IDS_CAPSET_UK},
    {IDC_COUNTRY_EUROPE, IDS_CAPSET_EUROPE},
    {IDC_ADDIN_GROUP, IDS_CAPSET_ADD_SUPPORT},
    {IDC_ADDIN_WORD, IDS_CAPSET_WORD},
    {IDC_ADDIN_OUTLOOK, IDS_CAPSET_OUTLOOK},
    {IDC_ADDIN_EXCEL, IDS_CAPSET_EXCEL},
    {IDC_ADDIN_ACCESS, IDS_CAPSET_ACCESS},
    {IDC_SETTINGS_OK, IDS_BUTTON_OK},
    {IDC_SETTINGS_CANCEL, IDS_BUTTON_CANCEL},
    {0, 0},
};

// The control ids must stay consecutive: n = 4 gives 22225, Europe, and a sixth box would land on
// 22226, the Word add-in.
const int kCountryBoxes = 5;  // IDC_COUNTRY_US + n is the box of bit 1 << n

// In the order the boxes are applied on OK.
struct OfficeHost {
    const wchar_t* name;
    int box;
};
const OfficeHost kHosts[] = {
    {L"Word", IDC_ADDIN_WORD},
    {L"Outlook", IDC_ADDIN_OUTLOOK},
    {L"Excel", IDC_ADDIN_EXCEL},
    {L"Access", IDC_ADDIN_ACCESS},
};
const int kHostCount = sizeof kHosts / sizeof kHosts[0];

struct DialogState {
    CaptureSettings* settings;
    // Indexed like kHosts, so entry h belongs to kHosts[h].
    BOOL registered[kHostCount];  // as the dialog found them
};

// The buffer starts zeroed, so an id without a string gives an empty text; longer strings are cut
// to 255 characters.
std::wstring OwnString(int id) {
    wchar_t text[256] = {0};
    LoadStringW(GetModuleHandleW(nullptr), id, text, 256);
    return text;
}

// A box the user left as it was, or could not change, touches nothing.
void ApplyOfficeAddInBox(HWND dlg, const wchar_t* host, int box, BOOL registeredBefore) {
    HWND control = GetDlgItem(dlg, box);
    if (!control || !IsWindowEnabled(control)) return;
    BOOL checked = IsDlgButtonChecked(dlg, box) == BST_CHECKED;
    // Compared as plain integers, so registeredBefore has to be exactly TRUE or FALSE.
    if (checked == registeredBefore) return;
    if (checked)
        RegisterOfficeAddIn(host, ORV_ADDIN_PROGID, OwnString(IDS_ADDIN_FRIENDLY_NAME).c_str(),
                            OwnString(IDS_ADDIN_DESCRIPTION).c_str(), ORV_ADDIN_LOAD_BEHAVIOR);
    else
        UnregisterOfficeAddIn(host, ORV_ADDIN_PROGID);
}

void InitDialog(HWND dlg, DialogState* state) {
    SetDialogText(dlg, kTexts);
    const CaptureSettings& s = *state->settings;
    // 1 checks the first-address button, 2 the second; any other value neither.
    CheckDlgButton(dlg, IDC_FIRST_ADDRESS, s.addressCount == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_SECOND_ADDRESS, s.addressCount == 2 ? BST_CHECKED : BST_UNCHECKED);
    for (int n = 0; n < kCountryBoxes; ++n)
        CheckDlgButton(dlg, IDC_COUNTRY_US + n, (s.countryMask & (1 << n)) ? BST_CHECKED : BST_UNCHECKED);
    for (int h = 0; h < kHostCount; ++h) {
        EnableWindow(GetDlgItem(dlg, kHosts[h].box), IsOfficeAppPresent(kHosts[h].name, ORV_ADDIN_PROGID));
        // Read even for a host whose box was just disabled: the box still shows the state, and
        // ApplyOfficeAddInBox skips it later.
        state->registered[h] = IsOfficeAddInRegistered(kHosts[h].name, ORV_ADDIN_PROGID);
        CheckDlgButton(dlg, kHosts[h].box, state->registered[h] ? BST_CHECKED : BST_UNCHECKED);
    }
    SetForegroundWindow(dlg);
}

void SaveAndApply(HWND dlg, DialogState* state) {
    CaptureSettings& s = *state->settings;
    // Rebuilt from zero, so bits without a box are dropped. US and Australia ticked give 1 | 4 =
    // 5; no box ticked stores 0, which LoadCaptureSettings turns into 1.
    s.countryMask = 0;
    for (int n = 0; n < kCountryBoxes; ++n)
        if (IsDlgButtonChecked(dlg, IDC_COUNTRY_US + n) == BST_CHECKED) s.countryMask |= 1 << n;
    // With neither button checked, as after loading a count of 3, this stores 0.
    s.addressCount = IsDlgButtonChecked(dlg, IDC_FIRST_ADDRESS) == BST_CHECKED    ? 1
                     : IsDlgButtonChecked(dlg, IDC_SECOND_ADDRESS) == BST_CHECKED ? 2
                                                                                  : 0;
    CapSetLong(L"AddressCount", s.addressCount);
    CapSetLong(L"CountryMask", s.countryMask);
    // No control edits this value; it goes back as the caller's struct holds it.
    CapSetLong(L"AutoPrint", s.autoPrint);
    for (int h = 0; h < kHostCount; ++h) ApplyOfficeAddInBox(dlg, kHosts[h].name, kHosts[h].box, state->registered[h]);
}

INT_PTR CALLBACK SettingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored it, since messages such as WM_SETFONT arrive earlier.
    DialogState* state = (DialogState*)GetWindowLongPtrW(dlg, DWLP_USER);
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            InitDialog(dlg, (DialogState*)lp);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                // Esc and the caption's close button arrive as IDCANCEL.
                case IDCANCEL:
                case IDC_SETTINGS_CANCEL: EndDialog(dlg, 0); return TRUE;
                case IDC_SETTINGS_OK:
                    if (state) SaveAndApply(dlg, state);
                    EndDialog(dlg, IDOK);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}

CaptureSettings LoadCaptureSettings() {
    CaptureSettings s;
    s.addressCount = CapGetLong(L"AddressCount", 1);
    s.countryMask = CapGetLong(L"CountryMask", 1);
    if (s.countryMask == 0) s.countryMask = 1;
    s.autoPrint = CapGetLong(L"AutoPrint", 0);
    return s;
}

int DoSettingsDialog(HWND owner, CaptureSettings* settings) {
    // Lives on this stack frame, which is enough because the dialog is modal.
    DialogState state = {settings, {}};
    return DoDialogBox(owner, SettingsDlgProc, IDD_CAPTURE_SETTINGS, (LPARAM)&state);
}
