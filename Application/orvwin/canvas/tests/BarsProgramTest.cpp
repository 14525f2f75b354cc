// ORVWIN.EXE's toolbars and status bar driven from another process: the
// format buttons of a library's table, the text-edit toolbar on a real text
// object with real keys, and the editor's state in the status bar.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "FormatButtons.h"
#include "Library.h"
#include "OrvTest.h"
#include "PictureCheck.h"
#include "ShellServices.h"
#include "StatusBar.h"
#include "DesignerProcess.h"
#include "UiInput.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

using Designer = designer::Process;

// A window's text asked of the window itself (GetWindowText answers only the
// caption stored at creation for a window of another process).
std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

// The toolbar window inside a container class of the main window.
HWND ToolbarIn(HWND main, const wchar_t* containerClass, int id) {
    HWND container = FindWindowExW(main, nullptr, containerClass, nullptr);
    return container ? GetDlgItem(container, id) : nullptr;
}

class BarsProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(designer::PreparePrefix()); }
};

TEST_F(BarsProgram, ToolbarsShowTheLibrarysFormatButtons) {
    std::wstring dir = MakeTempDir(L"barsprogram");
    ASSERT_FALSE(dir.empty());
    std::wstring path = dir + L"buttons.ovl";
    {
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Create());
    }
    FormatButtons buttons;
    FORMATBUTTONTABLE& t = buttons.Table();
    std::memset(&t, 0, sizeof t);
    EXPECT_TRUE(SetFormatButton(t, 0, L"Shipping", 3));
    EXPECT_TRUE(SetFormatButton(t, 4, L"Return", 9));
    {
        QuietShell quiet;
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(buttons.Save(quiet, &lib, false));
    }

    Designer d;
    ASSERT_TRUE(d.Start(L"\"" + path + L"\""));
    HWND formats = ToolbarIn(d.Main(), L"ORVWIN_tbpFormats", 5040);
    ASSERT_NE(nullptr, formats);
    ui::WaitFor([&] { return SendMessageW(formats, TB_GETBITMAP, 5061, 0) == 3; }, 10000);
    const int images[][2] = {{5061, 3}, {5062, 0}, {5064, 0}, {5065, 9}, {5067, 0}, {5079, 1}};
    for (const auto& i : images) EXPECT_EQ(i[1], SendMessageW(formats, TB_GETBITMAP, i[0], 0)) << i[0];
    EXPECT_EQ(8, SendMessageW(formats, TB_BUTTONCOUNT, 0, 0));

    HWND tools = ToolbarIn(d.Main(), L"ORVWIN_tbpTools", 5040);
    ASSERT_NE(nullptr, tools);
    EXPECT_EQ(25, SendMessageW(tools, TB_BUTTONCOUNT, 0, 0));
    EXPECT_TRUE(SendMessageW(tools, TB_ISBUTTONCHECKED, 5027, 0));
    // The label holds its address text: its tool is disabled.
    EXPECT_FALSE(SendMessageW(tools, TB_ISBUTTONENABLED, 5042, 0));
    HWND print = ToolbarIn(d.Main(), L"ORVWIN_tbpPrint", 5020);
    ASSERT_NE(nullptr, print);
    EXPECT_EQ(1, SendMessageW(print, TB_GETBITMAP, 5021, 0));

    // A tool button arms its tool; pressing it again returns to the pointer.
    // Sent, not posted: a sent message from another thread is answered
    // before posted ones, so a posted command followed by Sync could be
    // checked before the designer took it.
    DWORD_PTR r;
    SendMessageTimeoutW(GetParent(tools), WM_COMMAND, ID_TOOL_BARCODE, reinterpret_cast<LPARAM>(tools), SMTO_NORMAL,
                        10000, &r);
    EXPECT_TRUE(SendMessageW(tools, TB_ISBUTTONCHECKED, 5044, 0));
    SendMessageTimeoutW(GetParent(tools), WM_COMMAND, ID_TOOL_BARCODE, reinterpret_cast<LPARAM>(tools), SMTO_NORMAL,
                        10000, &r);
    EXPECT_TRUE(SendMessageW(tools, TB_ISBUTTONCHECKED, 5027, 0));

    // The status bar: the web button and the current label type.
    HWND status = GetDlgItem(d.Main(), STATUS_BAR_ID);
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(L"Visit our web site", TextOf(GetDlgItem(status, 400)));
    HWND types = GetDlgItem(status, STATUS_LABEL_TYPE_ID);
    ASSERT_NE(nullptr, types);
    EXPECT_GT(SendMessageW(types, CB_GETCOUNT, 0, 0), 0);
    EXPECT_NE(L"", TextOf(types));
    EXPECT_TRUE(d.Close());
    std::memset(&t, 0, sizeof t);
}

