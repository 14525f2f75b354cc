// The edit engine's stored form (the editor buffer of a text object's stream)
// and the old 8-bit form it converts.
#include "Orvedit.h"
#include <string.h>

namespace {

uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
void Wr16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

// ---------------------------------------------------------------- stored form

HGLOBAL EditEngine::GetBuffer() {
    CountFontUse();
    int fontCount = 0, lineCount = 0;
    size_t size = 18;
    for (int s = 0; s < EDIT_MAX_FONTS; ++s)
        if (fonts_[s].handle && fonts_[s].useCount > 0) ++fontCount;
    size += 84 * fontCount;
    for (EditLine* l = first_; l; l = l->next) {
        ++lineCount;
        size += 10 + 4 * (size_t)l->GetLength();
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h) return nullptr;
    uint8_t* p = (uint8_t*)GlobalLock(h);
    Wr16(p, 2);
    Wr16(p + 2, (uint16_t)GetACP());
    Wr16(p + 4, (uint16_t)fontCount);
    Wr16(p + 6, (uint16_t)lineCount);
    uint8_t* q = p + 8;
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
        if (!fonts_[s].handle || fonts_[s].useCount <= 0) continue;
        EDIT_FONT f = fonts_[s].font;
        f.index = (uint32_t)s;
        memcpy(q, &f, 84);
        q += 84;
    }
    for (EditLine* l = first_; l; l = l->next) {
        int n = l->GetLength();
        Wr16(q, (uint16_t)(2 * n));
        Wr16(q + 2, (uint16_t)n);
        Wr16(q + 4, (uint16_t)l->continuation);
        Wr16(q + 6, l->lineFont);
        Wr16(q + 8, (uint16_t)l->alignment);
        memcpy(q + 10, l->chars, 2 * n);
        memcpy(q + 10 + 2 * n, l->fonts, n);
        q += 10 + 3 * n;
    }
    GlobalUnlock(h);
    return h;
}

// A stored buffer comes from a file: every count and size must agree with the
// block before anything is changed.
bool EditEngine::ValidateBuffer(const uint8_t* p, size_t size) const {
    if (size < 8) return false;
    size_t fonts = Rd16(p + 4), lines = Rd16(p + 6);
    if (fonts > EDIT_MAX_FONTS) return false;
    size_t pos = 8 + 84 * fonts;
    if (pos > size) return false;
    for (size_t i = 0; i < lines; ++i) {
        if (pos + 10 > size) return false;
        size_t bytes = Rd16(p + pos), n = Rd16(p + pos + 2);
        if (bytes != 2 * n || n >= 32767) return false;
        pos += 10 + 3 * n;
        if (pos > size) return false;
    }
    return true;
}

bool EditEngine::PutBuffer(HGLOBAL buffer) {
    if (!buffer) return false;
    const uint8_t* p = (const uint8_t*)GlobalLock(buffer);
    if (!p) return false;
    size_t size = GlobalSize(buffer);
    if (size < 8 || Rd16(p) != 2) {
        GlobalUnlock(buffer);
        return false;
    }
    if (!ValidateBuffer(p, size)) {
        LogInfo(L"Damaged editor buffer refused in PutBuffer()!\n");
        GlobalUnlock(buffer);
        return false;
    }
    if (Rd16(p + 2) != (uint16_t)GetACP()) LogInfo(L"Wrong code page in PutBuffer()!\n");
    loading_ = true;
    DeleteAllLines();
    CountFontUse();
    int fontCount = Rd16(p + 4), lineCount = Rd16(p + 6);
    int map[256];
    for (int i = 0; i < 256; ++i) map[i] = -1;
    bool used[EDIT_MAX_FONTS] = {};
    int fallback = -1;
    const uint8_t* q = p + 8;
    for (int i = 0; i < fontCount; ++i, q += 84) {
        EDIT_FONT f;
        memcpy(&f, q, 84);
        f.face[31] = 0;
        int slot = FindOrAddFont(f, false);
        uint32_t old = Rd32(q + 80);
        if (old < 256 && map[old] < 0) map[old] = slot;
        used[slot] = true;
        if (fallback < 0) fallback = slot;
    }
    if (fallback < 0) {
        fallback = FindOrAddFont(defaultFont_, false);
        used[fallback] = true;
    }
    // Indexes that no font record names fall back to the buffer's first font.
    for (int i = 0; i < 256; ++i)
        if (map[i] < 0) map[i] = fallback;
    if (lineCount == 0) {
        first_ = NewLine(nullptr, (uint8_t)(fonts_[0].handle ? 0 : fallback), EDIT_ALIGN_LEFT);
    } else {
        EditLine* last = nullptr;
        for (int i = 0; i < lineCount; ++i) {
            int n = Rd16(q + 2);
            uint32_t align = Rd16(q + 8);
            if (align != 1 && align != 2 && align != 4 && align != 8) align = EDIT_ALIGN_LEFT;
            EditLine* line = NewLine(last, (uint8_t)map[Rd16(q + 6) & 0xFF], align);
            if (!last) first_ = line;
            last = line;
            line->continuation = Rd16(q + 4) ? 1 : 0;
            line->Reserve(n);
            for (int k = 0; k < n; ++k) {
                wchar_t c = (wchar_t)Rd16(q + 10 + 2 * k);
                line->chars[k] = c ? c : L' ';
                line->fonts[k] = (uint8_t)map[q[10 + 2 * n + k]];
            }
            line->Invalidate();
            q += 10 + 3 * n;
        }
        for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
            if (!used[s]) continue;
            SelectFont(s);
            for (EditLine* l = first_; l; l = l->next) {
                int n = l->GetLength();
                for (int k = 0; k < n; ++k)
                    if (l->fonts[k] == s) l->widths[k] = CharWidth(l->chars[k]);
                l->Invalidate();
            }
        }
    }
    first_->continuation = 0;
    caretLine_ = first_;
    caretIndex_ = 0;
    hasSelection_ = false;
    anchorChar_ = anchorLine_ = activeChar_ = activeLine_ = 0;
    RenumberLines();
    Reformat();
    GlobalUnlock(buffer);
    loading_ = false;
    modified_ = true;
    return true;
}

