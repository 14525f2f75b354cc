// ORVPRINT.DLL: the print module of the label printing API. It converts the
// label bitmap into the printer command stream (the designer's converter) and
// sends it, once per copy, to a serial, parallel or USB printer or to a
// printer of the Windows spooler.
#include "orvapi42.h"
#include "orvutil.h"
#include "OrvHandle.h"
#include "OrvSerial.h"
#include "PrintBitmap.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

enum PortKind { kSerial, kParallel, kUsb, kSpooler, kUnknown };

PortKind KindOf(const char* port) {
    if (_strnicmp(port, "COM", 3) == 0) return kSerial;
    if (_strnicmp(port, "LPT", 3) == 0) return kParallel;
    if (_strnicmp(port, "USB", 3) == 0) return kUsb;
    if (port[0] == '\\' && port[1] == '\\') return kSpooler;
    return kUnknown;
}

// The number of "COM<n>" / "LPT<n>"; 0 when there is none.
int PortNumber(const char* port) {
    const char* digits = port + 3;
    if (*digits < '1' || *digits > '9') return 0;
    char* end = nullptr;
    long n = strtol(digits, &end, 10);
    if (*end == ':') ++end;
    return *end == 0 && n > 0 && n < 256 ? (int)n : 0;
}

// Speeds by the configuration's speed index (PS_SPEED_*).
const int kBauds[] = {9600, 19200, 38400, 57600, 115200};
const int kSpeedCount = (int)(sizeof kBauds / sizeof kBauds[0]);

// Port names compare without case and without a final colon.
bool SamePort(const wchar_t* a, const wchar_t* b) {
    std::wstring x = a, y = b;
    for (std::wstring* s : {&x, &y})
        if (!s->empty() && s->back() == L':') s->pop_back();
    return _wcsicmp(x.c_str(), y.c_str()) == 0;
}

int CALLBACK CollectName(PRINTER_SETUP* setup, LPARAM names) {
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(setup->szPrinterName);
    return 1;
}

