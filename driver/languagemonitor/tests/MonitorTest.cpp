// The language monitor in the harness without a printer: the library and its
// table, the settings, ports and documents on ports kept in memory by the
// lower monitor, the end of a job when the printer never answers, and
// closing and writing from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "LanguageMonitor.h"
#include "OrvTest.h"
#include "UiInput.h"

using namespace orvlm;
using lmtest::DebugCapture;
using lmtest::LowerMonitor;
using lmtest::MonitorRig;
using lmtest::WaitUntil;

namespace {

// Drives the language monitor through its table as the spooler would and checks what reaches the
// port below, the spooler, the log and the command dump. A rig holds the recorded spooler, the
// registry and the lower monitor; registry values are read while the monitor starts, so they are
// set before init() or initFromDll(). Tuning values are changed after init() but before the port
// they are meant for is opened. On USB names a status thread polls the port, and the tests feed it
// scripted bytes and wait for the statuses that come out. Where threads are involved, the tests
// wait on counters and port flags, with time limits that tell a prompt end from a timeout.
std::string FileText(const std::wstring& path) {
    const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The log's lines without their time stamps.
std::vector<std::string> LogLines(const std::wstring& path) {
    std::vector<std::string> lines;
    const std::string text = FileText(path);
    const std::regex stamp("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A last line without a line end runs to the end of the text. For "ab\r\ncd" the first end
        // is 2 and the next start 4; then the end is 6, the start becomes 8 and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        std::smatch m;
        lines.push_back(std::regex_search(line, m, stamp) ? std::string(m.suffix()) : "<no stamp> " + line);
        at = end + 2;
    }
    return lines;
}

// Compares whole lines, so a line with anything added before or after the wanted text does not
// count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// The folder must end with a backslash, since the pattern is appended as it is. Names come back as
// a set, so two listings can be compared whatever order the system returns them in.
std::set<std::wstring> LogFilesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    orv::UniqueFind find(FindFirstFileW((folder + L"orvdriver_*.log").c_str(), &data));
    if (!find) return names;
    // FindFirstFileW has already filled in the first name, so it is stored before the next one is
    // asked for.
    do names.insert(data.cFileName);
    while (FindNextFileW(find.get(), &data));
    return names;
}

// Works out the expected size from the version the system reports to this process, so the library
// test holds on different Windows versions.
DWORD TableSizeHere() {
    OSVERSIONINFOW os = {sizeof os};
    GetVersionExW(&os);
    return MonitorTableSize(os.dwMajorVersion, os.dwMinorVersion);
}

// GetTickCount64 does not wrap round after 49.7 days as the 32-bit counter does, so the plain
// difference is right.
ULONGLONG Elapsed(ULONGLONG since) { return GetTickCount64() - since; }

}  // namespace

// ------------------------------------------------------------ library, table

