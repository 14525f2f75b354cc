// One port opened through the language monitor: the lower port monitor's
// port, the spooler's documents on it and, on serial and USB ports, the
// status thread that asks the printer for its status.
#pragma once
#include <windows.h>
#include <winsplp.h>

#include <OrvHandle.h>
#include <OrvLock.h>

#include <atomic>
#include <memory>
#include <string>

#include "LmLog.h"
#include "Spooler.h"

namespace orvlm {

// Tuning values, read once from the monitor's registry key and copied into
// every port when it opens.
struct Tuning {
    DWORD idleWait = 3000;
    DWORD attentionWait = 250;
    DWORD fastWait = 100;
    DWORD endJobIdleWait = 100;
    DWORD fastReads = 8;
    DWORD commandDumpOn = 0;
    DWORD debugOutputOn = 0;
    std::wstring outputFilePath = L"C:\\";
    // Not registry values: how long EndDocPort waits for the printer before it
    // ends the job anyway, when the printer gives no status byte at all and
    // however it answers.
    DWORD endJobSilence = 30000;
    DWORD endJobLimit = 600000;
};

enum PortKind : int { kPortSerial = 1, kPortUsb = 2, kPortOther = 102, kPortTcpIp = 103 };
PortKind KindOfPort(const wchar_t* name);
inline bool HasStatusThread(PortKind kind) { return kind < 100; }

// The printer's status protocol: a status byte has its top two bits 01.
constexpr BYTE kStatusRequest = 0x01;
inline bool IsStatusByte(BYTE b) { return (b & 0xC0) == 0x40; }
inline bool IsIdleByte(BYTE b) { return (b & 0x3F) == 0x10; }
// The spooler's printer status for the error bits of a status byte.
DWORD PrinterStatusOf(BYTE statusByte);

// Job ids of ended documents, oldest first; three slots.
class JobRing {
public:
    void push(DWORD job);
    DWORD pop();  // 0 when empty

private:
    orv::CriticalSection lock_;
    DWORD ids_[3] = {};
    unsigned write_ = 0, read_ = 0, count_ = 0;
};

class LanguageMonitor;

class MonitorPort : public std::enable_shared_from_this<MonitorPort> {
public:
    enum Flags : unsigned { kThreadRunning = 1, kDocActive = 2, kHardwareProblem = 4, kEndPending = 8 };

    // The port takes the monitor's tuning values and its log file (its streams
    // are on when "DebugOutputOn" is set); it keeps copies, so a status thread
    // that outlives a close never reaches into the monitor.
    MonitorPort(LanguageMonitor* owner, Spooler& spooler, const Tuning& tuning, const std::wstring& logFile,
                const wchar_t* portName, const wchar_t* printerName);
    ~MonitorPort();
    MonitorPort(const MonitorPort&) = delete;
    MonitorPort& operator=(const MonitorPort&) = delete;

    // Opens the lower port, the dump file and starts the status thread.
    BOOL open(HANDLE lowerMonitor, const MONITOR2* lower);
    BOOL startDoc(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
    BOOL write(LPBYTE buffer, DWORD size, DWORD* written);
    BOOL read(LPBYTE buffer, DWORD size, DWORD* read);
    BOOL endDoc();
    // Stops the status thread and closes the lower port.
    BOOL close();
    // Stops the status thread (waits up to 10 s for it).
    void stopThread();

    LanguageMonitor* owner() const { return owner_; }
    const std::wstring& portName() const { return portName_; }
    PortKind kind() const { return kind_; }
    unsigned flags() const { return flags_; }

private:
    friend class PortTrace;
    static DWORD WINAPI ThreadMain(void* param);
    void startThread();
    void wakeThread();  // raises its priority and wakes it
    // Asks the status thread for a poll begun from now on and waits for it;
    // whether it came.
    bool pollNow();
    void statusLoop();
    void setHardwareStatus(BYTE statusByte, unsigned endGeneration);
    // How a job came to its end; each leaves the printer's status as it is
    // then: idle (from the status byte), an error still shown, or no answer.
    enum class JobEnd { kIdle, kDeleted, kStopped, kLimit, kSilent, kLineFailed };
    // Ends the job of the given EndDocPort call exactly once, whoever gets here first.
    void endJobOnce(unsigned endGeneration, JobEnd how);
    void endJob(JobEnd how);
    bool jobDeleted();
    void setPrinterStatus(DWORD status);
    void setPortStatus(DWORD status);
    void getPrinterInfo();
    void setPortTimeouts();
    BOOL lowerEndDoc();
    // Every call into the lower monitor runs under the I/O lock, and none
    // after the lower port was closed.
    template <class Call>
    BOOL lowerCall(Call call);
    BOOL lowerWrite(LPBYTE buffer, DWORD size, DWORD* written);  // under the I/O lock, with the dump
    BOOL lowerRead(LPBYTE buffer, DWORD size, DWORD* read);
    // The status thread's read: what the printer has sent so far, at once.
    BOOL statusRead(LPBYTE buffer, DWORD size, DWORD* read);
    // Hands a lower read or write result to the spooler; a failure is logged.
    BOOL passOn(BOOL ok, DWORD done, DWORD* count, const char* failure);
    bool onStatusThread() const { return GetCurrentThreadId() == threadId_; }
    LogLine log(DWORD level = kLogAll);

    LanguageMonitor* const owner_;
    Spooler& spooler_;
    const Tuning tuning_;
    const std::wstring portName_;
    const std::wstring printerName_;
    PortKind kind_;

    MONITOR2 lower_ = {};
    HANDLE lowerMonitor_ = nullptr;
    HANDLE lowerPort_ = nullptr;
    bool lowerOpen_ = false;                 // guarded by the I/O lock
    std::atomic<bool> lowerDocOpen_{false};  // lower StartDocPort done, EndDocPort not yet

    std::atomic<unsigned> flags_{0};
    std::atomic<bool> endRequest_{false};
    std::atomic<unsigned> endGeneration_{0};  // EndDocPort calls so far
    std::atomic<unsigned> endedGeneration_{0};
    std::atomic<DWORD> jobId_{0};
    std::atomic<DWORD> lastStatus_{0};
    std::atomic<int> idleCount_{0};
    std::atomic<int> fastLeft_{0};
    // StartDocPort's polls: asked for, and the last the status thread began
    // after its asking and finished.
    std::atomic<unsigned> pollsAsked_{0};
    std::atomic<unsigned> pollsAnswered_{0};
    std::atomic<ULONGLONG> lastAnswer_{0};  // tick of the last status byte read
    JobRing ring_;

    orv::UniqueFile dump_;
    FileSink fileSink_;
    DebugSink debugSink_;
    DWORD levelMask_ = kLogAll;
    LogStream spoolerLog_;
    LogStream threadLog_;

    orv::UniqueKernel wake_;
    orv::UniqueKernel reply_;
    orv::CriticalSection threadLock_;  // the thread handle: start, wake, stop
    orv::UniqueKernel thread_;
    DWORD threadId_ = 0;

    orv::CriticalSection docLock_;
    orv::CriticalSection ioLock_;
    // The printer status is decided and set by one thread at a time (the
    // status thread and EndDocPort both end jobs).
    orv::CriticalSection statusLock_;
};

}  // namespace orvlm
