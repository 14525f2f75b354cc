// The designer's multi-font edit engine: construction, the shell it reports
// to, and the font table. Every character keeps the advance width it was
// measured with at printer resolution, so screen and print break lines at the
// same characters.
#include "EditEngine.h"
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <stdio.h>
#include <vector>

namespace {

// Keeps one memory DC for its whole life and selects each font into it before measuring. The
// engine must give back its fonts through DestroyFont before this object goes, since the
// destructor only puts the DC's first font back and deletes none.
class GdiEditMeasurer : public EditMeasurer {
public:
    // A null shell becomes the member quiet_, so shell_ can be used without a check. quiet_ is
    // declared before shell_ and therefore exists by then.
    explicit GdiEditMeasurer(ShellServices* shell) : shell_(shell ? shell : &quiet_), oldFont_(nullptr) {
        orv::WindowDC screen(nullptr);
        dc_.reset(CreateCompatibleDC(screen.get()));
    }
    ~GdiEditMeasurer() override {
        // Runs before the member dc_ is destroyed, so the DC is deleted holding its own font
        // again.
        if (oldFont_) SelectObject(dc_.get(), oldFont_);
    }
    // Leaves the new font selected in the DC, as the metrics and the face name are read from the
    // selection. On failure it returns null and does not touch *m.
    HFONT CreateFontFor(const EDIT_FONT& f, EditFontMetrics* m) override {
        LOGFONTW lf = {};
        // A negative height asks GDI for the character height; a positive one would be matched
        // against the cell height, internal leading included.
        lf.lfHeight = -shell_->PointsToDots((int)f.pointSize);
        lf.lfWeight = (f.style & 1) ? 700 : 0;
        lf.lfItalic = (f.style & 2) ? 1 : 0;
        lf.lfUnderline = (f.style & 4) ? 1 : 0;
        lf.lfCharSet = (BYTE)f.charSet;
        lf.lfPitchAndFamily = (BYTE)f.pitchFamily;
        // lf starts as zeros and at most 31 units are copied, so the name is terminated even when
        // f.face fills all its units.
        wcsncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&lf);
        if (!font) return nullptr;
        Select(font);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc_.get(), &tm);
        m->firstChar = tm.tmFirstChar;
        m->lastChar = tm.tmLastChar;
        m->ascent = tm.tmAscent;
        m->descent = tm.tmDescent;
        m->lineHeight = tm.tmHeight + tm.tmExternalLeading;
        memset(m->face, 0, sizeof m->face);
        // GDI may substitute another typeface for the one asked for; this reads the one it really
        // selected.
        GetTextFaceW(dc_.get(), 32, m->face);
        m->face[31] = 0;
        return font;
    }
    void DestroyFont(HFONT font) override {
        // GDI does not delete a font that is selected into a DC, so the first font is put back
        // beforehand.
        if (GetCurrentObject(dc_.get(), OBJ_FONT) == font) {
            SelectObject(dc_.get(), oldFont_);
        }
        DeleteObject(font);
    }
    // Needs first <= last and room in widths for last - first + 1 values, both ends included.
    void GetWidths(HFONT font, uint16_t first, uint16_t last, int32_t* widths) override {
        Select(font);
        std::vector<INT> w(last - first + 1, 0);
        if (!GetCharWidth32W(dc_.get(), first, last, w.data())) {
            // The counter is wider than 16 bits on purpose: with last at 0xFFFF a uint16_t would
            // wrap to 0 and the loop would not end.
            for (UINT c = first; c <= last; ++c) {
                SIZE sz = {};
                wchar_t ch = (wchar_t)c;
                GetTextExtentPoint32W(dc_.get(), &ch, 1, &sz);
                w[c - first] = sz.cx;
            }
        }
        for (size_t i = 0; i < w.size(); ++i) widths[i] = w[i];
    }

private:
    void Select(HFONT font) {
        HGDIOBJ old = SelectObject(dc_.get(), font);
        // Only the first selection returns the DC's original font; later ones return fonts of the
        // engine, which must not overwrite it.
        if (!oldFont_) oldFont_ = old;
    }
    QuietShell quiet_;
    ShellServices* shell_;
    orv::UniqueDC dc_;
    HGDIOBJ oldFont_;
};

}  // namespace

