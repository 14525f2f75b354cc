/*
 * Looks for a printer on the serial ports or USB, or takes one the spooler knows, and installs it
 * in the configuration. The two searches share Probe, look the model number up in the model table
 * and report the outcome through the StatusSink. The spooler path gets the model from the driver
 * name instead, and NetworkPrinterName builds the name that its caller passes in for the
 * installation.
 */
#include "Detect.h"

#include <stdio.h>
#include <wchar.h>
#include <winspool.h>

#include <vector>

#include "OrvHandle.h"
#include "PrinterModelTable.h"
#include "orvutil.h"
#include "resource.h"

namespace {

constexpr int kProbeTries = 2;
const wchar_t kDriverMark[] = L"Orvane Printer";

// TestPort, tried again once while nothing (or no port) answered; the
// speed the printer answered at, as a speed index (-1: none).
int Probe(int port, int flags, int* speed = nullptr) {
    int result = 0;
    BAUDRATE baud = BAUDRATE_NONE;
    for (int i = 0; i < kProbeTries && result <= 0; ++i) result = TestPort(port, flags, &baud);
    // Shifts the enumeration so that BAUDRATE_9600 lands on PS_SPEED_9600. This holds only while
    // both lists keep the speeds in the same order.
    if (speed) *speed = baud == BAUDRATE_NONE ? -1 : (int)baud - BAUDRATE_9600 + PS_SPEED_9600;
    return result;
}

}  // namespace

int SerialSearch(ResText& text, StatusSink& status) {
    for (int n = kFirstSerialPort; n <= kLastSerialPort; ++n) {
        int speed = -1;
        int result = Probe(n, 2, &speed);
        PrinterModelInfo info = {};
        // A model number the table does not know is treated like no answer, and the search goes on
        // with the next port.
        if (result > 0 && PrinterModelTable().GetInfoFromModel((uint32_t)result, &info)) {
            wchar_t port[16];
            _snwprintf(port, 16, L"COM%d", n);
            port[15] = 0;
            // The status tells what really happened: found and installed,
            // or found but not installed (the configuration could not be written).
            // Recorded with the speed it answered at, which it comes up at.
            if (InstallPrinterAtSpeed(result, port, speed)) {
                status.SetStatus(text.Format(IDS_DETECTED_COM, info.family, port));
                return result;
            }
            status.SetStatus(text.Format(IDS_DETECTED_COM_NOT_INSTALLED, info.family, port));
            // A printer that was found but not installed ends the search; the ports after it are
            // not probed.
            return 0;
        }
        status.SetStatus(text.Load(IDS_NOT_DETECTED_COM));
    }
    return 0;
}

int UsbSearch(ResText& text, StatusSink& status) {
    status.SetStatus(L"Testing.....");
    int result = Probe(kUsbPort, 0);
    PrinterModelInfo info = {};
    // Model 8 has no USB form.
    bool known = result > 0 && result != ORV_MODEL_X && PrinterModelTable().GetInfoFromModel((uint32_t)result, &info);
    if (known) {
        if (InstallPrinter(result, L"USB")) {
            status.SetStatus(text.Format(IDS_DETECTED_USB, info.family));
            return result;
        }
        status.SetStatus(text.Format(IDS_DETECTED_USB_NOT_INSTALLED, info.family));
    } else if (result == -1) {
        status.SetStatus(text.Load(IDS_NO_USB_PORT));
    } else {
        status.SetStatus(text.Load(IDS_NOT_DETECTED_USB));
    }
    return 0;
}

std::wstring NetworkPrinterName(const wchar_t* device, const wchar_t* output) {
    // A share name in output wins over the device name. With device "Office" and output "LPT1:" on
    // a computer named PC1 the result is "\\PC1\Office"; with output "\\srv\lp" it is "\\srv\lp".
    std::wstring name = output && wcsncmp(output, L"\\\\", 2) == 0 ? output : (device ? device : L"");
    if (name.empty() || name[0] == L'\\') return name;
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &size)) {
        ORV_DEBUG(L"GetComputerName failed - %s\n", GetLastErrorDebugString(nullptr, 0));
        return std::wstring();
    }
    return L"\\\\" + std::wstring(computer) + L"\\" + name;
}

int ModelFromDriverName(const wchar_t* driverName) {
    if (!driverName || !wcsstr(driverName, kDriverMark)) return 0;
    // Takes the text after the last blank: "Orvane Printer C4" is looked up as "C4".
    const wchar_t* last = wcsrchr(driverName, L' ');
    PrinterModelInfo info = {};
    return (int)PrinterModelTable().GetInfoFromModelString(last ? last + 1 : driverName, &info);
}

NetworkResult InstallSpoolerPrinter(const wchar_t* device, const wchar_t* installName, int* model) {
    *model = 0;
    orv::UniquePrinter printer;
    if (!OpenPrinterW(const_cast<wchar_t*>(device), printer.put(), nullptr)) return NetworkResult::CannotOpen;
    DWORD needed = 0;
    // Called without a buffer only to learn the size. The call itself fails by design, so needed
    // is tested and not the return value.
    GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return NetworkResult::CannotOpen;
    std::vector<BYTE> data(needed);
    if (!GetPrinterW(printer.get(), 2, data.data(), needed, &needed)) return NetworkResult::CannotOpen;
    // The strings of the structure, such as pDriverName, lie in the same buffer, so data has to
    // live until the model has been looked up.
    const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(data.data());
    *model = ModelFromDriverName(info->pDriverName);
    if (!*model) return NetworkResult::Unsupported;
    return InstallPrinter(*model, installName) ? NetworkResult::Installed : NetworkResult::NotInstalled;
}
