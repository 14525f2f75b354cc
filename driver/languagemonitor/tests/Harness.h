// The language monitor's harness plays what surrounds the monitor: the
// spooler (its registry callbacks and the spooler calls the monitor makes,
// recorded), the port monitor below (COM ports through their device, where a
// printer simulator answers; other ports in memory) and the debugger that
// receives the monitor's debug-string output.
#pragma once
#include <windows.h>
#include <winsplp.h>

#include <OrvHandle.h>
#include <OrvLock.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LanguageMonitor.h"
#include "Spooler.h"

namespace lmtest {

// Polls pred every 10 ms until it holds or ms pass.
bool WaitUntil(const std::function<bool()>& pred, DWORD ms);

// The spooler calls of the monitor, recorded; GetJob answers from a table,
// taking 5 to 50 ms over each answer as a real spooler call can.
class SpoolerRecorder : public orvlm::Spooler {
public:
    struct Call {
        enum Kind { kPrinterStatus, kJobControl, kPortStatus } kind;
        std::wstring name;  // printer, or port for kPortStatus
        DWORD job;
        DWORD value;  // status, or the job control
        DWORD severity;
    };
    BOOL openPrinter(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override;
    BOOL closePrinter(HANDLE printer) override;
    BOOL setPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD command) override;
    BOOL getPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD size, DWORD* needed) override;
    BOOL setJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD command) override;
    BOOL getJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD size, DWORD* needed) override;
    BOOL setPort(LPWSTR server, LPWSTR port, DWORD level, BYTE* data) override;

    std::vector<Call> calls() const;
    std::vector<DWORD> printerStatuses() const;  // SetPrinter level 6, in order
    std::vector<DWORD> ejectedJobs() const;      // SetJob with JOB_CONTROL_LAST_PAGE_EJECTED
    int portStatusCalls() const;
    int openPrinters() const;  // opened and not closed
    void setJobStatus(DWORD job, DWORD status);
    void forgetJob(DWORD job);     // GetJob then fails as for a job the spooler no longer has
    void refuseOpen(bool refuse);  // OpenPrinter fails
    void getJobDelay(DWORD minMs, DWORD maxMs);
    void clear();

private:
    mutable orv::CriticalSection lock_;
    std::vector<Call> calls_;
    std::map<HANDLE, std::wstring> open_;
    std::map<DWORD, DWORD> jobStatus_;
    std::map<DWORD, bool> forgotten_;
    ULONG_PTR nextHandle_ = 0x1000;
    bool refuseOpen_ = false;
    DWORD delayMin_ = 5, delayMax_ = 50;
    unsigned delayStep_ = 0;
};

// The spooler's registry callbacks over a fresh key of the harness's own.
class HarnessRegistry {
public:
    HarnessRegistry();
    ~HarnessRegistry();
    HarnessRegistry(const HarnessRegistry&) = delete;
    HarnessRegistry& operator=(const HarnessRegistry&) = delete;
    void setDword(const wchar_t* name, DWORD value);
    void setString(const wchar_t* name, const std::wstring& value);
    void addSubkey(const wchar_t* name);
    MONITORINIT* init() { return &init_; }
    // Calls that came with another spooler handle than the one in the record.
    static int foreignSpoolerHandles();

private:
    std::wstring path_;
    orv::UniqueRegKey key_;
    MONITORREG reg_ = {};
    MONITORINIT init_ = {};
};

// The port monitor below the language monitor.
class LowerMonitor {
public:
    enum Entry { kOpen, kStartDoc, kEndDoc, kClose, kWrite, kRead, kTimeouts, kEntries };

    LowerMonitor();
    ~LowerMonitor();
    LowerMonitor(const LowerMonitor&) = delete;
    LowerMonitor& operator=(const LowerMonitor&) = delete;

