// A label rendered and converted as the print path does it, for the print
// benchmark and for the reference image a printed label is compared with:
// the objects prepared for print, drawn into a 1-bit bitmap of the printable
// size at the printer's resolution, and the bitmap turned into the printer's
// command stream.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DocumentShell.h"
#include "Label.h"
#include "PrintInfo.h"

// The document shell of a tool: real strings from the language module and
// the printer the tool names.
class ToolShell : public DocumentShell {
public:
    explicit ToolShell(const PRINTER_SETUP& printer);
    std::wstring String(int id) override;
};

// The installed default printer, or false when there is none.
bool DefaultPrinter(PRINTER_SETUP* setup);

// Catalogue label type `id`, or false.
bool CatalogueType(int id, LABEL_DATA* type);

// A typical address label: catalogue type 1, the standard address label
// (added as an installer adds it when the catalogue lacks it), four address
// lines and a Code 128 bar code under them.
LABEL_DATA AddressLabelType();
void DesignAddressLabel(Label& label);

// Fills the job record the print path hands over for one label.
void FillPrintJob(Label& label, const PRINTER_SETUP& printer, int copies, PRINT_INFO* pi);

// Prepares the objects (address texts take their contact, bar codes
// recompute), then draws the label for print into a new monochrome bitmap of
// the printable size. The caller deletes the bitmap.
HBITMAP RenderLabel(Label& label);

// Converts the job's bitmap into the command stream. Returns the error code
// (0 on success).
int ConvertJob(PRINT_INFO* pi, std::vector<uint8_t>* stream);

// One print of the label on that printer, rendered and converted: the
// stream is appended to *stream. Returns the error code (0 on success).
int AppendPrintStream(Label& label, const PRINTER_SETUP& printer, std::vector<uint8_t>* stream);