// The colour most pixels of a ring just inside a button have: what the
// button shows where its image is clear.
COLORREF ButtonBackground(const picture::Pixels& button) {
    std::map<COLORREF, int> count;
    const int inset = 3;
    for (int x = inset; x < button.width - inset; ++x) {
        ++count[button.At(x, inset)];
        ++count[button.At(x, button.height - 1 - inset)];
    }
    COLORREF best = 0;
    for (const auto& c : count)
        if (c.second > count[best]) best = c.first;
    return best;
}

// The width of what a picture shows over its background colour.
int InkWidth(const picture::Pixels& p, COLORREF background) {
    int first = -1, last = -1;
    for (int x = 0; x < p.width; ++x)
        for (int y = 0; y < p.height; ++y)
            if (p.At(x, y) != background) {
                if (first < 0) first = x;
                last = x;
            }
    return first < 0 ? 0 : last - first + 1;
}

// A text drawn black on white in a font, with room to spare.
picture::Pixels DrawnText(const LOGFONTW& font, const wchar_t* text) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 40);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT made = CreateFontIndirectW(&font);
    HGDIOBJ oldFont = SelectObject(dc, made);
    RECT all = {0, 0, 400, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT at = {10, 5, 390, 35};
    DrawTextW(dc, text, -1, &at, DT_SINGLELINE | DT_NOPREFIX);
    picture::Pixels p = picture::Grab(dc, 0, 0, 400, 40);
    SelectObject(dc, oldFont);
    DeleteObject(made);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return p;
}

