// The recording stand-in for ORVPRINT (RecPrint.h).
#include "RecPrint.h"
#include "OrvHandle.h"
#include "OrvMonoBitmap.h"

#include <cstring>
#include <vector>

namespace {
RecorderState g_state;

// The size is set to 0 first and filled in last, so 0 means that no dots were copied; dots may
// then still hold an earlier bitmap.
void CopyBitmap(HBITMAP bitmap) {
    BITMAP bm = {};
    g_state.width = g_state.height = 0;
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return;
    orv::UniqueDC probe(CreateCompatibleDC(nullptr));
    HGDIOBJ old = SelectObject(probe.get(), bitmap);
    g_state.bitmapFree = old != nullptr && old != HGDI_ERROR;
    // GetDIBits requires that the bitmap is not selected into a context.
    if (g_state.bitmapFree) SelectObject(probe.get(), old);
    const int w = bm.bmWidth, h = bm.bmHeight, stride = (w + 7) / 8;
    if ((size_t)stride * h > sizeof g_state.dots) return;
    orv::MonoDibInfo info = orv::MonoDibHeader(w, h, orv::RowOrder::TopDown);
    std::vector<uint8_t> rows((size_t)orv::MonoStride(w) * h);
    if (GetDIBits(probe.get(), bitmap, 0, h, rows.data(), info.get(), DIB_RGB_COLORS) != h) return;
    const bool oneIsWhite = info.OneIsWhite();
    // Clears the unused bits of a row's last byte: a width of 20 has 3 bytes and the mask 0xF0, a
    // width of 16 the mask 0xFF.
    const uint8_t lastMask = (uint8_t)(0xFF << ((8 - w % 8) % 8));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < stride; ++i) {
            uint8_t b = rows[(size_t)y * orv::MonoStride(w) + i];
            if (oneIsWhite) b = (uint8_t)~b;
            g_state.dots[(size_t)y * stride + i] = i == stride - 1 ? (uint8_t)(b & lastMask) : b;
        }
    g_state.width = w;
    g_state.height = h;
}
}  // namespace

extern "C" int ORVAPI42_API RecPrintOneLabel(LabelPrintRecord* record) {
    ++g_state.calls;
    // Copied before the error code is written, so the record is kept as the caller sent it, on
    // failure too.
    memcpy(&g_state.last, record, sizeof g_state.last);
    CopyBitmap((HBITMAP)(intptr_t)(int32_t)record->hBitmap);
    if (g_state.failWith) {
        record->nErrorCode = g_state.failWith;
        return 0;
    }
    return 1;
}

extern "C" RecorderState* ORVAPI42_API RecorderStateOf(void) { return &g_state; }
