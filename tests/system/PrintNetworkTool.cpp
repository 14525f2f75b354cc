// A network printer for the print path: the spooler printer "OrvNet#1"
// writes raw jobs into a host file, and the suite's printer is installed on
// the network port "\\PRINTSRV\OrvNet#1", which the spooler cannot open as it
// stands. The typical address label is printed through DoPrintLabel.
//   print_network_tool.exe OUTPUT COPIES
// OUTPUT is the host path the printer writes to, given as "unix:/path".
// Prints the port the print went to and every message box shown; exit 0
// when none was shown.
#include <cstdio>
#include <string>

#include "OrvBoxRecorder.h"
#include "Print.h"
#include "PrintRender.h"
#include "SpoolerPrinter.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || wcsncmp(argv[1], L"unix:", 5) != 0) {
        fwprintf(stderr, L"usage: print_network_tool unix:OUTPUT COPIES\n");
        return 2;
    }
    if (!orvtest::AddSpoolerPrinter(L"OrvNet#1", L"Wine PostScript Driver", argv[1] + 5)) {
        fwprintf(stderr, L"the spooler printer was not added: %lu\n", GetLastError());
        return 1;
    }
    PRINTER_SETUP printer;
    if (!InstallPrinter(0x8000, L"\\\\PRINTSRV\\OrvNet#1") || !DefaultPrinter(&printer)) {
        fwprintf(stderr, L"the network printer was not installed\n");
        return 1;
    }
    ToolShell shell(printer);
    const LABEL_DATA type = AddressLabelType();
    Label label(&shell, &type, false);
    DesignAddressLabel(label);

    OrvBoxRecorder boxes;
    Printing().Print(nullptr, &label, _wtoi(argv[2]));
    PRINTER_SETUP after;
    DefaultPrinter(&after);
    wprintf(L"port %ls\n", after.szPort);
    for (size_t i = 0; i < boxes.size(); ++i) wprintf(L"box %d: %ls\n", boxes[i].id, boxes[i].text.c_str());
    return boxes.empty() ? 0 : 1;
}
