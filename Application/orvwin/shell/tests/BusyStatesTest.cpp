// ORVWIN.EXE in each of its busy states (a modal dialog or sheet, the import
// grid, the import and print loops and Print Selected held by the printer
// selection program, a start-up box, the first-start wait), met by a DDE
// client of this process sending what a capture sends: it connects at once,
// every command that would change the label, the library or the printer is
// refused at once as busy, no window opens beside the one that is up, and
// the label and the library are as they were once the state is over.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddeml.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "DataDialogs.h"
#include "DesignerProcess.h"
#include "LabelDialogs.h"
#include "Library.h"
#include "OrvTest.h"
#include "Settings.h"
#include "UiInput.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

using Designer = designer::Process;

HDDEDATA CALLBACK QuietCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// One conversation with the designer's server, as the capture library holds
// one: how long the connect took, and each command's status word and time.
class Talk {
public:
    struct Answer {
        DWORD status = 0;
        DWORD ms = 0;
        bool Acked() const { return (status & DDE_FACK) != 0; }
        bool Busy() const { return (status & DDE_FBUSY) != 0 && !Acked(); }
    };
    Talk() {
        const DWORD start = GetTickCount();
        if (DdeInitializeW(&instance_, QuietCallback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) !=
            DMLERR_NO_ERROR)
            return;
        service_ = DdeCreateStringHandleW(instance_, L"Kalto_ORV_Server", CP_WINUNICODE);
        topic_ = DdeCreateStringHandleW(instance_, L"Label", CP_WINUNICODE);
        conv_ = DdeConnect(instance_, service_, topic_, nullptr);
        connectMs = GetTickCount() - start;
    }
    ~Talk() {
        if (conv_) DdeDisconnect(conv_);
        if (service_) DdeFreeStringHandle(instance_, service_);
        if (topic_) DdeFreeStringHandle(instance_, topic_);
        if (instance_) DdeUninitialize(instance_);
    }
    Talk(const Talk&) = delete;
    Talk& operator=(const Talk&) = delete;
    bool Connected() const { return conv_ != nullptr; }
    Answer Send(const std::wstring& command, DWORD timeoutMs = 5000) {
        Answer a;
        const DWORD start = GetTickCount();
        // Only the status word tells: a refusal as busy returns 0, one as
        // not processed (under Wine) a result.
        DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<wchar_t*>(command.c_str())),
                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)), conv_, nullptr, 0,
                             XTYP_EXECUTE, timeoutMs, &a.status);
        a.ms = GetTickCount() - start;
        return a;
    }
    DWORD connectMs = 0;

private:
    DWORD instance_ = 0;
    HSZ service_ = nullptr, topic_ = nullptr;
    HCONV conv_ = nullptr;
};

const wchar_t kRows[] =
    L"Options=2\r\n\"First Name\",\"Last Name\",\"City\"\r\n\"Ann\",\"Lee\",\"Oslo\"\r\n\"Bob\",\"Kent\",\"Rome\"\r\n";

std::wstring ImportCommand(const std::wstring& rows) { return L"[ImportCSVData(\"" + rows + L"\")]"; }

// What a client sends into a busy designer: the text, a print, data for
// the grid, a format and a clear.
std::vector<std::wstring> Intrusions() {
    return {L"[settext(\"INTRUDER\")]", L"[print]",
            ImportCommand(L"Options=2\r\n\"First Name\",\"City\"\r\n\"Zed\",\"Rome\"\r\n"), L"[ApplyFormat(\"Any\")]",
            L"[clear]"};
}

// The designer's visible dialogs (message boxes, sheets, the grid, the
// progress dialog).
int Dialogs(DWORD pid) { return static_cast<int>(designer::Windows(pid).size()); }

