// Prints, per symbology, how many symbols a second the linear engine
// encodes (pattern only) and draws (metafile recorded and played into a
// 1-bit bitmap at 300 dpi).
#include <cstdio>
#include <cstring>
#include <windows.h>
#include "Barcode1D.h"
#include "Barcode1DEncode.h"
#include "OrvMonoBitmap.h"

namespace {

struct Case {
    const char* name;
    int type;
    const char* data;
    int addCheck;
    int ratio;
};

const Case kCases[] = {
    {"EAN-13", bc1d::kEan13, "590123412345", 1, 0},
    {"UPC-A", bc1d::kUpcA, "03600029145", 1, 0},
    {"UPC-E", bc1d::kUpcE, "123456", 1, 0},
    {"Code 39", bc1d::kCode39, "CODE 39 BENCH", 0, 25},
    {"Code 128", bc1d::kCode128, "Bench a1234b 5678", 0, 0},
    {"GS1-128", bc1d::kGs1_128, "(01)12345678901231(10)ABC123", 0, 0},
    {"I-2/5", bc1d::kItf, "1234567890", 0, 30},
    {"Codabar", bc1d::kCodabar, "1234-5678", 0, 0},
    {"POSTNET", bc1d::kPostnet11, "12345678901", 1, 0},
    {"RM4SCC", bc1d::kRm4scc, "SN34RD1A", 1, 0},
};

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

}  // namespace

int main() {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    orv::MonoBitmap bm;
    if (!bm.Create(1600, 400)) return 1;
    LOGFONTW lf = {};
    lf.lfHeight = 8;
    std::wcscpy(lf.lfFaceName, L"Arial");
    std::printf("%-10s %14s %14s\n", "symbology", "encoded/s", "drawn/s");
    for (const Case& c : kCases) {
        LARGE_INTEGER t0, t1;
        long n = 0;
        QueryPerformanceCounter(&t0);
        do {
            for (int i = 0; i < 100; ++i, ++n) bc1d::EncodeSymbol(c.type, c.data, c.addCheck != 0, c.ratio);
            QueryPerformanceCounter(&t1);
        } while (Seconds(t0, t1, freq) < 1.0);
        double enc = n / Seconds(t0, t1, freq);

        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        p.code = c.type;
        p.addCheckDigit = c.addCheck;
        p.ratio = c.ratio;
        std::strcpy(p.data, c.data);
        RECT r = {0, 0, 10000, 2000};
        long m = 0;
        QueryPerformanceCounter(&t0);
        do {
            for (int i = 0; i < 10; ++i, ++m) Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300);
            QueryPerformanceCounter(&t1);
        } while (Seconds(t0, t1, freq) < 1.0);
        double drawn = m / Seconds(t0, t1, freq);
        std::printf("%-10s %14.0f %14.0f\n", c.name, enc, drawn);
    }
    return 0;
}
