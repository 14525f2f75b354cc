// Resource ids of ORVSELECT.EXE: dialog templates, controls, pictures and the
// string ids of its own string tables.
#pragma once

// Dialog templates.
#define IDD_ABOUT 100
#define IDD_SERIAL_CONNECT 171
#define IDD_USB_CONNECT 174
#define IDD_SETUP 175
#define IDD_SET_DEFAULT 182
// The print setup template is found by name.
#define PRNSETUPDLG_NAME L"PRNSETUPDLG"

// Pictures.
#define IDB_SERIAL_CONNECT 160
#define IDB_USB_CONNECT 162
#define IDI_ORVSELECT 180

// Main dialog.
#define IDC_SERIAL 1000
#define IDC_USB 1001
#define IDC_NETWORK 1002
#define IDC_STATUS_LABEL 1013
#define IDC_QUESTION 1014
#define IDC_STATUS 1017
#define IDC_NETWORK_TEXT 1025
#define IDC_LOCAL_GROUP 1028
#define IDC_SERIAL_TEXT 1029
#define IDC_USB_TEXT 1030
#define IDC_NETWORK_GROUP 1032
// The system-menu command that shows the About box.
#define IDM_ABOUTBOX 16

// About box.
#define IDC_ABOUT_VERSION 1026
#define IDC_ABOUT_COPYRIGHT 1038

// Instruction dialogs.
#define IDC_SERIAL_STEP1 1034
#define IDC_SERIAL_STEP2 1035
#define IDC_USB_STEP1 1036
#define IDC_USB_STEP2 1037
#define IDC_SERIAL_PICTURE 1039
#define IDC_USB_PICTURE 1040

// "Set Printer Default" dialog.
#define IDC_COM1 1041        // to IDC_COM1 + 3
#define IDC_SPEED_9600 1045  // to IDC_SPEED_9600 + 4
#define IDC_TEST 1050
#define IDC_STATUS_LIST 22161
#define IDC_INSTRUCTIONS 22201

// Print setup template: the common dialog's own control ids.
#define IDC_PRN_GROUP 1075    // grp4
#define IDC_PRN_NAME 1093     // stc6
#define IDC_PRN_TYPE 1094     // stc7
#define IDC_PRN_STATUS 1095   // stc8
#define IDC_PRN_COMMENT 1096  // stc9
#define IDC_PRN_WHERE 1097    // stc10
#define IDC_PRN_TYPE_VALUE 1098
#define IDC_PRN_STATUS_VALUE 1099
#define IDC_PRN_COMMENT_VALUE 1100
#define IDC_PRN_WHERE_VALUE 1101
#define IDC_PRN_LIST 1136  // cmb1

// Strings (English text in the comments; every language carries each id).
#define IDS_ABOUT_ITEM 101           // "&About..."
#define IDS_SERIAL 102               // "Serial"
#define IDS_USB 103                  // "USB"
#define IDS_NETWORK 104              // "Network"
#define IDS_QUESTION 105             // "How will the Orvane Printer be connected ...?"
#define IDS_LOCAL_PRINTER 106        // "Local Printer:"
#define IDS_NETWORK_PRINTER 107      // "Network Printer:"
#define IDS_DETECTED_COM 109         // "Orvane Printer %1 is detected on %2. "
#define IDS_NOT_DETECTED_COM 110     // "Orvane Printer is not detected on any COM port."
#define IDS_STATUS 111               // "Status:"
#define IDS_TITLE 112                // "Orvane Printer Setup"
#define IDS_DONE 114                 // "Done"
#define IDS_OK 117                   // "OK"
#define IDS_CANCEL 118               // "Cancel"
#define IDS_NO_USB_PORT 125          // "USB port is not detected."
#define IDS_NOT_DETECTED_USB 126     // "Orvane Printer is not detected on USB port."
#define IDS_DETECTED_USB 127         // "Orvane Printer %1 is detected on USB."
#define IDS_VERSION 128              // "Orvane Printer Setup Version %1"
#define IDS_COPYRIGHT 129            // the copyright notice
#define IDS_SERIAL_TEXT 130          // "COM, serial or RS232 port"
#define IDS_USB_TEXT 131             // "Universal Serial Bus (USB) port"
#define IDS_NETWORK_TEXT 133         // "Via network connection"
#define IDS_USB_STEP1 134            // "1.  Connect the Orvane Printer to a USB port."
#define IDS_STEP2 135                // "2.  Turn on the printer."
#define IDS_USB_CAPTION 136          // "USB Connection"
#define IDS_SERIAL_CAPTION 137       // "Serial Port Connection"
#define IDS_SERIAL_STEP1 138         // "1.  Connect the Orvane Printer to a serial port."
#define IDS_ABOUT_CAPTION 139        // "About"
#define IDS_PRN_CAPTION 140          // "Printer Selection"
#define IDS_PRN_GROUP 141            // "Printer"
#define IDS_PRN_NAME 142             // "Name:"
#define IDS_PRN_TYPE 143             // "Type:"
#define IDS_PRN_WHERE 144            // "Where:"
#define IDS_PRN_COMMENT 145          // "Comment:"
#define IDS_PRN_STATUS 146           // "Status:"
#define IDS_PRN_BOX_CAPTION 150      // "Printer Setup"
#define IDS_UNSUPPORTED_PRINTER 151  // "Unsupported printer type. Please select a Orvane Printer."
#define IDS_CANNOT_OPEN_PRINTER 152  // "Unable to open selected printer."
#define IDS_INSTALLED 153            // "Installed %1"
#define IDS_DETECTED_COM_NOT_INSTALLED 155  // "Orvane Printer %1 is detected on %2, but it could not be installed."
#define IDS_DETECTED_USB_NOT_INSTALLED 156  // "Orvane Printer %1 is detected on USB, but it could not be installed."
#define IDS_NOT_INSTALLED 157               // "The printer could not be installed."

// The version the About box shows.
#define ORVSELECT_VERSION_TEXT L"4.53.226.00"
