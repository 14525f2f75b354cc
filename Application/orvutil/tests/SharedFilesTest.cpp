// Files shared by every program of the suite: the administrator file's
// folders, the default configuration file and the two logs. Each test puts
// an administrator file in place that moves the shared files into a folder
// of its own and starts the probe program under it, since a process fixes
// its folders when it loads the library.
#include "OrvTest.h"
#include "orvutil.h"
#include "OrvHandle.h"
#include <shlobj.h>
#include <map>
#include <regex>
#include <set>

namespace {

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path);
    return path;
}

std::vector<unsigned char> Utf16(const std::wstring& text) {
    std::vector<unsigned char> bytes = {0xFF, 0xFE};
    for (wchar_t c : text) {
        bytes.push_back((unsigned char)(c & 0xFF));
        bytes.push_back((unsigned char)(c >> 8));
    }
    return bytes;
}

// "name=path" pairs as the administrator file's Paths.
std::wstring AdminText(const std::vector<std::pair<std::wstring, std::wstring>>& paths) {
    std::wstring t = L"<?xml version=\"1.0\"?>\r\n<ORV_Admin>\r\n   <Paths>\r\n";
    for (auto& p : paths) t += L"      <" + p.first + L">" + p.second + L"</" + p.first + L">\r\n";
    return t + L"   </Paths>\r\n</ORV_Admin>\r\n";
}

