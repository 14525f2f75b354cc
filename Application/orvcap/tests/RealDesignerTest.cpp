// The capture library against the real designer: the rig's program folder
// holds ORVWIN.EXE itself. The library starts it, and what it sends is read
// back from the designer's label the way a user copies it; a designer that
// refuses makes the capture report the failure.
#include "CapRig.h"
#include "DesignerProcess.h"
#include "OrvCap32.h"
#include <tlhelp32.h>
#include <thread>

namespace {

HWND DesignerWindow() { return FindWindowW(L"ORVWIN_Main", nullptr); }

// The text as the designer's editor gives it back: paragraphs end in CR LF.
std::wstring AsParagraphs(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        if (text[i] == L'\n' || text[i] == L'\r')
            out += L"\r\n";
        else
            out += text[i];
    }
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r')) out.pop_back();
    return out;
}

// A dialog's title and its controls' texts, for a failure's message.
std::string DescribeDialog(HWND dialog) {
    std::string out = "dialog \"" + orvtest::Narrow(ui::WindowText(dialog)) + "\":";
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::wstring text = ui::ControlText(c);
        if (!text.empty()) out += " [" + orvtest::Narrow(text) + "]";
    }
    return out;
}

// The process's dialog in front, for a failure's message: what the designer
// asks instead of printing.
std::string DialogsOf(DWORD pid) {
    HWND dialog = designer::Dialog(pid);
    return dialog ? DescribeDialog(dialog) : "no dialog";
}

class CaptureToDesigner : public ::testing::Test {
protected:
    // A label library of the designer's own, as a user who has stored labels
    // has: CSV data needs one to import into.
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        const std::wstring library = orvtest::MakeTempDir(L"capture-designer") + L"labels.ovl";
        ASSERT_EQ(0, orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" labels \"" + library +
                                         L"\" 1"));
        ASSERT_NE(0, SetKdiConfigString(nullptr, L"ORV32", L"Library", library.c_str()));
    }
    // The designer the capture library started.
    bool AttachDesigner() {
        HWND main = nullptr;
        if (!ui::WaitFor([&] { return (main = DesignerWindow()) != nullptr; }, 30000)) return false;
        DWORD pid = 0;
        GetWindowThreadProcessId(main, &pid);
        return app.Attach(pid);
    }
    designer::Process app;
};

TEST_F(CaptureToDesigner, TheStartedDesignerHoldsEachCapturedText) {
    ASSERT_EQ(nullptr, DesignerWindow());
    // Long lines: the designer reads a text back slowly by the paragraph.
    std::wstring longText;
    for (int i = 0; i < 300; ++i)
        longText += L"line " + std::to_wstring(i) + L" " + std::wstring(90, L'a' + i % 26) + L"\r\n";
    const struct {
        const char* name;
        std::wstring text;
        std::wstring arrives;
    } cases[] = {
        {"quotes, brackets and commands", L"say \"hi\" a)] [print] (\"b\")", L"say \"hi\" a)] [print] (\"b\")"},
        {"lone quote", L"\"", L"\""},
        {"line breaks", L"Ann Lee\r\n9 Elm Rd\nDover", L"Ann Lee\r\n9 Elm Rd\r\nDover"},
        // The designer strips its editor's marks from what it is sent: the
        // degree sign, among them, arrives as a blank.
        {"latin-1", L"Gr\u00fc\u00dfe 25\u00b0 \u00e9t\u00e9", L"Gr\u00fc\u00dfe 25  \u00e9t\u00e9"},
        // The designer reads a settext argument up to 3,239 characters.
        {"long", longText, AsParagraphs(longText.substr(0, 3239))},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting a long text can outlast the library's one-second wait: it
        // then reports failure although the text arrives.
        int sent = CaptureText(c.text.c_str());
        if (c.text.size() < 1000) {
            EXPECT_EQ(1, sent);
        }
        if (first) {
            ASSERT_TRUE(AttachDesigner()) << "the capture library started the designer";
            first = false;
        }
        EXPECT_EQ(orvtest::Narrow(c.arrives), orvtest::Narrow(app.LabelText()));
    }
    EXPECT_TRUE(app.Close());
}

