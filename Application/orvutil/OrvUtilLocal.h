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

// Where this thread's keys are before a box or a modal dialog, given back
// when it has closed: a task-modal box has no owner to hand the activation
// back to, and a dialog's owner need not be the window that had the keys.
class OrvKeysBefore {
public:
    OrvKeysBefore() : active_(GetActiveWindow()), focus_(GetFocus()) {}
    void Restore() const;

private:
    HWND active_, focus_;
};

// Diagnostic lines through the library's log (formats as printf, wide).
void OrvLogDebug(const wchar_t* format, ...);
void OrvLogInfo(const wchar_t* format, ...);
void OrvLogError(const wchar_t* format, ...);
void OrvLogFatal(const wchar_t* format, ...);
