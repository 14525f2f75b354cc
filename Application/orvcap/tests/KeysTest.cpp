// The user's keys, caret and clipboard against what can happen around them:
// a table of what the user was doing in the real designer (typing at the end
// of a text, a selection in it, a box open, a print waiting for the printer
// selection program) by what happened meanwhile (each command of a client,
// a click on the capture program's icon, a print, a box answered). After
// each cell the user types one more key, with real input and the designer
// left as it stands in front: the key lands where the user was, and the
// label (saved by the user and read from the library by a reader of the
// test's own), the labels printed (counted at the printer) and the user's
// clipboard are what they should be.
#include "Neighbourhood.h"

using namespace neighbours;

namespace {

// What the user had copied before: nothing here may change it.
const wchar_t kUsersClipboard[] = L"Clip";

class UsersKeys : public Neighbourhood {
public:
    // The label holds "Mine"; the user clicks into its text, goes to its end
    // and types "a" there.
    bool TypingAtTheEnd() {
        if (Execute(L"[New]").result != 1 || Execute(L"[SetText(\"Mine\")]").result != 1 || !InFront()) return false;
        const POINT at = Middle(CanvasOf(Main()));
        SendMouse(at, MOUSEEVENTF_LEFTDOWN);
        SendMouse(at, MOUSEEVENTF_LEFTUP);
        if (!Until([&] { return InEditor(); }, 5000)) return false;
        Keys({VK_CONTROL, VK_END});
        return Probe(L"a");
    }
    // "ea" of "Minea" selected, from its end.
    bool Selecting() {
        if (!TypingAtTheEnd()) return false;
        Keys({VK_SHIFT, VK_LEFT});
        Keys({VK_SHIFT, VK_LEFT});
        return true;
    }
    // Whether the designer's keys are in a text's editor.
    bool InEditor() {
        wchar_t cls[32] = {};
        HWND focus = ui::FocusOf(Thread());
        return focus && GetClassNameW(focus, cls, 32) && wcscmp(cls, L"ORV_Editor") == 0;
    }
    // The user types on with the designer in front as it stands: nothing
    // here gives it the front or the keys.
    bool Probe(const wchar_t* text) {
        // The activation comes back when the window that had it closes; a
        // loaded machine's Wine takes seconds to it.
        if (!Until([&] { return GetForegroundWindow() == Main(); }, 30000)) {
            wchar_t cls[64] = L"", title[128] = L"";
            const HWND front = GetForegroundWindow();
            GetClassNameW(front, cls, 64);
            GetWindowTextW(front, title, 128);
            fprintf(stderr, "in front instead: %s '%s'\n", orvtest::Narrow(cls).c_str(), orvtest::Narrow(title).c_str());
            return false;
        }
        for (const wchar_t* p = text; *p; ++p) {
            INPUT in[2] = {{INPUT_KEYBOARD}, {INPUT_KEYBOARD}};
            in[0].ki.wScan = *p;
            in[0].ki.dwFlags = KEYEVENTF_UNICODE;
            in[1] = in[0];
            in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
            SendInput(2, in, sizeof(INPUT));
        }
        ui::Settle(Main(), 300);
        return true;
    }
    // A click on the print toolbar's Print button.
    bool ClickPrint() {
        const POINT print = PrintButton(Main());
        if (print.x < 0) return false;
        SendMouse(print, 0);
        SendMouse(print, MOUSEEVENTF_LEFTDOWN);
        SendMouse(print, MOUSEEVENTF_LEFTUP);
        return true;
    }
    // The designer's box or dialog that comes up for open(), answered with
    // a click on button.
    bool Answer(const std::function<bool()>& open, int button) {
        HWND box = Opens(open);
        if (!box) return false;
        Cancel(box, button);
        return !IsWindow(box);
    }
    // Ctrl+O with the label changed: the question whether to save it.
    HWND SaveQuestion() {
        return Opens([&] {
            Keys({VK_CONTROL, 'O'});
            return true;
        });
    }
    // A click on the capture program's icon: with the designer in front,
    // which is no window to copy from, or a window that copies nothing, the
    // capture program says that it found nothing.
    bool ClickCaptureIcon() {
        if (!tray.program().Running() && !tray.Start()) return false;
        tray.Click();
        EXPECT_EQ("No text was found to capture.", TrayTold(10000));
        return true;
    }
    // The user selects a text in another program and clicks the capture
    // program's icon: the text goes into the label and the designer comes
    // forward.
    bool CaptureFromAnotherProgram() {
        if (!tray.program().Running() && !tray.Start()) return false;
        if (!source.Start(kCopied, 0, wcslen(kCopied))) return false;
        tray.Click();
        const bool forward = Until([&] { return GetForegroundWindow() == Main(); }, 20000);
        source.Stop();
        return forward;
    }
    // The close question, asked by Alt+F4 or by a click on the title bar's
    // close button, answered with Escape: the designer stays.
    bool CloseCancelled(bool byTitleBar) {
        HWND question = Opens([&] {
            if (!byTitleBar) {
                Keys({VK_MENU, VK_F4});
                return true;
            }
            const POINT close = CloseButton();
            if (close.x < 0 || !InFront()) return false;
            SendMouse(close, 0);
            SendMouse(close, MOUSEEVENTF_LEFTDOWN);
            SendMouse(close, MOUSEEVENTF_LEFTUP);
            return true;
        });
        if (!question) return false;
        Keys({VK_ESCAPE}, question);
        return Gone(question) && IsWindow(Main());
    }
    // The close button of the main window's title bar, on the screen, as
    // the window itself tells it.
    POINT CloseButton() {
        RECT r;
        GetWindowRect(Main(), &r);
        const int frame = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
        const POINT at = {r.right - frame - GetSystemMetrics(SM_CXSIZE) / 2,
                          r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
        DWORD_PTR hit = 0;
        if (!SendMessageTimeoutW(Main(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), SMTO_NORMAL, 5000, &hit) ||
            hit != HTCLOSE)
            return {-1, -1};
        return at;
    }
    // The label's text as the user stores it: File > Save As, a new name
    // typed over the proposed one, OK; read from the library file by a
    // reader that shares no code with the designer. "<...>" when the label
    // could not be saved.
    std::wstring SavedText() {
        const int kNameField = 22181;
        const std::wstring name = L"Keys " + std::to_wstring(++saved_);
        HWND dialog = Opens([&] { return MenuItem('F', 'A'); });
        if (!dialog || ui::WindowText(dialog) != L"Save As") return L"<no Save As dialog>";
        if (!ui::TypeOver(GetDlgItem(dialog, kNameField), name)) return L"<the name was not typed>";
        Cancel(dialog, 22090);  // OK
        if (IsWindow(dialog)) return L"<Save As stayed open>";
        return designer::StoredText(g_library, name);
    }
    // Typing at the end, then Ctrl+O: the save question stays up.
    bool BoxOpen() { return TypingAtTheEnd() && (box_ = SaveQuestion()) != nullptr; }
    bool BoxUp() { return IsWindow(box_) && IsWindowVisible(box_); }
    bool BoxAnswered() {
        Cancel(box_, IDCANCEL);
        return !IsWindow(box_);
    }
    // Typing at the end, then the print button while no printer is usable:
    // the print waits for the printer selection program.
    static HWND Selection() { return FindWindowW(L"ORVSELECT_Main", nullptr); }
    bool PrintWaiting() {
        return TypingAtTheEnd() && ClickPrint() && Until([] { return Selection() != nullptr; }, 30000);
    }
    bool SelectionUp() { return Selection() != nullptr; }
    // Typing at the end, then the print button while the administrator's
    // run-on-print program holds each print: the print waits for it.
    bool RunOnPrintWaits() { return TypingAtTheEnd() && RunOnPrintWaiting(); }
    bool RunOnPrintStillHolds() { return RunOnPrintHolds(); }
    bool RunOnPrintEnded() {
        EndRunOnPrint();
        return !RunOnPrintHolds();
    }
    bool SelectionClosed() {
        if (HWND selection = Selection()) PostMessageW(selection, WM_COMMAND, IDCANCEL, 0);
        return Until([] { return !Selection(); }, 20000);
    }
    // The user types into the designer while it keeps them out: its main
    // window in front as far as the display lets it.
    void TypesAnyway(const wchar_t* text) {
        SetForegroundWindow(Main());
        Pause(200);  // lets the display put the window in front
        for (const wchar_t* p = text; *p; ++p) ui::SendKeys({static_cast<WORD>(*p)});
        Pause(300);  // paces real input
    }

private:
    HWND box_ = nullptr;
    static inline int saved_ = 0;  // labels saved in the suite's library
};

// ---- what happens ------------------------------------------------------------

struct Happening {
    const char* name;
    std::function<bool(UsersKeys&)> happen;  // false: it could not be brought about
};

// The OK and Cancel buttons of the designer's dialogs.
const int kOk = 22090, kCancel = 22091;

// A client's command in a conversation of its own; processed or not as said.
Happening Client(const char* name, const wchar_t* command, bool processed = true) {
    return {name, [=](UsersKeys&) {
                const Sent sent = Execute(command);
                if ((sent.result == 1) != processed)
                    ADD_FAILURE() << name << ": result " << sent.result << ", why " << sent.why;
                return true;
            }};
}

// A client's import: the grid it opens, cancelled by the user.
Happening Import(const char* name, const wchar_t* command) {
    return {name, [=](UsersKeys& t) {
                if (Execute(command).result != 1) return false;
                HWND grid = t.Grid();
                if (!grid) return false;
                t.Cancel(grid, 1001);
                return true;
            }};
}

const std::vector<Happening>& Happenings() {
    static const std::vector<Happening> all = {
        Client("[New]", L"[New]"),
        Client("[clear]", L"[clear]"),
        Client("[cleartext]", L"[cleartext]"),
        Client("[text]", L"[text(\"Line\")]"),
        Client("[SetText]", L"[SetText(\"Set\")]"),
        Client("[clipboardtext]", L"[clipboardtext]"),
        Client("[cleargraphic]", L"[cleargraphic]", false),
        Client("[ApplyFormat]", L"[ApplyFormat(\"Format A\")]"),
        Client("[ApplyFormat] of no format", L"[ApplyFormat(\"No such format\")]", false),
        Client("[AddText]", L"[AddText(\"Line\")]"),
        Client("[SetTextFromClipboard]", L"[SetTextFromClipboard]"),
        Client("[SetText] of a string not closed", L"[SetText(\"unclosed)]", false),
        Client("[print]", L"[print]"),
        Client("[Print]", L"[Print]"),
        Client("[line]", L"[line(\"3\")]"),
        Client("[Close]", L"[Close]"),
        // The grid they open, cancelled by the user.
        // As the capture library sends them: the CSV as it stands, its last
        // line ended.
        Import("[ImportCSVData]", L"[ImportCSVData(\"Options=2\r\nName\r\nAnn\r\n\")]"),
        Import("[SetData]", L"[SetData(\"Options=2\r\nName\r\nAnn\r\n\")]"),
        {"a print", [](UsersKeys& t) { return t.ClickPrint(); }},
        {"a click on the capture icon", [](UsersKeys& t) { return t.ClickCaptureIcon(); }},
        {"a capture from another program", [](UsersKeys& t) { return t.CaptureFromAnotherProgram(); }},
        {"the save question answered Cancel",
         [](UsersKeys& t) { return t.Answer([&] { return t.SaveQuestion() != nullptr; }, IDCANCEL); }},
        // No: the Open dialog comes, and the user cancels it.
        {"the save question answered No",
         [](UsersKeys& t) {
             return t.Answer([&] { return t.Answer([&] { return t.SaveQuestion() != nullptr; }, IDNO); }, kCancel);
         }},
        {"Alt+F4 answered Cancel", [](UsersKeys& t) { return t.CloseCancelled(false); }},
        {"the title bar's close answered Cancel", [](UsersKeys& t) { return t.CloseCancelled(true); }},
        {"the Print dialog answered OK",
         [](UsersKeys& t) { return t.Answer([&] { return t.MenuItem('F', 'P'); }, kOk); }},
        {"the Print dialog answered Cancel",
         [](UsersKeys& t) { return t.Answer([&] { return t.MenuItem('F', 'P'); }, kCancel); }},
    };
    return all;
}

// ---- the table ---------------------------------------------------------------

struct Cell {
    const char* happening;
    const wchar_t* text;                         // the label's text once the user typed "K"
    int labels;                                  // labels printed
    const wchar_t* clipboard = kUsersClipboard;  // what the clipboard holds then
};

struct Row {
    const char* name;
    bool (UsersKeys::*start)();
    std::vector<Cell> cells;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // A client's commands in two rows, each a designer of its own: those
        // that set the text, and the others.
        {"typing at the end of a text, then a client's text command",
         &UsersKeys::TypingAtTheEnd,
         {
             {"[New]", L"K", 0},
             {"[clear]", L"K", 0},
             {"[cleartext]", L"K", 0},
             // A client's line ends its paragraph: its next line goes below.
             {"[text]", L"KLine\r\n", 0},
             {"[AddText]", L"KLine\r\n", 0},
             {"[SetText]", L"SetK", 0},
             {"[clipboardtext]", L"ClipK", 0},
             {"[SetTextFromClipboard]", L"ClipK", 0},
             {"[SetText] of a string not closed", L"MineaK", 0},
         }},
        {"typing at the end of a text, then a client's other command",
         &UsersKeys::TypingAtTheEnd,
         {
             {"[cleargraphic]", L"MineaK", 0},
             {"[ApplyFormat]", L"KMinea", 0},
             {"[ApplyFormat] of no format", L"MineaK", 0},
             {"[print]", L"MineaK", 1},
             {"[Print]", L"MineaK", 1},
             {"[line]", L"MineaK", 0},
             {"[Close]", L"MineaK", 0},
             {"[ImportCSVData]", L"MineaK", 0},
             {"[SetData]", L"MineaK", 0},
         }},
        {"typing at the end of a text, then the user's own",
         &UsersKeys::TypingAtTheEnd,
         {
             {"a print", L"MineaK", 1},
             {"a click on the capture icon", L"MineaK", 0},
             {"a capture from another program", L"Copied by the capture programK", 0, kCopied},
             {"the save question answered Cancel", L"MineaK", 0},
             {"the save question answered No", L"MineaK", 0},
             {"Alt+F4 answered Cancel", L"MineaK", 0},
             {"the title bar's close answered Cancel", L"MineaK", 0},
             {"the Print dialog answered OK", L"MineaK", 1},
             {"the Print dialog answered Cancel", L"MineaK", 0},
         }},
        {"a selection, then a client's command",
         &UsersKeys::Selecting,
         {
             {"[New]", L"K", 0},
             {"[cleartext]", L"K", 0},
             {"[SetText]", L"SetK", 0},
             {"[SetText] of a string not closed", L"MinK", 0},
             {"[cleargraphic]", L"MinK", 0},
             {"[ApplyFormat]", L"KMinea", 0},
             {"[ApplyFormat] of no format", L"MinK", 0},
             {"[print]", L"MinK", 1},
             {"[line]", L"MinK", 0},
             {"[Close]", L"MinK", 0},
             {"[ImportCSVData]", L"MinK", 0},
             {"[SetData]", L"MinK", 0},
         }},
        {"a selection, then the user's own",
         &UsersKeys::Selecting,
         {
             {"a print", L"MinK", 1},
             {"a click on the capture icon", L"MinK", 0},
             {"a capture from another program", L"Copied by the capture programK", 0, kCopied},
             {"the save question answered Cancel", L"MinK", 0},
             {"the save question answered No", L"MinK", 0},
             {"Alt+F4 answered Cancel", L"MinK", 0},
             {"the title bar's close answered Cancel", L"MinK", 0},
             {"the Print dialog answered OK", L"MinK", 1},
             {"the Print dialog answered Cancel", L"MinK", 0},
         }},
    };
    return rows;
}

const Happening& Find(const char* name) {
    for (const Happening& h : Happenings())
        if (strcmp(h.name, name) == 0) return h;
    static const Happening none = {"(none)", [](UsersKeys&) { return false; }};
    return none;
}

class KeysTable : public UsersKeys, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { StartDesigner(); }
};

