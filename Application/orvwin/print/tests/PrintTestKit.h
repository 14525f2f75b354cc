// What the print path's tests and tools share: a printer in the shell's
// settings, labels with a serial bar code and a frame, and a job sink that
// keeps every job it is handed (and can pass it on to the real hand-over).
#pragma once
#include <string>
#include <vector>

#include "Barcode.h"
#include "DocumentShell.h"
#include "Label.h"
#include "Print.h"

// The shell's printer: model, resolution, head, name and port.
void SetTestPrinter(DocumentShell* shell, int model, const wchar_t* name, const wchar_t* port);

// A Code 128 bar code across the label's top, "###" replaced by the serial
// number from `start` (step 1) when serial is true, else the text "ITEM 42".
BarcodeObject* AddTestBarcode(Label* label, bool serial, uint32_t start);
// A frame round the printable area.
LabelObject* AddTestFrame(Label* label);

// One job as the sink saw it: the record, and the bitmap's dots (1 = black,
// rows top down, one byte per dot).
struct RecordedJob {
    PRINT_INFO info;
    int width = 0, height = 0;
    std::vector<uint8_t> dots;
    bool Dark(int x, int y) const { return dots[(size_t)y * width + x] != 0; }
};

class RecordingSink : public PrintJobSink {
public:
    // forward: hand every job on to PrintOneLabel; else answer `answer`, and
    // fail from job number failFrom on (1-based; 0 never) with failCode.
    explicit RecordingSink(bool forward = false) : forward_(forward) {}
    bool Deliver(PRINT_INFO* job) override;
    std::vector<RecordedJob> jobs;
    int failFrom = 0;
    int failCode = 0;
    // Milliseconds waited before job 2, 3, ... (the last value goes on), as a
    // user's prints come one after another.
    std::vector<DWORD> pauses;

private:
    bool forward_;
};

// The dots of a 1-bit GDI bitmap, one byte per dot (1 = black).
std::vector<uint8_t> BitmapDots(HBITMAP bitmap, int* width, int* height);
