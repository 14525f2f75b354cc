// The capture tray program as a user meets it: a click on its icon in the
// system tray copies the selection of the window in front and sends it to
// the designer (the recording server with the designer's main window).
#include "CapRig.h"
#include "OrvCap32.h"

#include <atomic>
#include <thread>

namespace {

using caprig::OneConversation;
using caprig::Program;
using caprig::Recorder;
using caprig::Source;
using caprig::TrayProgram;

const DWORD kCaptureMs = 20000;

HWND Designer() { return FindWindowW(L"ORVWIN_Main", nullptr); }

const std::wstring kText = L"Ann \"Annie\" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901\r\nnot this";
const std::wstring kSelected = L"Ann \"Annie\" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901";
const std::wstring kCommand = L"[settext(\"Ann \"\"Annie\"\" Lee\r\n9 Elm Rd [B] (x)\r\nDover, DE 19901\")]";

// What a refusal as busy says: close the designer's window that is open, or
// try again in a moment while another program uses the designer.
const wchar_t kWindowOpen[] =
    L"The label designer is busy: one of its windows is open. Close that window in the designer, then capture again.";
const wchar_t kInUse[] = L"The label designer is busy: another program is using it. Try again in a moment.";

// The message box the capture program shows, its text, answered with OK.
std::wstring AnswerBox(DWORD pid) {
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = ui::FindProcessWindow(pid, L"Orvane Printer Capture")) != nullptr; },
                     kCaptureMs))
        return L"(no box)";
    wchar_t text[512] = {0};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    ui::ClickItem(box, IDOK);
    ui::WaitFor([&] { return !IsWindow(box); });
    return text;
}

// The designer stand-in, minimised, serving DDE; the tray program; and in
// front the source window with kSelected selected (with --plain: nothing to
// copy).
struct Scene {
    explicit Scene(int autoPrint, const std::wstring& designerFlags = L"")
        : setOk(CapSetLong(L"AutoPrint", autoPrint) != 0), rec(L"--designer " + designerFlags) {}
    ::testing::AssertionResult Ready(const std::wstring& sourceFlags = L"") {
        if (!setOk) return ::testing::AssertionFailure() << "AutoPrint not stored";
        if (!rec.ready()) return ::testing::AssertionFailure() << "the recording server did not start";
        if (!ui::WaitFor([] { return Designer() && IsIconic(Designer()); }, caprig::kStartMs))
            return ::testing::AssertionFailure() << "designer window " << (Designer() ? "not minimised" : "missing");
        ::testing::AssertionResult started = tray.Start();
        if (!started) return started;
        if (!source.Start(kText, 0, kSelected.size(), sourceFlags))
            return ::testing::AssertionFailure() << "the source window did not show (start error "
                                                 << source.StartError() << ")";
        return ::testing::AssertionSuccess();
    }
    bool setOk;
    Recorder rec;
    TrayProgram tray;
    Source source;
};

TEST(CaptureTray, ClickSendsTheSelectionOfTheWindowInFrontAndBringsTheDesignerForward) {
    Scene s(0);
    ASSERT_TRUE(s.Ready());
    s.tray.Click();
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_EQ(3u, e.size());
    EXPECT_TRUE(ui::WaitFor([] { return !IsIconic(Designer()); })) << "the designer was not restored";
    EXPECT_EQ(0, s.tray.Exit());
}

