// The Options sheet: its General page over the designer's GENERAL settings
// (start-up choice, the 'Default' format for new labels, the notices and the
// 5-digit POSTNET switches) and the formats toolbar page.
#pragma once
#include <windows.h>
#include <cstdint>

struct GENERAL;

// What the General page's controls show.
struct GeneralOptions {
    int startupRadio;  // control id of the checked start-up radio button
    bool boxes[6];     // the check boxes IDC_GENERAL_DEFAULT_FORMAT to IDC_GENERAL_POSTNET5_ALLOWED, in id order
};

// The controls' states for the settings, and the settings for the controls'
// states (fields the page does not show are left alone).
GeneralOptions GeneralOptionsFromSettings(const GENERAL& gen);
void GeneralOptionsToSettings(const GeneralOptions& options, GENERAL* gen);

// The sheet over the settings; its result (1 when confirmed).
INT_PTR ShowOptionsSheet(HWND owner, GENERAL* gen);
// PROPSHEETPAGE.lParam is the GENERAL it edits.
INT_PTR CALLBACK GeneralOptionsDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
