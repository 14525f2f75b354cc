// Office to the designer's door: Excel rows selected in the fake Office go
// through the real add-in (registered from the program folder and created by
// its ProgID) and the real capture library, by DDE, to a server standing where
// the designer's command server stands. What arrives is read the way the
// designer's DDE server and record import read it (the argument cut at ")]",
// the closing quote and the line break before it cut, the grid dialog's CSV
// reader), and must give back the cells.
#include "CapRig.h"
#include "Connect.h"
#include "DdeRecord.h"
#include "DesignerProcess.h"
#include "FakeOffice.h"
#include "OrvTest.h"
#include "ImportRead.h"
#include "Library.h"

#include <thread>

namespace {

// The data text of an "ImportCSVData" execute as the designer's server and
// import take it: options from the first line, the text after them, ")]" cut,
// then the closing quote and the line break before it.
std::wstring ImportText(std::wstring arg, int* options) {
    const std::wstring head = L"[ImportCSVData(\"Options=";
    if (arg.compare(0, head.size(), head) != 0) return L"<not an import>";
    size_t at = head.size();
    *options = 0;
    while (at < arg.size() && iswdigit(arg[at])) *options = *options * 10 + (arg[at++] - L'0');
    while (at < arg.size() && arg[at] <= L' ') ++at;
    std::wstring text = arg.substr(at);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L")]") == 0) text.resize(text.size() - 2);
    return importread::CutEnding(text);
}

// The add-in registered from the program folder, in an apartment of its own,
// for one test.
class AddInCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_EQ(0, orvtest::RunAndWait(L"regsvr32.exe /s \"" + dll_ + L"\""));
    }
    void TearDown() override {
        EXPECT_EQ(0, orvtest::RunAndWait(L"regsvr32.exe /s /u \"" + dll_ + L"\""));
        CoUninitialize();
    }

private:
    const std::wstring dll_ = orvtest::ProgramDir() + L"ORVADDIN.DLL";
};

}  // namespace

TEST_F(AddInCapture, ExcelRowsReachTheDesignersImportAsTheCellsHoldThem) {
    {
        // The stand-in designer: the recording DDE server with the
        // designer's main window.
        caprig::Recorder designer(L"--designer");
        ASSERT_TRUE(designer.ready());
        const std::wstring record = designer.path();

        fake::Host host;
        fake::Excel excel(&host);
        const std::vector<std::vector<std::wstring>> cells = {
            {L"Name", L"Street", L"City"},
            {L"Ann \"Nan\" Lee", L"1 High St, Flat 2", L"Oslo"},
            {L"Bob", L"", L"Bergen"},
        };
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t c = 0; c < cells[r].size(); ++c)
                if (!cells[r][c].empty()) excel.cells[{(int)r + 1, (int)c + 1}] = fake::Variant(cells[r][c]);
        excel.Select({{1, 1, 3, 3}});

        orv::ComPtr<_IDTExtensibility2> addin;
        CLSID clsid;
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"OrvAddIn.Connect", &clsid));
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(_IDTExtensibility2),
                                         (void**)addin.ReleaseAndGetAddressOf()));
        SAFEARRAY* custom = nullptr;
        auto instance = fake::Make(&host, L"AddInInstance");
        ASSERT_EQ(S_OK, addin->OnConnection(excel.app->disp(), ext_cm_Startup, instance->disp(), &custom));
        auto bar = excel.bars->Find(L"Orvane Printer");
        ASSERT_TRUE(bar && !bar->buttons.empty());
        bar->buttons[0]->Click();

        std::wstring execute;
        ui::WaitFor(
            [&] {
                for (auto& e : caprec::Read(record))
                    if (e.kind == caprec::kExecuted) execute = e.Text();
                return !execute.empty();
            },
            10000);
        while (!execute.empty() && execute.back() == L'\0') execute.pop_back();
        int options = -1;
        EXPECT_EQ(cells, importread::Rows(ImportText(execute, &options))) << orvtest::Narrow(execute);
        EXPECT_EQ(2, options);

        addin->OnBeginShutdown(&custom);
        addin->OnDisconnection(ext_dm_HostShutdown, &custom);
        addin.Reset();
    }
}

namespace {

// The fake Excel with a range selected and the add-in connected to it; the
// button's click sends the selection.
struct ExcelWithAddIn {
    fake::Host host;
    fake::Excel excel{&host};
    orv::ComPtr<_IDTExtensibility2> addin;
    SAFEARRAY* custom = nullptr;

