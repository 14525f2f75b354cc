/*
 * Checks a paper size given as text and prints one bitmap as a one-page landscape document.
 * ParsePaperSize turns the text into an int and CheckPaperSize then limits it to what the 16-bit
 * dmPaperSize can hold; PrintTestPage casts without a check of its own, so both belong before it.
 * PrintTestPage opens a device context with the changed device mode, gets the target rectangle
 * from FitPicture and draws by way of a bitmap off the page.
 */
#include "TestPage.h"

#include <winspool.h>
#include <cmath>
#include <climits>
#include <vector>

#include "OrvHandle.h"
#include "OrvMonoBitmap.h"

namespace testpage {

namespace {

int Nearest(double v) { return (int)std::lround(v); }

}  // namespace

Placement FitPicture(int pageWidth, int pageHeight, int pictureWidth, int pictureHeight) {
    double w = pictureWidth, h = pictureHeight;
    // Each division runs only when the picture side exceeds the page side, so a picture or page of
    // size 0 never divides by zero.
    if (w > pageWidth) {
        h = Nearest(h * pageWidth / w);
        w = pageWidth;
    }
    // Tests the height left by the first step; shrinking again cannot make the width too large.
    if (h > pageHeight) {
        w = Nearest(w * pageHeight / h);
        h = pageHeight;
    }
    Placement p;
    p.width = (int)w;
    p.height = (int)h;
    // Centres the rounded size: a width of 167 on 320 dots gives 76.5, so x is 77.
    p.x = Nearest((pageWidth - w) / 2);
    p.y = Nearest((pageHeight - h) / 2);
    return p;
}

bool ParsePaperSize(const wchar_t* arg, int* paperSize, std::wstring* error) {
    const wchar_t* text = arg ? arg : L"";
    const wchar_t* p = text;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    long long value = 0;
    bool digits = false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        digits = true;
        value = value * 10 + (*p - L'0');
        // Stops long before long long could overflow. The bound is INT_MAX + 1 so that -2147483648
        // still passes; after a break p stands on a digit, which the test of *p below refuses.
        if (value > (long long)INT_MAX + 1) break;
    }
    if (negative) value = -value;
    if (!digits || *p || value > INT_MAX || value < INT_MIN) {
        if (error) *error = L"'" + std::wstring(text) + L"' is not a valid integer value";
        return false;
    }
    *paperSize = (int)value;
    return true;
}

std::wstring UsageText() {
    return L"Prints the test page on a printer.\n\n"
           L"ORVTESTPAGE.EXE <paper size> <printer>\n\n"
           L"<paper size>: the number by which the printer's driver names the paper (1 to 32767)\n"
           L"<printer>: the printer's name as the spooler knows it (in quotes when it holds blanks)";
}

bool CheckPaperSize(int paperSize, std::wstring* error) {
    if (paperSize >= 1 && paperSize <= SHRT_MAX) return true;
    if (error) *error = L"'" + std::to_wstring(paperSize) + L"' is not a paper size number (1 to 32767)";
    return false;
}

Result PrintTestPage(int paperSize, const wchar_t* printerName, HBITMAP picture) {
    if (!printerName || !*printerName) return kNoPrinter;
    std::wstring name = printerName;
    orv::UniquePrinter printer;
    if (!OpenPrinterW(&name[0], printer.put(), nullptr)) return kNoPrinter;

    // The printer's own device mode, turned to landscape on the paper asked for.
    LONG size = DocumentPropertiesW(nullptr, printer.get(), &name[0], nullptr, nullptr, 0);
    // The cast keeps the comparison signed, so a negative error result is caught as well.
    if (size < (LONG)sizeof(DEVMODEW)) return kPrintFailed;
    // The driver may ask for more than a DEVMODEW, as its private data follows the structure.
    std::vector<BYTE> buffer((size_t)size);
    DEVMODEW* mode = reinterpret_cast<DEVMODEW*>(buffer.data());
    if (DocumentPropertiesW(nullptr, printer.get(), &name[0], mode, nullptr, DM_OUT_BUFFER) != IDOK)
        return kPrintFailed;
    mode->dmOrientation = DMORIENT_LANDSCAPE;
    mode->dmPaperSize = (short)paperSize;
    mode->dmFields = DM_PAPERSIZE | DM_ORIENTATION;

    orv::UniqueDC dc(CreateDCW(L"WINSPOOL", name.c_str(), nullptr, mode));
    if (!dc) return kPrintFailed;
    BITMAP bm = {};
    if (!picture || !GetObjectW(picture, sizeof bm, &bm)) return kPrintFailed;
    Placement at =
        FitPicture(GetDeviceCaps(dc.get(), HORZRES), GetDeviceCaps(dc.get(), VERTRES), bm.bmWidth, bm.bmHeight);

    bool ok = true;
    DOCINFOW doc = {sizeof doc};
    doc.lpszDocName = L"ORV Testpage";
    doc.lpszDatatype = L"RAW";
    // &= does not short-circuit, so the later calls run even when ok is already false.
    ok &= StartDocW(dc.get(), &doc) > 0;
    ok &= StartPage(dc.get()) > 0;
    {
        // Stretched off the page first, then copied onto it as it stands.
        orv::MonoBitmap page;
        orv::UniqueDC source(CreateCompatibleDC(nullptr));
        orv::SelectGuard hold(source.get(), picture);
        // BLACKONWHITE keeps black dots when lines are merged, so thin strokes survive shrinking.
        bool drawn =
            page.Create(at.width, at.height) && hold.ok() && SetStretchBltMode(page.dc(), BLACKONWHITE) &&
            StretchBlt(page.dc(), 0, 0, at.width, at.height, source.get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        ok &= drawn && BitBlt(dc.get(), at.x, at.y, at.width, at.height, page.dc(), 0, 0, SRCCOPY);
    }
    ok &= EndPage(dc.get()) > 0;
    ok &= EndDoc(dc.get()) > 0;
    return ok ? kPrinted : kPrintFailed;
}

}  // namespace testpage
