/*
 * Gives the print spooler a table of C entry points and routes each call to the monitor or port
 * object behind its handle. InitializeMonitor builds a monitor, whose init reads the tuning
 * values, starts the log and fills the table. openPortEx then lists a port under its name, later
 * calls find it again by handle through g_monitors and ports_, closePort takes it off the list and
 * shutdown deletes the monitor. g_monitorsLock guards the list of monitors and listLock_ each
 * monitor's ports; where both are needed, g_monitorsLock is taken first.
 */
#include "LanguageMonitor.h"

#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace orvlm {

namespace {

constexpr DWORD kPathValueMax = 32 * 1024;  // bytes of "OutputFilePath" accepted
constexpr int kLogRevision = 55;

// No exception leaves an entry of the table: a failure becomes FALSE and a last error.
template <class Call>
BOOL Guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_OUTOFMEMORY);
    } catch (...) {
        SetLastError(ERROR_INTERNAL_ERROR);
    }
    return FALSE;
}

// Every live monitor of the process. A port handle is looked for in their
// lists before anything is read through it: a closed or foreign handle is
// never dereferenced.
orv::CriticalSection g_monitorsLock;
// Not owned: the constructor adds a monitor and the destructor takes it out, both under
// g_monitorsLock.
std::vector<LanguageMonitor*> g_monitors;

// The open port behind a handle, held for one call; null when there is none.
std::shared_ptr<MonitorPort> PortOf(HANDLE handle) {
    if (!handle) return nullptr;
    // find takes listLock_ while this lock is held, so code holding listLock_ must not take
    // g_monitorsLock, or two threads could wait for each other.
    orv::LockGuard guard(g_monitorsLock);
    for (LanguageMonitor* monitor : g_monitors)
        if (std::shared_ptr<MonitorPort> port = monitor->find(handle)) return port;
    return nullptr;
}

// The shared pointer keeps the port alive until the call returns, even if another thread closes it
// meanwhile. Both locks are free again once PortOf returns, so a long read or write does not hold
// up lookups for other ports.
template <class Call>
BOOL OnPort(HANDLE handle, Call call) {
    return Guarded([&]() -> BOOL {
        const std::shared_ptr<MonitorPort> port = PortOf(handle);
        if (!port) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return call(port);
    });
}

BOOL WINAPI OpenPortExEntry(HANDLE monitor, HANDLE lowerMonitor, LPWSTR portName, LPWSTR printerName, PHANDLE port,
                            MONITOR2* lower) {
    return Guarded([&]() -> BOOL {
        if (!monitor) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The handle must be the pointer InitializeMonitor stored, with its monitor still alive.
        return static_cast<LanguageMonitor*>(monitor)->openPortEx(lowerMonitor, portName, printerName, port, lower);
    });
}

BOOL WINAPI StartDocPortEntry(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
    return OnPort(
        port, [&](const std::shared_ptr<MonitorPort>& p) { return p->startDoc(printerName, jobId, level, docInfo); });
}

BOOL WINAPI WritePortEntry(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD written) {
    return OnPort(port, [&](const std::shared_ptr<MonitorPort>& p) { return p->write(buffer, size, written); });
}

BOOL WINAPI ReadPortEntry(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD read) {
    return OnPort(port, [&](const std::shared_ptr<MonitorPort>& p) { return p->read(buffer, size, read); });
}

BOOL WINAPI EndDocPortEntry(HANDLE port) {
    return OnPort(port, [&](const std::shared_ptr<MonitorPort>& p) { return p->endDoc(); });
}

BOOL WINAPI ClosePortEntry(HANDLE port) {
    // OnPort's reference outlives the port's removal from the list, so the object is still there
    // while closePort finishes.
    return OnPort(port, [&](const std::shared_ptr<MonitorPort>& p) { return p->owner()->closePort(p); });
}

VOID WINAPI ShutdownEntry(HANDLE monitor) {
    if (!monitor) return;
    Guarded([&]() -> BOOL {
        // The monitor may be gone when this returns, so nothing after it may use the pointer.
        static_cast<LanguageMonitor*>(monitor)->shutdown(monitor);
        return TRUE;
    });
}

}  // namespace

