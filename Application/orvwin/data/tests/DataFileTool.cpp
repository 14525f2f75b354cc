// Test tool for the host check: reads a data file into a dump, or writes one
// from a list of records. Dumps and lists are UTF-8, one record a line,
// fields separated by 0x1F, the record's name first in a dump (where CR, LF
// and the backslash are written \r, \n and \\).
//
//   DATAFILE_TOOL read <type> <data file> <dump>
//   DATAFILE_TOOL write <type> <list> <data file>
//
// Exit codes: 0 done, 1 the data file did not open or a write failed,
// 4 bad arguments. A read tells what it met as the roads do, in English;
// message boxes are answered (Yes) and noted in the dump as "!box <id> <text>".
#include <windows.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataFile.h"
#include "OrvBoxRecorder.h"
#include "TestText.h"

namespace {

using orvtest::Narrow;
using orvtest::Widen;

std::string Escaped(const wchar_t* field) {
    std::string out;
    for (char c : Narrow(field)) {
        if (c == '\r' || c == '\n' || c == '\\') out += '\\';
        out += c == '\r' ? 'r' : c == '\n' ? 'n' : c;
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 4;
    std::wstring mode = argv[1];
    uint32_t type = static_cast<uint32_t>(_wtoi(argv[2]));
    OrvBoxRecorder boxes;
    DataFileSlot slot;
    if (HMODULE english = LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE))
        SetResourceModule(english);  // kept for the process
    if (mode == L"read") {
        if (!slot.OpenImportSource(argv[3], type)) return 1;
        FILE* out = _wfopen(argv[4], L"wb");
        if (!out) return 4;
        auto r = std::make_unique<DataRecord>();
        while (slot.ReadDataRecord(-1, r.get()) > 0) {
            std::string line = Escaped(r->szName);
            for (uint32_t i = 0; i < r->nFields; ++i) line += "\x1F" + Escaped(r->szField[i]);
            fprintf(out, "%s\n", line.c_str());
        }
        (void)TellWhatReadingMet(*slot.Current(), argv[3]);  // the boxes are the dump's
        for (size_t i = 0; i < boxes.size(); ++i) {
            std::string text = Narrow(boxes[i].text);
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
            fprintf(out, "!box %d %s\n", boxes[i].id, text.c_str());
        }
        fclose(out);
        return 0;
    }
    if (mode == L"write") {
        FILE* in = _wfopen(argv[3], L"rb");
        if (!in || !slot.OpenExportTarget(argv[4], type)) return in ? 1 : 4;
        std::string text;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, got);
        fclose(in);
        auto rec = std::make_unique<DataOutRecord>();
        size_t at = 0;
        bool ok = true;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            rec->nFields = 0;
            size_t p = 0;
            for (;;) {
                size_t sep = line.find('\x1F', p);
                std::wstring field = Widen(line.substr(p, sep == std::string::npos ? std::string::npos : sep - p));
                wcsncpy(rec->szField[rec->nFields], field.c_str(), DATA_OUT_FIELD_CHARS - 1);
                rec->szField[rec->nFields][DATA_OUT_FIELD_CHARS - 1] = 0;
                if (++rec->nFields == DATA_FIELDS || sep == std::string::npos) break;
                p = sep + 1;
            }
            ok = slot.WriteDataRecord(rec.get()) && ok;
        }
        return slot.Close() && ok ? 0 : 1;
    }
    return 4;
}
