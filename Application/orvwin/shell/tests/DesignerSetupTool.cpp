// What an installer leaves behind for the designer on a fresh machine: label
// type 1 of the catalogue ("Standard address") in the English and the German
// list, each in its own language, where the list lacks it or holds the other
// language's entry; and, when a model and a port are given, that printer
// installed as the suite's default printer (as the printer selection program
// would after detecting it):
//   designer_setup_testtool.exe [MODEL PORT]      (MODEL decimal or 0x...)
#include <cstdio>
#include <cwchar>

#include "orvutil.h"

namespace {
// A 48 mm wide address label's code.
const wchar_t kAddressCode[] = L"659Y";

const struct {
    const wchar_t* language;
    const wchar_t* name;
} kAddressLabel[] = {{L"ENU", L"Standard address"}, {L"DEU", L"Standardadresse"}};

// An entry this tool wrote for a list, in any language.
bool InstallersEntry(const LABEL_DATA& ld) {
    for (const auto& l : kAddressLabel)
        if (wcscmp(ld.szTypeName, l.name) == 0) return true;
    return false;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 1 && argc != 3) {
        fwprintf(stderr, L"usage: designer_setup_testtool [MODEL PORT]\n");
        return 2;
    }
    for (const auto& l : kAddressLabel) {
        wchar_t code[8];
        wcscpy(code, l.language);
        SetLabelTypesLanguage(code);
        LABEL_DATA first = {};
        first.wIdent = 1;
        if (GetLabelType(&first) && (wcscmp(first.szTypeName, l.name) == 0 || !InstallersEntry(first))) continue;
        LABEL_DATA ld = {};
        wcscpy(ld.szLabelTypeCode, kAddressCode);
        wcscpy(ld.szTypeName, l.name);
        if (!AddLabelType(1, &ld, 0)) {
            fwprintf(stderr, L"label type 1 (%ls) was not added\n", l.language);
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
