// ORVBC32.DLL: the bar-code module of the label printing API. A handle names
// a bar-code description; extents and drawings are in the caller's dots.
#include "BarSymbol.h"

#include <climits>

namespace {

// Handles live for one drawing call of the API; a few are plenty.
struct Slot {
    bool used;
    BarCodeDesc desc;
};
Slot g_slots[32];

const BarCodeDesc* Find(int handle) {
    if (handle < 0 || handle >= (int)(sizeof g_slots / sizeof g_slots[0]) || !g_slots[handle].used) return nullptr;
    return &g_slots[handle].desc;
}

bool Symbol(int handle, const char* data, bc32::Symbol* out) {
    const BarCodeDesc* d = Find(handle);
    return d && data && bc32::MakeSymbol(*d, data, out);
}

}  // namespace

extern "C" {

// -1: no description or one ORVBC32 refuses; -2: no free handle.
int ORVAPI42_API Bc32CreateBarCode(const BarCodeDesc* desc) {
    if (!desc || !bc32::DescValid(*desc)) return -1;
    for (int i = 0; i < (int)(sizeof g_slots / sizeof g_slots[0]); ++i) {
        if (g_slots[i].used) continue;
        g_slots[i].used = true;
        g_slots[i].desc = *desc;
        return i;
    }
    return -2;
}

void ORVAPI42_API Bc32DestroyBarCode(int handle) {
    if (Find(handle)) g_slots[handle].used = false;
}

int ORVAPI42_API Bc32GetBarCodeExtent(int handle, const char* data) {
    bc32::Symbol s;
    return Symbol(handle, data, &s) ? s.width : 0;
}

// The symbol's box is made white, then its bars black.
void ORVAPI42_API Bc32DrawBarCode(int handle, HDC dc, int x, int y, const char* data) {
    bc32::Symbol s;
    if (!dc || !Symbol(handle, data, &s)) return;
    if (x > INT_MAX - s.width || y > INT_MAX - s.height) return;  // off any context
    PatBlt(dc, x, y, s.width, s.height, WHITENESS);
    for (const bc32::Bar& b : s.bars) PatBlt(dc, x + b.x, y + b.y, b.width, b.height, BLACKNESS);
}

}  // extern "C"