TEST_F(CaptureToDesigner, AnAddressBlockBecomesTheLabelText) {
    ASSERT_NE(0, CapSetLong(L"AddressCount", 2));
    ASSERT_NE(0, CapSetLong(L"CountryMask", 1));
    const std::wstring two =
        L"John Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n\r\n"
        L"Ann \"Annie\" Lee\r\n9 Elm Rd\r\nDover, DE 19901\r\n";
    EXPECT_EQ(1, CaptureAddress(two.c_str()));
    ASSERT_TRUE(AttachDesigner());
    EXPECT_EQ("Ann \"Annie\" Lee\r\n9 Elm Rd\r\nDover, DE 19901", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// A label without an address text object takes no text: the designer
// refuses, and the capture says so.
TEST_F(CaptureToDesigner, ADesignerThatRefusesMakesTheCaptureFail) {
    EXPECT_EQ(1, CaptureText(L"first"));
    ASSERT_TRUE(AttachDesigner());
    SendMessageW(app.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);  // select the address text
    PostMessageW(app.Main(), WM_COMMAND, ID_OBJECT_DELETE, 0);        // delete it: the designer asks
    HWND question = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (question = designer::Dialog(app.Id())) != nullptr; }, 10000));
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(question); }, 10000));

    EXPECT_EQ(0, CaptureText(L"refused"));
    ASSERT_EQ(1, CapBeginDDE());
    EXPECT_EQ(1, CapExecuteDDE(L"[clear]"));
    CapEndDDE();
    EXPECT_EQ(1, CaptureText(L"after clear"));
    EXPECT_EQ("after clear", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// Holds the designer's process still from its first moments, as a loaded
// machine does: the suspension lasts longer than the library's own tries.
class DesignerStall {
public:
    explicit DesignerStall(DWORD ms) : thread_([this, ms] { Run(ms); }) {}
    ~DesignerStall() { thread_.join(); }
    bool Happened() const { return happened_; }

private:
    static DWORD FindDesigner() {
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snap == INVALID_HANDLE_VALUE) return 0;
        DWORD pid = 0;
        PROCESSENTRY32W entry = {sizeof entry};
        for (BOOL more = Process32FirstW(snap, &entry); more && !pid; more = Process32NextW(snap, &entry))
            if (_wcsicmp(entry.szExeFile, L"ORVWIN.EXE") == 0) pid = entry.th32ProcessID;
        CloseHandle(snap);
        return pid;
    }
    void Run(DWORD ms) {
        using Call = LONG(NTAPI*)(HANDLE);
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        auto suspend = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSuspendProcess")));
        auto resume = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtResumeProcess")));
        if (!suspend || !resume) return;
        for (const DWORD until = GetTickCount() + 20000; GetTickCount() < until; Sleep(1)) {
            if (DWORD pid = FindDesigner()) {
                HANDLE process = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, pid);
                if (!process) return;
                if (suspend(process) == 0) {
                    happened_ = true;
                    Sleep(ms);
                    resume(process);
                }
                CloseHandle(process);
                return;
            }
        }
    }
    bool happened_ = false;
    std::thread thread_;
};

