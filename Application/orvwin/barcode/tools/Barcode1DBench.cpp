// Linear half of the bar-code benchmark (bcbench.sh): reads "kind TAB data"
// lines on standard input and prints, for the kinds of this engine, how many
// symbols a second it encodes (the module pattern), draws into the print
// path's bitmap (a 1-bit DIB section at 300 dpi, written directly), lays out
// (a measuring call) and draws through the metafile (into a monochrome
// bitmap of GDI's own, as screens and other contexts get it), and the drawn
// size in dots. Argument: seconds per measurement (default 1).
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Barcode1D.h"
#include "Barcode1DEncode.h"
#include "Bench.h"
#include "OrvMonoBitmap.h"

namespace {

struct Kind {
    const char* name;
    int type;
    int addCheck;
    int ratio;
};

const Kind kKinds[] = {
    {"ean13", bc1d::kEan13, 1, 0},    {"upca", bc1d::kUpcA, 1, 0},       {"upce", bc1d::kUpcE, 1, 0},
    {"code39", bc1d::kCode39, 0, 25}, {"code128", bc1d::kCode128, 0, 0}, {"gs1-128", bc1d::kGs1_128, 0, 0},
    {"itf", bc1d::kItf, 0, 30},       {"codabar", bc1d::kCodabar, 0, 0}, {"postnet", bc1d::kPostnet11, 1, 0},
    {"rm4scc", bc1d::kRm4scc, 1, 0},
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    orv::MonoBitmap bm;
    if (!bm.Create(1600, 400)) return 1;
    bench::DeviceBitmap device(1600, 400);
    if (!device.dc()) return 1;
    LOGFONTW lf = {};
    lf.lfHeight = 8;
    std::wcscpy(lf.lfFaceName, L"Arial");
    const Kind* k = nullptr;
    std::string text;
    while (bench::NextCase(kKinds, &k, &text)) {
        const char* kind = k->name;
        bc1d::Symbol symbol;
        double enc =
            bench::Rate(seconds, [&] { bc1d::EncodeSymbol(k->type, text, k->addCheck != 0, k->ratio, &symbol); });

        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        p.code = k->type;
        p.addCheckDigit = k->addCheck;
        p.ratio = k->ratio;
        std::strncpy(p.data, text.c_str(), sizeof p.data - 1);
        const RECT r = {0, 0, 10000, 2000};
        if (Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300)) {
            std::fprintf(stderr, "%s: error %d\n", kind, p.error);
            continue;
        }
        double drawn = bench::Rate(seconds, [&] { Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300); });
        const int width = p.width, height = p.height;
        // Measuring: encoded and laid out, not drawn.
        double measured = bench::Rate(seconds, [&] { Draw1DBarcode(nullptr, &r, &lf, &p, 1, 300, 300); });
        double played = bench::Rate(seconds, [&] { Draw1DBarcode(device.dc(), &r, &lf, &p, 1, 300, 300); });
        std::printf("%s\t%.0f\t%.0f\t%d\t%d\t%.0f\t%.0f\n", kind, enc, drawn, width, height, measured, played);
        std::fflush(stdout);
    }
    return 0;
}
