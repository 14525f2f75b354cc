// The edit engine's stored forms: the editor buffer of a text object's stream
// (and the old 8-bit form it converts), and the paragraph formats.
#include "EditEngine.h"
#include "OrvHandle.h"
#include "OrvRecord.h"
#include <string.h>
#include <vector>

struct EditStoredLine {
    uint16_t continuation, lineFont, alignment;
    std::vector<wchar_t> chars;  // as stored, zeros included
    std::vector<uint8_t> fonts;  // font indexes of the writer
};

// A buffer as read: version, code page, font records (index = the slot of
// the engine that wrote it) and lines.
struct EditStoredBuffer {
    uint16_t version = 0, codePage = 0;
    std::vector<EDIT_FONT> fonts;
    std::vector<EditStoredLine> lines;
};

namespace {

const uint16_t kBufferVersion = 2;
// The longest line a buffer may hold (its text size in bytes fits 16 bits).
const uint16_t kMaxStoredLine = 32766;

bool ReadHeader(orv::RecordReader& r, EditStoredBuffer* b, uint16_t* fonts, uint16_t* lines) {
    return r.U16(&b->version) && r.U16(&b->codePage) && r.U16(fonts) && r.U16(lines);
}

bool ReadFontFields(orv::RecordReader& r, EDIT_FONT* f) {
    if (!r.U32(&f->charSet) || !r.U32(&f->pitchFamily) || !r.U32(&f->pointSize) || !r.U32(&f->style) ||
        !r.U32(&f->index))
        return false;
    f->pointSize = BoundedPointSize(f->pointSize);
    return true;
}

// A whole font record: the face (32 units, terminated) and its fields.
void WriteFont(orv::RecordWriter& w, const EDIT_FONT& f) {
    w.Utf16Field(f.face, 32);
    w.U32(f.charSet);
    w.U32(f.pitchFamily);
    w.U32(f.pointSize);
    w.U32(f.style);
    w.U32(f.index);
}

// The body of a buffer after its header. It comes from a file: every count
// and size must agree with the block, and nothing is taken from a block that
// does not. The older ANSI form holds faces and texts in the ANSI code page,
// and a line's text size equals its character count.
bool ReadBody(orv::RecordReader& r, uint16_t fontCount, uint16_t lineCount, bool ansi, EditStoredBuffer* b) {
    if (fontCount > EDIT_MAX_FONTS) return false;
    b->fonts.resize(fontCount);
    for (EDIT_FONT& f : b->fonts) {
        char face[33] = {};
        if (ansi ? !r.Bytes(face, 32) : !r.Utf16(f.face, 32)) return false;
        if (!ReadFontFields(r, &f)) return false;
        if (ansi) {
            memset(f.face, 0, sizeof f.face);
            MultiByteToWideChar(CP_ACP, 0, face, -1, f.face, 31);
        }
        f.face[31] = 0;
    }
    // Each line takes at least its 10-byte head.
    if (lineCount > r.Remaining() / 10) return false;
    b->lines.resize(lineCount);
    for (EditStoredLine& l : b->lines) {
        uint16_t bytes, n;
        if (!r.U16(&bytes) || !r.U16(&n) || !r.U16(&l.continuation) || !r.U16(&l.lineFont) || !r.U16(&l.alignment))
            return false;
        if (ansi ? bytes != n : (bytes != 2 * (size_t)n || n > kMaxStoredLine)) return false;
        l.chars.resize(n);
        l.fonts.resize(n);
        if (ansi) {
            std::vector<char> text(n);
            if (!r.Bytes(text.data(), n)) return false;
            for (size_t k = 0; k < n; ++k) {
                l.chars[k] = 0;
                MultiByteToWideChar(CP_ACP, 0, &text[k], 1, &l.chars[k], 1);
            }
        } else if (!r.Utf16(l.chars.data(), n)) {
            return false;
        }
        if (!r.Bytes(l.fonts.data(), n)) return false;
    }
    return true;
}

bool WriteBuffer(orv::RecordWriter& w, const EditStoredBuffer& b) {
    w.U16(b.version);
    w.U16(b.codePage);
    w.U16((uint16_t)b.fonts.size());
    w.U16((uint16_t)b.lines.size());
    for (const EDIT_FONT& f : b.fonts) WriteFont(w, f);
    for (const EditStoredLine& l : b.lines) {
        size_t n = l.chars.size();
        w.U16((uint16_t)(2 * n));
        w.U16((uint16_t)n);
        w.U16(l.continuation);
        w.U16(l.lineFont);
        w.U16(l.alignment);
        for (wchar_t c : l.chars) w.U16((uint16_t)c);
        w.Bytes(l.fonts.data(), n);
    }
    return !w.Overflowed();
}

}  // namespace

