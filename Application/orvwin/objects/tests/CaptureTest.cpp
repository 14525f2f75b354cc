// The picture's capture sources on the test display: the screen snapshot
// dragged with the mouse over a window of known pixels (either direction,
// cancelled with Esc, a click without movement), and the camera path through
// a capture driver of the test's own that previews a known pattern.
#include "OrvTest.h"

#include <vfw.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Capture.h"
#include "ObjectDialogs.h"
#include "ObjectTestKit.h"
#include "Picture.h"
#include "UiInput.h"

namespace {

// A topmost window at (100, 100), 200 x 120: black left half, white right half.
LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        r.right /= 2;
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ShowPattern(int x, int y, int w, int h) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PatternProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvTestPattern";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"OrvTestPattern", L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // Drawn when its thread handles its messages, as any program's window.
    return window;
}

// Whether the screen itself shows the colour at pt: what the snapshot takes.
bool ScreenShows(POINT pt, COLORREF colour) {
    HDC dc = GetDC(nullptr);
    COLORREF seen = GetPixel(dc, pt.x, pt.y);
    ReleaseDC(nullptr, dc);
    return seen == colour;
}

// Handles this thread's messages until the pattern at (x, y), 200 x 120, is
// on the screen (the snapshot's own checks tell whether it came).
bool PumpUntilPatternShows(int x, int y) {
    return ui::PumpUntil([&] {
        return ScreenShows({x + 50, y + 60}, RGB(0, 0, 0)) && ScreenShows({x + 150, y + 60}, RGB(255, 255, 255));
    });
}

void PutText(const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(g), text, bytes);
    GlobalUnlock(g);
    SetClipboardData(CF_UNICODETEXT, g);
    CloseClipboard();
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// The clipboard's bitmap as rows of dark (true) and light pixels.
std::vector<std::vector<bool>> ClipboardPixels() {
    std::vector<std::vector<bool>> rows;
    if (!OpenClipboard(nullptr)) return rows;
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP bm = {};
    if (bitmap && GetObjectW(bitmap, sizeof bm, &bm)) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = bm.bmWidth;
        info.bmiHeader.biHeight = -bm.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, bm.bmHeight, px.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        for (int y = 0; y < bm.bmHeight; ++y) {
            std::vector<bool> row;
            for (int x = 0; x < bm.bmWidth; ++x)
                row.push_back((px[static_cast<size_t>(y) * bm.bmWidth + x] & 0xFF) < 128);
            rows.push_back(row);
        }
    }
    CloseClipboard();
    return rows;
}

HWND SnapshotWindow() { return FindWindowW(L"ORV_Tuvelo_Class", nullptr); }

// Waits until the snapshot's window takes the input at pt: shown, in front
// and the window there.
bool OverlayTakesInputAt(POINT pt) {
    return ui::WaitFor([&] {
        HWND overlay = SnapshotWindow();
        return overlay && IsWindowVisible(overlay) && GetForegroundWindow() == overlay && WindowFromPoint(pt) == overlay;
    });
}

TEST(ScreenSnapshot, TheDraggedAreaGoesToTheClipboard) {
    HWND pattern = ShowPattern(100, 100, 200, 120);
    ASSERT_NE(pattern, nullptr);
    const struct { POINT from, to; } drags[] = {{{150, 130}, {250, 190}}, {{250, 190}, {150, 130}}};
    for (const auto& d : drags) {
        // The pattern is this thread's window: it is drawn again where the
        // last snapshot's window lay only once this thread handles its
        // messages.
        ASSERT_TRUE(PumpUntilPatternShows(100, 100));
        PutText(L"before");
        std::thread user([&] {
            ASSERT_TRUE(OverlayTakesInputAt(d.from));
            ui::DragScreen(nullptr, d.from, d.to);
        });
        EXPECT_TRUE(ScreenSnapshot(nullptr));
        user.join();
        EXPECT_EQ(SnapshotWindow(), nullptr);
        EXPECT_FALSE(CaptureBusy());
        auto rows = ClipboardPixels();
        ASSERT_EQ(rows.size(), 60u);
        ASSERT_EQ(rows[0].size(), 100u);
        // Screen x 150..249 is the pattern's x 50..149: black up to its middle.
        for (int y : {0, 30, 59})
            for (int x : {0, 25, 49, 51, 75, 99}) EXPECT_EQ(rows[y][x], x < 50) << x << "," << y;
        EXPECT_EQ(ClipboardText(), L"");  // the snapshot replaced the text
    }
    DestroyWindow(pattern);
}

