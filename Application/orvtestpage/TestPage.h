// The test page: where the picture goes on the page, the paper size of the
// command line, and the one printed page.
#pragma once
#include <windows.h>
#include <string>

namespace testpage {

// Exit codes of the program.
enum Result {
    kPrinted = 0,
    kNoPrinter = 1,     // the printer cannot be opened (unknown name, none given)
    kBadPaperSize = 2,  // the first argument is not a whole number, or no paper size number
    kPrintFailed = 3,   // the device mode, device context, document, page or copy failed
};

struct Placement {
    int x, y, width, height;  // dots on the page, from its top-left corner
};

// The picture scaled down (never up) to fit the page, keeping its shape, and
// centred; every value rounded to the nearest dot.
Placement FitPicture(int pageWidth, int pageHeight, int pictureWidth, int pictureHeight);

// The paper size argument as a whole number (a sign and decimal digits within
// the range of int). Otherwise false, with the text of the conversion error.
bool ParsePaperSize(const wchar_t* arg, int* paperSize, std::wstring* error);
// How the program is called, shown when it is started without arguments.
std::wstring UsageText();

// A whole number that the device mode can take as its paper size (1 to
// 32767); otherwise false, with the text to show. A larger number would be
// cut to 16 bits and name another paper.
bool CheckPaperSize(int paperSize, std::wstring* error);

// Prints the picture centred on one page of the printer, in landscape on the
// given paper size, as the document "ORV Testpage" of data type "RAW". A
// failing document, page or copy call does not stop the steps after it, but
// the result is then kPrintFailed.
Result PrintTestPage(int paperSize, const wchar_t* printerName, HBITMAP picture);

}  // namespace testpage
