// Writes and reads compound files through the core's helpers, for the host
// check that reads them with an independent reader.
//   orvcore_storage_tool write <file>   a fixed tree (see storage_check.py)
//   orvcore_storage_tool dump <file>    every stream: "path<TAB>size<TAB>hex" lines on stdout
// Exit code 0 on success.
#include <cstdio>
#include <string>
#include <vector>

#include "OrvStorage.h"
#include "TestText.h"

namespace stg = orv::stg;
using orv::ComPtr;

namespace {

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

int Write(const wchar_t* path) {
    ComPtr<IStorage> root, labels;
    if (FAILED(stg::CreateRoot(path, stg::Create::NewTransacted, &root))) return 2;
    const uint8_t version[] = {'O', 'R', 'V', 'L', 1, 0, 0, 0};
    if (FAILED(stg::WriteStream(root.Get(), L"Version", version, sizeof version))) return 3;
    if (FAILED(stg::CreateStorage(root.Get(), L"Labels", &labels))) return 4;
    // Small streams live in the mini stream, large ones in sectors of their own.
    const std::vector<uint8_t> small = Pattern(100, 1), large = Pattern(5000, 2);
    if (FAILED(stg::WriteStream(labels.Get(), L"00001 A B", small.data(), 100))) return 5;
    if (FAILED(stg::WriteStream(labels.Get(), L"\u00dcber gro\u00df", large.data(), 5000))) return 6;
    if (FAILED(stg::WriteStream(labels.Get(), L"Empty", nullptr, 0))) return 7;
    // A stream written and then destroyed before the commit leaves no trace.
    if (FAILED(stg::WriteStream(labels.Get(), L"Gone", version, 4)) || FAILED(stg::Destroy(labels.Get(), L"Gone")))
        return 8;
    if (FAILED(stg::Commit(labels.Get())) || FAILED(stg::Commit(root.Get()))) return 9;
    return 0;
}

bool Dump(IStorage* storage, const std::wstring& prefix) {
    std::vector<stg::Element> list;
    if (FAILED(stg::List(storage, &list))) return false;
    for (const stg::Element& e : list) {
        const std::wstring path = prefix + e.name;
        if (e.type == STGTY_STORAGE) {
            ComPtr<IStorage> sub;
            if (FAILED(stg::OpenStorage(storage, e.name.c_str(), false, &sub)) || !Dump(sub.Get(), path + L"/"))
                return false;
        } else if (e.type == STGTY_STREAM) {
            std::vector<uint8_t> data;
            if (FAILED(stg::ReadStream(storage, e.name.c_str(), 1 << 20, &data))) return false;
            std::printf("%s\t%u\t", orvtest::Narrow(path).c_str(), static_cast<unsigned>(data.size()));
            for (uint8_t b : data) std::printf("%02x", b);
            std::printf("\n");
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 1;
    orv::ComInit com;
    const std::wstring cmd = argv[1];
    if (cmd == L"write") return Write(argv[2]);
    if (cmd == L"dump") {
        ComPtr<IStorage> root;
        if (FAILED(stg::OpenRoot(argv[2], stg::Open::TransactedRead, &root))) return 2;
        return Dump(root.Get(), L"") ? 0 : 3;
    }
    return 1;
}