TEST(CaptureTray, WithAutomaticPrintingTheLabelPrintsAndTheDesignerStaysWhereItIs) {
    Scene s(1);
    ASSERT_TRUE(s.Ready());
    s.tray.Click();
    auto e = s.rec.WaitEntries(6, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_TRUE(OneConversation(e, 3, L"[print]"));
    EXPECT_TRUE(ui::Holds([&] { return s.rec.Entries().size() == 6u; }, 500)) << s.rec.Entries().size();
    EXPECT_TRUE(IsIconic(Designer())) << "the designer was brought forward";
    EXPECT_EQ(0, s.tray.Exit());
}

// A designer that takes longer over the text than the capture waits still
// has it: the print follows. Still at the text when the capture ends that
// conversation and begins the print's, it may take the new connection
// before the end (a sent message comes before a posted one).
TEST(CaptureTray, WithAutomaticPrintingASlowDesignerStillPrints) {
    Scene s(1, L"--slow 1500");
    ASSERT_TRUE(s.Ready());
    s.tray.Click();
    auto e = s.rec.WaitEntries(6, kCaptureMs);
    if (e.size() >= 4 && e[2].kind == caprec::kConnected && e[3].kind == caprec::kDisconnected) std::swap(e[2], e[3]);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_TRUE(OneConversation(e, 3, L"[print]"));
    EXPECT_TRUE(IsIconic(Designer())) << "the designer was brought forward";
    EXPECT_EQ(0, s.tray.Exit());
}

// Text the designer does not take is not printed; the designer comes
// forward, so that the user sees why.
TEST(CaptureTray, TextTheDesignerRefusesIsNotPrintedAndTheDesignerComesForward) {
    Scene s(1, L"--refuse");
    ASSERT_TRUE(s.Ready());
    s.tray.Click();
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_TRUE(ui::Holds([&] { return s.rec.Entries().size() == 3u; }, 1500)) << "printed after a refusal";
    EXPECT_TRUE(ui::WaitFor([] { return !IsIconic(Designer()); })) << "the designer was not brought forward";
    EXPECT_EQ(0, s.tray.Exit());
}

// The menu's first item does what its text says: chosen by its mnemonic, it
// copies the selection of the window in front into the label.
TEST(CaptureTray, MenusCopyItemCopiesTheSelectionIntoTheLabel) {
    HMODULE lang =
        LoadLibraryExW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(lang);
    wchar_t text[128] = {0};
    LoadStringW(lang, IDM_COPY_CAPTURE, text, 128);
    FreeLibrary(lang);
    const std::wstring item = text;
    EXPECT_NE(std::wstring::npos, item.find(L"Copy")) << orvtest::Narrow(item);
    const size_t mnemonic = item.find(L'&');
    ASSERT_LT(mnemonic + 1, item.size()) << orvtest::Narrow(item);

    Scene s(0);
    ASSERT_TRUE(s.Ready());
    s.tray.RightClick();
    HWND menu = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }));
    ui::SendKeys({(WORD)towupper(item[mnemonic + 1])});
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_TRUE(ui::WaitFor([] { return !IsIconic(Designer()); })) << "the designer was not restored";
    EXPECT_EQ(0, s.tray.Exit());
}

TEST(CaptureTray, WithTheTaskBarInFrontTheFirstProperWindowIsCopied) {
    Scene s(0);
    ASSERT_TRUE(s.Ready(L"--taskbar"));
    ASSERT_TRUE(ui::WaitFor([] { return FindWindowW(L"Shell_TrayWnd", nullptr) == GetForegroundWindow(); }));
    s.tray.Click();
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_EQ(0, s.tray.Exit());
}