// Each row runs as two instances, its first cells and the rest, so that
// each stays within a minute.
const Row& RowOf(int param) { return Rows()[param / 2]; }
std::vector<Cell> CellsOf(int param) {
    const std::vector<Cell>& all = RowOf(param).cells;
    const size_t half = (all.size() + 1) / 2;
    return param % 2 ? std::vector<Cell>(all.begin() + half, all.end()) : std::vector<Cell>(all.begin(), all.begin() + half);
}

TEST_P(KeysTable, TheNextKeyLandsWhereTheUserWas) {
    const Row& row = RowOf(GetParam());
    SCOPED_TRACE(row.name);
    for (const Cell& cell : CellsOf(GetParam())) {
        SCOPED_TRACE(cell.happening);
        ASSERT_TRUE((this->*row.start)()) << "the user's state was not reached";
        ASSERT_TRUE(ui::PutClipboardText(kUsersClipboard));
        const int printed = PrintedLabels();
        ASSERT_TRUE(Find(cell.happening).happen(*this)) << "it did not happen";
        if (cell.labels) {
            EXPECT_TRUE(Until([&] { return PrintedLabels() >= printed + cell.labels; }, 60000)) << "no label printed";
        }
        EXPECT_TRUE(Probe(L"K")) << "the designer is not in front";
        EXPECT_EQ(orvtest::Narrow(cell.clipboard), orvtest::Narrow(ui::ClipboardText())) << "the clipboard";
        EXPECT_EQ(orvtest::Narrow(cell.text), orvtest::Narrow(SavedText()));
        // A wrong extra label would come before the print manager is idle.
        EXPECT_TRUE(Until([] { return PrintManagerIdle(); }, 120000)) << "the print manager did not finish";
        EXPECT_EQ(printed + cell.labels, PrintedLabels()) << "labels printed";
    }
}