// The user starts the designer again while a modal window keeps its main
// window disabled: the dialog of the designer's that takes input (a box, a
// sheet, the grid a client opened, which has no owner) comes in front,
// never the disabled main window that would hide it.
void ExpectASecondStartBringsForwardWhatIsUp(Designer& d) {
    if (IsWindowEnabled(d.Main())) return;
    HWND working = nullptr;
    for (HWND w : designer::Windows(d.Id()))
        if (IsWindowEnabled(w)) {
            working = w;
            break;
        }
    Designer again;
    ASSERT_TRUE(again.Launch(L""));
    EXPECT_TRUE(again.Ended(20000));
    EXPECT_TRUE(ui::Holds([&] { return GetForegroundWindow() != d.Main(); }, 1500))
        << "the disabled main window came in front";
    if (working) {
        EXPECT_EQ(working, GetForegroundWindow()) << "what is up is not in front";
    }
}

// A client meets the designer in a busy state: it connects and everything
// it sends is refused as busy while the state holds; no window opens.
void ExpectClientsKeptOut(Designer& d, const char* state) {
    SCOPED_TRACE(state);
    const int windows = Dialogs(d.Id());
    Talk talk;
    ASSERT_TRUE(talk.Connected());
    for (const std::wstring& command : Intrusions()) {
        const Talk::Answer a = talk.Send(command);
        EXPECT_TRUE(a.Busy()) << Narrow(command.substr(0, 20)) << ": status " << a.status;
    }
    // A second grid or box would show within this time.
    EXPECT_TRUE(ui::Holds([&] { return Dialogs(d.Id()) <= windows; }, 1000)) << "a window more";
    ExpectASecondStartBringsForwardWhatIsUp(d);
}

// The printer selection program's window, of whichever process runs it.
HWND SelectionWindow(DWORD ms = 20000) {
    HWND found = nullptr;
    ui::WaitFor([&] { return (found = FindWindowW(L"ORVSELECT_Main", nullptr)) != nullptr; }, ms);
    return found;
}

// Closes the printer selection program as a user does without choosing.
bool CancelSelection(HWND selection) {
    PostMessageW(selection, WM_COMMAND, IDCANCEL, 0);
    return ui::WaitFor([&] { return !IsWindow(selection); }, 10000);
}

// The designer's dialog other than besides, once it shows and settled.
HWND WaitDialog(Designer& d, HWND besides = nullptr, DWORD ms = 20000) {
    HWND dlg = nullptr;
    ui::WaitFor([&] { return (dlg = designer::Dialog(d.Id(), besides)) != nullptr; }, ms);
    if (dlg) ui::Settle(dlg);
    return dlg;
}

// Until the designer shows no dialog for a while (its work is done).
bool WaitIdle(Designer& d) {
    int quiet = 0;
    return ui::WaitFor([&] { return (quiet = designer::Dialog(d.Id()) ? 0 : quiet + 1) > 40; }, 60000);
}

// An import ends with one line of how many labels went: its text, once
// answered with OK ("" when no such line came).
std::string AnswerImportCount(Designer& d) {
    HWND box = nullptr;
    ui::WaitFor([&] { return (box = designer::Dialog(d.Id())) != nullptr && GetDlgItem(box, 0xFFFF); }, 60000);
    if (!box) return "";
    const std::string text = Narrow(ui::ControlText(GetDlgItem(box, 0xFFFF)));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ui::WaitFor([&] { return !IsWindow(box); }, 10000);
    return text;
}

// In the grid the user picks every row (a click into the grid, Ctrl+A) and
// presses a button.
bool PickAllRowsAnd(HWND grid, int button) {
    HWND cells = GetDlgItem(grid, 2001);
    HWND pressed = GetDlgItem(grid, button);
    if (!cells || !pressed) return false;
    ui::Foreground(grid);
    ui::Click(cells);
    if (!ui::KeyAndWait(cells, 'A', {VK_CONTROL}, [&] { return IsWindowEnabled(pressed) != FALSE; })) return false;
    return ui::ClickItemAndWait(grid, button, [&] { return !IsWindow(grid); });
}

