// Linear half of the bar-code benchmark (bcbench.sh): reads "kind TAB data"
// lines on standard input and prints, for the kinds of this engine, how many
// symbols a second it encodes (the module pattern) and draws (recorded and
// played into a 1-bit bitmap at 300 dpi), and the drawn size in dots.
// Argument: seconds per measurement (default 1).
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Barcode1D.h"
#include "Barcode1DEncode.h"
#include "BenchClock.h"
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
    LOGFONTW lf = {};
    lf.lfHeight = 8;
    std::wcscpy(lf.lfFaceName, L"Arial");
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        char* kind = std::strtok(line, "\t\r\n");
        char* data = std::strtok(nullptr, "\t\r\n");
        if (!kind || !data) continue;
        const Kind* k = nullptr;
        for (const Kind& c : kKinds)
            if (std::strcmp(c.name, kind) == 0) k = &c;
        if (!k) continue;

        const std::string text = data;
        bc1d::Symbol symbol;
        double enc =
            bench::Rate(seconds, [&] { bc1d::EncodeSymbol(k->type, text, k->addCheck != 0, k->ratio, &symbol); });

        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        p.code = k->type;
        p.addCheckDigit = k->addCheck;
        p.ratio = k->ratio;
        std::strncpy(p.data, data, sizeof p.data - 1);
        const RECT r = {0, 0, 10000, 2000};
        if (Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300)) {
            std::fprintf(stderr, "%s: error %d\n", kind, p.error);
            continue;
        }
        double drawn = bench::Rate(seconds, [&] { Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300); });
        std::printf("%s\t%.0f\t%.0f\t%d\t%d\n", kind, enc, drawn, p.width, p.height);
        std::fflush(stdout);
    }
    return 0;
}
