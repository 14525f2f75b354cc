// The edit engine's window under a real display: keys, mouse, clipboard with a
// second process, status reports and the shrink notice; and rendering with the
// real fonts at printer resolution against a golden bitmap.
#include "OrvTest.h"
#include "EditEngine.h"
#include "ShellRecorder.h"
#include "UiInput.h"
#include <string>
#include <vector>

namespace {

// A second run of this program reads or fills the clipboard, so that the
// clipboard is shared between processes as it is for the user.
struct ClipboardPeer {
    ClipboardPeer() {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (argc == 3 && wcscmp(argv[1], L"--read-clipboard") == 0) {
            std::wstring text;
            if (OpenClipboard(nullptr)) {
                HANDLE h = GetClipboardData(CF_UNICODETEXT);
                if (h) {
                    text = (const wchar_t*)GlobalLock(h);
                    GlobalUnlock(h);
                }
                CloseClipboard();
            }
            orvtest::WriteFileBytes(argv[2], text.data(), text.size() * 2);
            ExitProcess(0);
        }
        if (argc == 3 && wcscmp(argv[1], L"--write-clipboard") == 0) {
            std::vector<unsigned char> bytes = orvtest::ReadFileBytes(argv[2]);
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 2);
            memcpy(GlobalLock(h), bytes.data(), bytes.size());
            GlobalUnlock(h);
            if (OpenClipboard(nullptr)) {
                EmptyClipboard();
                SetClipboardData(CF_UNICODETEXT, h);
                CloseClipboard();
            }
            ExitProcess(0);
        }
        LocalFree(argv);
    }
} g_peer;

HWND g_parent;
int g_shrinkNotices, g_mouseMoves, g_contextMenus;
LPARAM g_lastMove;

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_SHRINK_NOTICE: ++g_shrinkNotices; return 0;
        case WM_EDITOR_MOUSEMOVE:
            ++g_mouseMoves;
            g_lastMove = MAKELPARAM(wp, lp);
            return 0;
        case WM_CONTEXTMENU: ++g_contextMenus; return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// What the tests wait for is all posted or painted on this thread, nothing
// on a timer: handling the queue once is enough.
using ui::Pump;

void SetShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

EDIT_FONT Arial(int points) {
    EDIT_FONT f = {};
    wcscpy(f.face, L"Arial");
    f.pointSize = (uint32_t)points;
    return f;
}

std::wstring Text(EditEngine* e) {
    std::vector<wchar_t> buf(e->GetText(nullptr, 0) + 1);
    e->GetText(buf.data(), (int)buf.size());
    return buf.data();
}

class EditWindow : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"EditTestParent";
        RegisterClassW(&wc);
        g_parent = CreateWindowExW(0, L"EditTestParent", L"edit test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300, nullptr,
                                   nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(g_parent);
        ShowWindow(g_parent, SW_SHOW);
        shell_.mainWindow = g_parent;
        g_shrinkNotices = g_mouseMoves = g_contextMenus = 0;
        create_ = {};
        create_.instance = GetModuleHandleW(nullptr);
        create_.parent = g_parent;
        create_.x = 10;
        create_.y = 10;
        create_.width = 500;
        create_.height = 120;
        create_.numerator = 1;
        create_.denominator = 1;
        create_.font = Arial(12);
        engine_ = new EditEngine(&create_, &shell_);
        ASSERT_TRUE(engine_->Window());
        ShowWindow(engine_->Window(), SW_SHOW);
        SetFocus(engine_->Window());
        Pump();
    }
    void TearDown() override {
        SetShift(false);
        delete engine_;
        DestroyWindow(g_parent);
    }
    // Device point of the middle of character i on the first line.
    LPARAM CharPoint(int i) {
        EditLine* l = engine_->FirstLine();
        int x = l->xOffset + l->WidthBefore(i) + l->widths[i] / 2;
        return MAKELPARAM(x, l->height / 2);
    }
    // Just right of the boundary before character i: the caret goes there.
    LPARAM EdgePoint(int i) {
        EditLine* l = engine_->FirstLine();
        return MAKELPARAM(l->xOffset + l->WidthBefore(i) + 1, l->height / 2);
    }
    void Send(UINT m, WPARAM wp, LPARAM lp) { SendMessageW(engine_->Window(), m, wp, lp); }
    void Key(UINT vk) { Send(WM_KEYDOWN, vk, 1); }

    ShellRecorder shell_;
    EDIT_CREATE create_;
    EditEngine* engine_ = nullptr;
};

}  // namespace