// A window of this process that, once it came forward, takes the front back
// once, a moment after it lost it (or, onCtrl, as the capture's Ctrl goes
// down): as the shell's tray window does when the click on the icon
// activates it later than the capture brings the target forward on a busy
// machine.
class LateFront {
public:
    explicit LateFront(bool onCtrl = false) : onCtrl_(onCtrl), thread_([this] { Run(); }) {
        ui::WaitFor([&] { return window_ != nullptr; });
    }
    ~LateFront() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    bool Front() {
        armed_ = true;
        return ui::Foreground(window_, caprig::kStartMs);
    }
    bool TookBack() const { return tookBack_; }

private:
    void Run() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CapTestLateFront";
        RegisterClassW(&wc);
        HWND w = CreateWindowExW(0, wc.lpszClassName, L"Late front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 300,
                                 200, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(w, GWLP_USERDATA, (LONG_PTR)this);
        window_ = w;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (LateFront*)GetWindowLongPtrW(w, GWLP_USERDATA);
        switch (msg) {
            case WM_ACTIVATE:
                if (self && LOWORD(wp) == WA_INACTIVE && self->armed_.exchange(false)) {
                    if (!self->onCtrl_)
                        SetTimer(w, 1, 30, nullptr);
                    else if (!(ctrlWatch_ = SetWindowsHookExW(WH_KEYBOARD_LL, CtrlDown, GetModuleHandleW(nullptr), 0)))
                        ADD_FAILURE() << "no keyboard hook";
                    else
                        watcher_ = self;
                }
                break;
            case WM_TIMER:
                KillTimer(w, 1);
                self->tookBack_ = true;
                SetForegroundWindow(w);
                return 0;
            case WM_APP:
            case WM_CLOSE:
                if (ctrlWatch_) UnhookWindowsHookEx(ctrlWatch_);
                ctrlWatch_ = nullptr;
                watcher_ = nullptr;
                if (msg == WM_CLOSE) DestroyWindow(w);
                return 0;
            case WM_DESTROY: PostQuitMessage(0); return 0;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }
    // The capture's Ctrl going down, seen before any window gets it: this
    // window comes forward and takes the keys of that press.
    static LRESULT CALLBACK CtrlDown(int code, WPARAM wp, LPARAM lp) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
        if (code == HC_ACTION && watcher_ && (wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN) &&
            (key->vkCode == VK_CONTROL || key->vkCode == VK_LCONTROL || key->vkCode == VK_RCONTROL)) {
            LateFront* self = watcher_;
            watcher_ = nullptr;
            self->tookBack_ = true;
            SetForegroundWindow(self->window_);
            PostMessageW(self->window_, WM_APP, 0, 0);  // unhooked outside the hook
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline HHOOK ctrlWatch_ = nullptr;
    static inline LateFront* watcher_ = nullptr;
    const bool onCtrl_;
    std::atomic<bool> armed_{false}, tookBack_{false};
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};

// The window the mouse left in front gets the copy's keys even when another
// window comes forward again just after the capture brought it forward; when
// that window took the first press's keys, the copy of the second press of a
// target as slow as a busy machine's (over a second) is still taken.
TEST(CaptureTray, AWindowComingForwardLateDoesNotTakeTheCopy) {
    struct Case {
        const char* name;
        bool onCtrl;
        const wchar_t* sourceFlags;
    };
    for (const Case& c : {Case{"after the target came forward", false, L""},
                          Case{"as the copy's keys come, before a slow target's copy", true, L"--slow-copy 1500"}}) {
        SCOPED_TRACE(c.name);
        Scene s(0);
        ASSERT_TRUE(s.Ready(c.sourceFlags));
        ASSERT_TRUE(s.tray.MousePassed());
        // Twice: the first may be answered before the notification posted
        // ahead of it is handled.
        ui::Sync(caprig::TrayWindow());
        ui::Sync(caprig::TrayWindow());
        LateFront late(c.onCtrl);
        ASSERT_TRUE(late.Front());
        ASSERT_TRUE(s.tray.Command(IDM_COPY_CAPTURE));
        auto e = s.rec.WaitEntries(3, kCaptureMs);
        EXPECT_TRUE(late.TookBack());
        EXPECT_TRUE(OneConversation(e, 0, kCommand));
        EXPECT_TRUE(ui::WaitFor([] { return !IsIconic(Designer()); })) << "the designer was not restored";
        EXPECT_EQ(0, s.tray.Exit());
    }
}

// The click on the icon can activate the window that shows it before the
// notice of the pointer's move reaches the program on a busy machine: that
// window is no target, the one the user worked in is copied. The notice may
// also carry where a late report of an earlier move put the pointer: over
// the window worked in.
TEST(CaptureTray, TheWindowHoldingTheIconIsNoTarget) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "the pointer reported over the window worked in" : "the pointer on the icon");
        Scene s(0);
        ASSERT_TRUE(s.Ready());
        RECT source = {};
        ASSERT_TRUE(GetWindowRect(s.source.window(), &source));
        const POINT inSource = {(source.left + source.right) / 2, (source.top + source.bottom) / 2};
        s.tray.Hover();
        // The display handles the pointer's moves late on a busy machine and
        // may give the front back to the source meanwhile.
        HWND icons = caprig::IconWindow();
        ASSERT_TRUE(ui::WaitFor(
            [&] {
                return ui::Foreground(icons, caprig::kStartMs) &&
                       ui::Holds([&] { return GetForegroundWindow() == icons; }, 1000);
            },
            caprig::kStartMs));
        ASSERT_TRUE(s.tray.MousePassed(late ? &inSource : nullptr));
        ASSERT_EQ(caprig::IconWindow(), GetForegroundWindow());
        ASSERT_TRUE(s.tray.Command(IDM_COPY_CAPTURE));
        auto e = s.rec.WaitEntries(3, kCaptureMs);
        EXPECT_TRUE(OneConversation(e, 0, kCommand));
        EXPECT_EQ(0, s.tray.Exit());
    }
}

