// Benchmark (a program, not a test): conversion time of typical labels against
// the time the stream takes on a 115,200-baud line, and stream size against
// the raw bitmap size, at 203 and 300 dpi.
#include <windows.h>

#include <stdio.h>
#include <vector>

#include "PrintStream.h"
#include "PrintBitmap.h"

namespace {

// One benchmark case. Sizes are physical millimetres and become dots in main, where portrait
// decides which side is the bitmap's width.
struct Label {
    const char* name;
    int dpi;
    int widthMm, lengthMm;
    bool portrait;
    int model;
};

// Draws an address label: a frame, a few lines of text and a bar code.
HBITMAP DrawLabel(HDC dc, int w, int h, int dpi) {
    HBITMAP bm = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // CreateBitmap without initial bits leaves the contents undefined, so the ground is cleared
    // first.
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    // Whole dots per millimetre, rounded down: 203 dpi gives 7, 300 dpi gives 11.
    const int mm = dpi * 10 / 254;
    Rectangle(dc, mm, mm, w - mm, h - mm);
    HFONT font =
        CreateFontW(-4 * mm, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    const wchar_t* lines[] = {L"Mrs Jane Example", L"Accounts Department", L"12 High Street", L"Springfield 12345",
                              L"Country"};
    int y = 3 * mm;
    for (const wchar_t* t : lines) {
        // No line starts below the top of the bars. The 28 mm label at 300 dpi is 330 dots high,
        // so the fifth line at 253 is past 242 and dropped.
        if (y > h - 8 * mm) break;
        TextOutW(dc, 3 * mm, y, t, (int)wcslen(t));
        y += 5 * mm;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    int x = 3 * mm;
    for (int i = 0; i < 60 && x < w - 3 * mm; ++i) {
        // Widths cycle through three sizes, 2, 4 and 6 dots at 203 dpi; even steps are bars, odd
        // ones gaps.
        int bw = (i * 7 % 3 + 1) * mm / 4 + 1;
        if (i % 2 == 0) PatBlt(dc, x, h - 8 * mm, bw, 5 * mm, BLACKNESS);
        x += bw;
    }
    // A bitmap still selected into a DC cannot be deleted, and main deletes this one.
    SelectObject(dc, old);
    return bm;
}

}  // namespace

int main() {
    const Label labels[] = {
        {"address 28x89 mm, 203 dpi", 203, 28, 89, false, 32},
        {"shipping 48x101 mm, 203 dpi", 203, 48, 101, true, 0x2000},
        {"address 28x89 mm, 300 dpi", 300, 28, 89, false, 0x8000},
        {"shipping 48x101 mm, 300 dpi", 300, 48, 101, true, 0x4000},
    };
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    HDC dc = CreateCompatibleDC(nullptr);
    printf("%-30s %10s %10s %9s %9s %10s %7s\n", "label", "bitmap B", "stream B", "ratio", "conv ms", "wire ms",
           "conv/wire");
    for (const Label& l : labels) {
        const int dpm = l.dpi == 300 ? 11811 : 8000;
        // Portrait labels are drawn across the head; others along the label.
        int across = l.widthMm * dpm / 1000, along = l.lengthMm * dpm / 1000;
        // The 28x89 mm label at 203 dpi is 224 dots across and 712 along, so it is drawn 712 wide
        // and 224 high.
        int w = l.portrait ? across : along, h = l.portrait ? along : across;
        HBITMAP bm = DrawLabel(dc, w, h, l.dpi);
        PRINT_INFO pi = {};
        pi.nSize = PRINT_INFO_SIZE;
        pi.flags = l.portrait ? PI_PORTRAIT : 0;
        pi.ps.nPrinterType = l.model;
        pi.ps.nHeadWidth = l.dpi == 300 ? 576 : 384;
        pi.ps.nDotsPerMetre = dpm;
        pi.ps.dwFlags = l.dpi == 300 ? 0x300 : 0x200;
        wcscpy(pi.ps.szPort, L"COM1");
        SetPrintInfoBitmap(&pi, bm);
        const int runs = 50;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        uint32_t size = 0;
        for (int i = 0; i < runs; ++i) {
            HGLOBAL hs = ConvertPrintBitmap(&pi);
            size = pi.cbData;
            // Each conversion hands back a new global block; freeing it here counts towards the
            // measured time.
            GlobalFree(hs);
        }
        QueryPerformanceCounter(&t1);
        double convMs = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / freq.QuadPart / runs;
        double wireMs = size * 10.0 * 1000.0 / 115200.0;  // 8N1: ten bits a byte
        // Rows are rounded up to whole bytes: 566 dots take 71.
        int raw = ((w + 7) / 8) * h;
        printf("%-30s %10d %10u %8.1f%% %9.3f %10.1f %7.4f\n", l.name, raw, size, 100.0 * size / raw, convMs, wireMs,
               convMs / wireMs);
        DeleteObject(bm);
    }
    DeleteDC(dc);
    return 0;
}
