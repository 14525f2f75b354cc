// Bitmap conversions shared by the object kinds: device-dependent bitmap to
// packed DIB, and turns by quarter turns.
#pragma once
#include <windows.h>

// Packed DIB (header, colour table, rows) of the bitmap in fixed global
// memory that the caller frees; null on failure. BI_BITFIELDS is refused;
// a null palette means the default palette.
HGLOBAL DDBToDIB(HBITMAP bitmap, DWORD compression, HPALETTE palette);
// A new bitmap turned counter-clockwise by quarterTurns x 90 degrees; the
// given bitmap itself when quarterTurns is not 1, 2 or 3; null on failure.
// The given bitmap is neither changed nor released.
HBITMAP RotateBitmap(HBITMAP bitmap, int quarterTurns);
