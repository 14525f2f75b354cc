// The USB device seam played by a test: the device lists are the caller's,
// and the printer's two pipes are real named pipes served by threads that
// play the printer board. Shared by the detection tests and its benchmark.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvutil.h"

namespace usb_board {

const GUID kDriver = ORV_USB_DRIVER_CLASS;
const GUID kPrinter = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
const GUID kDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

typedef std::vector<BYTE> Bytes;

// The test's view of the system's devices.
struct FakeSystem {
    std::vector<std::wstring> lists[3];  // driver, printer, device class
    bool listFails[3] = {false, false, false};
    std::vector<std::wstring> openable;  // device paths that open
    std::wstring pipeServer;             // named pipe prefix, or empty
    std::vector<int> listed;             // classes listed, in order
    std::vector<std::wstring> opened;    // paths opened, in order
};
inline FakeSystem* g_sys = nullptr;

inline int ClassIndex(const GUID* g) {
    if (IsEqualGUID(*g, kDriver)) return 0;
    if (IsEqualGUID(*g, kPrinter)) return 1;
    if (IsEqualGUID(*g, kDevice)) return 2;
    return -1;
}

inline BOOL FakeList(const GUID* cls, wchar_t* paths, DWORD cch, DWORD* error) {
    int i = ClassIndex(cls);
    g_sys->listed.push_back(i);
    if (i < 0 || g_sys->listFails[i]) {
        *error = ERROR_INVALID_DATA;
        return FALSE;
    }
    DWORD used = 0;
    for (const auto& p : g_sys->lists[i]) {
        if (used + p.size() + 2 > cch) break;
        wcscpy(paths + used, p.c_str());
        used += (DWORD)p.size() + 1;
    }
    paths[used] = 0;
    return TRUE;
}

inline HANDLE FakeOpen(const wchar_t* path) {
    std::wstring p = path;
    for (const auto& dev : g_sys->openable) {
        if (p == dev) {
            g_sys->opened.push_back(p);
            return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        }
        if (p.compare(0, dev.size() + 1, dev + L"\\") == 0) {
            g_sys->opened.push_back(p);
            std::wstring target =
                g_sys->pipeServer.empty() ? std::wstring(L"NUL") : g_sys->pipeServer + p.substr(dev.size() + 1);
            return CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

inline const USB_DEVICE_SEAM kFakeSeam = {FakeList, FakeOpen};

struct SeamScope {
    FakeSystem sys;
    ORV_TEST_HOOKS previous = {};
    SeamScope() {
        g_sys = &sys;
        OrvGetTestHooks(&previous);
        ORV_TEST_HOOKS hooks = previous;
        hooks.usbDevices = &kFakeSeam;
        OrvSetTestHooks(&hooks, nullptr);
    }
    ~SeamScope() {
        OrvSetTestHooks(&previous, nullptr);
        g_sys = nullptr;
    }
};

// The printer board behind the pipes PIPE00 and PIPE01: whatever arrives on
// one pipe is logged and answered through reply(pipe, bytes) -> (pipe, bytes).
class Board {
public:
    typedef std::function<std::pair<int, Bytes>(int, const Bytes&)> Reply;
    Board(const std::wstring& prefix, Reply reply) : reply_(reply) {
        for (int i = 0; i < 2; ++i) {
            name_[i] = prefix + (i ? L"PIPE01" : L"PIPE00");
            pipe_[i] = CreateNamedPipeW(name_[i].c_str(), PIPE_ACCESS_DUPLEX,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        }
        for (int i = 0; i < 2; ++i) thread_[i] = std::thread([this, i] { Serve(i); });
    }
    ~Board() {
        stop_ = true;
        for (int i = 0; i < 2; ++i) {
            // A pipe that nobody opened still waits in ConnectNamedPipe.
            HANDLE h =
                CreateFileW(name_[i].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            thread_[i].join();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            CloseHandle(pipe_[i]);
        }
    }
    Bytes Received(int pipe) {
        std::lock_guard<std::mutex> g(m_);
        return rx_[pipe];
    }

private:
    // Only the serving thread reads its pipe, and only after a peek says
    // there is data, so no call blocks another on the same handle.
    void Serve(int i) {
        ConnectNamedPipe(pipe_[i], nullptr);
        BYTE buf[512];
        while (!stop_) {
            DWORD avail = 0;
            if (!PeekNamedPipe(pipe_[i], nullptr, 0, nullptr, &avail, nullptr)) break;
            if (!avail) {
                Sleep(2);
                continue;
            }
            DWORD n = 0;
            if (!ReadFile(pipe_[i], buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr)) break;
            Bytes got(buf, buf + n);
            std::pair<int, Bytes> answer;
            {
                std::lock_guard<std::mutex> g(m_);
                rx_[i].insert(rx_[i].end(), got.begin(), got.end());
                answer = reply_(i, got);
            }
            if (!answer.second.empty()) {
                DWORD w = 0;
                WriteFile(pipe_[answer.first], answer.second.data(), (DWORD)answer.second.size(), &w, nullptr);
            }
        }
    }
    Reply reply_;
    std::wstring name_[2];
    HANDLE pipe_[2] = {};
    std::thread thread_[2];
    std::atomic<bool> stop_{false};
    std::mutex m_;
    Bytes rx_[2];
};

inline int CountQueries(const Bytes& b) {
    int n = 0;
    for (BYTE v : b) n += v == 0x12;
    return n;
}

inline const wchar_t* kDev = L"\\\\?\\usb#vid_f0a5&pid_0010#5&1a2b&0&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// One board behind the seam as its only device; its pipes are named after
// this process, tag and number.
struct BoardOnSeam {
    SeamScope seam;
    Board board;
    BoardOnSeam(const wchar_t* tag, int number, Board::Reply reply)
        : board(PipePrefix(tag, number), std::move(reply)) {
        seam.sys.lists[0] = {kDev};
        seam.sys.openable = {kDev};
        seam.sys.pipeServer = PipePrefix(tag, number);
    }
    static std::wstring PipePrefix(const wchar_t* tag, int number) {
        return L"\\\\.\\pipe\\" + std::wstring(tag) + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(number) + L"_";
    }
};

// A board's answer to the model query, the model detection makes of it, and
// whether the board has its pipes exchanged.
struct ExchangeCase {
    const char* name;
    Board::Reply reply;
    int model;
    bool swapped;
};

inline std::vector<ExchangeCase> ExchangeCases() {
    auto answer = [](Bytes perQuery) {
        return [perQuery](int pipe, const Bytes& in) -> std::pair<int, Bytes> {
            if (pipe != 1 || !CountQueries(in)) return {0, {}};
            return {0, perQuery};
        };
    };
    return {
        {"two bytes: the second is the model code", answer({0x01, 0xE9}), 4096, false},
        {"one byte: the only byte is the model code", answer({0xEC}), 0x4000, false},
        {"a code outside the table", answer({0x00, 0xEA}), 0, false},
        {"no answer", [](int, const Bytes&) { return std::pair<int, Bytes>(0, {}); }, 0, false},
        // A board with its pipes exchanged: it answers the output pipe with
        // noise on the input pipe and takes its commands on the input pipe.
        {"nine bytes back: swap, reset, ask again",
         [](int pipe, const Bytes& in) -> std::pair<int, Bytes> {
             if (pipe == 1) return {0, Bytes(9, 0x55)};
             if (CountQueries(in)) return {1, {0x00, 0xED}};
             return {0, {}};
         },
         0x8000, true},
    };
}

}  // namespace usb_board
