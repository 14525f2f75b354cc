// Printer detection on serial ports and USB.
#include "OrvInternal.h"
#include "OrvSerial.h"

#include <stdio.h>
#include <utility>

namespace {

// The order matters: TestPort reports index + 1 as the BAUDRATE, so 38400 at index 2 gives 3. Its
// loop also counts to a literal 5, which must match the length.
const int kSpeeds[] = {9600, 19200, 38400, 57600, 115200};

// Answer to the model query -> model; 0 for every code not in the table.
int ModelFromCode(BYTE code) {
    // 0xEA has no case and gives 0, as does the 0 that TestComm returns for silence.
    switch (code) {
        case 0xE4: return ORV_MODEL_A2;
        case 0xE5: return ORV_MODEL_B2;
        case 0xE6: return ORV_MODEL_A1;
        case 0xE7: return ORV_MODEL_B1;
        case 0xE8: return ORV_MODEL_C1;
        case 0xE9: return ORV_MODEL_C2;
        case 0xEB: return ORV_MODEL_C3;
        case 0xEC: return ORV_MODEL_C4;
        case 0xED: return ORV_MODEL_C5;
        default: return 0;
    }
}

// Starts from the port's current state, so settings other than speed and 8N1 framing stay as
// CreateCommHandle left them.
bool SetSpeed(HANDLE port, int baud) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = (DWORD)baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return SetCommState(port, &dcb) != FALSE;
}

// With no interval timeout, a read ends only when the buffer is full or readTotal ms have passed,
// so a short reply costs the full wait. Writes get writePerByte ms for each byte: 32 bytes at 2 ms
// make 64 ms.
bool SetTimeouts(HANDLE port, DWORD readTotal, DWORD writePerByte) {
    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = 0;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = readTotal;
    t.WriteTotalTimeoutMultiplier = writePerByte;
    t.WriteTotalTimeoutConstant = 0;
    return SetCommTimeouts(port, &t) != FALSE;
}

// Ends pending transfers and empties both buffers, so that stale bytes are not taken for a reply.
const DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Sharing violations are how Wine reports a COM port that another handle
// holds; Windows says access denied. Both mean "in use".
int OpenFailure(DWORD err) {
    // TestPort and DirectComm return these codes to their callers, and LogOpenFailure picks its
    // text by them.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return -1;
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) return -2;
    return -3;
}

void LogOpenFailure(const wchar_t* who, int comNumber, int code, DWORD err) {
    if (code == -1)
        ORV_INFO(L"%s: COM%d not found\n", who, comNumber);
    else if (code == -2)
        ORV_INFO(L"%s: COM%d access denied\n", who, comNumber);
    else
        ORV_INFO(L"%s: COM%d not available (error=%d)\n", who, comNumber, (int)err);
}

// Reads what a USB pipe has, waiting up to timeoutMs for the first byte.
// A named pipe (a test's stand-in) would block in ReadFile: poll it instead.
DWORD ReadPipe(HANDLE h, BYTE* buf, DWORD size, DWORD timeoutMs) {
    // Returns 0 for a failed read as well as for silence.
    DWORD got = 0;
    if (GetFileType(h) == FILE_TYPE_PIPE) {
        DWORD avail = 0, waited = 0;
        for (;;) {
            if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return 0;
            // Data is tested before the time, so even a timeout of 0 gets one look at the pipe.
            if (avail || waited >= timeoutMs) break;
            Sleep(5);
            waited += 5;
        }
        if (!avail) return 0;
        // Asks for no more than is already there, so the read does not wait for further bytes.
        if (!ReadFile(h, buf, avail < size ? avail : size, &got, nullptr)) return 0;
        return got;
    }
    // timeoutMs plays no part here; the timeouts that TestUsbPort set on the handle apply.
    if (!ReadFile(h, buf, size, &got, nullptr)) return 0;
    return got;
}

// A short write counts as a failure too.
[[nodiscard]] bool WritePipe(HANDLE h, const BYTE* data, DWORD n) {
    DWORD written = 0;
    const bool ok = WriteFile(h, data, n, &written, nullptr) && written == n;
    ORV_DEBUG(L"%d bytes written.\n", (int)written);
    return ok;
}

// Two model queries; the second read's bytes are the answer.
DWORD UsbExchange(HANDLE out, HANDLE in, BYTE* answer) {
    static const BYTE query[4] = {0x00, 0x12, 0x00, 0x12};
    BYTE first[10];
    // A query that did not go out has no answer: what the pipe holds is not one.
    if (!WritePipe(out, query, sizeof query)) return 0;
    Sleep(50);
    // This reply is read only to empty the pipe and is then dropped. The wait is 50 + 50 * 10 =
    // 550 ms, the same as the timeouts set in TestUsbPort allow for 10 bytes.
    ReadPipe(in, first, sizeof first, 50 + 50 * sizeof first);
    Sleep(50);
    if (!WritePipe(out, query, sizeof query)) return 0;
    Sleep(50);
    return ReadPipe(in, answer, 10, 50 + 50 * 10);
}

