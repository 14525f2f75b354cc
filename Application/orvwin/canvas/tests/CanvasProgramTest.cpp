// ORVWIN.EXE's own canvas worked with real input: the edit window sits in
// the main window at the label's screen size; the address text is selected
// by a click; a frame added from the menu is tracked by a click, resized by
// its corner handle, moved, opened by a double click and removed with the
// Delete key, another through its context menu; the handles are found on
// the screen at the corners the drags left the frame with. A bar code that
// does not fit its object is said once per change, never on a click.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "CanvasRig.h"
#include "OrvTest.h"
#include "DesignerProcess.h"
#include "UiInput.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

struct Program {
    PROCESS_INFORMATION pi = {};
    ~Program() {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// The pixels of a window and where they stand on the screen.
struct Shot {
    RECT at = {};
    int w = 0, h = 0;
    std::vector<unsigned char> rows;
    explicit Shot(HWND window) {
        GetWindowRect(window, &at);
        rows = CaptureWindow(window, &w, &h);
    }
    // Whether the screen pixel is dark.
    bool Dark(POINT p) const {
        const int x = p.x - at.left, y = p.y - at.top;
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const unsigned char* c = &rows[(static_cast<size_t>(y) * w + x) * 3];
        return c[0] + c[1] + c[2] < 100;
    }
    // Dark pixels of the 5 x 5 block whose bottom-right pixel is p (a
    // corner handle is a square of 4 or 5 pixels at the screen divisor 2).
    int DarkBefore(POINT p) const {
        int n = 0;
        for (int dy = -4; dy <= 0; ++dy)
            for (int dx = -4; dx <= 0; ++dx) n += Dark(POINT{p.x + dx, p.y + dy});
        return n;
    }
};

// The whole designer takes each step: a longer pause than a dialog's.
void Settle(HWND main) { ui::Settle(main, 100, 10000); }

void Drag(HWND main, POINT from, POINT to) {
    MoveExactly(from);
    Settle(main);
    PressButton(MOUSEEVENTF_LEFTDOWN);
    Settle(main);
    MoveExactly(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    Settle(main);
    MoveExactly(to);
    Settle(main);
    PressButton(MOUSEEVENTF_LEFTUP);
    Settle(main);
    Sleep(GetDoubleClickTime() + 100);
}

// The box the designer shows, answered with a button.
bool Answer(DWORD pid, int button, std::wstring* text) {
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = ui::FindProcessWindow(pid, nullptr)) != nullptr; }, 20000)) return false;
    wchar_t buffer[512] = {};
    GetDlgItemTextW(box, 0xFFFF, buffer, 512);
    if (text) *text = buffer;
    PostMessageW(box, WM_COMMAND, button, 0);
    return ui::WaitFor([&] { return !IsWindow(box); }, 10000);
}

// The top row of the item an open menu shows chosen (drawn in the highlight
// colour); -1 while none is.
int ChosenRow(HWND popup) {
    const Shot shot(popup);
    const COLORREF marks[] = {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_MENUHILIGHT)};
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            const unsigned char* c = &shot.rows[(static_cast<size_t>(y) * shot.w + x) * 3];
            const COLORREF seen = RGB(c[2], c[1], c[0]);
            if (seen == marks[0] || seen == marks[1]) return y;
        }
    return -1;
}

// Chooses the open menu's item n (from 1) with the Down key, then Enter.
// The menu opened under the pointer: the display's report of the pointer
// over it, when it comes late, takes the choice away again, and the next
// Down starts at the first item. So each Down waits for its item to show
// chosen, the count starts over when the choice went, and Enter goes only
// while item n stays chosen.
bool ChooseByKeys(HWND popup, int n) {
    std::vector<int> tops;  // the rows of the items chosen so far, in order
    for (int presses = 0; presses < 4 * n; ++presses) {
        const int before = tops.empty() ? -1 : tops.back();
        ui::SendKeys({VK_DOWN});
        int row = -1;
        ui::WaitFor([&] { return (row = ChosenRow(popup)) >= 0 && row != before; }, 5000);
        if (row < 0 || row <= before) tops.clear();  // the choice went: Down chose the first item again
        if (row >= 0) tops.push_back(row);
        if (static_cast<int>(tops.size()) == n && ui::Holds([&] { return ChosenRow(popup) == row; }, 500)) {
            ui::SendKeys({VK_RETURN});
            return true;
        }
        if (static_cast<int>(tops.size()) >= n) tops.clear();
    }
    return false;
}

class CanvasProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
    }
};

TEST_F(CanvasProgram, AFrameIsTrackedResizedMovedAndDeletedOnTheDesignersCanvas) {
    Program d;
    std::wstring cmd = L"\"" + ProgramDir() + L"ORVWIN.EXE\" /NOSPLASH";
    DWORD error = 0;
    ASSERT_TRUE(orvtest::StartProcess(nullptr, cmd, nullptr, &d.pi, &error)) << "error " << error;
    HWND main = nullptr, edit = nullptr;
    ASSERT_TRUE(ui::WaitFor(
        [&] { return (main = ui::FindProcessWindow(d.pi.dwProcessId, nullptr, L"ORVWIN_Main")) != nullptr; }, 30000));
    ASSERT_TRUE(ui::WaitFor([&] { return (edit = FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr)) != nullptr; }));
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main);
    Settle(main);

    // The canvas: a visible child inside the main window's client area.
    RECT client, canvas;
    GetClientRect(main, &client);
    MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(edit, &canvas);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_GT(canvas.right - canvas.left, 100);
    EXPECT_GT(canvas.bottom - canvas.top, 100);
    RECT meet;
    IntersectRect(&meet, &client, &canvas);
    EXPECT_TRUE(EqualRect(&meet, &canvas));

    // The address text a new label starts with is selected for typing: its
    // editor's host window stands over the canvas. A click on the hatched
    // border deselects it; a click on the text selects it again.
    HWND host = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] {
        return (host = FindWindowExW(main, nullptr, L"ORVWIN_RedWin", nullptr)) != nullptr && IsWindowVisible(host);
    }));
    RECT text;
    GetWindowRect(host, &text);
    ui::ClickScreen(main, POINT{canvas.left + 2, canvas.top + 2});
    Sleep(GetDoubleClickTime() + 100);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindowVisible(host); }));
    ui::ClickScreen(main, POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2});
    Sleep(GetDoubleClickTime() + 100);
    EXPECT_TRUE(ui::WaitFor([&] { return IsWindowVisible(host) != FALSE; }));

    // The Delete command removes the selected text after the question.
    PostMessageW(main, WM_COMMAND, ID_OBJECT_DELETE, 0);
    ASSERT_TRUE(Answer(d.pi.dwProcessId, IDYES, nullptr));
    // A frame over the whole printable area (the Objects menu's command).
    // It comes tracked, its handles inverted over its lines: it is chosen
    // from the Objects menu instead, which shows no handles, to find its
    // lines.
    PostMessageW(main, WM_COMMAND, ID_INSERT_FRAME, 0);
    Settle(main);
    PostMessageW(main, WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);
    Settle(main);
    Shot framed(edit);
    // Its lines run where the printable area ends: find the bottom-right
    // corner as the lowest, rightmost dark pixel of the canvas.
    POINT corner = {-1, -1};
    for (int y = framed.h - 1; y >= 0 && corner.x < 0; --y)
        for (int x = framed.w - 1; x >= 0; --x) {
            const unsigned char* c = &framed.rows[(static_cast<size_t>(y) * framed.w + x) * 3];
            // The hatching is grey; the frame's line is black.
            if (c[0] + c[1] + c[2] < 100) {
                corner = POINT{framed.at.left + x, framed.at.top + y};
                break;
            }
        }
    ASSERT_GE(corner.x, 0) << "no frame on the canvas";

    // A click inside near that corner tracks it: handles at its corners.
    ui::ClickScreen(main, POINT{corner.x - 30, corner.y - 30});
    Sleep(GetDoubleClickTime() + 100);
    Settle(main);
    MoveExactly(POINT{corner.x - 60, corner.y - 60});
    Settle(main);
    Shot tracked(edit);
    EXPECT_GE(tracked.DarkBefore(corner), 12) << "no bottom-right handle";

    // Resize by the bottom-right handle: the handle follows the pointer.
    const POINT resized = {corner.x - 40, corner.y - 50};
    Drag(main, POINT{corner.x - 2, corner.y - 2}, resized);
    MoveExactly(POINT{resized.x - 60, resized.y - 60});
    Settle(main);
    Shot afterResize(edit);
    EXPECT_GE(afterResize.DarkBefore(resized), 12) << "the handle did not follow";
    EXPECT_EQ(0, afterResize.DarkBefore(corner)) << "the old corner kept its handle";

    // Move from inside (down and right: the frame starts at the printable
    // area's top-left corner): the corner handle goes along.
    const POINT moved = {resized.x + 20, resized.y + 25};
    Drag(main, POINT{resized.x - 30, resized.y - 30}, POINT{resized.x - 10, resized.y - 5});
    MoveExactly(POINT{moved.x - 60, moved.y - 60});
    Settle(main);
    Shot afterMove(edit);
    EXPECT_GE(afterMove.DarkBefore(moved), 12) << "the frame did not move";
    EXPECT_EQ(0, afterMove.DarkBefore(resized)) << "the frame left its handle behind";

    // A double click opens the frame's edit dialog (and ends tracking);
    // a click tracks the frame again.
    ui::ClickScreen(main, POINT{moved.x - 30, moved.y - 30}, {}, true);
    ASSERT_TRUE(Answer(d.pi.dwProcessId, IDCANCEL, nullptr)) << "no edit dialog";
    Settle(main);
    Sleep(GetDoubleClickTime() + 100);
    ui::ClickScreen(main, POINT{moved.x - 30, moved.y - 30});
    Sleep(GetDoubleClickTime() + 100);

    // Delete asks first; Yes removes the frame and its handles.
    ui::Key(main, VK_DELETE);
    std::wstring question;
    ASSERT_TRUE(Answer(d.pi.dwProcessId, IDYES, &question));
    EXPECT_NE(std::wstring::npos, question.find(L"Frame")) << Narrow(question);
    Settle(main);
    MoveExactly(POINT{moved.x - 60, moved.y - 60});
    Settle(main);
    Shot afterDelete(edit);
    EXPECT_EQ(0, afterDelete.DarkBefore(moved));

    // Another frame, removed through its context menu: a right click on it,
    // then its second item (Delete) by the keyboard.
    PostMessageW(main, WM_COMMAND, ID_INSERT_FRAME, 0);
    Settle(main);
    MoveExactly(POINT{corner.x - 30, corner.y - 30});
    PressButton(MOUSEEVENTF_RIGHTDOWN);
    PressButton(MOUSEEVENTF_RIGHTUP);
    HWND popup = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (popup = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(popup); }));
    ASSERT_TRUE(ChooseByKeys(popup, 2)) << "the menu did not show its items chosen";
    ASSERT_TRUE(Answer(d.pi.dwProcessId, IDYES, &question));
    EXPECT_NE(std::wstring::npos, question.find(L"Frame")) << Narrow(question);
    Settle(main);
    Shot afterMenu(edit);
    EXPECT_EQ(0, afterMenu.DarkBefore(corner)) << "the frame is still there";

    // The label changed: closing asks to save; No ends the designer.
    PostMessageW(main, WM_CLOSE, 0, 0);
    for (int i = 0; i < 5 && WaitForSingleObject(d.pi.hProcess, 2000) != WAIT_OBJECT_0; ++i) {
        HWND box = ui::FindProcessWindow(d.pi.dwProcessId, nullptr);
        if (box) PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d.pi.hProcess, 20000));
}