// The speed index the configuration records for the printer: an installed
// printer of this model on this port, the default printer first; -1 when
// none is installed there.
int ConfiguredSpeed(int model, const wchar_t* port) {
    std::vector<std::wstring> names;
    wchar_t text[XMLCONFIG_TEXT_CCH];
    if (GetKdiConfigString(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", text) && text[0]) names.push_back(text);
    EnumInstalledPrinters(CollectName, reinterpret_cast<LPARAM>(&names));
    for (const std::wstring& name : names) {
        wchar_t key[ORV_PRINTER_KEY_CCH];
        MakePrinterKey(key, name.c_str());
        int type = 0, speed = -1;
        if (!GetKdiConfigInt(nullptr, key, L"PrinterType", &type) || type != model) continue;
        if (!GetKdiConfigString(nullptr, key, L"Port", text) || !SamePort(text, port)) continue;
        if (GetKdiConfigInt(nullptr, key, L"Speed", &speed) && speed >= 0 && speed < kSpeedCount) return speed;
    }
    return -1;
}

// The speed at which the printer of a port last answered in this process:
// the next job starts there, so that the line's speed does not change under
// bytes of the last job still on their way.
int g_lastBaud[256];

// The speeds at which the printer is asked, in turn: where it last answered,
// the one the configuration records for it, 9600 baud, the model's default.
std::vector<int> SpeedsToTry(int number, int model, const wchar_t* port) {
    std::vector<int> speeds;
    auto add = [&](int baud) {
        if (baud <= 0) return;
        for (int known : speeds)
            if (known == baud) return;
        speeds.push_back(baud);
    };
    add(g_lastBaud[number]);
    const int configured = ConfiguredSpeed(model, port);
    if (configured >= 0) add(kBauds[configured]);
    add(kBauds[PS_SPEED_9600]);
    const int fallback = GetDefaultPrinterSpeed(model);
    if (fallback > 0 && fallback < kSpeedCount) add(kBauds[fallback]);
    return speeds;
}

bool SetBaud(HANDLE port, int baud) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    orv::PlainSerialLine(&dcb, (DWORD)baud);
    return SetCommState(port, &dcb) != FALSE;
}

// The port opened straight at the first speed to try (8 data bits, no
// parity, one stop bit, no handshake), never passing through another.
HANDLE OpenSerial(int number, int baud, DWORD* error) {
    wchar_t name[32];
    _snwprintf(name, 32, L"\\\\.\\COM%d", number);
    name[31] = 0;
    orv::UniqueFile port(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!port || !SetBaud(port.get(), baud)) {
        *error = GetLastError();
        return nullptr;
    }
    return port.release();
}

bool WriteAll(HANDLE h, const uint8_t* data, DWORD size) {
    DWORD put = 0;
    return WriteFile(h, data, size, &put, nullptr) && put == size;
}

// A serial printer answers a status request with one byte; 0x40 marks it,
// 0x2F are its error bits (paper out, jam, offline, error, cover open).
int CheckSerialPrinter(HANDLE port) {
    // Only stale input goes: clearing output could cut off the end of the
    // previous job still on its way to the printer.
    PurgeComm(port, PURGE_RXCLEAR);
    const uint8_t request[3] = {0x01, 0x00, 0x00};
    if (!WriteAll(port, request, sizeof request)) return ORVPRINT_ERR_WRITE;
    uint8_t status = 0;
    DWORD got = 0;
    if (!ReadFile(port, &status, 1, &got, nullptr) || got != 1 || (status & 0xC0) != 0x40) {
        ORV_ERROR(L"The printer on the serial port did not answer (%d bytes, 0x%02X)\n", (int)got, status);
        return ORVPRINT_ERR_NO_ANSWER;
    }
    if (status & 0x2F) {
        ORV_ERROR(L"The printer is not ready (status 0x%02X)\n", status);
        return ORVPRINT_ERR_NOT_READY;
    }
    return 0;
}

int SendSerial(int number, int model, const wchar_t* portName, const uint8_t* data, DWORD size, int copies) {
    const std::vector<int> speeds = SpeedsToTry(number, model, portName);
    DWORD error = 0;
    orv::UniqueKernel port(OpenSerial(number, speeds[0], &error));
    if (!port) {
        ORV_ERROR(L"COM%d did not open (%d)\n", number, (int)error);
        return ORVPRINT_ERR_OPEN;
    }
    // A line that stops taking bytes ends the job instead of holding it.
    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = 0;
    t.ReadTotalTimeoutConstant = 1000;
    t.WriteTotalTimeoutMultiplier = 2;  // 1.04 ms a byte at 9600 baud
    t.WriteTotalTimeoutConstant = 5000;
    SetCommTimeouts(port.get(), &t);
    int rc = ORVPRINT_ERR_NO_ANSWER;
    for (int baud : speeds) {
        if (!SetBaud(port.get(), baud)) continue;
        rc = CheckSerialPrinter(port.get());
        ORV_DEBUG(L"COM%d at %d baud: %d\n", number, baud, rc);
        if (rc != ORVPRINT_ERR_NO_ANSWER) {
            g_lastBaud[number] = baud;
            break;
        }
    }
    if (rc) return rc;
    for (int i = 0; i < copies; ++i)
        if (!WriteAll(port.get(), data, size)) return ORVPRINT_ERR_WRITE;
    FlushFileBuffers(port.get());
    return 0;
}

int SendToHandle(HANDLE h, const uint8_t* data, DWORD size, int copies) {
    for (int i = 0; i < copies; ++i)
        if (!WriteAll(h, data, size)) return ORVPRINT_ERR_WRITE;
    return 0;
}

int SendParallel(int number, const uint8_t* data, DWORD size, int copies) {
    wchar_t name[16];
    _snwprintf(name, 16, L"\\\\.\\LPT%d", number);
    name[15] = 0;
    orv::UniqueFile port(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!port) {
        ORV_ERROR(L"%s did not open (%d)\n", name + 4, (int)GetLastError());
        return ORVPRINT_ERR_OPEN;
    }
    return SendToHandle(port.get(), data, size, copies);
}

int SendUsb(const uint8_t* data, DWORD size, int copies) {
    USBInitAPI(1);
    orv::UniqueFile pipe(USBOpenOutPipe());
    if (!pipe) return ORVPRINT_ERR_OPEN;
    return SendToHandle(pipe.get(), data, size, copies);
}

// A raw document of one page per copy.
int SendSpooler(const wchar_t* printer, const wchar_t* document, const uint8_t* data, DWORD size, int copies) {
    orv::UniquePrinter h;
    if (!OpenPrinterW((LPWSTR)printer, h.put(), nullptr)) {
        ORV_ERROR(L"OpenPrinter(%s) failed (%d)\n", printer, (int)GetLastError());
        return ORVPRINT_ERR_OPEN;
    }
    DOC_INFO_1W doc = {(LPWSTR)document, nullptr, (LPWSTR)L"RAW"};
    if (!StartDocPrinterW(h.get(), 1, (LPBYTE)&doc)) return ORVPRINT_ERR_OPEN;
    int rc = 0;
    for (int i = 0; i < copies && rc == 0; ++i) {
        DWORD put = 0;
        if (!StartPagePrinter(h.get()) || !WritePrinter(h.get(), (LPVOID)data, size, &put) || put != size)
            rc = ORVPRINT_ERR_WRITE;
        EndPagePrinter(h.get());
    }
    if (!EndDocPrinter(h.get()) && rc == 0) rc = ORVPRINT_ERR_WRITE;
    return rc;
}

// Single-byte text of a fixed field into a wide one, terminated.
void Widen(const char* in, size_t inSize, wchar_t* out, int outCount) {
    char text[256];
    size_t n = strnlen(in, inSize < sizeof text - 1 ? inSize : sizeof text - 1);
    memcpy(text, in, n);
    text[n] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, outCount) == 0) out[0] = 0;
    out[outCount - 1] = 0;
}