int TestUsbPort() {
    orv::UniqueFile out(USBOpenOutPipe());
    // The in pipe is opened only after the out pipe, so testing in alone covers both failures.
    orv::UniqueFile in(out ? USBOpenInPipe() : INVALID_HANDLE_VALUE);
    if (!in) {
        ORV_INFO(L"TestPort: no USB printer found\n");
        return 0;
    }
    COMMTIMEOUTS t = {};
    t.ReadTotalTimeoutConstant = 50;
    t.ReadTotalTimeoutMultiplier = 50;
    SetCommTimeouts(in.get(), &t);  // USB pipes only; a failure changes nothing

    BYTE answer[10] = {};
    DWORD n = UsbExchange(out.get(), in.get(), answer);
    if (n > 8) {
        // A board that answers this way has its two pipes exchanged.
        ORV_DEBUG(L"TestUSBPort failed -- swapping USB I/O handles...\n");
        // Ownership moves along with the handles, so each is still closed once.
        std::swap(out, in);
        static const BYTE reset[3] = {0x00, 0x00, 0x0F};
        if (WritePipe(out.get(), reset, sizeof reset)) {
            ORV_DEBUG(L"CMD_RESET sent.\n");
            Sleep(1000);
            n = UsbExchange(out.get(), in.get(), answer);
        } else {
            // Drops the count of the first exchange, so its bytes are not read as a model.
            n = 0;
        }
    }
    int model = 0;
    // The code is the second byte when at least two came, otherwise the only one: 00 E4 and a lone
    // E4 both give ORV_MODEL_A2.
    if (n >= 1) model = ModelFromCode(n >= 2 ? answer[1] : answer[0]);
    if (n >= 1)
        ORV_INFO(L"TestPort: USB printer answered 0x%02X, model %d\n", n >= 2 ? answer[1] : answer[0], model);
    else
        ORV_INFO(L"TestPort: nothing answered on USB\n");
    return model;
}

}  // namespace

