// Looks a label type up in the catalogue from a process of its own:
//   labeltype_probe.exe <code> <description>
// exit code: the type's id when the catalogue holds that code with that
// description, else 0 (2 for wrong arguments).
#include <cwchar>

#include "orvutil.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    wchar_t language[] = L"ENU";
    SetLabelTypesLanguage(language);
    LABEL_DATA ld = {};
    wcsncpy(ld.szLabelTypeCode, argv[1], 19);
    if (!FindLabelType(&ld)) return 0;
    return wcscmp(ld.szTypeName, argv[2]) == 0 ? ld.wIdent : 0;
}
