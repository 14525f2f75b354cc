// The label dialogs run from the designer's commands.
#include "LabelCommands.h"

#include "Bars.h"
#include "Busy.h"
#include "Label.h"
#include "LabelDialogs.h"
#include "Library.h"
#include "Orvwin.h"
#include "PrinterSetup.h"
#include "Print.h"
#include "Progress.h"
#include "ProgressHost.h"
#include "Settings.h"
#include "orvutil.h"

namespace {

// A program of ours that ended can leave the activation with nobody (it
// ended without closing its window, or the display reported a focus it had
// late): the designer's window that was active before it started takes it
// again. Another program that has it keeps it.
void TakeActivationBack(HWND active) {
    // Messages were dispatched while the other program ran, so the remembered window may since
    // have been destroyed, hidden or disabled; such a window is not brought forward.
    if (!active || !IsWindow(active) || !IsWindowVisible(active) || !IsWindowEnabled(active)) return;
    HWND front = GetForegroundWindow();
    DWORD owner = 0;
    // A null front window, the desktop, or a window that vanished before its process could be read
    // (the call returns 0) all count as nobody holding the activation.
    if (front && front != GetDesktopWindow() && GetWindowThreadProcessId(front, &owner) &&
        owner != GetCurrentProcessId())
        return;
    if (front != active) SetForegroundWindow(active);
}

// The printer selection program for Add Printer..., as the print path runs
// it: started from the program folder, waited for while the designer's
// messages are dispatched; it announces a new printer with message 1236.
class DesignerPrinterHost : public PrinterSheetHost {
public:
    void WaitForPrinterSelect() override {
        // Cleared before the start, so that ReloadPrinterSetup reacts to a change announced during
        // this run and not to one left from an earlier run.
        App().printerChanged = false;
        const HWND active = GetActiveWindow();
        orv::UniqueKernel process;
        if (!RunKaltoApp(L"OrvSelect.exe", 0, 0, process.put()) || !process) return;
        const HANDLE waited = process.get();
        ORV_DEBUG(L"Waiting for idle...\n");
        // Waits up to 10 seconds for the program to reach its message loop, so that the foreground
        // window read next is likely to be its own.
        WaitForInputIdle(waited, 10000);
        selection_ = GetForegroundWindow();
        ORV_DEBUG(L"Process is idle -- Window 0x%08X has focus...\n",
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(selection_)));
        // WAIT_OBJECT_0 means that the process has ended. A queued message or the 10 ms timeout
        // gives another value and pumps messages; a false PumpMessages leaves the loop early, even
        // while the process runs.
        while (MsgWaitForMultipleObjects(1, &waited, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0)
            if (!PumpMessages()) break;
        process.reset();
        selection_ = nullptr;
        if (App().main) SetFocus(App().main);
        TakeActivationBack(active);
    }
    // Returns false, with the setup untouched, unless a change was announced. The configured name
    // goes into the setup before GetPrinterSetup, which is given nothing else to go by; the label
    // type is then set again for the new printer.
    bool ReloadPrinterSetup(PRINTER_SETUP* setup) override {
        if (!App().printerChanged) return false;
        wchar_t name[XMLCONFIG_TEXT_CCH] = {};
        GetKdiConfigStringEx(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name, XMLCONFIG_TEXT_CCH);
        CopyTextField(setup->szPrinterName, 124, name);
        GetPrinterSetup(setup);
        if (Label* label = App().label.get()) label->ChangeCurrentLabelType(nullptr);
        ORV_DEBUG(L"Printer changed to %s\n", setup->szPrinterName);
        return true;
    }
    HWND SelectionWindow() override { return selection_; }
    void RefillStatusLabelTypes() override {
        if (MainBars* bars = Bars()) bars->statusBar.FillLabelTypes();
    }
    void UpdateMessageTitle() override { ::UpdateMessageTitle(); }

private:
    HWND selection_ = nullptr;
};

// The label is borrowed from App() and may be null, which callers test before showing a dialog.
// Fields not set here keep their defaults.
LabelDialogContext CurrentContext() {
    LabelDialogContext ctx;
    ctx.label = App().label.get();
    ctx.print = [](HWND owner, Label* label, int copies) { App().printing.Print(owner, label, copies); };
    return ctx;
}

}  // namespace

void NewLabelCommand(HWND main) {
    LabelDialogContext ctx = CurrentContext();
    if (ctx.label) DoDialogBox(main, NewLabelDlgProc, IDD_NEW_LABEL, reinterpret_cast<LPARAM>(&ctx));
}

int RunPrintLabelDialog(HWND owner) {
    LabelDialogContext ctx = CurrentContext();
    if (!ctx.label) return 0;
    int printed = 0;
    // Replaces the plain print callback to note the number of copies: 3 copies sent return 3,
    // while a cancelled dialog never calls it and leaves 0.
    ctx.print = [&printed](HWND dialog, Label* label, int copies) {
        App().printing.Print(dialog, label, copies);
        printed = copies;
    };
    ctx.changePrinter = [](HWND dialog) { RunPrinterSetupDialog(dialog); };
    DoDialogBox(owner, PrintLabelDlgProc, IDD_PRINT_LABEL, reinterpret_cast<LPARAM>(&ctx));
    return printed;
}

int RunPrintSelectedLabelsDialog(HWND owner) {
    LabelDialogContext ctx = CurrentContext();
    if (!ctx.label) return 0;
    // Lives on the stack because the modal dialog, which gets its address, ends before this
    // function does.
    DesignerProgressHost progress(owner);
    ctx.progress = &progress;
    return DoDialogBox(owner, PrintSelectedLabelsDlgProc, IDD_PRINT_SELECTED, reinterpret_cast<LPARAM>(&ctx));
}

void RunPrinterSetupDialog(HWND owner) {
    DesignerPrinterHost host;
    PrinterSheetRun run = {App().label.get(), &host};
    if (run.label) DoDialogBox(owner, PrinterSetupDlgProc, IDD_PRINTER_SETUP, reinterpret_cast<LPARAM>(&run));
}

int ShowLabelMaintenanceDialog(HWND owner) { return ShowLabelMaintenance(owner, App().label.get()); }

int ShowAssignCategoriesDialog(HWND owner) { return ShowAssignCategories(owner, App().label.get()); }

void ShowMainNotice(HWND main, int templateId) {
    if (!App().settings) return;
    // The notice gets the address of the live settings flags, so a ticked "do not show again" is
    // written straight into them.
    NoticeContext notice = {&App().settings->settings.gen.dwFlags, App().helpPath, &App().shell};
    NoticeScope up;
    DoDialogBox(main, templateId == IDD_SHRINK_NOTICE ? ShrinkToFitNoticeDlgProc : FoldOverNoticeDlgProc, templateId,
                reinterpret_cast<LPARAM>(&notice));
}
