// Benchmark (a program, not a test): imports CSV rows into a new label
// library as the grid's Import does, then searches every label's name and
// contact text as the Find dialog does.
//
//   DATA_BENCH [folder]                       the growth: 1,000, 10,000 and
//                                             100,000 rows, each into a new library
//   DATA_BENCH <rows> [folder] [system rows]  one import and the search
//   DATA_BENCH quotes [folder] [rows ...]     reading a CSV file whose every
//                                             row leaves a quote open against
//                                             the same rows closed (8,000,
//                                             20,000 and 65,536 rows)
// With system rows, the first rows are also stored through the system's
// compound file (the library without bulk writes), with the import's
// checkpoints every 300 labels, for comparison: there each new label costs
// more than the one before.
#include <windows.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ContactRecord.h"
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

bool NewLibrary(const std::wstring& path) {
    DeleteFileW(path.c_str());
    Library lib(path.c_str(), LIBRARY_LABELS);
    if (!lib.Create()) {
        fprintf(stderr, "cannot create %ls\n", path.c_str());
        return false;
    }
    lib.Close();
    return true;
}

int StoredLabels(const std::wstring& path) {
    Library lib(path.c_str(), LIBRARY_LABELS);
    int n = 0;
    if (lib.Open(true))
        for (int i = 0; i < lib.Count(); ++i) n += (lib.Entry(i)->flags & LIBENTRY_INUSE) ? 1 : 0;
    return n;
}

void MakeRows(int rows, std::wstring* csv, std::wstring* result) {
    csv->clear();
    *result = L"1,3,5,6,8,9,10\n";
    for (int i = 0; i < rows; ++i) {
        std::wstring row = L"\"" + std::wstring(kFirst[i % 8]) + L"\",\"" + kLast[i % 7] + std::to_wstring(i) +
                           L"\",\"Company " + std::to_wstring(i % 97) + L"\",\"" + std::to_wstring(i % 500) +
                           L" Main St\",\"Springfield\",\"IL\",\"627" + std::to_wstring(10 + i % 90) + L"\"";
        *csv += row + L"\r\n";
        *result += row + L"\n";
    }
}

// Time per 1,000 rows as the rows grow, each import into a new library.
// A library holds at most 65,536 labels (storage numbers are 16 bits): that
// many rows fill one, and 100,000 are refused before anything is stored.
int Growth(const std::wstring& folder) {
    const std::wstring path = folder + L"\\data_bench.ovl";
    const int sizes[] = {1000, 10000, LIBRARY_MAX_ENTRIES, 100000};
    double per10k = 0;
    printf("%8s %9s %12s %8s %s\n", "rows", "seconds", "per 1,000", "x 10k", "labels stored, messages");
    for (int rows : sizes) {
        OrvBoxRecorder boxes;
        if (!NewLibrary(path)) return 1;
        RecorderDesigner designer;
        wcscpy(designer.settings.szLibrary, path.c_str());
        designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"template");
        std::wstring csv, result;
        MakeRows(rows, &csv, &result);
        designer.gridAnswer = [&](const RecorderDesigner::Grid&, DWORD*, std::wstring* r) {
            *r = result;
            return SG_RESULT_IMPORT;
        };
        LARGE_INTEGER t0 = Now();
        ImportRecords(designer, nullptr, &csv, 0);
        const double took = Seconds(t0, Now());
        if (rows == 10000) per10k = took;
        std::string said;
        for (size_t i = 0; i < boxes.size(); ++i) said += " " + std::to_string(boxes[i].id);
        printf("%8d %9.2f %10.1f ms %7.1fx %d%s\n", rows, took, took * 1000 / (rows / 1000.0),
               per10k > 0 ? took / per10k : 0.0, StoredLabels(path), said.empty() ? "" : (", box" + said).c_str());
    }
    DeleteFileW(path.c_str());
    return 0;
}

