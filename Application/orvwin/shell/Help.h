// The designer's help file through HTML Help (hhctrl.ocx, loaded on first
// use). The help file is optional: a missing file is said in a message the
// first time help is asked for in a run; every failure is logged.
#pragma once
#include <windows.h>

#include "ShellServices.h"

// Sets HTML Help up for the process; the cookie is handed back to EndHelp.
void InitHelp(DWORD_PTR* cookie);
void EndHelp(DWORD_PTR cookie);
// Opens a topic of the help file ("path::/topic"), or its default topic for
// a null topic. A failure is logged as "Displaying Help (%s): Error %d" with
// what was asked for, and a missing help file is told through log's
// messages once a run; the system error, 0 when shown.
DWORD ShowHelpTopic(HWND owner, const wchar_t* helpFile, const wchar_t* topic, ShellServices* log);
