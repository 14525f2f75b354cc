// Writes and reads the stream "Data" of a contact record in a compound file
// (sub-storage "Label"), for the host-side check with an independent reader.
//   contact_stream_tool write <file> fresh|full
//   contact_stream_tool prepare <file> <bytes>   (a zero-filled stream to overwrite)
//   contact_stream_tool read <file> <out>        (fields as hex UTF-16LE lines)
// Exit code 0 when the command ran (the read result is in the output).
#include "ContactRecord.h"
#include "OrvStorage.h"
#include "ShellRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t* PhoneLabel(int i) {
    static const wchar_t* const labels[] = {L"Home", L"Work", L"Fax", L"Mobile"};
    // An index outside 0 to 3 gives an empty label, so FillFull can ask for every phone entry
    // without checking how many names there are.
    return i >= 0 && i < 4 ? labels[i] : L"";
}

// The record the host check expects for "full".
void FillFull(ContactRecord& r) {
    // The loops give each field its own numbered text, so a swapped or shifted field shows in the
    // comparison. The special values come after the address loop, which would overwrite them if it
    // ran later.
    r.flags = 0x5;
    wcscpy(r.name, L"Full record");
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) r.SetField(i, (L"Field " + std::to_wstring(i)).c_str());
    r.SetField(CF_TITLE, L"  Mr.");
    // U+0141 does not fit in one byte, so this name shows whether the high byte of each UTF-16
    // unit survives: Hex gives it as 4101, and U+00FC as fc00.
    r.SetField(CF_LAST_NAME, L"M\u00fcller-\u0141ukasz");
    r.address[15][0] = 0;
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) wcscpy(r.other[i], (L"Other " + std::to_wstring(i)).c_str());
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i) {
        wcscpy(r.phone[i][PHONE_LABEL], PhoneLabel(i));
        wcscpy(r.phone[i][PHONE_NUMBER], (L"555-010" + std::to_wstring(i)).c_str());
        wcscpy(r.phone[i][PHONE_AREA_CODE], L"217");
    }
    r.SetMemo(L"Memo line 1\r\nline 2");
}

// Puts a marker in the fields before a read. One that Read leaves alone comes out as "old"
// (6f006c006400), which tells it apart from one that was read as empty.
void FillOld(ContactRecord& r) {
    r.flags = 0x6;
    wcscpy(r.name, L"old");
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) r.SetField(i, L"old");
    for (auto* f : r.other) wcscpy(f, L"old");
    for (auto& e : r.phone)
        for (auto* f : e) wcscpy(f, L"old");
    r.SetMemo(L"old");
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "%s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return 2;
}

// Replaces the file at path and fills the stream from rec when there is one, else from the size
// bytes at data. Returns the exit code, 0 or Fail's 2.
int CreateWith(const wchar_t* path, const void* data, ULONG size, const ContactRecord* rec) {
    orv::ComPtr<IStorage> root, sub;
    orv::ComPtr<IStream> s;
    HRESULT hr = orv::stg::CreateRoot(path, orv::stg::Create::ReplaceExclusive, &root);
    if (FAILED(hr)) return Fail("StgCreateDocfile", hr);
    hr = orv::stg::CreateStorage(root.Get(), L"Label", &sub);
    if (SUCCEEDED(hr)) hr = orv::stg::CreateStream(sub.Get(), L"Data", &s);
    if (FAILED(hr)) return Fail("CreateStream", hr);
    hr = rec ? rec->Write(s.Get()) : orv::stg::WriteExact(s.Get(), data, size);
    // The stream and its storage are released before the root is committed, so nothing below the
    // root is still open then. After a failed write the commit is skipped and hr keeps the first
    // error.
    s.Reset();
    sub.Reset();
    if (SUCCEEDED(hr)) hr = orv::stg::Commit(root.Get());
    return FAILED(hr) ? Fail("write", hr) : 0;
}

// Low byte first, four digits for each unit: "M" (U+004D) gives 4d00. Stops at the first null, and
// an empty text gives an empty string.
std::string Hex(const wchar_t* s) {
    std::string out;
    char b[8];
    for (; *s; ++s) {
        std::snprintf(b, sizeof b, "%02x%02x", *s & 0xFF, (*s >> 8) & 0xFF);
        out += b;
    }
    return out;
}

// Only a failure to open the storage, the stream or the output file changes the exit code. What
// Read returned goes into the "result" line in decimal, so E_FAIL (0x80004005) reads 2147500037.
int ReadTo(const wchar_t* path, const wchar_t* outPath) {
    ContactRecord rec;
    HRESULT hr;
    {
        orv::ComPtr<IStorage> root, sub;
        orv::ComPtr<IStream> s;
        hr = orv::stg::OpenRoot(path, orv::stg::Open::ReadWrite, &root);
        if (FAILED(hr)) return Fail("StgOpenStorage", hr);
        hr = orv::stg::OpenStorage(root.Get(), L"Label", true, &sub);
        if (SUCCEEDED(hr)) hr = orv::stg::OpenStream(sub.Get(), L"Data", false, &s);
        if (FAILED(hr)) return Fail("OpenStream", hr);
        FillOld(rec);
        hr = rec.Read(s.Get());
    }

    // Binary mode keeps each line end a single LF.
    FILE* f = _wfopen(outPath, L"wb");
    if (!f) return Fail("open output", E_FAIL);
    std::fprintf(f, "result\t%lu\nflags\t%lu\nname\t%s\n", static_cast<unsigned long>(hr),
                 static_cast<unsigned long>(rec.flags), Hex(rec.name).c_str());
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) std::fprintf(f, "address%d\t%s\n", i, Hex(rec.address[i]).c_str());
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) std::fprintf(f, "other%d\t%s\n", i, Hex(rec.other[i]).c_str());
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j) std::fprintf(f, "phone%d_%d\t%s\n", i, j, Hex(rec.phone[i][j]).c_str());
    std::fprintf(f, "memo\t%s\n", Hex(rec.memo).c_str());
    std::fclose(f);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: contact_stream_tool write|prepare|read <file> <arg>\n");
        return 2;
    }
    // Lives until wmain returns, after CreateWith and ReadTo have let go of their storages and
    // streams.
    orv::ComInit com;
    std::wstring cmd = argv[1];
    int rc = 2;
    if (cmd == L"write") {
        ShellRecorder shell;
        for (int i = 0; i < 4; ++i) shell.phoneLabels[i] = PhoneLabel(i);
        ContactRecord rec(&shell);
        // Any word but "full" writes the record just as its constructor left it.
        if (std::wstring(argv[3]) == L"full") FillFull(rec);
        rc = CreateWith(argv[2], nullptr, 0, &rec);
    } else if (cmd == L"prepare") {
        std::vector<unsigned char> zeros(static_cast<size_t>(_wtoi(argv[3])), 0);
        rc = CreateWith(argv[2], zeros.data(), static_cast<ULONG>(zeros.size()), nullptr);
    } else if (cmd == L"read") {
        rc = ReadTo(argv[2], argv[3]);
    }
    return rc;
}
