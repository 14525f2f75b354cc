// The font a control draws with, and its metrics as the control's DC sees them.
#pragma once
#include <windows.h>
#include "OrvHandle.h"

// The given font, or the default GUI font for none.
inline HGDIOBJ FontOrDefault(HFONT font) { return font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT); }

inline TEXTMETRICW WindowFontMetrics(HWND window, HFONT font) {
    orv::WindowDC dc(window);
    orv::SelectGuard selected(dc.get(), FontOrDefault(font));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc.get(), &tm);
    return tm;
}
