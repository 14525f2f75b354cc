// ORVUTIL.DLL: the one public header for the suite's programs and libraries.
// Strings are UTF-16; exports are __stdcall (variadic ones __cdecl).
#pragma once
#include <windows.h>

#ifndef ORVAPI
#define ORVAPI __stdcall
#endif
#ifndef ORVCAPI
#define ORVCAPI __cdecl
#endif

#ifdef __cplusplus
extern "C" {
#endif

#include "OrvTypes.h"       // shared records: LABEL_DATA, PRINTER_SETUP, DIALOG_TEXT, ...
#include "OrvBase.h"        // library state, standard folders, builds, modules, programs
#include "OrvDiag.h"        // diagnostic log
#include "OrvConfig.h"      // XML configuration store, configuration values, legacy keys
#include "OrvMessages.h"    // localised strings and message boxes
#include "OrvDialogs.h"     // dialog and menu tables
#include "OrvLabelTypes.h"  // label-type codes and the label catalogue
#include "OrvPrinter.h"     // printer setup records, printer names, detection, USB pipes
#include "OrvDetect.h"      // printer detection on serial ports and USB, USB pipes
#include "OrvAddress.h"     // address-block finder
#include "OrvSplash.h"      // splash window
#include "OrvTestHooks.h"   // message-box and USB hooks that tests set in their own process

#ifdef __cplusplus
}
#endif