// Another program's window: the pattern on a thread of its own that keeps
// dispatching its messages, as another process would.
class OtherProgramPattern {
public:
    OtherProgramPattern(int x, int y, int w, int h) {
        thread_ = std::thread([=] {
            id_ = GetCurrentThreadId();
            window_ = ShowPattern(x, y, w, h);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        ui::WaitFor([&] { return window_ != nullptr; });
    }
    ~OtherProgramPattern() {
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        ui::WaitFor([&] { return !IsWindow(window_); });
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<DWORD> id_{0};
    std::atomic<HWND> window_{nullptr};
};

// A grey main window over the pattern at (100, 100), minimised by three
// snapshots in a row that drag inside the pattern.
void SnapshotOverMainWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"OrvTestMain";
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(WS_EX_TOPMOST, L"OrvTestMain", L"Designer", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                WS_MINIMIZEBOX | WS_VISIBLE, 60, 60, 400, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(main, nullptr);
    // The main window's grey over the pattern's black half.
    const POINT over = {150, 160};
    ui::PumpUntil([&] { return ScreenShows(over, RGB(128, 128, 128)); });
    const RECT before = [&] {
        RECT r;
        GetWindowRect(main, &r);
        return r;
    }();
    for (int run = 0; run < 3; ++run) {
        PutText(L"before");
        std::thread user([&] {
            ASSERT_TRUE(OverlayTakesInputAt({150, 130}));
            ui::DragScreen(nullptr, {150, 130}, {250, 190});
        });
        EXPECT_TRUE(ScreenSnapshot(main));
        user.join();
        auto rows = ClipboardPixels();
        ASSERT_EQ(rows.size(), 60u);
        ASSERT_EQ(rows[0].size(), 100u);
        for (int y : {0, 30, 59})
            for (int x : {0, 25, 49, 51, 75, 99}) EXPECT_EQ(rows[y][x], x < 50) << run << ": " << x << "," << y;
        EXPECT_FALSE(IsIconic(main));
        RECT after;
        GetWindowRect(main, &after);
        EXPECT_TRUE(EqualRect(&before, &after)) << run;
        ui::PumpUntil([&] { return ScreenShows(over, RGB(128, 128, 128)); });
    }
    DestroyWindow(main);
    UnregisterClassW(L"OrvTestMain", GetModuleHandleW(nullptr));
}

// The designer's main window stands over the pattern (another program's
// window, or one of the designer's own); the snapshot takes what lies under
// it once it is minimised (never the window itself), and the window comes
// back afterwards.
TEST(ScreenSnapshot, TakesWhatLiesUnderTheMinimisedMainWindow) {
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "the designer's own window under it" : "another program's window under it");
        std::unique_ptr<OtherProgramPattern> other;
        HWND ownPattern = nullptr;
        if (own)
            ownPattern = ShowPattern(100, 100, 200, 120);
        else
            other.reset(new OtherProgramPattern(100, 100, 200, 120));
        SnapshotOverMainWindow();
        if (ownPattern) DestroyWindow(ownPattern);
    }
}

TEST(ScreenSnapshot, ACancelledOrEmptyDragLeavesTheClipboard) {
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"Esc", [] { ui::SendKeys({VK_ESCAPE}); }},
        {"right button",
         [] {
             INPUT in = {INPUT_MOUSE};
             in.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
             SendInput(1, &in, sizeof in);
             in.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
             SendInput(1, &in, sizeof in);
         }},
        {"click without movement",
         [] {
             ui::DragScreen(nullptr, {300, 300}, {300, 300});
         }},
    };
    for (const auto& c : cases) {
        PutText(L"kept");
        std::thread user([&] {
            POINT at;
            GetCursorPos(&at);
            ASSERT_TRUE(OverlayTakesInputAt(at));
            c.act();
        });
        EXPECT_FALSE(ScreenSnapshot(nullptr)) << c.what;
        user.join();
        EXPECT_EQ(ClipboardText(), L"kept") << c.what;
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP)) << c.what;
    }
}

