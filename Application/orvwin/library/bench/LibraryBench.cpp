// Benchmark of a large label library: creates a library of N labels (10,000
// by default; each with an address text and a contact record), then times
// opening it and listing its index.
//   library_bench [file] [labels] [commit every n labels, 0: once at the end]
//   library_bench <file> existing      times a library made before, e.g. by
//                                      bench/make_library.py (the tests' own
//                                      compound-file writer)
// Under Wine, creating takes long: its compound files keep the siblings of a
// storage in an unbalanced tree, and the element names of new labels arrive
// in ascending order, so every new element walks all the ones before it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "OrvBoxRecorder.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    orv::ComInit com;
    OrvBoxRecorder boxes;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = argc > 1 ? argv[1] : std::wstring(temp) + L"library_bench.ovl";
    const bool existing = argc > 2 && std::wstring(argv[2]) == L"existing";
    int labels = argc > 2 && !existing ? _wtoi(argv[2]) : 10000;
    const int every = argc > 3 ? _wtoi(argv[3]) : 0;
    if (!existing) DeleteFileW(path.c_str());

    LARGE_INTEGER start = Now();
    if (existing) {
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Open(true)) return 2;
        labels = lib.Count();
    } else {
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Create() || !lib.ReadIndex()) return 2;
        for (int i = 0; i < labels; ++i) {
            auto label = FixtureLabel::Make(L"Label " + std::to_wstring(i));
            label->Add(2, L"Ann Smith " + std::to_wstring(i) + L"\r\n12 Main St\r\nSpringfield, IL 62704", 2);
            FillContact(label->MakeContact(), std::to_wstring(i));
            if (!lib.WriteLabel(label.get())) return 3;
            if (every > 0 && i % every == every - 1 && !lib.Commit()) return 4;
        }
        lib.Close();
        if (lib.HasFailed()) return 5;
    }
    const double create = existing ? 0 : Seconds(start, Now());
    WIN32_FILE_ATTRIBUTE_DATA attr = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attr);

    std::vector<double> opens, lists;
    size_t listed = 0;
    for (int round = 0; round < 7; ++round) {
        LARGE_INTEGER t0 = Now();
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Open(true)) return 6;
        LARGE_INTEGER t1 = Now();
        // The label list of the library dialogs: every in-use name, in index order.
        std::vector<std::wstring> names;
        for (int i = 0; i < lib.Count(); ++i)
            if (lib.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(lib.Entry(i)->name);
        LARGE_INTEGER t2 = Now();
        lib.Close();
        opens.push_back(Seconds(t0, t1));
        lists.push_back(Seconds(t1, t2));
        listed = names.size();
    }
    LARGE_INTEGER f0 = Now();
    Library lib(path.c_str(), LIBRARY_LABELS);
    const bool opened = lib.Open(true);
    int found = lib.FindLabel((L"label " + std::to_wstring(labels - 1)).c_str());
    FixtureLabel last;
    bool read = lib.ReadLabel((L"Label " + std::to_wstring(labels - 1)).c_str(), &last);
    const double findAndRead = Seconds(f0, Now());

    wprintf(L"labels %d (committed every %d), file %.1f MB, created in %.1f s\n", labels, every,
            (static_cast<double>(attr.nFileSizeHigh) * 4294967296.0 + attr.nFileSizeLow) / 1048576.0, create);
    wprintf(L"open (read-only, index and categories): median %.3f s, min %.3f s, max %.3f s\n", Median(opens),
            *std::min_element(opens.begin(), opens.end()), *std::max_element(opens.begin(), opens.end()));
    wprintf(L"list index (%zu names): median %.4f s\n", listed, Median(lists));
    wprintf(L"open, find and read the last label: %.3f s (found %d, read %d)\n", findAndRead, found, read);
    wprintf(L"messages shown: %zu\n", boxes.size());
    return boxes.empty() && listed == static_cast<size_t>(labels) && opened && read ? 0 : 7;
}