TEST(MonitorLibrary, LoadsWithItsTableAndStaysQuietByDefault) {
    // The capture must exist before the library is loaded, or the strings sent during
    // initialization would be missed.
    DebugCapture debug;
    const std::set<std::wstring> before = LogFilesIn(L"C:\\");
    MonitorRig rig;
    ASSERT_TRUE(rig.initFromDll());
    ASSERT_TRUE(rig.monitor);
    EXPECT_EQ(rig.table->cbSize, TableSizeHere());
    // Both sizes are twenty slots of pointer size: cbSize, padded to a pointer on 64-bit, and
    // nineteen entries.
    EXPECT_EQ(kTableSizeXp, sizeof(void*) == 8 ? 160u : 80u);

    // Exactly the seven entries are filled.
    const std::set<size_t> filled = {offsetof(MONITOR2, pfnOpenPortEx), offsetof(MONITOR2, pfnStartDocPort),
                                     offsetof(MONITOR2, pfnWritePort),  offsetof(MONITOR2, pfnReadPort),
                                     offsetof(MONITOR2, pfnEndDocPort), offsetof(MONITOR2, pfnClosePort),
                                     offsetof(MONITOR2, pfnShutdown)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(rig.table);
    // The walk ends at cbSize, not at the size of MONITOR2, because slots beyond the announced
    // size are not part of the table the spooler was given.
    for (size_t at = offsetof(MONITOR2, pfnEnumPorts); at < rig.table->cbSize; at += sizeof(void*)) {
        void* entry;
        memcpy(&entry, bytes + at, sizeof entry);
        // Comparing the two truth values catches both a missing entry and one filled that should
        // be null.
        EXPECT_EQ(entry != nullptr, filled.count(at) == 1) << "table offset " << at;
    }

    std::vector<std::string> fixed;
    for (const std::string& line : debug.lines())
        if (!line.empty() && line.back() == '\r') fixed.push_back(line);
    // The lists must be equal, so a fixed string that comes twice, in another order or not at all
    // fails too.
    EXPECT_EQ(fixed,
              (std::vector<std::string>{"In InitializePrintMonitor2\r", "Done with lm.init()\r",
                                        "Done with lm.initializePrintMonitor2()\r", "monitor table is not null\r",
                                        "Check if OpenPortEx is set\r", "OpenPortEx is set\r"}));
    // Shut down before the folder is listed, so that a log written during shutdown would be
    // noticed as well.
    rig.shutdown();
    EXPECT_EQ(LogFilesIn(L"C:\\"), before) << "the log is off without DebugOutputOn";
    EXPECT_EQ(lmtest::HarnessRegistry::foreignSpoolerHandles(), 0);
}

// The spooler may load and free the monitor many times: with its log and
// dump on and a document through a port every time, the process keeps every
// thread-local slot it had.
TEST(MonitorLibrary, LoadedAndFreedManyTimesItKeepsTheProcessesThreadSlots) {
    const std::wstring dir = orvtest::MakeTempDir(L"lmcycles");
    // Counts the free thread-local slots by taking them until none is left and then giving them
    // all back. A library that kept one slot per load would lower this number by one each cycle.
    auto freeSlots = [] {
        std::vector<DWORD> taken;
        for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
        for (DWORD slot : taken) TlsFree(slot);
        return taken.size();
    };
    // One full life of the library: load, a document on an in-memory port, shutdown. It returns
    // false when a step fails or the library is still in the process afterwards.
    auto cycle = [&] {
        {
            MonitorRig rig;
            rig.registry.setDword(L"DebugOutputOn", 1);
            rig.registry.setDword(L"PrinterCommandDumpOn", 1);
            rig.registry.setString(L"OutputFilePath", dir);
            if (!rig.initFromDll()) return false;
            HANDLE port = rig.open(L"LPT6:");
            // The calls run in order and stop at the first failure. The result is kept until after
            // shutdown, so the library is released in both cases.
            const bool ok = port && rig.startDoc(port, 9) && rig.write(port, "label") && rig.endDoc(port) &&
                            rig.close(port);
            rig.shutdown();
            if (!ok) return false;
        }
        // The library must be gone from the process. If it stayed loaded, the next load would only
        // raise its reference count and the cycles would prove nothing about loading and freeing.
        return GetModuleHandleW(L"ORVLM.DLL") == nullptr;
    };
    // One cycle runs before the first count, so slots that system libraries take once and keep are
    // not mistaken for a loss.
    ASSERT_TRUE(cycle());
    const size_t before = freeSlots();
    for (int i = 1; i <= 200; ++i) {
        ASSERT_TRUE(cycle()) << "cycle " << i;
        // Counting takes all free slots for a moment, so it is done at every fiftieth cycle only;
        // a loss in between still shows, since it adds up.
        if (i % 50 == 0) {
            ASSERT_EQ(before, freeSlots()) << "after " << i << " cycles";
        }
    }
    // Shows that logging was really on during the cycles; otherwise they would not have covered
    // it.
    EXPECT_FALSE(LogFilesIn(dir).empty()) << "no log written";
}

TEST(MonitorLibrary, TableSizeFollowsTheSystemVersion) {
    // Version 5.0 has a table size of its own; 5.1 and the later versions listed share the XP
    // size.
    const struct {
        DWORD major, minor, size;
    } cases[] = {{5, 0, kTableSizeWin2000},
                 {5, 1, kTableSizeXp},
                 {5, 2, kTableSizeXp},
                 {6, 1, kTableSizeXp},
                 {10, 0, kTableSizeXp}};
    for (const auto& c : cases) EXPECT_EQ(MonitorTableSize(c.major, c.minor), c.size) << c.major << "." << c.minor;
}

// The library with the log and the dump on, and a document through a port
// that the lower monitor keeps in memory.
TEST(MonitorLibrary, LogAndDumpOnAndBytesPassThrough) {
    const std::wstring dir = orvtest::MakeTempDir(L"lmdll");
    MonitorRig rig;
    // The four numbers differ from each other and from the defaults, so a value read into the
    // wrong setting shows in the log lines checked below.
    rig.registry.setDword(L"StatusThreadIdleWait", 1111);
    rig.registry.setDword(L"StatusThreadAttentionWait", 222);
    rig.registry.setDword(L"StatusThreadFastWait", 33);
    rig.registry.setDword(L"StatusThreadFastReads", 5);
    rig.registry.setDword(L"PrinterCommandDumpOn", 1);
    rig.registry.setDword(L"DebugOutputOn", 1);
    rig.registry.setString(L"OutputFilePath", dir);
    // With the seven values set above, this gives the "Subkeys: 1" and "Values: 7" expected in the
    // log. Adding a value here means changing that count.
    rig.registry.addSubkey(L"Ports");
    DebugCapture debug;
    ASSERT_TRUE(rig.initFromDll());
    EXPECT_TRUE(debug.has("Rev 55\r"));

    // All 256 byte values go through, among them zero, carriage return and line feed, so any text
    // conversion or stop at a zero byte would show.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    HANDLE port = rig.open(L"LPT1:");
    ASSERT_TRUE(port);
    // Port names are compared without regard to case, so this counts as a second open of the same
    // port. It also causes the log line "Trying to open lpt1: again".
    EXPECT_FALSE(rig.open(L"lpt1:"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    ASSERT_TRUE(rig.startDoc(port, 7));
    DWORD put = 0;
    // The 256 bytes go out as pieces of 100, 100 and 56, and each call must report the size of its
    // own piece.
    for (size_t at = 0; at < bytes.size(); at += 100) {
        EXPECT_TRUE(rig.write(port, bytes.substr(at, 100), &put));
        EXPECT_EQ(put, bytes.substr(at, 100).size());
    }
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_TRUE(rig.close(port));
    EXPECT_EQ(rig.lower.written(L"LPT1"), bytes);
    // The dump's name drops the colon of the port name, while the log prefix keeps it and adds its
    // own, which gives "LPT1::".
    EXPECT_EQ(FileText(dir + L"LPT1_cmd.bin"), bytes);
    EXPECT_EQ(rig.lower.count(L"LPT1", LowerMonitor::kStartDoc), 1);
    EXPECT_EQ(rig.lower.count(L"LPT1", LowerMonitor::kEndDoc), 1);
    // Shut down before the log is read, because the last line looked for is the one written by the
    // shutdown.
    rig.shutdown();

    const std::vector<std::string> lines = LogLines(dir + L"orvdriver_6_9_1_386.log");
    for (const std::string& want : std::vector<std::string>{
             "LANGUAGE MONITOR INIT",
             std::string(78, '='),
             "============================ OrvLM Version 6.9.1.386 =============================",
             "Debug output flag is set to 1",
             "Status Thread Parms:",
             "Idle wait: 1111",
             "Attention wait: 222",
             "Fast wait: 33",
             "Fast reads: 5",
             "OutputFilePath: " + orvtest::Narrow(dir),
             "Subkeys: 1",
             "Key name: Ports",
             "Values: 7",
             "Setting monitor size for Windows XP",
             "Trying to open lpt1: again",
             "LPT1::  startDocPort, JobId: 7, Level: 1",
             "LPT1::  Command file " + orvtest::Narrow(dir) + "LPT1_cmd.bin opened successfully",
             "LPT1::  CONTEXT of the spooler.",
             "LPT1::  --------> Entering endDocPort",
             "LPT1::  endDocPort: 1",
         })
        EXPECT_TRUE(HasLine(lines, want)) << want;
    // The line ends in an address that differs from run to run, so only its beginning is compared.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("SHUTDOWN Monitor 0x", 0) == 0; }));
}

// ---------------------------------------------------------------- settings

TEST(MonitorSettings, DefaultsAndValuesFromTheMonitorKey) {
    MonitorRig defaults;
    ASSERT_TRUE(defaults.init());
    const Tuning& d = defaults.core()->tuning();
    EXPECT_EQ(d.idleWait, 3000u);
    EXPECT_EQ(d.attentionWait, 250u);
    EXPECT_EQ(d.fastWait, 100u);
    EXPECT_EQ(d.endJobIdleWait, 100u);
    EXPECT_EQ(d.fastReads, 8u);
    EXPECT_EQ(d.commandDumpOn, 0u);
    EXPECT_EQ(d.debugOutputOn, 0u);
    EXPECT_EQ(d.outputFilePath, L"C:\\");
    // With debug output off there is no log file name at all, not merely an unused one.
    EXPECT_TRUE(defaults.core()->logFile().empty());

    MonitorRig set;
    // Each row ties a registry name to the field it must end up in, so one loop can set the values
    // and another can check them. A new setting needs only a new row.
    const struct {
        const wchar_t* name;
        DWORD value;
        DWORD Tuning::*field;
    } values[] = {{L"StatusThreadIdleWait", 5000, &Tuning::idleWait},
                  {L"StatusThreadAttentionWait", 500, &Tuning::attentionWait},
                  {L"StatusThreadFastWait", 50, &Tuning::fastWait},
                  {L"StatusThreadEndJobIdleWait", 70, &Tuning::endJobIdleWait},
                  {L"StatusThreadFastReads", 3, &Tuning::fastReads},
                  {L"PrinterCommandDumpOn", 2, &Tuning::commandDumpOn},
                  {L"DebugOutputOn", 1, &Tuning::debugOutputOn}};
    // The values go into the registry before init(), which reads them; set afterwards they would
    // not reach this monitor.
    for (const auto& v : values) set.registry.setDword(v.name, v.value);
    set.registry.setString(L"OutputFilePath", L"D:\\logs\\");
    ASSERT_TRUE(set.init());
    for (const auto& v : values) EXPECT_EQ(set.core()->tuning().*v.field, v.value) << orvtest::Narrow(v.name);
    EXPECT_EQ(set.core()->tuning().outputFilePath, L"D:\\logs\\");
    EXPECT_EQ(set.core()->logFile(), L"D:\\logs\\orvdriver_unk.log") << "this program has no version information";
}

// -------------------------------------------------------------------- ports

TEST(MonitorPorts, KindsFromTheName) {
    // The beginning of the name decides, in upper or lower case: COM, USB or IP_. Everything else
    // listed, the empty name included, is the other kind.
    const struct {
        const wchar_t* name;
        PortKind kind;
    } cases[] = {{L"COM1:", kPortSerial}, {L"com12", kPortSerial},      {L"usb001", kPortUsb},
                 {L"USB002", kPortUsb},   {L"IP_10.0.0.5", kPortTcpIp}, {L"ip_printer", kPortTcpIp},
                 {L"LPT1:", kPortOther},  {L"FILE:", kPortOther},       {L"", kPortOther}};
    for (const auto& c : cases) EXPECT_EQ(KindOfPort(c.name), c.kind) << orvtest::Narrow(c.name);

    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    // Of these three kinds only the USB port gets a status thread. That decides how a document
    // ends on the port: without the thread nobody polls the printer.
    for (const auto& c :
         {std::make_pair(L"usb001", true), std::make_pair(L"IP_10.0.0.5", false), std::make_pair(L"LPT1:", false)}) {
        HANDLE port = rig.open(c.first);
        ASSERT_TRUE(port);
        EXPECT_EQ((rig.core()->find(port)->flags() & MonitorPort::kThreadRunning) != 0, c.second)
            << orvtest::Narrow(c.first);
        EXPECT_TRUE(rig.close(port));
    }
}

TEST(MonitorPorts, StatusBytes) {
    // In these rows a status byte has bit 0x40 set and bit 0x80 clear, and of them only 0x50 is
    // idle: 0x51 has the idle bit too, but its paper-out bit wins. The problem bits add up: 0x64
    // is 0x40 with 0x20 for door open (0x400000) and 0x04 for offline and error (0x82), together
    // 0x400082.
    const struct {
        BYTE byte;
        bool status, idle;
        DWORD printer;
    } cases[] = {
        {0x50, true, true, 0},
        {0x40, true, false, 0},
        {0x41, true, false, PRINTER_STATUS_PAPER_OUT},
        {0x51, true, false, PRINTER_STATUS_PAPER_OUT},
        {0x42, true, false, PRINTER_STATUS_PAPER_JAM},
        {0x44, true, false, PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR},
        {0x48, true, false, PRINTER_STATUS_ERROR},
        {0x60, true, false, PRINTER_STATUS_DOOR_OPEN},
        {0x64, true, false, 0x400082},
        // Offline and error together stay offline and error (a sum would read as "pending deletion").
        {0x4C, true, false, 0x82},
        {0x10, false, false, 0},
        {0x3F, false, false, 0},
        {0x80, false, false, 0},
        {0xD0, false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsStatusByte(c.byte), c.status) << std::hex << int(c.byte);
        // The idle question is asked only of status bytes. For 0x10 or 0xD0 the first check
        // already says no, so the table does not settle what IsIdleByte alone would return.
        EXPECT_EQ(IsStatusByte(c.byte) && IsIdleByte(c.byte), c.idle) << std::hex << int(c.byte);
        if (c.status) {
            EXPECT_EQ(PrinterStatusOf(c.byte), c.printer) << std::hex << int(c.byte);
        }
    }
}

TEST(MonitorPorts, ASecondOpenIsBusyAndAFailedOpenLeavesNoPort) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    HANDLE port = rig.open(L"LPT2:");
    ASSERT_TRUE(port);
    EXPECT_FALSE(rig.open(L"lpt2:"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_TRUE(rig.close(port));
    // Closing must free the name in every spelling, so the port is opened again in lower case.
    port = rig.open(L"lpt2:");
    EXPECT_TRUE(port);
    EXPECT_TRUE(rig.close(port));

    rig.lower.fail(L"LPT3", LowerMonitor::kOpen, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(rig.open(L"LPT3:"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Only the error is taken away; the port name stays the same, so a leftover of the failed open
    // would answer the next one with ERROR_BUSY.
    rig.lower.fail(L"LPT3", LowerMonitor::kOpen, 0);
    port = rig.open(L"LPT3:");
    EXPECT_TRUE(port) << "the failed open left nothing behind";
    EXPECT_TRUE(rig.close(port));
    // Checked at the very end: each successful open was matched by a close on the lower monitor,
    // and the failed one was not counted.
    EXPECT_EQ(rig.lower.openPorts(), 0);
}

TEST(MonitorPorts, DocumentsOnPortsWithoutAStatusThread) {
    const struct {
        const wchar_t* port;
        std::vector<DWORD> statuses;
    } cases[] = {{L"IP_10.0.0.5", {PRINTER_STATUS_PRINTING, 0, PRINTER_STATUS_PRINTING, 0}},
                 // Printing only while a document runs: no status thread clears it afterwards.
                 {L"LPT1:", {PRINTER_STATUS_PRINTING, 0, PRINTER_STATUS_PRINTING, 0}},
                 {L"FILE:", {PRINTER_STATUS_PRINTING, 0, PRINTER_STATUS_PRINTING, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.port));
        MonitorRig rig;
        ASSERT_TRUE(rig.init());
        HANDLE port = rig.open(c.port);
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, 7));
        EXPECT_TRUE(rig.startDoc(port, 7)) << "nested StartDocPort of the same job";
        // The nested start is answered by the language monitor itself; the lower monitor must see
        // one document, not two.
        EXPECT_EQ(rig.lower.count(c.port, LowerMonitor::kStartDoc), 1);
        // A different job is refused while job 7 is active, unlike the repeated start of the same
        // job.
        EXPECT_FALSE(rig.startDoc(port, 8));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
        EXPECT_TRUE(rig.write(port, "abc"));
        // One EndDocPort ends the document although StartDocPort was called twice; the calls are
        // not counted against each other.
        EXPECT_TRUE(rig.endDoc(port));
        EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{7});
        ASSERT_TRUE(rig.startDoc(port, 8)) << "the port is free again";
        EXPECT_TRUE(rig.endDoc(port));
        EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{7, 8}));
        EXPECT_EQ(rig.lower.count(c.port, LowerMonitor::kEndDoc), 2);
        // Two documents give two pairs of printing and 0. A third "printing" would mean that the
        // nested start or the refused job had set the status again.
        EXPECT_EQ(rig.spooler.printerStatuses(), c.statuses);
        EXPECT_TRUE(rig.close(port));
        // Printer handles opened for setting statuses and ending jobs must all be closed again
        // once the port is closed.
        EXPECT_EQ(rig.spooler.openPrinters(), 0);
    }
}

// The spooler hands back only what it was given, but a closed port's handle or
// any other value never reaches into freed or foreign memory.
TEST(MonitorPorts, AHandleThatIsNoOpenPortIsRefused) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    HANDLE closed = rig.open(L"LPT2:");
    ASSERT_TRUE(closed);
    ASSERT_TRUE(rig.close(closed));
    // Readable memory full of 0xCC: taken for a port, it would yield wild pointers. With it go a
    // handle already closed, an address that cannot be read, and the monitor's own handle, which
    // is a live object but no port.
    std::vector<BYTE> junk(4096, 0xCC);
    for (HANDLE handle : {closed, reinterpret_cast<HANDLE>(0x10), static_cast<HANDLE>(junk.data()),
                          static_cast<HANDLE>(rig.monitor)}) {
        SCOPED_TRACE(handle);
        BYTE buffer[4] = {};
        DWORD count = 0;
        // The printer name is null here, so the handle has to be refused before the other
        // arguments are used.
        EXPECT_FALSE(rig.table->pfnStartDocPort(handle, nullptr, 1, 1, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(rig.table->pfnWritePort(handle, buffer, sizeof buffer, &count));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(rig.table->pfnReadPort(handle, buffer, sizeof buffer, &count));
        EXPECT_FALSE(rig.table->pfnEndDocPort(handle));
        EXPECT_FALSE(rig.table->pfnClosePort(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(MonitorPorts, LowerFailuresReachTheSpooler) {
    const std::wstring dir = orvtest::MakeTempDir(L"lmfail");
    MonitorRig rig;
    rig.registry.setDword(L"DebugOutputOn", 1);
    rig.registry.setDword(L"PrinterCommandDumpOn", 1);
    rig.registry.setString(L"OutputFilePath", dir);
    ASSERT_TRUE(rig.init());
    HANDLE port = rig.open(L"LPT3:");
    ASSERT_TRUE(port);

    rig.lower.fail(L"LPT3", LowerMonitor::kStartDoc, ERROR_NOT_READY);
    // The error set in the lower monitor must arrive unchanged, even though the language monitor
    // has its own clearing up to do after the failure.
    EXPECT_FALSE(rig.startDoc(port, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    rig.lower.fail(L"LPT3", LowerMonitor::kStartDoc, 0);
    ASSERT_TRUE(rig.startDoc(port, 2)) << "the failed document left the port free";

    rig.lower.fail(L"LPT3", LowerMonitor::kWrite, ERROR_GEN_FAILURE);
    // Starts at 99 so that the 0 checked below must have been written by the failed call.
    DWORD put = 99;
    EXPECT_FALSE(rig.write(port, "lost", &put));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(put, 0u);
    rig.lower.fail(L"LPT3", LowerMonitor::kWrite, 0);
    EXPECT_TRUE(rig.write(port, "kept", &put));
    EXPECT_EQ(put, 4u);

    rig.lower.fail(L"LPT3", LowerMonitor::kRead, ERROR_READ_FAULT);
    BYTE buffer[8];
    DWORD got = 0;
    EXPECT_FALSE(rig.table->pfnReadPort(port, buffer, sizeof buffer, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));

    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_TRUE(rig.close(port));
    EXPECT_EQ(rig.lower.written(L"LPT3"), "kept");
    // The dump gets the bytes whether or not the lower write succeeds, so it holds "lost" too,
    // while the port received "kept" alone.
    EXPECT_EQ(FileText(dir + L"LPT3_cmd.bin"), "lostkept") << "the dump holds what the spooler gave";
    const std::vector<std::string> lines = LogLines(dir + L"orvdriver_unk.log");
    // The log gives the error in hexadecimal: 1f is 31, ERROR_GEN_FAILURE, and 1e in the next
    // check is 30, ERROR_READ_FAULT.
    EXPECT_TRUE(HasLine(lines, "LPT3::  writePort ERROR: 1f"));
    EXPECT_TRUE(HasLine(lines, "LPT3::  readPort ERROR: 1e"));
}

// Ports without a device behind them: reads give nothing, as from a printer that never answers.
TEST(MonitorPorts, PollingPaceWithTheDefaults) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    HANDLE port = rig.open(L"USB009");
    ASSERT_TRUE(port);
    // The first poll must come soon after the open. A thread that slept its idle wait of 3000 ms
    // first would miss the 2000 ms allowed here.
    ASSERT_TRUE(WaitUntil([&] { return rig.lower.count(L"USB009", LowerMonitor::kRead) == 1; }, 2000));
    EXPECT_EQ(rig.lower.written(L"USB009"), "\x01") << "a USB port asks for the status on its first poll";
    EXPECT_TRUE(ui::Holds([&] { return rig.lower.count(L"USB009", LowerMonitor::kRead) == 1; }, 1500))
        << "idle: one poll per 3000 ms";
    rig.core()->tuning().endJobSilence = 300;  // for ports opened later; this one keeps its copy
    ASSERT_TRUE(rig.startDoc(port, 1));
    // Reads are counted from here on, so the poll made while idle is not credited to the document.
    const int before = rig.lower.count(L"USB009", LowerMonitor::kRead);
    // Six polls at 100 ms take about 600 ms, well within the limit, while the idle pace would
    // allow one at most. The check is loose on purpose-built slow steps: it tells the paces apart
    // without measuring them.
    EXPECT_TRUE(WaitUntil([&] { return rig.lower.count(L"USB009", LowerMonitor::kRead) - before >= 6; }, 2000))
        << "a document: eight polls 100 ms apart, then one per 250 ms";
    EXPECT_TRUE(rig.close(port));
}

// The status thread on a USB port whose printer sends scripted bytes.
TEST(MonitorPorts, StatusThreadReadsOnlyStatusBytesAndTheLastCounts) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    // Set before the port is opened. The scripted printer falls silent after its last byte, and
    // this keeps EndDocPort from waiting long for an idle answer.
    rig.core()->tuning().endJobSilence = 300;
    HANDLE port = rig.open(L"USB015");
    ASSERT_TRUE(port);
    ASSERT_TRUE(WaitUntil([&] { return rig.lower.count(L"USB015", LowerMonitor::kRead) >= 1; }, 2000));
    ASSERT_TRUE(rig.startDoc(port, 1));
    // Feeds bytes to the port and returns just the statuses set because of them. Both counts are
    // taken before the reply is queued, since the status thread may pick it up at once.
    auto statusesAfter = [&](const std::string& bytes) {
        const size_t before = rig.spooler.printerStatuses().size();
        const int reads = rig.lower.count(L"USB015", LowerMonitor::kRead);
        rig.lower.reply(L"USB015", bytes);
        // A few polls (100 to 250 ms apart while a document is active).
        EXPECT_TRUE(WaitUntil([&] { return rig.lower.count(L"USB015", LowerMonitor::kRead) >= reads + 4; }, 5000));
        const std::vector<DWORD> all = rig.spooler.printerStatuses();
        // Cuts off the statuses of earlier steps, so each check sees the effect of its own bytes.
        return std::vector<DWORD>(all.begin() + before, all.end());
    };
    // Busy while a document is active: printing.
    EXPECT_EQ(statusesAfter("\x40"), std::vector<DWORD>{PRINTER_STATUS_PRINTING});
    // Three idle answers (other bytes between them count for nothing) and
    // printing is over, though the document is still active.
    EXPECT_EQ(statusesAfter(std::string("\x50\x80\x3F\x50\x10\xD0\x00\x50", 8)), std::vector<DWORD>{0});
    // A full buffer makes the thread read again; the last status byte counts.
    EXPECT_EQ(statusesAfter(std::string(1024, '\x41') + "\x40"), std::vector<DWORD>{PRINTER_STATUS_PRINTING});
    // A problem takes the place of printing, even while the document is still active.
    EXPECT_EQ(statusesAfter("\x41"), std::vector<DWORD>{PRINTER_STATUS_PAPER_OUT});
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_TRUE(rig.close(port));
}

// The printer showed an error and has cleared it when the next document
// starts, while a poll made before is still finishing (its read took the line
// as it was and is slow to return): StartDocPort goes by a poll made after
// it asked, never by that one, and the document starts.
TEST(MonitorPorts, StartDocPortGoesByAPollMadeAfterItAsked) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    // Without a document the thread polls every 3000 ms by default; 100 ms lets the error and the
    // held read come about quickly.
    rig.core()->tuning().idleWait = 100;
    rig.core()->tuning().endJobSilence = 300;
    HANDLE port = rig.open(L"USB016");
    ASSERT_TRUE(port);
    // The test watches the port's flags while another thread is inside StartDocPort; the shared
    // pointer keeps the object alive for that.
    const std::shared_ptr<MonitorPort> monitorPort = rig.core()->find(port);
    ASSERT_TRUE(monitorPort);
    // The value for "no status yet" has all bits set, so it cannot be mistaken for 0, which means
    // a printer without problems.
    auto last = [&] {
        const std::vector<DWORD> s = rig.spooler.printerStatuses();
        return s.empty() ? 0xFFFFFFFF : s.back();
    };
    rig.lower.reply(L"USB016", "\x60");  // door open
    ASSERT_TRUE(WaitUntil([&] { return last() == PRINTER_STATUS_DOOR_OPEN; }, 5000));

    // Lets the reads go even when an ASSERT leaves the test early. It is declared after the rig
    // and so destroyed before it; otherwise closing the port would wait for a status thread stuck
    // in its read.
    struct LetGo {
        LowerMonitor& lower;
        ~LetGo() { lower.holdReads(L"USB016", false); }
    } letGo{rig.lower};
    rig.lower.holdReads(L"USB016", true);
    // Now one poll has taken what was on the line and waits to return. The idle byte queued next
    // is therefore left for a later poll.
    ASSERT_TRUE(WaitUntil([&] { return rig.lower.heldReads(L"USB016") == 1; }, 5000));
    rig.lower.reply(L"USB016", "\x50");  // closed again, idle
    // -1 stands for a call that has not returned yet, which is neither TRUE nor FALSE.
    std::atomic<int> started{-1};
    std::atomic<DWORD> error{0};
    std::thread spooler([&] {
        started = rig.startDoc(port, 7);
        // The last error belongs to the thread that made the call, so it is fetched here and not
        // after the join.
        error = GetLastError();
    });
    // From the start of the thread to its join only EXPECT is used: an ASSERT would return with
    // the thread still joinable, and its destructor would end the process.
    EXPECT_TRUE(WaitUntil([&] { return (monitorPort->flags() & MonitorPort::kDocActive) != 0; }, 5000));
    Sleep(200);  // widens the race: StartDocPort goes on to wait for its poll
    // The old poll now finishes, still with the door-open state. StartDocPort must wait for the
    // next one, which reads 0x50, before it decides.
    rig.lower.holdReads(L"USB016", false);
    spooler.join();
    EXPECT_EQ(started, TRUE) << "error " << error;
    EXPECT_EQ(rig.lower.count(L"USB016", LowerMonitor::kStartDoc), 1);
    EXPECT_EQ(last(), static_cast<DWORD>(PRINTER_STATUS_PRINTING));
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_TRUE(rig.close(port));
}

// ------------------------------------------------------------------ job end

// A printer that never gets to idle cannot hold EndDocPort for ever; each job
// ends once, whoever ends it, and no way of ending it leaves the printer shown
// as printing: a printer that never answered is shown as not responding.
TEST(MonitorJobEnd, EndDocPortNeverWaitsWithoutLimit) {
    constexpr DWORD kNone = 0xFFFFFFFF;  // the spooler cannot be reached: nothing is set
    // The silence limit shows which rule ends the wait. With 800 ms it is the silence itself; with
    // 60000 ms the test's limit of 5000 ms can be met only if the job's state in the spooler ends
    // it.
    const struct {
        const char* what;
        void (*setup)(MonitorRig&, DWORD job);
        DWORD silence;
        bool ejected;
        DWORD status;  // the printer's status once the job ended
    } cases[] = {
        {"silent printer", [](MonitorRig&, DWORD) {}, 800, true, PRINTER_STATUS_NOT_AVAILABLE},
        {"job deleted", [](MonitorRig& r, DWORD job) { r.spooler.setJobStatus(job, JOB_STATUS_DELETED); }, 60000, true,
         0},
        {"job being deleted", [](MonitorRig& r, DWORD job) { r.spooler.setJobStatus(job, JOB_STATUS_DELETING); }, 60000,
         true, 0},
        {"job gone from the spooler", [](MonitorRig& r, DWORD job) { r.spooler.forgetJob(job); }, 60000, true, 0},
        {"spooler unreachable", [](MonitorRig& r, DWORD) { r.spooler.refuseOpen(true); }, 800, false, kNone},
    };
    auto last = [](const MonitorRig& rig) {
        const std::vector<DWORD> s = rig.spooler.printerStatuses();
        return s.empty() ? kNone : s.back();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig;
        ASSERT_TRUE(rig.init());
        rig.core()->tuning().endJobSilence = c.silence;
        HANDLE port = rig.open(L"USB010");
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, 5));
        // The printer says it is busy once, then nothing more.
        rig.lower.reply(L"USB010", "\x40");
        ASSERT_TRUE(WaitUntil([&] { return last(rig) == PRINTER_STATUS_PRINTING; }, 5000));
        // The trouble begins after the document has started and the printer is shown as printing,
        // so it meets EndDocPort and not StartDocPort.
        c.setup(rig, 5);
        const size_t statuses = rig.spooler.printerStatuses().size();
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(rig.endDoc(port));
        EXPECT_LT(Elapsed(start), 5000u);
        EXPECT_EQ(rig.spooler.ejectedJobs(), c.ejected ? std::vector<DWORD>{5} : std::vector<DWORD>{});
        EXPECT_EQ(rig.lower.count(L"USB010", LowerMonitor::kEndDoc), 1);
        // With the spooler out of reach no status can be set, so the number of statuses must not
        // have grown; in the other cases the last one is compared.
        if (c.status != kNone)
            EXPECT_EQ(last(rig), c.status);
        else
            EXPECT_EQ(rig.spooler.printerStatuses().size(), statuses);
        // The spooler answers again, so a delayed second end of job 5 would now get through and be
        // recorded below.
        rig.spooler.refuseOpen(false);
        EXPECT_TRUE(rig.startDoc(port, 6)) << "the port is free for the next job";
        EXPECT_TRUE(rig.close(port));
        // Job 6 was closed without EndDocPort and must not be reported either. The count therefore
        // stays at 1, or at 0 where job 5 could not be reported.
        EXPECT_TRUE(ui::Holds([&] { return rig.spooler.ejectedJobs().size() == (c.ejected ? 1u : 0u); }, 300))
            << "no late second end";
    }
}

// ------------------------------------------------------------------ threads

TEST(MonitorThreads, ClosingWhileTheStatusThreadWaits) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    for (int i = 0; i < 20; ++i) {
        HANDLE port = rig.open(L"USB011");
        ASSERT_TRUE(port);
        Sleep(i % 4 * 20);  // before, during and after the first poll
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(rig.close(port));
        // The thread may be in an idle wait of 3000 ms, so a close within 1000 ms shows that it
        // was woken and not waited out.
        EXPECT_LT(Elapsed(start), 1000u) << "round " << i;
    }
    // Every thread ended, setting its port status, before its ClosePort returned.
    EXPECT_EQ(rig.spooler.portStatusCalls(), 20);
    EXPECT_EQ(rig.lower.openPorts(), 0);
}

TEST(MonitorThreads, ClosingWhileEndDocPortWaits) {
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    // The printer never answers and the silence limit is a minute, so within the time allowed only
    // the close can end the wait.
    rig.core()->tuning().endJobSilence = 60000;
    for (DWORD job = 1; job <= 5; ++job) {
        HANDLE port = rig.open(L"USB012");
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, job));
        // Holding the port object keeps its flags readable here even if the port is removed from
        // the monitor meanwhile.
        const auto open = rig.core()->find(port);
        ASSERT_TRUE(open);
        // A plain variable is enough because it is read only after the join.
        BOOL ended = FALSE;
        std::thread spooler([&] { ended = rig.endDoc(port); });
        // Closed while EndDocPort waits for the printer (a busy machine can
        // take long to start the spooler's thread).
        EXPECT_TRUE(WaitUntil([&] { return (open->flags() & MonitorPort::kEndPending) != 0; }, 20000));
        const ULONGLONG start = GetTickCount64();
        // The close has to end the pending job and must not free the port under the EndDocPort
        // call that is still using it.
        EXPECT_TRUE(rig.close(port));
        spooler.join();
        EXPECT_LT(Elapsed(start), 3000u);
        EXPECT_TRUE(ended);
    }
    // Both the close and the woken EndDocPort could end the job, yet each job is reported once and
    // the lower document ends once.
    EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.lower.count(L"USB012", LowerMonitor::kEndDoc), 5);
}

