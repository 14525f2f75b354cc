// The language monitor against printer simulators behind COM41 to COM43
// (started by lm_conductor.py): the status protocol on serial and USB ports,
// the end of each job, errors shown by the printer, a printer that went away
// or never answers, and closing and writing from several threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "OrvTest.h"

using namespace lmtest;

namespace {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!conductor::Present()) GTEST_SKIP() << "needs the host conductor (lm_conductor.py)";
    }
    void TearDown() override {
        if (conductor::Present())
            for (int com : {41, 42, 43}) conductor::Ask("stop " + std::to_string(com));
    }

    // Opens a port through the monitor, initialising it first when that was
    // not done (tests that change the settings or the tuning do it themselves).
    HANDLE Open(const wchar_t* name) {
        if (!rig.monitor) {
            EXPECT_TRUE(rig.init());
        }
        HANDLE port = rig.table ? rig.open(name) : nullptr;
        EXPECT_TRUE(port) << orvtest::Narrow(name) << ": " << GetLastError();
        return port;
    }

    MonitorRig rig;
};

void Sim(const std::string& request) { ASSERT_EQ(conductor::Ask(request), "ok") << request; }

// The labels the printer has decoded: how each ended and its rows.
struct Printed {
    std::string ended;
    int rows;
    bool operator==(const Printed& o) const { return ended == o.ended && rows == o.rows; }
};
std::ostream& operator<<(std::ostream& os, const Printed& p) { return os << p.ended << ":" << p.rows; }

std::vector<Printed> Labels(int com) {
    std::istringstream answer(conductor::Ask("labels " + std::to_string(com)));
    std::vector<Printed> labels;
    std::string word;
    while (answer >> word) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        labels.push_back({word.substr(0, colon), std::stoi(word.substr(colon + 1))});
    }
    return labels;
}

// Every byte the printer took from the line, in hexadecimal.
std::string Received(int com) { return conductor::Ask("received " + std::to_string(com)); }

DWORD LastStatus(const SpoolerRecorder& spooler) {
    const std::vector<DWORD> s = spooler.printerStatuses();
    return s.empty() ? 0xFFFFFFFF : s.back();
}

ULONGLONG Elapsed(ULONGLONG since) { return GetTickCount64() - since; }

// Splits what the lower port got into the jobs as written and the status
// requests (0x01) the monitor sent around them.
std::string WithoutRequestsBetween(const std::string& bytes, const std::vector<std::string>& jobs, int* requests) {
    std::string out;
    size_t at = 0;
    *requests = 0;
    for (const std::string& job : jobs) {
        while (at < bytes.size() && bytes[at] == '\x01') ++at, ++*requests;
        out += bytes.substr(at, job.size());
        at += job.size();
    }
    while (at < bytes.size() && bytes[at] == '\x01') ++at, ++*requests;
    out += bytes.substr(at);
    return out;
}

}  // namespace

TEST_F(SimTest, SerialJobEndsOnceThePrinterIsIdleTwice) {
    Sim("start 41");
    const std::wstring dir = orvtest::MakeTempDir(L"lmserial");
    rig.registry.setDword(L"PrinterCommandDumpOn", 1);
    rig.registry.setString(L"OutputFilePath", dir);
    HANDLE port = Open(L"COM41:");
    ASSERT_TRUE(port);
    const std::vector<std::string> jobs = {LabelStream(40, 1), LabelStream(25, 2)};
    for (DWORD j = 0; j < jobs.size(); ++j) {
        SCOPED_TRACE("job " + std::to_string(3 + j));
        ASSERT_TRUE(rig.startDoc(port, 3 + j));
        DWORD put = 0;
        EXPECT_TRUE(rig.write(port, jobs[j], &put));
        EXPECT_EQ(put, jobs[j].size());
        EXPECT_TRUE(rig.endDoc(port));
        // The printer had finished the label when the job ended.
        EXPECT_EQ(Labels(41).size(), j + 1);
        EXPECT_EQ(rig.spooler.ejectedJobs().size(), j + 1);
        EXPECT_EQ(rig.lower.count(L"COM41", LowerMonitor::kEndDoc), static_cast<int>(j + 1));
    }
    EXPECT_TRUE(rig.close(port));
    EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{3, 4}));
    EXPECT_EQ(Labels(41), (std::vector<Printed>{{"end", 40}, {"end", 25}}));
    EXPECT_EQ(rig.spooler.printerStatuses(),
              (std::vector<DWORD>{PRINTER_STATUS_PRINTING, 0, PRINTER_STATUS_PRINTING, 0}));

    const std::string written = rig.lower.written(L"COM41");
    int requests = 0;
    EXPECT_EQ(WithoutRequestsBetween(written, jobs, &requests), jobs[0] + jobs[1]);
    EXPECT_GE(requests, 4) << "two status requests end each job";
    EXPECT_EQ(Received(41), Hex(written)) << "the printer got every byte unchanged";
    const std::vector<unsigned char> dump = orvtest::ReadFileBytes(dir + L"COM41_cmd.bin");
    EXPECT_EQ(std::string(dump.begin(), dump.end()), written);
    const COMMTIMEOUTS t = rig.lower.timeouts(L"COM41");
    EXPECT_EQ(std::vector<DWORD>({t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                                  t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant}),
              std::vector<DWORD>({200, 0, 5000, 1, 20000}));
}