TEST_F(EditWindow, ShiftArrowsSelectAndPlainArrowsClear) {
    engine_->SetText(L"abcdefgh");
    engine_->SetCaretOffset(2);
    SetShift(true);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    int ac, al, xc, xl;
    engine_->GetRawSelection(&ac, &al, &xc, &xl);
    EXPECT_TRUE(engine_->HasSelection());
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(al, 0);
    EXPECT_EQ(xc, 5);
    EXPECT_EQ(xl, 0);
    SetShift(false);
    Key(VK_LEFT);
    EXPECT_FALSE(engine_->HasSelection());
    EXPECT_EQ(engine_->CaretIndex(), 4);

    // Insert toggles the mode and reports it, keeping the selection.
    engine_->SetSelection(0, 2);
    Key(VK_INSERT);
    EXPECT_TRUE(engine_->Overwrite());
    EXPECT_EQ(shell_.status[4], L"S317");
    EXPECT_TRUE(engine_->HasSelection());
    Key(VK_INSERT);
    EXPECT_EQ(shell_.status[4], L"S318");
}

TEST_F(EditWindow, MouseClickDragAndDoubleClick) {
    engine_->SetText(L"abc def");
    Pump();
    // Double-click on 'b' selects "abc " with the caret before 'a'.
    LPARAM b = CharPoint(1);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, b);
    Send(WM_LBUTTONUP, 0, b);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, b);
    Send(WM_LBUTTONUP, 0, b);
    EditSelection s;
    ASSERT_EQ(engine_->GetSelection(&s), 1);
    EXPECT_EQ(s.startChar, 0);
    EXPECT_EQ(s.endChar, 4);
    EXPECT_EQ(engine_->CaretIndex(), 0);

    // A click without movement leaves no selection.
    LPARAM e = CharPoint(4);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, e);
    Send(WM_LBUTTONUP, 0, e);
    EXPECT_FALSE(engine_->HasSelection());
    EXPECT_EQ(engine_->CaretIndex(), 5);  // right half of 'd'... the nearer boundary

    // Dragging selects; every move is reported to the parent.
    g_mouseMoves = 0;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, EdgePoint(0));
    Send(WM_MOUSEMOVE, MK_LBUTTON, EdgePoint(3));
    Send(WM_LBUTTONUP, 0, EdgePoint(3));
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(7, 3));
    EXPECT_EQ(g_mouseMoves, 2);
    EXPECT_EQ(g_lastMove, MAKELPARAM(7, 3));
    ASSERT_EQ(engine_->GetSelection(&s), 1);
    EXPECT_EQ(s.startChar, 0);
    EXPECT_EQ(s.endChar, 3);

    Send(WM_RBUTTONDOWN, MK_RBUTTON, CharPoint(0));
    EXPECT_EQ(g_contextMenus, 1);
}

// A button held in one editor's window drags only there: the pointer over
// another editor selects nothing in it.
TEST_F(EditWindow, AButtonHeldInOneEditorLeavesAnotherAlone) {
    EDIT_CREATE second = create_;
    second.y = 140;
    EditEngine other(&second, &shell_);
    ASSERT_TRUE(other.Window());
    ShowWindow(other.Window(), SW_SHOW);
    engine_->SetText(L"abc def");
    other.SetText(L"ghi jkl");
    Pump();
    const int caret = other.CaretIndex();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, EdgePoint(0));
    SendMessageW(other.Window(), WM_MOUSEMOVE, 0, EdgePoint(3));
    EXPECT_FALSE(other.HasSelection());
    EXPECT_EQ(other.CaretIndex(), caret);
    Send(WM_MOUSEMOVE, MK_LBUTTON, EdgePoint(3));
    EXPECT_TRUE(engine_->HasSelection());
    Send(WM_LBUTTONUP, 0, EdgePoint(3));
}

