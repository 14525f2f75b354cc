// The file in which the test's DDE server (cap_test_recorder.exe, also the
// stand-in designer ORVWIN.EXE) writes down what it was sent: one entry per
// event, [u32 kind][u32 size][size bytes], appended and flushed at once so
// that a reader in another process sees every event as soon as it happened.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace caprec {

enum Kind : uint32_t {
    kStarted = 1,    // UTF-16 "program path|working folder"
    kConnected = 2,  // UTF-16 topic name
    kExecuted = 3,   // the execute's bytes as the server received them
    kDisconnected = 4,
};

struct Entry {
    uint32_t kind;
    std::vector<unsigned char> bytes;
    std::wstring Text() const {
        std::wstring s((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
        return s;
    }
};

inline bool Append(const std::wstring& path, uint32_t kind, const void* data, uint32_t size) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> entry(8 + size);
    memcpy(entry.data(), &kind, 4);
    memcpy(entry.data() + 4, &size, 4);
    if (size) memcpy(entry.data() + 8, data, size);
    DWORD put = 0;
    bool ok = WriteFile(h, entry.data(), (DWORD)entry.size(), &put, nullptr) && put == entry.size();
    FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
}

// Every complete entry of the file; a missing file has none.
inline std::vector<Entry> Read(const std::wstring& path) {
    std::vector<Entry> entries;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return entries;
    std::vector<unsigned char> all;
    unsigned char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) all.insert(all.end(), buf, buf + got);
    CloseHandle(h);
    size_t at = 0;
    while (at + 8 <= all.size()) {
        uint32_t kind, size;
        memcpy(&kind, &all[at], 4);
        memcpy(&size, &all[at + 4], 4);
        if (size > all.size() - at - 8) break;
        entries.push_back(Entry{kind, std::vector<unsigned char>(all.begin() + at + 8, all.begin() + at + 8 + size)});
        at += 8 + size;
    }
    return entries;
}

}