// The spooler writes a job in pieces of 1 KB while the status thread goes on
// polling, to a printer that answers and to one that never does: every piece
// goes out whole while the polls go on, and the printer gets the label. The
// time the writes took beside the line's own time is a figure, printed.
TEST_F(SimTest, SerialJobInPiecesGoesOutAtWireSpeed) {
    Sim("start 41");
    Sim("silent 42");
    ASSERT_TRUE(rig.init());
    rig.core()->tuning().endJobSilence = 2000;
    const std::string job = LabelStream(160, 11);
    const ULONGLONG wireMs = job.size() * 10 * 1000 / 9600;  // 8N1 at 9600 baud
    int com = 41;
    for (const wchar_t* name : {L"COM41:", L"COM42:"}) {
        SCOPED_TRACE(orvtest::Narrow(name));
        HANDLE port = Open(name);
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, 70));
        const int readsBefore = rig.lower.count(name, LowerMonitor::kRead);
        const ULONGLONG start = GetTickCount64();
        for (size_t at = 0; at < job.size(); at += 1024) {
            const std::string piece = job.substr(at, 1024);
            DWORD put = 0;
            EXPECT_TRUE(rig.write(port, piece, &put));
            EXPECT_EQ(put, piece.size());
            Sleep(50);  // the spooler's own pace between pieces
        }
        std::printf("figure: %zu bytes written in %llu ms, wire time %llu ms\n", job.size(), Elapsed(start), wireMs);
        EXPECT_GE(rig.lower.count(name, LowerMonitor::kRead) - readsBefore, 2) << "the status thread polled meanwhile";
        EXPECT_TRUE(rig.endDoc(port));
        EXPECT_TRUE(rig.close(port));
        EXPECT_EQ(Labels(com), (std::vector<Printed>{{"end", 160}}));
        ++com;
    }
}

TEST_F(SimTest, PrinterErrorsBecomeThePrinterStatus) {
    Sim("start 41");
    HANDLE port = Open(L"COM41:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 20));
    const struct {
        const char* bits;
        DWORD status;
    } cases[] = {{"0x01", PRINTER_STATUS_PAPER_OUT},
                 {"0x02", PRINTER_STATUS_PAPER_JAM},
                 {"0x04", PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR},
                 {"0x08", PRINTER_STATUS_ERROR},
                 {"0x20", PRINTER_STATUS_DOOR_OPEN},
                 {"0x24", PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        Sim(std::string("error 41 ") + c.bits);
        EXPECT_TRUE(WaitUntil([&] { return LastStatus(rig.spooler) == c.status; }, 8000)) << LastStatus(rig.spooler);
        Sim("clear 41");
        EXPECT_TRUE(WaitUntil([&] { return LastStatus(rig.spooler) == PRINTER_STATUS_PRINTING; }, 8000));
    }
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_EQ(LastStatus(rig.spooler), 0u);

    // Paper out (or another error) while the port is idle holds the next
    // document back, with the reason as its error, until the printer reports
    // the error cleared. An idle serial port reads nothing: the printer's
    // status bytes wait on the line for the poll StartDocPort makes (a poll
    // begun for a document just refused may still take them).
    auto simAndArrive = [&](std::initializer_list<const char*> requests) {
        const DWORD before = rig.lower.arrived(L"COM41");
        for (const char* r : requests) Sim(r);
        EXPECT_TRUE(WaitUntil([&] { return rig.lower.arrived(L"COM41") >= before + requests.size(); }, 8000))
            << "status bytes that arrived: " << rig.lower.arrived(L"COM41") - before;
    };
    simAndArrive({"error 41 0x20"});
    EXPECT_FALSE(rig.startDoc(port, 21));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    simAndArrive({"clear 41", "error 41 0x01"});
    EXPECT_FALSE(rig.startDoc(port, 21));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUT_OF_PAPER));
    EXPECT_EQ(LastStatus(rig.spooler), static_cast<DWORD>(PRINTER_STATUS_PAPER_OUT));
    EXPECT_EQ(rig.lower.count(L"COM41", LowerMonitor::kStartDoc), 1);
    simAndArrive({"clear 41"});
    EXPECT_TRUE(rig.startDoc(port, 21));
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{20, 21}));
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, PaperOutDuringAJobHoldsItsEndUntilThePrinterRecovers) {
    Sim("start 41");
    Sim("paper-out 41 10 2.5");
    HANDLE port = Open(L"COM41:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 30));
    EXPECT_TRUE(rig.write(port, LabelStream(40, 3)));
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_GE(Elapsed(start), 1500u);
    EXPECT_EQ(Labels(41), (std::vector<Printed>{{"end", 40}})) << "the label came out whole before the job ended";
    // Back from paper out, the printer finishes and goes idle: the job ends
    // on those idle answers and the status goes straight to clear.
    EXPECT_EQ(rig.spooler.printerStatuses(),
              (std::vector<DWORD>{PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAPER_OUT, 0}));
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{30});
    EXPECT_TRUE(rig.close(port));
}