// What the screen shows on the main window's toolbars: every enabled button
// with an image shows a drawn icon; the empty format buttons show nothing.
TEST_F(BarsProgram, ToolbarButtonsShowDrawnIconsOnScreen) {
    Designer d;
    ASSERT_TRUE(d.Start(L""));
    HWND size = GetDlgItem(GetDlgItem(FindWindowExW(d.Main(), nullptr, L"ORVWIN_tbpEdit", nullptr), 5000), 5002);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(size) != 0; }, 20000)) << "the text-edit toolbar";
    SetWindowPos(d.Main(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ui::Foreground(d.Main());
    RECT frame;
    GetWindowRect(d.Main(), &frame);
    SetCursorPos(frame.right + 20, frame.bottom + 20);
    // The bars as they stand once the designer is idle.
    d.Sync();
    ui::Settle(d.Main(), 300);

    const struct {
        const wchar_t* container;
        int id, imageWidth, imageHeight;
        bool formats;
    } bars[] = {{L"ORVWIN_tbpTools", 5040, 22, 20, false},
                {L"ORVWIN_tbpPrint", 5020, 33, 30, false},
                {L"ORVWIN_tbpFormats", 5040, 22, 20, true},
                {L"ORVWIN_tbpEdit", 5000, 22, 20, false}};
    int icons = 0;
    for (const auto& b : bars) {
        HWND bar = ToolbarIn(d.Main(), b.container, b.id);
        ASSERT_NE(nullptr, bar) << orvtest::Narrow(b.container);
        const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            RECT r = {};
            ASSERT_TRUE(d.Ask(bar, TB_GETBUTTON, i, &button));
            if ((button.fsStyle & BTNS_SEP) || !(button.fsState & TBSTATE_ENABLED)) continue;
            ASSERT_TRUE(d.Ask(bar, TB_GETITEMRECT, i, &r));
            MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
            const picture::Pixels shown = picture::GrabScreen(r);
            ASSERT_EQ(shown.width, r.right - r.left);
            const COLORREF background = ButtonBackground(shown);
            const picture::Pixels image = shown.Crop((shown.width - b.imageWidth) / 2,
                                                     (shown.height - b.imageHeight) / 2, b.imageWidth, b.imageHeight);
            const std::string what = orvtest::Narrow(b.container) + " button " + std::to_string(button.idCommand);
            if (b.formats && button.iBitmap == 0) {
                EXPECT_EQ(0, picture::DistinctColours(image, background)) << what << " is empty";
                continue;
            }
            EXPECT_TRUE(picture::LooksDrawn(image, background))
                << what << ": " << picture::DistinctColours(image, background) << " colours, a flat area of "
                << picture::LargestFlatArea(image, background) << " pixels";
            if (!b.formats || button.idCommand == 5079) ++icons;
        }
    }
    // New, Open, Save, six tools (the address text's is disabled), contact,
    // web, print, the star and seven text-edit buttons; format buttons show
    // what the current library holds.
    EXPECT_EQ(icons, 20);

    // A button's tip shows its whole text: the text on the screen is as wide
    // as the same text drawn here in the tips' font (a tip sized with one
    // font's measure and drawn with another's glyphs cuts the text's end).
    NONCLIENTMETRICSW metrics = {sizeof metrics};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const struct {
        const wchar_t* container;
        int id, command;
        const wchar_t* tip;
    } tips[] = {{L"ORVWIN_tbpTools", 5040, 5024, L"New label"}, {L"ORVWIN_tbpEdit", 5000, 5006, L"Align left"}};
    for (const auto& t : tips) {
        HWND bar = ToolbarIn(d.Main(), t.container, t.id);
        const int index = static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, t.command, 0));
        RECT r = {};
        ASSERT_TRUE(d.Ask(bar, TB_GETITEMRECT, index, &r));
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
        SetCursorPos(frame.right + 20, frame.bottom + 20);
        Sleep(200);  // paces the pointer: away long enough for the next tip to start afresh
        SetCursorPos(r.left + 4, r.top + 4);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        HWND tip = nullptr;
        ASSERT_TRUE(ui::WaitFor(
            [&] {
                tip = ui::FindProcessWindow(d.Id(), nullptr, TOOLTIPS_CLASSW);
                return tip && TextOf(tip) == t.tip;
            },
            10000))
            << orvtest::Narrow(t.tip);
        // The tip's text as the screen shows it once drawn (later on a busy
        // display): the whole text, none of it cut off.
        const int whole = InkWidth(DrawnText(metrics.lfStatusFont, t.tip), RGB(255, 255, 255));
        int onScreen = 0;
        ui::WaitFor(
            [&] {
                RECT box;
                GetWindowRect(tip, &box);
                const picture::Pixels shown = picture::GrabScreen(box);
                onScreen = InkWidth(shown.Crop(2, 2, shown.width - 4, shown.height - 4), shown.At(3, shown.height / 2));
                return onScreen >= whole - 1;
            },
            5000);
        EXPECT_GE(onScreen, whole - 1) << orvtest::Narrow(t.tip) << ": " << onScreen << " pixels of " << whole;
    }
    EXPECT_TRUE(d.Close());
}