// ---------------------------------------------------------------- stored form

HGLOBAL EditEngine::GetBuffer() {
    CountFontUse();
    EditStoredBuffer b;
    b.version = kBufferVersion;
    b.codePage = (uint16_t)GetACP();
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
        if (!fonts_[s].handle || fonts_[s].useCount <= 0) continue;
        EDIT_FONT f = fonts_[s].font;
        f.index = (uint32_t)s;
        b.fonts.push_back(f);
    }
    // The block has 10 spare bytes and one spare byte per character, zero,
    // as it always had: stored text parts keep their size.
    size_t size = 18 + 84 * b.fonts.size();
    for (EditLine* l = first_; l; l = l->next) {
        int n = l->GetLength();
        EditStoredLine line = {(uint16_t)l->continuation, l->lineFont, (uint16_t)l->alignment,
                               std::vector<wchar_t>(l->chars, l->chars + n),
                               std::vector<uint8_t>(l->fonts, l->fonts + n)};
        b.lines.push_back(std::move(line));
        size += 10 + 4 * (size_t)n;
    }
    orv::UniqueGlobal h(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    orv::GlobalLockGuard<uint8_t> block(h.get());
    if (!block) return nullptr;
    orv::RecordWriter w(block.get(), size);
    if (!WriteBuffer(w, b)) return nullptr;
    return h.release();
}

bool EditEngine::PutBuffer(HGLOBAL buffer) {
    orv::GlobalLockGuard<const uint8_t> block(buffer);
    if (!block) return false;
    orv::RecordReader r(block.get(), block.size());
    EditStoredBuffer stored;
    uint16_t fontCount, lineCount;
    if (!ReadHeader(r, &stored, &fontCount, &lineCount) || stored.version != kBufferVersion) return false;
    if (!ReadBody(r, fontCount, lineCount, false, &stored)) {
        LogInfo(L"Damaged editor buffer refused in PutBuffer()!\n");
        return false;
    }
    if (stored.codePage != (uint16_t)GetACP()) LogInfo(L"Wrong code page in PutBuffer()!\n");
    LoadStored(stored);
    return true;
}

