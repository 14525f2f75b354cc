// The spooler calls the monitor makes, behind one interface: the library
// hands the monitor the system's spooler, the harness a recorder.
#pragma once
#include <windows.h>
#include <winspool.h>

namespace orvlm {

class Spooler {
public:
    virtual ~Spooler() = default;
    virtual BOOL openPrinter(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) = 0;
    virtual BOOL closePrinter(HANDLE printer) = 0;
    virtual BOOL setPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD command) = 0;
    virtual BOOL getPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD size, DWORD* needed) = 0;
    virtual BOOL setJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD command) = 0;
    virtual BOOL getJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD size, DWORD* needed) = 0;
    virtual BOOL setPort(LPWSTR server, LPWSTR port, DWORD level, BYTE* data) = 0;
};

// The system's spooler (winspool).
Spooler& SystemSpooler();

// A printer opened through a Spooler with full access, closed on every path.
class SpoolerPrinter {
public:
    SpoolerPrinter(Spooler& spooler, const wchar_t* name);
    ~SpoolerPrinter();
    SpoolerPrinter(const SpoolerPrinter&) = delete;
    SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    Spooler& spooler_;
    HANDLE handle_ = nullptr;
};

}  // namespace orvlm
