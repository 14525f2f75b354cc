// Benchmark (a program, not a test): what reading a CSV data file costs when
// every row leaves a quote open ("Name 1","City 1) against the same rows with
// their quotes closed, through the reader alone and through the Import
// command's text for the grid (which reads the file twice and tells what it
// met; the boxes are answered Yes).
//
//   DATAFILE_BENCH [folder] [rows ...]     default: 8,000, 20,000 and 65,536 rows
#include <windows.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataRecorder.h"
#include "Import.h"
#include "OrvBoxRecorder.h"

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

bool WriteRows(const std::wstring& path, int rows, bool open) {
    std::string text;
    for (int i = 0; i < rows; ++i)
        text += "\"Name " + std::to_string(i) + "\",\"City " + std::to_string(i) + (open ? "\r\n" : "\"\r\n");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
    CloseHandle(file);
    return ok;
}

// Seconds to read every record; *records gets their number.
double ReadAll(const std::wstring& path, int* records) {
    LARGE_INTEGER t0 = Now();
    DataFileSlot slot;
    *records = 0;
    auto record = std::make_unique<DataRecord>();
    if (slot.OpenImportSource(path.c_str(), DATAFILE_CSV_ANSI))
        while (slot.ReadDataRecord(-1, record.get()) > 0) ++*records;
    slot.Close();
    return Seconds(t0, Now());
}

// Seconds for the Import command's grid text; *lines gets its rows.
double GridText(const std::wstring& path, int* lines) {
    RecorderDesigner designer;
    bool header = false;
    LARGE_INTEGER t0 = Now();
    TextFromDataFile(designer, ImportFile{path, DATAFILE_CSV_ANSI}, lines, &header);
    return Seconds(t0, Now());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring folder = argc > 1 ? argv[1] : L".";
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(_wtoi(argv[i]));
    if (counts.empty()) counts = {8000, 20000, 65536};
    OrvBoxRecorder boxes;
    const std::wstring closedPath = folder + L"\\closed_quotes.csv", openPath = folder + L"\\open_quotes.csv";
    printf("%8s  %-28s  %-28s  %s\n", "rows", "reader: closed / open (s)", "Import road: closed / open (s)", "ratios");
    for (int rows : counts) {
        if (!WriteRows(closedPath, rows, false) || !WriteRows(openPath, rows, true)) {
            fprintf(stderr, "cannot write the files in %ls\n", folder.c_str());
            return 1;
        }
        int closedRecords = 0, openRecords = 0, closedLines = 0, openLines = 0;
        const double closedRead = ReadAll(closedPath, &closedRecords);
        const double openRead = ReadAll(openPath, &openRecords);
        const double closedRoad = GridText(closedPath, &closedLines);
        const double openRoad = GridText(openPath, &openLines);
        if (closedRecords != rows || openRecords != rows || closedLines != rows || openLines != rows)
            fprintf(stderr, "rows read: %d %d, grid rows: %d %d\n", closedRecords, openRecords, closedLines, openLines);
        printf("%8d  %12.3f / %-13.3f  %12.3f / %-13.3f  %.2f %.2f\n", rows, closedRead, openRead, closedRoad,
               openRoad, openRead / closedRead, openRoad / closedRoad);
    }
    DeleteFileW(closedPath.c_str());
    DeleteFileW(openPath.c_str());
    return 0;
}