int EditEngine::PutBufferAnsi(HGLOBAL buffer, DWORD size) {
    if (!buffer) return 0;
    const uint8_t* p = (const uint8_t*)GlobalLock(buffer);
    if (!p) return 0;
    size_t have = GlobalSize(buffer);
    if (size > have) size = (DWORD)have;
    HGLOBAL out = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)size * 2 + 16);
    if (!out) {
        GlobalUnlock(buffer);
        return 0;
    }
    int result = 0;
    uint8_t* o = (uint8_t*)GlobalLock(out);
    if (size >= 8) {
        memcpy(o, p, 8);
        if (Rd16(p) != 2) {
            LogInfo(L"Wrong editor version in PutBuffer()!\n");
        } else {
            if (Rd16(p + 2) != (uint16_t)GetACP()) LogInfo(L"Wrong code page in PutBuffer()!\n");
            size_t fonts = Rd16(p + 4), lines = Rd16(p + 6), pos = 8, opos = 8;
            bool ok = fonts <= EDIT_MAX_FONTS && pos + 52 * fonts <= size;
            for (size_t i = 0; ok && i < fonts; ++i, pos += 52, opos += 84) {
                char face[33] = {};
                memcpy(face, p + pos, 32);
                wchar_t wide[32] = {};
                MultiByteToWideChar(CP_ACP, 0, face, -1, wide, 31);
                memcpy(o + opos, wide, 64);
                memcpy(o + opos + 64, p + pos + 32, 20);
            }
            for (size_t i = 0; ok && i < lines; ++i) {
                if (pos + 10 > size) {
                    ok = false;
                    break;
                }
                size_t bytes = Rd16(p + pos), n = Rd16(p + pos + 2);
                if (bytes != n || pos + 10 + 2 * n > size) {
                    ok = false;
                    break;
                }
                Wr16(o + opos, (uint16_t)(2 * n));
                memcpy(o + opos + 2, p + pos + 2, 8);
                for (size_t k = 0; k < n; ++k) {
                    char c = (char)p[pos + 10 + k];
                    wchar_t w = 0;
                    MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
                    Wr16(o + opos + 10 + 2 * k, (uint16_t)w);
                }
                memcpy(o + opos + 10 + 2 * n, p + pos + 10 + n, n);
                pos += 10 + 2 * n;
                opos += 10 + 3 * n;
            }
            GlobalUnlock(out);
            o = nullptr;
            if (ok)
                result = PutBuffer(out) ? 1 : 0;
            else
                LogInfo(L"Damaged editor buffer refused in PutBuffer()!\n");
        }
    }
    if (o) GlobalUnlock(out);
    GlobalFree(out);
    GlobalUnlock(buffer);
    return result;
}