DWORD MonitorTableSize(DWORD majorVersion, DWORD minorVersion) {
    // Only version 5.0 gets the shorter table; 5.1 and every other number get the one with a
    // pointer more.
    return majorVersion == 5 && minorVersion == 0 ? kTableSizeWin2000 : kTableSizeXp;
}

LanguageMonitor::LanguageMonitor(Spooler& spooler, HMODULE module) : spooler_(spooler), module_(module) {
    log_.attach(&fileSink_, &debugSink_, &levelMask_);
    orv::LockGuard guard(g_monitorsLock);
    g_monitors.push_back(this);
}

LanguageMonitor::~LanguageMonitor() {
    {
        // Leaving g_monitors comes first: from then on PortOf cannot reach this monitor while its
        // ports are being stopped.
        orv::LockGuard guard(g_monitorsLock);
        for (size_t i = 0; i < g_monitors.size(); ++i)
            if (g_monitors[i] == this) {
                g_monitors.erase(g_monitors.begin() + i);
                break;
            }
    }
    // The ports are moved to a local list so that stopThread runs without listLock_ held. A port
    // that a call still holds is destroyed only when that call drops its reference.
    std::list<std::shared_ptr<MonitorPort>> ports;
    {
        orv::LockGuard guard(listLock_);
        ports.swap(ports_);
    }
    for (const auto& port : ports) {
        DebugMessage(L"====================> DELETING PORT");
        port->stopThread();
    }
}

MONITOR2* LanguageMonitor::init(const MONITORINIT* init) {
    levelMask_ = kLogAll;
    log_.line() << "MonitorInit Sever Name: " << (init && init->pszServerName ? init->pszServerName : L"") << "\n";
    // Must precede the test of debugOutputOn and the opening of any port, since each port is built
    // from tuning_.
    readSettings(init);

    if (tuning_.debugOutputOn) {
        const ModuleVersion version = ReadModuleVersion(module_);
        // The path is set before the log is switched on, because the file sink drops whatever it
        // gets while its path is empty. Each port is later handed this same path.
        fileSink_.setPath(LogFileName(tuning_.outputFilePath, version));
        log_.setOn(true);
        wchar_t rev[16];
        _snwprintf(rev, 16, L"Rev %d", kLogRevision);
        // _snwprintf writes no terminator when the text fills the buffer, so the last place is set
        // by hand.
        rev[15] = 0;
        DebugMessage(rev);
        log_.line() << "LANGUAGE MONITOR INIT\n";
        log_.line() << std::string(78, '=') << "\n";
        log_.line() << "============================ OrvLM Version " << version.text()
                    << " =============================\n";
        log_.line() << "Debug output flag is set to " << tuning_.debugOutputOn << "\n";
        log_.line() << "Status Thread Parms:\n";
        log_.line() << "Idle wait: " << tuning_.idleWait << "\n";
        log_.line() << "Attention wait: " << tuning_.attentionWait << "\n";
        log_.line() << "Fast wait: " << tuning_.fastWait << "\n";
        log_.line() << "Fast reads: " << tuning_.fastReads << "\n";
        log_.line() << "OutputFilePath: " << tuning_.outputFilePath << "\n";
        listRegistryKey(init);
    }

    // Cleared first, so that every entry not assigned below is null. cbSize then tells the spooler
    // how much of the structure counts.
    memset(&table_, 0, sizeof table_);
    OSVERSIONINFOW os = {sizeof os};
    GetVersionExW(&os);
    table_.cbSize = MonitorTableSize(os.dwMajorVersion, os.dwMinorVersion);
    log_.line() << (table_.cbSize == kTableSizeWin2000 ? "Setting monitor size for Windows 2000\n"
                                                       : "Setting monitor size for Windows XP\n");
    table_.pfnOpenPortEx = OpenPortExEntry;
    table_.pfnStartDocPort = StartDocPortEntry;
    table_.pfnWritePort = WritePortEntry;
    table_.pfnReadPort = ReadPortEntry;
    table_.pfnEndDocPort = EndDocPortEntry;
    table_.pfnClosePort = ClosePortEntry;
    table_.pfnShutdown = ShutdownEntry;
    // The table is a member, so the pointer is good only as long as the monitor lives.
    return &table_;
}

