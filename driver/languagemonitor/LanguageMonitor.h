// The language monitor: the function table handed to the spooler, the tuning
// values from the monitor's registry key, the log and the list of open ports.
#pragma once
#include <windows.h>
#include <winsplp.h>

#include <OrvLock.h>

#include <cstddef>
#include <list>
#include <memory>

#include "LmLog.h"
#include "MonitorPort.h"
#include "Spooler.h"

namespace orvlm {

// Size of the function table: on Windows 2000 it ends before the
// bidirectional-data entry (76 bytes in a 32-bit build, 80 after it).
constexpr DWORD kTableSizeWin2000 = offsetof(MONITOR2, pfnSendRecvBidiDataFromPort);
constexpr DWORD kTableSizeXp = kTableSizeWin2000 + sizeof(void*);
static_assert(sizeof(void*) != 4 || (kTableSizeWin2000 == 76 && kTableSizeXp == 80), "32-bit table sizes");
DWORD MonitorTableSize(DWORD majorVersion, DWORD minorVersion);

class LanguageMonitor {
public:
    // module: the library whose file version names the log file.
    LanguageMonitor(Spooler& spooler, HMODULE module);
    ~LanguageMonitor();
    LanguageMonitor(const LanguageMonitor&) = delete;
    LanguageMonitor& operator=(const LanguageMonitor&) = delete;

    // Reads the settings through the record's registry functions, starts the
    // log and fills the table.
    MONITOR2* init(const MONITORINIT* init);
    const Tuning& tuning() const { return tuning_; }
    // Before any port opens (the harness shortens EndDocPort's limits).
    Tuning& tuning() { return tuning_; }
    const std::wstring& logFile() const { return fileSink_.path(); }

    BOOL openPortEx(HANDLE lowerMonitor, LPWSTR portName, LPWSTR printerName, HANDLE* port, MONITOR2* lower);
    // The open port behind a handle, held for one call; null when it is not open.
    std::shared_ptr<MonitorPort> find(HANDLE port);
    BOOL closePort(const std::shared_ptr<MonitorPort>& port);
    // Destroys the monitor when handle is this monitor.
    void shutdown(HANDLE handle);

private:
    void readSettings(const MONITORINIT* init);
    void listRegistryKey(const MONITORINIT* init);
    void remove(const std::shared_ptr<MonitorPort>& port);

    MONITOR2 table_ = {};
    Spooler& spooler_;
    HMODULE module_;
    DWORD levelMask_ = kLogAll;
    FileSink fileSink_;
    DebugSink debugSink_;
    LogStream log_;
    Tuning tuning_;

    orv::CriticalSection listLock_;
    std::list<std::shared_ptr<MonitorPort>> ports_;  // newest first
};

// InitializePrintMonitor2 on a given spooler: builds the monitor, stores it as
// the monitor handle and returns its table (null, with ERROR_OUTOFMEMORY,
// when the monitor cannot be allocated).
MONITOR2* InitializeMonitor(const MONITORINIT* init, HANDLE* monitorHandle, Spooler& spooler, HMODULE module);

}  // namespace orvlm