// The rectangle (screen pixels) of the pixels that differ between two shots
// of the same window; empty when none does.
RECT Changed(const Shot& a, const Shot& b) {
    RECT r = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = 0; y < a.h && y < b.h; ++y)
        for (int x = 0; x < a.w && x < b.w; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.w + x) * 3;
            if (a.rows[at] == b.rows[at] && a.rows[at + 1] == b.rows[at + 1] && a.rows[at + 2] == b.rows[at + 2])
                continue;
            r.left = std::min<LONG>(r.left, a.at.left + x);
            r.top = std::min<LONG>(r.top, a.at.top + y);
            r.right = std::max<LONG>(r.right, a.at.left + x + 1);
            r.bottom = std::max<LONG>(r.bottom, a.at.top + y + 1);
        }
    return r.left == LONG_MAX ? RECT{} : r;
}

// A bar code whose symbol does not fit its object, on the real designer's
// canvas: a click on it that moves nothing says nothing and changes nothing;
// a move says nothing new; a resize that leaves it too small says so once,
// after the button is up (the canvas no longer holds the mouse).
TEST_F(CanvasProgram, ABarCodeThatDoesNotFitIsSaidOncePerChangeAndNeverOnAClick) {
    // A library with a Code 128 of 62 characters in a 2.2-inch object, as a
    // label stored before the designer checked the fit.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring library = std::wstring(temp) + L"canvas_fit.ovl";
    DeleteFileW(library.c_str());
    ASSERT_EQ(0, RunAndWait(L"\"" + ProgramDir() + L"print_reference_tool.exe\" --store-barcode \"" + library +
                            L"\" Narrow 2.2 \"Parcel 4711 for Mrs Jane Example, 12 High Street, Springfield.\""));
    designer::Process d;
    ASSERT_TRUE(d.Start(L"\"" + library + L"\""));
    HWND main = d.Main(), edit = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (edit = FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr)) != nullptr; }));
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main);
    Settle(main);
    const DWORD pid = d.Id(), thread = GetWindowThreadProcessId(main, nullptr);
    HWND open = nullptr;  // the Open dialog while it is up: no box
    auto box = [&] { return designer::Dialog(pid, open); };
    // The box the designer shows, with whether the canvas held the mouse
    // while it was up; answered with OK.
    auto answerBox = [&](std::wstring* text, bool* captured) {
        HWND shown = nullptr;
        if (!ui::WaitFor([&] { return (shown = box()) != nullptr || (open && !IsWindow(open)); }, 20000) || !shown)
            return false;
        GUITHREADINFO info = {sizeof info};
        *captured = GetGUIThreadInfo(thread, &info) && info.hwndCapture;
        wchar_t buffer[512] = {};
        GetDlgItemTextW(shown, 0xFFFF, buffer, 512);
        *text = buffer;
        PostMessageW(shown, WM_COMMAND, IDOK, 0);
        return ui::WaitFor([&] { return !IsWindow(shown); }, 10000);
    };
    const std::wstring tooSmall = L"The bar code does not fit its object.";

    // Opened: said once.
    ui::Key(main, 'O', {VK_CONTROL});
    ASSERT_TRUE(ui::WaitFor([&] { return (open = ui::FindProcessWindow(pid, L"Open")) != nullptr; }));
    HWND list = GetDlgItem(open, 22161);
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), (LPARAM)L"Narrow");
    ASSERT_NE(at, LB_ERR);
    ui::ClickListItem(list, static_cast<int>(at), open);
    ui::ClickItem(open, 22090);
    std::wstring said;
    bool captured = false;
    int boxes = 0;
    while (IsWindow(open) && boxes < 5 && answerBox(&said, &captured)) {
        ++boxes;
        EXPECT_EQ(0u, said.find(tooSmall)) << Narrow(said);
    }
    EXPECT_EQ(1, boxes) << "said once at the opening";
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }));
    open = nullptr;
    SetForegroundWindow(main);
    Settle(main);

    // The symbol is hatched over its whole object: find it on the canvas.
    Shot hatched(edit);
    RECT code = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = 0; y < hatched.h; ++y)
        for (int x = 0; x < hatched.w; ++x)
            if (hatched.Dark(POINT{hatched.at.left + x, hatched.at.top + y})) {
                code.left = std::min<LONG>(code.left, hatched.at.left + x);
                code.top = std::min<LONG>(code.top, hatched.at.top + y);
                code.right = std::max<LONG>(code.right, hatched.at.left + x + 1);
                code.bottom = std::max<LONG>(code.bottom, hatched.at.top + y + 1);
            }
    ASSERT_LT(code.left, code.right) << "no bar code on the canvas";
    const POINT centre = {(code.left + code.right) / 2, (code.top + code.bottom) / 2};

    // A click tracks it: its frame and handles show where the object is.
    ui::ClickScreen(main, centre);
    Sleep(GetDoubleClickTime() + 100);
    Settle(main);
    MoveExactly(POINT{centre.x, code.bottom + 40});
    Settle(main);
    Shot tracked(edit);
    const RECT frame = Changed(hatched, tracked);
    ASSERT_LT(frame.left, frame.right) << "no tracking frame";
    EXPECT_TRUE(ui::Holds([&] { return !box(); }, 1000)) << "the click that tracked it said something";

    // A click on it that moves nothing: nothing said, nothing changed. The
    // press is seen taken (the canvas holds the mouse) before the release.
    MoveExactly(centre);
    Settle(main);
    PressButton(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(ui::WaitFor([&] {
        GUITHREADINFO info = {sizeof info};
        return GetGUIThreadInfo(thread, &info) && info.hwndCapture;
    })) << "the press did not reach the canvas";
    PressButton(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(ui::Holds([&] { return !box(); }, 3000)) << "a click that moved nothing brought a box";
    if (HWND stray = box()) PostMessageW(stray, WM_COMMAND, IDOK, 0);
    Sleep(GetDoubleClickTime() + 100);
    // Not modified: New goes straight to its dialog, asking nothing first.
    ui::Key(main, 'N', {VK_CONTROL});
    HWND next = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (next = box()) != nullptr; }));
    wchar_t title[128] = {};
    GetWindowTextW(next, title, 128);
    EXPECT_EQ(std::wstring(L"New Label"), title) << "the click marked the label modified";
    PostMessageW(next, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(next); }));
    SetForegroundWindow(main);
    Settle(main);

    // Made narrower by its bottom-right handle: still too small, said once,
    // with the mouse let go.
    ui::ClickScreen(main, centre);
    Sleep(GetDoubleClickTime() + 100);
    const POINT corner = {frame.right - 3, frame.bottom - 3};
    Drag(main, corner, POINT{corner.x - (frame.right - frame.left) / 3, corner.y});
    ASSERT_TRUE(answerBox(&said, &captured)) << "the resize said nothing";
    EXPECT_EQ(0u, said.find(tooSmall)) << Narrow(said);
    EXPECT_FALSE(captured) << "the box came while the canvas held the mouse";
    EXPECT_TRUE(ui::Holds([&] { return !box(); }, 2000)) << "said twice";

    // Moved by a drag: its size, so its fit, is the same: nothing new said.
    Settle(main);
    const Shot beforeMove(edit);
    const POINT inside = {frame.left + (frame.right - frame.left) / 3, centre.y};
    Drag(main, inside, POINT{inside.x + 12, inside.y + 6});
    EXPECT_TRUE(ui::Holds([&] { return !box(); }, 3000)) << "a move said the fit again";
    Settle(main);
    const RECT moved = Changed(beforeMove, Shot(edit));
    EXPECT_LT(moved.left, moved.right) << "the drag moved nothing";
    d.Close();
}

