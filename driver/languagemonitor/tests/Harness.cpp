/*
 * Stands in for everything around the language monitor: a spooler that records calls, registry
 * functions over a scratch key, and a lower port monitor that keeps ports in memory or drives a
 * real COM line. MonitorRig ties them together: it hands the scratch registry to the monitor at
 * start, the lower table to it at open, and then calls it through the MONITOR2 table as the
 * spooler would. Calls can come from the test and from a port's status thread at once, so the
 * recorders change their state under a lock and give results out as copies.
 */
#include "Harness.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace lmtest {

// The condition is tested before the clock, so a wait of 0 ms still tests it once and a change
// during the last sleep still counts. With 25 ms the tests fall at about 0, 10, 20 and 30 ms, and
// only the last gives up.
bool WaitUntil(const std::function<bool()>& pred, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        if (pred()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(10);
    }
}

// ------------------------------------------------------------------ spooler

BOOL SpoolerRecorder::openPrinter(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW*) {
    orv::LockGuard guard(lock_);
    if (refuseOpen_) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // A handle is only a counter value and is not given out twice, so a call with a closed handle
    // finds nothing in open_ and fails.
    HANDLE h = reinterpret_cast<HANDLE>(nextHandle_++);
    open_[h] = name ? name : L"";
    *printer = h;
    return TRUE;
}