std::vector<std::string> Lines(const std::vector<unsigned char>& bytes) {
    std::string all(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) {
            if (pos < all.size()) lines.push_back(all.substr(pos));
            break;
        }
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

const std::regex kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");

// The entry of a log line after its timestamp; "<bad>" when there is none.
std::string Entry(const std::string& line) {
    std::smatch m;
    return std::regex_match(line, m, kStamp) ? m[1].str() : "<bad>";
}

class SharedFiles : public ::testing::Test {
protected:
    std::wstring dir = orvtest::MakeTempDir(L"shared");
    std::wstring userAdmin = ShellFolder(CSIDL_APPDATA) + L"\\Orvane Printer\\ORVAdmin.xml";
    std::wstring commonAdmin = ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Orvane Printer\\ORVAdmin.xml";
    std::map<std::wstring, std::vector<unsigned char>> saved;
    DWORD savedSwitch = 0;
    bool hadSwitch = false;

    void SetUp() override {
        for (const std::wstring& p : {userAdmin, commonAdmin}) {
            if (GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES) saved[p] = orvtest::ReadFileBytes(p);
            DeleteFileW(p.c_str());
        }
        DWORD size = sizeof savedSwitch;
        hadSwitch = RegGetValueW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, ORV_DIAG_VALUE, RRF_RT_REG_DWORD, nullptr,
                                 &savedSwitch, &size) == ERROR_SUCCESS;
        SetSwitch(0);
    }
    void TearDown() override {
        for (const std::wstring& p : {userAdmin, commonAdmin}) {
            DeleteFileW(p.c_str());
            auto it = saved.find(p);
            if (it != saved.end()) orvtest::WriteFileBytes(p, it->second.data(), it->second.size());
        }
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            if (hadSwitch)
                RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&savedSwitch, sizeof savedSwitch);
            else
                RegDeleteValueW(key, ORV_DIAG_VALUE);
            RegCloseKey(key);
        }
    }

    void SetSwitch(DWORD value) {
        HKEY key;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
        RegCloseKey(key);
    }

    void Admin(const std::wstring& where, const std::vector<std::pair<std::wstring, std::wstring>>& paths) {
        CreateDirectoryW(where.substr(0, where.rfind(L'\\')).c_str(), nullptr);
        std::vector<unsigned char> bytes = Utf16(AdminText(paths));
        ASSERT_TRUE(orvtest::WriteFileBytes(where, bytes.data(), bytes.size()));
    }

    // The shared files of the probe go below dir.
    void RedirectAll() { Admin(userAdmin, {{L"PublicData", dir + L"pub"}, {L"PrivateData", dir + L"priv"}}); }

    std::wstring Probe() { return orvtest::ProgramDir() + L"orvutil_test_probe.exe"; }

    // A box in a probe is answered and logged (BoxLog), never left waiting.
    std::wstring BoxLog() { return dir + L"boxes.txt"; }
    std::wstring ProbeCommand(const std::wstring& program, const std::wstring& args) {
        return L"\"" + program + L"\" --boxes \"" + BoxLog() + L"\" " + args;
    }

    int Run(const std::wstring& args, const std::wstring& program = L"") {
        return orvtest::RunAndWait(ProbeCommand(program.empty() ? Probe() : program, args), 120000);
    }

    // Starts the command lines at once and waits for all; their exit codes.
    std::vector<DWORD> RunTogether(const std::vector<std::wstring>& args) {
        std::vector<DWORD> codes(args.size(), 99);
        std::vector<HANDLE> processes;
        DWORD error = 0;
        for (const std::wstring& arg : args) {
            PROCESS_INFORMATION pi;
            if (!orvtest::StartProcess(nullptr, ProbeCommand(Probe(), arg), nullptr, &pi, &error)) break;
            CloseHandle(pi.hThread);
            processes.push_back(pi.hProcess);
        }
        EXPECT_EQ(processes.size(), args.size()) << "a probe did not start, error " << error;
        EXPECT_EQ(WaitForMultipleObjects((DWORD)processes.size(), processes.data(), TRUE, 180000), WAIT_OBJECT_0);
        for (size_t i = 0; i < processes.size(); i++) {
            GetExitCodeProcess(processes[i], &codes[i]);
            CloseHandle(processes[i]);
        }
        return codes;
    }

    // Probes, one per tag, log count error lines each at the same time; every
    // line must be in the error log once and whole.
    void LogTogether(const std::string& tags, int count) {
        RedirectAll();
        std::vector<std::wstring> args;
        for (char tag : tags) args.push_back(L"log " + std::wstring(1, (wchar_t)tag) + L" " + std::to_wstring(count));
        EXPECT_EQ(RunTogether(args), std::vector<DWORD>(tags.size(), 0));
        std::vector<std::string> lines = Lines(orvtest::ReadFileBytes(dir + L"pub\\Orvane Printer\\OrvError.log"));
        // Other programs of the prefix that start while the administrator file
        // lies there log here too, and their entries may leave empty lines (a
        // message ending in a line break): only lines with this test's text are
        // judged. A line cut into another keeps the text and fails the match;
        // an overwritten one is missing from the set.
        const std::regex mine(R"(^orvutil_test_probe \[ERROR\] ([A-Z]) line (\d+) of a test that checks whole lines$)");
        std::set<std::string> seen;
        std::vector<std::string> bad;
        for (const std::string& line : lines) {
            std::string entry = Entry(line);
            std::smatch m;
            if (std::regex_match(entry, m, mine) && tags.find(m[1].str()) != std::string::npos &&
                std::stoi(m[2].str()) < count)
                seen.insert(m[1].str() + m[2].str());
            else if (line.find("checks whole lines") != std::string::npos)
                bad.push_back(line);
        }
        EXPECT_EQ(bad, std::vector<std::string>());
        EXPECT_EQ(seen.size(), tags.size() * count);
    }

    std::vector<std::string> Folders() {
        std::wstring out = dir + L"folders.txt";
        EXPECT_EQ(Run(L"folders \"" + out + L"\""), 0);
        std::vector<std::string> lines;
        std::string all;
        for (unsigned char c : orvtest::ReadFileBytes(out)) all += (char)c;
        size_t pos = 0, end;
        while ((end = all.find('\n', pos)) != std::string::npos) {
            lines.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
        return lines;
    }
};

std::string Suite(const std::wstring& base) { return orvtest::Narrow(base) + "\\Orvane Printer\\"; }

TEST_F(SharedFiles, AdministratorFileMovesOnlyTheFoldersItNames) {
    std::vector<std::string> shell = Folders();
    ASSERT_EQ(shell.size(), 6u);
    Admin(userAdmin, {{L"PublicData", dir + L"pub"}});
    std::vector<std::string> moved = Folders();
    ASSERT_EQ(moved.size(), 6u);
    EXPECT_EQ(moved[0], shell[0]);
    EXPECT_EQ(moved[1], shell[1]);
    EXPECT_EQ(moved[2], Suite(dir + L"pub"));
    EXPECT_EQ(moved[3], shell[3]);
    EXPECT_EQ(moved[4], Suite(dir + L"pub") + "OrvError.log");
    DWORD attr = GetFileAttributesW((dir + L"pub\\Orvane Printer").c_str());
    EXPECT_TRUE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY));
    // The user's file wins over the common one.
    Admin(commonAdmin, {{L"PrivateDocuments", dir + L"docs"}, {L"PublicData", dir + L"common"}});
    moved = Folders();
    ASSERT_EQ(moved.size(), 6u);
    EXPECT_EQ(moved[0], shell[0]);
    EXPECT_EQ(moved[2], Suite(dir + L"pub"));
    DeleteFileW(userAdmin.c_str());
    moved = Folders();
    ASSERT_EQ(moved.size(), 6u);
    EXPECT_EQ(moved[0], Suite(dir + L"docs"));
    EXPECT_EQ(moved[2], Suite(dir + L"common"));
}

