// Start-up picture: a borderless top-most window showing the bitmap
// "SPLASH_KDI" of the calling program.
#include "OrvUtilLocal.h"
#include <vector>

namespace {

// Shows a bitmap resource of the caller's module in a centred popup window. DisplaySplash
// registers the class, sizes the window from the bitmap and keeps the handle and the module in two
// globals. Painting goes through SplashProc, which loads the bitmap afresh from that module for
// each WM_PAINT. A click destroys the window but leaves its handle recorded, so a call with show 0
// has to come before the splash can be shown again.
const wchar_t kSplashClass[] = L"OrvSplashClass";
const wchar_t kSplashBitmap[] = L"SPLASH_KDI";

HWND g_splash;
HINSTANCE g_splashModule;

using UniquePalette = orv::UniqueGdi<HPALETTE>;

// The bitmap's own colour table (n entries), or for a bitmap without one
// 3-3-2 bits of red, green and blue.
UniquePalette MakePalette(const RGBQUAD* colours, UINT n) {
    const UINT entries = n > 0 ? n : 256;
    // LOGPALETTE already holds one entry, so 255 more make room for the largest case of 256.
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = (LOGPALETTE*)mem.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)entries;
    for (UINT i = 0; i < entries; ++i) {
        PALETTEENTRY& e = lp->palPalEntry[i];
        if (n > 0) {
            e.peRed = colours[i].rgbRed;
            e.peGreen = colours[i].rgbGreen;
            e.peBlue = colours[i].rgbBlue;
        } else {
            // The low three bits of the index give red, the next three green, the top two blue:
            // entry 77 becomes red 160, green 32, blue 64.
            e.peRed = (BYTE)((i % 8) * 32);
            e.peGreen = (BYTE)(((i / 8) % 8) * 32);
            e.peBlue = (BYTE)((i / 64) * 64);
        }
        e.peFlags = 0;
    }
    return UniquePalette(CreatePalette(lp));
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // LR_CREATEDIBSECTION keeps the bitmap's own colour table, which GetDIBColorTable reads below.
    orv::UniqueBitmap bmp((HBITMAP)LoadImageW(g_splashModule, kSplashBitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bmp) {
        orv::UniqueDC mem(CreateCompatibleDC(dc));
        orv::SelectGuard selected(mem.get(), bmp.get());
        RGBQUAD colours[256];
        UINT n = GetDIBColorTable(mem.get(), 0, 256, colours);
        UniquePalette pal = MakePalette(colours, n);
        HPALETTE oldPal = SelectPalette(dc, pal.get(), FALSE);
        RealizePalette(dc);
        BITMAP bm;
        GetObjectW(bmp.get(), sizeof bm, &bm);
        RECT rc;
        GetClientRect(hwnd, &rc);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // The old palette goes back before pal is destroyed, because a palette still selected into
        // a DC must not be deleted.
        SelectPalette(dc, oldPal, FALSE);
    }
    EndPaint(hwnd, &ps);
}

void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

LRESULT CALLBACK SplashProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: Paint(hwnd); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            DestroyWindow(hwnd);  // the handle stays recorded until show 0
            return 0;
        case WM_QUERYNEWPALETTE: Repaint(hwnd); return 1;
        case WM_PALETTECHANGED:
            // wp names the window that changed the palette. Answering our own change would realise
            // the palette again and start a loop.
            if ((HWND)wp == hwnd) return 0;
            Repaint(hwnd);
            return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A recorded handle may have been destroyed by a click and reused since.
bool IsOurSplash(HWND w) {
    if (!w || !IsWindow(w)) return false;
    wchar_t cls[64];
    return GetClassNameW(w, cls, 64) && lstrcmpiW(cls, kSplashClass) == 0 &&
           GetWindowLongPtrW(w, GWLP_WNDPROC) == (LONG_PTR)SplashProc;
}

}  // namespace

int ORVAPI DisplaySplash(HINSTANCE module, int show) {
    if (!show) {
        if (IsOurSplash(g_splash)) DestroyWindow(g_splash);
        g_splash = nullptr;
        return 1;
    }
    if (!module || g_splash) return 0;

    OrvLogDebug(L"Splash = %s\n", kSplashBitmap);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SplashProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kSplashClass;
    RegisterClassW(&wc);  // already registered: left as it is

    int width = 0, height = 0;
    orv::UniqueBitmap bmp((HBITMAP)LoadImageW(module, kSplashBitmap, IMAGE_BITMAP, 0, 0, 0));
    BITMAP bm;
    if (bmp && GetObjectW(bmp.get(), sizeof bm, &bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
    // Stored before the window exists, since UpdateWindow below already paints from this module.
    g_splashModule = module;
    // Without a bitmap both sizes stay 0. A 400 wide picture on a 1920 wide screen starts at 960 -
    // 200 = 760.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    HWND w = CreateWindowExW(0, kSplashClass, L"", WS_POPUP, x, y, width, height, nullptr, nullptr, module, nullptr);
    if (!w) return 0;
    g_splash = w;
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    return 1;
}