BOOL SpoolerRecorder::closePrinter(HANDLE printer) {
    orv::LockGuard guard(lock_);
    // Erasing an unknown handle removes nothing, so a second close of the same printer fails like
    // a close of one never opened.
    if (!open_.erase(printer)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL SpoolerRecorder::setPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD) {
    orv::LockGuard guard(lock_);
    // The handle is looked up with count first: open_[printer] below would otherwise add an entry
    // for an unknown handle and spoil openPrinters. Refused calls leave no record.
    if (!open_.count(printer) || level != 6 || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    calls_.push_back({Call::kPrinterStatus, open_[printer], 0, reinterpret_cast<PRINTER_INFO_6*>(data)->dwStatus, 0});
    return TRUE;
}

BOOL SpoolerRecorder::getPrinter(HANDLE printer, DWORD level, BYTE* data, DWORD size, DWORD* needed) {
    orv::LockGuard guard(lock_);
    if (!open_.count(printer) || level != 5) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = sizeof(PRINTER_INFO_5W);
    // The usual two-call pattern: the needed size is already set, so a caller may ask with size 0,
    // allocate and ask again.
    if (size < sizeof(PRINTER_INFO_5W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The strings in the structure stay null; only the attributes say anything, namely a local
    // printer.
    PRINTER_INFO_5W info = {};
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    memcpy(data, &info, sizeof info);
    return TRUE;
}

BOOL SpoolerRecorder::setJob(HANDLE printer, DWORD job, DWORD, BYTE*, DWORD command) {
    orv::LockGuard guard(lock_);
    if (!open_.count(printer)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // For a job call the recorded value is the command, which ejectedJobs filters on; level and
    // data are not looked at.
    calls_.push_back({Call::kJobControl, open_[printer], job, command, 0});
    return TRUE;
}

BOOL SpoolerRecorder::getJob(HANDLE printer, DWORD job, DWORD level, BYTE* data, DWORD size, DWORD* needed) {
    DWORD delay = 0;
    {
        orv::LockGuard guard(lock_);
        // Spread over the range, the same sequence in every run.
        const DWORD span = delayMax_ - delayMin_ + 1;
        // Both ends of the range are included. With 10 to 19 ms the span is 10, and successive
        // calls wait 10, 17, 14, 11 and 18 ms.
        delay = delayMin_ + (delayStep_++ * 37u) % span;
    }
    // The sleep runs without the lock, so other spooler calls go on meanwhile. The job is looked
    // up afterwards, so a status set during the delay is the one reported.
    Sleep(delay);
    orv::LockGuard guard(lock_);
    // A forgotten job fails as a job the spooler no longer knows, which is different from a job
    // whose status says it was deleted.
    if (!open_.count(printer) || level != 1 || forgotten_.count(job)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = sizeof(JOB_INFO_1W);
    if (size < sizeof(JOB_INFO_1W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    JOB_INFO_1W info = {};
    info.JobId = job;
    auto it = jobStatus_.find(job);
    // A job nobody gave a status counts as printing, so tests set only the states that matter to
    // them.
    info.Status = it == jobStatus_.end() ? JOB_STATUS_PRINTING : it->second;
    memcpy(data, &info, sizeof info);
    return TRUE;
}

BOOL SpoolerRecorder::setPort(LPWSTR, LPWSTR port, DWORD level, BYTE* data) {
    orv::LockGuard guard(lock_);
    if (level != 3 || !data) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const auto* info = reinterpret_cast<PORT_INFO_3W*>(data);
    // For a port call the printer field holds the port's name, and the severity goes in the last
    // field, which is 0 for the other kinds.
    calls_.push_back({Call::kPortStatus, port ? port : L"", 0, info->dwStatus, info->dwSeverity});
    return TRUE;
}

// Returns a copy, so the callers below can walk it without the lock while the monitor keeps adding
// calls.
std::vector<SpoolerRecorder::Call> SpoolerRecorder::calls() const {
    orv::LockGuard guard(lock_);
    return calls_;
}

std::vector<DWORD> SpoolerRecorder::printerStatuses() const {
    std::vector<DWORD> out;
    for (const Call& c : calls())
        if (c.kind == Call::kPrinterStatus) out.push_back(c.value);
    return out;
}

std::vector<DWORD> SpoolerRecorder::ejectedJobs() const {
    std::vector<DWORD> out;
    for (const Call& c : calls())
        if (c.kind == Call::kJobControl && c.value == JOB_CONTROL_LAST_PAGE_EJECTED) out.push_back(c.job);
    return out;
}

int SpoolerRecorder::portStatusCalls() const {
    int n = 0;
    for (const Call& c : calls()) n += c.kind == Call::kPortStatus;
    return n;
}

// Counts handles opened and not yet closed; anything above 0 after the work is done is a handle
// the monitor still holds.
int SpoolerRecorder::openPrinters() const {
    orv::LockGuard guard(lock_);
    return static_cast<int>(open_.size());
}

void SpoolerRecorder::setJobStatus(DWORD job, DWORD status) {
    orv::LockGuard guard(lock_);
    jobStatus_[job] = status;
}

void SpoolerRecorder::forgetJob(DWORD job) {
    orv::LockGuard guard(lock_);
    // getJob only asks whether the entry exists, so the stored value has no meaning.
    forgotten_[job] = true;
}

void SpoolerRecorder::refuseOpen(bool refuse) {
    orv::LockGuard guard(lock_);
    refuseOpen_ = refuse;
}

void SpoolerRecorder::getJobDelay(DWORD minMs, DWORD maxMs) {
    orv::LockGuard guard(lock_);
    delayMin_ = minMs;
    // A maximum below the minimum is raised to it. Otherwise 50 and 49 would give a span of 49 -
    // 50 + 1 = 0, and getJob would divide by zero.
    delayMax_ = maxMs < minMs ? minMs : maxMs;
}

// Drops the recorded calls only; open handles, job states, the delay and the refusal stay as they
// were set.
void SpoolerRecorder::clear() {
    orv::LockGuard guard(lock_);
    calls_.clear();
}

// ----------------------------------------------------------------- registry

namespace {

// A marker that is compared but never used as a real handle. It goes out in MONITORINIT, and the
// monitor has to hand it back with each registry call.
HANDLE const kSpoolerHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x5B00));
std::atomic<int> g_foreignSpooler{0};

// A wrong spooler handle is counted but the call still goes through, so the monitor runs on
// normally and the test checks the count afterwards.
HKEY KeyOf(HANDLE key, HANDLE spooler) {
    if (spooler != kSpoolerHandle) ++g_foreignSpooler;
    return static_cast<HKEY>(key);
}

// These functions turn the spooler's MONITORREG signatures into the Win32 registry calls, which
// lack the spooler argument and order some parameters differently. The result starts as null here,
// so a failed create gives no stray key.
LONG WINAPI RegCreate(HANDLE key, LPCWSTR sub, DWORD options, REGSAM sam, PSECURITY_ATTRIBUTES sa, PHANDLE result,
                      PDWORD disposition, HANDLE spooler) {
    HKEY k = nullptr;
    LONG r = RegCreateKeyExW(KeyOf(key, spooler), sub, 0, nullptr, options, sam, sa, &k, disposition);
    *result = k;
    return r;
}

LONG WINAPI RegOpen(HANDLE key, LPCWSTR sub, REGSAM sam, PHANDLE result, HANDLE spooler) {
    HKEY k = nullptr;
    LONG r = RegOpenKeyExW(KeyOf(key, spooler), sub, 0, sam, &k);
    *result = k;
    return r;
}

LONG WINAPI RegClose(HANDLE key, HANDLE spooler) { return RegCloseKey(KeyOf(key, spooler)); }

LONG WINAPI RegDelete(HANDLE key, LPCWSTR sub, HANDLE spooler) { return RegDeleteKeyW(KeyOf(key, spooler), sub); }

LONG WINAPI RegEnumKey(HANDLE key, DWORD index, LPWSTR name, PDWORD chars, PFILETIME written, HANDLE spooler) {
    return RegEnumKeyExW(KeyOf(key, spooler), index, name, chars, nullptr, nullptr, nullptr, written);
}

// The class name and its length have no place in the spooler's signature, so those arguments are
// passed as null.
LONG WINAPI RegInfo(HANDLE key, PDWORD subkeys, PDWORD keyLen, PDWORD values, PDWORD valueLen, PDWORD dataLen,
                    PDWORD security, PFILETIME written, HANDLE spooler) {
    return RegQueryInfoKeyW(KeyOf(key, spooler), nullptr, nullptr, nullptr, subkeys, keyLen, nullptr, values, valueLen,
                            dataLen, security, written);
}

LONG WINAPI RegSet(HANDLE key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size, HANDLE spooler) {
    return RegSetValueExW(KeyOf(key, spooler), name, 0, type, data, size);
}

LONG WINAPI RegDeleteValue(HANDLE key, LPCWSTR name, HANDLE spooler) {
    return RegDeleteValueW(KeyOf(key, spooler), name);
}

LONG WINAPI RegEnumValue(HANDLE key, DWORD index, LPWSTR name, PDWORD chars, PDWORD type, PBYTE data, PDWORD size,
                         HANDLE spooler) {
    return RegEnumValueW(KeyOf(key, spooler), index, name, chars, nullptr, type, data, size);
}

LONG WINAPI RegQuery(HANDLE key, LPCWSTR name, PDWORD type, PBYTE data, PDWORD size, HANDLE spooler) {
    return RegQueryValueExW(KeyOf(key, spooler), name, nullptr, type, data, size);
}

}  // namespace

HarnessRegistry::HarnessRegistry() {
    // Process id and counter together keep the keys apart, both between test processes running at
    // once and between registries within one process.
    static std::atomic<int> counter{0};
    wchar_t path[128];
    _snwprintf(path, 128, L"Software\\OrvaneHarness\\OrvLm\\%lu_%d", GetCurrentProcessId(), ++counter);
    // _snwprintf writes no terminator when the text fills the buffer.
    path[127] = 0;
    path_ = path;
    // Process ids are reused, so a key left by a run that ended early may have this very path; its
    // values must not leak into the new test.
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr);
    reg_.cbSize = sizeof reg_;
    reg_.fpCreateKey = RegCreate;
    reg_.fpOpenKey = RegOpen;
    reg_.fpCloseKey = RegClose;
    reg_.fpDeleteKey = RegDelete;
    reg_.fpEnumKey = RegEnumKey;
    reg_.fpQueryInfoKey = RegInfo;
    reg_.fpSetValue = RegSet;
    reg_.fpDeleteValue = RegDeleteValue;
    reg_.fpEnumValue = RegEnumValue;
    reg_.fpQueryValue = RegQuery;
    init_.cbSize = sizeof init_;
    init_.hSpooler = kSpoolerHandle;
    // MONITORINIT borrows the key and the function table from this object, which therefore has to
    // outlive the monitor's use of them.
    init_.hckRegistryRoot = key_.get();
    init_.pMonitorReg = &reg_;
    init_.bLocal = TRUE;
    init_.pszServerName = L"HARNESS";
}

HarnessRegistry::~HarnessRegistry() {
    // Closed before the tree is deleted, since an open handle would keep the deleted key around
    // until it closes.
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

void HarnessRegistry::setDword(const wchar_t* name, DWORD value) {
    RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void HarnessRegistry::setString(const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8
    // bytes.
    RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void HarnessRegistry::addSubkey(const wchar_t* name) {
    orv::UniqueRegKey sub;
    RegCreateKeyExW(key_.get(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr);
}

int HarnessRegistry::foreignSpoolerHandles() { return g_foreignSpooler; }

// ------------------------------------------------------------ lower monitor

struct LowerMonitor::Record {
    // What is known of one port, kept by name and apart from any open handle, so replies and
    // failures can be set before the port opens and results read after it closes.
    std::string written;
    std::string replies;  // what reads of a port in memory give
    // Calls per entry, failed ones included.
    int counts[kEntries] = {};
    COMMTIMEOUTS timeouts = {};
    // The error each entry is to fail with; 0 lets it succeed.
    DWORD fail[kEntries] = {};
    // Borrowed from the Open that owns it; ClosePort clears it before the device closes.
    HANDLE device = nullptr;  // the open COM device, if any
    DWORD taken = 0;  // bytes reads gave
    bool holdReads = false;
    // Reads now waiting in ReadPort, so a test can tell when the monitor is really stuck in one.
    int heldReads = 0;
};

// What a port HANDLE points to: OpenPort makes it and ClosePort deletes it. The record is
// allocated separately from the map entry, so the pointer stays good as other ports are added.
struct LowerMonitor::Open {
    LowerMonitor* owner;
    Record* record;
    orv::UniqueFile device;  // none for a port kept in memory
};

namespace {

// Makes the spellings of a port equal: "com3:" and "COM3" both become "COM3". One trailing colon
// is dropped.
std::wstring KeyOfPort(const std::wstring& name) {
    std::wstring key;
    for (wchar_t c : name) key += static_cast<wchar_t>(towupper(c));
    if (!key.empty() && key.back() == L':') key.pop_back();
    return key;
}

}  // namespace

// A manual-reset event that starts signalled: reads pass freely until holdReads resets it, and
// setting it again releases all waiting reads at once.
LowerMonitor::LowerMonitor() : readsGo_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    table_.cbSize = sizeof table_;
    table_.pfnOpenPort = OpenPort;
    table_.pfnStartDocPort = StartDocPort;
    table_.pfnWritePort = WritePort;
    table_.pfnReadPort = ReadPort;
    table_.pfnEndDocPort = EndDocPort;
    table_.pfnClosePort = ClosePort;
    table_.pfnSetPortTimeOuts = SetPortTimeOuts;
}

LowerMonitor::~LowerMonitor() = default;

// Sends a port of any name to a real COM line, so a port with a USB name can talk to a device on
// COM5, for example. It takes effect at the next open.
void LowerMonitor::route(const std::wstring& port, int comNumber) {
    orv::LockGuard guard(lock_);
    routes_[KeyOfPort(port)] = comNumber;
}

void LowerMonitor::reply(const std::wstring& port, const std::string& bytes) {
    orv::LockGuard guard(lock_);
    // Appended to what is still unread. Only a port in memory gives these bytes; a port with a
    // device reads from its line.
    record(KeyOfPort(port)).replies += bytes;
}

// The failure stays until it is set again with error 0. It applies to the entries that go through
// bump, so not to closing or setting timeouts.
void LowerMonitor::fail(const std::wstring& port, Entry entry, DWORD error) {
    orv::LockGuard guard(lock_);
    record(KeyOfPort(port)).fail[entry] = error;
}

void LowerMonitor::holdReads(const std::wstring& port, bool hold) {
    orv::LockGuard guard(lock_);
    record(KeyOfPort(port)).holdReads = hold;
    bool anyHeld = false;
    // One event serves all ports, so it is signalled only when no port is on hold. With two ports
    // held, releasing the first lets nothing go until the second is released too.
    for (const auto& r : records_) anyHeld = anyHeld || r.second->holdReads;
    if (anyHeld)
        ResetEvent(readsGo_.get());
    else
        SetEvent(readsGo_.get());
}

int LowerMonitor::heldReads(const std::wstring& port) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    return r ? r->heldReads : 0;
}

// Makes the record on first use. The caller holds lock_, as for find, which never makes one and so
// suits the const queries.
LowerMonitor::Record& LowerMonitor::record(const std::wstring& key) {
    auto& slot = records_[key];
    if (!slot) slot = std::make_unique<Record>();
    return *slot;
}

const LowerMonitor::Record* LowerMonitor::find(const std::wstring& port) const {
    auto it = records_.find(KeyOfPort(port));
    return it == records_.end() ? nullptr : it->second.get();
}

// Counts the call and returns the error it must fail with, already set as the last error; 0 means
// go on. Entries that do nothing more return its negation as their BOOL.
DWORD LowerMonitor::bump(Record& r, Entry entry) {
    orv::LockGuard guard(lock_);
    ++r.counts[entry];
    if (r.fail[entry]) SetLastError(r.fail[entry]);
    return r.fail[entry];
}

std::string LowerMonitor::written(const std::wstring& port) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    return r ? r->written : std::string();
}

DWORD LowerMonitor::queued(const std::wstring& port) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    DWORD errors = 0;
    COMSTAT stat = {};
    // ClearCommError is used here for the COMSTAT it fills, which tells how many bytes the driver
    // has received and nobody has read.
    if (!r || !r->device || !ClearCommError(r->device, &errors, &stat)) return 0;
    return stat.cbInQue;
}

DWORD LowerMonitor::arrived(const std::wstring& port) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    // Bytes already read plus those still in the driver: 3 read and 2 waiting make 5. queued takes
    // the same lock again, so the lock must allow re-entry by its owner.
    return r ? r->taken + queued(port) : 0;
}

int LowerMonitor::count(const std::wstring& port, Entry entry) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    return r ? r->counts[entry] : 0;
}

COMMTIMEOUTS LowerMonitor::timeouts(const std::wstring& port) const {
    orv::LockGuard guard(lock_);
    const Record* r = find(port);
    return r ? r->timeouts : COMMTIMEOUTS{};
}

int LowerMonitor::openPorts() const {
    orv::LockGuard guard(lock_);
    return openPorts_;
}

BOOL WINAPI LowerMonitor::OpenPort(HANDLE monitor, LPWSTR name, PHANDLE handle) {
    auto* self = static_cast<LowerMonitor*>(monitor);
    const std::wstring key = KeyOfPort(name ? name : L"");
    int comNumber = 0;
    auto open = std::make_unique<Open>();
    open->owner = self;
    {
        orv::LockGuard guard(self->lock_);
        open->record = &self->record(key);
        auto it = self->routes_.find(key);
        if (it != self->routes_.end()) comNumber = it->second;
    }
    // The failure comes before the device is touched, and the unique_ptr frees the Open on this
    // and every later early return.
    if (self->bump(*open->record, kOpen)) return FALSE;
    // Without a route, a COM name uses its own number: "COM3" gives 3. If no number follows, _wtoi
    // gives 0 and the port stays in memory.
    if (!comNumber && key.compare(0, 3, L"COM") == 0) comNumber = _wtoi(key.c_str() + 3);
    if (comNumber) {
        // The printer's serial line: 9600 baud, 8N1, no handshake.
        wchar_t device[32];
        // The device prefix is required for COM10 and above; plain names work only for single
        // digits.
        _snwprintf(device, 32, L"\\\\.\\COM%d", comNumber);
        device[31] = 0;
        open->device.reset(CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // A line that cannot be opened fails the open instead of falling back to memory, so a test
        // meant for a device cannot pass without one.
        if (!open->device) return FALSE;
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        // The current settings are read first because BuildCommDCB changes only the fields its
        // string names.
        GetCommState(open->device.get(), &dcb);
        BuildCommDCBW(L"baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=on rts=on", &dcb);
        SetCommState(open->device.get(), &dcb);
        // MAXDWORD with zero totals makes a read return at once with whatever has arrived, even
        // nothing. It holds until the monitor sets its own timeouts.
        COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 0};
        SetCommTimeouts(open->device.get(), &immediate);
        // Bytes from before the open would otherwise be read as answers to this session's
        // requests.
        PurgeComm(open->device.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    {
        orv::LockGuard guard(self->lock_);
        ++self->openPorts_;
        // Published only once the line is fully set up, so queued never asks a half-configured
        // device.
        if (open->device) open->record->device = open->device.get();
    }
    *handle = open.release();
    return TRUE;
}

BOOL WINAPI LowerMonitor::StartDocPort(HANDLE port, LPWSTR, DWORD, DWORD, LPBYTE) {
    auto* open = static_cast<Open*>(port);
    return !open->owner->bump(*open->record, kStartDoc);
}

BOOL WINAPI LowerMonitor::WritePort(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD written) {
    auto* open = static_cast<Open*>(port);
    LowerMonitor* self = open->owner;
    *written = 0;
    if (self->bump(*open->record, kWrite)) return FALSE;
    // A port in memory takes everything; a device overwrites this with what it really wrote.
    DWORD put = size;
    BOOL ok = TRUE;
    if (open->device) ok = WriteFile(open->device.get(), buffer, size, &put, nullptr);
    // Saved because the lock and the string work below may change the last error, which the
    // monitor may read after a failure.
    const DWORD error = GetLastError();
    {
        orv::LockGuard guard(self->lock_);
        // Only the bytes that went out are recorded, so a partial write shows as partial.
        if (ok) open->record->written.append(reinterpret_cast<const char*>(buffer), put);
    }
    *written = ok ? put : 0;
    SetLastError(error);
    return ok;
}

BOOL WINAPI LowerMonitor::ReadPort(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD read) {
    auto* open = static_cast<Open*>(port);
    *read = 0;
    LowerMonitor* self = open->owner;
    if (self->bump(*open->record, kRead)) return FALSE;
    BOOL ok = TRUE;
    if (!open->device) {
        orv::LockGuard guard(self->lock_);
        std::string& replies = open->record->replies;
        *read = static_cast<DWORD>(replies.size() < size ? replies.size() : size);
        // Gives at most size bytes and keeps the rest: with 5 bytes queued, a read of 2 leaves 3
        // for the next. An empty queue succeeds with 0 bytes, as an idle line does.
        memcpy(buffer, replies.data(), *read);
        replies.erase(0, *read);
    } else {
        ok = ReadFile(open->device.get(), buffer, size, read, nullptr);
    }
    const DWORD error = GetLastError();
    bool hold = false;
    {
        orv::LockGuard guard(self->lock_);
        if (ok) open->record->taken += *read;
        // Holding starts after the bytes were taken, so a held read already has its data and
        // merely returns late, as from a slow lower monitor.
        hold = open->record->holdReads;
        if (hold) ++open->record->heldReads;
    }
    if (hold) {
        // Waits without the lock, since holdReads needs it to signal the event. There is no
        // timeout: the test must release the hold or the calling thread stays here.
        WaitForSingleObject(self->readsGo_.get(), INFINITE);
        orv::LockGuard guard(self->lock_);
        --open->record->heldReads;
    }
    SetLastError(error);
    return ok;
}

BOOL WINAPI LowerMonitor::EndDocPort(HANDLE port) {
    auto* open = static_cast<Open*>(port);
    return !open->owner->bump(*open->record, kEndDoc);
}

BOOL WINAPI LowerMonitor::ClosePort(HANDLE port) {
    // Takes ownership, so the handle is dead after this call. The guard is declared later and so
    // released first; the device then closes outside the lock.
    std::unique_ptr<Open> open(static_cast<Open*>(port));
    LowerMonitor* self = open->owner;
    orv::LockGuard guard(self->lock_);
    ++open->record->counts[kClose];
    --self->openPorts_;
    // Another open of the same port may have put its own device in the record; only this open's
    // own is cleared.
    if (open->record->device == open->device.get()) open->record->device = nullptr;
    return TRUE;
}

BOOL WINAPI LowerMonitor::SetPortTimeOuts(HANDLE port, LPCOMMTIMEOUTS timeouts, DWORD) {
    auto* open = static_cast<Open*>(port);
    {
        orv::LockGuard guard(open->owner->lock_);
        ++open->record->counts[kTimeouts];
        // Kept for the test to inspect; on a real line the same values also replace the immediate
        // ones from the open.
        open->record->timeouts = *timeouts;
    }
    return open->device ? SetCommTimeouts(open->device.get(), timeouts) : TRUE;
}

// ---------------------------------------------------------- debugger output

namespace {

// The exception handler is a plain function without an object, so the captured lines are shared by
// the whole process.
orv::CriticalSection g_debugLock;
std::vector<std::string> g_debugLines;
constexpr DWORD kDbgPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

}  // namespace

// Starts empty because lines of an earlier capture would still be there. The handler is put first
// in the chain, ahead of others that might take the exception.
DebugCapture::DebugCapture() {
    clear();
    handler_ = AddVectoredExceptionHandler(1, Handler);
}

DebugCapture::~DebugCapture() {
    if (handler_) RemoveVectoredExceptionHandler(handler_);
}

// OutputDebugString raises an exception whose second parameter points to the text; this catches it
// without a debugger. Anything else is passed on untouched, so real faults still reach their
// handlers.
LONG CALLBACK DebugCapture::Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    std::string text;
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    } else if (r->ExceptionCode == kDbgPrintWide) {
        // Characters outside ASCII become question marks, so expected lines should be compared in
        // that form.
        for (const wchar_t* p = reinterpret_cast<const wchar_t*>(r->ExceptionInformation[1]); *p; ++p)
            text += static_cast<char>(*p < 0x80 ? *p : '?');
    } else {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    orv::LockGuard guard(g_debugLock);
    g_debugLines.push_back(text);
    // Marks the exception as dealt with: the thread that printed goes on, and no further handler
    // sees the text.
    return EXCEPTION_CONTINUE_EXECUTION;
}

std::vector<std::string> DebugCapture::lines() const {
    orv::LockGuard guard(g_debugLock);
    return g_debugLines;
}

bool DebugCapture::has(const std::string& line) const { return count(line) > 0; }

// A line matches only as a whole, including any line end the monitor printed with it.
size_t DebugCapture::count(const std::string& line) const {
    size_t n = 0;
    for (const std::string& l : lines()) n += l == line;
    return n;
}

void DebugCapture::clear() {
    orv::LockGuard guard(g_debugLock);
    g_debugLines.clear();
}

// --------------------------------------------------------------- the rig

bool MonitorRig::init() {
    // Runs the monitor linked into the harness, with the recorder in place of the system's
    // spooler.
    table = orvlm::InitializeMonitor(registry.init(), &monitor, spooler, nullptr);
    return table != nullptr;
}

// Loads the built library and enters it as the spooler does. Its entry point binds to the system's
// spooler, so the recorder sees no calls here; registry and lower monitor are still the harness's.
bool MonitorRig::initFromDll() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, n);
    // Keeps the path up to and including the last backslash: the library is expected beside the
    // test program.
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"ORVLM.DLL";
    dll_ = LoadLibraryW(dll.c_str());
    if (!dll_) return false;
    using Init = LPMONITOR2(WINAPI*)(PMONITORINIT, PHANDLE);
    auto entry = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(dll_, "InitializePrintMonitor2")));
    if (!entry) return false;
    table = entry(registry.init(), &monitor);
    return table != nullptr;
}