// ---- a capture driver of the test's own -----------------------------------------

struct FakeDriver {
    bool plugged = false;  // no camera until a test plugs one in
    int describes = 0;
    int connects = 0;
    int sourceDialogs = 0;
    CAPVIDEOCALLBACK frame = nullptr;
    CAPTUREPARMS parms = {};
} g_fake;

const int kFrameW = 160, kFrameH = 120;

LRESULT CALLBACK FakeCaptureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CAP_SET_USER_DATA: SetWindowLongPtrW(window, GWLP_USERDATA, lParam); return TRUE;
        case WM_CAP_GET_USER_DATA: return GetWindowLongPtrW(window, GWLP_USERDATA);
        case WM_CAP_SET_CALLBACK_FRAME: g_fake.frame = reinterpret_cast<CAPVIDEOCALLBACK>(lParam); return TRUE;
        case WM_CAP_SET_CALLBACK_ERRORW:
        case WM_CAP_SET_CALLBACK_STATUSW:
        case WM_CAP_DRIVER_DISCONNECT:
        case WM_CAP_SET_PREVIEW:
        case WM_CAP_SET_PREVIEWRATE:
        case WM_CAP_SET_SCALE:
        case WM_CAP_ABORT: return TRUE;
        case WM_CAP_DRIVER_CONNECT: ++g_fake.connects; return wParam == 0;
        case WM_CAP_GET_VIDEOFORMAT: {
            BITMAPINFOHEADER h = {sizeof h, kFrameW, kFrameH, 1, 24};
            memcpy(reinterpret_cast<void*>(lParam), &h, wParam < sizeof h ? wParam : sizeof h);
            return sizeof h;
        }
        case WM_CAP_GET_SEQUENCE_SETUP: return TRUE;
        case WM_CAP_SET_SEQUENCE_SETUP:
            memcpy(&g_fake.parms, reinterpret_cast<void*>(lParam), sizeof g_fake.parms);
            return TRUE;
        case WM_CAP_GRAB_FRAME: {
            static std::vector<BYTE> bytes(kFrameW * kFrameH * 3, 0x80);
            VIDEOHDR header = {};
            header.lpData = bytes.data();
            header.dwBytesUsed = static_cast<DWORD>(bytes.size());
            if (g_fake.frame) g_fake.frame(window, &header);
            return TRUE;
        }
        case WM_CAP_DRIVER_GET_CAPS: {
            CAPDRIVERCAPS caps = {};
            caps.fHasDlgVideoSource = TRUE;
            memcpy(reinterpret_cast<void*>(lParam), &caps, sizeof caps);
            return TRUE;
        }
        case WM_CAP_DLG_VIDEOSOURCE: ++g_fake.sourceDialogs; return TRUE;
    }
    return PatternProc(window, message, wParam, lParam);
}

HWND WINAPI FakeCreate(LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent, int id) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FakeCaptureProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvFakeCapture";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"OrvFakeCapture", title, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

BOOL WINAPI FakeDescribe(UINT index, LPWSTR name, int nameChars, LPWSTR version, int versionChars) {
    ++g_fake.describes;
    if (index != 0 || !g_fake.plugged) return FALSE;
    lstrcpynW(name, L"Test camera", nameChars);
    lstrcpynW(version, L"1.0", versionChars);
    return TRUE;
}

const CaptureDriverApi kFakeApi = {FakeCreate, FakeDescribe};

