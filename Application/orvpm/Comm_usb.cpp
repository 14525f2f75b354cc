// The printer's USB pipes, found and opened by the support library.
#include "Orvpm.h"
#include <string.h>
#include <utility>

namespace {

// Talks to the printer over two USB pipes, one for each direction, which the support library
// opens. OpenORV gets the pipes, sets their time-outs and asks for the status once, and the length
// of the answer decides whether the two handles are exchanged. CheckPrinter repeats that question
// and takes any answer as a sign of life. Closing first sends a block of zeros, then drops both
// pipes.
class UsbInterface : public PrinterInterface {
public:
    explicit UsbInterface(const PortSettings& s) : s_(s) {
        ORV_DEBUG(L"UsbInterface constructing\n");
        USBInitAPI(1);
        ORV_DEBUG(L"UsbInterface constructed\n");
    }
    ~UsbInterface() override { ClosePrinterPort(); }
    // Returns what WriteFile returned, so a short write can still be TRUE; *written tells how much
    // went out.
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        BOOL ok = WriteFile(write_.get(), buffer, count, written, nullptr);
        if (*written < count)
            ORV_DEBUG(L"%d/%d bytes sent to USB (%d)\n", (int)*written, (int)count, (int)GetLastError());
        else
            ORV_DEBUG(L"%d/%d bytes sent to USB\n", (int)*written, (int)count);
        return ok;
    }
    BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) override {
        *read = 0;
        BOOL ok = ReadFile(read_.get(), buffer, count, read, nullptr);
        ORV_DEBUG(L"Result = %d, lpBytesRead = %d, LastError = %d\n", ok, (int)*read, (int)GetLastError());
        return ok;
    }
    // A pipe already held is kept, so a call after a failed input open retries only the input. A
    // printer that does not answer the status request is no failure here.
    BOOL OpenORV(DWORD* error) override {
        *error = 0;
        if (!write_) {
            write_.reset(Pipe(USBOpenOutPipe()));
            if (!write_) {
                ORV_ERROR(L"USB output open failed\n");
                return FALSE;
            }
        }
        if (!read_) {
            read_.reset(Pipe(USBOpenInPipe()));
            if (!read_) {
                ORV_ERROR(L"USB input open failed\n");
                return FALSE;
            }
            // A read may take 50 ms a byte plus 50 ms, so 550 ms for the 10-byte status answer; a
            // write gets 1000 ms whatever its size.
            COMMTIMEOUTS t = {};
            t.ReadTotalTimeoutMultiplier = 50;
            t.ReadTotalTimeoutConstant = 50;
            t.WriteTotalTimeoutConstant = 1000;
            SetCommTimeouts(read_.get(), &t);
            SetCommTimeouts(write_.get(), &t);
        }
        RequestStatus();
        BYTE answer[10];
        DWORD got = 0;
        ReceiveBytes(answer, sizeof answer, &got);
        // An answer of 9 or 10 bytes exchanges the pipes; 8 or fewer, or none, leaves them as they
        // are.
        if (got > 8) std::swap(read_, write_);
        ORV_DEBUG(L"USB port opened.\n");
        return TRUE;
    }
    BOOL CheckPrinter() override {
        RequestStatus();
        BYTE answer[10];
        DWORD got = 0;
        ReceiveBytes(answer, sizeof answer, &got);
        // One byte is enough, as its value is not looked at. A silent printer costs the full read
        // time-out.
        return got >= 1;
    }
    void ClosePrinterPort() override {
        BYTE zeros[256] = {};
        DWORD put = 0;
        // Has to come before the handles are reset; the result is ignored, as the port closes
        // either way.
        if (write_) SendBytes(zeros, sizeof zeros, &put);
        if (!read_ && !write_) return;
        if (read_) {
            ORV_DEBUG(L"Closing hRead...\n");
            read_.reset();
        }
        if (write_) {
            ORV_DEBUG(L"Closing hWrite...\n");
            write_.reset();
        }
        ORV_DEBUG(L"USB port closed.\n");
    }
    BOOL AbortLabel() override {
        BYTE packet[kAbortPacketBytes];
        AbortPacket(packet, AbortEndByte(s_));
        DWORD put = 0;
        return WriteFile(write_.get(), packet, sizeof packet, &put, nullptr);
    }
    // TRUE means only that the request was written. The answer stays in the pipe until
    // ReceiveBytes fetches it.
    BOOL RequestStatus() override {
        DWORD put = 0;
        return SendBytes(kStatusRequest, 3, &put);
    }
    void OnBufferEmpty() override {}
    int RequestReceipt() override { return kNoReceipt; }

private:
    // The support library reports a missing pipe as NULL or INVALID_HANDLE_VALUE.
    static HANDLE Pipe(HANDLE h) { return h ? h : INVALID_HANDLE_VALUE; }

    PortSettings s_;
    orv::UniqueFile read_, write_;
};

}  // namespace

std::unique_ptr<PrinterInterface> CreateUsbInterface(const PortSettings& s) {
    return std::make_unique<UsbInterface>(s);
}