TEST_F(EditWindow, ClipboardWithAnotherProcess) {
    std::wstring dir = orvtest::MakeTempDir(L"clip");
    std::wstring file = dir + L"clip.txt";
    std::wstring self = orvtest::ProgramDir() + L"orvwin_edit_window_test.exe";

    engine_->SetText(L"abc\r\ndef ghi");
    engine_->SetSelection(2, 5);  // "c", break, "de"
    engine_->Copy();
    ASSERT_EQ(orvtest::RunAndWait(L"\"" + self + L"\" --read-clipboard \"" + file + L"\""), 0);
    std::vector<unsigned char> got = orvtest::ReadFileBytes(file);
    EXPECT_EQ(std::wstring((const wchar_t*)got.data(), got.size() / 2), L"c\r\nde");

    // Shift+Delete cuts.
    engine_->SetSelection(5, 9);  // "f gh"
    SetShift(true);
    Key(VK_DELETE);
    SetShift(false);
    EXPECT_EQ(Text(engine_), L"abc\r\ndei\r\n");
    ASSERT_EQ(orvtest::RunAndWait(L"\"" + self + L"\" --read-clipboard \"" + file + L"\""), 0);
    got = orvtest::ReadFileBytes(file);
    EXPECT_EQ(std::wstring((const wchar_t*)got.data(), got.size() / 2), L"f gh");

    // Text from another program loses pilcrows and turns middle dots into blanks.
    std::wstring pasted = L"x\u00B6\r\ny\u00B7z";
    orvtest::WriteFileBytes(file, pasted.data(), pasted.size() * 2);
    ASSERT_EQ(orvtest::RunAndWait(L"\"" + self + L"\" --write-clipboard \"" + file + L"\""), 0);
    engine_->SetSelection(-1, 0);
    engine_->SetCaretOffset(0);
    engine_->Paste();
    EXPECT_EQ(Text(engine_), L"x\r\ny zabc\r\ndei\r\n");
}

TEST_F(EditWindow, ShrinkNoticeIsPostedOnce) {
    engine_->SetText(std::wstring(200, L'W').c_str());
    Pump();
    // Typing on paints the text again each time: the notice stays once.
    for (int i = 0; i < 4; ++i) {
        Send(WM_CHAR, L'W', 1);
        Pump();
    }
    EXPECT_TRUE(engine_->IsShrunk());
    EXPECT_EQ(g_shrinkNotices, 1);
    EXPECT_EQ(shell_.status[3], L"S2010");
    SetFocus(g_parent);
    Pump();
    EXPECT_EQ(shell_.status[3], L"");
}

// ---------------------------------------------------------------- real fonts

namespace {

struct Bitmap1 {
    int w, h;
    std::vector<unsigned char> rows;  // PBM raster, 1 = black
};

Bitmap1 PrinterRender(EditEngine* e, int w, int h) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    e->Render(dc, false, false);
    Bitmap1 out{w, h, std::vector<unsigned char>((size_t)((w + 7) / 8) * h, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(dc, x, y) == RGB(0, 0, 0)) out.rows[(size_t)y * ((w + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return out;
}

std::string Pbm(const Bitmap1& b) {
    std::string s = "P4\n" + std::to_string(b.w) + " " + std::to_string(b.h) + "\n";
    s.append(b.rows.begin(), b.rows.end());
    return s;
}

std::vector<std::wstring> Breaks(EditEngine* e) {
    std::vector<std::wstring> out;
    for (EditLine* l = e->FirstLine(); l; l = l->next) out.push_back(std::wstring(l->chars, l->GetLength()));
    return out;
}

}  // namespace

TEST(EditRealFonts, ScreenAndPrinterBreakAlikeAndMatchTheGolden) {
    ShellRecorder shell;
    shell.dpi = 300;
    const wchar_t* text = L"Labels print the way the screen shows them,\r\nline for line.";
    EDIT_CREATE printer = {};
    printer.width = 604;
    printer.height = 200;
    printer.numerator = 1;
    printer.denominator = 1;
    printer.font = Arial(12);
    EDIT_CREATE screen = printer;
    screen.denominator = 3;  // the label on screen at a third
    EditEngine p(&printer, &shell), s(&screen, &shell);
    for (EditEngine* e : {&p, &s}) {
        e->SetWordWrap(true);
        e->SetText(text);
    }
    // The face the system really chose is kept: Arial, which the rig's
    // prefix maps to the Liberation Sans file the golden was drawn with.
    EXPECT_EQ(std::wstring(p.Font(0).font.face), L"Arial");
    std::vector<std::wstring> breaks = Breaks(&p);
    EXPECT_GE(breaks.size(), 3u);
    EXPECT_EQ(Breaks(&s), breaks);
    EditLine* a = p.FirstLine();
    for (EditLine* b = s.FirstLine(); a && b; a = a->next, b = b->next) EXPECT_EQ(a->GetWidth(), b->GetWidth());

    std::string got = Pbm(PrinterRender(&p, 600, 200));
    std::wstring golden = orvtest::Widen(ORV_EDIT_GOLDEN);
    if (GetEnvironmentVariableW(L"ORV_UPDATE_GOLDEN", nullptr, 0)) {
        orvtest::WriteFileBytes(golden, got.data(), got.size());
    }
    std::vector<unsigned char> want = orvtest::ReadFileBytes(golden);
    ASSERT_FALSE(want.empty()) << "missing golden " << ORV_EDIT_GOLDEN;
    EXPECT_TRUE(std::string(want.begin(), want.end()) == got) << "render differs from the golden bitmap";
}