EditMeasurer* CreateGdiEditMeasurer(ShellServices* shell) { return new GdiEditMeasurer(shell); }

// ---------------------------------------------------------------- engine

EditEngine::EditEngine(EDIT_CREATE* create, ShellServices* shell, EditMeasurer* measurer)
    : shell_(shell ? shell : &quiet_),
      instance_(create->instance),
      parent_(create->parent),
      x_(create->x),
      y_(create->y),
      boxWidth_(create->width),
      boxHeight_(create->height),
      num_(create->numerator ? create->numerator : 1),
      den_(create->denominator ? create->denominator : 1),
      defaultFont_(create->font),
      first_(nullptr),
      caretLine_(nullptr),
      caretIndex_(0),
      caretX_(0),
      caretY_(0),
      widest_(0),
      desiredX_(0),
      caretHeight_(0),
      caretWidth_(0),
      undoOffset_(0),
      shrink_(1000),
      anchorChar_(0),
      anchorLine_(0),
      activeChar_(0),
      activeLine_(0),
      hasSelection_(false),
      noticeFlags_(0),
      overwrite_(false),
      caretSuppressed_(false),
      eraseNext_(false),
      loading_(true),
      wordWrap_(false),
      vCentre_(false),
      undoEnabled_(true),
      modified_(false),
      widthTable_(nullptr),
      widthSlot_(-1),
      currentSlot_(0),
      measurer_(measurer ? measurer : new GdiEditMeasurer(shell_)),
      ownMeasurer_(measurer == nullptr) {
    // A null handle marks a slot as free, so the table must be cleared before the first
    // FindOrAddFont searches it.
    memset(fonts_, 0, sizeof fonts_);
    defaultFont_.face[31] = 0;
    ShowStatusMode();
    if (parent_) OpenWindow(create);
    SelectFont(FindOrAddFont(defaultFont_, true));
    first_ = caretLine_ = NewLine(nullptr, (uint8_t)currentSlot_, EDIT_ALIGN_LEFT);
    ComputeLineMetrics(first_, false);
    // Without a window, loading_ is still set when the constructor ends.
    if (window_) {
        ScaleWindowDC();
        loading_ = false;
    }
}

EditEngine::~EditEngine() {
    window_.reset();  // before the text and fonts its messages would reach
    DeleteAllLines();
    // Releasing a slot calls the measurer, so this has to come before the measurer is deleted.
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) ReleaseSlot(s);
    free(widthTable_);
    if (ownMeasurer_) delete measurer_;
}

void EditEngine::LogInfo(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    ShellLogv(shell_, ShellLog::Info, format, args);
    va_end(args);
}

// ---------------------------------------------------------------- fonts

void EditEngine::ReleaseSlot(int slot) {
    if (fonts_[slot].handle) measurer_->DestroyFont(fonts_[slot].handle);
    memset(&fonts_[slot], 0, sizeof fonts_[slot]);
    // The slot may next hold another font; without this SelectFont would take the old font's
    // widths for the new one's.
    if (slot == widthSlot_) widthSlot_ = -1;
}

