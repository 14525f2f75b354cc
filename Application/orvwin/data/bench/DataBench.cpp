// Benchmark (a program, not a test): imports CSV rows into a new label
// library as the grid's Import does, then searches every label's name and
// contact text as the Find dialog does.
//
//   DATA_BENCH [rows] [rows stored] [folder]
// Storing is timed on fewer rows: Wine's compound files slow down with every
// element a storage holds (each new label walks all earlier ones).
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

#include "Data.h"
#include "DataRecorder.h"
#include "Import.h"
#include "OrvBoxRecorder.h"
#include "TextSearch.h"

namespace {

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

const wchar_t* const kFirst[] = {L"Ann", L"Bob", L"Carl", L"Dora", L"Emil", L"Fay", L"Gus", L"Hana"};
const wchar_t* const kLast[] = {L"Smith", L"Meyer", L"Jones", L"Philips", L"Young", L"Nagel", L"Brown"};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rows = argc > 1 ? _wtoi(argv[1]) : 10000;
    const int stored = argc > 2 ? _wtoi(argv[2]) : 1000;
    std::wstring folder = argc > 3 ? argv[3] : L".";
    std::wstring path = folder + L"\\data_bench.ovl";
    DeleteFileW(path.c_str());
    OrvBoxRecorder boxes;
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Create()) {
            fprintf(stderr, "cannot create %ls\n", path.c_str());
            return 1;
        }
        lib.Close();
    }

    RecorderDesigner designer;
    wcscpy(designer.settings.szLibrary, path.c_str());
    designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"template");
    std::wstring csv, result = L"1,3,5,6,8,9,10\n";
    for (int i = 0; i < rows; ++i) {
        std::wstring row = L"\"" + std::wstring(kFirst[i % 8]) + L"\",\"" + kLast[i % 7] + std::to_wstring(i) +
                           L"\",\"Company " + std::to_wstring(i % 97) + L"\",\"" + std::to_wstring(i % 500) +
                           L" Main St\",\"Springfield\",\"IL\",\"627" + std::to_wstring(10 + i % 90) + L"\"";
        csv += row + L"\r\n";
        result += row + L"\n";
    }
    int button = SG_RESULT_PRINT;
    designer.gridAnswer = [&](const RecorderDesigner::Grid&, DWORD*, std::wstring* r) {
        *r = result;
        return button;
    };

    // 1. The rows as the import handles them (mapping, contact record, address
    // text, label name), printed to the recorder: no library writes.
    LARGE_INTEGER t0 = Now();
    ImportRecords(designer, nullptr, &csv, 0);
    LARGE_INTEGER t1 = Now();
    printf("import of %d CSV rows without storing (print road): %.2f s\n", rows, Seconds(t0, t1));

    // 2. The first rows stored into a new library.
    std::wstring part = L"1,3,5,6,8,9,10\n";
    for (size_t at = result.find(L'\n') + 1, n = 0; n < static_cast<size_t>(stored) && at < result.size(); ++n) {
        size_t end = result.find(L'\n', at);
        part += result.substr(at, end - at + 1);
        at = end + 1;
    }
    result = part;
    button = SG_RESULT_IMPORT;
    LARGE_INTEGER t2 = Now();
    ImportRecords(designer, nullptr, &csv, 0);
    LARGE_INTEGER t3 = Now();
    printf("import of %d CSV rows into a new library: %.2f s (%zu messages)\n", stored, Seconds(t2, t3), boxes.size());

    // 3. The Find dialog over every label's name and contact text.
    LARGE_INTEGER t4 = Now();
    int found = 0;
    for (const auto& p : designer.prints) {
        BOOL hit = MatchText(p.name.c_str(), L"Maier", MATCH_SOUNDS_LIKE) ||
                   MatchText(p.text.c_str(), L"Maier", MATCH_SOUNDS_LIKE);
        found += hit ? 1 : 0;
    }
    LARGE_INTEGER t5 = Now();
    printf("search of %zu labels (name and contact text, sounds like \"Maier\"): %.3f s, %d found\n",
           designer.prints.size(), Seconds(t4, t5), found);
    DeleteFileW(path.c_str());
    return 0;
}