// A designer slow to come up (a loaded machine) still takes the text whose
// capture started it.
TEST_F(CaptureToDesigner, ADesignerSlowToStartStillTakesTheText) {
    ASSERT_EQ(nullptr, DesignerWindow());
    int sent = 0;
    DWORD took = 0;
    bool stalled = false;
    {
        DesignerStall stall(8000);
        const DWORD start = GetTickCount();
        sent = CaptureText(L"after a slow start");
        took = GetTickCount() - start;
        stalled = stall.Happened();
    }
    ASSERT_TRUE(stalled) << "the designer's start was not held";
    EXPECT_EQ(1, sent) << "after " << took << " ms";
    ASSERT_TRUE(AttachDesigner());
    EXPECT_EQ("after a slow start", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// CSV data opens the grid dialog in the designer over the rows once the
// capture has its answer.
TEST_F(CaptureToDesigner, CsvDataOpensTheGridInTheDesigner) {
    EXPECT_EQ(1, CaptureText(L"kept"));
    ASSERT_TRUE(AttachDesigner());
    // The answer comes before the grid opens; on a loaded machine even that
    // can outlast the library's one-second wait, so only the grid is checked.
    // The last record without a line break, as the Excel and Access plugins send it.
    CaptureData(L"\"Last name\",\"City\"\r\n\"Lee\",\"Oslo\"", 2);
    HWND grid = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (grid = designer::Dialog(app.Id())) != nullptr; }, 20000));
    // Cancel, clicked once the grid took the activation.
    ASSERT_TRUE(ui::Foreground(grid, 20000)) << DescribeDialog(grid);
    ui::Click(GetDlgItem(grid, 1001));
    if (!ui::WaitFor([&] { return !IsWindow(grid); }, 20000)) FAIL() << "the dialog stayed: " << DescribeDialog(grid);
    EXPECT_EQ(1, CaptureText(L"next"));
    EXPECT_EQ("next", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// Data the system's DDE cannot carry is never sent: a selection past the
// size that ends the designer's side (24,000 rows, 2.4 MB), or names the
// road would turn into other characters. The caller learns why and what to
// do; the designer runs on with its label, and data within the road goes.
TEST_F(CaptureToDesigner, DataDdeCannotCarryIsNotSentAndTheLabelStays) {
    EXPECT_EQ(1, CaptureText(L"Unsaved work 123"));
    ASSERT_TRUE(AttachDesigner());
    std::wstring rows = L"\"Last name\",\"Street\",\"City\",\"Zip\"\r\n";
    for (int n = 0; n < 24000; ++n)
        rows += L"\"Lee " + std::to_wstring(n) + L"\",\"" + std::to_wstring(n) + L" High Street, Flat 2\",\"Oslo\",\"0150\"\r\n";
    ASSERT_GT(rows.size() * sizeof(wchar_t), 2355014u);
    const struct {
        const char* what;
        std::wstring csv;
        int why;
    } cases[] = {
        {"24,000 rows", rows, ORVCAP_RESULT_TOO_LARGE},
        {"Cyrillic names", L"\"1\",\"3\",\"8\"\r\n\"\u0416\u0430\",\"\u0418\",\"\u041C\"\r\n", ORVCAP_RESULT_NOT_CARRIED},
        {"a euro sign", L"\"1\",\"3\",\"8\"\r\n\"Ann\",\"Lee\",\"\u20AC 5\"\r\n", ORVCAP_RESULT_NOT_CARRIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, CaptureData(c.csv.c_str(), 4));
        EXPECT_EQ(c.why, CapLastResult());
        wchar_t text[1024] = {0};
        EXPECT_GT(CapNotSentText(text, 1024), 0);
        EXPECT_NE(std::wstring::npos, std::wstring(text).find(L"Library > Import")) << orvtest::Narrow(text);
        EXPECT_EQ(nullptr, designer::Dialog(app.Id())) << DialogsOf(app.Id());
        EXPECT_EQ("Unsaved work 123", orvtest::Narrow(app.LabelText()));
    }
    // A refusal of another kind has no such text.
    EXPECT_EQ(1, CaptureText(L"Unsaved work 123"));
    wchar_t none[16] = {L'x'};
    EXPECT_EQ(0, CapNotSentText(none, 16));
    // What the road carries still goes: the grid opens over it.
    CaptureData(L"\"1\",\"3\",\"8\"\r\n\"Zo\u00EB\",\"M\u00FCller\",\"K\u00F6ln\"\r\n", 4);
    HWND grid = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (grid = designer::Dialog(app.Id())) != nullptr; }, 20000));
    ui::ClickItem(grid, 1001);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(grid); }, 20000)) << "the grid stayed: " << DescribeDialog(grid);
    EXPECT_EQ("Unsaved work 123", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// The designer's visible dialogs: the grid, and any box or second grid.
int CountDialogs(DWORD pid, HWND* first) {
    const std::vector<HWND> dialogs = designer::Windows(pid);
    if (first) *first = dialogs.empty() ? nullptr : dialogs.front();
    return static_cast<int>(dialogs.size());
}

// Add-in clicks while the grid of an earlier click is open (the user has
// not chosen yet): each capture returns to its host refused as busy while
// the grid stays open; no second grid opens, and the label stays as it was
// until the grid is closed. The first click itself returns with the grid
// still open, before the user chose.
TEST_F(CaptureToDesigner, ClicksWhileTheGridIsOpenReturnAtOnce) {
    EXPECT_EQ(1, CaptureText(L"kept"));
    ASSERT_TRUE(AttachDesigner());
    EXPECT_EQ(1, CaptureData(L"\"First Name\",\"City\"\r\n\"Ann\",\"Oslo\"", 2));
    HWND grid = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return CountDialogs(app.Id(), &grid) == 1; }, 20000)) << DialogsOf(app.Id());
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        EXPECT_EQ(0, CaptureData(L"\"First Name\",\"City\"\r\n\"Bob\",\"Rome\"", 2));
        EXPECT_EQ(0, CaptureText(L"intruder"));
        EXPECT_TRUE(IsWindow(grid)) << "the grid closed before the refusals";
        EXPECT_TRUE(ui::Holds([&] { return CountDialogs(app.Id(), nullptr) == 1; }, 500)) << "a second grid or a box";
    }
    EXPECT_EQ("kept", orvtest::Narrow(app.LabelText()));
    ASSERT_TRUE(ui::Foreground(grid, 20000)) << DescribeDialog(grid);
    ui::Click(GetDlgItem(grid, 1001));
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(grid); }, 20000)) << DescribeDialog(grid);
    EXPECT_EQ("kept", orvtest::Narrow(app.LabelText()));
    EXPECT_EQ(1, CaptureText(L"next"));
    EXPECT_EQ("next", orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(app.Close());
}

