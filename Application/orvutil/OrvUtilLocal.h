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

// The owner for a box or modal dialog meant for window: window, unless a
// modal dialog or sheet of this thread has disabled it; then the dialog the
// user works in (owned by a disabled window, the new one would come back
// over that dialog and enable its owner behind it).
HWND OrvModalOwner(HWND window);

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
