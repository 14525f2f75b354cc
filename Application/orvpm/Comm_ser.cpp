// Serial and parallel ports.
#include "Orvpm.h"
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

const BYTE kStatusRequest[3] = {0x01, 0x00, 0x00};

void AbortPacket(BYTE* packet, BYTE end) {
    memset(packet, 0, 104);
    packet[103] = end;
}

class SerialInterface : public PrinterInterface {
public:
    explicit SerialInterface(const PortSettings& s) : s_(s), port_(INVALID_HANDLE_VALUE), fifo_(0) {
        ORV_DEBUG(L"SerialInterface constructing\n");
        memset(&saved_, 0, sizeof saved_);
        ORV_DEBUG(L"SerialInterface constructed\n");
    }
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        return WriteFile(port_, buffer, count, written, nullptr);
    }
    BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) override {
        *read = 0;
        return ReadFile(port_, buffer, count, read, nullptr);
    }
    BOOL OpenORV(DWORD* error) override {
        if (port_ != INVALID_HANDLE_VALUE) return TRUE;
        *error = 0;
        ORV_DEBUG(L"SerialInterface::OpenORV\n");
        if (s_.portType == 1 && s_.model == 8) SetSerialFifo(s_.port, 0, &fifo_);
        wchar_t path[140];
        _snwprintf(path, 140, L"\\\\.\\%s", s_.port);
        port_ =
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            return FALSE;
        }
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        BOOL ok = GetCommState(port_, &dcb);
        if (ok) {
            saved_ = dcb;
            dcb.BaudRate = (DWORD)s_.speed;
            dcb.ByteSize = 8;
            dcb.Parity = NOPARITY;
            dcb.StopBits = ONESTOPBIT;
            dcb.fBinary = TRUE;
            dcb.fParity = FALSE;
            dcb.fOutxCtsFlow = (s_.handshake & 1) ? TRUE : FALSE;
            dcb.fOutX = s_.handshake == 0 ? TRUE : FALSE;
            dcb.fOutxDsrFlow = FALSE;
            dcb.fDtrControl = DTR_CONTROL_DISABLE;
            dcb.fRtsControl = RTS_CONTROL_DISABLE;
            dcb.fInX = FALSE;
            COMMTIMEOUTS t = {};
            t.ReadTotalTimeoutConstant = 10;
            t.WriteTotalTimeoutMultiplier = 5;
            t.WriteTotalTimeoutConstant = 3000;
            ok = SetCommTimeouts(port_, &t) && SetCommMask(port_, EV_RXCHAR | EV_TXEMPTY) &&
                 PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) &&
                 SetCommState(port_, &dcb);
        }
        if (!ok) {
            *error = GetLastError();
            CloseHandle(port_);
            port_ = INVALID_HANDLE_VALUE;
            return FALSE;
        }
        return TRUE;
    }
    BOOL CheckPrinter() override { return CheckSerialPrinter(port_, s_.speed, s_.model); }
    void ClosePrinterPort() override {
        if (port_ == INVALID_HANDLE_VALUE) return;
        if (saved_.DCBlength) SetCommState(port_, &saved_);
        CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        ORV_DEBUG(L"COM port closed.\n");
        if (fifo_) SetSerialFifo(s_.port, -1, &fifo_);
    }
    BOOL AbortLabel() override {
        DCB keep = {}, dcb = {};
        keep.DCBlength = dcb.DCBlength = sizeof(DCB);
        GetCommState(port_, &keep);
        dcb = keep;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutX = FALSE;
        PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        SetCommState(port_, &dcb);
        BYTE packet[104];
        AbortPacket(packet, (s_.errorStatus && *s_.errorStatus == 0x01) ? 0x0F : 0x0C);
        DWORD put = 0;
        BOOL ok = WriteFile(port_, packet, sizeof packet, &put, nullptr);
        SetCommState(port_, &keep);
        return ok;
    }
    BOOL RequestStatus() override {
        ORV_DEBUG(L"Requesting status\n");
        DWORD put = 0;
        return WriteFile(port_, kStatusRequest, 3, &put, nullptr);
    }
    void OnBufferEmpty() override {}

private:
    PortSettings s_;
    HANDLE port_;
    DWORD fifo_;
    DCB saved_;
};

class ParallelInterface : public PrinterInterface {
public:
    explicit ParallelInterface(const PortSettings& s) : s_(s), port_(INVALID_HANDLE_VALUE) {
        ORV_DEBUG(L"ParallelInterface constructing\n");
        ORV_DEBUG(L"ParallelInterface constructed\n");
    }
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        return WriteFile(port_, buffer, count, written, nullptr);
    }
    BOOL ReceiveBytes(void*, DWORD, DWORD*) override { return FALSE; }
    BOOL OpenORV(DWORD* error) override {
        ORV_DEBUG(L"ParallelInterface::OpenORV\n");
        wchar_t path[140];
        _snwprintf(path, 140, L"\\\\.\\%s", s_.port);
        port_ =
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            // A parallel port may be a write-only device or file.
            port_ = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        *error = port_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        return port_ != INVALID_HANDLE_VALUE;
    }
    BOOL CheckPrinter() override { return TRUE; }
    void ClosePrinterPort() override {
        if (port_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        ORV_DEBUG(L"LPT port closed.\n");
    }
    BOOL AbortLabel() override {
        BYTE packet[104];
        AbortPacket(packet, 0x00);
        DWORD put = 0;
        return WriteFile(port_, packet, sizeof packet, &put, nullptr);
    }
    BOOL RequestStatus() override { return TRUE; }
    void OnBufferEmpty() override {}

private:
    PortSettings s_;
    HANDLE port_;
};

}  // namespace

PrinterInterface* CreateSerialInterface(const PortSettings& s) { return new SerialInterface(s); }
PrinterInterface* CreateParallelInterface(const PortSettings& s) { return new ParallelInterface(s); }

// FIFO of the on-board COM1 to COM4, switched off for model 8 while it prints.
BOOL SetSerialFifo(const wchar_t* port, int mode, DWORD* saved) {
    if (!port || wcslen(port) != 4 || _wcsnicmp(port, L"COM", 3) != 0 || port[3] < L'1' || port[3] > L'4') return FALSE;
    wchar_t key[96];
    _snwprintf(key, 96, L"SYSTEM\\ControlSet001\\Services\\Serial\\Parameters\\Serial%d", port[3] - L'1');
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL ok = FALSE;
    if (mode == 0 || mode == 1) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(h, L"ForceFifoEnable", nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS)
            value = (DWORD)-1;
        *saved = value;
        DWORD set = (DWORD)mode;
        ok = RegSetValueExW(h, L"ForceFifoEnable", 0, REG_DWORD, (BYTE*)&set, sizeof set) == ERROR_SUCCESS;
    } else if (mode == -1) {
        DWORD value = *saved;
        ok = RegSetValueExW(h, L"ForceFifoEnable", 0, REG_DWORD, (BYTE*)&value, sizeof value) == ERROR_SUCCESS;
    }
    RegCloseKey(h);
    return ok;
}