// Opens the port without sharing and sets it to 9600 baud. The caller owns the handle; failure
// gives NULL, not INVALID_HANDLE_VALUE, with the system error in lastError.
HANDLE ORVAPI CreateCommHandle(int comNumber, int* lastError) {
    if (lastError) *lastError = 0;
    wchar_t name[32];
    // The device namespace form also reaches ports numbered 10 and above.
    swprintf(name, 32, L"\\\\.\\COM%d", comNumber);
    orv::UniqueFile h(
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        if (lastError) *lastError = (int)GetLastError();
        return NULL;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    BOOL ok = GetCommState(h.get(), &dcb);
    if (ok) {
        orv::PlainSerialLine(&dcb, CBR_9600);
        ok = SetCommState(h.get(), &dcb);
    }
    if (!ok) {
        // Taken before the handle is closed, since closing may change the last error.
        DWORD err = GetLastError();
        h.reset();
        if (lastError) *lastError = (int)(err ? err : ERROR_GEN_FAILURE);
        return NULL;
    }
    return h.release();
}

// Sends one command and returns the last byte of the reply. 0 stands for a bad handle, a failed
// read, silence or a reply that ends in 0. A baud of 0 or less leaves speed and timeouts as they
// are.
BYTE ORVAPI TestComm(HANDLE port, UINT command, int baud, int comNumber) {
    if (!port || port == INVALID_HANDLE_VALUE) return 0;
    if (baud > 0) {
        PurgeComm(port, kPurgeAll);
        SetSpeed(port, baud);
        // Purged again because bytes may have come in while the speed was changing.
        PurgeComm(port, kPurgeAll);
        SetTimeouts(port, 50, 2);
    }
    // The command goes into bytes 2 to 5, highest byte first, and the rest stays 0: 0xA5 puts A5
    // in byte 5 only.
    BYTE packet[32] = {};
    packet[2] = (BYTE)(command >> 24);
    packet[3] = (BYTE)(command >> 16);
    packet[4] = (BYTE)(command >> 8);
    packet[5] = (BYTE)command;
    DWORD written = 0;
    WriteFile(port, packet, sizeof packet, &written, nullptr);
    Sleep(50);
    BYTE reply[32];
    DWORD got = 0;
    if (!ReadFile(port, reply, sizeof reply, &got, nullptr)) got = 0;
    ORV_DEBUG(L"dwRead = %d\n", (int)got);
    if (got) {
        ORV_DEBUG(L"Testing COM%d at %d baud (nCmd=0x%08X): result = 0x%02X\n", comNumber, baud, command,
                  reply[got - 1]);
        return reply[got - 1];
    }
    ORV_DEBUG(L"Testing COM%d at %d baud (nCmd=0x%02X): result = NONE\n", comNumber, baud, command);
    return 0;
}

// Ports from 100 up mean USB, where flags are ignored and baud stays BAUDRATE_NONE. On a COM port,
// bit 1 of flags tries the old models and bit 2 the current ones. A negative result is an open
// failure; 0 means no known model.
int ORVAPI TestPort(int port, int flags, BAUDRATE* baud) {
    if (baud) *baud = BAUDRATE_NONE;
    if (port >= 100) return TestUsbPort();

    int err = 0;
    orv::UniqueKernel comm(CreateCommHandle(port, &err));  // NULL on failure
    if (!comm) {
        int code = OpenFailure((DWORD)err);
        LogOpenFailure(L"TestPort", port, code, (DWORD)err);
        return code;
    }
    HANDLE h = comm.get();
    int model = 0;
    int found = 0;  // BAUDRATE of a current model's answer
    bool oldModel = false;
    if (flags & 1) {
        if (TestComm(h, 0x88, 9600, port) == 0x77) {
            model = (TestComm(h, 2, 9600, port) & 0x10) ? ORV_MODEL_D2 : ORV_MODEL_D3;
            oldModel = true;
        } else {
            BYTE a = TestComm(h, 1, 19200, port);
            if (a >= 0x20 && a <= 0x2F) {
                model = ORV_MODEL_D1;
                oldModel = true;
            }
        }
    }
    // An old model that has answered is not probed again at the other speeds.
    if ((flags & 2) && !oldModel) {
        for (int i = 0; i < 5 && !found; ++i) {
            if (TestComm(h, 0xA5, kSpeeds[i], port) == 0xC9) {
                found = i + 1;
                // Takes the printer back to 9600 for the model query.
                if (kSpeeds[i] != 9600) TestComm(h, 3, kSpeeds[i], port);
            }
        }
        if (found) {
            // found stays set even if this code is unknown, so the caller can get a speed together
            // with model 0.
            BYTE code = TestComm(h, 0x12, 9600, port);
            ORV_INFO(L"Detected printer model 0x%02X\n", code);
            ORV_INFO(L"CMD_MODEL response = 0x%02x\n", code);
            model = ModelFromCode(code);
            if (model == ORV_MODEL_C5) {
                ORV_INFO(L"Checking firmware version...\n");
                TestComm(h, 2, 9600, port);
            }
        }
    }
    comm.reset();
    if (oldModel)
        ORV_INFO(L"TestPort: COM%d old model %d found\n", port, model);
    else if (found)
        ORV_INFO(L"TestPort: COM%d answered at %d baud, model %d\n", port, kSpeeds[found - 1], model);
    else
        ORV_INFO(L"TestPort: COM%d nothing answered\n", port);
    // This is 0 for an old model too, as only the speed loop sets found.
    if (baud) *baud = (BAUDRATE)found;
    return model;
}

// cbRead holds the buffer size on entry and the bytes received on return. A result of 0 says only
// that the port was opened; the caller learns from *cbRead whether anything came back.
int ORVAPI DirectComm(int comNumber, int baud, DWORD cbWrite, BYTE* writeBuf, DWORD* cbRead, BYTE* readBuf) {
    int err = 0;
    orv::UniqueKernel port(CreateCommHandle(comNumber, &err));  // NULL on failure
    if (!port) {
        int code = OpenFailure((DWORD)err);
        LogOpenFailure(L"DirectComm", comNumber, code, (DWORD)err);
        if (cbRead) *cbRead = 0;
        return code;
    }
    HANDLE h = port.get();
    PurgeComm(h, kPurgeAll);
    SetSpeed(h, baud);
    PurgeComm(h, kPurgeAll);
    SetTimeouts(h, 100, 2);
    DWORD written = 0;
    if (cbWrite && writeBuf) WriteFile(h, writeBuf, cbWrite, &written, nullptr);
    Sleep(10);
    DWORD got = 0;
    // Waits up to 100 ms for the full *cbRead bytes; a shorter reply is returned when that time is
    // over.
    if (cbRead && *cbRead && readBuf) {
        if (!ReadFile(h, readBuf, *cbRead, &got, nullptr)) got = 0;
    }
    if (cbRead) *cbRead = got;
    return 0;
}