int DarkPixels(const Shot& shot) {
    int n = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) n += shot.Dark(POINT{shot.at.left + x, shot.at.top + y});
    return n;
}

// The canvas as the screen shows it once the designer is idle, after each
// step of a user who types an address and works on a bar code inserted by
// the menu (the insert, Properties OK, a move, a typed key, a turn and a
// turn back, a delete). Each look must already be what drawing the whole
// window again gives (taken after the look, as the check's reference): what
// a step drew may not wait for a later redraw.
TEST_F(CanvasProgram, TheCanvasAsItStandsShowsEveryObjectAfterEachStep) {
    designer::Process d;
    ASSERT_TRUE(d.Start(L""));
    HWND main = d.Main(), edit = nullptr, host = nullptr;
    const DWORD pid = d.Id();
    ASSERT_TRUE(ui::WaitFor([&] { return (edit = FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr)) != nullptr; }));
    ASSERT_TRUE(ui::WaitFor([&] {
        return (host = FindWindowExW(main, nullptr, L"ORVWIN_RedWin", nullptr)) != nullptr && IsWindowVisible(host);
    }));
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main);
    Settle(main);
    RECT canvas;
    GetWindowRect(edit, &canvas);
    const POINT border = {canvas.left + 2, canvas.top + 2};
    // The pointer stays off the canvas while it is looked at.
    const POINT away = {canvas.right + 30, canvas.bottom + 30};

    // The canvas as it stands once the designer is idle: nothing is drawn
    // again before it is looked at.
    auto look = [&](const char* step, int leastDark) {
        MoveExactly(away);
        Settle(main);
        const Shot seen(edit);
        EXPECT_GE(DarkPixels(seen), leastDark) << step << ": the canvas shows too little";
        return seen;
    };
    auto boxAnswered = [&](int button) {
        HWND box = nullptr;
        if (!ui::WaitFor([&] { return (box = designer::Dialog(pid)) != nullptr; })) return false;
        PostMessageW(box, WM_COMMAND, button, 0);
        return ui::WaitFor([&] { return !IsWindow(box); });
    };
    auto clickAt = [&](POINT p) {
        ui::ClickScreen(main, p);
        Sleep(GetDoubleClickTime() + 100);
        Settle(main);
    };

    ui::Type(main, L"Ann Lee\r9 Elm Road\rDover");
    const int typed = DarkPixels(look("typed address", 100));

    // Object > Insert > Bar Code by its keys while the address is typed
    // in, its text typed, Enter.
    ui::Key(main, 'O', {VK_MENU});
    ui::Key(main, 'I');
    ui::Key(main, 'B');
    HWND dlg = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (dlg = ui::FindProcessWindow(pid, L"Edit Bar Code Text")) != nullptr; }));
    ui::Type(dlg, L"ABC-123");
    ui::Key(dlg, VK_RETURN);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dlg); }));
    const Shot tracked = look("insert", typed + 100);

    // Where the bar code is: its tracking frame, gone once it is let go.
    clickAt(border);
    const int both = DarkPixels(look("bar code let go", typed + 100));
    const RECT code = Changed(tracked, Shot(edit));
    ASSERT_LT(code.left, code.right) << "no tracking frame on the canvas";
    const POINT centre = {(code.left + code.right) / 2, (code.top + code.bottom) / 2};

    // Object > Properties on the bar code, OK.
    clickAt(centre);
    ui::Key(main, 'O', {VK_MENU});
    ui::Key(main, 'P');
    ASSERT_TRUE(ui::WaitFor([&] { return (dlg = designer::Dialog(pid)) != nullptr; }));
    ui::Key(dlg, VK_RETURN);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dlg); }));
    look("properties OK", both * 9 / 10);

    // Moved by a drag from its middle.
    Drag(main, centre, POINT{centre.x - 15, centre.y - 10});
    look("move", both * 9 / 10);

    // A key typed into the address, clicked where the bar code is not.
    clickAt(POINT{code.left < canvas.left + (canvas.right - canvas.left) / 2 ? canvas.right - 20 : canvas.left + 20,
                  canvas.top + 20});
    ui::Type(main, L"K");
    look("typed key", both * 9 / 10);

    // Label Properties: Portrait, then Landscape.
    for (int radio : {22262, 22261}) {
        ui::Key(main, 'F', {VK_MENU});
        ui::Key(main, 'R');
        HWND sheet = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(pid)) != nullptr; }));
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        ASSERT_TRUE(ui::WaitFor([&] { return (page = PropSheet_GetCurrentPageHwnd(sheet)) != nullptr; }));
        ui::ClickItem(page, radio);
        ui::ClickItem(sheet, IDOK);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }));
        Settle(main);
        look(radio == 22262 ? "portrait" : "landscape", both * 8 / 10);
    }

    // The bar code chosen from the Object menu (slot 2), Delete, Yes.
    ui::Key(main, 'O', {VK_MENU});
    ui::Key(main, '2');
    ui::Key(main, VK_DELETE);
    ASSERT_TRUE(boxAnswered(IDYES));
    look("delete", typed / 2);
    d.Close();
}

}  // namespace
