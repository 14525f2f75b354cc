// Drives the label library from a second process and for the host checks,
// which read and build library files with an independent reader and writer.
//   library_tool sample <file> [bulk]          a known library (see library_check.py)
//   library_tool dump <file> <out>             the library as read (read-only)
//   library_tool upgrade <file> [n] <out>      open read-write (upgrading), Cancel at the n-th check
//   library_tool open <out> <file>...          each file: open read-write, read every entry, close
//   library_tool hold <file> rw|ro <event>     open, set <event>_ready, wait for <event>_done
//   library_tool grab <file> <event>           try to open the file for writing until <event>_done;
//                                              the exit code is how often that worked
//   library_tool resave <file> <name> <out>    read a label and store it again
//   library_tool labels <file> <n>             a new library of n labels "Label 1" to "Label n"
//   library_tool delete <file> <name>...       mark labels deleted (their elements stay)
//   library_tool reorganize <file> <out>       compact the file: "done", "temp" or "failed"
// The out files are UTF-8: the message boxes shown ("box <id>") and dumps.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "LibraryMaintenance.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"

namespace {

bool WriteOut(const wchar_t* path, const std::string& text) {
    FILE* f = _wfopen(path, L"wb");
    if (!f) return false;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return true;
}

std::string Boxes(const OrvBoxRecorder& boxes) {
    std::string s;
    for (size_t i = 0; i < boxes.size(); ++i) s += "box " + std::to_string(boxes[i].id) + "\n";
    return s;
}

// bulk: written with bulk writes, after the file was created.
int Sample(const wchar_t* path, bool bulk) {
    Library lib(path, LIBRARY_LABELS);
    if (!lib.Create() || !lib.ReadIndex()) return 2;
    if (bulk) {
        lib.Close();
        lib.SetBulkWrites(true);
        if (!lib.Open(false)) return 2;
    }
    if (!lib.SetCategoryName(0, L"Customers") || !lib.SetCategoryName(3, L"Friends")) return 2;
    auto smith = FixtureLabel::Make(L"Smith/Jones");
    smith->Add(2, L"Ann Smith\r\n12 Main St\r\nSpringfield, IL 62704", 2);
    smith->Add(1, L"removed", 1);
    smith->Add(4, L"4006381333931", 4);
    smith->Add(8, L"", 8);
    smith->Remove(1);  // an empty slot between objects
    FillContact(smith->MakeContact(), L"S");
    smith->Header().dwCategories = 0x9;
    smith->Header().nFormatIcon = 0x10005;
    auto second = FixtureLabel::Make(L"Second");
    second->Add(1, L"Only text", 1);
    if (!lib.WriteLabel(smith.get()) || !lib.WriteLabel(second.get())) return 3;
    uint8_t buttons[LIBRARY_TBFORMATS_BYTES];
    for (size_t i = 0; i < sizeof buttons; ++i) buttons[i] = static_cast<uint8_t>(i * 7);
    if (!lib.WriteStream(LIBRARY_TBFORMATS_STREAM, buttons, sizeof buttons)) return 4;
    lib.Close();

    Library formats(path, LIBRARY_FORMATS);
    formats.SetBulkWrites(bulk);
    auto format = FixtureLabel::Make(L"Format A");
    format->Add(2, L"Format text", 3);
    FillContact(format->MakeContact(), L"F");
    if (!formats.Open(false) || !formats.WriteLabel(format.get())) return 5;
    formats.Close();

    Library addresses(path, LIBRARY_RETURN_ADDRESSES);
    addresses.SetBulkWrites(bulk);
    if (!addresses.Open(false) || !addresses.WriteRetAddr(L"Home", L"Kaltrix Ltd\r\n1 Harbour Road") ||
        !addresses.WriteRetAddr(L"Office!", L"Office"))
        return 6;
    addresses.Close();
    return addresses.HasFailed() || formats.HasFailed() || lib.HasFailed() ? 7 : 0;
}

int Upgrade(const wchar_t* path, const wchar_t* out, int cancelAt) {
    OrvBoxRecorder boxes;
    FixtureHost host;
    host.cancelAt = cancelAt;
    bool opened;
    {
        Library lib(path, LIBRARY_LABELS, &host);
        opened = lib.Open(false);
    }
    std::string s = Boxes(boxes);
    s += "opened " + std::to_string(opened) + " progress " + std::to_string(host.titles.size()) + " texts " +
         std::to_string(host.texts.size()) + "\n";
    if (opened) s += DumpLibrary(path);
    return WriteOut(out, s) ? 0 : 2;
}

std::string OpenAll(const wchar_t* path) {
    OrvBoxRecorder boxes;
    FixtureHost host;
    std::string s;
    for (int kind = 0; kind < 3; ++kind) {
        Library lib(path, kind, &host);
        if (!lib.Open(false)) {
            s += "refused " + std::to_string(kind) + "\n";
            break;
        }
        for (int i = 0; i < lib.Count(); ++i) {
            const LibraryEntry* e = lib.Entry(i);
            if (!(e->flags & LIBENTRY_INUSE)) continue;
            bool ok;
            if (kind == LIBRARY_RETURN_ADDRESSES) {
                wchar_t text[LIBRARY_RETADDR_CHARS];
                ok = lib.ReadRetAddr(e->name, text);
            } else {
                FixtureLabel label;
                ok = lib.ReadLabel(e->name, &label);
            }
            s += "read " + std::to_string(kind) + " " + orvtest::Narrow(e->name) + " " + std::to_string(ok) + "\n";
        }
    }
    return "file " + orvtest::Narrow(path) + "\n" + Boxes(boxes) + s;
}

int Hold(const wchar_t* path, bool readOnly, const std::wstring& event) {
    OrvBoxRecorder boxes;
    Library lib(path, LIBRARY_LABELS);
    if (!lib.Open(readOnly)) return 2;
    orv::UniqueKernel ready(CreateEventW(nullptr, TRUE, FALSE, (event + L"_ready").c_str()));
    orv::UniqueKernel done(CreateEventW(nullptr, TRUE, FALSE, (event + L"_done").c_str()));
    if (!ready || !done) return 3;
    SetEvent(ready.get());
    return WaitForSingleObject(done.get(), 60000) == WAIT_OBJECT_0 ? 0 : 4;
}

int Grab(const wchar_t* path, const std::wstring& event) {
    orv::UniqueKernel ready(CreateEventW(nullptr, TRUE, FALSE, (event + L"_ready").c_str()));
    orv::UniqueKernel done(CreateEventW(nullptr, TRUE, FALSE, (event + L"_done").c_str()));
    if (!ready || !done) return 200;
    SetEvent(ready.get());
    int got = 0;
    while (WaitForSingleObject(done.get(), 0) == WAIT_TIMEOUT) {
        orv::UniqueFile file(
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (file && got < 100) ++got;
    }
    return got;
}

int Resave(const wchar_t* path, const wchar_t* name, const wchar_t* out) {
    OrvBoxRecorder boxes;
    FixtureHost host;
    bool ok;
    {
        Library lib(path, LIBRARY_LABELS, &host);
        FixtureLabel label;
        ok = lib.Open(false) && lib.ReadLabel(name, &label) && lib.WriteLabel(&label);
    }
    return WriteOut(out, Boxes(boxes) + "resaved " + std::to_string(ok) + "\n") ? 0 : 2;
}

int Labels(const wchar_t* path, int n) {
    OrvBoxRecorder boxes;
    Library lib(path, LIBRARY_LABELS);
    if (!lib.Create() || !lib.ReadIndex()) return 2;
    for (int i = 1; i <= n; ++i) {
        auto label = FixtureLabel::Make(L"Label " + std::to_wstring(i));
        label->Add(2, std::wstring(2000, static_cast<wchar_t>(L'a' + i % 26)), static_cast<uint8_t>(i));
        if (!lib.WriteLabel(label.get())) return 3;
    }
    return 0;
}

int Delete(const wchar_t* path, int n, wchar_t** names) {
    OrvBoxRecorder boxes;
    Library lib(path, LIBRARY_LABELS);
    if (!lib.Open(false)) return 2;
    for (int i = 0; i < n; ++i)
        if (lib.FindLabel(names[i]) < 0 || !lib.DeleteLabel(names[i], 0, false)) return 3;
    return 0;
}

int Reorganize(const wchar_t* path, const wchar_t* out) {
    OrvBoxRecorder boxes;
    Library lib(path, LIBRARY_LABELS);
    const ReorganizeResult result = ReorganizeLibrary(lib);
    const char* word = result == ReorganizeResult::Done         ? "done"
                       : result == ReorganizeResult::TempExists ? "temp"
                                                                : "failed";
    return WriteOut(out, Boxes(boxes) + word + "\n") ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    orv::ComInit com;
    if (argc < 3) return 1;
    std::wstring cmd = argv[1];
    if (cmd == L"sample") return Sample(argv[2], argc >= 4 && std::wstring(argv[3]) == L"bulk");
    if (cmd == L"dump" && argc >= 4) return WriteOut(argv[3], DumpLibrary(argv[2])) ? 0 : 2;
    if (cmd == L"upgrade" && argc >= 4) return Upgrade(argv[2], argv[argc - 1], argc >= 5 ? _wtoi(argv[3]) : 0);
    if (cmd == L"open" && argc >= 4) {
        std::string s;
        for (int i = 3; i < argc; ++i) s += OpenAll(argv[i]);
        return WriteOut(argv[2], s) ? 0 : 2;
    }
    if (cmd == L"resave" && argc >= 5) return Resave(argv[2], argv[3], argv[4]);
    if (cmd == L"labels" && argc >= 4) return Labels(argv[2], _wtoi(argv[3]));
    if (cmd == L"delete" && argc >= 4) return Delete(argv[2], argc - 3, argv + 3);
    if (cmd == L"reorganize" && argc >= 4) return Reorganize(argv[2], argv[3]);
    if (cmd == L"grab" && argc >= 4) return Grab(argv[2], argv[3]);
    if (cmd == L"hold" && argc >= 5) return Hold(argv[2], std::wstring(argv[3]) == L"ro", argv[4]);
    return 1;
}