// Returns a matching slot, else fills a free one, else falls back to the current slot. Pass
// recount as false while fonts are added that no line uses yet, as LoadStored does: a recount
// would set them to 0 and let them be released.
int EditEngine::FindOrAddFont(const EDIT_FONT& f, bool recount) {
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
        FontEntry& e = fonts_[s];
        if (e.handle && wcsncmp(e.font.face, f.face, 32) == 0 && e.font.pointSize == f.pointSize &&
            e.font.style == f.style && (e.font.pitchFamily & 0xFF) == (f.pitchFamily & 0xFF) &&
            (e.font.charSet & 0xFF) == (f.charSet & 0xFF)) {
            // Keeps the slot from being released as unused before the caller has put it into a
            // line.
            e.useCount = 1;
            return s;
        }
    }
    int slot = -1;
    // The first pass looks for a free slot and, finding none, releases the unused ones; the second
    // looks again. With all 20 taken and only slot 7 at count 0, slot 7 is released and then
    // chosen.
    for (int pass = 0; pass < 2 && slot < 0; ++pass) {
        for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
            if (!fonts_[s].handle) {
                slot = s;
                break;
            }
        }
        if (slot >= 0 || pass == 1) break;
        if (recount) CountFontUse();
        for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
            // The current slot stays even when no line uses it, because it is the fallback result
            // and CharWidth reads its entry.
            if (fonts_[s].useCount == 0 && s != currentSlot_) ReleaseSlot(s);
        }
    }
    if (slot < 0) {
        LogInfo(L"Font table is full!\n");
        return currentSlot_;
    }
    EditFontMetrics m = {};
    // The font is made before the entry is written, so a failure leaves the slot free.
    HFONT handle = measurer_->CreateFontFor(f, &m);
    if (!handle) return currentSlot_;
    FontEntry& e = fonts_[slot];
    e.font = f;
    e.font.index = (uint32_t)slot;
    // One unit longer than a face, so a name of 32 units without a terminator still ends in zero.
    wchar_t requested[33] = {};
    wcsncpy(requested, f.face, 32);
    memset(e.font.face, 0, sizeof e.font.face);
    wcsncpy(e.font.face, m.face, 31);
    if (wcsncmp(requested, e.font.face, 32) != 0) {
        LogInfo(L"Typeface '%s' is not available, using '%s'\n", requested, e.font.face);
    }
    e.firstChar = m.firstChar;
    // Keeps the range from being reversed, so the count in SelectFont is at least 1.
    e.lastChar = m.lastChar < m.firstChar ? m.firstChar : m.lastChar;
    e.ascent = m.ascent;
    e.descent = m.descent;
    e.lineHeight = m.lineHeight;
    e.useCount = 1;
    e.handle = handle;
    return slot;
}

void EditEngine::SelectFont(int slot) {
    if (slot < 0 || slot >= EDIT_MAX_FONTS || !fonts_[slot].handle) return;
    currentSlot_ = slot;
    // A slot's font keeps its widths until the slot is released; fetching
    // the whole range again on every selection was most of a text's render.
    if (slot == widthSlot_ && widthTable_) return;
    widthSlot_ = -1;
    const FontEntry& e = fonts_[slot];
    // Both ends count: a range of 32 to 255 takes 224 entries.
    int count = e.lastChar - e.firstChar + 1;
    int32_t* table = (int32_t*)realloc(widthTable_, count * sizeof(int32_t));
    if (!table) return;
    widthTable_ = table;
    memset(widthTable_, 0, count * sizeof(int32_t));
    measurer_->GetWidths(e.handle, e.firstChar, e.lastChar, widthTable_);
    widthSlot_ = slot;
}

// Measures in the font last given to SelectFont, so callers select a character's slot first.
int EditEngine::CharWidth(wchar_t c) {
    const FontEntry& e = fonts_[currentSlot_];
    if (!widthTable_ || !e.handle) return 0;
    if (c < e.firstChar || c > e.lastChar) {
        // Characters outside the font's range take the blank's width.
        if (L' ' < e.firstChar || L' ' > e.lastChar) return 0;
        c = L' ';
    }
    // The table starts at firstChar: with a first character of 32, 'A' (65) is entry 33.
    return widthTable_[c - e.firstChar];
}

// Counts one use for each character and one for each line's own font, so an empty line keeps its
// font too. A line of three characters in slot 2, with lineFont 2, adds 4.
void EditEngine::CountFontUse() {
    int counts[EDIT_MAX_FONTS] = {};
    for (EditLine* l = first_; l; l = l->next) {
        if (l->lineFont < EDIT_MAX_FONTS) counts[l->lineFont]++;
        int n = l->GetLength();
        for (int i = 0; i < n; ++i)
            if (l->fonts[i] < EDIT_MAX_FONTS) counts[l->fonts[i]]++;
    }
    for (int s = 0; s < EDIT_MAX_FONTS; ++s)
        if (fonts_[s].handle) fonts_[s].useCount = counts[s];
}

// Turns an index that is out of range or names a free slot into the current slot, so
// SaveParagraphFormats can index the table with the result.
int EditEngine::SlotUsedOrCurrent(int slot) const {
    return (slot >= 0 && slot < EDIT_MAX_FONTS && fonts_[slot].handle) ? slot : currentSlot_;
}