HANDLE MonitorRig::open(const std::wstring& port) {
    // The table takes non-const strings, so it gets writable copies that last for the call.
    std::wstring name = port, printer = kPrinter;
    HANDLE handle = nullptr;
    if (!table->pfnOpenPortEx(monitor, lower.handle(), &name[0], &printer[0], &handle, lower.table())) return nullptr;
    return handle;
}

BOOL MonitorRig::startDoc(HANDLE port, DWORD job) {
    std::wstring printer = kPrinter, doc = L"Harness document", type = L"RAW";
    DOC_INFO_1W info = {&doc[0], nullptr, &type[0]};
    return table->pfnStartDocPort(port, &printer[0], job, 1, reinterpret_cast<LPBYTE>(&info));
}

BOOL MonitorRig::write(HANDLE port, const std::string& bytes, DWORD* written) {
    std::string copy = bytes;
    DWORD put = 0;
    const BOOL ok =
        table->pfnWritePort(port, reinterpret_cast<LPBYTE>(&copy[0]), static_cast<DWORD>(copy.size()), &put);
    if (written) *written = put;
    return ok;
}

// The monitor shuts down before the library goes, as its code lives there. Clearing the pointers
// makes a second call harmless.
void MonitorRig::shutdown() {
    if (table && monitor) table->pfnShutdown(monitor);
    table = nullptr;
    monitor = nullptr;
    if (dll_) FreeLibrary(dll_);
    dll_ = nullptr;
}