void LanguageMonitor::readSettings(const MONITORINIT* init) {
    if (!init || !init->pMonitorReg || !init->pMonitorReg->fpQueryValue) return;
    const MONITORREG& reg = *init->pMonitorReg;
    const HANDLE key = init->hckRegistryRoot;
    // A setting changes only when the query succeeds and returns exactly four bytes; otherwise the
    // value already in tuning_ stands.
    auto number = [&](const wchar_t* name, DWORD& value) {
        DWORD data = 0, type = 0, size = sizeof data;
        if (reg.fpQueryValue(key, name, &type, reinterpret_cast<BYTE*>(&data), &size, init->hSpooler) ==
                ERROR_SUCCESS &&
            size == sizeof data)
            value = data;
    };
    number(L"StatusThreadIdleWait", tuning_.idleWait);
    number(L"StatusThreadAttentionWait", tuning_.attentionWait);
    number(L"StatusThreadFastWait", tuning_.fastWait);
    number(L"StatusThreadEndJobIdleWait", tuning_.endJobIdleWait);
    number(L"StatusThreadFastReads", tuning_.fastReads);
    number(L"PrinterCommandDumpOn", tuning_.commandDumpOn);
    number(L"DebugOutputOn", tuning_.debugOutputOn);

    // Asked twice: first without a buffer for the size in bytes, then for the data. A value that
    // is absent, empty or over kPathValueMax leaves outputFilePath as it was.
    DWORD type = 0, size = 0;
    if (reg.fpQueryValue(key, L"OutputFilePath", &type, nullptr, &size, init->hSpooler) != ERROR_SUCCESS || size == 0 ||
        size > kPathValueMax)
        return;
    // One character more than the data needs, because the registry may hold a string without its
    // terminator. Six bytes give 6 / 2 + 1 = 4 characters, and the zero goes to index 3.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, 0);
    DWORD got = size;
    if (reg.fpQueryValue(key, L"OutputFilePath", &type, reinterpret_cast<BYTE*>(text.data()), &got, init->hSpooler) !=
            ERROR_SUCCESS ||
        got > size)
        return;
    text[got / sizeof(wchar_t)] = 0;  // terminated within what was read
    tuning_.outputFilePath = text.data();
}

// Serves the log alone: a failed query or enumeration just ends the listing, and init goes on.
void LanguageMonitor::listRegistryKey(const MONITORINIT* init) {
    if (!init || !init->pMonitorReg) return;
    const MONITORREG& reg = *init->pMonitorReg;
    if (!reg.fpQueryInfoKey || !reg.fpEnumKey || !reg.fpEnumValue) return;
    const HANDLE key = init->hckRegistryRoot;
    DWORD subkeys = 0, keyLen = 0, values = 0, valueLen = 0, dataLen = 0, security = 0;
    FILETIME written;
    if (reg.fpQueryInfoKey(key, &subkeys, &keyLen, &values, &valueLen, &dataLen, &security, &written, init->hSpooler) !=
        ERROR_SUCCESS)
        return;
    log_.line() << "Subkeys: " << subkeys << "\n";
    wchar_t name[256];
    for (DWORD i = 0; i < subkeys; ++i) {
        // The count is both input and output, so it is set again for each key. 255 leaves the last
        // of the 256 places for the terminator.
        DWORD chars = 255;
        if (reg.fpEnumKey(key, i, name, &chars, &written, init->hSpooler) != ERROR_SUCCESS) break;
        name[chars < 255 ? chars : 255] = 0;
        log_.line() << "Key name: " << name << "\n";
    }
    log_.line() << "Values: " << values << "\n";
    for (DWORD i = 0; i < values; ++i) {
        DWORD chars = 255, valueType = 0, bytes = 0;
        // With no data buffer passed, the call reports only the name, type and size of the value.
        if (reg.fpEnumValue(key, i, name, &chars, &valueType, nullptr, &bytes, init->hSpooler) != ERROR_SUCCESS) break;
        name[chars < 255 ? chars : 255] = 0;
        log_.line() << "Value name: " << name << ", type " << valueType << ", size " << bytes << "\n";
    }
}

