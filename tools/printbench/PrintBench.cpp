// Print benchmark (a program, not a test): a typical address label with a bar
// code, at 203 and 300 dpi.
//   print_bench.exe [RUNS]
// renders and converts the label RUNS times (default 50) as the print path
// does and prints the median time beside the stream's wire time at 115,200
// baud (10 bits a byte); the goal is render and convert at least 100 times
// faster than the wire.
//   print_bench.exe --print MODEL PORT RUNS
// prints the label RUNS times through the designer's print path (DoPrintLabel:
// the print manager over DDE, or the spooler) to the printer MODEL on PORT,
// one line a print: "print T0 T1 BYTES", the wall-clock times (microseconds
// since 1970) of the Print command and of the job's hand-over. Each print
// waits for a line on the input. The host conductor (print_bench.py) runs
// this beside the printer simulator, sends a line once the last label is
// out, and adds the time of the first byte at the port.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "Print.h"
#include "PrintRender.h"

namespace {

// Microseconds since 1970 on the host's clock (Wine reads the host's).
long long WallMicros() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<long long>(t.QuadPart / 10) - 11644473600000000LL;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

struct Model {
    const char* name;
    int model;
    int dotsPerMetre;
    int headWidth;
};

const Model kModels[] = {{"203 dpi", 32, 8000, 384}, {"300 dpi", 0x8000, 11811, 576}};

PRINTER_SETUP Printer(int model, const wchar_t* port) {
    PRINTER_SETUP p = {};
    p.nPrinterType = model;
    GetDefaultPrinterSetupByModel(&p);
    p.nPrinterType = model;
    wcsncpy(p.szPort, port, 127);
    if (!p.szPrinterName[0]) wcscpy(p.szPrinterName, L"Bench printer");
    return p;
}

// The typical label on a bench printer of that model.
struct BenchLabel {
    explicit BenchLabel(const Model& m)
        : printer(Printer(m.model, L"COM1")),
          shell(Fixed(printer, m)),
          type(AddressLabelType()),
          label(&shell, &type, false) {
        DesignAddressLabel(label);
    }
    static const PRINTER_SETUP& Fixed(PRINTER_SETUP& p, const Model& m) {
        p.nDotsPerMetre = m.dotsPerMetre;
        p.nHeadWidth = m.headWidth;
        return p;
    }
    PRINTER_SETUP printer;
    ToolShell shell;
    LABEL_DATA type;
    Label label;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int RenderBench(int runs) {
    printf("%-8s %7s %9s %10s %10s %10s %10s %7s\n", "label", "bytes", "dots", "render", "convert", "both", "wire",
           "ratio");
    for (const Model& m : kModels) {
        BenchLabel bench(m);
        Label& label = bench.label;
        const PRINTER_SETUP& p = bench.printer;
        std::vector<double> render, convert, both;
        std::vector<uint8_t> stream;
        for (int run = 0; run < runs; ++run) {
            LARGE_INTEGER a, b, c;
            QueryPerformanceCounter(&a);
            PRINT_INFO pi;
            FillPrintJob(label, p, 1, &pi);
            HBITMAP bitmap = RenderLabel(label);
            SetPrintInfoBitmap(&pi, bitmap);
            QueryPerformanceCounter(&b);
            int error = ConvertJob(&pi, &stream);
            DeleteObject(bitmap);
            QueryPerformanceCounter(&c);
            if (error) {
                printf("%s: conversion failed with %d\n", m.name, error);
                return 1;
            }
            render.push_back(Seconds(a, b));
            convert.push_back(Seconds(b, c));
            both.push_back(Seconds(a, c));
        }
        const double wire = stream.size() * 10.0 / 115200.0;
        printf("%-8s %7u %4dx%-4d %7.2f ms %7.2f ms %7.2f ms %7.1f ms %6.0fx\n", m.name,
               static_cast<unsigned>(stream.size()), label.PrintWidth(), label.PrintHeight(), Median(render) * 1000,
               Median(convert) * 1000, Median(both) * 1000, wire * 1000, wire / Median(both));
    }
    printf("medians of %d runs; goal: render and convert at least 100 times faster than the wire\n", runs);
    return 0;
}

// Where the render's time goes: each object's preparation and drawing, and
// the bitmap's creation and clearing.
void RenderParts(int runs) {
    printf("\nrender by part (median ms):\n");
    for (const Model& m : kModels) {
        BenchLabel bench(m);
        Label& label = bench.label;
        std::vector<double> parts[2 * LABEL_OBJECT_SLOTS + 1];
        HDC dc = CreateCompatibleDC(nullptr);
        for (int run = 0; run < runs; ++run) {
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            HBITMAP bitmap = CreateBitmap(label.PrintWidth(), label.PrintHeight(), 1, 1, nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            PatBlt(dc, 0, 0, label.PrintWidth(), label.PrintHeight(), WHITENESS);
            QueryPerformanceCounter(&b);
            parts[0].push_back(Seconds(a, b));
            for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
                LabelObject* o = label.At(slot);
                if (!o) continue;
                QueryPerformanceCounter(&a);
                if (o->Kind() == OBJ_ADDRESS_TEXT) o->HandleMessage(0, OBJMSG_PREPARE_PRINT);
                if (o->Kind() == OBJ_BARCODE) o->Recompute();
                QueryPerformanceCounter(&b);
                parts[1 + 2 * slot].push_back(Seconds(a, b));
                o->Draw(dc, TRUE);
                QueryPerformanceCounter(&a);
                parts[2 + 2 * slot].push_back(Seconds(b, a));
            }
            SelectObject(dc, old);
            DeleteObject(bitmap);
        }
        DeleteDC(dc);
        printf("  %s: bitmap %.2f", m.name, Median(parts[0]) * 1000);
        for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
            if (LabelObject* o = label.At(slot))
                printf(", %s prepare %.2f draw %.2f", o->Kind() == OBJ_BARCODE ? "bar code" : "address",
                       Median(parts[1 + 2 * slot]) * 1000, Median(parts[2 + 2 * slot]) * 1000);
        printf("\n");
    }
}

int PrintRuns(int model, const wchar_t* port, int runs) {
    PRINTER_SETUP p = Printer(model, port);
    ToolShell shell(p);
    const LABEL_DATA type = AddressLabelType();
    Label label(&shell, &type, false);
    DesignAddressLabel(label);
    std::vector<uint8_t> stream;
    AppendPrintStream(label, p, &stream);
    Printing printing;
    char line[16];
    for (int run = 0; run < runs && fgets(line, sizeof line, stdin); ++run) {
        long long t0 = WallMicros();
        printing.Print(nullptr, &label, 1);
        long long t1 = WallMicros();
        printf("print %lld %lld %u\n", t0, t1, static_cast<unsigned>(stream.size()));
        fflush(stdout);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && wcscmp(argv[1], L"--print") == 0)
        return PrintRuns(static_cast<int>(wcstol(argv[2], nullptr, 0)), argv[3], _wtoi(argv[4]));
    if (argc > 2) {
        fwprintf(stderr, L"usage: print_bench [RUNS] | --print MODEL PORT RUNS\n");
        return 2;
    }
    const int runs = argc == 2 ? std::max(1, _wtoi(argv[1])) : 50;
    const int rc = RenderBench(runs);
    if (rc == 0) RenderParts(runs);
    return rc;
}