TEST_F(SharedFiles, DefaultConfigurationPrefersThePrivateCopy) {
    RedirectAll();
    auto config = [](const wchar_t* where) {
        return std::wstring(L"<?xml version=\"1.0\"?>\r\n<ORV_Config version=\"1.0\">\r\n   <Probe>\r\n      <Where>") +
               where + L"</Where>\r\n   </Probe>\r\n</ORV_Config>\r\n";
    };
    CreateDirectoryW((dir + L"pub").c_str(), nullptr);
    CreateDirectoryW((dir + L"pub\\Orvane Printer").c_str(), nullptr);
    std::vector<unsigned char> bytes = Utf16(config(L"public"));
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"pub\\Orvane Printer\\OrvConfig.xml", bytes.data(), bytes.size()));
    std::vector<std::string> lines = Folders();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "public");
    CreateDirectoryW((dir + L"priv").c_str(), nullptr);
    CreateDirectoryW((dir + L"priv\\Orvane Printer").c_str(), nullptr);
    bytes = Utf16(config(L"private"));
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"priv\\Orvane Printer\\OrvConfig.xml", bytes.data(), bytes.size()));
    lines = Folders();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "private");
}

TEST_F(SharedFiles, FolderThatCannotBeMadeIsReportedAndStillReturned) {
    // Nothing can be made below /proc.
    Admin(userAdmin, {{L"PublicDocuments", L"Z:\\proc\\orvtest"}, {L"PublicData", dir + L"pub"}});
    std::vector<std::string> lines = Folders();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Z:\\proc\\orvtest\\Orvane Printer\\");
    std::vector<unsigned char> log = orvtest::ReadFileBytes(BoxLog());
    std::string text(log.begin(), log.end());
    EXPECT_EQ(text.rfind("117\t", 0), 0u) << text;
}

// Each value is a whole read-change-write of the shared file; none is lost.
TEST_F(SharedFiles, TwoProcessesSetting200ValuesEachKeepAll400) {
    RedirectAll();
    EXPECT_EQ(RunTogether({L"setkeys A 200", L"setkeys B 200"}), std::vector<DWORD>(2, 0));
    void* config = XmlConfigOpen((dir + L"pub\\Orvane Printer\\OrvConfig.xml").c_str());
    ASSERT_EQ(XmlConfigRead(config, nullptr), 1);
    int missing = 0;
    for (const wchar_t* tag : {L"A", L"B"}) {
        for (int i = 0; i < 200; i++) {
            wchar_t out[XMLCONFIG_TEXT_CCH] = L"";
            std::wstring name = L"K" + std::to_wstring(1000 + i).substr(1);
            std::wstring key = std::wstring(L"Stress\tproc\t") + tag;
            std::wstring expected = std::wstring(tag) + L"-" + std::to_wstring(i);
            if (!XmlConfigGetString(config, key.c_str(), name.c_str(), out) || expected != out) missing++;
        }
    }
    XmlConfigClose(config);
    EXPECT_EQ(missing, 0);
}

TEST_F(SharedFiles, TwoProcessesLogging2000LinesEachLeave4000WholeLines) { LogTogether("AB", 2000); }

// More writers than cores keep the log lock taken nearly all the time.
TEST_F(SharedFiles, TwelveProcessesLogging400LinesEachLeaveAllLinesWhole) { LogTogether("CDEFGHIJKLMN", 400); }

