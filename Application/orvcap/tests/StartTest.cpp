// With no designer answering, the capture library starts ORVWIN.EXE of the
// program folder (the rig puts the stand-in designer there) and delivers;
// nothing else is ever started, and a designer that never answers ends the
// capture after the library's wait.
#include "CapRig.h"
#include "OrvCap32.h"
#include "orvutil.h"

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
        DWORD start = GetTickCount();
        EXPECT_EQ(0, CaptureText(L"x"));
        EXPECT_GT(3000u, GetTickCount() - start) << "waited for a designer that was never started";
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
        DWORD start = GetTickCount();
        EXPECT_EQ(0, CaptureText(L"x"));
        DWORD took = GetTickCount() - start;
        EXPECT_LE(5000u, took) << "gave up before 100 waits of 50 ms";
        EXPECT_GT(60000u, took);
        HWND started = FindWindowW(L"CapTestSource", nullptr);
        EXPECT_TRUE(started) << "ORVWIN.EXE was not started";
        if (started) PostMessageW(started, WM_CLOSE, 0, 0);
        ui::WaitFor([] { return !FindWindowW(L"CapTestSource", nullptr); });
    });
}

}
