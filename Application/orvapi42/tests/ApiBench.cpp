// Benchmark of the label printing API (a program, not a test): labels per
// second drawn, converted into the printer command stream, and both. The
// stream goes to a USB printer whose pipe is the NUL device (through the
// support library's device seam), so the figures are the API's and its
// modules' own work.
//
//   APIBENCH.EXE [labels]        (under Wine, in the rig's prefix)
//
// It installs the modules into C:\windows\Kalto and puts the fixture label
// types into the catalogue for its run (the catalogue is put back after).
#include "ApiKit.h"
#include "orvutil.h"

#include <cstdio>
#include <cstdlib>

using namespace apikit;

namespace {

HANDLE OpenNul(const wchar_t*) {
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

double Seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// A typical label: a title, a rule, a frame and three bar codes.
bool Draw(Api& api, HFONT font, int n) {
    char serial[32];
    snprintf(serial, sizeof serial, "SN%08d", n);
    bool ok = api.NewLabel() && api.DrawTextXY(-1, 4, font, "Orvane API") && api.DrawLine(8, 44, 232, 44, 1) &&
              api.DrawRectangle(8, 50, 224, 40, 3) && api.SetBarCodeStyle(10, 40) &&
              api.DrawBarCodeXY(-1, 100, serial) && api.SetBarCodeStyle(14, 40) &&
              api.DrawBarCodeXY(-1, 150, "590123412345") && api.SetBarCodeStyle(15, 64) &&
              api.DrawBarCodeXY(-1, 200, serial);
    return ok;
}

void Report(const char* what, int labels, double seconds) {
    printf("%-20s %6d labels in %7.3f s: %8.1f labels/s\n", what, labels, seconds, labels / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 500;
    if (count <= 0 || !InstallModules()) {
        fprintf(stderr, "usage: APIBENCH [labels]; the modules must be in the program folder\n");
        return 2;
    }
    Catalogue catalogue;
    const USB_DEVICE_SEAM seam = {OneUsbPrinter, OpenNul};
    UsbDevices usb(&seam);
    Api api;
    if (!catalogue.ok() || !api.Load() || !api.SelectPrinter(128, "USB") || !api.SetLabelType(kWide4830, 0)) {
        fprintf(stderr, "the API did not start (error %d)\n", api.module ? api.GetErrorCode() : 0);
        return 1;
    }
    HFONT font = api.NewFont("Arial", 12, ORV_FONT_BOLD);
    printf("label %d x %d dots, printer type 128 on USB (NUL)\n", api.GetLabelWidth(), api.GetLabelHeight());

    double t = Seconds();
    for (int i = 0; i < count; ++i)
        if (!Draw(api, font, i)) return 1;
    Report("drawn", count, Seconds() - t);

    t = Seconds();
    for (int i = 0; i < count; ++i)
        if (!api.PrintLabel(1)) {
            fprintf(stderr, "print failed: %d\n", api.GetErrorCode());
            return 1;
        }
    Report("converted", count, Seconds() - t);

    t = Seconds();
    for (int i = 0; i < count; ++i)
        if (!Draw(api, font, i) || !api.PrintLabel(1)) return 1;
    Report("drawn and converted", count, Seconds() - t);

    api.DeleteFont(font);
    api.Unload();
    return 0;
}