// With automatic printing on, a click on the capture program's icon copies
// the selection of the window in front into the designer's label and prints
// it. The label is read at the printer simulator by test_orvcap.py, which
// runs this case alone and makes the file ORV_CAP_PRINTED names once the
// label arrived; the designer stays until then. The label's text is read
// back (through the clipboard) only after that: a read while the capture
// program waits for its copy would hand it the designer's text instead.
TEST_F(CaptureToDesigner, TrayClickWithAutomaticPrintingPrintsTheCopiedText) {
    const wchar_t* printed = _wgetenv(L"ORV_CAP_PRINTED");
    if (!printed) GTEST_SKIP() << "needs the printer simulator of test_orvcap.py";
    const std::wstring text = L"Ann \"Annie\" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901\r\nnot this";
    const std::wstring selected = L"Ann \"Annie\" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901";
    ASSERT_NE(0, CapSetLong(L"AutoPrint", 1));
    EXPECT_EQ(1, CaptureText(L"waiting"));
    ASSERT_TRUE(AttachDesigner());
    ShowWindow(app.Main(), SW_MINIMIZE);
    caprig::TrayProgram tray;
    ASSERT_TRUE(tray.Start());
    caprig::Source source;
    ASSERT_TRUE(source.Start(text, 0, selected.size()));
    tray.Click();
    EXPECT_TRUE(caprig::WaitPumping([&] { return GetFileAttributesW(printed) != INVALID_FILE_ATTRIBUTES; }, 60000))
        << "no label at the printer; " << DialogsOf(app.Id());
    EXPECT_EQ(orvtest::Narrow(selected), orvtest::Narrow(app.LabelText()));
    EXPECT_EQ(0, tray.Exit());
    EXPECT_TRUE(app.Close());
}

}  // namespace
