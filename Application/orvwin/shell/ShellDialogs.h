// Templates and controls of the shell's dialogs over the label as a whole
// and its contact record (ShellDialogs.rc). Controls share the suite's
// numbering with the objects' dialogs (ObjectDialogs.h).
#pragma once

#include "ObjectDialogs.h"

// Contact sheet and Data Preferences.
#define IDD_PHONE_MEMO_PAGE 10700
#define IDD_CONTACT_INFO_PAGE 11500
#define IDD_OTHER_DATA_PAGE 12000
#define IDD_EDIT_PHONE 12300
#define IDD_DATA_PREFERENCES_PAGE 12800
// Label dialogs.
#define IDD_SAVE_AS 11700
#define IDD_OPEN_LABEL 12100
#define IDD_RENAME_LABEL 13300
#define IDD_LABEL_CONFIGURATION_PAGE 13400
#define IDD_LABEL_SETTINGS_PAGE 13500
#define IDD_FIND_LABEL 16000

#define IDC_CLOSE_BUTTON 22092
#define IDC_LIST_2 22162
#define IDC_EDIT_6 22186
#define IDC_EDIT_7 22187
#define IDC_EDIT_8 22188
#define IDC_EDIT_9 22189
#define IDC_EDIT_10 22190
#define IDC_CONTACT_FIELD_FIRST 22181  // .. 22192: address fields 0..11
#define IDC_LABEL_TEXT_VIEW 22195
#define IDC_STATIC_7 22207
#define IDC_STATIC_8 22208
#define IDC_STATIC_9 22209
#define IDC_STATIC_11 22211
#define IDC_STATIC_12 22212
#define IDC_STATIC_15 22215
#define IDC_CHECK_5 22223
#define IDC_CHECK_6 22224
#define IDC_AREA_1 22281
#define IDC_AREA_2 22282
