// Templates and the extra controls of the text objects' dialogs
// (TextDialogs.rc); the shared controls are in ObjectDialogs.h.
#pragma once

#define IDD_TEXT_PAGE 10100
#define IDD_TEXT_SERIALIZATION 13800
#define IDD_BRISK_TEXT_PAGE 15900

#define IDC_RADIO_5 22265
#define IDC_RADIO_6 22266
