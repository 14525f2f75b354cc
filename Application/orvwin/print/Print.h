// The one road from a label document to the printer.
#pragma once
#include <windows.h>

#include <cstdint>

#include "PrintInfo.h"

class Label;

// Where the jobs of a print go: the hand-over (PrintOneLabel) unless a test
// or a tool gives another road. Deliver returns whether nErrorCode ended 0.
class PrintJobSink {
public:
    virtual ~PrintJobSink() {}
    [[nodiscard]] virtual bool Deliver(PRINT_INFO* job) = 0;
};
// Who answers a print's questions (a bar code that would be left out, the
// starting serial number, the ZIP+4 prompt): the user, or nobody (a client's
// print, which no box may hold up). Nobody takes the answer stored before
// (the number the object holds, the ZIP+4 choice kept with "Don't show
// again"); where there is none, or a bar code would be left out, the print
// is refused, prints nothing and says why in the log.
enum class PrintAnswers { User, Log };

// The designer's printing: what its prints share while one runs and from
// one to the next. The designer keeps one; a tool or test makes its own.
class Printing {
public:
    // Prints copies (1..999) of the label; owner is the window of any
    // prompt. Failures are shown to the user; nothing is reported as printed
    // that was not. A bar code that does not fit its object is asked about
    // once a print: OK prints the label without it, Cancel prints nothing
    // (and sets the cancel flag, so a run of prints stops). True when every
    // job of the print was handed over; a print the user runs may drop it,
    // as the print has shown the user what failed.
    bool Print(HWND owner, Label* label, int copies, PrintAnswers answers = PrintAnswers::User);
    // Print with the jobs handed to sink; returns the number of jobs that
    // were delivered (0 when the print ended before its first job).
    int PrintTo(HWND owner, Label* label, int copies, PrintJobSink& sink, PrintAnswers answers = PrintAnswers::User);

    // The main window calls this when the printer selection program
    // announced a newly installed printer (WM_PRINTER_CHANGED).
    void NotePrinterChanged() { printerChanged_ = true; }
    // The flag a long operation polls to stop (the progress dialog's
    // Cancel): cancelling the ZIP+4 prompt sets it, so a run of prints stops
    // too.
    void SetCancelFlag(BOOL* flag) { cancelFlag_ = flag; }
    // Runs the printer selection program and waits for it, dispatching
    // messages. False when the designer is closing (a quit message came
    // meanwhile).
    [[nodiscard]] bool WaitForPrinterSelect();
    // When the printer changed, loads the default printer into setup;
    // returns whether it changed.
    bool ReloadPrinterSetup(PRINTER_SETUP* setup);
    // Writes the label-info file and starts the run-on-print program when
    // the administrator file asks for it.
    void RunOnPrintHook(Label* label);

private:
    // What became of a print: the jobs it planned (0 when it ended before
    // planning them) and those delivered.
    struct Run {
        int planned = 0, delivered = 0;
    };
    Run RunPrint(HWND owner, Label* label, int copies, PrintJobSink& sink, PrintAnswers answers);
    [[nodiscard]] bool PrepareObjects(HWND owner, Label* label, bool* serialised, uint32_t* jobFlags,
                                      PrintAnswers answers);
    // The question about a bar code the print would leave out: whether to
    // print on.
    [[nodiscard]] bool PrintWithoutBarcode(Label* label, PrintAnswers answers);
    [[nodiscard]] bool PrintCoveredBarcode(Label* label, PrintAnswers answers);

    bool printerChanged_ = false;
    bool busy_ = false;
    int infoCounter_ = 0;  // of the label-info files written
    BOOL* cancelFlag_ = nullptr;
};
// Whether the setup's port can be used; a network port that the spooler
// cannot open may be replaced by an installed printer of the same base name
// (the configuration and setup then name it).
[[nodiscard]] bool ValidateNetworkPrinter(PRINTER_SETUP* setup);
// The ZIP+4 test of an address object's postal bar code.
bool NeedsFullZipCode(Label* label, class LabelObject* addressText);

// The Starting Serial Number dialog (15800; parameter: the number, an
// unsigned 32-bit value) and the ZIP+4 prompt (17600; parameter: the
// settings' GENERAL flags, a uint32_t).
INT_PTR CALLBACK StartSerialNumberDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PostnetZipPromptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog templates and controls of the print path.
enum {
    IDD_START_SERIAL = 15800,
    IDD_POSTNET_PROMPT = 17600,
    IDC_START_NUMBER = 22181,
    IDC_START_OK = 22090,
    IDC_START_CANCEL = 22091,
    IDC_START_PROMPT = 22201,
    IDC_PRINT_WITHOUT_BARCODE = 22101,
    IDC_PRINT_BARCODE_ANYWAY = 22102,
    IDC_POSTNET_CANCEL = 22091,  // the suite's Cancel id, taken like IDCANCEL
    IDC_DONT_SHOW_AGAIN = 22219
};
