#include "Spooler.h"

#include <string>

namespace orvlm {

namespace {

class WinSpooler : public Spooler {
public:
    BOOL openPrinter(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override {
        return OpenPrinterW(name, printer, defaults);
    }
    BOOL closePrinter(HANDLE printer) override { return ClosePrinter(printer); }
    BOOL setPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD command) override {
        return SetPrinterW(printer, level, data, command);
    }
    BOOL getPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD size, DWORD* needed) override {
        return GetPrinterW(printer, level, data, size, needed);
    }
    BOOL setJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD command) override {
        return SetJobW(printer, job, level, data, command);
    }
    BOOL getJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD size, DWORD* needed) override {
        return GetJobW(printer, job, level, data, size, needed);
    }
    BOOL setPort(LPWSTR server, LPWSTR port, DWORD level, BYTE* data) override {
        return SetPortW(server, port, level, data);
    }
};

// Made when the library loads: a static inside a function would be set up
// through the runtime's once-lock, which takes a thread-local slot of the
// process for good on every load of the library.
WinSpooler g_spooler;

}  // namespace

Spooler& SystemSpooler() { return g_spooler; }

SpoolerPrinter::SpoolerPrinter(Spooler& spooler, const wchar_t* name) : spooler_(spooler) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::wstring copy = name ? name : L"";
    HANDLE h = nullptr;
    if (spooler_.openPrinter(&copy[0], &h, &defaults)) handle_ = h;
}

SpoolerPrinter::~SpoolerPrinter() {
    if (handle_) spooler_.closePrinter(handle_);
}

}  // namespace orvlm