// ---------------------------------------------------------------- conductor

namespace conductor {

bool Present() { return wcsstr(GetCommandLineW(), L"--conductor") != nullptr; }

// Sends one request line on standard output and blocks until one answer line comes on standard
// input. The lock spans both, so two threads cannot get each other's answers. An empty result
// means an empty answer or closed input.
std::string Ask(const std::string& request) {
    static orv::CriticalSection lock;
    orv::LockGuard guard(lock);
    fflush(stdout);
    // The leading line break puts the marker at the start of a line even when earlier output did
    // not end one.
    printf("\n@sim %s\n", request.c_str());
    fflush(stdout);
    char answer[65536];
    if (!fgets(answer, sizeof answer, stdin)) return std::string();
    std::string text(answer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace conductor

// Builds repeatable print data: each row is two lead bytes and 24 data bytes, and one byte ends
// the stream, so 2 rows give 2 * 26 + 1 = 53 bytes. The same seed gives the same bytes, and data
// bytes may equal the control bytes.
std::string LabelStream(int rows, unsigned seed) {
    std::string out;
    unsigned x = seed * 2654435761u + 1;
    for (int r = 0; r < rows; ++r) {
        out += '\x04';
        out += static_cast<char>(24);
        for (int i = 0; i < 24; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
            // steps.
            out += static_cast<char>((x >> 16) & 0xFF);
        }
    }
    out += '\x0C';
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so bytes from 0x80 up do not give a negative index; 0x4F becomes "4f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace lmtest
