#include "MonitorPort.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace orvlm {

namespace {

constexpr DWORD kReplyWait = 25000;  // one status poll at the start of a document
constexpr DWORD kThreadStopWait = 10000;
constexpr DWORD kEndDocPause = 250;
constexpr SIZE_T kThreadStack = 64 * 1024;
constexpr int kUsbReads = 50;
constexpr DWORD kSpoolerInfoMax = 64 * 1024;
// The port's time-outs while a document prints (the spooler's own reads wait
// up to 5 s for the printer), and for the status thread's reads, which take
// what has arrived and never wait: the spooler's writes must not queue behind
// a read waiting for a printer that says nothing.
const COMMTIMEOUTS kDocumentTimeouts = {200, 0, 5000, 1, 20000};
const COMMTIMEOUTS kStatusReadTimeouts = {MAXDWORD, 0, 0, 1, 20000};

ULONGLONG Now() { return GetTickCount64(); }

}  // namespace

// The context and entry lines around one spooler call on a port.
class PortTrace {
public:
    PortTrace(MonitorPort& port, const char* name) : port_(port), name_(name) {
        port_.log(kLogContext) << "CONTEXT of the spooler.\n";
        port_.log(kLogEnterExit) << "--------> Entering " << name_ << "\n";
    }
    ~PortTrace() { port_.log(kLogEnterExit) << "--------> Exiting " << name_ << "\n"; }
    PortTrace(const PortTrace&) = delete;
    PortTrace& operator=(const PortTrace&) = delete;

private:
    MonitorPort& port_;
    const char* name_;
};

PortKind KindOfPort(const wchar_t* name) {
    if (!name) return kPortOther;
    if (_wcsnicmp(name, L"COM", 3) == 0) return kPortSerial;
    if (_wcsnicmp(name, L"USB", 3) == 0) return kPortUsb;
    if (_wcsnicmp(name, L"IP", 2) == 0) return kPortTcpIp;
    return kPortOther;
}

DWORD PrinterStatusOf(BYTE statusByte) {
    // The bits combine as flags: offline (with error) and error together are
    // still offline and error, never a sum that reads as another status.
    DWORD status = 0;
    if (statusByte & 0x01) status |= PRINTER_STATUS_PAPER_OUT;
    if (statusByte & 0x02) status |= PRINTER_STATUS_PAPER_JAM;
    if (statusByte & 0x04) status |= PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR;
    if (statusByte & 0x08) status |= PRINTER_STATUS_ERROR;
    if (statusByte & 0x20) status |= PRINTER_STATUS_DOOR_OPEN;
    return status;
}

void JobRing::push(DWORD job) {
    orv::LockGuard guard(lock_);
    ids_[write_] = job;
    write_ = (write_ + 1) % 3;
    if (count_ < 3)
        ++count_;
    else
        read_ = (read_ + 1) % 3;  // full: the oldest is overwritten
}

DWORD JobRing::pop() {
    orv::LockGuard guard(lock_);
    if (!count_) return 0;
    const DWORD job = ids_[read_];
    read_ = (read_ + 1) % 3;
    --count_;
    return job;
}

MonitorPort::MonitorPort(LanguageMonitor* owner, Spooler& spooler, const Tuning& tuning, const std::wstring& logFile,
                         const wchar_t* portName, const wchar_t* printerName)
    : owner_(owner),
      spooler_(spooler),
      tuning_(tuning),
      portName_(portName ? portName : L""),
      printerName_(printerName ? printerName : L""),
      kind_(KindOfPort(portName)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      reply_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    fileSink_.setPath(logFile);
    for (LogStream* stream : {&spoolerLog_, &threadLog_}) {
        stream->attach(&fileSink_, &debugSink_, &levelMask_);
        stream->setOn(tuning_.debugOutputOn != 0);
    }
    spoolerLog_.setPrefix(portName_.c_str(), L":  ");
    threadLog_.setPrefix(portName_.c_str(), L"T:  ");
}

MonitorPort::~MonitorPort() = default;

LogLine MonitorPort::log(DWORD level) { return (onStatusThread() ? threadLog_ : spoolerLog_).line(level); }