    // Puts a port on a serial port: "COMn" ports go to COM n by default,
    // other ports stay in memory (writes collected, reads empty).
    void route(const std::wstring& port, int comNumber);
    // Bytes a port kept in memory gives to its next reads, as a printer would send them.
    void reply(const std::wstring& port, const std::string& bytes);
    // Makes an entry (kOpen, kStartDoc, kWrite, kRead) fail with error; 0 lets it work again.
    void fail(const std::wstring& port, Entry entry, DWORD error);
    // While held, a read takes what has arrived and then waits to return
    // until the port is let go, as a read the system is slow to finish.
    void holdReads(const std::wstring& port, bool hold);
    int heldReads(const std::wstring& port) const;  // reads waiting now
    HANDLE handle() { return this; }
    MONITOR2* table() { return &table_; }

    std::string written(const std::wstring& port) const;  // every byte written, in order
    int count(const std::wstring& port, Entry entry) const;
    COMMTIMEOUTS timeouts(const std::wstring& port) const;
    int openPorts() const;
    // Bytes the printer behind an open COM port sent that no read took yet.
    DWORD queued(const std::wstring& port) const;
    // Bytes the printer sent that reads took, and those still on the line.
    DWORD arrived(const std::wstring& port) const;

    struct Record;
    struct Open;

private:
    static BOOL WINAPI OpenPort(HANDLE monitor, LPWSTR name, PHANDLE handle);
    static BOOL WINAPI StartDocPort(HANDLE port, LPWSTR printer, DWORD job, DWORD level, LPBYTE info);
    static BOOL WINAPI WritePort(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD written);
    static BOOL WINAPI ReadPort(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD read);
    static BOOL WINAPI EndDocPort(HANDLE port);
    static BOOL WINAPI ClosePort(HANDLE port);
    static BOOL WINAPI SetPortTimeOuts(HANDLE port, LPCOMMTIMEOUTS timeouts, DWORD reserved);
    Record& record(const std::wstring& port);
    const Record* find(const std::wstring& port) const;
    // Counts the call; the error it is to fail with, or 0.
    DWORD bump(Record& record, Entry entry);

    MONITOR2 table_ = {};
    mutable orv::CriticalSection lock_;
    std::map<std::wstring, std::unique_ptr<Record>> records_;
    std::map<std::wstring, int> routes_;
    int openPorts_ = 0;
    orv::UniqueKernel readsGo_;  // set while no port holds its reads
};

// The debug-string output of this process, caught as a debugger would.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::vector<std::string> lines() const;
    bool has(const std::string& line) const;
    size_t count(const std::string& line) const;
    void clear();

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info);
    PVOID handler_ = nullptr;
};

// A monitor on the harness: the recorder, the registry and the lower monitor,
// and the spooler's calls into the monitor's table.
class MonitorRig {
public:
    static constexpr const wchar_t* kPrinter = L"Harness Printer";

    SpoolerRecorder spooler;
    HarnessRegistry registry;
    LowerMonitor lower;
    MONITOR2* table = nullptr;
    HANDLE monitor = nullptr;

    MonitorRig() = default;
    ~MonitorRig() { shutdown(); }
    MonitorRig(const MonitorRig&) = delete;
    MonitorRig& operator=(const MonitorRig&) = delete;

    // The monitor's core on the recorder; the registry values are set before.
    bool init();
    // ORVLM.DLL from the program folder, on the system's spooler.
    bool initFromDll();
    // The core monitor (after init()), for its tuning values and ports.
    orvlm::LanguageMonitor* core() const { return static_cast<orvlm::LanguageMonitor*>(monitor); }

    HANDLE open(const std::wstring& port);  // null on failure, the error in GetLastError
    BOOL startDoc(HANDLE port, DWORD job);
    BOOL write(HANDLE port, const std::string& bytes, DWORD* written = nullptr);
    BOOL endDoc(HANDLE port) { return table->pfnEndDocPort(port); }
    BOOL close(HANDLE port) { return table->pfnClosePort(port); }
    void shutdown();

private:
    HMODULE dll_ = nullptr;
};

// The host's conductor starts and steers printer simulators for the harness:
// each request is one line on standard output ("@sim ..."), its answer one
// line on standard input.
namespace conductor {
bool Present();  // the harness was started with --conductor
std::string Ask(const std::string& request);
}  // namespace conductor

// A label in the printer command stream of a 192-dot head: raw rows of
// pseudo-random dots and an end of label.
std::string LabelStream(int rows, unsigned seed);
std::string Hex(const std::string& bytes);

}  // namespace lmtest
