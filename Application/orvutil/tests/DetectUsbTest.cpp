// USB detection and pipes through the device seam: the device lists are the
// test's, and the printer's two pipes are real named pipes served by a thread
// that plays the printer board.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvutil.h"

namespace {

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
FakeSystem* g_sys = nullptr;

int ClassIndex(const GUID* g) {
    if (IsEqualGUID(*g, kDriver)) return 0;
    if (IsEqualGUID(*g, kPrinter)) return 1;
    if (IsEqualGUID(*g, kDevice)) return 2;
    return -1;
}

BOOL FakeList(const GUID* cls, wchar_t* paths, DWORD cch, DWORD* error) {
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

HANDLE FakeOpen(const wchar_t* path) {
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

const USB_DEVICE_SEAM kFakeSeam = {FakeList, FakeOpen};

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

int CountQueries(const Bytes& b) {
    int n = 0;
    for (BYTE v : b) n += v == 0x12;
    return n;
}

const wchar_t* kDev = L"\\\\?\\usb#vid_f0a5&pid_0010#5&1a2b&0&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

struct ExchangeCase {
    const char* name;
    Board::Reply reply;
    int model;
    bool swapped;
};

TEST(UsbDetect, ExchangesWithTheBoard) {
    auto answer = [](Bytes perQuery) {
        return [perQuery](int pipe, const Bytes& in) -> std::pair<int, Bytes> {
            if (pipe != 1 || !CountQueries(in)) return {0, {}};
            return {0, perQuery};
        };
    };
    const ExchangeCase cases[] = {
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
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring prefix =
            L"\\\\.\\pipe\\orvusb_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(n++) + L"_";
        SeamScope seam;
        seam.sys.lists[0] = {kDev};
        seam.sys.openable = {kDev};
        seam.sys.pipeServer = prefix;
        Board board(prefix, c.reply);
        BAUDRATE baud = BAUDRATE_57600;
        DWORD t0 = GetTickCount();
        EXPECT_EQ(c.model, TestPort(100, 3, &baud));
        DWORD ms = GetTickCount() - t0;
        EXPECT_EQ(BAUDRATE_NONE, baud);
        const Bytes query = {0x00, 0x12, 0x00, 0x12};
        Bytes twice = query;
        twice.insert(twice.end(), query.begin(), query.end());
        // The board's threads may still be taking the last bytes off the pipes.
        const size_t want0 = c.swapped ? twice.size() + 3 : 0;
        for (DWORD w0 = GetTickCount(); (board.Received(1).size() < twice.size() || board.Received(0).size() < want0) &&
                                        GetTickCount() - w0 < 2000;)
            Sleep(1);
        if (!c.swapped) {
            EXPECT_EQ(twice, board.Received(1));
            EXPECT_TRUE(board.Received(0).empty());
            // Well under the wait for a silent board; a loaded machine adds
            // its own delay, so the bound is not tight.
            EXPECT_LT(ms, 5000u);
        } else {
            Bytes afterSwap = {0x00, 0x00, 0x0F};
            afterSwap.insert(afterSwap.end(), twice.begin(), twice.end());
            EXPECT_EQ(twice, board.Received(1));
            EXPECT_EQ(afterSwap, board.Received(0));
            EXPECT_GE(ms, 1000u);
        }
        // Output pipe first, then input pipe, each after a device search.
        ASSERT_EQ(4u, seam.sys.opened.size());
        EXPECT_EQ(std::wstring(kDev) + L"\\PIPE01", seam.sys.opened[1]);
        EXPECT_EQ(std::wstring(kDev) + L"\\PIPE00", seam.sys.opened[3]);
    }
}

// A board whose output pipe is gone (its end hangs up as soon as the
// detection opens it) while its input pipe keeps offering a model code: a
// query that could not be written has no answer, whatever the input holds.
TEST(UsbDetect, AQueryThatCannotBeWrittenHasNoAnswer) {
    const std::wstring prefix = L"\\\\.\\pipe\\orvusb_" + std::to_wstring(GetCurrentProcessId()) + L"_gone_";
    SeamScope seam;
    seam.sys.lists[0] = {kDev};
    seam.sys.openable = {kDev};
    seam.sys.pipeServer = prefix;
    HANDLE in = CreateNamedPipeW((prefix + L"PIPE00").c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    HANDLE out = CreateNamedPipeW((prefix + L"PIPE01").c_str(), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, in);
    ASSERT_NE(INVALID_HANDLE_VALUE, out);
    std::atomic<bool> stop{false};
    std::thread hangUp([&] {
        ConnectNamedPipe(out, nullptr);
        DisconnectNamedPipe(out);
    });
    std::thread chatter([&] {
        ConnectNamedPipe(in, nullptr);
        const BYTE code = 0xE9;  // model 4096 when taken for an answer
        for (DWORD w = 0; !stop; Sleep(40))
            if (!WriteFile(in, &code, 1, &w, nullptr)) break;
    });
    BAUDRATE baud = BAUDRATE_57600;
    EXPECT_EQ(0, TestPort(100, 3, &baud));
    EXPECT_EQ(BAUDRATE_NONE, baud);
    stop = true;
    // Pipes nobody opened still wait in ConnectNamedPipe.
    for (const wchar_t* name : {L"PIPE00", L"PIPE01"}) {
        HANDLE h = CreateFileW((prefix + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    hangUp.join();
    chatter.join();
    CloseHandle(in);
    CloseHandle(out);
}

TEST(UsbPipes, DeviceSearch) {
    const std::wstring ownDriver = L"\\\\?\\root#orvusb#0000#{7b1d4c20-3e6a-4f0b-9c51-2a8d0e6f1b34}";
    const std::wstring noVendor = L"\\\\?\\usb#vid_04b8&pid_0005#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const std::wstring upperVendor = L"\\\\?\\USB#VID_F0A5&PID_0010#2#{28d78fad}";
    const std::wstring vendor2 = L"\\\\?\\usb#vid_f0a5&pid_0011#3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const std::wstring vendor3 = L"\\\\?\\usb#vid_f0a5&pid_0012#4#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

    struct Case {
        const char* name;
        std::vector<std::wstring> lists[3];
        bool listFails[3];
        std::vector<std::wstring> openable;
        std::wstring device;      // expected device, empty: no pipe
        std::vector<int> listed;  // classes listed for one open
    };
    const Case cases[] = {
        {"the driver's class needs no vendor id", {{noVendor}, {vendor2}, {}}, {}, {noVendor, vendor2}, noVendor, {0}},
        {"printer class: only paths with the vendor id",
         {{}, {noVendor, upperVendor, vendor2}, {}},
         {},
         {noVendor, upperVendor, vendor2},
         vendor2,
         {0, 1}},
        {"printer class without the vendor id: the device class is tried",
         {{}, {noVendor}, {}},
         {},
         {noVendor},
         L"",
         {0, 1, 2}},
        {"device class", {{}, {noVendor}, {vendor3}}, {}, {vendor3}, vendor3, {0, 1, 2}},
        {"an interface that does not open is passed over",
         {{}, {vendor2, vendor3}, {}},
         {},
         {vendor3},
         vendor3,
         {0, 1}},
        {"a class that cannot be listed is passed over",
         {{ownDriver}, {vendor2}, {}},
         {true, false, false},
         {ownDriver, vendor2},
         vendor2,
         {0, 1}},
        {"nothing anywhere", {{}, {}, {}}, {}, {}, L"", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeamScope seam;
        for (int i = 0; i < 3; ++i) {
            seam.sys.lists[i] = c.lists[i];
            seam.sys.listFails[i] = c.listFails[i];
        }
        seam.sys.openable = c.openable;
        HANDLE h = USBOpenOutPipe();
        EXPECT_EQ(c.listed, seam.sys.listed);
        if (c.device.empty()) {
            EXPECT_EQ(INVALID_HANDLE_VALUE, h);
            continue;
        }
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
        ASSERT_FALSE(seam.sys.opened.empty());
        EXPECT_EQ(c.device + L"\\PIPE01", seam.sys.opened.back());
    }
}

TEST(UsbPipes, PipeNames) {
    SeamScope seam;
    seam.sys.lists[0] = {kDev};
    seam.sys.openable = {kDev};
    struct {
        std::function<HANDLE()> open;
        const wchar_t* pipe;
    } cases[] = {
        {[] { return USBOpenOutPipe(); }, L"PIPE01"}, {[] { return USBOpenInPipe(); }, L"PIPE00"},
        {[] { return USBOpenPipe(1); }, L"PIPE01"},   {[] { return USBOpenPipe(0); }, L"PIPE00"},
        {[] { return USBOpenPipe(12); }, L"PIPE12"},
    };
    for (const auto& c : cases) {
        seam.sys.opened.clear();
        HANDLE h = c.open();
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
        // Each pipe open runs the whole device search again.
        ASSERT_EQ(2u, seam.sys.opened.size());
        EXPECT_EQ(kDev, seam.sys.opened[0]);
        EXPECT_EQ(std::wstring(kDev) + L"\\" + c.pipe, seam.sys.opened[1]);
    }
    EXPECT_EQ(1, USBInitAPI(1));
    EXPECT_EQ(1, USBInitAPI(0));
}

// The system's own device list under Wine has no printer.
TEST(UsbPipes, NoDeviceOnTheRealPath) {
    ORV_TEST_HOOKS hooks;
    OrvGetTestHooks(&hooks);
    ASSERT_EQ(hooks.usbDevices, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, USBOpenOutPipe());
    EXPECT_EQ(INVALID_HANDLE_VALUE, USBOpenInPipe());
    BAUDRATE baud = BAUDRATE_19200;
    EXPECT_EQ(0, TestPort(100, 3, &baud));
    EXPECT_EQ(BAUDRATE_NONE, baud);
    EXPECT_EQ(0, TestPort(250, 2, nullptr));
}

}  // namespace
