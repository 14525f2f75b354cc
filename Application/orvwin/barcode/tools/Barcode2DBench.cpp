// Two-dimensional half of the bar-code benchmark (bcbench.sh): reads
// "kind TAB data" lines on standard input and prints, for the kinds of this
// engine, how many symbols a second it encodes (codewords and modules),
// draws into the print path's bitmap (a 1-bit DIB section at 300 dpi,
// written directly), lays out (a measuring call) and draws through the
// metafile (into a monochrome bitmap of GDI's own), and the drawn size in
// dots. Argument: seconds per measurement (default 1).
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Barcode2D.h"
#include "Barcode2DEncoders.h"
#include "Bench.h"
#include "OrvMonoBitmap.h"

namespace {

struct Kind {
    const char* name;
    int type;
    int option1;
};

const Kind kKinds[] = {
    {"pdf417", BC2D_TYPE_PDF417, 0},
    {"datamatrix", BC2D_TYPE_DATAMATRIX, 0},
    {"maxicode", BC2D_TYPE_MAXICODE, 4},
};

// One record per symbology, reused as the engine reuses its own.
struct Symbols {
    bc2d::Pdf417Symbol pdf417;
    bc2d::DataMatrixSymbol dataMatrix;
    bc2d::MaxiCodeSymbol maxiCode;
};

void Encode(const Kind& k, const std::string& data, Symbols* s) {
    if (k.type == BC2D_TYPE_PDF417)
        bc2d::Pdf417Encode(data, bc2d::Pdf417Options(), &s->pdf417);
    else if (k.type == BC2D_TYPE_DATAMATRIX)
        bc2d::DataMatrixEncode(data, 0, 0, &s->dataMatrix);
    else
        bc2d::MaxiCodeEncode(data, k.option1, &s->maxiCode);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    orv::MonoBitmap bm;
    if (!bm.Create(1200, 2000)) return 1;
    bench::DeviceBitmap device(1200, 2000);
    if (!device.dc()) return 1;
    static BARCODE2D_PARAMS p;
    Symbols symbols;
    const Kind* k = nullptr;
    std::string text;
    while (bench::NextCase(kKinds, &k, &text)) {
        const char* kind = k->name;
        double enc = bench::Rate(seconds, [&] { Encode(*k, text, &symbols); });

        std::memset(&p, 0, sizeof p);
        Init2DBarcodeParams(&p);
        p.type = k->type;
        p.option1 = k->option1;
        std::strncpy(p.data, text.c_str(), sizeof p.data - 1);
        const RECT r = {0, 0, 5000, 5000};
        if (Draw2DBarcode(bm.dc(), &r, &p, 1, 300, 300)) {
            std::fprintf(stderr, "%s: error %d\n", kind, p.error);
            continue;
        }
        double drawn = bench::Rate(seconds, [&] {
            p.dataLength = 0;
            Draw2DBarcode(bm.dc(), &r, &p, 1, 300, 300);
        });
        // Measuring: encoded and laid out, not drawn.
        double measured = bench::Rate(seconds, [&] {
            p.dataLength = 0;
            Draw2DBarcode(nullptr, &r, &p, 1, 300, 300);
        });
        double played = bench::Rate(seconds, [&] {
            p.dataLength = 0;
            Draw2DBarcode(device.dc(), &r, &p, 1, 300, 300);
        });
        // The drawn size in dots: the frame's extent of the last drawing.
        int w = 0, h = 0;
        if (k->type == BC2D_TYPE_MAXICODE) {
            w = h = 300;
        } else {
            w = (int)(((long long)p.width * 300 + 1270) / 2540);
            h = (int)(((long long)p.height * 300 + 1270) / 2540);
        }
        std::printf("%s\t%.0f\t%.0f\t%d\t%d\t%.0f\t%.0f\n", kind, enc, drawn, w, h, measured, played);
        std::fflush(stdout);
    }
    return 0;
}
