// Pages and controls of the Import, Export and Print from Data File wizards
// (DataDialogs.rc). One page procedure runs every page: a control that plays
// the same part on several pages has the same id on each.
#pragma once

// The pages' templates.
#define IDD_WIZ_INTRO 13900
#define IDD_WIZ_TYPE 14000
#define IDD_WIZ_FILE 14100
#define IDD_WIZ_RECORDS 14200
#define IDD_WIZ_CATEGORIES 14300
#define IDD_WIZ_FIELDS 14400
#define IDD_WIZ_OPTION 14700
#define IDD_WIZ_FINISH 14800

// Their controls.
#define IDC_WIZ_TEXT 22201        // the page's explanation
#define IDC_WIZ_LABEL 22202       // the label over the page's list or field
#define IDC_WIZ_CHECK 22219       // the page's check box; the first of the fields page's 22
#define IDC_WIZ_BROWSE 22101      // the file page's
#define IDC_WIZ_SELECT_ALL 22101  // the records page's
#define IDC_WIZ_CLEAR_ALL 22102   // the records page's; Show Categories when exporting
#define IDC_WIZ_LIST 22161
#define IDC_WIZ_CATEGORIES 22162
#define IDC_WIZ_PATH 22181
#define IDC_WIZ_TEXT_LINES 22261  // text files: the address texts' lines
#define IDC_WIZ_ADDRESSES 22262   // text files: the formatted addresses
