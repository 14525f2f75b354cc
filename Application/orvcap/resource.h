// Resources of ORVCAP.EXE.
#pragma once

// Settings dialog and its controls.
#define IDD_CAPTURE_SETTINGS 17000
#define IDC_ADDRESS_GROUP 22121
#define IDC_COUNTRY_GROUP 22122
#define IDC_ADDIN_GROUP 22123
#define IDC_ADDRESS_BASE 22261  // + "AddressCount"
#define IDC_FIRST_ADDRESS 22262
#define IDC_SECOND_ADDRESS 22263
#define IDC_COUNTRY_US 22221  // the five country boxes, bits 1 to 16 in order
#define IDC_COUNTRY_CANADA 22222
#define IDC_COUNTRY_AUSTRALIA 22223
#define IDC_COUNTRY_UK 22224
#define IDC_COUNTRY_EUROPE 22225
#define IDC_ADDIN_WORD 22226
#define IDC_ADDIN_OUTLOOK 22227
#define IDC_ADDIN_EXCEL 22228
#define IDC_ADDIN_ACCESS 22229
#define IDC_SETTINGS_OK 22090
#define IDC_SETTINGS_CANCEL 22091

// The program's own strings: the texts of the Office add-in keys.
#define IDS_ADDIN_FRIENDLY_NAME 500
#define IDS_ADDIN_DESCRIPTION 501

// Commands of the window (the icon's menu holds 8240, 8243 and 8245).
#define IDM_COPY_CAPTURE 8240
#define IDM_MODULE_CAPTURE 8241
#define IDM_MODULE_CAPTURE_PRINT 8242
#define IDM_SETTINGS 8243
#define IDM_MODULE_SETUP 8244
#define IDM_EXIT 8245