TEST(MonitorThreads, WritesFromSeveralThreadsAtOnce) {
    constexpr int kThreads = 8, kWrites = 100, kChunk = 64;
    // LPT4 has no status thread, while USB013 has one that puts its own requests on the same line
    // as the eight writers.
    for (const wchar_t* name : {L"LPT4:", L"USB013"}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(orvtest::Narrow(name) + " round " + std::to_string(round));
            const std::wstring dir = orvtest::MakeTempDir(L"lmwrite");
            MonitorRig rig;
            rig.registry.setDword(L"PrinterCommandDumpOn", 1);
            rig.registry.setString(L"OutputFilePath", dir);
            ASSERT_TRUE(rig.init());
            rig.core()->tuning().endJobSilence = 300;
            HANDLE port = rig.open(name);
            ASSERT_TRUE(port);
            ASSERT_TRUE(rig.startDoc(port, 1));
            std::vector<std::thread> threads;
            std::atomic<int> failed{0};
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kWrites; ++i) {
                        // A chunk is 64 bytes: the mark 0xAA, the thread's number, the number of
                        // the write, and 61 copies of the thread's letter. A chunk torn or mixed
                        // with another is recognized by any of these parts.
                        std::string chunk(kChunk, static_cast<char>('a' + t));
                        chunk[0] = '\xAA';
                        chunk[1] = static_cast<char>(t);
                        chunk[2] = static_cast<char>(i);
                        DWORD put = 0;
                        // Failures are counted in an atomic and checked after the join, since all
                        // eight threads may report at once.
                        if (!rig.write(port, chunk, &put) || put != kChunk) ++failed;
                    }
                });
            }
            for (auto& t : threads) t.join();
            EXPECT_EQ(failed, 0);
            EXPECT_TRUE(rig.endDoc(port));
            EXPECT_TRUE(rig.close(port));

            // Every write arrived whole; the monitor's own status requests only between them.
            const std::string bytes = rig.lower.written(name);
            std::vector<int> next(kThreads, 0);
            size_t at = 0;
            while (at < bytes.size()) {
                // A status request is looked for only where a chunk could begin. Inside a chunk
                // the byte 1 is ordinary, as in thread 1's number, and is stepped over with the
                // whole 64 bytes.
                if (bytes[at] == '\x01') {
                    ++at;
                    continue;
                }
                ASSERT_LE(at + kChunk, bytes.size());
                ASSERT_EQ(bytes[at], '\xAA') << "at " << at;
                const int t = bytes[at + 1];
                // The number is checked before it is used as an index, because damaged bytes could
                // point outside the vector.
                ASSERT_TRUE(t >= 0 && t < kThreads);
                // Chunks of different threads may come in any order, but those of one thread must
                // arrive in the order they were written.
                EXPECT_EQ(bytes[at + 2], static_cast<char>(next[t]++));
                EXPECT_EQ(bytes.substr(at + 3, kChunk - 3), std::string(kChunk - 3, static_cast<char>('a' + t)));
                at += kChunk;
            }
            // Each thread must have reached 100, so no write was lost, even one that reported
            // success.
            EXPECT_EQ(next, std::vector<int>(kThreads, kWrites));
            std::wstring dump = name;
            if (dump.back() == L':') dump.pop_back();
            // The dump must equal the line byte for byte, so status requests on the line have to
            // be in it too, at the same places among the writes.
            EXPECT_EQ(FileText(dir + dump + L"_cmd.bin"), bytes);
        }
    }
}

TEST(MonitorThreads, ShutdownDestroysOpenPorts) {
    DebugCapture debug;
    MonitorRig rig;
    ASSERT_TRUE(rig.init());
    HANDLE usb = rig.open(L"USB014");
    ASSERT_TRUE(usb);
    ASSERT_TRUE(rig.open(L"IP_10.1.1.1"));
    ASSERT_TRUE(rig.open(L"LPT5:"));
    // One port has a document running when the shutdown comes, so the shutdown meets an active job
    // and two ports at rest.
    ASSERT_TRUE(rig.startDoc(usb, 3));
    rig.shutdown();
    // One string for each of the three ports, though none was closed by the test. The capture
    // stands before the rig so that it is still listening.
    EXPECT_EQ(debug.count("====================> DELETING PORT\r"), 3u);
    EXPECT_EQ(rig.spooler.portStatusCalls(), 1) << "the USB port's thread ended";
}
