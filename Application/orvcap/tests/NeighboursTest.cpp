// The designer and its neighbours: every action of a client (the capture
// library's captures and commands) meets the real ORVWIN.EXE in every state
// a user puts it in with real input (idle, the Text Shrunk notice, an open
// menu, a drag on the canvas, a property sheet, a question box, the grid a
// client opened, a wizard, the About box's credits, a client's own print).
// Each cell of the table says what comes of it: the action runs, or it is
// refused as busy, which the capture library tells its caller (the capture
// program and the add-in tell the user) within 2 s. The designer's folder
// holds the real designer, print manager, printer selection program and
// capture program; labels go to the printer simulator on COM9 that
// test_orvcap.py runs, which keeps them in the folder ORV_CAP_LABELS names.
#include "Neighbourhood.h"

using namespace neighbours;

namespace {

const wchar_t kShort[] = L"Short capture";
const wchar_t kSetText[] = L"Set by a client";
const wchar_t kRows[] = L"\"First Name\",\"City\"\r\n\"Ann\",\"Oslo\"";

// One line far wider than the label: the text is shrunk to fit.
std::wstring LongLine(const wchar_t* tag = L"Long") {
    return std::wstring(tag) + L" parcel for Mrs Jane Example, 12 High Street, Springfield, United States of America";
}

enum Action { kShortText, kLongText, kData, kPrint, kFormat, kSetTextCommand, kActions };
const char* const kActionNames[kActions] = {"CaptureText short", "CaptureText long", "CaptureData",
                                            "[print]",           "ApplyFormat",      "SetText"};

Sent Do(Action action) {
    switch (action) {
        case kShortText: return Timed([] { return CaptureText(kShort); });
        case kLongText: return Timed([] { return CaptureText(LongLine().c_str()); });
        case kData: return Timed([] { return CaptureData(kRows, 2); });
        case kPrint: return Execute(L"[print]");
        case kFormat: return Execute(L"[ApplyFormat(\"Format A\")]");
        case kSetTextCommand: return Execute(std::wstring(L"[SetText(\"") + kSetText + L"\")]");
        default: return Sent();
    }
}

// The label text an action that ran leaves (empty: the text before stays).
std::wstring TextAfter(Action action) {
    switch (action) {
        case kShortText: return kShort;
        case kLongText: return LongLine();
        case kSetTextCommand: return kSetText;
        default: return L"";
    }
}

enum class Outcome {
    Runs,         // processed; its effect shows
    RefusedTold,  // refused as busy within 2 s; nothing changes
};

// ---- the table ----------------------------------------------------------------

// How a user puts the designer into a state, whether it still holds, and
// how the user takes it out again; what each action comes to meanwhile.
struct State {
    const char* name;
    std::function<bool(Neighbourhood&)> enter;
    std::function<bool(Neighbourhood&)> holds;
    std::function<void(Neighbourhood&)> leave;
    Outcome cells[kActions];
    bool usablePrinter;
    const wchar_t* text;  // the label's text while in the state
    int labels = 0;       // what the state's own print prints once it ends
};

HWND g_window = nullptr;  // the state's own window, while it holds

bool Always(Neighbourhood&) { return true; }
void Nothing(Neighbourhood&) {}
bool WindowUp(Neighbourhood&) { return IsWindow(g_window) && IsWindowVisible(g_window); }

const Outcome R = Outcome::Runs, T = Outcome::RefusedTold;

const std::vector<State>& States() {
    static const std::vector<State> states = {
        {"idle", Always, Always, Nothing, {R, R, R, R, R, R}, true, kMine},
        // A long line typed into the label brings the notice once the
        // typing pauses. It is no busy state: a client's command ends it.
        {"the notice",
         [](Neighbourhood& t) {
             if (!t.TypingIntoTheLabel()) return false;
             ui::Type(t.Main(), L" " + LongLine(L"Typed"));
             return Until([&] { return (g_window = Titled(t.Pid(), L"Text Shrunk")) != nullptr; }, 10000);
         },
         WindowUp,
         [](Neighbourhood& t) { t.Cancel(g_window, IDCANCEL); },
         {R, R, R, R, R, R},
         true,
         nullptr},
        {"a menu",
         [](Neighbourhood& t) { return t.MenuItem('F'); },
         [](Neighbourhood& t) { return t.MenuOpen(); },
         [](Neighbourhood& t) {
             t.Keys({VK_ESCAPE});
             t.Keys({VK_ESCAPE});
             t.MenusClosed();
         },
         {T, T, T, T, T, T},
         true,
         kMine},
        // The address text's context menu, Move and Size: its frame; the
        // left button pressed inside it and the pointer moved, held there.
        {"a drag",
         [](Neighbourhood& t) {
             if (!t.ContextMenu()) return false;
             t.Keys({'M'});
             if (!t.MenusClosed()) return false;
             const POINT at = Middle(CanvasOf(t.Main()));
             SendMouse(at, 0);
             SendMouse(at, MOUSEEVENTF_LEFTDOWN);
             SendMouse({at.x + 8, at.y + 6}, 0);
             SendMouse({at.x + 16, at.y + 12}, 0);
             return Until([&] { return t.MouseHolder() != nullptr; }, 3000);
         },
         [](Neighbourhood& t) { return t.MouseHolder() != nullptr; },
         [](Neighbourhood& t) {
             const POINT at = Middle(CanvasOf(t.Main()));
             SendMouse({at.x + 16, at.y + 12}, MOUSEEVENTF_LEFTUP);
         },
         {T, T, T, T, T, T},
         true,
         kMine},
        // The context menu's Properties: the object's sheet.
        {"a sheet",
         [](Neighbourhood& t) { return (g_window = t.Opens([&] { return t.ContextItem('P'); })) != nullptr; },
         WindowUp,
         [](Neighbourhood& t) { t.Cancel(g_window); },
         {T, T, T, T, T, T},
         true,
         kMine},
        // The context menu's Delete asks first.
        {"a box",
         [](Neighbourhood& t) { return (g_window = t.Opens([&] { return t.ContextItem('D'); })) != nullptr; },
         WindowUp,
         [](Neighbourhood& t) { t.Cancel(g_window, IDNO); },
         {T, T, T, T, T, T},
         true,
         kMine},
        // The grid an earlier client's CaptureData opened, the user not
        // done with it yet.
        {"the grid",
         [](Neighbourhood& t) { return (g_window = t.Opens([] { return CaptureData(kRows, 2) == 1; })) != nullptr; },
         WindowUp,
         [](Neighbourhood& t) { t.Cancel(g_window, 1001); },
         {T, T, T, T, T, T},
         true,
         kMine},
        // File, Merge Print: the wizard's first page.
        {"a wizard",
         [](Neighbourhood& t) { return (g_window = t.Opens([&] { return t.MenuItem('F', 'G'); })) != nullptr; },
         WindowUp,
         [](Neighbourhood& t) { t.Cancel(g_window); },
         {T, T, T, T, T, T},
         true,
         kMine},
        // Help, About and its Credits button: the credits run for half a
        // minute unless stopped (Esc stops them).
        {"the credits",
         [](Neighbourhood& t) {
             if (!(g_window = t.Opens([&] { return t.MenuItem('H', 'A'); }))) return false;
             HWND credits = GetDlgItem(g_window, 22101);
             if (!ui::Front(g_window)) return false;
             ui::Click(credits);
             return Until([&] { return !IsWindowVisible(credits); }, 5000);
         },
         [](Neighbourhood&) { return IsWindow(g_window) && !IsWindowVisible(GetDlgItem(g_window, 22101)); },
         [](Neighbourhood& t) {
             t.Keys({VK_ESCAPE}, g_window);
             Until([&] { return IsWindowVisible(GetDlgItem(g_window, 22101)) != FALSE; }, 10000);
             t.Cancel(g_window, IDOK);
         },
         {T, T, T, T, T, T},
         true,
         kMine},
        // The capture program's click with automatic printing: its text
        // goes in and its print waits for the run-on-print program.
        {"a client's own print",
         [](Neighbourhood& t) { return t.ClientPrintWaiting(); },
         [](Neighbourhood& t) { return t.RunOnPrintHolds(); },
         [](Neighbourhood& t) { t.EndRunOnPrint(); },
         {T, T, T, T, T, T},
         true,
         kCopied,
         1},
        // The print button, its print held by the administrator's
        // run-on-print program, which the print waits for: a client is
        // told within 2 s, and the label prints once the program ends.
        {"a run-on-print program waits",
         [](Neighbourhood& t) { return t.RunOnPrintWaiting(); },
         [](Neighbourhood& t) { return t.RunOnPrintHolds(); },
         [](Neighbourhood& t) { t.EndRunOnPrint(); },
         {T, T, T, T, T, T},
         true,
         kMine,
         1},
    };
    return states;
}

class DesignerNeighbours : public Neighbourhood, public ::testing::WithParamInterface<int> {};

TEST_P(DesignerNeighbours, EveryClientAction) {
    const State& state = States()[GetParam()];
    SCOPED_TRACE(state.name);
    StartDesigner(state.usablePrinter);
    if (HasFatalFailure() || IsSkipped()) return;
    const int printedBefore = PrintedLabels();
    int printedRuns = 0;
    bool in = false;
    for (int a = 0; a < kActions; ++a) {
        const Action action = static_cast<Action>(a);
        SCOPED_TRACE(kActionNames[a]);
        if (!in || !state.holds(*this)) {
            ASSERT_EQ(1, CaptureText(kMine));
            ASSERT_TRUE(state.enter(*this)) << "the state was not reached";
            in = true;
        }
        const int windows = Count(Pid());
        const int printed = PrintedLabels();
        const Sent sent = Do(action);
        if (state.cells[a] == Outcome::RefusedTold) {
            EXPECT_EQ(0, sent.result);
            EXPECT_EQ(ORVCAP_RESULT_BUSY, sent.why);
            EXPECT_NE(std::string::npos, LastErrorLine().find("the designer is busy")) << LastErrorLine();
            EXPECT_TRUE(state.holds(*this)) << "the state ended";
            EXPECT_TRUE(Stays([&] { return Count(Pid()) <= windows; }, 500)) << "a window more";
            continue;
        }
        EXPECT_EQ(1, sent.result) << "why " << sent.why;
        if (action == kData) {
            HWND grid = Grid();
            ASSERT_NE(nullptr, grid) << "no grid";
            Cancel(grid, 1001);
        }
        if (action == kPrint) {
            EXPECT_TRUE(Until([&] { return PrintedLabels() == printed + 1; }, 60000));
            ++printedRuns;
        }
        // A client's text brings no notice; the label shows what it sent.
        EXPECT_TRUE(Stays([&] { return Count(Pid()) == 0; }, 2500)) << "a window came";
        const std::wstring text = TextAfter(action);
        if (!text.empty()) {
            EXPECT_EQ(orvtest::Narrow(text), orvtest::Narrow(app.LabelText()));
        }
    }
    if (in && state.holds(*this)) state.leave(*this);
    EXPECT_TRUE(Until([&] { return Count(Pid()) == 0 && !MenuOpen(); }, 20000)) << "a window stayed";
    bool refusedAll = true;
    for (Outcome o : state.cells) refusedAll = refusedAll && o == Outcome::RefusedTold;
    // What was refused changed nothing, and printed nothing.
    if (refusedAll) {
        EXPECT_EQ(orvtest::Narrow(state.text), orvtest::Narrow(app.LabelText()));
    }
    EXPECT_TRUE(Stays([&] { return PrintedLabels() == printedBefore + printedRuns + state.labels; }, 1000));
}

INSTANTIATE_TEST_SUITE_P(States, DesignerNeighbours, ::testing::Range(0, static_cast<int>(States().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return CaseName(States()[info.param].name); });

}  // namespace

// ---- what the table's cells rest on, one fault each -----------------------------

class DesignerClients : public Neighbourhood {
protected:
    void SetUp() override { StartDesigner(); }
    HWND ShrinkNotice() { return Titled(Pid(), L"Text Shrunk"); }
};

// A long captured line, then its print 0.3 s later, as the capture
// program's automatic print sends it: one label prints. A second long
// capture 2.5 s after the first is taken at once; no notice comes for a
// client's text (the status bar says it is shrunk).
TEST_F(DesignerClients, ALongCaptureThenItsPrintPrintsOneLabel) {
    const int printed = PrintedLabels();
    const DWORD first = GetTickCount();
    EXPECT_EQ(1, CaptureText(LongLine().c_str()));
    Pause(300);  // the print follows the capture 0.3 s later, as the capture program's
    const Sent print = Execute(L"[print]");
    EXPECT_TRUE(print.result == 1) << "why " << print.why;
    EXPECT_TRUE(Until([&] { return PrintedLabels() == printed + 1; }, 60000)) << "no label printed";
    const DWORD since = GetTickCount() - first;
    if (since < 2500) Pause(2500 - since);  // the second capture comes 2.5 s after the first
    const Sent second = Timed([] { return CaptureText(LongLine(L"Second").c_str()); });
    EXPECT_EQ(1, second.result) << "why " << second.why;
    EXPECT_TRUE(Stays([&] { return Count(Pid()) == 0; }, 3000)) << "a notice came for a client's text";
    EXPECT_EQ(orvtest::Narrow(LongLine(L"Second")), orvtest::Narrow(app.LabelText()));
    EXPECT_TRUE(Stays([&] { return PrintedLabels() == printed + 1; }, 1000)) << "more than one label";
}

// Twenty SetText commands on one conversation, each a line longer: each is
// taken as the label takes it, though the text shrinks on the way.
TEST_F(DesignerClients, TwentySetTextLinesOnOneConversationAreEachTaken) {
    ASSERT_EQ(1, CapBeginDDE());
    std::wstring text;
    for (int line = 1; line <= 20; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        text += (line > 1 ? L"\r\n" : L"") + std::wstring(L"Line ") + std::to_wstring(line) + L", 12 High Street";
        const std::wstring command = L"[SetText(\"" + text + L"\")]";
        const Sent sent = Timed([&] { return CapExecuteDDE(command.c_str()); });
        EXPECT_EQ(1, sent.result) << "why " << sent.why;
        EXPECT_EQ(ORVCAP_RESULT_PROCESSED, sent.why);
    }
    CapEndDDE();
    EXPECT_TRUE(Stays([&] { return Count(Pid()) == 0; }, 2500)) << "a notice came for a client's text";
    EXPECT_EQ(orvtest::Narrow(text), orvtest::Narrow(app.LabelText()));
}

// A long capture lands while the user types in another program: that
// program keeps the front and every key, also past the pauses in the typing.
TEST_F(DesignerClients, ALongCaptureLeavesTheProgramInFrontInFront) {
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    ASSERT_TRUE(orvtest::StartProcess(nullptr, L"notepad.exe", nullptr, &pi, &error)) << "error " << error;
    CloseHandle(pi.hThread);
    HWND pad = nullptr;
    ASSERT_TRUE(
        Until([&] { return (pad = ui::FindProcessWindow(pi.dwProcessId, nullptr, L"Notepad")) != nullptr; }, 30000));
    HWND edit = FindWindowExW(pad, nullptr, L"Edit", nullptr);
    ASSERT_NE(nullptr, edit);
    ASSERT_TRUE(ui::Foreground(pad, 10000));
    ui::Type(pad, L"Dear ");
    EXPECT_EQ(1, CaptureText(LongLine().c_str()));
    ui::Type(pad, L"Jane,");
    // The user pauses, then goes on typing.
    EXPECT_TRUE(Stays([&] { return GetForegroundWindow() == pad && Count(Pid()) == 0; }, 4000))
        << "the designer came in front";
    ui::Type(pad, L" thanks");
    EXPECT_TRUE(Until([&] { return ui::ControlText(edit) == L"Dear Jane, thanks"; }, 5000))
        << orvtest::Narrow(ui::ControlText(edit));
    EXPECT_EQ(pad, GetForegroundWindow());
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
}

// A long line typed into the label, and the File menu opened before the
// typing's pause is over: the notice waits while the menu is open and comes
// once the menu is closed and the input has paused; it takes a click.
TEST_F(DesignerClients, TheNoticeWaitsForAnOpenMenu) {
    ASSERT_TRUE(TypingIntoTheLabel());
    ui::Type(Main(), L" " + LongLine(L"Typed"));
    ASSERT_TRUE(MenuItem('F'));
    EXPECT_TRUE(Stays([&] { return MenuOpen() && !ShrinkNotice(); }, 3000)) << "the notice came over the menu";
    Keys({VK_ESCAPE});
    Keys({VK_ESCAPE});
    ASSERT_TRUE(MenusClosed());
    HWND notice = nullptr;
    ASSERT_TRUE(Until([&] { return (notice = ShrinkNotice()) != nullptr; }, 10000)) << "no notice after the menu";
    Cancel(notice);
    EXPECT_FALSE(IsWindow(notice)) << "the notice took no click";
}

// A long line typed and deleted back to a short text before the typing
// paused: no notice comes, as no text is shrunk.
TEST_F(DesignerClients, NoNoticeForATextNoLongerShrunk) {
    ASSERT_TRUE(TypingIntoTheLabel());
    ui::Type(Main(), LongLine(L"Typed"));
    Keys({VK_CONTROL, 'A'});
    ui::Type(Main(), L"Short");
    EXPECT_TRUE(Stays([&] { return !ShrinkNotice(); }, 4000)) << "a notice for a text no longer shrunk";
    EXPECT_EQ("Short", orvtest::Narrow(app.LabelText()));
}

// The grid a client opened while the user worked in the designer: once the
// user cancels it, the main window has the keys again, where they were.
TEST_F(DesignerClients, TheGridAClientOpenedGivesTheKeysBack) {
    ASSERT_TRUE(TypingIntoTheLabel());
    HWND focus = nullptr;
    ASSERT_TRUE(Until([&] { return (focus = ui::FocusOf(Thread())) != nullptr; }, 5000));
    ASSERT_EQ(1, CaptureData(kRows, 2));
    HWND grid = Grid();
    ASSERT_NE(nullptr, grid);
    Cancel(grid, 1001);
    EXPECT_TRUE(Until([&] { return GetForegroundWindow() == Main(); }, 5000)) << "the main window is not in front";
    EXPECT_TRUE(Until([&] { return ui::FocusOf(Thread()) == focus; }, 5000)) << "the keys are not where they were";
    ui::Type(Main(), L"X");
    EXPECT_TRUE(Until([&] { return app.LabelText().find(L'X') != std::wstring::npos; }, 5000))
        << "the key did not reach the label: " << orvtest::Narrow(app.LabelText());
}

class ClientPrint : public Neighbourhood {
protected:
    void SetUp() override { StartDesigner(true); }
};

// While a client's print waits for the run-on-print program, the user's
// side of the designer is kept out as during a print of its own: the main
// window takes no keys and no click (its Print button starts no print
// inside the print); afterwards it is the user's again.
TEST_F(ClientPrint, AClientsPrintKeepsTheUserOut) {
    const POINT print = PrintButton(Main());
    ASSERT_GE(print.x, 0);
    ASSERT_TRUE(ClientPrintWaiting());
    EXPECT_FALSE(IsWindowEnabled(Main())) << "the main window takes the user's input";
    // The user types into the label and clicks Print.
    SetForegroundWindow(Main());
    ui::SendKeys({'Q'});
    ui::SendKeys({'Q'});
    SendMouse(print, 0);
    SendMouse(print, MOUSEEVENTF_LEFTDOWN);
    SendMouse(print, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(RunOnPrintHolds()) << "the held print went on";
    EndRunOnPrint();
    // Only the client's print printed once the print manager is done: a
    // print inside the print would be a second label.
    EXPECT_TRUE(Until([] { return PrintManagerIdle(); }, 120000)) << "the print manager did not finish";
    EXPECT_EQ(labelsBeforeItsPrint + 1, PrintedLabels()) << "a print inside the print";
    EXPECT_TRUE(Until([&] { return IsWindowEnabled(Main()) != FALSE; }, 10000));
    EXPECT_EQ(orvtest::Narrow(kCopied), orvtest::Narrow(app.LabelText())) << "the label took the user's keys";
}

// The capture program meets the designer with a sheet open: it tells the
// user what to do, and brings the designer forward with its open window.
TEST_F(DesignerClients, TheCaptureProgramTellsTheUserWhatToDo) {
    HWND sheet = Opens([&] { return ContextItem('P'); });
    ASSERT_NE(nullptr, sheet);
    ASSERT_TRUE(tray.Start());
    ASSERT_TRUE(source.Start(kCopied, 0, wcslen(kCopied)));
    tray.Click();
    const std::string told = TrayTold();
    EXPECT_NE(std::string::npos, told.find("Close")) << told;
    EXPECT_NE(std::string::npos, told.find("capture again")) << told;
    EXPECT_TRUE(Until([&] { return GetForegroundWindow() == sheet; }, 5000)) << "the designer's sheet is not in front";
    Cancel(sheet);
    EXPECT_EQ(orvtest::Narrow(kMine), orvtest::Narrow(app.LabelText()));
}