// Replaces the text by a buffer that was read whole.
void EditEngine::LoadStored(const EditStoredBuffer& stored) {
    loading_ = true;
    DeleteAllLines();
    CountFontUse();
    int map[256];
    for (int i = 0; i < 256; ++i) map[i] = -1;
    bool used[EDIT_MAX_FONTS] = {};
    int fallback = -1;
    for (const EDIT_FONT& f : stored.fonts) {
        int slot = FindOrAddFont(f, false);
        uint32_t old = f.index;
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
    if (stored.lines.empty()) {
        first_ = NewLine(nullptr, (uint8_t)(fonts_[0].handle ? 0 : fallback), EDIT_ALIGN_LEFT);
    } else {
        EditLine* last = nullptr;
        for (const EditStoredLine& s : stored.lines) {
            int n = (int)s.chars.size();
            uint32_t align = s.alignment;
            if (align != 1 && align != 2 && align != 4 && align != 8) align = EDIT_ALIGN_LEFT;
            EditLine* line = NewLine(last, (uint8_t)map[s.lineFont & 0xFF], align);
            if (!last) first_ = line;
            last = line;
            line->continuation = s.continuation ? 1 : 0;
            line->Reserve(n);
            for (int k = 0; k < n; ++k) {
                wchar_t c = s.chars[k];
                line->chars[k] = c ? c : L' ';
                line->fonts[k] = (uint8_t)map[s.fonts[k]];
            }
            line->Invalidate();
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
    loading_ = false;
    modified_ = true;
}

int EditEngine::PutBufferAnsi(HGLOBAL buffer, DWORD size) {
    orv::GlobalLockGuard<const uint8_t> block(buffer);
    if (!block) return 0;
    orv::RecordReader r(block.get(), size < block.size() ? size : block.size());
    EditStoredBuffer converted;
    uint16_t fontCount, lineCount;
    if (!ReadHeader(r, &converted, &fontCount, &lineCount)) return 0;
    if (converted.version != kBufferVersion) {
        LogInfo(L"Wrong editor version in PutBuffer()!\n");
        return 0;
    }
    if (converted.codePage != (uint16_t)GetACP()) LogInfo(L"Wrong code page in PutBuffer()!\n");
    if (!ReadBody(r, fontCount, lineCount, true, &converted)) {
        LogInfo(L"Damaged editor buffer refused in PutBuffer()!\n");
        return 0;
    }
    // The converted buffer is loaded as a stored one is, with its checks.
    orv::RecordWriter w;
    if (!WriteBuffer(w, converted)) return 0;
    orv::UniqueGlobal unicode(GlobalAlloc(GMEM_MOVEABLE, w.Size()));
    {
        orv::GlobalLockGuard<uint8_t> out(unicode.get());
        if (!out) return 0;
        memcpy(out.get(), w.Data(), w.Size());
    }
    return PutBuffer(unicode.get()) ? 1 : 0;
}

// ---------------------------------------------------------------- paragraph formats

// One record per paragraph (its first character's font and its alignment),
// then a zero record.
HGLOBAL EditEngine::SaveParagraphFormats() {
    const size_t size = (size_t)(GetParagraphLength(-1) + 1) * sizeof(EDIT_PARAFORMAT);
    orv::UniqueGlobal h(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    {
        orv::GlobalLockGuard<uint8_t> block(h.get());
        if (!block) return nullptr;
        orv::RecordWriter w(block.get(), size);
        for (EditLine* l = first_; l; l = l->next) {
            if (l->continuation) continue;
            int slot = l->GetLength() ? l->fonts[0] : l->lineFont;
            WriteFont(w, fonts_[SlotUsedOrCurrent(slot)].font);
            w.U32(l->alignment);
        }
        if (w.Overflowed()) return nullptr;
    }
    return h.release();
}

// Applies the records in order, one to each paragraph; the last record
// before a zero one (or the end) serves the paragraphs left over.
void EditEngine::RestoreParagraphFormats(HGLOBAL formats) {
    std::vector<EDIT_PARAFORMAT> p;
    {
        orv::GlobalLockGuard<const uint8_t> block(formats);
        if (!block) return;
        orv::RecordReader r(block.get(), block.size());
        p.resize(block.size() / sizeof(EDIT_PARAFORMAT));
        for (EDIT_PARAFORMAT& e : p)
            if (!r.Utf16(e.font.face, 32) || !ReadFontFields(r, &e.font) || !r.U32(&e.alignment)) return;
    }
    size_t entries = p.size();
    if (entries == 0 || p[0].font.pointSize == 0) return;
    size_t k = 0;
    EditLine* l = first_;
    while (l) {
        EDIT_FONT f = p[k].font;
        f.face[31] = 0;
        int slot = FindOrAddFont(f, true);
        uint32_t align = p[k].alignment;
        if (align != 1 && align != 2 && align != 4 && align != 8) align = EDIT_ALIGN_LEFT;
        do {
            int n = l->GetLength();
            for (int i = 0; i < n; ++i) l->fonts[i] = (uint8_t)slot;
            l->lineFont = (uint8_t)slot;
            l->alignment = align;
            RemeasureLine(l);
            l = l->next;
        } while (l && l->continuation);
        if (k + 1 < entries && p[k + 1].font.pointSize != 0) ++k;
    }
    Reformat();
}
