// Prints, per symbology, how many symbols a second the two-dimensional
// engine encodes (codewords and modules only) and draws (recorded into a
// metafile and played into a 1-bit bitmap at 300 dpi).
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "Barcode2D.h"
#include "Barcode2DEncoders.h"
#include "OrvMonoBitmap.h"

namespace {

struct Case {
    const char* name;
    int type;
    int option1;
    const char* data;
};

const Case kCases[] = {
    {"PDF417", BC2D_TYPE_PDF417, 0, "PDF417 bench: Lot 4711, Best before 2027-01-31, Batch a1b2c3"},
    {"DataMatrix", BC2D_TYPE_DATAMATRIX, 0, "DATA MATRIX BENCH 0123456789 lot 4711 best before 2027-01-31"},
    {"MaxiCode", BC2D_TYPE_MAXICODE, 4, "MAXICODE BENCH 123456789 SHIP TO: 1 MAIN STREET, SPRINGFIELD"},
};

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

void Encode(const Case& c) {
    if (c.type == BC2D_TYPE_PDF417) {
        bc2d::Pdf417Symbol s;
        bc2d::Pdf417Encode(c.data, bc2d::Pdf417Options(), &s);
    } else if (c.type == BC2D_TYPE_DATAMATRIX) {
        bc2d::DataMatrixSymbol s;
        bc2d::DataMatrixEncode(c.data, 0, 0, &s);
    } else {
        bc2d::MaxiCodeSymbol s;
        bc2d::MaxiCodeEncode(c.data, c.option1, &s);
    }
}

}  // namespace

int main() {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    orv::MonoBitmap bm;
    if (!bm.Create(1200, 2000)) return 1;
    static BARCODE2D_PARAMS p;
    std::printf("%-12s %14s %14s\n", "symbology", "encoded/s", "drawn/s");
    for (const Case& c : kCases) {
        LARGE_INTEGER t0, t1;
        long n = 0;
        QueryPerformanceCounter(&t0);
        do {
            for (int i = 0; i < 20; ++i, ++n) Encode(c);
            QueryPerformanceCounter(&t1);
        } while (Seconds(t0, t1, freq) < 1.0);
        double enc = n / Seconds(t0, t1, freq);

        std::memset(&p, 0, sizeof p);
        Init2DBarcodeParams(&p);
        p.type = c.type;
        p.option1 = c.option1;
        std::strcpy(p.data, c.data);
        RECT r = {0, 0, 5000, 5000};
        long m = 0;
        QueryPerformanceCounter(&t0);
        do {
            for (int i = 0; i < 5; ++i, ++m) {
                p.dataLength = 0;
                Draw2DBarcode(bm.dc(), &r, &p, 1, 300, 300);
            }
            QueryPerformanceCounter(&t1);
        } while (Seconds(t0, t1, freq) < 1.0);
        double drawn = m / Seconds(t0, t1, freq);
        std::printf("%-12s %14.0f %14.0f\n", c.name, enc, drawn);
    }
    return 0;
}
