// USB detection and pipes through the device seam: the device lists are the
// test's, and the printer's two pipes are real named pipes served by a thread
// that plays the printer board (UsbBoard.h). How long detection takes is
// the benchmark's figure (orvutil_detect_usb_bench), not a test's.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "UsbBoard.h"
#include "orvutil.h"

namespace {

using namespace usb_board;

TEST(UsbDetect, ExchangesWithTheBoard) {
    int n = 0;
    for (const auto& c : ExchangeCases()) {
        SCOPED_TRACE(c.name);
        BoardOnSeam device(L"orvusb", n++, c.reply);
        Board& board = device.board;
        const FakeSystem& sys = device.seam.sys;
        BAUDRATE baud = BAUDRATE_57600;
        EXPECT_EQ(c.model, TestPort(100, 3, &baud));
        EXPECT_EQ(BAUDRATE_NONE, baud);
        const Bytes query = {0x00, 0x12, 0x00, 0x12};
        Bytes twice = query;
        twice.insert(twice.end(), query.begin(), query.end());
        // The board's threads may still be taking the last bytes off the
        // pipes: waited for, however long a busy machine makes that (the
        // limit only ends a wait that would never end).
        const size_t want0 = c.swapped ? twice.size() + 3 : 0;
        for (DWORD w0 = GetTickCount(); (board.Received(1).size() < twice.size() || board.Received(0).size() < want0) &&
                                        GetTickCount() - w0 < 60000;)
            Sleep(1);
        if (!c.swapped) {
            EXPECT_EQ(twice, board.Received(1));
            EXPECT_TRUE(board.Received(0).empty());
        } else {
            Bytes afterSwap = {0x00, 0x00, 0x0F};
            afterSwap.insert(afterSwap.end(), twice.begin(), twice.end());
            EXPECT_EQ(twice, board.Received(1));
            EXPECT_EQ(afterSwap, board.Received(0));
        }
        // Output pipe first, then input pipe, each after a device search.
        ASSERT_EQ(4u, sys.opened.size());
        EXPECT_EQ(std::wstring(kDev) + L"\\PIPE01", sys.opened[1]);
        EXPECT_EQ(std::wstring(kDev) + L"\\PIPE00", sys.opened[3]);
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
