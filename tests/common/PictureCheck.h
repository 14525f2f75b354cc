// Pixels of a bitmap or of the screen, and what tells a drawn icon from a
// stand-in: a flat square with a digit on it has a few colours and a large
// area of one colour; a real icon is shaded and has neither.
#pragma once
#include <windows.h>

#include <set>
#include <vector>

namespace picture {

struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> rgb;  // row by row, top down
    COLORREF At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    Pixels Crop(int left, int top, int w, int h) const {
        Pixels p;
        p.width = w;
        p.height = h;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) p.rgb.push_back(At(x, y));
        return p;
    }
};

// Reads a rectangle of a DC as top-down RGB.
inline Pixels Grab(HDC source, int left, int top, int width, int height) {
    Pixels p;
    HDC dc = CreateCompatibleDC(source);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && dib) {
        HGDIOBJ old = SelectObject(dc, dib);
        BitBlt(dc, 0, 0, width, height, source, left, top, SRCCOPY);
        GdiFlush();
        p.width = width;
        p.height = height;
        const DWORD* px = static_cast<const DWORD*>(bits);
        for (int i = 0; i < width * height; ++i)
            p.rgb.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
        SelectObject(dc, old);
    }
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    return p;
}

inline Pixels Grab(HBITMAP bitmap) {
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    Pixels p = Grab(dc, 0, 0, bm.bmWidth, bm.bmHeight);
    SelectObject(dc, old);
    DeleteDC(dc);
    return p;
}

// What the screen shows in a rectangle of screen coordinates.
inline Pixels GrabScreen(const RECT& r) {
    HDC screen = GetDC(nullptr);
    Pixels p = Grab(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ReleaseDC(nullptr, screen);
    return p;
}

inline int DistinctColours(const Pixels& p, COLORREF background) {
    std::set<COLORREF> seen(p.rgb.begin(), p.rgb.end());
    seen.erase(background);
    return static_cast<int>(seen.size());
}

// The largest axis-aligned rectangle of one colour other than the background.
inline int LargestFlatArea(const Pixels& p, COLORREF background) {
    int best = 0;
    for (int y0 = 0; y0 < p.height; ++y0) {
        for (int x0 = 0; x0 < p.width; ++x0) {
            const COLORREF c = p.At(x0, y0);
            if (c == background) continue;
            int width = p.width - x0;
            for (int y = y0; y < p.height && width > 0; ++y) {
                int x = x0;
                while (x < x0 + width && p.At(x, y) == c) ++x;
                width = x - x0;
                if (width * (y - y0 + 1) > best) best = width * (y - y0 + 1);
            }
        }
    }
    return best;
}

// Shaded (at least a dozen colours) and without a flat area of a sixth of
// the picture.
inline bool LooksDrawn(const Pixels& p, COLORREF background) {
    return DistinctColours(p, background) >= 12 && LargestFlatArea(p, background) * 6 < p.width * p.height;
}

}  // namespace picture
