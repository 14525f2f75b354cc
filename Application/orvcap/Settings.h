// The capture tray program's settings: read at start-up, changed by the
// settings dialog (dialog 17000), which also adds and removes the Office
// add-in per host application.
#pragma once
#include <windows.h>

struct CaptureSettings {
    int addressCount = 1;  // "AddressCount": 1 the first address, 2 the second
    int countryMask = 1;   // "CountryMask": the address finder's countries
    int autoPrint = 0;     // "AutoPrint": print after a capture
};

// The settings of the configuration; a country mask of 0 reads as 1.
CaptureSettings LoadCaptureSettings();
// The modal dialog over owner; OK stores the settings and updates *settings.
int DoSettingsDialog(HWND owner, CaptureSettings* settings);