// Names of the labels a library holds.
std::vector<std::wstring> LabelNames(const std::wstring& path) {
    std::vector<std::wstring> names;
    Library library(path.c_str(), LIBRARY_LABELS);
    if (!library.Open(true)) return names;
    for (int i = 0; i < library.Count(); ++i)
        if (library.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(library.Entry(i)->name);
    return names;
}

bool RemovePrinter() {
    void* config = XmlConfigOpen(nullptr);
    if (!config) return false;
    XmlConfigRead(config, nullptr);
    bool ok =
        XmlConfigSetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", L"") && XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);
    return ok;
}

std::wstring StoredLibrary() {
    wchar_t path[SETTINGS_TEXT_CHARS] = {};
    GetSettingString(L"Library", L"", path);
    return path;
}

class BusyDesigner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(designer::PreparePrefix()); }
    // Each start finds the default settings and a library of its own.
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        dir = MakeTempDir(L"busy");
        library = dir + L"labels.ovl";
        {
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            lib.Close();
        }
        ASSERT_TRUE(SetSettingString(L"Library", library.c_str()));
        // As after the user's first start: until the localized defaults are
        // applied once, they replace the library the settings name, and a
        // case that comes first in its rig would work on the default one.
        ASSERT_TRUE(SetSettingString(L"LocalSettings", L"1"));
    }
    void TearDown() override {
        if (HWND selection = FindWindowW(L"ORVSELECT_Main", nullptr)) CancelSelection(selection);
        EXPECT_TRUE(d.Close());
        EXPECT_TRUE(Setup(L"8 COM1"));
    }
    static bool Setup(const std::wstring& args) {
        return RunAndWait(L"\"" + ProgramDir() + L"designer_setup_testtool.exe\" " + args) == 0;
    }
    // A printer that is not usable: each print runs the printer selection
    // program and waits for it, holding its loop where it is.
    static bool NoUsablePrinter() { return Setup(L"0x8000 \"<unknown>\""); }
    // The designer started, with its label's text.
    bool Start(const std::wstring& text) {
        if (!d.Start(L"") || !ui::WaitFor([] { return Talk().Connected(); }, 20000)) return false;
        Talk talk;
        return talk.Send(L"[settext(\"" + text + L"\")]").Acked() && d.LabelText() == text;
    }

    std::wstring dir, library;
    Designer d;
};

// A dialog or sheet over the main window.
TEST_F(BusyDesigner, ModalDialogsKeepClientsOut) {
    ASSERT_TRUE(Start(L"Mine"));
    const struct {
        const char* name;
        int command;
    } cases[] = {
        {"object properties", ID_OBJECT_PROPERTIES},
        {"label properties", ID_FILE_PROPERTIES},
        {"printer setup", ID_FILE_PRINTER_SETUP},
        {"print", ID_FILE_PRINT},
        {"about", ID_HELP_ABOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostMessageW(d.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);
        PostMessageW(d.Main(), WM_COMMAND, c.command, 0);
        HWND dialog = WaitDialog(d);
        ASSERT_NE(nullptr, dialog);
        ExpectClientsKeptOut(d, c.name);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dialog); }, 10000));
        EXPECT_EQ("Mine", Narrow(d.LabelText()));
    }
    Talk talk;
    EXPECT_TRUE(talk.Send(L"[settext(\"free again\")]").Acked());
    EXPECT_EQ("free again", Narrow(d.LabelText()));
}

// The Import command's grid, then its loop of Import and Print held at the
// first row's print: the rows become labels of their own, the label is
// given back as it was.
TEST_F(BusyDesigner, TheImportGridAndItsLoopKeepClientsOut) {
    ASSERT_TRUE(NoUsablePrinter());
    const std::wstring data = dir + L"rows.csv";
    const std::string rows = "First Name,Last Name,City\r\nAnn,Lee,Oslo\r\nBob,Kent,Rome\r\n";
    ASSERT_TRUE(WriteFileBytes(data, rows.data(), rows.size()));
    ASSERT_TRUE(Start(L"Mine"));

    PostMessageW(d.Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
    HWND open = WaitDialog(d);
    ASSERT_NE(nullptr, open);
    HWND types = GetDlgItem(open, 0x470);
    SendMessageW(types, CB_SETCURSEL, 0, 0);  // CSV, ANSI
    for (WORD note : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageW(open, WM_COMMAND, MAKEWPARAM(0x470, note), reinterpret_cast<LPARAM>(types));
    HWND name = ui::FileNameField(open);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data.c_str()));
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
    HWND grid = WaitDialog(d);
    ASSERT_NE(nullptr, grid);
    ExpectClientsKeptOut(d, "the import grid");

    ASSERT_TRUE(PickAllRowsAnd(grid, 1004));  // Import and Print
    for (int row = 0; row < 2; ++row) {
        HWND selection = SelectionWindow();
        ASSERT_NE(nullptr, selection) << "row " << row;
        if (row == 0) ExpectClientsKeptOut(d, "the import loop");
        ASSERT_TRUE(CancelSelection(selection));
    }
    EXPECT_EQ(Narrow(L"Labels imported into " + library + L": 2"), AnswerImportCount(d));
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ("Mine", Narrow(d.LabelText()));
    EXPECT_TRUE(d.Close());
    EXPECT_EQ(LabelNames(library), (std::vector<std::wstring>{L"Ann Lee", L"Bob Kent"}));
}

