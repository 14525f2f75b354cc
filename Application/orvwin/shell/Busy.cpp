#include "Busy.h"

#include <windows.h>

#include "Orvwin.h"
#include "Progress.h"

namespace {

int g_depth = 0;

}  // namespace

BusyScope::BusyScope(bool keepUserOut) {
    ++g_depth;
    HWND main = App().main;
    if (keepUserOut && main && IsWindowEnabled(main)) {
        EnableWindow(main, FALSE);
        disabled_ = true;
    }
}

BusyScope::~BusyScope() {
    if (disabled_ && App().main) EnableWindow(App().main, TRUE);
    --g_depth;
}

// A modal window of the designer disables the main window while it is up,
// whoever opened it; the progress dialog is modeless and says so itself.
bool DesignerBusy() {
    HWND main = App().main;
    return g_depth > 0 || ProgressWindow() != nullptr || (main && !IsWindowEnabled(main));
}
