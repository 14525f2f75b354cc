// Bitmaps drawn with one colour left out (toolbar images, the credits).
#pragma once
#include <windows.h>

// Draws bitmap at x, y of dc; its pixels of the transparent colour leave the
// destination as it was.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent);