// Print Selected, held at its first label's print: clients are kept out,
// and its OK pressed again meanwhile starts no run inside the run.
TEST_F(BusyDesigner, PrintSelectedKeepsClientsOutAndRunsOnce) {
    ASSERT_TRUE(NoUsablePrinter());
    ASSERT_TRUE(Start(L"Mine"));
    {
        // Two labels to print, stored by the designer's own import.
        Talk talk;
        EXPECT_TRUE(talk.Send(ImportCommand(kRows)).Acked());
        HWND grid = WaitDialog(d);
        ASSERT_NE(nullptr, grid);
        ExpectClientsKeptOut(d, "the grid a client opened");
        ASSERT_TRUE(PickAllRowsAnd(grid, 1003));  // Import
        EXPECT_EQ(Narrow(L"Labels imported into " + library + L": 2"), AnswerImportCount(d));
        ASSERT_TRUE(WaitIdle(d));
    }
    ASSERT_EQ(LabelNames(library).size(), 2u);

    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_PRINT_SELECTED, 0);
    HWND dialog = WaitDialog(d);
    ASSERT_NE(nullptr, dialog);
    SendDlgItemMessageW(dialog, IDC_PRSEL_LABELS, LB_SETSEL, TRUE, -1);
    const int ok = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
    ui::ClickItem(dialog, ok);
    HWND question = WaitDialog(d, dialog);
    ASSERT_NE(nullptr, question);
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    int selections = 0;
    while (IsWindow(dialog) && selections < 4) {
        HWND selection = nullptr;
        ui::WaitFor(
            [&] { return (selection = FindWindowW(L"ORVSELECT_Main", nullptr)) != nullptr || !IsWindow(dialog); },
            20000);
        if (!selection) break;
        if (selections++ == 0) {
            ExpectClientsKeptOut(d, "print selected");
            // OK again, as an impatient user clicks: nothing starts (a run
            // inside the run would ask its question first).
            const int windows = Dialogs(d.Id());
            ui::Click(GetDlgItem(dialog, ok));
            EXPECT_TRUE(ui::Holds([&] { return Dialogs(d.Id()) <= windows; }, 1500)) << "a second run asked";
        }
        ASSERT_TRUE(CancelSelection(selection));
    }
    EXPECT_EQ(2, selections) << "one print a label";
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ("Mine", Narrow(d.LabelText()));
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Next on a wizard: done when another page is current.
bool Next(HWND sheet) {
    HWND before = CurrentPage(sheet);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    bool moved = ui::WaitFor([&] { return CurrentPage(sheet) != before; }, 10000);
    ui::Settle(sheet);
    return moved;
}

