// Resource strings, packed lists and message boxes.
#include "OrvTest.h"
#include "ErrorLog.h"
#include "orvutil.h"
#include "OrvBoxRecorder.h"
#include "StringsFixture.h"

#include <string>
#include <vector>

namespace {

// Checks how texts get from the string resources to the user: lookup and formatting, packed lists,
// and the boxes that show the result. Strings from the fixture's resource module feed the first
// tests and most of the box tests. OrvBoxRecorder or LoggingHook stands in for the screen and
// supplies the answer, so a test can read the text, style and owner of each box. The library keeps
// its shared buffer, message flags, windows and title between calls, and the Boxes fixture
// therefore resets what its tests depend on. The last test starts a second program and looks for
// its real window.
std::wstring SystemText(DWORD error) {
    wchar_t* sys = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a new buffer's address in sys, which
    // LocalFree has to release. On failure sys stays null and the result is empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   error, LANG_USER_DEFAULT, (LPWSTR)&sys, 0, nullptr);
    std::wstring s = sys ? sys : L"";
    if (sys) LocalFree(sys);
    // A longer system text is compared by its first 199 characters, and the box must then hold
    // exactly those.
    if (s.size() > 199) s.resize(199);
    return s;
}

class Strings : public TestStringsFixture {};

TEST_F(Strings, SharedBufferIsOverwrittenByTheNextCall) {
    wchar_t* a = GetResourceString(2003);
    EXPECT_STREQ(a, L"Plain text");
    wchar_t* b = GetResourceString(1);
    // Compares the two addresses and not the texts. Since they are equal, a shows "One" although
    // it was fetched for another string.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, L"One");
    // The formatted form and the Ex form with NULL share the same buffer.
    EXPECT_EQ(GetFormattedResourceString(2001, L"x"), a);
    EXPECT_EQ(GetResourceStringEx(2003, nullptr, 5), a);
    EXPECT_STREQ(a, L"Plain text");  // NULL buffer means capacity 400, not 5
}

TEST_F(Strings, OwnBufferIsFilledAndCut) {
    wchar_t buf[8];
    // The marks show how far the library wrote. Capacity 6 counts the terminator: five letters and
    // the zero fill indexes 0 to 5, and index 6 keeps its mark.
    wmemset(buf, L'#', 8);
    EXPECT_EQ(GetResourceStringEx(2003, buf, 6), buf);
    EXPECT_STREQ(buf, L"Plain");
    EXPECT_EQ(buf[6], L'#');  // nothing written beyond the capacity
    wchar_t wide[16];
    EXPECT_STREQ(GetResourceStringEx(2006, wide, 16), L"Größe");
}

TEST_F(Strings, MissingIdNamesItThroughString101) {
    // A fresh id per run: the error log is shared by every test process.
    int id = 50000 + (int)(GetTickCount() % 10000);
    std::string line = "No text for string " + std::to_string(id) + ".\r\n";
    // The count is taken before the call and compared as a difference, since the log may already
    // hold this line from an earlier run.
    size_t before = CountInErrorLog(line);
    EXPECT_EQ(GetResourceString(id), L"No text for string " + std::to_wstring(id) + L".");
    EXPECT_EQ(CountInErrorLog(line), before + 1);
    EXPECT_STREQ(GetResourceString(99999), L"No text for string 99999.");
    EXPECT_STREQ(GetResourceString(7777), L"No text for string 7777.");
    // A module without string 101 uses the built-in template.
    HINSTANCE lang = SetResourceModule(nullptr);
    EXPECT_STREQ(GetResourceString(2003), L"Invalid message number 2003");
    SetResourceModule(lang);
}

TEST_F(Strings, FormattedTemplates) {
    EXPECT_STREQ(GetFormattedResourceString(2001, L"world"), L"Hello world");
    EXPECT_STREQ(GetFormattedResourceString(2002, 42, L"seven"), L"Number 42 of seven");
    wchar_t buf[10];
    wmemset(buf, L'#', 10);
    // "Number -3 of x" is longer than the capacity of 8, so seven characters and the terminator
    // are kept.
    EXPECT_EQ(GetFormattedResourceStringEx(2002, buf, 8, -3, L"x"), buf);
    EXPECT_STREQ(buf, L"Number ");
    EXPECT_EQ(buf[8], L'#');
}

TEST(PackedLists, PackStringCapacityRule) {
    struct Case {
        const wchar_t* list;
        const wchar_t* item;
        int max;
        int ok;
        const wchar_t* after;
    };
    // Space for a separator is reserved even when the list is empty: list, separator, item and
    // terminator together must fit. "ab" in an empty list needs 0 + 1 + 2 + 1 = 4, and after "x"
    // it needs 5. A refused item leaves the list as it was.
    const Case cases[] = {
        {L"", L"ab", 4, 1, L"ab"},  // item and its terminator fit, with one spare
        {L"", L"ab", 3, 0, L""},    // exactly fits, still refused
        {L"x", L"ab", 5, 1, L"x|ab"}, {L"x", L"ab", 4, 0, L"x"}, {L"x|y", L"", 6, 1, L"x|y|"},
    };
    for (const Case& c : cases) {
        wchar_t list[32];
        wcscpy(list, c.list);
        EXPECT_EQ(PackString(list, (wchar_t*)c.item, c.max), c.ok) << c.list << L" + " << c.item;
        EXPECT_STREQ(list, c.after);
    }
}

TEST(PackedLists, UnpackStopsAtAnEmptyItem) {
    wchar_t list[] = L"one|two||four";
    // A list passed in starts a new walk, and null continues the current one. The empty item
    // between the two bars ends it, so "four" is not delivered, and asking again still gives null.
    EXPECT_STREQ(UnpackString(list), L"one");
    EXPECT_STREQ(UnpackString(nullptr), L"two");
    EXPECT_EQ(UnpackString(nullptr), nullptr);
    EXPECT_EQ(UnpackString(nullptr), nullptr);
    wchar_t single[] = L"solo";
    EXPECT_STREQ(UnpackString(single), L"solo");
    EXPECT_EQ(UnpackString(nullptr), nullptr);
    wchar_t empty[] = L"";
    EXPECT_EQ(UnpackString(empty), nullptr);
}

TEST_F(Strings, PackedResourceStringEndsWhenTheBufferIsReused) {
    EXPECT_STREQ(GetPackedResourceString(2004), L"first");
    // The id 0 continues the walk through the packed string loaded last.
    EXPECT_STREQ(GetPackedResourceString(0), L"second");
    EXPECT_STREQ(GetPackedResourceString(0), L"third");
    EXPECT_EQ(GetPackedResourceString(0), nullptr);

    EXPECT_STREQ(GetPackedResourceString(2004), L"first");
    // Overwrites the shared buffer that the packed string lives in, so the remaining items are
    // gone and the walk reports its end.
    GetResourceString(1);
    EXPECT_EQ(GetPackedResourceString(0), nullptr);

    EXPECT_STREQ(GetPackedResourceString(2005), L"alpha");
    EXPECT_EQ(GetPackedResourceString(0), nullptr);  // empty second item
}

// ---- message boxes ---------------------------------------------------------

struct NotifyLog {
    // Notices and boxes go into one list, so their order relative to each other can be checked.
    std::vector<std::wstring> events;
} g_log;

LRESULT CALLBACK NotifyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MESSAGE_NOTIFY) {
        g_log.events.push_back(L"notify " + std::to_wstring(w) + L" " + std::to_wstring(l));
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

int CALLBACK LoggingHook(const ORV_MSGBOX_RECORD* box, void*) {
    // IsInMessageBox is asked while the box counts as open, which is the only moment when it
    // should say 1.
    g_log.events.push_back(L"box " + std::to_wstring(box->nStringId) + L" inbox=" + std::to_wstring(IsInMessageBox()));
    return IDNO;
}

class Boxes : public TestStringsFixture {
protected:
    // Leaves the main and message windows unset, so a test sets only the owners it is about. Flags
    // and events are cleared because both outlive a single test.
    void SetUp() override {
        TestStringsFixture::SetUp();
        // One set of windows for all box tests.
        static HWND notify = TestWindow(L"notify", NotifyProc);
        static HWND main = TestWindow(L"main");
        static HWND message = TestWindow(L"message", nullptr, true);
        notify_ = notify;
        main_ = main;
        message_ = message;
        SetNotifyWindow(notify_);
        SetMainWindow(nullptr);
        SetMessageWindow(nullptr);
        ClearMessageFlags();
        g_log.events.clear();
        SetMessageTitle((wchar_t*)L"Test title");
    }
    void TearDown() override {
        SetNotifyWindow(nullptr);
        SetMainWindow(nullptr);
        SetMessageWindow(nullptr);
        TestStringsFixture::TearDown();
    }
    HWND notify_, main_, message_;
};

TEST_F(Boxes, EachKindSetsItsFlagStyleAndNotice) {
    struct Case {
        const char* name;
        // The message functions take further arguments after the id, so each row wraps its call in
        // a lambda without captures, which converts to this plain pointer.
        int (*show)(int id);
        int flag;
        UINT style;
        bool notifies;
    };
    // The flags are separate bits, except that ConfirmMessage shares 4 with Exclamation. The style
    // 0x2024 is MB_TASKMODAL, MB_ICONQUESTION and MB_YESNO. Only the two error kinds send a
    // notice.
    const Case cases[] = {
        {"ErrorMessage", [](int id) { return ErrorMessage(id, L"a"); }, 1, MB_ICONEXCLAMATION, true},
        {"IOErrorMessage", [](int id) { return IOErrorMessage(id, L"a"); }, 2, MB_ICONEXCLAMATION, true},
        {"Exclamation", [](int id) { return Exclamation(id, L"a"); }, 4, MB_ICONEXCLAMATION, false},
        {"Question", [](int id) { return Question(id, L"a"); }, 8, 0x2024, false},
        {"InfoMessage", [](int id) { return InfoMessage(id, L"a"); }, 16, MB_ICONINFORMATION, false},
        {"ConfirmMessage", [](int id) { return ConfirmMessage(id, L"a"); }, 4, MB_ICONEXCLAMATION | MB_OKCANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessageFlags();
        g_log.events.clear();
        OrvBoxRecorder boxes;
        c.show(2001);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, 2001);
        // Only the start is compared, because IOErrorMessage adds the system's text after it.
        EXPECT_EQ(boxes[0].text.substr(0, 7), L"Hello a");
        EXPECT_EQ(boxes[0].style, c.style);
        EXPECT_EQ(boxes[0].caption, L"Test title");
        EXPECT_EQ(CheckMessageFlags(0xFF), c.flag);
        EXPECT_EQ(g_log.events.size(), c.notifies ? 1u : 0u);
    }
    // Flags add up until cleared; the mask selects.
    OrvBoxRecorder boxes;
    ClearMessageFlags();
    ErrorMessage(2003);
    Question(2003);
    EXPECT_EQ(CheckMessageFlags(0xFF), 1 | 8);
    EXPECT_EQ(CheckMessageFlags(8), 8);
    ClearMessageFlags();
    EXPECT_EQ(CheckMessageFlags(0xFF), 0);
}

TEST_F(Boxes, NoticeComesBeforeTheErrorBox) {
    ORV_TEST_HOOKS hooks = {}, old;
    hooks.messageBox = LoggingHook;
    // Saves the previous hooks in old, which are put back after the four calls so that later tests
    // get their boxes as before.
    OrvSetTestHooks(&hooks, &old);
    ErrorMessage(2003);
    IOErrorMessage(2003);
    SpoolerErrorMessage(1, (wchar_t*)L"spooler");
    SpoolerErrorMessage(0, (wchar_t*)L"spooler");
    OrvSetTestHooks(&old, nullptr);
    // The first argument of SpoolerErrorMessage decides about the notice: 1 sends one before the
    // box and 0 does not, so four boxes come with three notices. Spooler boxes carry the id 0, as
    // their text comes from the caller.
    const std::vector<std::wstring> expected = {L"notify 0 0",       L"box 2003 inbox=1", L"notify 0 0",
                                                L"box 2003 inbox=1", L"notify 0 0",       L"box 0 inbox=1",
                                                L"box 0 inbox=1"};
    EXPECT_EQ(g_log.events, expected);
    EXPECT_EQ(IsInMessageBox(), 0);
    EXPECT_EQ(CheckMessageFlags(0xFF), 1 | 2);  // the spooler box sets none
}

TEST_F(Boxes, QuestionAnswersYesOrNo) {
    OrvBoxRecorder no(IDNO);
    EXPECT_EQ(Question(2003), IDNO);
    // While the inner recorder lives it takes the boxes, so the outer one stays at the single box
    // it saw before.
    OrvBoxRecorder yes;  // nested recorder: the default answer for MB_YESNO
    EXPECT_EQ(Question(2003), IDYES);
    EXPECT_EQ(CheckMessageFlags(1), 0);
    EXPECT_EQ(no.size(), 1u);
    EXPECT_EQ(yes.size(), 1u);
}

TEST_F(Boxes, OwnerChain) {
    OrvBoxRecorder boxes;
    SetForegroundWindow(message_);
    SetActiveWindow(message_);
    // Read back and not assumed, because Windows may refuse to bring a window to the front.
    HWND active = GetActiveWindow();
    Exclamation(2003);  // nothing set: the active window
    SetMainWindow(main_);
    Exclamation(2003);  // main window
    SetMessageWindow(message_);
    Exclamation(2003);  // message window first
    Question(2003);     // task-modal: no owner
    // A destroyed window leaves a handle that is set but no longer valid, and the choice of owner
    // must pass over it.
    HWND gone = TestWindow(L"gone");
    DestroyWindow(gone);
    SetMessageWindow(gone);
    Exclamation(2003);  // not a window any more: main window
    // A modal window of this thread has disabled the main window: the box
    // is the modal window's.
    HWND modal = TestWindow(L"modal", nullptr, true);
    EnableWindow(main_, FALSE);
    SetForegroundWindow(modal);
    SetActiveWindow(modal);
    Exclamation(2003);
    // Enabled again before the modal window goes, as a dialog does, so activation can return to
    // it. The main window also serves the later tests.
    EnableWindow(main_, TRUE);
    DestroyWindow(modal);
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].owner, active);
    EXPECT_EQ(boxes[1].owner, main_);
    EXPECT_EQ(boxes[2].owner, message_);
    EXPECT_EQ(boxes[3].owner, nullptr);
    EXPECT_EQ(boxes[4].owner, main_);
    EXPECT_EQ(boxes[5].owner, modal);
}