class EditBarProgram : public BarsProgram {
protected:
    void SetUp() override {
        ASSERT_TRUE(d_.Start(L""));
        HWND container = FindWindowExW(d_.Main(), nullptr, L"ORVWIN_tbpEdit", nullptr);
        ASSERT_NE(nullptr, container);
        bar_ = GetDlgItem(container, 5000);
        ASSERT_NE(nullptr, bar_);
        typeface_ = GetDlgItem(bar_, 5001);
        size_ = GetDlgItem(bar_, 5002);
        ASSERT_NE(nullptr, typeface_);
        ASSERT_NE(nullptr, size_);
        sizeField_ = FindWindowExW(size_, nullptr, L"Edit", nullptr);
        ASSERT_NE(nullptr, sizeField_);
        status_ = GetDlgItem(d_.Main(), STATUS_BAR_ID);
        ASSERT_NE(nullptr, status_);
        // Start-up ends with the new label's address text selected.
        ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(size_) != 0; }, 20000));
        d_.Sync();
    }
    void TearDown() override { EXPECT_TRUE(d_.Close()); }

    // Selects the object in a slot through the Objects menu.
    bool Select(int slot) {
        d_.Command(20301 + slot);
        return ui::WaitFor([&] { return IsWindowEnabled(size_) != 0; }, 5000);
    }
    // A click on the main window outside the label deselects. Start-up
    // clears the label twice, selecting its address text each time: the
    // click is repeated until the toolbar stays disabled.
    void Deselect() {
        ui::WaitFor(
            [&] {
                PostMessageW(d_.Main(), WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
                d_.Sync();
                Sleep(500);
                return !IsWindowEnabled(size_);
            },
            10000);
    }
    // A toolbar button's command, handled when this returns: a posted
    // command followed by Sync could be checked before the designer, busy
    // with earlier keys, took it (a sent message is answered first).
    void Button(int id) {
        DWORD_PTR r;
        SendMessageTimeoutW(GetParent(bar_), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(bar_),
                            SMTO_NORMAL, 10000, &r);
    }
    // Focus to the size field, its text replaced by keys, then a last key.
    // With `shown`, the field is seen to hold it before the last key: a key
    // the display lost then fails here, not as a size left unchanged.
    void TypeSize(const std::wstring& text, WORD last, const wchar_t* shown = nullptr) {
        d_.Command(5002);
        ui::Key(d_.Main(), VK_HOME);
        ui::Key(d_.Main(), VK_END, {VK_SHIFT});
        if (!text.empty()) ui::Type(d_.Main(), text);
        if (shown) {
            EXPECT_TRUE(ui::WaitFor([&] { return ui::ControlText(sizeField_) == shown; }))
                << "the size field shows " << Narrow(ui::ControlText(sizeField_));
        }
        ui::Key(d_.Main(), last);
        d_.Sync();
    }
    // Waits until the editor has taken the keys sent so far: Insert twice,
    // each press seen in the mode part. Keys are taken in order, and a
    // toolbar command sent now would be handled before queued keys.
    bool Taken() {
        const std::wstring mode = Part(4);
        if (mode != L"INS" && mode != L"OVR") return false;
        for (int press = 0; press < 2; ++press) {
            const std::wstring was = Part(4);
            ui::Key(d_.Main(), VK_INSERT);
            if (!ui::WaitFor([&] { return Part(4) != was; }, 10000)) return false;
        }
        return Part(4) == mode;
    }
    std::wstring Part(int part) { return d_.Text(status_, SB_GETTEXTW, part); }
    std::wstring PartTip(int part) { return d_.Text(status_, SB_GETTIPTEXTW, MAKEWPARAM(part, 512)); }
    LRESULT State(int id) { return SendMessageW(bar_, TB_GETSTATE, id, 0); }

    Designer d_;
    HWND bar_ = nullptr, typeface_ = nullptr, size_ = nullptr, sizeField_ = nullptr, status_ = nullptr;
};