// Print from Data File, held at its first record's print.
TEST_F(BusyDesigner, TheMergePrintLoopKeepsClientsOut) {
    ASSERT_TRUE(NoUsablePrinter());
    const std::wstring data = dir + L"people.txt";
    const std::string records = "Ann Lee\r\n1 Main St\r\nOslo\r\n\r\nBob Kent\r\n9 Elm Rd\r\nRome\r\n";
    ASSERT_TRUE(WriteFileBytes(data, records.data(), records.size()));
    ASSERT_TRUE(Start(L"Mine"));

    PostMessageW(d.Main(), WM_COMMAND, ID_FILE_MERGE_PRINT, 0);
    HWND sheet = WaitDialog(d);
    ASSERT_NE(nullptr, sheet);
    // The introduction, the type (text, ANSI), the file, every record.
    ASSERT_TRUE(Next(sheet));
    SendDlgItemMessageW(CurrentPage(sheet), IDC_WIZ_LIST, LB_SETCURSEL, 0, 0);
    ASSERT_TRUE(Next(sheet));
    SendDlgItemMessageW(CurrentPage(sheet), IDC_WIZ_PATH, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data.c_str()));
    ASSERT_TRUE(Next(sheet));
    HWND list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST);
    ASSERT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }));
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    ASSERT_TRUE(Next(sheet));
    // Finish pressed once the sheet shows it enabled (a press before then
    // is lost, as a click on a disabled button). Posted: the run is inside
    // the press.
    ASSERT_TRUE(ui::WaitFor([&] {
        HWND finish = GetDlgItem(sheet, 0x3025);
        return finish && IsWindowVisible(finish) && IsWindowEnabled(finish);
    })) << "Finish never came";
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    HWND selection = SelectionWindow();
    for (int record = 0; record < 2; ++record) {
        if (record) selection = SelectionWindow();
        ASSERT_NE(nullptr, selection) << "record " << record;
        if (record == 0) ExpectClientsKeptOut(d, "the merge print loop");
        ASSERT_TRUE(CancelSelection(selection));
    }
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ("Mine", Narrow(d.LabelText()));
}

// A library named at start that cannot be used: while its box is up, the
// library before stays current, for a client connecting then and in the
// settings should the designer end then.
TEST_F(BusyDesigner, ALibraryNamedAtStartIsNotCurrentWhileItsBoxIsUp) {
    const std::wstring damaged = dir + L"damaged.ovl";
    const std::string junk(4096, 'x');
    ASSERT_TRUE(WriteFileBytes(damaged, junk.data(), junk.size()));
    ASSERT_TRUE(d.Launch(L"\"" + damaged + L"\""));
    ASSERT_NE(nullptr, d.WaitMain());
    HWND box = WaitDialog(d);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(0, _wcsicmp(library.c_str(), StoredLibrary().c_str())) << Narrow(StoredLibrary());
    ExpectClientsKeptOut(d, "the start-up box");
    // The designer ends while the box is up (its window closed).
    PostMessageW(d.Main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(d.Ended(20000));
    EXPECT_EQ(0, _wcsicmp(library.c_str(), StoredLibrary().c_str())) << Narrow(StoredLibrary());
}

// The first start without a printer: the selection program runs and the
// main window answers meanwhile. Clients are kept out; what the user types
// stays theirs: asked about once the wait is over, kept on Cancel, cleared
// on No.
TEST_F(BusyDesigner, TheFirstStartWaitKeepsTheUsersLabel) {
    const struct {
        const char* name;
        int answer;
        const char* left;
    } cases[] = {{"kept on Cancel", IDCANCEL, "Typed meanwhile"}, {"cleared on No", IDNO, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RemovePrinter());
        ASSERT_TRUE(d.Launch(L""));
        ASSERT_NE(nullptr, d.WaitMain());
        HWND selection = SelectionWindow();
        ASSERT_NE(nullptr, selection);
        ExpectClientsKeptOut(d, "the first-start wait");
        // The user types the label's text with real keys, once; the text is
        // read back once the designer took them (the read back selects it).
        const auto caret = ui::CaretOf(d.UiThread());
        ui::Type(d.Main(), L"Typed meanwhile");
        EXPECT_TRUE(ui::CaretSettled(d.UiThread(), caret)) << "the keys were not taken";
        EXPECT_EQ("Typed meanwhile", Narrow(d.LabelText()));
        ASSERT_TRUE(CancelSelection(selection));
        HWND box = WaitDialog(d);
        ASSERT_NE(nullptr, box) << "the label was not asked about";
        PostMessageW(box, WM_COMMAND, c.answer, 0);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 10000));
        EXPECT_EQ(c.left, Narrow(d.LabelText()));
        EXPECT_TRUE(d.Close());
    }
}

}  // namespace
