// ORVAPCAP.DLL: the external capture module of the capture tray program. It
// captures the text of a window (the selection of its focused control, or
// the whole text when nothing is selected) and sends it to the designer
// through the capture library. The tray program links the four entries by
// name; each runs on the caller's UI thread.
#pragma once
#include <windows.h>

#ifndef ORVAPCAPAPI
#define ORVAPCAPAPI __stdcall
#endif

// Results of AppCapture below 1 (1 and above: captured and sent).
#define APPCAPTURE_NOTHING 0         // nothing to do
#define APPCAPTURE_NO_TEXT (-1)      // the window holds no text
#define APPCAPTURE_NOT_SENT (-2)     // the designer did not take the text
#define APPCAPTURE_NO_WINDOW (-101)  // no such window
#define APPCAPTURE_NO_ANSWER (-102)  // the window did not answer in time
#define APPCAPTURE_NOT_READY (-106)  // called outside AppInitialize ... AppShutdown

#ifdef __cplusplus
extern "C" {
#endif

void ORVAPCAPAPI AppInitialize(void);
void ORVAPCAPAPI AppShutdown(void);
int ORVAPCAPAPI AppCapture(HWND window);
void ORVAPCAPAPI AppSetup(void);

#ifdef __cplusplus
}
#endif
