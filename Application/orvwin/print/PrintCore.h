// The print path's rules that need no window, printer or label: which
// printer is usable, network names, the job plan of a print, the label-info
// file's name, the ZIP+4 test and the fold-over bitmap.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "orvutil.h"

// A printer the print path may use: model, name and port set, and neither
// the placeholder the designer installs when none was chosen ("<unknown>"
// as its name, the port "NUL" or "<unknown>", a name with ", <unknown>").
bool PrinterUsable(const PRINTER_SETUP& setup);

// A port reached through the spooler: it begins with a backslash or a
// slash, or holds '#'.
bool IsNetworkPort(const wchar_t* port);

// Copies the part of name between its last backslash and the first '#' after
// it (the whole last part when there is none) into out (cch characters);
// true when a '#' was found.
bool GetPrinterBaseName(const wchar_t* name, wchar_t* out, size_t cch);

// Whether an installed spooler printer may stand in for a network port whose
// base name is `requested`: the printer's name holds '#' and its base name
// begins with the requested one (compared without regard to case). An
// empty requested base name matches nothing.
bool NetworkPrinterMatches(const wchar_t* requested, const wchar_t* printerName);

// What the print path does with one object before the label is rendered.
struct ObjectPreparation {
    bool serialised;   // the label prints one job per copy
    bool askStart;     // run the Starting Serial Number dialog
    bool prepareText;  // send OBJMSG_PREPARE_PRINT and check the ZIP+4
    bool fine;         // the job is sent in fine mode
    bool recompute;    // the object recomputes before drawing
    bool check;        // what keeps it from printing is asked about before the print
};
ObjectPreparation PrepareObject(int kind, bool serialOn, bool prompt);

// The jobs of one print: a serialised label one job of one copy per copy
// asked for, any other one job with all the copies.
struct JobPlan {
    int jobs;
    int copiesPerJob;
};
JobPlan PlanJobs(bool serialised, int copies);

// "Label_<day to hundredths>_<count>.xml": startTime is the program's start
// time "yyMMddhhmmsscc"; its ten digits from the day on are used.
std::wstring LabelInfoFileName(const wchar_t* startTime, int counter);
// The run-on-print program's command line: "AppName" and the quoted path.
std::wstring RunOnPrintCommandLine(const wchar_t* infoPath);

// ZIP+4 test of an address object's postal bar code: on and of the POSTNET
// kind, a postcode (first 128 characters) that is not empty and whose ZIP
// form is not the 10 characters of a ZIP+4.
bool NeedsFullZip(bool postalOn, bool zip4Kind, const wchar_t* postcode);

// The fold-over bitmap of rows (top down, stride bytes each, 1 bit a dot,
// most significant bit first) whose top `half` rows hold the drawn label:
// the bottom half becomes those rows, the top half the same turned 180
// degrees. width is in dots; bits past it in the last byte stay 0.
std::vector<uint8_t> FoldOverRows(const uint8_t* rows, int width, int half, int stride);
