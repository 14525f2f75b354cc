// Test tool for the host check: reads a data file into a dump, or writes one
// from a list of records. Dumps and lists are UTF-8, one record a line,
// fields separated by 0x1F, the record's name first in a dump (where CR, LF
// and the backslash are written \r, \n and \\).
//
//   DATAFILE_TOOL read <type> <data file> <dump>
//   DATAFILE_TOOL sent <text file> <dump>
//   DATAFILE_TOOL write <type> <list> <data file>
//
// Exit codes: 0 done, 1 the data file did not open or a write failed,
// 4 bad arguments. A read tells what it met as the roads do, in English, and
// reads a file chosen as ANSI again as UTF-8 when the user says so; "sent"
// reads a client's text (the file's UTF-16 LE) as the DDE import does.
// Message boxes are answered (Yes) and noted in the dump as "!box <id> <text>".
#include <windows.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataFile.h"
#include "Import.h"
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

// The records read, then the boxes shown (their line ends as blanks).
bool WriteDump(const wchar_t* path, const std::string& records, const OrvBoxRecorder& boxes) {
    FILE* out = _wfopen(path, L"wb");
    if (!out) return false;
    fputs(records.c_str(), out);
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::string text = Narrow(boxes[i].text);
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        fprintf(out, "!box %d %s\n", boxes[i].id, text.c_str());
    }
    return fclose(out) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 4) return 4;
    std::wstring mode = argv[1];
    uint32_t type = static_cast<uint32_t>(_wtoi(argv[2]));
    OrvBoxRecorder boxes;
    DataFileSlot slot;
    if (HMODULE english = LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE))
        SetResourceModule(english);  // kept for the process
    if (mode == L"read" && argc == 5) {
        std::string lines;
        for (int pass = 0; pass < 2; ++pass) {
            if (!slot.OpenImportSource(argv[3], type)) return 1;
            lines.clear();
            auto r = std::make_unique<DataRecord>();
            while (slot.ReadDataRecord(-1, r.get()) > 0) {
                std::string line = Escaped(r->szName);
                for (uint32_t i = 0; i < r->nFields; ++i) line += "\x1F" + Escaped(r->szField[i]);
                lines += line + "\n";
            }
            if (TellWhatReadingMet(*slot.Current(), argv[3]) != ReadGoesOn::AsUtf8) break;
            type = type == DATAFILE_CSV_ANSI ? DATAFILE_CSV_UTF8 : DATAFILE_TEXT_UTF8;
        }
        return WriteDump(argv[4], lines, boxes) ? 0 : 4;
    }
    if (mode == L"sent" && argc == 4) {
        FILE* in = _wfopen(argv[2], L"rb");
        if (!in) return 4;
        std::wstring text;
        wchar_t unit;
        while (fread(&unit, sizeof unit, 1, in) == 1) text += unit;
        fclose(in);
        std::string lines;
        SuiteMessageShell shell;
        for (const auto& row : RowsOfSentText(shell, text, false)) {
            std::string line;
            for (const std::wstring& value : row) line += "\x1F" + Escaped(value.c_str());
            lines += line + "\n";
        }
        return WriteDump(argv[3], lines, boxes) ? 0 : 4;
    }
    if (mode == L"write" && argc == 5) {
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
