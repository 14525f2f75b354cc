// A recording stand-in for ORVPRINT, for the API's own tests: it keeps the
// last print record and a copy of the label bitmap it was handed, and fails
// with a chosen code when asked to.
#pragma once
#include "orvapi42.h"

struct RecorderState {
    int calls;
    int failWith;  // 0: PrintOneLabel succeeds
    LabelPrintRecord last;
    int width, height;            // of the bitmap handed over
    int bitmapFree;               // it could be selected into a new context (no DC held it)
    unsigned char dots[1 << 20];  // 1 = black, rows top down, (width + 7) / 8 bytes each
};

// Exported by the recorder as "RecorderState".
typedef RecorderState*(ORVAPI42_API* RECORDER_STATE_PROC)(void);
