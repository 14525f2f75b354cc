// Private helpers shared by the message, dialog, label-type, printer and
// splash modules of OrvUtil. Not exported.
#pragma once
#include "OrvInternal.h"

// OrvUtil's own module.
HINSTANCE OrvOwnInstance();
// The resource module, never NULL (OrvUtil itself until a language module is set).
HINSTANCE OrvResourceModule();
HWND OrvMainWindow();
HWND OrvMessageWindow();

// Diagnostic lines through the library's log (formats as printf, wide).
void OrvLogDebug(const wchar_t* format, ...);
void OrvLogInfo(const wchar_t* format, ...);
void OrvLogError(const wchar_t* format, ...);
void OrvLogFatal(const wchar_t* format, ...);