TEST_F(EditBarProgram, FormatsTheSelectedTextAndShowsItAgain) {
    Deselect();
    EXPECT_FALSE(IsWindowEnabled(size_));
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONENABLED, 5003, 0));
    d_.Command(4061);  // a text object in slot 1
    ASSERT_TRUE(Select(1));
    EXPECT_TRUE(SendMessageW(bar_, TB_ISBUTTONENABLED, 5003, 0));
    const std::wstring mode = Part(4);
    EXPECT_TRUE(mode == L"INS" || mode == L"OVR") << Narrow(mode);

    ui::Front(d_.Main());
    ui::Type(d_.Main(), L"Hello");
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ASSERT_TRUE(Taken());

    Button(5003);
    EXPECT_TRUE(State(5003) & TBSTATE_CHECKED);
    Button(5007);
    EXPECT_TRUE(SendMessageW(bar_, TB_ISBUTTONCHECKED, 5007, 0));
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONCHECKED, 5006, 0));

    TypeSize(L"400", VK_RETURN);
    EXPECT_EQ(L"300", TextOf(size_));
    // The main window tells once that the text was shrunk to fit.
    HWND notice = nullptr;
    ui::WaitFor([&] { return (notice = ui::FindProcessWindow(d_.Id(), nullptr)) != nullptr; }, 5000);
    ASSERT_NE(nullptr, notice);
    PostMessageW(notice, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(notice); }, 5000));
    // The text no longer fits its object: while it is edited, the editor's
    // notice is in part 3 (the notice box took the focus: select it again).
    ASSERT_TRUE(Select(0));
    ASSERT_TRUE(Select(1));
    ui::Front(d_.Main());
    ui::Key(d_.Main(), VK_END);
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ui::WaitFor([&] { return SendMessageW(status_, SB_GETICON, 3, 0) != 0; }, 3000);
    EXPECT_NE(0, SendMessageW(status_, SB_GETICON, 3, 0));
    EXPECT_EQ(L"The text was shrunk to fit the label.", PartTip(3));

    TypeSize(L"ab", VK_RETURN);  // letters are refused: the field stays empty, the size stays
    EXPECT_EQ(L"300", TextOf(size_));
    TypeSize(L"12", VK_ESCAPE, L"12");
    EXPECT_EQ(L"300", TextOf(size_));
    TypeSize(L"1", VK_RETURN);
    EXPECT_EQ(L"2", TextOf(size_));
    TypeSize(L"14", VK_RETURN);
    EXPECT_EQ(L"14", TextOf(size_));

    const std::wstring before = TextOf(typeface_);
    d_.Command(5001);
    ui::Key(d_.Main(), VK_DOWN);  // opens the list (the extended interface)
    ui::Key(d_.Main(), VK_DOWN);
    ui::Key(d_.Main(), VK_RETURN);
    d_.Sync();
    const std::wstring face = TextOf(typeface_);
    EXPECT_NE(before, face);

    // Another object and back: the toolbar shows what the editor holds for
    // the whole text.
    ASSERT_TRUE(Select(0));
    ASSERT_TRUE(Select(1));
    ui::Front(d_.Main());
    ui::Key(d_.Main(), VK_END);
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    EXPECT_EQ(L"14", TextOf(size_));
    EXPECT_EQ(face, TextOf(typeface_));
    EXPECT_TRUE(State(5003) & TBSTATE_CHECKED);
    EXPECT_FALSE(State(5004) & TBSTATE_CHECKED);
    EXPECT_TRUE(SendMessageW(bar_, TB_ISBUTTONCHECKED, 5007, 0));
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONCHECKED, 5006, 0));

    // Part of the text in bold shows the bold button indeterminate.
    ui::Front(d_.Main());
    ui::Key(d_.Main(), VK_END);
    ui::Key(d_.Main(), VK_LEFT, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    Button(5003);
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    EXPECT_TRUE(State(5003) & TBSTATE_INDETERMINATE);
    // Mixed sizes show an empty size box.
    ui::Key(d_.Main(), VK_END);
    ui::Key(d_.Main(), VK_LEFT, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    TypeSize(L"20", VK_RETURN);
    EXPECT_EQ(L"20", TextOf(size_));
    ui::Front(d_.Main());
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    EXPECT_EQ(L"", TextOf(size_));

    // Deselected: the toolbar is disabled and the mode part empty.
    Deselect();
    EXPECT_FALSE(IsWindowEnabled(size_));
    EXPECT_EQ(L"", Part(4));
}

// The size box as a user works it with the mouse: an entry picked from its
// list, and a size typed after a click into the field, which replaces what
// the field held. Each shows on the text: selected again, the text reports
// that size.
TEST_F(EditBarProgram, ASizePickedOrTypedAfterAClickIsTheTextsSize) {
    d_.Command(4061);  // a text object in slot 1
    ASSERT_TRUE(Select(1));
    ui::Front(d_.Main());
    ui::Type(d_.Main(), L"Hello");
    ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
    ASSERT_TRUE(Taken());
    const std::wstring before = TextOf(size_);
    ASSERT_NE(L"", before);

    // The size the whole text reports once it is selected again.
    auto textSize = [&] {
        if (!Select(0) || !Select(1)) return std::wstring(L"(not selected)");
        ui::Front(d_.Main());
        ui::Key(d_.Main(), VK_END);
        ui::Key(d_.Main(), VK_HOME, {VK_SHIFT});
        if (!Taken()) return std::wstring(L"(keys not taken)");
        return TextOf(size_);
    };

    // Picked: the list opened by a click on the box's arrow, an entry
    // clicked.
    const wchar_t* picked = before == L"18" ? L"24" : L"18";
    const LRESULT entry =
        SendMessageW(size_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(picked));
    ASSERT_NE(CB_ERR, entry);
    RECT box;
    GetWindowRect(size_, &box);
    HWND list = nullptr;
    ASSERT_TRUE(ui::ClickScreenAndWait(size_, POINT{box.right - 6, (box.top + box.bottom) / 2}, [&] {
        list = ui::FindProcessWindow(d_.Id(), nullptr, L"ComboLBox");
        return list != nullptr;
    }));
    ASSERT_TRUE(ui::ClickListItem(list, static_cast<int>(entry), d_.Main()));
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindowVisible(list); }));
    d_.Sync();
    EXPECT_EQ(picked, textSize());
    EXPECT_EQ(picked, TextOf(size_));

    // Typed: a click into the field, then "14" and Enter.
    ASSERT_TRUE(ui::ClickAndWait(sizeField_, [&] { return ui::FocusOf(d_.UiThread()) == sizeField_; }));
    ui::Type(d_.Main(), L"14");
    ui::Key(d_.Main(), VK_RETURN);
    d_.Sync();
    EXPECT_EQ(L"14", TextOf(size_));
    EXPECT_EQ(L"14", textSize());
}