// The user deletes a job the printer is still taking (it reports busy): the
// job ends at once and the printer is no longer shown as printing.
TEST_F(SimTest, ADeletedJobEndsAndThePrinterIsNoLongerShownPrinting) {
    Sim("start 41");
    HANDLE port = Open(L"COM41:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 35));
    const std::string label = LabelStream(40, 4);
    EXPECT_TRUE(rig.write(port, label.substr(0, label.size() / 2)));  // no end of label: busy
    std::thread user([&] {
        Sleep(600);
        rig.spooler.setJobStatus(35, JOB_STATUS_DELETING);
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(rig.endDoc(port));
    user.join();
    EXPECT_LT(Elapsed(start), 5000u);
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{35});
    EXPECT_EQ(rig.spooler.printerStatuses(), (std::vector<DWORD>{PRINTER_STATUS_PRINTING, 0}));
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, UsbPortAsksForTheStatusAndEndsThroughItsThread) {
    Sim("start 42");
    rig.lower.route(L"USB001", 42);
    HANDLE port = Open(L"USB001");
    ASSERT_TRUE(port);
    ASSERT_TRUE(WaitUntil([&] { return rig.lower.count(L"USB001", LowerMonitor::kRead) >= 1; }, 5000));
    EXPECT_EQ(rig.lower.written(L"USB001"), "\x01");
    EXPECT_TRUE(rig.spooler.printerStatuses().empty()) << "idle and clear: nothing to tell the spooler";

    ASSERT_TRUE(rig.startDoc(port, 9));
    const std::string job = LabelStream(30, 5);
    // The printer reports busy at the label's first rows: the thread reads it
    // and sets the printer's status to printing.
    EXPECT_TRUE(rig.write(port, job.substr(0, 260)));
    EXPECT_TRUE(WaitUntil([&] { return LastStatus(rig.spooler) == PRINTER_STATUS_PRINTING; }, 4000));
    EXPECT_TRUE(rig.write(port, job.substr(260)));
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_EQ(Labels(42), (std::vector<Printed>{{"end", 30}}));
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{9});
    EXPECT_EQ(rig.lower.count(L"USB001", LowerMonitor::kEndDoc), 1);
    EXPECT_EQ(rig.spooler.printerStatuses(), (std::vector<DWORD>{PRINTER_STATUS_PRINTING, 0}))
        << "printing came from the thread, not from StartDocPort";
    int requests = 0;
    EXPECT_EQ(WithoutRequestsBetween(rig.lower.written(L"USB001"), {job}, &requests), job);
    EXPECT_EQ(Received(42), Hex(rig.lower.written(L"USB001")));
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, AWriteToAPrinterThatWentAwayIsReported) {
    Sim("start 43");
    HANDLE port = Open(L"COM43:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 40));
    EXPECT_TRUE(rig.write(port, LabelStream(3, 6)));
    Sim("stop 43");
    DWORD put = 1;
    EXPECT_FALSE(rig.write(port, LabelStream(3, 7), &put));
    EXPECT_NE(GetLastError(), 0u);
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_LT(Elapsed(start), 15000u);
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{40}) << "the job ends once the request cannot be sent";
    EXPECT_EQ(LastStatus(rig.spooler), static_cast<DWORD>(PRINTER_STATUS_NOT_AVAILABLE)) << "not responding";
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, APrinterThatNeverAnswersEndsTheJobAfterTheSilenceLimit) {
    Sim("silent 43");
    ASSERT_TRUE(rig.init());
    rig.core()->tuning().endJobSilence = 2000;
    HANDLE port = Open(L"COM43:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 50));
    EXPECT_TRUE(rig.write(port, LabelStream(10, 8)));
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_GE(Elapsed(start), 1900u);
    EXPECT_LT(Elapsed(start), 15000u);
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{50});
    EXPECT_EQ(rig.lower.count(L"COM43", LowerMonitor::kEndDoc), 1);
    EXPECT_EQ(Labels(43), (std::vector<Printed>{{"end", 10}})) << "the printer printed, it only never answered";
    EXPECT_EQ(rig.spooler.printerStatuses(),
              (std::vector<DWORD>{PRINTER_STATUS_PRINTING, PRINTER_STATUS_NOT_AVAILABLE}))
        << "shown as not responding, never as printed";
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, APrinterStuckInAnErrorEndsTheJobAfterTheOverallLimit) {
    Sim("start 43");
    ASSERT_TRUE(rig.init());
    rig.core()->tuning().endJobLimit = 1500;
    HANDLE port = Open(L"COM43:");
    ASSERT_TRUE(port);
    ASSERT_TRUE(rig.startDoc(port, 55));
    EXPECT_TRUE(rig.write(port, LabelStream(10, 9)));
    Sim("error 43 0x20");  // the cover stays open: the printer answers, but never idle
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(rig.endDoc(port));
    EXPECT_GE(Elapsed(start), 1400u);
    EXPECT_LT(Elapsed(start), 12000u);
    EXPECT_EQ(rig.spooler.ejectedJobs(), std::vector<DWORD>{55});
    EXPECT_EQ(LastStatus(rig.spooler), static_cast<DWORD>(PRINTER_STATUS_DOOR_OPEN)) << "the error stays shown";
    EXPECT_TRUE(rig.close(port));
}

TEST_F(SimTest, ClosingWhileTheStatusThreadOrEndDocPortWaits) {
    Sim("start 41");
    for (int i = 0; i < 10; ++i) {
        HANDLE port = Open(L"COM41:");
        ASSERT_TRUE(port);
        Sleep(i % 3 * 50);
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(rig.close(port));
        EXPECT_LT(Elapsed(start), 2000u) << "round " << i;
    }
    // EndDocPort waits on a printer whose cover is open; the port closes under it.
    for (DWORD job = 1; job <= 3; ++job) {
        SCOPED_TRACE("job " + std::to_string(job));
        HANDLE port = Open(L"COM41:");
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, job));
        Sim("error 41 0x20");
        EXPECT_TRUE(rig.write(port, LabelStream(8, job)));
        const auto open = rig.core()->find(port);
        ASSERT_TRUE(open);
        BOOL ended = FALSE;
        std::thread spooler([&] { ended = rig.endDoc(port); });
        // Closed once EndDocPort waits and the printer's error is shown.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return (open->flags() & orvlm::MonitorPort::kEndPending) &&
                       LastStatus(rig.spooler) == static_cast<DWORD>(PRINTER_STATUS_DOOR_OPEN);
            },
            20000));
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(rig.close(port));
        spooler.join();
        EXPECT_LT(Elapsed(start), 12000u);
        EXPECT_TRUE(ended);
        EXPECT_EQ(LastStatus(rig.spooler), static_cast<DWORD>(PRINTER_STATUS_DOOR_OPEN)) << "the error, not printing";
        Sim("clear 41");
    }
    EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(rig.lower.openPorts(), 0);
}

TEST_F(SimTest, LabelsWrittenFromSeveralThreadsAllPrint) {
    Sim("start 41");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HANDLE port = Open(L"COM41:");
        ASSERT_TRUE(port);
        ASSERT_TRUE(rig.startDoc(port, 60 + round));
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 3; ++i)
                    if (!rig.write(port, LabelStream(12, 100 * round + 10 * t + i))) ++failed;
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(rig.endDoc(port));
        EXPECT_TRUE(rig.close(port));
        EXPECT_EQ(Labels(41), std::vector<Printed>(12 * (round + 1), Printed{"end", 12}));
    }
    EXPECT_EQ(rig.spooler.ejectedJobs(), (std::vector<DWORD>{60, 61}));
    EXPECT_EQ(Received(41), Hex(rig.lower.written(L"COM41")));
}