// ---- the rows in which the designer keeps the user out ------------------------

// Every command a client sends while the user's side is held: those that
// would change something are refused as busy, the rest change nothing.
const struct {
    const wchar_t* command;
    bool runs;
} kCommands[] = {
    {L"[New]", false},
    {L"[clear]", false},
    {L"[cleartext]", false},
    {L"[text(\"Line\")]", false},
    {L"[AddText(\"Line\")]", false},
    {L"[SetText(\"Set\")]", false},
    {L"[clipboardtext]", false},
    {L"[SetTextFromClipboard]", false},
    {L"[cleargraphic]", false},
    {L"[ApplyFormat(\"Format A\")]", false},
    {L"[print]", false},
    {L"[Print]", false},
    {L"[ImportCSVData(\"Options=2\r\n\"\"Name\"\"\r\n\"\"Ann\"\"\")]", false},
    {L"[line(\"3\")]", true},
    {L"[Close]", true},
};

struct HeldRow {
    const char* name;
    bool usablePrinter;
    bool (UsersKeys::*start)();
    bool (UsersKeys::*holds)();
    bool (UsersKeys::*finish)();
    int labels;  // what the state's own print prints once it ends
};

const std::vector<HeldRow>& HeldRows() {
    static const std::vector<HeldRow> rows = {
        {"a box open", true, &UsersKeys::BoxOpen, &UsersKeys::BoxUp, &UsersKeys::BoxAnswered, 0},
        {"a print waiting", false, &UsersKeys::PrintWaiting, &UsersKeys::SelectionUp, &UsersKeys::SelectionClosed, 0},
        {"a print waiting for its run-on-print program", true, &UsersKeys::RunOnPrintWaits,
         &UsersKeys::RunOnPrintStillHolds, &UsersKeys::RunOnPrintEnded, 1},
    };
    return rows;
}

