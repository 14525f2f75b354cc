// 1-bit bitmaps in a memory device context, and PBM output: shared by the
// bar-code tools and tests of both engine halves.
#pragma once
#include <windows.h>
#include <string>

struct MonoBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    unsigned char* bits = nullptr;  // top-down rows, bit set = white (palette 0 black, 1 white)
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

// A white bitmap of width x height dots selected into a memory context.
bool CreateMonoBitmap(int width, int height, MonoBitmap* out);
void DestroyMonoBitmap(MonoBitmap* bm);
bool MonoDark(const MonoBitmap& bm, int x, int y);
// Binary PBM (P4), 1 = dark.
bool WritePbm(const MonoBitmap& bm, const std::wstring& path);