bool WriteQuotedRows(const std::wstring& path, int rows, bool open) {
    std::string text;
    for (int i = 0; i < rows; ++i)
        text += "\"Name " + std::to_string(i) + "\",\"City " + std::to_string(i) + (open ? "\r\n" : "\"\r\n");
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

// Seconds to read every record of a CSV file; *records gets their number.
double ReadRecords(const std::wstring& path, int* records) {
    LARGE_INTEGER t0 = Now();
    DataFileSlot slot;
    *records = 0;
    auto record = std::make_unique<DataRecord>();
    if (slot.OpenImportSource(path.c_str(), DATAFILE_CSV_ANSI))
        while (slot.ReadDataRecord(-1, record.get()) > 0) ++*records;
    slot.Close();
    return Seconds(t0, Now());
}

// Seconds for the Import command's text for the grid (the file read twice,
// what the reading met told: the boxes are answered Yes); *rows its rows.
double GridText(const std::wstring& path, int* rows) {
    RecorderDesigner designer;
    bool header = false;
    LARGE_INTEGER t0 = Now();
    TextFromDataFile(designer, ImportFile{path, DATAFILE_CSV_ANSI}, rows, &header);
    return Seconds(t0, Now());
}

// The reader with a quote left open on every row ("Name 1","City 1) against
// the same rows with their quotes closed, alone and on the Import road.
int OpenQuotes(const std::wstring& folder, std::vector<int> counts) {
    if (counts.empty()) counts = {8000, 20000, LIBRARY_MAX_ENTRIES};
    OrvBoxRecorder boxes;
    const std::wstring closedPath = folder + L"\\closed_quotes.csv", openPath = folder + L"\\open_quotes.csv";
    printf("%8s  %-28s  %-30s  %s\n", "rows", "reader: closed / open (s)", "Import road: closed / open (s)", "ratios");
    for (int rows : counts) {
        if (!WriteQuotedRows(closedPath, rows, false) || !WriteQuotedRows(openPath, rows, true)) {
            fprintf(stderr, "cannot write the files in %ls\n", folder.c_str());
            return 1;
        }
        int read[4] = {};
        const double closedRead = ReadRecords(closedPath, &read[0]), openRead = ReadRecords(openPath, &read[1]);
        const double closedRoad = GridText(closedPath, &read[2]), openRoad = GridText(openPath, &read[3]);
        for (int n : read)
            if (n != rows) fprintf(stderr, "%d of %d rows read\n", n, rows);
        printf("%8d  %12.3f / %-13.3f  %13.3f / %-14.3f  %.2f %.2f\n", rows, closedRead, openRead, closedRoad, openRoad,
               openRead / closedRead, openRoad / closedRoad);
    }
    DeleteFileW(closedPath.c_str());
    DeleteFileW(openPath.c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && wcscmp(argv[1], L"quotes") == 0) {
        std::vector<int> counts;
        for (int i = 3; i < argc; ++i) counts.push_back(_wtoi(argv[i]));
        return OpenQuotes(argc > 2 ? argv[2] : L".", counts);
    }
    if (argc < 2 || !iswdigit(argv[1][0])) return Growth(argc > 1 ? argv[1] : L".");
    const int rows = _wtoi(argv[1]);
    std::wstring folder = argc > 2 ? argv[2] : L".";
    const int systemRows = argc > 3 ? _wtoi(argv[3]) : 0;
    std::wstring path = folder + L"\\data_bench.ovl";
    OrvBoxRecorder boxes;
    if (!NewLibrary(path)) return 1;

    RecorderDesigner designer;
    wcscpy(designer.settings.szLibrary, path.c_str());
    designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"template");
    std::wstring csv, result;
    MakeRows(rows, &csv, &result);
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

    // 2. Every row stored into a new library, as the grid's Import does.
    button = SG_RESULT_IMPORT;
    LARGE_INTEGER t2 = Now();
    ImportRecords(designer, nullptr, &csv, 0);
    LARGE_INTEGER t3 = Now();
    printf("import of %d CSV rows into a new library: %.2f s (%d labels stored, %zu messages)\n", rows, Seconds(t2, t3),
           StoredLabels(path), boxes.size());

    // 3. The Find dialog over every label's name and contact text.
    LARGE_INTEGER t4 = Now();
    int found = 0;
    for (const auto& p : designer.prints) {
        bool hit = MatchText(p.name.c_str(), L"Maier", MATCH_SOUNDS_LIKE) ||
                   MatchText(p.text.c_str(), L"Maier", MATCH_SOUNDS_LIKE);
        found += hit ? 1 : 0;
    }
    LARGE_INTEGER t5 = Now();
    printf("search of %zu labels (name and contact text, sounds like \"Maier\"): %.3f s, %d found\n",
           designer.prints.size(), Seconds(t4, t5), found);

    // 4. For comparison: the same labels through the system's storage.
    if (systemRows > 0 && NewLibrary(path)) {
        RecorderLabel* label = designer.label.get();
        LARGE_INTEGER t6 = Now();
        Library lib(path.c_str(), LIBRARY_LABELS);
        int stored = 0;
        if (lib.Open(false)) {
            for (int i = 0; i < systemRows && i < static_cast<int>(designer.prints.size()); ++i) {
                const auto& p = designer.prints[i];
                CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, p.name.c_str());
                label->SetText(0, p.text.c_str(), true);
                stored += ImportLabelToLibrary(&lib, label) ? 1 : 0;
                if (!CheckpointLibrary(i + 2, &lib)) break;  // the mapping row is line 1
            }
            lib.Close();
        }
        LARGE_INTEGER t7 = Now();
        printf("the first %d labels stored through the system's compound file: %.2f s\n", stored, Seconds(t6, t7));
    }
    DeleteFileW(path.c_str());
    return 0;
}