// The desktop is no window a user copies from: on a busy machine the click
// on the icon can leave it in front by the time the notice of the pointer
// passing is handled.
TEST(CaptureTray, TheDesktopInFrontIsNoTarget) {
    Scene s(0);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(ui::WaitFor(
        [&] {
            SetForegroundWindow(GetDesktopWindow());
            return ui::Holds([&] { return GetForegroundWindow() == GetDesktopWindow(); }, 500);
        },
        caprig::kStartMs));
    ASSERT_TRUE(s.tray.MousePassed());
    ASSERT_TRUE(s.tray.Command(IDM_COPY_CAPTURE));
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_EQ(0, s.tray.Exit());
}

// A window that copies nothing: nothing is sent, the user is told so, and
// the clipboard holds again what the user had copied before.
TEST(CaptureTray, AWindowThatCopiesNothingSendsNothing) {
    Scene s(0);
    ASSERT_TRUE(s.Ready(L"--plain"));
    ASSERT_TRUE(ui::PutClipboardText(L"The user's own"));
    s.tray.Click();
    // The click came: the window in front was asked to copy.
    ASSERT_TRUE(ui::WaitFor([&] { return GetPropW(s.source.window(), L"CopyPresses") != nullptr; }, kCaptureMs))
        << "no Ctrl+C reached the window in front";
    EXPECT_EQ(L"No text was found to capture.", AnswerBox(s.tray.program().Pid()));
    EXPECT_TRUE(s.rec.Entries().empty()) << "a conversation was opened";
    EXPECT_EQ("The user's own", orvtest::Narrow(ui::ClipboardText()));
    EXPECT_TRUE(IsIconic(Designer()));
    EXPECT_EQ(0, s.tray.Exit());
}

// A key the user still holds as the icon is clicked does not spoil the
// copy: the target gets Ctrl+C alone, and its selection is captured.
TEST(CaptureTray, AKeyHeldAtTheClickStillCopiesTheSelection) {
    for (const char* keysym : {"Alt_L", "Shift_L", "Control_L", "Super_L"}) {
        SCOPED_TRACE(keysym);
        Scene s(0);
        ASSERT_TRUE(s.Ready());
        caprig::HeldKey key(keysym);
        ASSERT_TRUE(key.held());
        s.tray.Click();
        auto e = s.rec.WaitEntries(3, kCaptureMs);
        key.Let();
        EXPECT_TRUE(OneConversation(e, 0, kCommand));
        if (e.empty()) {
            EXPECT_EQ(L"(no box)", AnswerBox(s.tray.program().Pid()));
        }
        EXPECT_EQ(0, s.tray.Exit());
    }
}

TEST(CaptureTray, DoubleClickOpensTheSettingsAndCapturesNothing) {
    Scene s(0);
    ASSERT_TRUE(s.Ready());
    s.tray.Click(true);
    HWND dlg = nullptr;
    ASSERT_TRUE(ui::WaitFor(
        [&] { return (dlg = ui::FindProcessWindow(s.tray.program().Pid(), L"Capture Settings")) != nullptr; },
        kCaptureMs));
    ui::ClickItem(dlg, 22091);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(dlg); }));
    EXPECT_TRUE(ui::Holds([&] { return s.rec.Entries().empty(); }, 3000)) << "the double click captured";
    EXPECT_EQ(0, s.tray.Exit());
}

}

