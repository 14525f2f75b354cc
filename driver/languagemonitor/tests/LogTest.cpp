// The monitor log: line format, line ends in the file, streams and their
// sinks, the log file's name.
#include <gtest/gtest.h>

#include <OrvLock.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LmLog.h"
#include "OrvTest.h"

using namespace orvlm;

namespace {

// Checks how a log line is built from pieces, stamped, filtered and brought to a sink or a file.
// The stream tests write through a stream with two in-memory sinks attached, then compare the
// captured lines after cutting off the time stamp, which changes from run to run. Formatting, line
// ends and file names are checked as plain functions on fixed input. The sink keeps its lines
// under a lock because one test writes from eight threads at once.
class RecordingSink : public LogSink {
public:
    void write(const char* text, size_t len) override {
        orv::LockGuard guard(lock_);
        lines_.emplace_back(text, len);
    }
    std::vector<std::string> lines() {
        orv::LockGuard guard(lock_);
        return lines_;
    }

private:
    orv::CriticalSection lock_;
    std::vector<std::string> lines_;
};

const std::regex kStamp("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");

// The line without its time stamp (which must be there).
std::string Unstamped(const std::string& line) {
    std::smatch m;
    // A missing stamp does not stop the test here; the marker makes the later comparison fail and
    // shows the offending line.
    if (!std::regex_search(line, m, kStamp)) return "<no stamp> " + line;
    return m.suffix();
}

// The stream holds pointers to both sinks and to the mask, so they are declared before it and
// destroyed after it. A test changes rig.mask directly and the next line already obeys it.
struct Rig {
    RecordingSink first, second;
    DWORD mask = kLogAll;
    LogStream stream;
    Rig(const wchar_t* prefix = nullptr, const wchar_t* suffix = nullptr) {
        stream.attach(&first, &second, &mask);
        stream.setOn(true);
        if (prefix) stream.setPrefix(prefix, suffix);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const std::string& l : first.lines()) out.push_back(Unstamped(l));
        return out;
    }
};

}  // namespace

TEST(MonitorLog, StatusThreadLineInTheFile) {
    // SYSTEMTIME has the day of the week between month and day: the second 3 is Wednesday and the
    // 4 is the day, hence 2009/03/04.
    const SYSTEMTIME at = {2009, 3, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(LogFileBytes(FormatLogLine(at, "USB001T:  ", "abc\n")), "2009/03/04 05:06:07 USB001T:  abc\r\n");
}

TEST(MonitorLog, LineEndsInTheFile) {
    const struct {
        std::string text, file;
    } cases[] = {
        {"x\r\ny\n", "x\r\ny\r\n"},  // the first end is kept, the second gains its carriage return
        {"a\n\n", "a\r\n\r\n"},
        {"a\r\r\n", "a\r\r\n"},
        {"a\rb\n", "a\rb\r\n"},  // a carriage return followed by text no longer counts
        {"no end", "no end"},
        {std::string(9000, 'a'), std::string(8190, 'a')},
        // The copy stops at 8,190 bytes even where the inserted carriage return fills it.
        {std::string(8189, 'a') + "\n", std::string(8189, 'a') + "\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogFileBytes(c.text), c.file) << c.text.substr(0, 20);
}

TEST(MonitorLog, StreamBuildsLinesFromPieces) {
    Rig rig(L"COM1", L":  ");
    // 4000000000 lies above the largest signed 32-bit value, 2147483647, so it would come out
    // negative if unsigned numbers were formatted as signed.
    rig.stream.line() << "Bytes Read: " << 12 << ' ' << -3 << ' ' << 4000000000u << "\n";
    rig.stream.line().hex() << "New Printer Status: " << 0x400082u << "\n";
    // 0x0141 keeps its low byte 0x41, which is the letter A, and 0x00e9 stays the byte e9.
    rig.stream.line() << L"wide \x0141\x00e9" << "\n";  // each character cut to its low byte
    rig.stream.line() << "ab" << 'c' << '\n';
    rig.stream.line() << "at " << reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1234abcd)) << "\n";
    rig.stream.line() << "a text ending the line\n"
                      << "starts another";  // left unfinished: ended when the builder goes
    const std::vector<std::string> want = {
        "COM1:  Bytes Read: 12 -3 4000000000\n",
        "COM1:  New Printer Status: 400082\n",
        "COM1:  wide A\xe9\n",
        "COM1:  abc\n",
        "COM1:  at 0x1234abcd\n",
        "COM1:  a text ending the line\n",
        "COM1:  starts another",
    };
    EXPECT_EQ(rig.texts(), want);
    // This comparison includes the time stamps, so both sinks must get the very same text.
    EXPECT_EQ(rig.first.lines(), rig.second.lines());
}

TEST(MonitorLog, OffStreamsAndTheLevelMaskDropLines) {
    Rig rig;
    rig.stream.setOn(false);
    rig.stream.line() << "dropped while off\n";
    rig.stream.setOn(true);
    rig.mask = kLogError;
    // The mask holds kLogError alone here, so this poll line is dropped and the error line after
    // it passes.
    rig.stream.line(kLogPoll) << "Idle Count: 1\n";
    rig.stream.line(kLogError) << "Critical Error: x\n";
    rig.mask = kLogAll;
    rig.stream.line(kLogContext) << "CONTEXT of the spooler.\n";
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"Critical Error: x\n", "CONTEXT of the spooler.\n"}));
}

