// The printer's USB pipes, found and opened by the support library.
#include "Orvpm.h"
#include <string.h>

namespace {

const BYTE kStatusRequest[3] = {0x01, 0x00, 0x00};

class UsbInterface : public PrinterInterface {
public:
    explicit UsbInterface(const PortSettings& s) : s_(s), read_(nullptr), write_(nullptr) {
        ORV_DEBUG(L"UsbInterface constructing\n");
        USBInitAPI(1);
        ORV_DEBUG(L"UsbInterface constructed\n");
    }
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        BOOL ok = WriteFile(write_, buffer, count, written, nullptr);
        if (*written < count)
            ORV_DEBUG(L"%d/%d bytes sent to USB (%d)\n", (int)*written, (int)count, (int)GetLastError());
        else
            ORV_DEBUG(L"%d/%d bytes sent to USB\n", (int)*written, (int)count);
        return ok;
    }
    BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) override {
        *read = 0;
        BOOL ok = ReadFile(read_, buffer, count, read, nullptr);
        ORV_DEBUG(L"Result = %d, lpBytesRead = %d, LastError = %d\n", ok, (int)*read, (int)GetLastError());
        return ok;
    }
    BOOL OpenORV(DWORD* error) override {
        *error = 0;
        if (!write_) {
            write_ = USBOpenOutPipe();
            if (!write_ || write_ == INVALID_HANDLE_VALUE) {
                write_ = nullptr;
                ORV_ERROR(L"USB output open failed\n");
                return FALSE;
            }
        }
        if (!read_) {
            read_ = USBOpenInPipe();
            if (!read_ || read_ == INVALID_HANDLE_VALUE) {
                read_ = nullptr;
                ORV_ERROR(L"USB input open failed\n");
                return FALSE;
            }
            COMMTIMEOUTS t = {};
            t.ReadTotalTimeoutMultiplier = 50;
            t.ReadTotalTimeoutConstant = 50;
            t.WriteTotalTimeoutConstant = 1000;
            SetCommTimeouts(read_, &t);
            SetCommTimeouts(write_, &t);
        }
        RequestStatus();
        BYTE answer[10];
        DWORD got = 0;
        ReceiveBytes(answer, sizeof answer, &got);
        if (got > 8) {
            HANDLE h = read_;
            read_ = write_;
            write_ = h;
        }
        ORV_DEBUG(L"USB port opened.\n");
        return TRUE;
    }
    BOOL CheckPrinter() override {
        RequestStatus();
        BYTE answer[10];
        DWORD got = 0;
        ReceiveBytes(answer, sizeof answer, &got);
        return got >= 1;
    }
    void ClosePrinterPort() override {
        BYTE zeros[256] = {};
        DWORD put = 0;
        if (write_) SendBytes(zeros, sizeof zeros, &put);
        if (read_) {
            ORV_DEBUG(L"Closing hRead...\n");
            CloseHandle(read_);
            read_ = nullptr;
        }
        if (write_) {
            ORV_DEBUG(L"Closing hWrite...\n");
            CloseHandle(write_);
            write_ = nullptr;
        }
        ORV_DEBUG(L"USB port closed.\n");
    }
    BOOL AbortLabel() override {
        BYTE packet[104] = {};
        packet[103] = (s_.errorStatus && *s_.errorStatus == 0x01) ? 0x0F : 0x0C;
        DWORD put = 0;
        return WriteFile(write_, packet, sizeof packet, &put, nullptr);
    }
    BOOL RequestStatus() override {
        DWORD put = 0;
        return SendBytes(kStatusRequest, 3, &put);
    }
    void OnBufferEmpty() override {}

private:
    PortSettings s_;
    HANDLE read_, write_;
};

}  // namespace

PrinterInterface* CreateUsbInterface(const PortSettings& s) { return new UsbInterface(s); }
