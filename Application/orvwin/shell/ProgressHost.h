// The designer's progress dialog as the library and the label dialogs borrow
// it, with scratch labels of the default type off screen.
#pragma once
#include <windows.h>

#include <memory>

#include "Label.h"
#include "Library.h"
#include "Orvwin.h"
#include "Progress.h"
#include "orvutil.h"

class DesignerProgressHost : public LibraryHost {
public:
    // owner null: the main window as it is when the dialog opens.
    explicit DesignerProgressHost(HWND owner = nullptr) : owner_(owner) {}
    // Clears no pending Cancel: ::OpenProgress does that for a new dialog.
    void OpenProgress(int titleId, int range, const wchar_t* insert = nullptr) override {
        ::OpenProgress(owner_ ? owner_ : App().main, ProgressTitle(titleId, insert).c_str(), TRUE);
        SetProgressRange(0, range);
        SetProgressStep(1);
    }
    void SetProgressText(const wchar_t* text) override { ::SetProgressText(text); }
    void StepProgress() override { ::StepProgress(); }
    bool ProgressCancelled() override {
        PumpMessages();
        return ::ProgressCancelled != FALSE;
    }
    void CloseProgress() override { ::CloseProgress(); }
    std::unique_ptr<LibraryLabel> NewScratchLabel() override {
        std::unique_ptr<Label> label(new Label(&App().shell, nullptr, false));
        label->Clear(true);
        return std::unique_ptr<LibraryLabel>(label.release());
    }

private:
    HWND owner_;
};