class Camera : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(PrepareDialogTests());
        SetCaptureDriverApi(&kFakeApi);
    }
    static void TearDownTestSuite() { SetCaptureDriverApi(nullptr); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// The process's first look finds no camera; one plugged in afterwards is
// found by the next connection, and from then on the list stays.
TEST_F(Camera, ACameraPluggedInAfterAnEmptyListingIsFound) {
    HWND parent = ShowPattern(0, 0, 50, 50);
    VideoCapture capture(parent);
    EXPECT_FALSE(capture.Connect(0));
    EXPECT_EQ(g_fake.describes, 1);
    g_fake.plugged = true;
    EXPECT_TRUE(capture.Connect(0));
    EXPECT_EQ(g_fake.describes, 3);  // index 0 described and connected, index 1 not described
    EXPECT_EQ(capture.Format().biWidth, kFrameW);
    capture.Disconnect();
    DestroyWindow(parent);
}

// Capture takes the preview as shown: the picture gets the pattern's black
// left half and white right half.
TEST_F(Camera, CaptureTakesTheFrozenPreview) {
    Label label(&shell, nullptr, false);
    RECT dots = {0, 0, 300, 200};
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, &dots));
    picture->device = dots;
    picture->Block()->scaleMode = 1;
    picture->Block()->source = PICSRC_CAMERA;
    bool taken = false;
    EXPECT_TRUE(ui::Drive(
        L"Capture Picture", [&] { taken = picture->CaptureFromCamera(nullptr); },
        [&](HWND dlg) {
            EXPECT_TRUE(CaptureBusy());
            HWND area = GetDlgItem(dlg, IDC_CAPTURE_VIEW);
            EXPECT_TRUE(
                ui::WaitFor([&] { return FindWindowExW(area, nullptr, L"OrvFakeCapture", nullptr) != nullptr; }));
            ui::ClickItem(dlg, IDOK);
        }));
    ASSERT_TRUE(taken);
    EXPECT_FALSE(CaptureBusy());
    EXPECT_EQ(g_fake.parms.wPercentDropForError, 100u);
    EXPECT_TRUE(g_fake.parms.fYield);
    ASSERT_NE(picture->Block()->image, 0u);
    EXPECT_TRUE(label.Modified());
    orv::MonoBitmap page;
    ASSERT_TRUE(page.Create(300, 200));
    picture->Draw(page.dc(), TRUE);
    GdiFlush();
    int leftDark = 0, rightDark = 0;
    for (int y = 40; y < 160; ++y)
        for (int x = 20; x < 280; ++x) {
            if (x < 130) leftDark += page.Dark(x, y) ? 1 : 0;
            if (x > 170) rightDark += page.Dark(x, y) ? 1 : 0;
        }
    EXPECT_GT(leftDark, 110 * 120 * 9 / 10);
    EXPECT_LT(rightDark, 110 * 120 / 20);
}

TEST_F(Camera, TheDriverTableIsBuiltOnceAndAMissingSlotFails) {
    HWND parent = ShowPattern(0, 0, 50, 50);
    {
        VideoCapture first(parent);
        first.Connect(0);
    }
    const int before = g_fake.describes;
    VideoCapture capture(parent);
    EXPECT_FALSE(capture.Connect(1));
    EXPECT_EQ(capture.Window(), nullptr);
    EXPECT_TRUE(capture.Connect(0));
    EXPECT_EQ(capture.Format().biWidth, kFrameW);
    EXPECT_FALSE(capture.SelectDriver(1));
    int code = 0;
    capture.TakeError(&code, nullptr, TRUE);
    EXPECT_EQ(code, 20);
    capture.Disconnect();
    EXPECT_EQ(capture.Window(), nullptr);
    EXPECT_EQ(g_fake.describes, before);  // listed by the first connection of the process
    const int dialogs = g_fake.sourceDialogs;
    ShowCameraSourceDialog(parent);
    EXPECT_EQ(g_fake.sourceDialogs, dialogs + 1);
    DestroyWindow(parent);
}

}  // namespace
