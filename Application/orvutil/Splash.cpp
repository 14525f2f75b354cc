// Start-up picture: a borderless top-most window showing the bitmap
// "SPLASH_KDI" of the calling program.
#include "OrvUtilLocal.h"
#include <vector>

namespace {

const wchar_t kSplashClass[] = L"OrvSplashClass";
const wchar_t kSplashBitmap[] = L"SPLASH_KDI";

HWND g_splash;
HINSTANCE g_splashModule;

// Palette for a bitmap without a colour table: 3-3-2 bits of red, green, blue.
HPALETTE DefaultPalette() {
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = (LOGPALETTE*)mem.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        lp->palPalEntry[i].peRed = (BYTE)((i % 8) * 32);
        lp->palPalEntry[i].peGreen = (BYTE)(((i / 8) % 8) * 32);
        lp->palPalEntry[i].peBlue = (BYTE)((i / 64) * 64);
        lp->palPalEntry[i].peFlags = 0;
    }
    return CreatePalette(lp);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBITMAP bmp = (HBITMAP)LoadImageW(g_splashModule, kSplashBitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (bmp) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ oldBmp = SelectObject(mem, bmp);
        RGBQUAD colours[256];
        UINT n = GetDIBColorTable(mem, 0, 256, colours);
        HPALETTE pal;
        if (n > 0) {
            std::vector<BYTE> buf(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
            LOGPALETTE* lp = (LOGPALETTE*)buf.data();
            lp->palVersion = 0x300;
            lp->palNumEntries = (WORD)n;
            for (UINT i = 0; i < n; ++i) {
                lp->palPalEntry[i].peRed = colours[i].rgbRed;
                lp->palPalEntry[i].peGreen = colours[i].rgbGreen;
                lp->palPalEntry[i].peBlue = colours[i].rgbBlue;
                lp->palPalEntry[i].peFlags = 0;
            }
            pal = CreatePalette(lp);
        } else {
            pal = DefaultPalette();
        }
        HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
        BITMAP bm;
        GetObjectW(bmp, sizeof bm, &bm);
        RECT rc;
        GetClientRect(hwnd, &rc);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        SelectPalette(dc, oldPal, FALSE);
        DeleteObject(pal);
        SelectObject(mem, oldBmp);
        DeleteDC(mem);
        DeleteObject(bmp);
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
    HBITMAP bmp = (HBITMAP)LoadImageW(module, kSplashBitmap, IMAGE_BITMAP, 0, 0, 0);
    if (bmp) {
        BITMAP bm;
        if (GetObjectW(bmp, sizeof bm, &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
        DeleteObject(bmp);
    }
    g_splashModule = module;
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