    bool Connect(const std::vector<std::vector<std::wstring>>& cells) {
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t c = 0; c < cells[r].size(); ++c)
                if (!cells[r][c].empty()) excel.cells[{(int)r + 1, (int)c + 1}] = fake::Variant(cells[r][c]);
        excel.Select({{1, 1, (int)cells.size(), (int)cells[0].size()}});
        CLSID clsid;
        if (CLSIDFromProgID(L"OrvAddIn.Connect", &clsid) != S_OK) return false;
        if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(_IDTExtensibility2),
                             (void**)addin.ReleaseAndGetAddressOf()) != S_OK)
            return false;
        auto instance = fake::Make(&host, L"AddInInstance");
        return addin->OnConnection(excel.app->disp(), ext_cm_Startup, instance->disp(), &custom) == S_OK;
    }
    void Click() {
        auto bar = excel.bars->Find(L"Orvane Printer");
        if (bar && !bar->buttons.empty()) bar->buttons[0]->Click();
    }
    ~ExcelWithAddIn() {
        if (!addin) return;
        addin->OnBeginShutdown(&custom);
        addin->OnDisconnection(ext_dm_HostShutdown, &custom);
    }
};

// The class and process of the window in front, for a failure's message.
std::string WhatIsInFront() {
    HWND w = GetForegroundWindow();
    wchar_t cls[64] = L"";
    DWORD pid = 0;
    if (w) {
        GetClassNameW(w, cls, 64);
        GetWindowThreadProcessId(w, &pid);
    }
    return orvtest::Narrow(cls) + " of process " + std::to_string(pid) + " (this one " +
           std::to_string(GetCurrentProcessId()) + ")";
}

// Holds the designer's thread from the moment a box of this thread's is made
// until Release, as a busy machine may: the designer then learns that the box
// took the keys only after it was brought forward again.
struct HoldDesignerWhileBoxUp {
    static HANDLE thread;
    static bool held;
    HHOOK hook = nullptr;

    explicit HoldDesignerWhileBoxUp(HWND designerWindow) {
        thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(designerWindow, nullptr));
        hook = SetWindowsHookExW(WH_CBT, &Created, nullptr, GetCurrentThreadId());
    }
    static LRESULT CALLBACK Created(int code, WPARAM w, LPARAM l) {
        if (code == HCBT_CREATEWND && !held && thread) {
            const wchar_t* cls = reinterpret_cast<CBT_CREATEWNDW*>(l)->lpcs->lpszClass;
            if (IS_INTRESOURCE(cls) ? cls == MAKEINTATOM(32770) : wcscmp(cls, L"#32770") == 0)
                held = SuspendThread(thread) != (DWORD)-1;
        }
        return CallNextHookEx(nullptr, code, w, l);
    }
    void Release() {
        if (held) ResumeThread(thread);
        held = false;
    }
    ~HoldDesignerWhileBoxUp() {
        if (hook) UnhookWindowsHookEx(hook);
        Release();
        if (thread) CloseHandle(thread);
        thread = nullptr;
    }
};
HANDLE HoldDesignerWhileBoxUp::thread = nullptr;
bool HoldDesignerWhileBoxUp::held = false;

}  // namespace