// Lines stay whole only while appends take turns: a writer that finds the log
// taken waits for its turn, however long, and never writes beside the holder.
TEST_F(SharedFiles, LogLineWaitsWhileAnotherProgramHoldsTheLogs) {
    RedirectAll();
    auto probeLines = [&] {
        int n = 0;
        for (const std::string& line : Lines(orvtest::ReadFileBytes(dir + L"pub\\Orvane Printer\\OrvError.log")))
            n += Entry(line) == "orvutil_test_probe [ERROR] H line 0 of a test that checks whole lines";
        return n;
    };
    orv::UniqueKernel mutex(CreateMutexW(nullptr, FALSE, L"OrvDiagnosticLogs"));
    ASSERT_TRUE(mutex);
    ASSERT_EQ(WaitForSingleObject(mutex.get(), 10000), WAIT_OBJECT_0);
    PROCESS_INFORMATION pi;
    const wchar_t* readyName = L"OrvSharedFilesProbeLogs";
    orv::UniqueKernel ready(CreateEventW(nullptr, TRUE, FALSE, readyName));
    ASSERT_TRUE(ready);
    DWORD error = 0;
    if (!orvtest::StartProcess(nullptr, ProbeCommand(Probe(), std::wstring(L"log H 1 ") + readyName), nullptr, &pi,
                               &error)) {
        ReleaseMutex(mutex.get());
        FAIL() << "the probe did not start, error " << error;
    }
    CloseHandle(pi.hThread);
    orv::UniqueKernel process(pi.hProcess);
    // Once the probe is about to log: longer than a short wait that gives up
    // and writes all the same (it gave up after 5 s). That it never ends
    // cannot be polled for; six seconds stand for "however long".
    EXPECT_EQ(WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);
    DWORD waited = WaitForSingleObject(process.get(), 6000);
    int whileHeld = probeLines();
    ReleaseMutex(mutex.get());
    EXPECT_EQ(waited, (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(whileHeld, 0);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(probeLines(), 1);
}

// Long messages are cut so that each entry stays one whole line.
TEST_F(SharedFiles, LongMessagesAreCutToWholeLines) {
    SetSwitch(ORV_DIAG_DEBUG);
    Admin(userAdmin, {{L"PublicData", dir + L"pub"}});
    ASSERT_EQ(Run(L"long"), 0);
    struct {
        const wchar_t* file;
        const char* head;
        size_t entryChars;  // without the line break
    } logs[] = {{L"OrvError.log", "orvutil_test_probe [ERROR] ", 256},
                {L"OrvDebug.log", "ORVUTIL_TEST_PROBE [ INFO] ", 800}};
    for (auto& log : logs) {
        std::vector<std::string> lines = Lines(orvtest::ReadFileBytes(dir + L"pub\\Orvane Printer\\" + log.file));
        std::vector<std::string> mine;
        for (const std::string& line : lines) {
            std::string entry = Entry(line);
            if (entry.rfind(std::string(log.head) + "x", 0) == 0 || entry == std::string(log.head) + "after")
                mine.push_back(entry);
        }
        ASSERT_EQ(mine.size(), 2u) << orvtest::Narrow(log.file);
        EXPECT_EQ(mine[0].size(), log.entryChars);
        EXPECT_EQ(mine[0].find_first_not_of('x', strlen(log.head)), std::string::npos);
        EXPECT_EQ(mine[1], std::string(log.head) + "after");
    }
}

struct LevelCase {
    const char* name;
    DWORD diagnostic;
    std::vector<std::string> debugEntries;  // between BEGIN and END
};

class LogFormats : public SharedFiles, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogFormats, LinesOfEveryLevel) {
    const LevelCase& c = GetParam();
    SetSwitch(c.diagnostic);
    Admin(userAdmin, {{L"PublicData", dir + L"pub"}});
    // A program whose name is shorter than the column.
    std::wstring bin = dir + L"bin\\";
    CreateDirectoryW(bin.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Probe().c_str(), (bin + L"Cap.Probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((orvtest::ProgramDir() + L"ORVUTIL.DLL").c_str(), (bin + L"ORVUTIL.DLL").c_str(), FALSE));
    ASSERT_EQ(Run(L"levels", bin + L"Cap.Probe.exe"), 0);

    // Other programs of the prefix that start while the administrator file
    // lies there log here too: only the probe's entries are judged, with the
    // empty line its own message leaves.
    std::vector<std::string> errors = Lines(orvtest::ReadFileBytes(dir + L"pub\\Orvane Printer\\OrvError.log"));
    std::vector<std::string> entries;
    bool mine = false;
    for (const std::string& line : errors) {
        if (line.empty() && mine)
            entries.push_back("");
        else if ((mine = Entry(line).rfind("Cap      [", 0) == 0))
            entries.push_back(Entry(line));
    }
    // The error log takes the message as formatted: its line break leaves an empty line.
    EXPECT_EQ(entries, (std::vector<std::string>{"Cap      [ERROR] error ends in a break", "", "Cap      [FATAL] fatal",
                                                 "Cap      [ERROR] still an error"}));

    std::vector<std::string> debug = Lines(orvtest::ReadFileBytes(dir + L"pub\\Orvane Printer\\OrvDebug.log"));
    std::vector<std::string> between;
    bool inside = false, anyOfMine = false;
    for (const std::string& line : debug) {
        std::string entry = Entry(line);
        if (!line.empty()) {
            EXPECT_NE(entry, "<bad>") << line;
        }
        if (entry.rfind("CAP      [", 0) != 0) continue;
        anyOfMine = true;
        if (entry == "CAP      [ INFO] BEGIN")
            inside = true;
        else if (entry == "CAP      [ INFO] END")
            inside = false;
        else if (inside)
            between.push_back(entry);
    }
    EXPECT_EQ(between, c.debugEntries);
    if (c.debugEntries.empty()) {
        EXPECT_FALSE(anyOfMine);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, LogFormats,
                         ::testing::Values(LevelCase{"DebugLogOff", 0, {}},
                                           LevelCase{"DebugLogOn",
                                                     0x1000,
                                                     {"CAP      [ INFO] info 1 (first.cpp:11)",
                                                      "CAP      [ INFO] no locus", "CAP      [ WARN] warn text",
                                                      "CAP      [DEBUG] debug", "CAP      [DEBUG] debug message",
                                                      "CAP      [ERROR] error ends in a break (err.cpp:33)",
                                                      "CAP      [FATAL] fatal", "CAP      [ INFO] other thread",
                                                      "CAP      [ INFO] main thread (main.cpp:5)"}},
                                           LevelCase{"OtherBitsDoNotCount", 0xEFFF, {}}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

struct RotationCase {
    const char* name;
    size_t size;
    bool rotates;
};

class Rotation : public SharedFiles, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, KeepsTheNewestWholeLines) {
    const RotationCase& c = GetParam();
    SetSwitch(ORV_DIAG_DEBUG);
    Admin(userAdmin, {{L"PublicData", dir + L"pub"}});
    CreateDirectoryW((dir + L"pub").c_str(), nullptr);
    CreateDirectoryW((dir + L"pub\\Orvane Printer").c_str(), nullptr);
    std::string original;
    for (int i = 0; original.size() + 200 < c.size; i++)
        original += std::to_string(1000000 + i) + " " + std::string(i % 61, 'x') + "\r\n";
    original += "9999999 " + std::string(c.size - original.size() - 10, 'y') + "\r\n";
    ASSERT_EQ(original.size(), c.size);
    std::wstring log = dir + L"pub\\Orvane Printer\\OrvDebug.log", old = dir + L"pub\\Orvane Printer\\OrvDebug.old";
    ASSERT_TRUE(orvtest::WriteFileBytes(log, original.data(), original.size()));
    ASSERT_EQ(Run(L"exit 0"), 0);

    std::vector<unsigned char> keptBytes = orvtest::ReadFileBytes(log);
    std::string kept(keptBytes.begin(), keptBytes.end());
    if (!c.rotates) {
        EXPECT_EQ(GetFileAttributesW(old.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(kept.compare(0, original.size(), original), 0);
        return;
    }
    std::vector<unsigned char> oldBytes = orvtest::ReadFileBytes(old);
    std::string older(oldBytes.begin(), oldBytes.end());
    ASSERT_GE(older.size(), 500000u);
    EXPECT_LT(older.size(), 500000u + 4096 + 80);  // whole blocks, then the rest of a line
    // The old part starts and ends on line boundaries of the original...
    size_t at = original.find(older);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, c.size - 1000000);
    EXPECT_EQ(original.substr(at - 2, 2), "\r\n");
    // ...and the log goes on exactly where it ends, with whole lines after.
    std::string rest = original.substr(at + older.size());
    ASSERT_EQ(kept.compare(0, rest.size(), rest), 0);
    EXPECT_EQ(rest.substr(rest.size() - 2), "\r\n");
    for (const std::string& line : Lines(std::vector<unsigned char>(kept.begin() + rest.size(), kept.end())))
        EXPECT_NE(Entry(line), "<bad>") << line;
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, Rotation,
                         ::testing::Values(RotationCase{"AboveTheLimit", 1000001, true},
                                           RotationCase{"AtTheLimit", 1000000, false}),
                         [](const ::testing::TestParamInfo<RotationCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