BOOL LanguageMonitor::openPortEx(HANDLE lowerMonitor, LPWSTR portName, LPWSTR printerName, HANDLE* port,
                                 MONITOR2* lower) {
    if (!portName || !port || !lower) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<MonitorPort> created;
    {
        // The search and the insertion share one hold of the lock, so two threads cannot both open
        // the same name. Case is ignored: with "USB001" open, "usb001" is refused with ERROR_BUSY.
        orv::LockGuard guard(listLock_);
        for (const auto& open : ports_) {
            if (_wcsicmp(open->portName().c_str(), portName) == 0) {
                log_.line() << "Trying to open " << portName << " again\n";
                SetLastError(ERROR_BUSY);
                return FALSE;
            }
        }
        created = std::make_shared<MonitorPort>(this, spooler_, tuning_, fileSink_.path(), portName, printerName);
        ports_.push_front(created);
    }
    // Opened outside the lock, so other ports stay reachable meanwhile. The entry already in the
    // list keeps the name taken, which is why a failed open has to remove it.
    if (!created->open(lowerMonitor, lower)) {
        // Saved because removing the port may change the last error, and the spooler is to see the
        // reason the open failed.
        const DWORD error = GetLastError();
        remove(created);
        SetLastError(error);
        return FALSE;
    }
    *port = created.get();
    return TRUE;
}

std::shared_ptr<MonitorPort> LanguageMonitor::find(HANDLE port) {
    orv::LockGuard guard(listLock_);
    for (const auto& open : ports_)
        if (open.get() == port) return open;
    return nullptr;
}

// Both callers hold a reference of their own, so the port is not destroyed while listLock_ is
// held. A port no longer in the list is ignored.
void LanguageMonitor::remove(const std::shared_ptr<MonitorPort>& port) {
    orv::LockGuard guard(listLock_);
    ports_.remove(port);
}

BOOL LanguageMonitor::closePort(const std::shared_ptr<MonitorPort>& port) {
    // The port stays listed until close returns, so its name cannot be opened again before that.
    // It is taken off even when close fails, and the result and error of close are what the caller
    // gets.
    const BOOL result = port->close();
    const DWORD error = GetLastError();
    remove(port);
    SetLastError(error);
    return result;
}

void LanguageMonitor::shutdown(HANDLE handle) {
    log_.line() << "SHUTDOWN Monitor " << static_cast<const void*>(handle) << "\n";
    // Has to be the last step, as the log and all other members go with the object.
    if (handle == this) delete this;
}

MONITOR2* InitializeMonitor(const MONITORINIT* init, HANDLE* monitorHandle, Spooler& spooler, HMODULE module) {
    DebugMessage(L"In InitializePrintMonitor2");
    if (!monitorHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LanguageMonitor* monitor = new (std::nothrow) LanguageMonitor(spooler, module);
    if (!monitor) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    MONITOR2* table = nullptr;
    // Any exception from init is reported as ERROR_OUTOFMEMORY. The monitor is deleted and
    // *monitorHandle is left untouched, as it is stored only after init has succeeded.
    try {
        table = monitor->init(init);
    } catch (...) {
        delete monitor;
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    DebugMessage(L"Done with lm.init()");
    *monitorHandle = monitor;
    DebugMessage(L"Done with lm.initializePrintMonitor2()");
    DebugMessage(table ? L"monitor table is not null" : L"monitor table IS NULL");
    DebugMessage(L"Check if OpenPortEx is set");
    DebugMessage(table && table->pfnOpenPortEx ? L"OpenPortEx is set" : L"OpenPortEx IS NOT set");
    return table;
}

}  // namespace orvlm