namespace {

// A designer that refuses the text or the automatic print: the user is
// told (a refusal as busy says what to do), and the designer comes forward
// where the user has something to do in it.
TEST(CaptureTray, WhatTheDesignerDoesNotTakeIsSaid) {
    const struct {
        const char* name;
        int autoPrint;
        const wchar_t* designer;
        size_t entries;  // what reached the designer
        const wchar_t* said;
        bool forward;
    } cases[] = {
        {"text refused as busy with a box open", 0, L"--busy-window [settext", 3, kWindowOpen, true},
        {"text refused as busy while another program uses it", 0, L"--busy [settext", 3, kInUse, true},
        {"print refused as busy with a box open", 1, L"--busy-window [print]", 6, kWindowOpen, true},
        {"print not processed", 1, L"--refuse-only [print]", 6,
         L"The label designer did not print the captured text. Print the label in the designer.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.autoPrint, c.designer);
        ASSERT_TRUE(s.Ready());
        const std::string before = caprig::TrayState();
        s.tray.Click();
        EXPECT_EQ(orvtest::Narrow(c.said), orvtest::Narrow(AnswerBox(s.tray.program().Pid())))
            << "at the click: " << before << "; now: " << caprig::TrayState();
        EXPECT_EQ(c.entries, s.rec.Entries().size());
        EXPECT_TRUE(ui::WaitFor([&] { return IsIconic(Designer()) != c.forward; }))
            << (c.forward ? "the designer was not brought forward" : "the designer was brought forward");
        EXPECT_EQ(0, s.tray.Exit());
    }
}

TEST(CaptureTray, CaptureModuleSendsTheTargetsSelectionAndPrintsOnRequest) {
    Scene s(0);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.tray.MousePassed());
    ASSERT_TRUE(s.tray.Command(IDM_MODULE_CAPTURE));
    auto e = s.rec.WaitEntries(3, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 0, kCommand));
    EXPECT_TRUE(ui::WaitFor([] { return !IsIconic(Designer()); })) << "the designer was not restored";

    ShowWindow(Designer(), SW_MINIMIZE);
    ASSERT_TRUE(ui::WaitFor([] { return IsIconic(Designer()); }));
    ASSERT_TRUE(s.tray.Command(IDM_MODULE_CAPTURE_PRINT));
    e = s.rec.WaitEntries(9, kCaptureMs);
    EXPECT_TRUE(OneConversation(e, 3, kCommand));
    EXPECT_TRUE(OneConversation(e, 6, L"[print]"));
    EXPECT_TRUE(IsIconic(Designer()));
    EXPECT_EQ(0, s.tray.Exit());
}

TEST(CaptureTray, CaptureModuleFailuresAreShownAndSendNothing) {
    Scene s(0);
    ASSERT_TRUE(s.Ready(L"--plain"));
    ASSERT_TRUE(s.tray.MousePassed());
    ASSERT_TRUE(s.tray.Command(IDM_MODULE_CAPTURE));
    EXPECT_EQ(L"No text was found to capture.", AnswerBox(s.tray.program().Pid()));
    // The window the mouse left in front has gone since.
    s.source.Stop();
    ASSERT_TRUE(s.tray.Command(IDM_MODULE_CAPTURE));
    EXPECT_EQ(L"Text capture failed (error -101).", AnswerBox(s.tray.program().Pid()));
    EXPECT_TRUE(ui::Holds([&] { return s.rec.Entries().empty(); }, 500));
    EXPECT_EQ(0, s.tray.Exit());
}

int TrayWindows() {
    int n = 0;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            wchar_t name[32] = {0};
            GetClassNameW(w, name, 32);
            if (!wcscmp(name, L"OrvCap")) ++*(int*)lp;
            return TRUE;
        },
        (LPARAM)&n);
    return n;
}

TEST(CaptureTray, OneProgramRunsAndItsMenuEndsIt) {
    TrayProgram first;
    ASSERT_TRUE(first.Start());
    HWND window = caprig::TrayWindow();
    Program second;
    ASSERT_TRUE(second.Start(L"ORVCAP.EXE"));
    EXPECT_EQ(0, second.Wait(caprig::kStartMs));
    EXPECT_TRUE(first.program().Running());
    EXPECT_EQ(window, caprig::TrayWindow());
    EXPECT_EQ(1, TrayWindows());
    EXPECT_EQ(0, GlobalFindAtomW(L"ORVCAP Active")) << "the start-up atom was left behind";

    // Exit from the icon's menu.
    first.RightClick();
    HWND menu = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }));
    ui::SendKeys({'X'});
    EXPECT_EQ(0, first.program().Wait(caprig::kStartMs));
    EXPECT_EQ(nullptr, caprig::TrayWindow());

    // A start while another is starting ends at once.
    ATOM starting = GlobalAddAtomW(L"ORVCAP Active");
    Program during;
    ASSERT_TRUE(during.Start(L"ORVCAP.EXE"));
    EXPECT_EQ(0, during.Wait(caprig::kStartMs));
    EXPECT_EQ(nullptr, caprig::TrayWindow());
    GlobalDeleteAtom(starting);

    TrayProgram third;
    ASSERT_TRUE(third.Start());
    EXPECT_EQ(0, third.Exit());
}

}
