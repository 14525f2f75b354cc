// The designer's busy states, in one place. While a modal operation runs (a
// dialog over the main window, a command of the main window with the loops
// and waits it runs, the start-up with its boxes and the first-start wait,
// the progress of a long operation, an import a DDE client asked for),
// nothing else may change the label or the library: the DDE server asks
// DesignerBusy() before it runs a command that would.
#pragma once

// A modal operation for as long as the scope lives; scopes nest. With
// keepUserOut the main window is disabled meanwhile, for an operation whose
// windows the main window does not own.
class BusyScope {
public:
    explicit BusyScope(bool keepUserOut = false);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool disabled_ = false;
};

bool DesignerBusy();