// The whole road: Excel rows through the add-in and the capture library to
// the real ORVWIN.EXE, whose grid dialog the user works (every row, Import);
// the labels land in the designer's library, read back by library_tool. The
// click returns to Office at once, before the user has chosen; clicks while
// the grid is open return as quickly and open no second grid.
TEST_F(AddInCapture, ExcelRowsBecomeLabelsInTheRealDesignersLibrary) {
    ASSERT_TRUE(designer::PreparePrefix());
    const std::wstring dir = orvtest::MakeTempDir(L"addin-designer");
    const std::wstring library = dir + L"labels.ovl";
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        lib.Close();
    }
    {
        designer::Process app;
        ASSERT_TRUE(app.Start(L"\"" + library + L"\""));
        ExcelWithAddIn office;
        // Headers named like label fields arrive mapped to them.
        ASSERT_TRUE(office.Connect({
            {L"First name", L"Address 1", L"City"},
            {L"Ann \"Nan\" Lee", L"1 High St, Flat 2", L"Oslo"},
            {L"Bob", L"", L"Bergen"},
        }));
        // The click goes to a designer that answers clients: one that is
        // still starting is started once more by the capture library.
        ASSERT_TRUE(app.WaitAnswering());
        office.Click();

        HWND dlg = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (dlg = designer::Dialog(app.Id())) != nullptr; }, 20000));
        // A click while the grid is open is refused as busy at once: the
        // add-in says what to do, and after OK the designer's grid is in
        // front. The first comes while the grid has the keys, and the
        // designer does not run while the box is up, as on a busy machine.
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE("click " + std::to_string(click));
            std::unique_ptr<HoldDesignerWhileBoxUp> hold;
            if (click == 0) hold.reset(new HoldDesignerWhileBoxUp(dlg));
            bool toldMeanwhile = false;
            std::wstring told;
            // The box is this process's; no window title of it is read from
            // here, as its thread may not be answering.
            std::thread user([&] {
                HWND box = nullptr;
                if (!ui::WaitFor([&] { return (box = designer::Dialog(GetCurrentProcessId())) != nullptr; }, 20000))
                    return;
                toldMeanwhile = IsWindow(dlg) != FALSE;  // the grid still open
                told = ui::ControlText(GetDlgItem(box, 0xFFFF));
                ui::ClickItem(box, IDOK);
                if (!ui::WaitFor([&] { return !IsWindow(box); }, 5000)) PostMessageW(box, WM_COMMAND, IDOK, 0);
                // The designer runs again once the grid was brought forward.
                if (hold) {
                    ui::WaitFor([&] { return GetForegroundWindow() == dlg; }, 5000);
                    hold->Release();
                }
            });
            office.Click();
            user.join();
            EXPECT_TRUE(toldMeanwhile) << "the user was not told while the grid was open";
            EXPECT_NE(std::wstring::npos, told.find(L"Close that window in the designer, then capture again"))
                << orvtest::Narrow(told);
            EXPECT_TRUE(ui::WaitFor([&] { return GetForegroundWindow() == dlg; }, 5000))
                << "the grid is not in front: " << WhatIsInFront();
            EXPECT_TRUE(ui::Holds([&] { return designer::Dialog(app.Id(), dlg) == nullptr; }, 500)) << "a second grid";
        }
        // A click on the first data row's number (below the header and
        // mapping rows) focuses the grid; Ctrl+A then takes every row.
        RECT grid;
        GetWindowRect(GetDlgItem(dlg, 2001), &grid);
        HDC screen = GetDC(nullptr);
        const int row = MulDiv(18, GetDeviceCaps(screen, LOGPIXELSY), 96);
        ReleaseDC(nullptr, screen);
        // Once the dialog took the activation: a click, then Ctrl+A, each once.
        HWND cells = GetDlgItem(dlg, 2001);
        ASSERT_TRUE(ui::ClickScreenAndWait(cells, {grid.left + 12, grid.top + 2 * row + row / 2},
                                           [&] { return ui::HasFocus(cells); }))
            << "the click did not reach the grid";
        ASSERT_TRUE(ui::KeyAndWait(dlg, 'A', {VK_CONTROL}, [&] { return IsWindowEnabled(GetDlgItem(dlg, 1003)) != FALSE; }))
            << "Ctrl+A chose no row";
        ui::ClickItem(dlg, 1003);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dlg); }, 10000));
        // The rows are stored once no window of the designer's is up but its own.
        int quiet = 0;
        ui::WaitFor([&] { return (quiet = designer::Dialog(app.Id()) ? 0 : quiet + 1) > 40; }, 30000);
        EXPECT_TRUE(app.Close());
    }
    const std::wstring out = dir + L"dump.txt";
    ASSERT_EQ(0, orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" dump \"" + library +
                                     L"\" \"" + out + L"\""));
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(out);
    const std::string dump(bytes.begin(), bytes.end());
    for (const char* expected : {"label Ann \"Nan\" Lee ", "a1=Ann \"Nan\" Lee a6=1 High St, Flat 2 a8=Oslo",
                                 "label Bob ", "a1=Bob a8=Bergen"})
        EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;
}

// A designer that another program uses refuses the add-in's rows as busy:
// the add-in tells the user, in the user's language, to try again in a
// moment (there is no window of the designer's to close).
TEST_F(AddInCapture, ADesignerInUseIsSaidInTheUsersLanguage) {
    {
        caprig::Recorder designer(L"--designer --busy [ImportCSVData");
        ASSERT_TRUE(designer.ready());
        ExcelWithAddIn office;
        ASSERT_TRUE(office.Connect({{L"Name"}, {L"Ann"}}));
        const LCID before = GetThreadLocale();
        ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
        std::wstring told;
        std::thread user([&] {
            HWND box = nullptr;
            if (!ui::WaitFor([&] { return (box = designer::Dialog(GetCurrentProcessId())) != nullptr; }, 20000)) return;
            told = ui::ControlText(GetDlgItem(box, 0xFFFF));
            ui::ClickItem(box, IDOK);
            if (!ui::WaitFor([&] { return !IsWindow(box); }, 5000)) PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        office.Click();
        user.join();
        SetThreadLocale(before);
        EXPECT_EQ(
            "Der Etikettendesigner ist besch\xc3\xa4"
            "ftigt: Ein anderes Programm verwendet ihn. Versuchen Sie es "
            "gleich noch einmal.",
            orvtest::Narrow(told));
    }
}