// Ctrl+A in a text selects all of it: Ctrl+C then copies the whole text.
TEST_F(EditBarProgram, CtrlASelectsTheWholeText) {
    d_.Command(4061);  // a text object in slot 1
    ASSERT_TRUE(Select(1));
    ui::Front(d_.Main());
    ui::Type(d_.Main(), L"Hello world");
    ui::Key(d_.Main(), VK_LEFT);
    ASSERT_TRUE(Taken());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    ui::Key(d_.Main(), 'A', {VK_CONTROL});
    ui::Key(d_.Main(), 'C', {VK_CONTROL});
    ui::WaitFor([&] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }, 3000);
    EXPECT_EQ(L"Hello world", ui::ClipboardText());
}

// In the size box the editing keys work on the box: Ctrl+A selects the
// box's text (not the label's) and Ctrl+C copies it.
TEST_F(EditBarProgram, EditingKeysInTheSizeBoxActOnTheBox) {
    d_.Command(4061);  // a text object in slot 1
    ASSERT_TRUE(Select(1));
    ui::Front(d_.Main());
    ui::Type(d_.Main(), L"Hello world");
    ui::Key(d_.Main(), VK_LEFT);
    ASSERT_TRUE(Taken());
    const std::wstring size = TextOf(size_);
    ASSERT_NE(L"", size);
    auto selection = [&] {
        const LRESULT sel = SendMessageW(sizeField_, EM_GETSEL, 0, 0);
        return std::make_pair(static_cast<int>(LOWORD(sel)), static_cast<int>(HIWORD(sel)));
    };
    ASSERT_TRUE(ui::ClickAndWait(sizeField_, [&] { return ui::FocusOf(d_.UiThread()) == sizeField_; }));
    ui::Key(d_.Main(), VK_END);
    ASSERT_TRUE(ui::WaitFor([&] { return selection().first == static_cast<int>(size.size()); }));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    ui::Key(d_.Main(), 'A', {VK_CONTROL});
    EXPECT_TRUE(ui::WaitFor([&] { return selection() == std::make_pair(0, static_cast<int>(size.size())); }))
        << selection().first << ".." << selection().second;
    EXPECT_EQ(sizeField_, ui::FocusOf(d_.UiThread()));
    ui::Key(d_.Main(), 'C', {VK_CONTROL});
    ui::WaitFor([&] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }, 3000);
    EXPECT_EQ(size, ui::ClipboardText());
    EXPECT_EQ(size, TextOf(size_));
    ui::Key(d_.Main(), VK_ESCAPE);
}

// Without a selected text object every toolbar command reports itself
// unhandled and changes nothing.
TEST_F(EditBarProgram, CommandsWithoutATextObjectDoNothing) {
    Deselect();
    const std::wstring size = TextOf(size_);
    Button(5003);
    Button(5007);
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONCHECKED, 5007, 0));
    EXPECT_EQ(size, TextOf(size_));
}

}  // namespace
