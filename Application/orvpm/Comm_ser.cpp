// Serial and parallel ports.
#include "Orvpm.h"
#include "OrvSerial.h"
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

// Opens a port as the device it names ("\\.\COM12").
HANDLE OpenDevice(const wchar_t* port, DWORD access) {
    // The prefix is needed for COM10 and above, which cannot be opened by their bare names.
    // _snwprintf writes no closing zero when the text fills the buffer, so the last place is set
    // by hand.
    wchar_t path[140];
    _snwprintf(path, 140, L"\\\\.\\%s", port);
    path[139] = 0;
    // Share mode 0 keeps other programs off the port while it is open. Without the overlapped
    // flag, reads and writes block until they are done or time out.
    return CreateFileW(path, access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A COM port held open for a job. OpenORV saves the line settings it finds and sets its own, and
// ClosePrinterPort puts the saved ones back. A set port_ means the port is open and fully
// configured, since a failed set-up closes it again.
class SerialInterface : public PrinterInterface {
public:
    explicit SerialInterface(const PortSettings& s) : s_(s), fifo_(0) {
        ORV_DEBUG(L"SerialInterface constructing\n");
        // A DCBlength of 0 tells ClosePrinterPort that no settings were saved.
        memset(&saved_, 0, sizeof saved_);
        ORV_DEBUG(L"SerialInterface constructed\n");
    }
    // A port still open is given back as it was found.
    ~SerialInterface() override { ClosePrinterPort(); }
    // A write that times out still returns TRUE, with fewer bytes in *written, so the caller has
    // to compare the counts. OpenORV allows 3000 ms plus 5 ms a byte: 8000 ms for 1000 bytes.
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        return WriteFile(port_.get(), buffer, count, written, nullptr);
    }
    // Waits 10 ms at most; a silent printer gives TRUE with 0 bytes read.
    BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) override {
        *read = 0;
        return ReadFile(port_.get(), buffer, count, read, nullptr);
    }
    BOOL OpenORV(DWORD* error) override {
        if (port_) return TRUE;
        *error = 0;
        ORV_DEBUG(L"SerialInterface::OpenORV\n");
        if (s_.portType == PORT_COM && s_.model == ORV_MODEL_X) SetSerialFifo(s_.port, FIFO_OFF, &fifo_);
        port_.reset(OpenDevice(s_.port, GENERIC_READ | GENERIC_WRITE));
        if (!port_) {
            *error = GetLastError();
            return FALSE;
        }
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        BOOL ok = GetCommState(port_.get(), &dcb);
        if (ok) {
            // Copied before PlainSerialLine changes dcb, or the port's own settings would be lost.
            saved_ = dcb;
            orv::PlainSerialLine(&dcb, (DWORD)s_.speed);
            // Handshake 0 means XON/XOFF on output, and an odd value means CTS. So 1 gives CTS
            // alone, and 2 gives neither.
            dcb.fOutxCtsFlow = (s_.handshake & 1) ? TRUE : FALSE;
            dcb.fOutX = s_.handshake == 0 ? TRUE : FALSE;
            COMMTIMEOUTS t = {};
            t.ReadTotalTimeoutConstant = 10;
            t.WriteTotalTimeoutMultiplier = 5;
            t.WriteTotalTimeoutConstant = 3000;
            // The chain stops at the first call that fails, so the error read below belongs to
            // that call. Old bytes are purged before the new speed is set.
            ok = SetCommTimeouts(port_.get(), &t) && SetCommMask(port_.get(), EV_RXCHAR | EV_TXEMPTY) &&
                 PurgeComm(port_.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) &&
                 SetCommState(port_.get(), &dcb);
        }
        if (!ok) {
            *error = GetLastError();
            // Closed after the error was read, as closing can change it. With port_ empty, the
            // next OpenORV starts afresh instead of taking the port as ready.
            port_.reset();
            return FALSE;
        }
        return TRUE;
    }
    // May change the port's speed while searching; on success the port is at s_.speed.
    BOOL CheckPrinter() override { return CheckSerialPrinter(port_.get(), s_.speed, s_.model); }
    void ClosePrinterPort() override {
        if (!port_) return;
        // The spooler closes once the printer has what was sent, or gave up
        // on it: what is still unsent goes before the old settings come back,
        // which would garble it (another speed).
        PurgeComm(port_.get(), PURGE_TXABORT | PURGE_TXCLEAR);
        if (saved_.DCBlength) SetCommState(port_.get(), &saved_);
        port_.reset();
        ORV_DEBUG(L"COM port closed.\n");
        // fifo_ holds the registry value that SetSerialFifo found before the port was opened. It
        // is cleared below so that a later close does not write it again.
        if (fifo_) SetSerialFifo(s_.port, FIFO_RESTORE, &fifo_);
        fifo_ = 0;
    }
    // Drops what is queued and sends the abort packet with flow control off: a printer that holds
    // CTS down or has sent XOFF would otherwise block the packet. The former settings come back
    // whether or not the write worked, and the result is that of the write alone.
    BOOL AbortLabel() override {
        DCB keep = {}, dcb = {};
        keep.DCBlength = dcb.DCBlength = sizeof(DCB);
        GetCommState(port_.get(), &keep);
        dcb = keep;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutX = FALSE;
        PurgeComm(port_.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        SetCommState(port_.get(), &dcb);
        BYTE packet[kAbortPacketBytes];
        AbortPacket(packet, AbortEndByte(s_));
        DWORD put = 0;
        BOOL ok = WriteFile(port_.get(), packet, sizeof packet, &put, nullptr);
        SetCommState(port_.get(), &keep);
        return ok;
    }
    // Only sends the request; the answer has to be fetched with ReceiveBytes.
    BOOL RequestStatus() override {
        ORV_DEBUG(L"Requesting status\n");
        DWORD put = 0;
        return WriteFile(port_.get(), kStatusRequest, 3, &put, nullptr);
    }
    void OnBufferEmpty() override {}
    // Sends the same five bytes as ProbeComm but does not wait: it returns the answer byte the
    // caller should look for in what the printer sends, which depends on the model.
    int RequestReceipt() override {
        const bool old = s_.model < ORV_MODEL_X;
        const BYTE probe[kProbeBytes] = {0x00, 0x00, old ? kProbeOld : kProbe, 0x00, 0x00};
        DWORD put = 0;
        WriteFile(port_.get(), probe, kProbeBytes, &put, nullptr);
        // Asked once the command byte went: the zeros around it are padding.
        if (put < 3) return kReceiptNotSent;
        return old ? kProbeOldAnswer : kProbeAnswer;
    }

private:
    PortSettings s_;
    orv::UniqueFile port_;
    DWORD fifo_;
    DCB saved_;
};

// A parallel port or a file in its place. It is treated as one-way: data and abort packets go out,
// ReceiveBytes fails, and the checks report success without asking the printer.
class ParallelInterface : public PrinterInterface {
public:
    explicit ParallelInterface(const PortSettings& s) : s_(s) {
        ORV_DEBUG(L"ParallelInterface constructing\n");
        ORV_DEBUG(L"ParallelInterface constructed\n");
    }
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        return WriteFile(port_.get(), buffer, count, written, nullptr);
    }
    BOOL ReceiveBytes(void*, DWORD, DWORD*) override { return FALSE; }
    BOOL OpenORV(DWORD* error) override {
        ORV_DEBUG(L"ParallelInterface::OpenORV\n");
        // Read and write access is tried first; if both attempts fail, *error is that of the
        // write-only one.
        port_.reset(OpenDevice(s_.port, GENERIC_READ | GENERIC_WRITE));
        // A parallel port may be a write-only device or file.
        if (!port_) port_.reset(OpenDevice(s_.port, GENERIC_WRITE));
        *error = port_ ? 0 : GetLastError();
        return port_ ? TRUE : FALSE;
    }
    BOOL CheckPrinter() override { return TRUE; }
    void ClosePrinterPort() override {
        if (!port_) return;
        port_.reset();
        ORV_DEBUG(L"LPT port closed.\n");
    }
    BOOL AbortLabel() override {
        BYTE packet[kAbortPacketBytes];
        AbortPacket(packet, 0x00);
        DWORD put = 0;
        return WriteFile(port_.get(), packet, sizeof packet, &put, nullptr);
    }
    BOOL RequestStatus() override { return TRUE; }
    void OnBufferEmpty() override {}
    int RequestReceipt() override { return kNoReceipt; }

private:
    PortSettings s_;
    orv::UniqueFile port_;
};

}  // namespace