template <class Call>
BOOL MonitorPort::lowerCall(Call call) {
    orv::LockGuard io(ioLock_);
    if (!lowerOpen_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return call();
}

BOOL MonitorPort::open(HANDLE lowerMonitor, const MONITOR2* lower) {
    PortTrace trace(*this, "openPortEx");
    BOOL ok = FALSE;
    DWORD error = ERROR_INVALID_PARAMETER;
    if (lower) {
        // A lower monitor of an older system has a shorter table.
        const DWORD size = lower->cbSize < sizeof lower_ ? lower->cbSize : sizeof lower_;
        memcpy(&lower_, lower, size);
        lowerMonitor_ = lowerMonitor;
        if (lower_.pfnOpenPort) {
            std::wstring name = portName_;
            HANDLE handle = nullptr;
            ok = lower_.pfnOpenPort(lowerMonitor, &name[0], &handle);
            error = GetLastError();
            if (ok) {
                orv::LockGuard io(ioLock_);
                lowerPort_ = handle;
                lowerOpen_ = true;
            }
        }
    }

    std::wstring base = portName_;
    if (!base.empty() && base.back() == L':') base.pop_back();
    const std::wstring dumpName = tuning_.outputFilePath + base + L"_cmd.bin";
    if (tuning_.commandDumpOn) {
        // Rewritten for every open, so the file holds exactly this port's bytes.
        dump_.reset(CreateFileW(dumpName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (dump_)
            log() << "Command file " << dumpName << " opened successfully\n";
        else
            log(kLogError) << "Command file open FAILED. Error code: " << GetLastError() << "\n";
    } else {
        log() << "Command file disabled\n";
    }

    if (!ok) {
        log(kLogError) << "Lower OpenPort failed: " << error << "\n";
        SetLastError(error);
        return FALSE;
    }
    lastStatus_ = 0;
    jobId_ = 0;
    if (HasStatusThread(kind_)) startThread();
    return TRUE;
}

void MonitorPort::startThread() {
    flags_ |= kThreadRunning;
    DebugMessage(L"Starting thread");
    // The thread holds the port for as long as it runs.
    auto* self = new (std::nothrow) std::shared_ptr<MonitorPort>(shared_from_this());
    HANDLE thread = self ? CreateThread(nullptr, kThreadStack, ThreadMain, self,
                                        CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId_)
                         : nullptr;
    if (!thread) {
        delete self;
        flags_ &= ~kThreadRunning;
        log(kLogError) << "Critical Error: the status thread did not start: " << GetLastError() << "\n";
        return;
    }
    orv::LockGuard guard(threadLock_);
    thread_.reset(thread);
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread);
}

void MonitorPort::wakeThread() {
    orv::LockGuard guard(threadLock_);
    if (thread_) SetThreadPriority(thread_.get(), THREAD_PRIORITY_ABOVE_NORMAL);
    SetEvent(wake_.get());
}

bool MonitorPort::pollNow() {
    // A poll already under way when the document became active may have
    // read the line before the printer's last answer, or not at all: its
    // end is no answer to this one.
    const unsigned asked = ++pollsAsked_;
    fastLeft_ = static_cast<int>(tuning_.fastReads);
    wakeThread();
    const ULONGLONG start = Now();
    while (static_cast<int>(pollsAnswered_ - asked) < 0) {
        const ULONGLONG waited = Now() - start;
        if (!(flags_ & kThreadRunning) || waited >= kReplyWait) return false;
        WaitForSingleObject(reply_.get(), static_cast<DWORD>(kReplyWait - waited));
    }
    return true;
}

void MonitorPort::stopThread() {
    orv::LockGuard guard(threadLock_);
    if (!thread_) return;
    flags_ &= ~(kThreadRunning | kDocActive);
    SetThreadPriority(thread_.get(), THREAD_PRIORITY_ABOVE_NORMAL);
    SetEvent(wake_.get());
    if (WaitForSingleObject(thread_.get(), kThreadStopWait) != WAIT_OBJECT_0)
        log(kLogError) << "Critical Error: the status thread did not stop\n";
    SetEvent(reply_.get());  // a StartDocPort waiting for a poll goes on
    thread_.reset();
}

DWORD WINAPI MonitorPort::ThreadMain(void* param) {
    std::unique_ptr<std::shared_ptr<MonitorPort>> self(static_cast<std::shared_ptr<MonitorPort>*>(param));
    (*self)->statusLoop();
    return 0;
}

void MonitorPort::statusLoop() {
    log(kLogContext) << "CONTEXT of the System Thread.\n";
    BYTE buffer[1024];
    bool firstPoll = true;
    while (flags_ & (kThreadRunning | kDocActive)) {
        // Taken before the flags: a poll asked for after a document became
        // active reads the line.
        const unsigned poll = pollsAsked_;
        // Read the flag before the generation: EndDocPort counts first, then sets it.
        const bool endPending = (flags_ & kEndPending) != 0;
        const unsigned generation = endGeneration_;
        int status = -1;  // no status byte in this poll yet
        BOOL requestOk = TRUE;
        if ((firstPoll && kind_ != kPortSerial) || endPending) {
            BYTE request = kStatusRequest;
            DWORD put = 0;
            requestOk = write(&request, 1, &put);
        }
        firstPoll = false;

        if (kind_ == kPortUsb || (flags_ & kDocActive)) {
            const int reads = kind_ == kPortUsb ? kUsbReads : 1;
            for (int i = 0; i < reads; ++i) {
                if (kind_ == kPortSerial || i > 0) Sleep(10);
                if (!requestOk && endPending) {
                    endJobOnce(generation, JobEnd::kLineFailed);
                    break;
                }
                DWORD got = 0;
                if (!statusRead(buffer, sizeof buffer, &got)) {
                    if (endPending) endJobOnce(generation, JobEnd::kLineFailed);
                    break;
                }
                log(kLogPoll) << "Bytes Read: " << got << "\n";
                for (DWORD k = 0; k < got; ++k) {
                    char text[16];
                    snprintf(text, sizeof text, "Stat %x\n", buffer[k]);
                    OutputDebugStringA(text);
                    if (!IsStatusByte(buffer[k])) continue;
                    status = buffer[k];
                    lastAnswer_ = Now();
                    if (IsIdleByte(buffer[k])) {
                        const int idle = idleCount_;
                        idleCount_ = idle < 3 ? idle + 1 : 3;
                    } else {
                        idleCount_ = 0;
                        log(kLogPoll) << "Reset idle Count\n";
                    }
                }
                if (kind_ != kPortUsb || got < sizeof buffer) break;
            }
            log(kLogPoll) << "Idle Count: " << idleCount_.load() << "\n";
        }

        bool endJobWait = false;
        if (endPending && (flags_ & kEndPending) && status >= 0 && IsIdleByte(static_cast<BYTE>(status)) &&
            endRequest_.exchange(false)) {
            endJobWait = true;  // the first idle answer after EndDocPort: ask once more
        } else if (status >= 0) {
            setHardwareStatus(static_cast<BYTE>(status), generation);
        }
        pollsAnswered_ = poll;
        SetEvent(reply_.get());

        DWORD wait = tuning_.attentionWait;
        int priority = THREAD_PRIORITY_ABOVE_NORMAL;
        const int fast = fastLeft_;
        if (endJobWait) {
            wait = tuning_.endJobIdleWait;
            log(kLogPoll) << "EndJobIdleWait: " << wait << "\n";
        } else if (fast > 0) {
            fastLeft_ = fast - 1;
            wait = tuning_.fastWait;
            log(kLogPoll) << "Fast Read: " << fast << "\n";
        } else if (!(flags_ & (kDocActive | kHardwareProblem | kEndPending))) {
            wait = tuning_.idleWait;
            priority = THREAD_PRIORITY_BELOW_NORMAL;
            log(kLogPoll).hex() << "Idle Read, stat: " << lastStatus_.load() << "\n";
        } else {
            log(kLogPoll).hex() << "Attention Read, stat: " << lastStatus_.load() << "\n";
        }
        SetThreadPriority(GetCurrentThread(), priority);
        WaitForSingleObject(wake_.get(), wait);
    }
    setPortStatus(0);
}

void MonitorPort::setHardwareStatus(BYTE statusByte, unsigned endGeneration) {
    log(kLogPoll).hex() << "curStat: " << statusByte << "\n";
    DWORD status = PrinterStatusOf(statusByte);
    if (!status && (flags_ & kEndPending) && idleCount_ > 1) endJobOnce(endGeneration, JobEnd::kIdle);
    orv::LockGuard guard(statusLock_);
    if (status) {
        flags_ |= kHardwareProblem;
    } else {
        if ((flags_ & kDocActive) && idleCount_ < 3) status = PRINTER_STATUS_PRINTING;
        flags_ &= ~kHardwareProblem;
    }
    if (status != lastStatus_) {
        log(kLogError).hex() << "New Printer Status: " << status << "\n";
        setPrinterStatus(status);
    }
}

BOOL MonitorPort::startDoc(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
    PortTrace trace(*this, "startDocPort");
    log() << "startDocPort, JobId: " << jobId << ", Level: " << level << "\n";
    if (!TryEnterCriticalSection(docLock_.native())) {
        log() << "startDocPort - Critical section busy\n";
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    BOOL result = FALSE;
    DWORD error = 0;
    if (flags_ & kDocActive) {
        if (jobId == jobId_) {
            log() << "startDocPort - Allowing nested startDocPort on same document\n";
            result = TRUE;
        } else {
            log() << "startDocPort - Port is busy\n";
            error = ERROR_BUSY;
        }
    } else {
        jobId_ = jobId;
        getPrinterInfo();
        flags_ |= kDocActive;
        // One status poll before the document starts.
        if ((flags_ & kThreadRunning) && !pollNow()) log() << "startDocPort - no status reply, starting anyway\n";
        if (flags_ & kHardwareProblem) {
            // The spooler keeps the job and tries again later; the error says why.
            flags_ &= ~kDocActive;
            error = (lastStatus_ & PRINTER_STATUS_PAPER_OUT) ? ERROR_OUT_OF_PAPER : ERROR_NOT_READY;
            log() << "startDocPort - the printer shows a hardware problem\n";
        } else if (lowerCall([&] {
                       return lower_.pfnStartDocPort
                                  ? lower_.pfnStartDocPort(lowerPort_, printerName, jobId, level, docInfo)
                                  : TRUE;
                   })) {
            lowerDocOpen_ = true;
            result = TRUE;
            if (kind_ == kPortSerial || kind_ > 100) {
                orv::LockGuard guard(statusLock_);
                setPrinterStatus(PRINTER_STATUS_PRINTING);
            }
        } else {
            error = GetLastError();
            flags_ &= ~kDocActive;
            log(kLogError) << "startDocPort - lower StartDocPort failed: " << error << "\n";
        }
    }
    setPortTimeouts();
    LeaveCriticalSection(docLock_.native());
    if (error) SetLastError(error);
    return result;
}

void MonitorPort::setPortTimeouts() {
    if (!lower_.pfnSetPortTimeOuts) return;
    KeepLastError keep;
    COMMTIMEOUTS timeouts = kDocumentTimeouts;
    if (!lowerCall([&] { return lower_.pfnSetPortTimeOuts(lowerPort_, &timeouts, 0); })) {
        char text[64];
        snprintf(text, sizeof text, "SetPortTimeOuts failed, GetLastError()=%d\n", static_cast<int>(GetLastError()));
        OutputDebugStringA(text);
    }
}

BOOL MonitorPort::lowerWrite(LPBYTE buffer, DWORD size, DWORD* written) {
    orv::LockGuard io(ioLock_);
    BOOL ok = FALSE;
    if (!lowerOpen_ || !lower_.pfnWritePort)
        SetLastError(ERROR_INVALID_HANDLE);
    else
        ok = lower_.pfnWritePort(lowerPort_, buffer, size, written);
    if (dump_) {
        KeepLastError keep;
        DWORD put = 0;
        WriteFile(dump_.get(), buffer, size, &put, nullptr);
        FlushFileBuffers(dump_.get());
    }
    return ok;
}

BOOL MonitorPort::lowerRead(LPBYTE buffer, DWORD size, DWORD* read) {
    return lowerCall([&] {
        if (!lower_.pfnReadPort) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        return lower_.pfnReadPort(lowerPort_, buffer, size, read);
    });
}

BOOL MonitorPort::statusRead(LPBYTE buffer, DWORD size, DWORD* read) {
    return lowerCall([&] {
        if (!lower_.pfnReadPort) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        // A lower monitor without time-outs reads as it reads.
        if (!lower_.pfnSetPortTimeOuts) return lower_.pfnReadPort(lowerPort_, buffer, size, read);
        COMMTIMEOUTS now = kStatusReadTimeouts;
        lower_.pfnSetPortTimeOuts(lowerPort_, &now, 0);
        const BOOL ok = lower_.pfnReadPort(lowerPort_, buffer, size, read);
        KeepLastError keep;
        COMMTIMEOUTS document = kDocumentTimeouts;
        lower_.pfnSetPortTimeOuts(lowerPort_, &document, 0);
        return ok;
    });
}

BOOL MonitorPort::passOn(BOOL ok, DWORD done, DWORD* count, const char* failure) {
    const DWORD error = GetLastError();
    if (count) *count = done;
    if (ok) return TRUE;
    log(kLogError).hex() << failure << error << "\n";
    SetLastError(error ? error : ERROR_GEN_FAILURE);
    return FALSE;
}

BOOL MonitorPort::write(LPBYTE buffer, DWORD size, DWORD* written) {
    // A failed write is reported, so the spooler can retry or fail the job
    // instead of counting lost bytes as printed.
    DWORD done = 0;
    const BOOL ok = lowerWrite(buffer, size, &done);
    return passOn(ok, done, written, "writePort ERROR: ");
}

BOOL MonitorPort::read(LPBYTE buffer, DWORD size, DWORD* read) {
    DWORD got = 0;
    const BOOL ok = lowerRead(buffer, size, &got);
    return passOn(ok, got, read, "readPort ERROR: ");
}

BOOL MonitorPort::endDoc() {
    PortTrace trace(*this, "endDocPort");
    orv::LockGuard doc(docLock_);
    const unsigned generation = ++endGeneration_;
    if (HasStatusThread(kind_) && (flags_ & kThreadRunning)) {
        ring_.push(jobId_);
        lastAnswer_ = Now();
        endRequest_ = true;
        fastLeft_ = static_cast<int>(tuning_.fastReads);
        flags_ |= kEndPending;
        wakeThread();
        // The status thread ends the job once the printer has gone idle; the
        // waits below keep a printer that never gets there from holding the
        // spooler for ever.
        const ULONGLONG start = Now();
        while (flags_ & kEndPending) {
            if (jobDeleted()) {
                log() << "endDocPort - job " << jobId_.load() << " deleted in the spooler\n";
                endJobOnce(generation, JobEnd::kDeleted);
            } else if (!(flags_ & kThreadRunning)) {
                endJobOnce(generation, JobEnd::kStopped);
            } else {
                // The last answer is read before the clock: the status thread
                // records its bytes with a time that is never later than now.
                const ULONGLONG last = lastAnswer_;
                const ULONGLONG now = Now();
                const ULONGLONG silent = now > last ? now - last : 0;
                const ULONGLONG waited = now > start ? now - start : 0;
                if (silent >= tuning_.endJobSilence) {
                    log(kLogError) << "endDocPort - no status from the printer for " << silent
                                   << " ms, ending the job\n";
                    endJobOnce(generation, JobEnd::kSilent);
                } else if (waited >= tuning_.endJobLimit) {
                    log(kLogError) << "endDocPort - the printer did not go idle within " << waited
                                   << " ms, ending the job\n";
                    endJobOnce(generation, JobEnd::kLimit);
                }
            }
            if (!(flags_ & kEndPending)) break;
            Sleep(kEndDocPause);
        }
    } else {
        ring_.push(jobId_);
        endJobOnce(generation, JobEnd::kIdle);
        // The document set the printer to printing; with no status thread to
        // clear it, the end does (on every such port, not only TCP/IP).
        if (kind_ == kPortTcpIp || lastStatus_ == PRINTER_STATUS_PRINTING) setPrinterStatus(0);
        flags_ &= ~kDocActive;
    }
    // On a serial port with a status thread the lower EndDocPort was part of
    // ending the job; elsewhere it is called now. Either way exactly once.
    const BOOL lowerResult = lowerEndDoc();
    const BOOL result = kind_ == kPortSerial ? TRUE : lowerResult;
    log() << "endDocPort: " << result << "\n";
    return result;
}

void MonitorPort::endJobOnce(unsigned endGeneration, JobEnd how) {
    unsigned previous = endGeneration - 1;
    if (endGeneration == 0 || !endedGeneration_.compare_exchange_strong(previous, endGeneration)) return;
    endJob(how);
}

void MonitorPort::endJob(JobEnd how) {
    const DWORD job = ring_.pop();
    {
        SpoolerPrinter printer(spooler_, printerName_.c_str());
        if (!printer)
            log(kLogError) << "Critical Error: Couldn't open the printer\n";
        else if (spooler_.setJob(printer.get(), job, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED))
            log() << "SetJob succeeded\n";
        else
            log(kLogError) << "SetJob failed: " << GetLastError() << "\n";
    }
    // The document ends here even when the spooler could not be told, so
    // EndDocPort never waits on a job the spooler cannot reach.
    if (!HasStatusThread(kind_)) return;
    if (kind_ == kPortSerial) lowerEndDoc();
    {
        // No document prints any more, whatever ended it. A printer that
        // stopped answering is shown as not responding, an error it still
        // shows stays; an idle end takes its status from the byte itself.
        orv::LockGuard guard(statusLock_);
        flags_ &= ~(kDocActive | kEndPending);
        DWORD status = lastStatus_ & ~static_cast<DWORD>(PRINTER_STATUS_PRINTING);
        if (how == JobEnd::kSilent || how == JobEnd::kLineFailed) status = PRINTER_STATUS_NOT_AVAILABLE;
        if (how != JobEnd::kIdle && status != lastStatus_) {
            log(kLogError).hex() << "New Printer Status: " << status << "\n";
            setPrinterStatus(status);
        }
    }
}

BOOL MonitorPort::lowerEndDoc() {
    if (!lowerDocOpen_.exchange(false)) return TRUE;
    return lowerCall([&] { return lower_.pfnEndDocPort ? lower_.pfnEndDocPort(lowerPort_) : TRUE; });
}

bool MonitorPort::jobDeleted() {
    SpoolerPrinter printer(spooler_, printerName_.c_str());
    if (!printer) return false;
    std::vector<BYTE> data(sizeof(JOB_INFO_1W) + 512);
    DWORD needed = 0;
    BOOL ok = spooler_.getJob(printer.get(), jobId_, 1, data.data(), static_cast<DWORD>(data.size()), &needed);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > data.size() && needed <= kSpoolerInfoMax) {
        data.resize(needed);
        ok = spooler_.getJob(printer.get(), jobId_, 1, data.data(), static_cast<DWORD>(data.size()), &needed);
    }
    // A job the spooler no longer knows has been deleted.
    if (!ok) return GetLastError() == ERROR_INVALID_PARAMETER;
    const DWORD status = reinterpret_cast<const JOB_INFO_1W*>(data.data())->Status;
    return (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
}

void MonitorPort::setPrinterStatus(DWORD status) {
    lastStatus_ = status;
    SpoolerPrinter printer(spooler_, printerName_.c_str());
    PRINTER_INFO_6 info = {status};
    if (printer && spooler_.setPrinter(printer.get(), 6, reinterpret_cast<BYTE*>(&info), 0))
        log().hex() << "Changed printer status to " << status << "\n";
    else
        log(kLogError).hex() << "SetPrinter failed: " << status << "\n";
}

void MonitorPort::setPortStatus(DWORD status) {
    PORT_INFO_3W info = {status, nullptr, status ? static_cast<DWORD>(PORT_STATUS_TYPE_ERROR) : 0};
    std::wstring name = portName_;
    spooler_.setPort(nullptr, &name[0], 3, reinterpret_cast<BYTE*>(&info));
}

void MonitorPort::getPrinterInfo() {
    SpoolerPrinter printer(spooler_, printerName_.c_str());
    if (!printer) return;
    std::vector<BYTE> data(sizeof(PRINTER_INFO_5W) + 512);
    DWORD needed = 0;
    BOOL ok = spooler_.getPrinter(printer.get(), 5, data.data(), static_cast<DWORD>(data.size()), &needed);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > data.size() && needed <= kSpoolerInfoMax) {
        data.resize(needed);
        ok = spooler_.getPrinter(printer.get(), 5, data.data(), static_cast<DWORD>(data.size()), &needed);
    }
    if (!ok) return;
    const DWORD attributes = reinterpret_cast<const PRINTER_INFO_5W*>(data.data())->Attributes;
    log() << "Direct printing: " << ((attributes & PRINTER_ATTRIBUTE_DIRECT) != 0)
          << ", local printer: " << ((attributes & PRINTER_ATTRIBUTE_LOCAL) != 0) << "\n";
}

BOOL MonitorPort::close() {
    stopThread();
    // A document call still running on another spooler thread finishes first.
    orv::LockGuard doc(docLock_);
    orv::LockGuard io(ioLock_);
    if (!lowerOpen_) return TRUE;
    lowerOpen_ = false;
    return lower_.pfnClosePort ? lower_.pfnClosePort(lowerPort_) : TRUE;
}

}  // namespace orvlm
