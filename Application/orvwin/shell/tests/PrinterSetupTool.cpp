// Installs a printer model on a port as the suite's default printer, as the
// printer selection program would after detecting it:
//   printer_setup_testtool.exe MODEL PORT      (MODEL decimal or 0x...)
#include <cstdio>
#include <cwchar>

#include "orvutil.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: printer_setup_testtool MODEL PORT\n");
        return 2;
    }
    int model = static_cast<int>(wcstol(argv[1], nullptr, 0));
    if (!InstallPrinter(model, argv[2])) {
        fwprintf(stderr, L"printer model 0x%X on %s was not installed\n", model, argv[2]);
        return 1;
    }
    PRINTER_SETUP setup = {};
    GetPrinterSetup(&setup);
    wprintf(L"installed %s on %s\n", setup.szPrinterName, setup.szPort);
    return 0;
}
