// Test tool for the host check of the import's checkpoints: the grid's
// Import of generated rows into a library through the real import, with
// the file calls of its commits counted, and the process ended or a call
// failed at a chosen one.
//
//   IMPORT_TOOL new <library>
//   IMPORT_TOOL import <library> <rows> <log> [stop|fail <call>]
//   IMPORT_TOOL list <out> <file>...
//
// import: the log gets a line for every file call of a commit ("call <n>
// write <offset> <size>" or "call <n> flush"), "commit <k>" when a header
// was written and flushed (the file is then copied to <library>.<k>), the
// message boxes ("box <id>") and "done". stop ends the process before that
// call as a crash would (exit code 9); fail makes that call fail.
// list: each file as the system's storage reads it: "file <path>", then
// "<element path>" for a storage and "<element path> <hex bytes>" for a
// stream, sorted. Exit codes: 0 done, 1 a file did not open, 4 bad arguments.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ContactRecord.h"
#include "DataRecorder.h"
#include "Import.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"
#include "OrvStorage.h"
#include "TestText.h"
#include "WholeFileStorage.h"

namespace stg = orv::stg;

namespace {

using orvtest::Narrow;

// Lines that reach the file at once: the process may end at any call.
class Log {
public:
    explicit Log(const wchar_t* path)
        : file_(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr)) {}
    void Line(const std::string& text) {
        std::string line = text + "\n";
        DWORD put = 0;
        WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    }

private:
    orv::UniqueFile file_;
};

bool CopyAside(const std::wstring& from, const std::wstring& to) {
    orv::UniqueFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    orv::UniqueFile out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!in || !out) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (!got) return true;
        if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return false;
    }
}

class Calls : public BulkFileCalls {
public:
    Calls(Log* log, const std::wstring& library, int stopAt, int failAt)
        : log_(log), library_(library), stopAt_(stopAt), failAt_(failAt) {
        SetBulkFileCalls(this);
    }
    ~Calls() override { SetBulkFileCalls(nullptr); }

    BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
        if (!Next("write " + std::to_string(offset) + " " + std::to_string(size))) return FALSE;
        header_ = offset == 0 && size == 512;
        return SystemBulkFileCalls().WriteAt(file, offset, data, size);
    }
    BOOL Flush(HANDLE file) override {
        if (!Next("flush")) return FALSE;
        BOOL ok = SystemBulkFileCalls().Flush(file);
        if (ok && header_) {
            ++commits_;
            CopyAside(library_, library_ + L"." + std::to_wstring(commits_));
            log_->Line("commit " + std::to_string(commits_));
        }
        header_ = false;
        return ok;
    }

private:
    bool Next(const std::string& what) {
        ++calls_;
        log_->Line("call " + std::to_string(calls_) + " " + what);
        if (calls_ == stopAt_) TerminateProcess(GetCurrentProcess(), 9);
        if (calls_ != failAt_) return true;
        header_ = false;
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }

    Log* log_;
    std::wstring library_;
    int stopAt_, failAt_;
    int calls_ = 0;
    int commits_ = 0;
    bool header_ = false;
};

int Import(const wchar_t* path, int rows, const wchar_t* logPath, int stopAt, int failAt) {
    static const wchar_t* const first[] = {L"Ann", L"Bob", L"Carl", L"Dora", L"Emil", L"Fay", L"Gus", L"Hana"};
    static const wchar_t* const last[] = {L"Smith", L"Meyer", L"Jones", L"Philips", L"Young", L"Nagel", L"Brown"};
    Log log(logPath);
    OrvBoxRecorder boxes;
    RecorderDesigner designer;
    wcscpy(designer.settings.szLibrary, path);
    designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"template");
    std::wstring result = L"1,3,5,6,8,9,10\n", text = L"x";
    for (int i = 0; i < rows; ++i)
        result += L"\"" + std::wstring(first[i % 8]) + L"\",\"" + last[i % 7] + std::to_wstring(i) + L"\",\"Company " +
                  std::to_wstring(i % 97) + L"\",\"" + std::to_wstring(i % 500) +
                  L" Main St\",\"Springfield\",\"IL\",\"627" + std::to_wstring(10 + i % 90) + L"\"\n";
    designer.gridAnswer = [&](const RecorderDesigner::Grid&, DWORD*, std::wstring* r) {
        *r = result;
        return SG_RESULT_IMPORT;
    };
    {
        Calls calls(&log, path, stopAt, failAt);
        ImportRecords(designer, nullptr, &text, 0);
    }
    for (size_t i = 0; i < boxes.size(); ++i) log.Line("box " + std::to_string(boxes[i].id));
    log.Line("done");
    return 0;
}

void Walk(IStorage* storage, const std::string& at, std::vector<std::string>* lines) {
    std::vector<stg::Element> list;
    if (FAILED(stg::List(storage, &list))) {
        lines->push_back(at + " unlisted");
        return;
    }
    for (const auto& e : list) {
        std::string path = at.empty() ? Narrow(e.name) : at + "/" + Narrow(e.name);
        if (e.type == STGTY_STORAGE) {
            lines->push_back(path);
            orv::ComPtr<IStorage> sub;
            if (SUCCEEDED(stg::OpenStorage(storage, e.name.c_str(), false, &sub)))
                Walk(sub.Get(), path, lines);
            else
                lines->push_back(path + " unopened");
            continue;
        }
        std::vector<uint8_t> bytes;
        if (FAILED(stg::ReadStream(storage, e.name.c_str(), 64u << 20, &bytes))) {
            lines->push_back(path + " unread");
            continue;
        }
        std::string hex;
        static const char digits[] = "0123456789abcdef";
        for (uint8_t b : bytes) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        lines->push_back(path + " " + hex);
    }
}

int List(const wchar_t* outPath, int n, wchar_t** files) {
    Log out(outPath);
    int code = 0;
    for (int i = 0; i < n; ++i) {
        out.Line("file " + Narrow(files[i]));
        orv::ComPtr<IStorage> root;
        if (FAILED(stg::OpenRoot(files[i], stg::Open::TransactedRead, &root))) {
            out.Line("unopened");
            code = 1;
            continue;
        }
        std::vector<std::string> lines;
        Walk(root.Get(), "", &lines);
        std::sort(lines.begin(), lines.end());
        for (const auto& line : lines) out.Line(line);
    }
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    orv::ComInit com;
    if (argc < 3) return 4;
    std::wstring cmd = argv[1];
    if (cmd == L"new") {
        OrvBoxRecorder boxes;
        Library lib(argv[2], LIBRARY_LABELS);
        return lib.Create() ? 0 : 1;
    }
    if (cmd == L"import" && argc >= 5) {
        int stopAt = 0, failAt = 0;
        if (argc >= 7 && std::wstring(argv[5]) == L"stop") stopAt = _wtoi(argv[6]);
        if (argc >= 7 && std::wstring(argv[5]) == L"fail") failAt = _wtoi(argv[6]);
        return Import(argv[2], _wtoi(argv[3]), argv[4], stopAt, failAt);
    }
    if (cmd == L"list" && argc >= 4) return List(argv[2], argc - 3, argv + 3);
    return 4;
}
