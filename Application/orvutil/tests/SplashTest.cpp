// Splash window: centred, top-most, one at a time, closed by boxes and clicks.
#include "OrvTest.h"
#include "orvutil.h"
#include "OrvBoxRecorder.h"
#include "UiInput.h"

namespace {

// The lookup goes by class name alone, so it finds the splash whatever its title and gives null
// when none exists.
HWND FindSplash() { return FindWindowW(L"OrvSplashClass", nullptr); }

TEST(Splash, ShowsCentredTopMostAtTheBitmapSize) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    ASSERT_EQ(DisplaySplash(self, 1), 1);
    HWND w = FindSplash();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 120);  // splash_test.bmp is 120 x 80
    EXPECT_EQ(r.bottom - r.top, 80);
    // Centred means half the screen less half the bitmap: 120 / 2 = 60 across and 80 / 2 = 40
    // down.
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 60);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 40);
    // The bitmap is painted: the middle pixel is not the untouched black.
    ui::Pump();
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, r.left + 100, r.top + 70);
    ReleaseDC(nullptr, dc);
    EXPECT_NE(c, RGB(0, 0, 0));

    EXPECT_EQ(DisplaySplash(self, 1), 0);  // one splash at a time
    EXPECT_EQ(DisplaySplash(nullptr, 1), 0);
    EXPECT_EQ(FindSplash(), w);
    // A second argument of 0 closes the splash and needs no module; closing again with none shown
    // still returns 1.
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);
    EXPECT_EQ(FindSplash(), nullptr);
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);
}

TEST(Splash, MessageBoxClosesItFirst) {
    ASSERT_EQ(DisplaySplash(GetModuleHandleW(nullptr), 1), 1);
    ASSERT_NE(FindSplash(), nullptr);
    // Starts as a non-null dummy, so the null check below passes only if the lookup after the box
    // really ran.
    HWND seen = (HWND)1;
    {
        OrvBoxRecorder boxes;
        DoMessageBox(L"box", MB_OK);
        seen = FindSplash();
    }
    EXPECT_EQ(seen, nullptr);
    // Closed by the box and forgotten: a new splash can be shown.
    EXPECT_EQ(DisplaySplash(GetModuleHandleW(nullptr), 1), 1);
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);
}

TEST(Splash, ClickClosesButStaysRecorded) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    ASSERT_EQ(DisplaySplash(self, 1), 1);
    HWND w = FindSplash();
    ASSERT_NE(w, nullptr);
    // SendMessageW returns only after the window procedure has handled the click, so the window
    // can be checked at once without pumping messages.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(IsWindow(w));
    // The record decides, not the window: a new splash is refused until a call with 0 clears it.
    EXPECT_EQ(DisplaySplash(self, 1), 0);  // still recorded
    EXPECT_EQ(FindSplash(), nullptr);
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);  // only forgets it
    ASSERT_EQ(DisplaySplash(self, 1), 1);
    w = FindSplash();
    SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);
}

TEST(Splash, ModuleWithoutTheBitmapGivesAnEmptyWindow) {
    // GetModuleHandleW adds no reference, so nothing is freed at the end.
    HMODULE orvutil = GetModuleHandleW(L"ORVUTIL.DLL");
    ASSERT_NE(orvutil, nullptr);
    ASSERT_EQ(DisplaySplash(orvutil, 1), 1);
    HWND w = FindSplash();
    ASSERT_NE(w, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    // A missing bitmap is no failure: the call returns 1 and the window exists at 0 x 0, so it
    // must still be closed.
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_EQ(DisplaySplash(nullptr, 0), 1);
}

}  // namespace
