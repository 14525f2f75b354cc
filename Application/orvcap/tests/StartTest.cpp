// With no designer answering, the capture library starts ORVWIN.EXE of the
// program folder (the rig puts the stand-in designer there) and delivers;
// nothing else is ever started, and a designer that never answers ends the
// capture after the library's wait.
#include "CapRig.h"
#include "OrvCap32.h"
#include "orvutil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using caprig::OneConversation;

std::wstring Folder() { return orvtest::ProgramDir(); }
std::wstring Record(const std::wstring& folder) { return folder + L"dde-record.bin"; }
HWND Designer() { return FindWindowW(L"ORVWIN_Main", nullptr); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CloseDesigner() {
    if (HWND w = Designer()) {
        PostMessageW(w, WM_CLOSE, 0, 0);
        ui::WaitFor([] { return Designer() == nullptr; });
    }
}

// The library's debug lines about its wait for a designer it started, with
// the diagnostic switch on (as DiagTest turns it): the start's wait for the
// designer to come up, and each try after it. Counted from where the log
// stood when the watch began, so that earlier cases do not count.
class WaitLines {
public:
    WaitLines() {
        SetSwitch(ORV_DIAG_DEBUG);
        before_ = Lines();
    }
    ~WaitLines() { SetSwitch(0); }
    std::vector<std::string> Since() const {
        std::vector<std::string> all = Lines();
        return std::vector<std::string>(all.begin() + std::min(before_.size(), all.size()), all.end());
    }

private:
    static void SetSwitch(DWORD value) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
            RegCloseKey(key);
        }
        CapGetDiagSettings();
    }
    static std::vector<std::string> Lines() {
        wchar_t path[ORV_MAX_PATH];
        GetPublicDataPath(path, L"OrvDebug.log");
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
        std::vector<std::string> found;
        std::string line;
        for (unsigned char c : bytes) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            if (line.find("Waiting for idle") != std::string::npos || line.find("Wait counter = ") != std::string::npos)
                found.push_back(line);
            line.clear();
        }
        return found;
    }
    std::vector<std::string> before_;
};

std::wstring NoSlash(std::wstring s) {
    if (!s.empty() && s.back() == L'\\') s.pop_back();
    return s;
}

TEST(DesignerStart, OrvwinOfTheProgramFolderIsStartedAndGetsTheText) {
    ASSERT_TRUE(Exists(Folder() + L"ORVWIN.EXE")) << "the rig puts the stand-in designer into the program folder";
    ASSERT_EQ(nullptr, Designer());
    DeleteFileW(Record(Folder()).c_str());
    EXPECT_EQ(1, CaptureText(L"started \"here\""));
    auto e = caprec::Read(Record(Folder()));
    ASSERT_LE(4u, e.size());
    ASSERT_EQ(caprec::kStarted, e[0].kind);
    std::wstring expected = Folder() + L"ORVWIN.EXE|" + NoSlash(Folder());
    EXPECT_EQ(0, _wcsicmp(expected.c_str(), e[0].Text().c_str()))
        << "started as " << orvtest::Narrow(e[0].Text()) << ", want " << orvtest::Narrow(expected);
    EXPECT_TRUE(OneConversation(e, 1, L"[settext(\"started \"\"here\"\"\")]"));

    // Running now: the next capture starts nothing.
    EXPECT_EQ(1, CaptureData(L"\"a\"", 2));
    e = caprec::Read(Record(Folder()));
    EXPECT_EQ(7u, e.size());
    EXPECT_TRUE(OneConversation(e, 4, L"[ImportCSVData(\"Options=2\r\n\"a\"\r\n\")]"));
    CloseDesigner();
}

// Runs body with the program folder's ORVWIN.EXE replaced by `stand` (or
// gone when empty), and puts it back.
template <class Body>
void WithDesignerFile(const std::wstring& stand, Body body) {
    std::wstring real = Folder() + L"ORVWIN.EXE", kept = Folder() + L"ORVWIN.kept";
    ASSERT_TRUE(MoveFileW(real.c_str(), kept.c_str()));
    if (!stand.empty()) CopyFileW((Folder() + stand).c_str(), real.c_str(), FALSE);
    body();
    DeleteFileW(real.c_str());
    MoveFileW(kept.c_str(), real.c_str());
}

TEST(DesignerStart, NoPathFromTheConfigurationOrAnIniFileIsStarted) {
    ASSERT_EQ(nullptr, Designer());
    // A designer elsewhere that the earlier releases' values point at.
    std::wstring decoy = orvtest::MakeTempDir(L"decoy");
    ASSERT_TRUE(CopyFileW((Folder() + L"ORVWIN.EXE").c_str(), (decoy + L"ORVWIN.EXE").c_str(), FALSE));
    ASSERT_TRUE(SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"LastExePath", decoy.c_str()));
    ASSERT_TRUE(SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"LastDataPath", decoy.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"ORVCAP", L"LastExePath", decoy.c_str(), L"KALTOORV.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(L"ORVCAP", L"LastDataPath", decoy.c_str(), L"KALTOORV.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(L"ORVCAP", L"LastExeFile", L"ORVWIN.EXE", L"KALTOORV.INI"));
    WithDesignerFile(L"", [&] {
        WaitLines waits;
        EXPECT_EQ(0, CaptureText(L"x"));
        const std::vector<std::string> waited = waits.Since();
        EXPECT_TRUE(waited.empty()) << "waited for a designer that was never started: " << waited.size()
                                    << " lines, first " << (waited.empty() ? "" : waited[0]);
        EXPECT_TRUE(ui::Holds([&] { return !Exists(Record(decoy)); }, 1500))
            << "the designer the configuration names was started";
        EXPECT_EQ(nullptr, Designer());
    });
    WritePrivateProfileStringW(L"ORVCAP", nullptr, nullptr, L"KALTOORV.INI");
    SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"LastExePath", L"");
    SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"LastDataPath", L"");
}

TEST(DesignerStart, ADesignerThatNeverAnswersEndsTheCaptureAfterTheWait) {
    // A program that shows a window but serves no DDE.
    WithDesignerFile(L"cap_test_source.exe", [&] {
        WaitLines waits;
        EXPECT_EQ(0, CaptureText(L"x"));
        // The start's wait for the designer to come up, then every try.
        const std::vector<std::string> waited = waits.Since();
        ASSERT_EQ(101u, waited.size()) << "the wait and 100 tries";
        EXPECT_NE(std::string::npos, waited[0].find("Waiting for idle")) << waited[0];
        for (size_t i = 1; i < waited.size(); ++i)
            EXPECT_NE(std::string::npos, waited[i].find("Wait counter = " + std::to_string(i))) << waited[i];
        HWND started = FindWindowW(L"CapTestSource", nullptr);
        EXPECT_TRUE(started) << "ORVWIN.EXE was not started";
        if (started) PostMessageW(started, WM_CLOSE, 0, 0);
        ui::WaitFor([] { return !FindWindowW(L"CapTestSource", nullptr); });
    });
}

}