// Nothing is opened yet: the port is touched first in OpenORV.
std::unique_ptr<PrinterInterface> CreateSerialInterface(const PortSettings& s) {
    return std::make_unique<SerialInterface>(s);
}
std::unique_ptr<PrinterInterface> CreateParallelInterface(const PortSettings& s) {
    return std::make_unique<ParallelInterface>(s);
}

// FIFO of the on-board COM1 to COM4, switched off for model 8 while it prints.
BOOL SetSerialFifo(const wchar_t* port, int mode, DWORD* saved) {
    // The length is tested first, so port[3] exists when it is read. "COM12" has five characters
    // and is refused.
    if (!port || wcslen(port) != 4 || _wcsnicmp(port, L"COM", 3) != 0 || port[3] < L'1' || port[3] > L'4') return FALSE;
    wchar_t key[96];
    // The key counts from 0: COM1 is Serial0 and COM3 is Serial2.
    _snwprintf(key, 96, L"SYSTEM\\ControlSet001\\Services\\Serial\\Parameters\\Serial%d", port[3] - L'1');
    orv::UniqueRegKey h;
    // Writing under this root normally needs administrator rights; without them the result is
    // FALSE, which OpenORV ignores, and it prints all the same.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, h.put(), nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL ok = FALSE;
    // Setting a mode fills *saved with the value found, and FIFO_RESTORE reads it back from there,
    // so the caller must keep it in between. Any other mode changes nothing and returns FALSE.
    if (mode == FIFO_OFF || mode == FIFO_ON) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(h.get(), L"ForceFifoEnable", nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS)
            value = (DWORD)-1;
        *saved = value;
        // The mode constants are themselves the values written to the registry.
        DWORD set = (DWORD)mode;
        ok = RegSetValueExW(h.get(), L"ForceFifoEnable", 0, REG_DWORD, (BYTE*)&set, sizeof set) == ERROR_SUCCESS;
    } else if (mode == FIFO_RESTORE) {
        DWORD value = *saved;
        ok = RegSetValueExW(h.get(), L"ForceFifoEnable", 0, REG_DWORD, (BYTE*)&value, sizeof value) == ERROR_SUCCESS;
    }
    return ok;
}