// The designer's print record for the converter, from the API's record.
int FillPrintInfo(const LabelPrintRecord& r, PRINT_INFO* pi) {
    memset(pi, 0, sizeof *pi);
    pi->nSize = sizeof *pi;
    Widen(r.szJobName, sizeof r.szJobName, pi->szName, 52);
    pi->nCopies = r.nCopies;
    pi->flags = (r.dwFlags & ORV_PRF_ORIENTATION) ? PI_PORTRAIT : 0;
    pi->hBitmap = r.hBitmap;
    Widen(r.ld.szBriskCode, sizeof r.ld.szBriskCode, pi->ld.szLabelTypeCode, 20);
    Widen(r.ld.szTypeName, sizeof r.ld.szTypeName, pi->ld.szTypeName, 64);
    Widen(r.ld.szDesc, sizeof r.ld.szDesc, pi->ld.szDesc, 84);
    pi->ld.wIdent = r.ld.wIdent;
    pi->ld.wWidth = r.ld.wWidth;
    pi->ld.wLength = r.ld.wLength;
    pi->ld.wPrintWidth = r.ld.wPrintWidth;
    pi->ld.wPrintLength = r.ld.wPrintLength;
    pi->ld.wOffsetX = r.ld.wOffsetX;
    pi->ld.wOffsetY = r.ld.wOffsetY;
    pi->ld.wIndent = r.ld.wIndent;
    pi->ld.wFlags = r.ld.wFlags;
    pi->ps.nPrinterType = r.nPrinterType;
    if (!GetDefaultPrinterSetupByModel(&pi->ps)) return ORVPRINT_ERR_PRINTER;
    Widen(r.szPort, sizeof r.szPort, pi->ps.szPort, 128);
    return 0;
}

// Checks the record, converts the bitmap and sends the stream.
int Print(const LabelPrintRecord& r) {
    if (strnlen(r.szPort, sizeof r.szPort) == sizeof r.szPort) return ORVPRINT_ERR_PORT;
    const PortKind kind = KindOf(r.szPort);
    const int number = PortNumber(r.szPort);
    if (kind == kUnknown || ((kind == kSerial || kind == kParallel) && number == 0)) return ORVPRINT_ERR_PORT;
    if (r.nCopies < 1 || r.nCopies > ORVPRINT_MAX_COPIES) return ORVPRINT_ERR_COPIES;
    HBITMAP bitmap = (HBITMAP)(intptr_t)(int32_t)r.hBitmap;
    if (!r.hBitmap || GetObjectType(bitmap) != OBJ_BITMAP) return ORVPRINT_ERR_BITMAP;

    PRINT_INFO pi;
    if (int rc = FillPrintInfo(r, &pi)) return rc;
    orv::UniqueGlobal stream(ConvertPrintBitmap(&pi));
    if (!stream) return pi.nErrorCode ? ORVPRINT_ERR_CONVERT : ORVPRINT_ERR_BITMAP;
    orv::GlobalLockGuard<const uint8_t> bytes(stream.get());
    if (!bytes || pi.cbData > bytes.size()) return ORVPRINT_ERR_CONVERT;
    ORV_DEBUG(L"PrintOneLabel: %d bytes, %d copies to %s\n", (int)pi.cbData, r.nCopies, pi.ps.szPort);

    switch (kind) {
        case kSerial: return SendSerial(number, r.nPrinterType, pi.ps.szPort, bytes.get(), pi.cbData, r.nCopies);
        case kParallel: return SendParallel(number, bytes.get(), pi.cbData, r.nCopies);
        case kUsb: return SendUsb(bytes.get(), pi.cbData, r.nCopies);
        default: return SendSpooler(pi.ps.szPort, pi.szName, bytes.get(), pi.cbData, r.nCopies);
    }
}

}  // namespace

extern "C" int ORVAPI42_API OrvPrintOneLabel(LabelPrintRecord* record) {
    if (!record) return 0;
    // The error field is written only when the record is long enough to hold it.
    if (record->nSize != ORV_PRINT_RECORD_SIZE) {
        if (record->nSize >= offsetof(LabelPrintRecord, nErrorCode) + sizeof record->nErrorCode)
            record->nErrorCode = ORVPRINT_ERR_RECORD;
        return 0;
    }
    record->nErrorCode = Print(*record);
    if (record->nErrorCode) ORV_ERROR(L"PrintOneLabel failed with %d\n", record->nErrorCode);
    return record->nErrorCode == 0;
}
