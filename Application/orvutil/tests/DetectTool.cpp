// Drives the detection exports from the command line for host-side tests that
// stand a simulated printer behind a COM port:
//   orvdetect testport PORT FLAGS        -> model=M baud=B ms=T info=LINE|LINE...
//   orvdetect testcomm COM CMD BAUD      -> answer=0xNN
//   orvdetect directcomm COM BAUD HEX N  -> rc=R read=HEX
//   orvdetect serve                      -> the commands above, one per input line
//                                           (ServeLines.h)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "ServeLines.h"
#include "orvutil.h"

int Run(int argc, wchar_t** argv);

std::wstring DebugLogPath() {
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, L"OrvDebug.log");
    return path;
}

long long LogSize() {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(DebugLogPath().c_str(), GetFileExInfoStandard, &a)) return 0;
    return ((long long)a.nFileSizeHigh << 32) | a.nFileSizeLow;
}

// The debug log's bytes from offset on.
std::string LogFrom(long long offset) {
    std::string out;
    HANDLE h = CreateFileW(DebugLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    char buf[4096];
    DWORD got = 0;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

// This program's information lines "TestPort: ..." in a piece of the log,
// without the source position, joined by '|'.
std::string TestPortInfo(const std::string& log) {
    const std::string head = "ORVDETECT [ INFO] ";
    std::string joined;
    for (size_t at = log.find(head + "TestPort: "); at != std::string::npos;
         at = log.find(head + "TestPort: ", at + 1)) {
        size_t from = at + head.size(), end = log.find_first_of("\r\n", from);
        std::string line = log.substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t locus = line.rfind(" (");
        if (!line.empty() && line.back() == ')' && locus != std::string::npos) line.erase(locus);
        if (!joined.empty()) joined += '|';
        joined += line;
    }
    return joined;
}

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"serve") return ServeLines(Run);
    return Run(argc, argv);
}

int Run(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring what = argv[1];
    if (what == L"testport" && argc >= 4) {
        // The debug log on for this program only, to read what TestPort logs.
        DWORD debugOn = ORV_DIAG_DEBUG;
        SuppressDiagnosticMessages(0, &debugOn);
        long long before = LogSize();
        BAUDRATE baud = BAUDRATE_NONE;
        DWORD t0 = GetTickCount();
        int model = TestPort(_wtoi(argv[2]), _wtoi(argv[3]), &baud);
        DWORD ms = GetTickCount() - t0;
        printf("model=%d baud=%d ms=%lu info=%s\n", model, (int)baud, ms, TestPortInfo(LogFrom(before)).c_str());
        return 0;
    }
    if (what == L"testcomm" && argc >= 5) {
        int com = _wtoi(argv[2]), err = 0;
        HANDLE h = CreateCommHandle(com, &err);
        if (!h) {
            printf("error=%d\n", err);
            return 1;
        }
        BYTE a = TestComm(h, (UINT)wcstoul(argv[3], nullptr, 0), _wtoi(argv[4]), com);
        CloseHandle(h);
        printf("answer=0x%02X\n", a);
        return 0;
    }
    if (what == L"directcomm" && argc >= 6) {
        std::vector<BYTE> out;
        for (const wchar_t* p = argv[4]; p[0] && p[1]; p += 2) {
            wchar_t t[3] = {p[0], p[1], 0};
            out.push_back((BYTE)wcstoul(t, nullptr, 16));
        }
        BYTE in[256];
        DWORD n = (DWORD)_wtoi(argv[5]);
        if (n > sizeof in) n = sizeof in;
        int rc = DirectComm(_wtoi(argv[2]), _wtoi(argv[3]), (DWORD)out.size(), out.data(), &n, in);
        printf("rc=%d read=", rc);
        for (DWORD i = 0; i < n; ++i) printf("%02X", in[i]);
        printf("\n");
        return 0;
    }
    return 2;
}
