// What an installer leaves behind for the designer on a fresh machine: label
// type 1 of the catalogue ("Standard address", English and German lists) when
// the catalogue lacks it,
// and, when a model and a port are given, that printer installed as the
// suite's default printer (as the printer selection program would after
// detecting it):
//   designer_setup_testtool.exe [MODEL PORT]      (MODEL decimal or 0x...)
#include <cstdio>
#include <cwchar>
#include <initializer_list>

#include "orvutil.h"

namespace {
// A 48 mm wide address label's code.
const wchar_t kAddressCode[] = L"659Y";
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 1 && argc != 3) {
        fwprintf(stderr, L"usage: designer_setup_testtool [MODEL PORT]\n");
        return 2;
    }
    for (const wchar_t* language : {L"ENU", L"DEU"}) {
        wchar_t code[8];
        wcscpy(code, language);
        SetLabelTypesLanguage(code);
        LABEL_DATA first = {};
        first.wIdent = 1;
        if (GetLabelType(&first)) continue;
        LABEL_DATA ld = {};
        wcscpy(ld.szBriskCode, kAddressCode);
        wcscpy(ld.szTypeName, L"Standard address");
        if (!AddLabelType(1, &ld, 0)) {
            fwprintf(stderr, L"label type 1 (%ls) was not added\n", language);
            return 1;
        }
    }
    if (argc == 3) {
        int model = static_cast<int>(wcstol(argv[1], nullptr, 0));
        if (!InstallPrinter(model, argv[2])) {
            fwprintf(stderr, L"printer model 0x%X on %ls was not installed\n", model, argv[2]);
            return 1;
        }
        PRINTER_SETUP setup = {};
        GetDefaultPrinterSetup(&setup);
        wprintf(L"installed %ls on %ls\n", setup.szPrinterName, setup.szPort);
    }
    return 0;
}