class HeldKeysTable : public UsersKeys, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { StartDesigner(HeldRows()[GetParam()].usablePrinter); }
};

// While the state holds, each client's command, a click on the print
// button, a click on the capture icon and keys typed into the designer get
// nothing in; once the user ends it, the next key lands where the user was
// typing, nothing printed but the state's own print and the user's
// clipboard is as it was.
TEST_P(HeldKeysTable, NothingGetsInAndTheKeysComeBack) {
    const HeldRow& row = HeldRows()[GetParam()];
    SCOPED_TRACE(row.name);
    ASSERT_TRUE((this->*row.start)()) << "the user's state was not reached";
    ASSERT_TRUE(ui::PutClipboardText(kUsersClipboard));
    const int printed = PrintedLabels();
    const int windows = Count(Pid());
    for (const auto& c : kCommands) {
        SCOPED_TRACE(orvtest::Narrow(c.command));
        const Sent sent = Execute(c.command);
        EXPECT_EQ(c.runs ? 1 : 0, sent.result) << "why " << sent.why;
        if (!c.runs) {
            EXPECT_EQ(ORVCAP_RESULT_BUSY, sent.why);
        }
        EXPECT_TRUE((this->*row.holds)()) << "the state ended";
    }
    {
        SCOPED_TRACE("a print");
        ASSERT_TRUE(ClickPrint());
        EXPECT_TRUE(Stays([&] { return (this->*row.holds)() && Count(Pid()) == windows; }, 1500))
            << "the click started something";
    }
    {
        // The window in front is the designer's box, or the printer
        // selection program, which copies nothing.
        SCOPED_TRACE("a click on the capture icon");
        ASSERT_TRUE(ClickCaptureIcon());
        EXPECT_TRUE((this->*row.holds)()) << "the state ended";
    }
    {
        SCOPED_TRACE("keys typed");
        TypesAnyway(L"QQ");
        EXPECT_TRUE((this->*row.holds)()) << "the state ended";
    }
    ASSERT_TRUE((this->*row.finish)()) << "the user could not end the state";
    // No print inside the print comes up now.
    EXPECT_TRUE(Stays([] { return !Selection(); }, 3000)) << "a print inside the print";
    EXPECT_TRUE(Probe(L"K")) << "the designer is not in front";
    EXPECT_EQ(orvtest::Narrow(kUsersClipboard), orvtest::Narrow(ui::ClipboardText())) << "the user's clipboard";
    EXPECT_EQ("MineaK", orvtest::Narrow(SavedText()));
    // Labels counted at the printer once the print manager has nothing left:
    // a print begun inside the print would be among them.
    EXPECT_TRUE(Until([] { return PrintManagerIdle(); }, 120000)) << "the print manager did not finish";
    EXPECT_EQ(printed + row.labels, PrintedLabels()) << "labels printed";
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldKeysTable, ::testing::Range(0, static_cast<int>(HeldRows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return CaseName(HeldRows()[info.param].name);
                         });

INSTANTIATE_TEST_SUITE_P(Rows, KeysTable, ::testing::Range(0, 2 * static_cast<int>(Rows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return CaseName(RowOf(info.param).name) + (info.param % 2 ? "2" : "1");
                         });

// ---- what the user is told ----------------------------------------------------

class Told : public UsersKeys {
protected:
    // Each case from the default settings: a designer keeps its last label
    // type, and one left fold-over would start with its notice due, which
    // comes up over the next case once the designer has been in front a
    // moment (on a busy machine, before the case's click).
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        StartDesigner();
    }
};

// The user makes a new label fold-over (the New Label dialog's file folder
// layout) and types into it at once: the Fold-over notice takes none of the
// keys; it comes once the typing pauses.
TEST_F(Told, TheFoldOverNoticeWaitsForAPauseInTheTyping) {
    const int kFileFolder = 22264;
    ASSERT_TRUE(InFront());
    // Ctrl+N: the label holds a client's text, which the user does not keep.
    HWND question = Opens([&] {
        Keys({VK_CONTROL, 'N'});
        return true;
    });
    ASSERT_NE(nullptr, question);
    Cancel(question, IDNO);
    HWND dialog = nullptr;
    ASSERT_TRUE(Until([&] { return (dialog = Titled(Pid(), L"New Label")) != nullptr; }));
    ASSERT_TRUE(ui::ClickItemAndWait(dialog, kFileFolder,
                                   [&] { return IsDlgButtonChecked(dialog, kFileFolder) == BST_CHECKED; }));
    Cancel(dialog, kOk);
    ASSERT_FALSE(IsWindow(dialog));
    const POINT at = Middle(CanvasOf(Main()));
    SendMouse(at, MOUSEEVENTF_LEFTDOWN);
    SendMouse(at, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(Probe(L"Fold")) << "the designer is not in front";
    EXPECT_TRUE(Probe(L"ed")) << "the designer is not in front";
    HWND notice = nullptr;
    EXPECT_TRUE(Until([&] { return (notice = Titled(Pid(), L"Fold-over Label")) != nullptr; }, 10000))
        << "no notice after the pause";
    if (notice) Cancel(notice);
    EXPECT_EQ("Folded", orvtest::Narrow(SavedText()));
}

// The user selects the first line of an address in the label and clicks
// the capture program's icon with the designer in front: it finds nothing
// to capture and says so; once the box is answered the keys type over the
// selection, as they do with no click on the icon.
TEST_F(Told, AfterTheCaptureProgramsBoxTheKeysLandInTheLabel) {
    ASSERT_TRUE(tray.Start());
    for (const bool icon : {false, true}) {
        SCOPED_TRACE(icon ? "after the capture program's box" : "with no click on the icon");
        ASSERT_EQ(1, CaptureText(L"Ann Lee\r\n9 Elm Road\r\nDover"));
        ASSERT_TRUE(InFront());
        const POINT at = Middle(CanvasOf(Main()));
        SendMouse(at, MOUSEEVENTF_LEFTDOWN);
        SendMouse(at, MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(Until([&] { return InEditor(); }, 5000));
        Keys({VK_CONTROL, VK_HOME});
        Keys({VK_SHIFT, VK_END});
        if (icon) {
            ASSERT_TRUE(ClickCaptureIcon());
        }
        const auto caret = ui::CaretOf(Thread());
        EXPECT_TRUE(Probe(L"K")) << "the designer is not in front";
        EXPECT_TRUE(Probe(L"L")) << "the designer is not in front";
        EXPECT_TRUE(ui::CaretSettled(Thread(), caret)) << "the keys were not taken";
        EXPECT_EQ("KL\r\n9 Elm Road\r\nDover", orvtest::Narrow(SavedText()));
    }
}

// Another program holds the designer (its conversation stays open): the
// capture program's click is refused as busy, and the user learns to try
// again in a moment, not to close a window that is not there.
TEST_F(Told, ACaptureWhileAnotherProgramUsesTheDesignerSaysToTryAgain) {
    ASSERT_TRUE(tray.Start());
    ASSERT_TRUE(source.Start(kCopied, 0, wcslen(kCopied)));
    ASSERT_EQ(1, CapBeginDDE());
    tray.Click();
    EXPECT_EQ("The label designer is busy: another program is using it. Try again in a moment.", TrayTold());
    CapEndDDE();
    EXPECT_EQ(orvtest::Narrow(kMine), orvtest::Narrow(SavedText()));
}

}  // namespace