TEST_F(Boxes, SpoolerBoxIsOwnedByTheFocusWindow) {
    OrvBoxRecorder boxes;
    // Set to another window than the one with the focus, so the two possible owners can be told
    // apart.
    SetMessageWindow(main_);
    SetForegroundWindow(message_);
    SetFocus(message_);
    HWND focus = GetFocus();
    // Without a focus window the owner comparison below could succeed with null on both sides and
    // prove nothing.
    ASSERT_NE(focus, nullptr);
    SpoolerErrorMessage(0, (wchar_t*)L"Printer jammed");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Printer jammed");
    EXPECT_EQ(boxes[0].owner, focus);
    EXPECT_EQ(boxes[0].style, (UINT)MB_ICONEXCLAMATION);
    Exclamation(2003);
    EXPECT_EQ(boxes[1].owner, main_);  // the message window is back
}

TEST_F(Boxes, IOErrorAppendsTheSystemText) {
    OrvBoxRecorder boxes;
    // The path is meant to fail, which leaves a real error code in the thread. IOErrorMessage
    // takes its system text from that code, so no call that could change it may come in between.
    HANDLE f = CreateFileW(L"Z:\\no\\such\\folder\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(f, INVALID_HANDLE_VALUE);
    DWORD error = GetLastError();
    IOErrorMessage(2001, L"file.txt");
    ASSERT_EQ(boxes.size(), 1u);
    std::wstring system = SystemText(error);
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(boxes[0].text, L"Hello file.txt\n\n" + system);
}

TEST_F(Boxes, LongTextsAreCut) {
    OrvBoxRecorder boxes;
    std::wstring arg(1000, L'x');
    ErrorMessage(2001, arg.c_str());
    ASSERT_EQ(boxes.size(), 1u);
    // The capacity of 400 includes the terminator, so "Hello " and 393 of the 1000 letters remain.
    EXPECT_EQ(boxes[0].text.size(), 399u);
    EXPECT_EQ(boxes[0].text.substr(0, 8), L"Hello xx");
    EXPECT_EQ(std::wstring(GetFormattedResourceString(2001, arg.c_str())).size(), 399u);
    // Sets a known error, so that a system text follows. The first 401 characters are the cut
    // message of 399 and the two line breaks, which shows that the message is cut on its own
    // before the system text is added.
    SetLastError(ERROR_ACCESS_DENIED);
    IOErrorMessage(2001, arg.c_str());
    EXPECT_EQ(boxes[1].text.substr(0, 401), std::wstring(L"Hello ") + arg.substr(0, 393) + L"\n\n");
}

TEST_F(Boxes, MissingIdShowsString101) {
    OrvBoxRecorder boxes;
    InfoMessage(4242, L"unused");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No text for string 4242.");
    // The box still reports the id that was asked for, although its text is that of string 101.
    EXPECT_EQ(boxes[0].id, 4242);
}

TEST_F(Boxes, DirectBoxHasNoStringId) {
    OrvBoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(DoMessageBox(L"raw text", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 0);
    EXPECT_EQ(boxes[0].text, L"raw text");
    EXPECT_EQ(boxes[0].style, (UINT)MB_OKCANCEL);
    EXPECT_EQ(CheckMessageFlags(0xFF), 0);
}

// A program that shows no window: no box (not even the test's hook), the
// text in the error log, the box's default button as the answer.
TEST_F(Boxes, UnattendedProgramShowsNoBoxAndTakesTheDefaultButton) {
    // Would answer IDCANCEL if a box reached it, so the IDOK, IDYES, IDNO and IDRETRY below can
    // come only from the unattended path.
    OrvBoxRecorder boxes(IDCANCEL);
    SetUnattended(1);
    const struct {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, IDRETRY},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, DoMessageBox(L"unattended box", c.type)) << c.type;
    // A fresh text per run: the error log is shared by every test process.
    const std::string text = "Unattended " + std::to_string(GetTickCount());
    const size_t before = CountInErrorLog(text);
    EXPECT_EQ(IDOK, DoMessageBox(orvtest::Widen(text).c_str(), MB_OK));
    EXPECT_EQ(before + 1, CountInErrorLog(text));
    // Switched back before the last checks, which show that boxes reach the recorder again.
    SetUnattended(0);
    EXPECT_EQ(0u, boxes.size());
    EXPECT_EQ(IDCANCEL, DoMessageBox(L"shown again", MB_OKCANCEL));
    EXPECT_EQ(1u, boxes.size());
}

// Only a test's own hooks answer boxes: another program shows its boxes on
// the screen, whatever its environment holds (the variable that once
// answered them is set here to show that it no longer does).
TEST(BoxesOfOtherPrograms, AreShownForRealWhateverTheEnvironment) {
    // Set only around the start: the child gets its own copy of the environment, and the variable
    // is removed here before anything can fail.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORV_TEST_MSGBOX", L"7"));
    std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVUTILHELPER.exe\" box 2003";
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    bool started = orvtest::StartProcess(nullptr, cmd, nullptr, &pi, &error);
    SetEnvironmentVariableW(L"ORV_TEST_MSGBOX", nullptr);
    ASSERT_TRUE(started) << "error " << error;
    // The helper's box: its caption is the helper's message title.
    HWND box = nullptr;
    // Up to 400 waits of 50 ms, about 20 seconds. Waiting on the process instead of sleeping ends
    // the search at once if the helper exits without a box.
    for (int i = 0; i < 400 && !box; ++i) {
        box = FindWindowW(L"#32770", L"Helper");
        if (!box && WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    EXPECT_NE(box, nullptr);
    if (box) {
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        // Another program could show a dialog with the same caption, so the window has to belong
        // to the helper's process.
        EXPECT_EQ(owner, pi.dwProcessId);
        wchar_t text[100] = L"";
        // 0xFFFF is the control id of the text in a system message box.
        GetDlgItemTextW(box, 0xFFFF, text, 100);
        EXPECT_STREQ(text, L"Invalid message number 2003");
        // Has the effect of a click on OK. Posting does not wait for the other process, so a
        // helper that hangs cannot block the test here.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    DWORD code = 99;
    // A helper still running after 20 seconds is ended with 98, which differs from IDOK and fails
    // the last check. The starting value 99 does the same if no exit code can be read.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 98);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, (DWORD)IDOK);
}

}  // namespace