TEST(MonitorLog, LineAndPrefixLimits) {
    Rig rig(std::wstring(300, L'p').c_str(), L"T:  ");
    // The 300 characters fill the 200 places of the prefix, and nothing of the suffix "T:  " is
    // left.
    EXPECT_EQ(rig.stream.prefix(), std::string(200, 'p'));
    rig.stream.line() << std::string(10000, 'x') << "\n";
    ASSERT_EQ(rig.texts().size(), 1u);
    // The line limit counts the text after the prefix. The newline came after 10,000 characters
    // and is cut off with the rest, so the expected text ends without one.
    EXPECT_EQ(rig.texts()[0], std::string(200, 'p') + std::string(kLogLineMax, 'x'));
}

// Two spooler calls filling one port's stream at once keep their lines apart.
TEST(MonitorLog, ThreadsSharingAStreamKeepTheirLinesApart) {
    Rig rig(L"COM1", L":  ");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&rig, t] {
            for (int i = 0; i < 200; ++i) rig.stream.line() << "thread " << t << " line " << i << " end" << '\n';
        });
    }
    for (auto& t : threads) t.join();
    const std::vector<std::string> texts = rig.texts();
    ASSERT_EQ(texts.size(), 1600u);
    std::vector<int> next(8, 0);
    const std::regex shape("^COM1:  thread (\\d) line (\\d+) end\n$");
    for (const std::string& text : texts) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
        const int t = std::stoi(m[1]);
        // Lines of different threads may mix in any order, but each thread's own numbers must run
        // 0, 1, 2 up to 199. A lost or doubled line breaks the count.
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "lines of one thread stay in order";
    }
}

TEST(MonitorLog, FileSinkAppendsEachLine) {
    const std::wstring dir = orvtest::MakeTempDir(L"lmlog");
    FileSink file;
    file.setPath(dir + L"orvdriver_unk.log");
    DWORD mask = kLogAll;
    LogStream stream;
    stream.attach(&file, nullptr, &mask);
    stream.setOn(true);
    stream.setPrefix(L"USB001", L"T:  ");
    stream.line() << "abc\n";
    stream.line() << "x\r\ny\n";
    const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(file.path());
    const std::string text(bytes.begin(), bytes.end());
    // The whole file must match, so nothing else may be in it. The second text holds a line end of
    // its own: its "y" stands on a new line without stamp or prefix.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d USB001T:  abc\r\n"
                                                  "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d USB001T:  x\r\ny\r\n")))
        << text;

    // A folder that does not exist loses the line, silently.
    file.setPath(dir + L"missing\\x.log");
    stream.line() << "lost\n";
    // The sink does not create the missing folder, so the file cannot exist either.
    EXPECT_EQ(GetFileAttributesW(file.path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(MonitorLog, LogFileNameFromTheLibraryVersion) {
    ModuleVersion v;
    v.known = true;
    v.part[0] = 6, v.part[1] = 9, v.part[2] = 1, v.part[3] = 386;
    EXPECT_EQ(LogFileName(L"D:\\logs\\", v), L"D:\\logs\\orvdriver_6_9_1_386.log");
    EXPECT_EQ(v.text(), "6.9.1.386");
    EXPECT_EQ(LogFileName(L"D:\\logs\\", ModuleVersion()), L"D:\\logs\\orvdriver_unk.log");
    EXPECT_EQ(ModuleVersion().text(), "UNKNOWN");
    // The limit applies to the whole path: a folder of 2,000 characters uses it up, and the result
    // is exactly kLogPathMax long.
    EXPECT_EQ(LogFileName(std::wstring(2000, L'd'), v).size(), kLogPathMax);

    // The library carries the suite's version; this test program carries none.
    HMODULE dll = LoadLibraryW((orvtest::ProgramDir() + L"ORVLM.DLL").c_str());
    // Without the library there is no handle to read from, so the test stops here.
    ASSERT_TRUE(dll);
    EXPECT_EQ(ReadModuleVersion(dll).text(), "6.9.1.386");
    FreeLibrary(dll);
    EXPECT_FALSE(ReadModuleVersion(nullptr).known);
}
