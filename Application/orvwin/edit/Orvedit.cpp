// The designer's multi-font edit engine. Every character keeps the advance
// width it was measured with at printer resolution, so screen and print break
// lines at the same characters.
#include "Orvedit.h"
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Integer arithmetic drops the fraction: 10 points give 2030 / 72 = 28 dots, 12 points give 2436 /
// 72 = 33.
int DefaultPointsToDots(int points) { return points * 203 / 72; }

// Not null at any time, because SetEditPointsToDots puts the default back when it is given null.
// CreateFontFor can therefore call it without a test.
EditPointsToDots g_pointsToDots = DefaultPointsToDots;
// All hooks start out null, and each place that calls one tests it first, so the engine also runs
// with no shell attached.
EditShellHooks g_hooks = {};
// Shared by every engine window of the program.
bool g_buttonDown = false;
// Set by the first button press in an engine window and not cleared afterwards. The double-click
// handler acts only once it is set.
bool g_downHandled = false;
const wchar_t kEditorClass[] = L"ORV_Editor";

void LogInfo(const wchar_t* format, ...) {
    if (!g_hooks.logInfo) return;
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 511, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the 511 characters it may use, so the
    // last cell is set by hand.
    text[511] = 0;
    g_hooks.logInfo(text);
}

void SetStatus(int part, const wchar_t* text) {
    if (g_hooks.setStatusPart) g_hooks.setStatusPart(part, text);
}

// Turns a missing hook and a null result into an empty string, so the result can be handed
// straight to SetStatus.
const wchar_t* String(int id) {
    const wchar_t* s = g_hooks.loadString ? g_hooks.loadString(id) : nullptr;
    return s ? s : L"";
}

// Word movement stops where the kind changes. Only the plain space counts as blank; punctuation
// and all remaining characters that are not alphanumeric share KIND_OTHER.
enum CharKind { KIND_BLANK, KIND_ALNUM, KIND_OTHER };
CharKind Kind(wchar_t c) {
    if (c == L' ') return KIND_BLANK;
    return IsCharAlphaNumericW(c) ? KIND_ALNUM : KIND_OTHER;
}

// Reads bytewise, low byte first, so the address need not be aligned. Stored line records take 10
// + 3n bytes, so after a line with an odd character count the next record starts at an odd
// distance.
uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
// The top byte is cast to unsigned before the shift, since shifting a value of 128 or more by 24
// would run into the sign bit of an int.
uint32_t Rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
void Wr16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Measures with a memory DC of its own, which has no tie to any window's mapping, so one unit is
// one dot. The font used last stays selected in that DC; the DC's original font is remembered so
// that it can be put back before a font is deleted.
class GdiEditMeasurer : public EditMeasurer {
public:
    GdiEditMeasurer() : oldFont_(nullptr) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
    }
    ~GdiEditMeasurer() override {
        if (oldFont_) SelectObject(dc_, oldFont_);
        DeleteDC(dc_);
    }
    // Returns null and leaves m untouched if GDI gives no font. Otherwise the caller owns the
    // handle and gives it back through DestroyFont. The new font is left selected in the measuring
    // DC.
    HFONT CreateFontFor(const EDIT_FONT& f, EditFontMetrics* m) override {
        LOGFONTW lf = {};
        // A negative height asks GDI for the character height without internal leading, which is
        // what a point size means. With the default conversion 12 points become -33.
        lf.lfHeight = -g_pointsToDots((int)f.pointSize);
        lf.lfWeight = (f.style & 1) ? 700 : 0;
        lf.lfItalic = (f.style & 2) ? 1 : 0;
        lf.lfUnderline = (f.style & 4) ? 1 : 0;
        lf.lfCharSet = (BYTE)f.charSet;
        lf.lfPitchAndFamily = (BYTE)f.pitchFamily;
        // At most LF_FACESIZE - 1 characters are copied into a structure that was zeroed, so the
        // name stays terminated even when it is cut.
        wcsncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&lf);
        if (!font) return nullptr;
        Select(font);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc_, &tm);
        m->firstChar = tm.tmFirstChar;
        m->lastChar = tm.tmLastChar;
        m->ascent = tm.tmAscent;
        m->descent = tm.tmDescent;
        // This height includes the external leading and serves for the caret on an empty line and
        // for the height of a text without ink. Lines with characters get their height from ascent
        // and descent in ComputeLineMetrics.
        m->lineHeight = tm.tmHeight + tm.tmExternalLeading;
        memset(m->face, 0, sizeof m->face);
        // Asks for the face GDI really selected, which differs from the requested one when that is
        // not installed. FindOrAddFont compares the two and keeps this one.
        GetTextFaceW(dc_, 32, m->face);
        m->face[31] = 0;
        return font;
    }
    void DestroyFont(HFONT font) override {
        // GDI does not delete a font that is selected in a DC, so the original font goes back in
        // first.
        if (GetCurrentObject(dc_, OBJ_FONT) == font) {
            SelectObject(dc_, oldFont_);
        }
        DeleteObject(font);
    }
    // Fills last - first + 1 entries, so widths must have room for that many; entry 0 belongs to
    // the character first.
    void GetWidths(HFONT font, uint16_t first, uint16_t last, int32_t* widths) override {
        Select(font);
        std::vector<INT> w(last - first + 1, 0);
        // GetCharWidth32W can fail for a font; each character is then measured by itself as a
        // string of length one.
        if (!GetCharWidth32W(dc_, first, last, w.data())) {
            // The counter is wider than 16 bits on purpose: with last at 0xFFFF a 16-bit counter
            // would wrap to 0 and the loop would not end.
            for (UINT c = first; c <= last; ++c) {
                SIZE sz = {};
                wchar_t ch = (wchar_t)c;
                GetTextExtentPoint32W(dc_, &ch, 1, &sz);
                w[c - first] = sz.cx;
            }
        }
        for (size_t i = 0; i < w.size(); ++i) widths[i] = w[i];
    }

private:
    void Select(HFONT font) {
        HGDIOBJ old = SelectObject(dc_, font);
        // Only the first selection returns the DC's original font; later ones return fonts of the
        // engine, which must not be kept here.
        if (!oldFont_) oldFont_ = old;
    }
    HDC dc_;
    HGDIOBJ oldFont_;
};

// The window's extra bytes hold the engine pointer, which arrives as the create parameter with
// WM_CREATE. Messages sent before that, and those after the destructor has zeroed the pointer, go
// to DefWindowProcW.
LRESULT CALLBACK EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditEngine* engine = (EditEngine*)GetWindowLongPtrW(window, 0);
    if (!engine) {
        if (message == WM_CREATE) {
            CREATESTRUCTW* cs = (CREATESTRUCTW*)lParam;
            SetWindowLongPtrW(window, 0, (LONG_PTR)cs->lpCreateParams);
            engine = (EditEngine*)cs->lpCreateParams;
            if (engine) return engine->HandleMessage(window, message, wParam, lParam);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return engine->HandleMessage(window, message, wParam, lParam);
}

}  // namespace

void SetEditPointsToDots(EditPointsToDots fn) { g_pointsToDots = fn ? fn : DefaultPointsToDots; }
// The caller owns the result. An engine deletes only the measurer it made for itself, so one
// passed to its constructor has to outlive it.
EditMeasurer* CreateGdiEditMeasurer() { return new GdiEditMeasurer(); }
// The hooks are copied by value and apply to all engines of the program at once.
void SetEditShellHooks(const EditShellHooks& hooks) { g_hooks = hooks; }

// Returns a malloc'd copy that the caller releases with free. The return value and *out are the
// same block, so it is freed once. A null text gives an empty string, and a failed allocation
// gives null. Three characters are dropped and three become blanks, so "a", 0xB7, "b", 0xB6 turns
// into "a b".
wchar_t* StripEditorMarks(const wchar_t* text, wchar_t** out) {
    size_t n = text ? wcslen(text) : 0;
    wchar_t* copy = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    if (copy) {
        size_t j = 0;
        for (size_t i = 0; i < n; ++i) {
            wchar_t c = text[i];
            if (c == 0x1F || c == 0xAC || c == 0xB6) continue;
            if (c == 0xA0 || c == 0xB0 || c == 0xB7) c = L' ';
            copy[j++] = c;
        }
        copy[j] = 0;
    }
    if (out) *out = copy;
    return copy;
}

// ---------------------------------------------------------------- EditLine

EditLine::EditLine()
    : chars(nullptr),
      widths(nullptr),
      fonts(nullptr),
      lineFont(0),
      number(0),
      capacity(0),
      ascent(0),
      descent(0),
      height(0),
      xOffset(0),
      alignment(EDIT_ALIGN_LEFT),
      prev(nullptr),
      next(nullptr),
      continuation(0) {
    // Marks the cached lengths and widths as unknown before anything can ask for them.
    Invalidate();
    // Reserve adds one cell for the terminator itself, so this asks for exactly one step of
    // storage.
    Reserve(EDIT_LINE_STEP - 1);
}

// Frees only the arrays. Taking the line out of the list is the business of DeleteLine, or of
// DeleteAllLines when the whole list goes.
EditLine::~EditLine() {
    free(chars);
    free(widths);
    free(fonts);
}

// Makes room for count characters plus a terminating zero and rounds up to whole steps: a count
// equal to EDIT_LINE_STEP needs one cell more than a step and so gets two steps. The arrays only
// grow. On false the text is unchanged.
bool EditLine::Reserve(int count) {
    int need = count + 1;
    if (need <= capacity) return true;
    int cap = (need + EDIT_LINE_STEP - 1) / EDIT_LINE_STEP * EDIT_LINE_STEP;
    wchar_t* c = (wchar_t*)realloc(chars, cap * sizeof(wchar_t));
    if (!c) return false;
    // Each pointer is stored as soon as its realloc succeeds, because the old block is gone by
    // then. capacity changes last, so after a failure halfway every array is still at least as
    // large as capacity says.
    chars = c;
    int32_t* w = (int32_t*)realloc(widths, cap * sizeof(int32_t));
    if (!w) return false;
    widths = w;
    uint8_t* f = (uint8_t*)realloc(fonts, cap);
    if (!f) return false;
    fonts = f;
    // The added cells must be zero: GetLength finds the end of the text at the first zero
    // character.
    memset(chars + capacity, 0, (cap - capacity) * sizeof(wchar_t));
    memset(widths + capacity, 0, (cap - capacity) * sizeof(int32_t));
    memset(fonts + capacity, 0, cap - capacity);
    capacity = cap;
    return true;
}

// Must be called after any direct write to chars or widths. The getters otherwise go on answering
// from their cached values.
void EditLine::Invalidate() { cLength = cWidth = cFirstWord = cTrimmed = -1; }

// The text ends at the first zero character, so a zero cannot be part of it. PutBuffer and
// InsertBlock turn such characters into blanks for this reason.
int EditLine::GetLength() {
    if (cLength < 0) {
        int n = 0;
        while (n < capacity && chars[n]) ++n;
        cLength = n;
    }
    return cLength;
}

int EditLine::GetWidth() {
    if (cWidth < 0) cWidth = WidthBefore(GetLength());
    return cWidth;
}

// Leaves out trailing blanks, so that blanks typed at the end of a line may hang over the margin
// without forcing a break. A line made only of blanks has trimmed width 0.
int EditLine::GetTrimmedWidth() {
    if (cTrimmed < 0) {
        int n = GetLength();
        while (n > 0 && chars[n - 1] == L' ') --n;
        cTrimmed = WidthBefore(n);
    }
    return cTrimmed;
}

// Width up to the first blank: 0 when the line begins with a blank, the full width when it has
// none. Rewrap uses it to see whether the word would fit on the line above.
int EditLine::GetFirstWordWidth() {
    if (cFirstWord < 0) {
        int n = GetLength(), i = 0;
        while (i < n && chars[i] != L' ') ++i;
        cFirstWord = WidthBefore(i);
    }
    return cFirstWord;
}

// Sum of the advance widths left of index, which is also the x position of a caret at that index.
// Widths 5, 7, 6 and index 2 give 12.
int EditLine::WidthBefore(int index) {
    int sum = 0;
    for (int i = 0; i < index && i < capacity; ++i) sum += widths[i];
    return sum;
}

// ---------------------------------------------------------------- engine

EditEngine::EditEngine(EDIT_CREATE* create, EditMeasurer* measurer)
    : instance_(create->instance),
      parent_(create->parent),
      window_(nullptr),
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
      currentSlot_(0),
      undo_(nullptr),
      measurer_(measurer ? measurer : new GdiEditMeasurer()),
      ownMeasurer_(measurer == nullptr) {
    // A null handle marks a free slot in the font table, so zeroing the table makes all slots
    // free.
    memset(fonts_, 0, sizeof fonts_);
    defaultFont_.face[31] = 0;
    ShowStatusMode();
    // Without a parent the engine has no window: it can still format, measure and render to a
    // given DC, while everything that needs window_ returns early.
    if (parent_) {
        WNDCLASSW wc = {};
        // CS_OWNDC matters beyond speed: the mapping set on the window's DC survives ReleaseDC, so
        // MousePoint and the caret work in the engine's own units between paints.
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
        wc.lpfnWndProc = EditWndProc;
        wc.cbWndExtra = sizeof(void*);
        wc.hInstance = instance_;
        wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_IBEAM);
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = kEditorClass;
        // The result is not looked at. For a second engine the class exists already and the call
        // simply fails.
        RegisterClassW(&wc);
        // Text gets 4 units less than the window is wide. SetViewSize takes off the same 4, so the
        // two must be changed together.
        boxWidth_ = create->width - 4;
        // num_ / den_ turns engine units into pixels: a width of 400 at 1/2 gives a window of 200
        // pixels. The engine itself is the create parameter, from which EditWndProc gets it during
        // this call.
        window_ = CreateWindowExW(0, kEditorClass, nullptr, WS_CHILD | WS_CLIPSIBLINGS, x_, y_,
                                  MulDiv(create->width, num_, den_), MulDiv(create->height, num_, den_), parent_,
                                  nullptr, instance_, this);
        create->window = window_;
    }
    // A font has to be selected before the first line is made, because the line takes the current
    // slot as its own.
    SelectFont(FindOrAddFont(defaultFont_, true));
    first_ = caretLine_ = NewLine(nullptr, (uint8_t)currentSlot_, EDIT_ALIGN_LEFT);
    ComputeLineMetrics(first_, false);
    if (window_) {
        HDC dc = GetDC(window_);
        // Gives the window's DC the unshrunk mapping, box units onto scaled pixels, so that mouse
        // positions can be converted before the first paint. Render sets its own mapping later.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, boxWidth_, boxHeight_, nullptr);
        SetViewportExtEx(dc, MulDiv(boxWidth_, num_, den_), MulDiv(boxHeight_, num_, den_), nullptr);
        ReleaseDC(window_, dc);
        // Painting stays off until the text has its first line. An engine without a window keeps
        // loading_ set.
        loading_ = false;
    }
}

EditEngine::~EditEngine() {
    if (window_) {
        HWND w = window_;
        // window_ and the stored pointer are cleared before DestroyWindow, because that call sends
        // messages at once. They then end in DefWindowProcW and not in an engine that is half torn
        // down.
        window_ = nullptr;
        SetWindowLongPtrW(w, 0, 0);
        DestroyWindow(w);
    }
    DeleteAllLines();
    // Fonts go back to the measurer that made them, so the slots are released before the measurer
    // is deleted.
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) ReleaseSlot(s);
    free(widthTable_);
    if (undo_) GlobalFree(undo_);
    if (ownMeasurer_) delete measurer_;
}

// ---------------------------------------------------------------- fonts

void EditEngine::ReleaseSlot(int slot) {
    if (fonts_[slot].handle) measurer_->DestroyFont(fonts_[slot].handle);
    memset(&fonts_[slot], 0, sizeof fonts_[slot]);
}

// Returns a slot holding the font, adding it if needed, and falls back on the current slot when
// the table is full or no font can be made. Pass recount as false while fonts have been added that
// no character uses yet; a recount would set their use to 0 and let them be released.
int EditEngine::FindOrAddFont(const EDIT_FONT& f, bool recount) {
    for (int s = 0; s < EDIT_MAX_FONTS; ++s) {
        FontEntry& e = fonts_[s];
        // Pitch and character set are compared by their low byte only, since CreateFontFor passes
        // just that byte to GDI.
        if (e.handle && wcsncmp(e.font.face, f.face, 32) == 0 && e.font.pointSize == f.pointSize &&
            e.font.style == f.style && (e.font.pitchFamily & 0xFF) == (f.pitchFamily & 0xFF) &&
            (e.font.charSet & 0xFF) == (f.charSet & 0xFF)) {
            // Protects the match until characters refer to it: a later call without recount
            // releases slots whose count is 0.
            e.useCount = 1;
            return s;
        }
    }
    int slot = -1;
    // The first pass looks for a free slot. If there is none, unused slots are released and the
    // second pass looks once more.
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
            // The current slot is kept even when no character uses it, because widthTable_ belongs
            // to it and the next typed character will take it.
            if (fonts_[s].useCount == 0 && s != currentSlot_) ReleaseSlot(s);
        }
    }
    if (slot < 0) {
        LogInfo(L"Font table is full!\n");
        return currentSlot_;
    }
    EditFontMetrics m = {};
    HFONT handle = measurer_->CreateFontFor(f, &m);
    if (!handle) return currentSlot_;
    FontEntry& e = fonts_[slot];
    e.font = f;
    e.font.index = (uint32_t)slot;
    wchar_t requested[33] = {};
    wcsncpy(requested, f.face, 32);
    memset(e.font.face, 0, sizeof e.font.face);
    // The slot records the face GDI delivered, so GetBuffer and GetCharFormat report what is
    // really on screen.
    wcsncpy(e.font.face, m.face, 31);
    if (wcsncmp(requested, e.font.face, 32) != 0) {
        LogInfo(L"Typeface '%s' is not available, using '%s'\n", requested, e.font.face);
    }
    e.firstChar = m.firstChar;
    // Keeps the range at one character or more, so that the width table made in SelectFont is not
    // empty.
    e.lastChar = m.lastChar < m.firstChar ? m.firstChar : m.lastChar;
    e.ascent = m.ascent;
    e.descent = m.descent;
    e.lineHeight = m.lineHeight;
    e.useCount = 1;
    e.handle = handle;
    return slot;
}

// Makes a slot current and loads its widths. CharWidth knows only the current slot, so code that
// measures for another font selects it first and puts the old one back if it matters. A slot
// without a font is ignored and the old selection stays.
void EditEngine::SelectFont(int slot) {
    if (slot < 0 || slot >= EDIT_MAX_FONTS || !fonts_[slot].handle) return;
    currentSlot_ = slot;
    const FontEntry& e = fonts_[slot];
    // Both ends are included: a font covering 32 to 255 needs 224 entries.
    int count = e.lastChar - e.firstChar + 1;
    int32_t* table = (int32_t*)realloc(widthTable_, count * sizeof(int32_t));
    if (!table) return;
    widthTable_ = table;
    memset(widthTable_, 0, count * sizeof(int32_t));
    measurer_->GetWidths(e.handle, e.firstChar, e.lastChar, widthTable_);
}

// The table begins at firstChar: in a font that starts at 32 the letter A (65) is entry 33. The
// result is 0 if the character and the blank both lie outside the font.
int EditEngine::CharWidth(wchar_t c) {
    const FontEntry& e = fonts_[currentSlot_];
    if (!widthTable_ || !e.handle) return 0;
    if (c < e.firstChar || c > e.lastChar) {
        // Characters outside the font's range take the blank's width.
        if (L' ' < e.firstChar || L' ' > e.lastChar) return 0;
        c = L' ';
    }
    return widthTable_[c - e.firstChar];
}

void EditEngine::CountFontUse() {
    int counts[EDIT_MAX_FONTS] = {};
    for (EditLine* l = first_; l; l = l->next) {
        // The line's own font counts as well, so the font of an empty line is not released as
        // unused.
        if (l->lineFont < EDIT_MAX_FONTS) counts[l->lineFont]++;
        int n = l->GetLength();
        for (int i = 0; i < n; ++i)
            if (l->fonts[i] < EDIT_MAX_FONTS) counts[l->fonts[i]]++;
    }
    for (int s = 0; s < EDIT_MAX_FONTS; ++s)
        if (fonts_[s].handle) fonts_[s].useCount = counts[s];
}

// Used wherever a stored index leads to a font, so that an index whose slot is empty still reaches
// a usable entry: the current font.
int EditEngine::SlotUsedOrCurrent(int slot) const {
    return (slot >= 0 && slot < EDIT_MAX_FONTS && fonts_[slot].handle) ? slot : currentSlot_;
}

// ---------------------------------------------------------------- lines

EditLine* EditEngine::NewLine(EditLine* after, uint8_t lineFont, uint32_t alignment) {
    // Links a new empty line behind after, or at the head of the list when after is null. It sets
    // neither number nor height; the caller runs RenumberLines and ComputeLineMetrics, or a full
    // Reformat.
    EditLine* line = new EditLine();
    line->lineFont = lineFont;
    line->alignment = alignment;
    if (after) {
        line->prev = after;
        line->next = after->next;
        if (after->next) after->next->prev = line;
        after->next = line;
    } else {
        line->next = first_;
        if (first_) first_->prev = line;
        first_ = line;
    }
    return line;
}

void EditEngine::DeleteLine(EditLine* line) {
    if (line->prev)
        line->prev->next = line->next;
    else
        first_ = line->next;
    if (line->next) line->next->prev = line->prev;
    // Only the line is moved here, not caretIndex_. A caller that cares about the caret moves it
    // beforehand, as JoinLines does.
    if (caretLine_ == line) caretLine_ = line->prev ? line->prev : line->next;
    delete line;
}

// Leaves no line at all, while most methods rely on first_ and caretLine_. Each caller that goes
// on working makes a new line straight away.
void EditEngine::DeleteAllLines() {
    while (first_) {
        EditLine* next = first_->next;
        delete first_;
        first_ = next;
    }
    caretLine_ = nullptr;
}

EditLine* EditEngine::LastLine() const {
    EditLine* l = first_;
    while (l && l->next) l = l->next;
    return l;
}

// Line numbers are what the selection is stored in, so this depends on RenumberLines having run
// after the last split or join.
EditLine* EditEngine::LineByNumber(int n) const {
    for (EditLine* l = first_; l; l = l->next)
        if (l->number == n) return l;
    return nullptr;
}

int EditEngine::LineCount() const {
    int n = 0;
    for (EditLine* l = first_; l; l = l->next) ++n;
    return n;
}

// Walks back over lines made by wrapping. A paragraph is one line with continuation 0 and the
// continuation lines that follow it.
EditLine* EditEngine::ParagraphStart(EditLine* line) const {
    while (line->continuation && line->prev) line = line->prev;
    return line;
}

void EditEngine::RenumberLines() {
    int n = 0;
    for (EditLine* l = first_; l; l = l->next) l->number = n++;
}

// Offsets count characters only, not line or paragraph breaks. Rewrapping does not change them,
// which is why the caret and the selection are carried over a reformat in this form.
int EditEngine::OffsetOf(EditLine* line, int index) const {
    int offset = 0;
    for (EditLine* l = first_; l && l != line; l = l->next) offset += l->GetLength();
    return offset + index;
}

void EditEngine::LocateOffset(int p, EditLine** line, int* index) const {
    EditLine* l = first_;
    while (p > l->GetLength() && l->next) {
        p -= l->GetLength();
        l = l->next;
    }
    *line = l;
    *index = p <= 0 ? 0 : (p > l->GetLength() ? l->GetLength() : p);
}

// Takes the largest ascent and the largest descent separately, since all fonts of a line share one
// baseline: fonts of 20/5 and 18/8 give 20 + 8 + 1 = 29. With wholeParagraph it goes on through
// the following continuation lines, so pass the paragraph's first line to cover all of it.
void EditEngine::ComputeLineMetrics(EditLine* line, bool wholeParagraph) {
    do {
        int n = line->GetLength();
        int asc = 0, desc = 0;
        if (n > 0) {
            // The line remembers its first character's font, so that it keeps a sensible font and
            // height after its last character is deleted.
            line->lineFont = line->fonts[0];
            for (int i = 0; i < n; ++i) {
                const FontEntry& e = fonts_[SlotUsedOrCurrent(line->fonts[i])];
                if (e.ascent > asc) asc = e.ascent;
                if (e.descent > desc) desc = e.descent;
            }
        } else {
            const FontEntry& e = fonts_[SlotUsedOrCurrent(line->lineFont)];
            asc = e.ascent > 0 ? e.ascent : 0;
            desc = e.descent > 0 ? e.descent : 0;
        }
        line->ascent = asc;
        line->descent = desc;
        line->height = asc + desc + 1;
        if (!wholeParagraph) break;
        line = line->next;
    } while (line && line->continuation);
}

// Works font by font, not character by character, because every SelectFont reloads a whole width
// table. At the first character of each slot all characters with that slot are measured; done[]
// stops the slot from being handled again.
void EditEngine::RemeasureLine(EditLine* line) {
    line->Invalidate();
    int keep = currentSlot_;
    int n = line->GetLength();
    bool done[EDIT_MAX_FONTS] = {};
    for (int i = 0; i < n; ++i) {
        int slot = line->fonts[i];
        if (slot >= EDIT_MAX_FONTS || done[slot]) continue;
        done[slot] = true;
        SelectFont(slot);
        for (int j = i; j < n; ++j)
            if (line->fonts[j] == slot) line->widths[j] = CharWidth(line->chars[j]);
    }
    // Measuring changed the current slot, which is also the font for typing, so it is put back.
    SelectFont(keep);
    line->Invalidate();
}

// Moves everything from index on into a new line behind this one. Splitting "hello world" at 6
// gives "hello " and "world". The new line starts as a paragraph of its own; Rewrap marks it as a
// continuation when the break is only a wrap. Heights are not computed unless reformat is true.
EditLine* EditEngine::SplitLine(EditLine* line, int index, bool reformat) {
    int len = line->GetLength();
    if (index > len) index = len;
    if (index < 0) index = 0;
    EditLine* n = NewLine(line, (uint8_t)currentSlot_, line->alignment);
    n->Reserve(line->capacity - 1);
    int count = len - index;
    memcpy(n->chars, line->chars + index, count * sizeof(wchar_t));
    memcpy(n->widths, line->widths + index, count * sizeof(int32_t));
    memcpy(n->fonts, line->fonts + index, count);
    // The moved characters must be zeroed, since the first zero is what ends the shortened line.
    memset(line->chars + index, 0, count * sizeof(wchar_t));
    memset(line->widths + index, 0, count * sizeof(int32_t));
    memset(line->fonts + index, 0, count);
    n->continuation = 0;
    line->Invalidate();
    n->Invalidate();
    // A caret exactly at the split goes along to the new line. Split at 6 with the caret at 8, it
    // lands on index 2.
    if (caretLine_ == line && caretIndex_ >= index) {
        caretLine_ = n;
        caretIndex_ -= index;
    }
    RenumberLines();
    if (reformat) Reformat();
    return n;
}

// Appends next to line and deletes next; nothing happens unless next directly follows. The widths
// move with their characters, so nothing is measured again, but the height of the joined line is
// left to the caller.
void EditEngine::JoinLines(EditLine* line, EditLine* next, bool rewrap) {
    if (!next || line->next != next) return;
    int a = line->GetLength(), b = next->GetLength();
    if (!line->Reserve(a + b)) return;
    memcpy(line->chars + a, next->chars, b * sizeof(wchar_t));
    memcpy(line->widths + a, next->widths, b * sizeof(int32_t));
    memcpy(line->fonts + a, next->fonts, b);
    line->chars[a + b] = 0;
    // Has to happen before DeleteLine, which would move the caret to the line but leave its index
    // as it was.
    if (caretLine_ == next) {
        caretLine_ = line;
        caretIndex_ += a;
    }
    DeleteLine(next);
    line->Invalidate();
    RenumberLines();
    if (rewrap) Rewrap(line);
}

// Breaks one paragraph anew from line onwards: first its following continuation lines are joined
// to it, then pieces that fit are split off. Line heights are not updated, so callers run
// ComputeLineMetrics or Reformat afterwards.
void EditEngine::Rewrap(EditLine* line) {
    if (!wordWrap_) return;
    int W = boxWidth_;
    // After a deletion the first word may fit on the line above, and breaking then starts there.
    // At a box width of 100 with 90 above, a word of 8 starts over from the previous line (98), a
    // word of 15 does not (105).
    if (line->continuation && line->prev && line->prev->GetWidth() + line->GetFirstWordWidth() < W) {
        Rewrap(line->prev);
        return;
    }
    while (line->next && line->next->continuation) JoinLines(line, line->next, false);
    for (;;) {
        if (line->GetTrimmedWidth() < W) break;
        int n = line->GetLength(), sum = 0, overflow = -1;
        for (int i = 0; i < n; ++i) {
            sum += line->widths[i];
            // Blanks beyond the margin do not count as overflow; only a visible character forces a
            // break.
            if (sum >= W && line->chars[i] != L' ') {
                overflow = i;
                break;
            }
        }
        // Overflow at index 0 means a single character is wider than the box. It stays where it
        // is, as a split there would yield empty lines without end.
        if (overflow <= 0) break;
        int brk = -1;
        // Looks back for the last blank before the overflow and breaks behind it. With characters
        // 10 wide and a box of 50, "abc defg" reaches 50 at index 4, the blank is at 3, so the
        // lines become "abc " and "defg".
        for (int j = overflow - 1; j >= 1; --j) {
            if (line->chars[j] == L' ') {
                brk = j + 1;
                break;
            }
        }
        // A word longer than the whole line has no blank to break at and is cut at the character
        // that overflows.
        if (brk < 0) brk = overflow;
        EditLine* rest = SplitLine(line, brk, false);
        // SplitLine makes a paragraph start; without this mark the wrap would turn into a real
        // paragraph end and would not be undone by the next Rewrap.
        rest->continuation = 1;
        line = rest;
    }
    RenumberLines();
    // Joins and splits carried the caret along by line and index, so its x and y are derived
    // again. No pull-back here, since the new pieces still have height 0.
    if (caretLine_) {
        if (caretIndex_ > caretLine_->GetLength()) caretIndex_ = caretLine_->GetLength();
        caretX_ = caretLine_->WidthBefore(caretIndex_);
        UpdateCaretLine(false);
    }
}

// Brings the whole layout up to date: line breaks, heights, numbers and caret. To be called after
// any change to text, fonts, box or wrapping; code that makes several changes does it once at the
// end. The list may still be empty when the window receives its first size from within
// CreateWindowExW.
void EditEngine::Reformat() {
    if (!first_) return;
    // The first line has nothing to continue. Deleting or joining lines can leave the mark behind,
    // so it is cleared each time.
    first_->continuation = 0;
    EditLine* line = first_;
    while (line) {
        // Without wrapping each paragraph is a single line, so all continuation lines are joined
        // back.
        if (!wordWrap_) {
            while (line->next && line->next->continuation) JoinLines(line, line->next, false);
            ComputeLineMetrics(line, false);
        } else {
            Rewrap(line);
            ComputeLineMetrics(line, true);
        }
        // Rewrap has just handled the whole paragraph, so the loop goes on at the next line that
        // starts one.
        EditLine* next = line->next;
        while (next && next->continuation) next = next->next;
        line = next;
    }
    for (EditLine* l = first_; l; l = l->next) l->Invalidate();
    RenumberLines();
    if (!caretLine_) caretLine_ = first_;
    if (caretIndex_ > caretLine_->GetLength()) caretIndex_ = caretLine_->GetLength();
    if (caretIndex_ < 0) caretIndex_ = 0;
    caretX_ = caretLine_->WidthBefore(caretIndex_);
    // Heights are final now, so a caret that ended up below the box may be pulled back into it.
    UpdateCaretLine(true);
    eraseNext_ = true;
    Repaint();
}

// ---------------------------------------------------------------- stored form

HGLOBAL EditEngine::GetBuffer() {
    CountFontUse();
    int fontCount = 0, lineCount = 0;
    // Allocates a little more than is written. One font and one line of five characters take 8 +
    // 84 + 10 + 15 = 117 bytes, while 18 + 84 + 10 + 20 = 132 are reserved.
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
        // The characters refer to fonts by slot number, so each record carries its slot. Free and
        // unused slots are left out, so the position of a record is not its number.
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
    // Walks the records without changing anything, and tests each record's header before reading
    // it. A line of 5 characters must say 10 bytes and 5 characters and takes 25 bytes in all.
    // Bytes after the last line are allowed, as GetBuffer allocates more than it fills.
    if (size < 8) return false;
    size_t fonts = Rd16(p + 4), lines = Rd16(p + 6);
    if (fonts > EDIT_MAX_FONTS) return false;
    size_t pos = 8 + 84 * fonts;
    if (pos > size) return false;
    for (size_t i = 0; i < lines; ++i) {
        if (pos + 10 > size) return false;
        size_t bytes = Rd16(p + pos), n = Rd16(p + pos + 2);
        // Below 32767 characters the doubled byte count still fits its 16-bit field.
        if (bytes != 2 * n || n >= 32767) return false;
        pos += 10 + 3 * n;
        if (pos > size) return false;
    }
    return true;
}

bool EditEngine::PutBuffer(HGLOBAL buffer) {
    // Replaces the whole text by a stored one. Until the checks have passed nothing is changed, so
    // false means the old text is intact. The caller keeps ownership of the buffer.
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
    // Only logged: the characters in this form are 16 bits wide and load without any conversion.
    if (Rd16(p + 2) != (uint16_t)GetACP()) LogInfo(L"Wrong code page in PutBuffer()!\n");
    // Keeps WM_PAINT from rendering while the lines are being rebuilt.
    loading_ = true;
    DeleteAllLines();
    // With all lines gone every count becomes 0, so the old fonts may give way when the table is
    // full. Fonts added below get a count of 1, and the calls without recount leave them in place.
    CountFontUse();
    int fontCount = Rd16(p + 4), lineCount = Rd16(p + 6);
    // Translates a font index of the buffer into a slot of this engine's table; the same font may
    // sit at a different number here.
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
        // If two records carry the same index, the first one counts. Indexes of 256 and more
        // cannot be reached, since a character stores its font in one byte.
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
    // An empty text still needs one line, because caretLine_ is dereferenced throughout.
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
                // A zero character would end the line early and lose the rest, so it becomes a
                // blank.
                line->chars[k] = c ? c : L' ';
                line->fonts[k] = (uint8_t)map[q[10 + 2 * n + k]];
            }
            line->Invalidate();
            q += 10 + 3 * n;
        }
        // Widths are not part of the stored form. They are measured slot by slot over all lines,
        // so each font's width table is loaded once here.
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
    // The stored wrap positions need not suit this engine's box, so the text is broken again at
    // the current width.
    Reformat();
    GlobalUnlock(buffer);
    loading_ = false;
    modified_ = true;
    return true;
}

// Converts the stored form with 8-bit characters into the 16-bit one in a temporary block, which
// then goes through PutBuffer and its checks. Returns 1 on success, else 0. size is cut to the
// real size of the block.
int EditEngine::PutBufferAnsi(HGLOBAL buffer, DWORD size) {
    if (!buffer) return 0;
    const uint8_t* p = (const uint8_t*)GlobalLock(buffer);
    if (!p) return 0;
    size_t have = GlobalSize(buffer);
    if (size > have) size = (DWORD)have;
    // Twice the input is enough, as no part grows more than that: a font record goes from 52 to 84
    // bytes, a line from 10 + 2n to 10 + 3n.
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
                // One cell more than the 32 bytes copied, so the name is terminated even when it
                // fills its field.
                char face[33] = {};
                memcpy(face, p + pos, 32);
                wchar_t wide[32] = {};
                MultiByteToWideChar(CP_ACP, 0, face, -1, wide, 31);
                memcpy(o + opos, wide, 64);
                // The 20 bytes after the face name have the same layout in both forms and are
                // copied as they are.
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
                // Only the byte count changes, because characters now take two bytes; the other
                // four fields are copied.
                Wr16(o + opos, (uint16_t)(2 * n));
                memcpy(o + opos + 2, p + pos + 2, 8);
                for (size_t k = 0; k < n; ++k) {
                    char c = (char)p[pos + 10 + k];
                    wchar_t w = 0;
                    // Converted one byte at a time, so every byte yields exactly one character and
                    // the n font indexes still match. A byte that cannot be converted leaves 0,
                    // which PutBuffer turns into a blank.
                    MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
                    Wr16(o + opos + 10 + 2 * k, (uint16_t)w);
                }
                memcpy(o + opos + 10 + 2 * n, p + pos + 10 + n, n);
                pos += 10 + 2 * n;
                opos += 10 + 3 * n;
            }
            GlobalUnlock(out);
            // PutBuffer locks the block itself, so it is unlocked first; the null tells the
            // cleanup below that this has been done.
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

// ---------------------------------------------------------------- rendering

void EditEngine::MeasureText(int* widestOut, int* heightOut, int* widestBlockOut) {
    // Works from the line heights and cached widths, so the layout must be up to date. Any of the
    // three out pointers may be null.
    int widest = 0, block = 0, sum = 0, lastInk = 0;
    bool nonLeft = false;
    for (EditLine* l = first_; l; l = l->next) {
        sum += l->height;
        int w = l->GetTrimmedWidth();
        if (w > widest) widest = w;
        if (l->alignment == EDIT_ALIGN_BLOCK && w > block) block = w;
        if (l->alignment != EDIT_ALIGN_LEFT) nonLeft = true;
        int n = l->GetLength();
        for (int i = 0; i < n; ++i) {
            if (l->chars[i] != L' ') {
                lastInk = sum;
                break;
            }
        }
    }
    // With wrapping, the height ends at the last line that has a visible character, so empty lines
    // at the end take no room. Three lines of height 30 with text only in the first two give 60.
    // Without wrapping all lines count.
    int height = wordWrap_ ? lastInk : sum;
    if (height == 0) height = fonts_[currentSlot_].lineHeight;
    // Centred, right-aligned and block lines are placed relative to the full box, so the text is
    // then taken to be at least that wide.
    if (nonLeft && widest < boxWidth_) widest = boxWidth_;
    if (widestOut) *widestOut = widest;
    if (heightOut) *heightOut = height;
    if (widestBlockOut) *widestBlockOut = block;
}

void EditEngine::DrawRun(HDC dc, int x, int y, int first, int count, EditLine* line) {
    // Passing the stored widths as the spacing array makes GDI advance by exactly what the line
    // breaks were computed from, whatever the target DC would choose itself.
    std::vector<INT> dx(line->widths + first, line->widths + first + count);
    ExtTextOutW(dc, x, y, 0, nullptr, line->chars + first, (UINT)count, dx.data());
}

// Draws the whole text into a black and white bitmap in engine units and then stretches it onto
// dc. On the way it sets widest_, shrink_ and each line's xOffset, on which the caret and mouse
// code rely. Returns the text size used, width in the low word and height in the high word.
DWORD EditEngine::Render(HDC dc, bool toScreen, bool showSelection) {
    int W = boxWidth_ > 0 ? boxWidth_ : 1, H = boxHeight_ > 0 ? boxHeight_ : 1;
    int vpW = toScreen ? MulDiv(W, num_, den_) : W;
    int vpH = toScreen ? MulDiv(H, num_, den_) : H;
    int areaW = W, areaH = H;
    int w, h, block;
    MeasureText(&w, &h, &block);
    widest_ = w;
    int extra = 0, repW = w, repH = h, voff;
    // Text that is not wrapped is shrunk to fit by making the drawing area larger than the box, in
    // the box's proportions. A text of 800 x 100 in a box of 400 x 100 gives ratios 2000 and 1000,
    // so the width decides: area 800 x 200, shrink_ 500.
    if (!wordWrap_ && (w > W || h > H)) {
        int a = MulDiv(1000, w, W), b = MulDiv(1000, h, H);
        if (a > b) {
            areaW = w;
            areaH = MulDiv(H, w, W);
            repW = W;
            voff = -(areaH - h) / 2;
        } else {
            areaH = h;
            areaW = MulDiv(W, h, H);
            // The area is wider than the text when the height decides. The difference is added to
            // the reference width below, so that right-aligned lines reach the real edge.
            extra = areaW - w;
            repH = H;
            voff = 0;
        }
    } else {
        // Half the free height as a negative window origin, which moves the text down. A box of
        // 100 with text of 40 gives -30. It takes effect only with vertical centring, and text
        // taller than the box is held at 0.
        voff = -(H - h) / 2;
    }
    if (voff > 0) voff = 0;
    if (areaW < 1) areaW = 1;
    if (areaH < 1) areaH = 1;
    // In thousandths: 1000 means not shrunk.
    shrink_ = 1000 * W / areaW;

    int oldMode = SetMapMode(dc, MM_ANISOTROPIC);
    SIZE oldWin, oldView;
    POINT oldOrg;
    GetWindowExtEx(dc, &oldWin);
    GetViewportExtEx(dc, &oldView);
    GetWindowOrgEx(dc, &oldOrg);
    SetWindowExtEx(dc, areaW, areaH, nullptr);
    SetViewportExtEx(dc, vpW, vpH, nullptr);
    SetWindowOrgEx(dc, 0, vCentre_ ? voff : 0, nullptr);

    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // One bit per pixel. When such a bitmap is copied to a colour DC, GDI uses that DC's text and
    // background colours for the two values.
    HBITMAP bitmap = CreateBitmap(areaW, areaH, 1, 1, nullptr);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldFont = SelectObject(mem, fonts_[currentSlot_].handle);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(0, 0, 0));
    PatBlt(mem, 0, 0, areaW, areaH, WHITENESS);

    EditSelection sel = {};
    bool drawSel = showSelection && hasSelection_ && GetSelection(&sel);
    // The width against which centred, right and block lines are placed.
    int reference = w + extra;
    int y = 0;
    for (EditLine* l = first_; l; l = l->next) {
        int n = l->GetLength();
        int tw = l->GetTrimmedWidth();
        int start;
        // With a reference of 400 and a line of 100, centred starts at 150 and right-aligned at
        // 300. Block lines share one start, computed from the widest of them, so their left edges
        // line up while the group is centred. An empty line yields the caret position.
        switch (l->alignment) {
            case EDIT_ALIGN_CENTRE: start = n ? (reference - tw) / 2 : reference / 2; break;
            case EDIT_ALIGN_RIGHT: start = n ? reference - tw : reference; break;
            case EDIT_ALIGN_BLOCK: start = (reference - block) / 2; break;
            default: start = 0; break;
        }
        int x = 0, i = 0;
        while (i < n) {
            int j = i;
            while (j < n && l->fonts[j] == l->fonts[i]) ++j;
            const FontEntry& e = fonts_[SlotUsedOrCurrent(l->fonts[i])];
            SelectObject(mem, e.handle);
            // Fonts are shifted down to share the line's baseline: in a line of ascent 20, a font
            // of ascent 14 is drawn 6 units lower.
            DrawRun(mem, x + start, y + l->ascent - e.ascent, i, j - i, l);
            x += l->WidthBefore(j) - l->WidthBefore(i);
            i = j;
        }
        // Kept for UpdateCaret and HitTest, which place the caret and translate clicks by the
        // offsets of the last rendering.
        l->xOffset = start;
        if (drawSel && l->number >= sel.startLine && l->number <= sel.endLine) {
            int x0 = l->number == sel.startLine ? l->WidthBefore(sel.startChar) : 0;
            // Lines before the last selected one are inverted to their full width, trailing blanks
            // included, so selected blanks can be seen.
            int x1 = l->number == sel.endLine ? l->WidthBefore(sel.endChar) : l->GetWidth();
            PatBlt(mem, l->xOffset + x0, y, x1 - x0, l->height, DSTINVERT);
        }
        y += l->height;
    }

    if (toScreen) {
        // The copy below starts at 0,0 and does not reach what the moved origin shows above or
        // left of it. r1 ends at y 0 and r2 at x 0; with a box of 100 and text of 40, r1 covers y
        // from -60 to 0.
        if (vCentre_) {
            RECT r1 = {-(W - repW), -(H - repH), -(W - repW) + areaW, -(H - repH) + (H - repH)};
            RECT r2 = {-(W - repW), -(H - repH), -(W - repW) + (W - repW), -(H - repH) + areaH};
            FillRect(dc, &r1, (HBRUSH)GetStockObject(WHITE_BRUSH));
            FillRect(dc, &r2, (HBRUSH)GetStockObject(WHITE_BRUSH));
            RECT below = {0, y, areaW, areaH};
            if (below.bottom > below.top) FillRect(dc, &below, (HBRUSH)GetStockObject(WHITE_BRUSH));
        }
        StretchBlt(dc, 0, 0, areaW, areaH, mem, 0, 0, areaW, areaH, SRCCOPY);
    } else {
        StretchBlt(dc, 0, 0, areaW, areaH, mem, 0, 0, areaW, areaH, SRCCOPY);
    }

    // The bitmap cannot be deleted while it is selected, and the engine's font has to leave the DC
    // before the DC goes.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    // A foreign DC gets its mapping back. The window's own DC keeps the one just used, because the
    // caret is placed and clicks are converted with it until the next paint.
    if (!toScreen) {
        SetWindowExtEx(dc, oldWin.cx, oldWin.cy, nullptr);
        SetViewportExtEx(dc, oldView.cx, oldView.cy, nullptr);
        SetWindowOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
        SetMapMode(dc, oldMode);
    }
    return MAKELONG((WORD)repW, (WORD)repH);
}

// ---------------------------------------------------------------- caret

void EditEngine::UpdateCaret(bool show) {
    if (!caretLine_) return;
    // The caret is 2 pixels wide whatever the zoom. At a scale of 1/2 and shrink_ 500 a unit is a
    // quarter of a pixel, and 2 * 2 * 1000 / 500 = 8 units result.
    int width = MulDiv(2 * den_, 1000, num_ * (shrink_ ? shrink_ : 1000));
    // On an empty line the caret shows the height of the font that typing would use.
    int height = caretLine_->GetLength() ? caretLine_->height : fonts_[currentSlot_].lineHeight;
    if (!window_) return;
    // CreateCaret replaces the existing caret by a hidden one, so it is called only when the size
    // has changed.
    if (height != caretHeight_ || width != caretWidth_) {
        CreateCaret(window_, nullptr, width, height);
        caretHeight_ = height;
        caretWidth_ = width;
    }
    int x = caretX_ + caretLine_->xOffset;
    // Holds the caret within the box or the widest line, whichever reaches further right, so that
    // it does not vanish beyond the edge at the end of a full line.
    int right = boxWidth_ > widest_ + caretLine_->xOffset ? boxWidth_ : widest_ + caretLine_->xOffset;
    if (x > right - width) x = right - width;
    if (wordWrap_ && x > boxWidth_) x = boxWidth_;
    // For a window with its own DC these coordinates go through that DC's mapping, so engine units
    // are right here.
    SetCaretPos(x, caretY_);
    if (show && !caretSuppressed_) ShowCaret(window_);
}

void EditEngine::HideCaret() {
    if (window_) DestroyCaret();
    // The caret has been destroyed, not just hidden. A height of 0 makes the next UpdateCaret
    // create it again.
    caretHeight_ = 0;
}

// Clamps to the line and also renews desiredX_, so later moves up and down start from this column.
void EditEngine::SetCaretIndex(int index) {
    int len = caretLine_->GetLength();
    if (index > len) index = len;
    if (index < 0) index = 0;
    caretIndex_ = index;
    caretX_ = desiredX_ = caretLine_->WidthBefore(index);
}

// Puts the caret at the nearer edge of the character under x. With three characters 10 wide, x =
// 14 first runs to index 2 at 20; since 14 < 15 it steps back to index 1. x = 15 stays at index 2.
void EditEngine::PlaceCaretAtX(int x) {
    EditLine* l = caretLine_;
    int n = l->GetLength(), sum = 0, i = 0;
    while (i < n && sum < x) sum += l->widths[i++];
    if (i > 0 && x < sum - l->widths[i - 1] / 2) sum -= l->widths[--i];
    caretIndex_ = i;
    caretX_ = desiredX_ = sum;
}

void EditEngine::PlaceCaretAtDesiredX() {
    EditLine* l = caretLine_;
    int n = l->GetLength(), sum = 0, i = 0;
    while (sum < desiredX_ && i < n) sum += l->widths[i++];
    if (i > 0) {
        int left = sum - l->widths[i - 1];
        if (desiredX_ - left < sum - desiredX_) {
            --i;
            sum = left;
        }
    }
    caretIndex_ = i;
    caretX_ = sum;
}

// Derives caretY_ from the heights of the lines above. With pullBack, a caret in wrapped text
// whose line has less than a third inside the box goes to the end of the nearest line above that
// does, and the result is 0. So caretLine_ may change here.
int EditEngine::UpdateCaretLine(bool pullBack) {
    int y = 0;
    for (EditLine* l = first_; l && l != caretLine_; l = l->next) y += l->height;
    if (pullBack && wordWrap_ && boxHeight_ < y + caretLine_->height / 3) {
        EditLine* l = caretLine_;
        int top = y;
        while (l->prev && top + l->height / 3 > boxHeight_) {
            l = l->prev;
            top -= l->height;
        }
        caretLine_ = l;
        caretIndex_ = l->GetLength();
        caretX_ = desiredX_ = l->GetWidth();
        caretY_ = top;
        return 0;
    }
    caretY_ = y;
    return 1;
}

// Typing continues in the font of the character left of the caret, or in the line's own font at
// its start.
void EditEngine::SelectFontAtCaret() {
    if (caretIndex_ > 0)
        SelectFont(caretLine_->fonts[caretIndex_ - 1]);
    else
        SelectFont(caretLine_->lineFont);
}

void EditEngine::HitTest(int x, int y) {
    EditLine* l = first_;
    int bottom = 0;
    for (; l; l = l->next) {
        bottom += l->height;
        // A point above the text falls on the first line and one below it on the last.
        if (bottom > y || !l->next) break;
    }
    caretLine_ = l;
    UpdateCaretLine(true);
    // Comes after UpdateCaretLine, which may have chosen a higher line; the column must be looked
    // up in the line the caret ends on.
    PlaceCaretAtX(x - caretLine_->xOffset);
}

int EditEngine::MoveCharLeft() {
    if (caretIndex_ == 0) {
        if (!caretLine_->prev) return 0;
        // From the start of a line the caret goes to the end of the previous one. Returns 0 only
        // at the very start of the text.
        caretLine_ = caretLine_->prev;
        SetCaretIndex(caretLine_->GetLength());
        UpdateCaretLine(true);
        return 1;
    }
    // The index is lowered first, so that it names the character just passed over, whose width is
    // taken off.
    --caretIndex_;
    caretX_ -= caretLine_->widths[caretIndex_];
    desiredX_ = caretX_;
    return 1;
}

int EditEngine::MoveCharRight(bool pullBack) {
    int len = caretLine_->GetLength();
    if (caretIndex_ < len) {
        caretX_ += caretLine_->widths[caretIndex_];
        ++caretIndex_;
        desiredX_ = caretX_;
        // With wrapping, 0 is returned when the caret has come to the box's right edge or beyond,
        // although it did move. InsertChar hands this result on.
        return wordWrap_ ? (caretX_ < boxWidth_ ? 1 : 0) : 1;
    }
    if (!caretLine_->next) return 0;
    caretLine_ = caretLine_->next;
    caretIndex_ = 0;
    caretX_ = desiredX_ = 0;
    UpdateCaretLine(pullBack);
    return 1;
}

// Goes back over blanks and then over a run of one kind. In "foo bar" the caret goes from 7 to 4
// and then to 0. A previous line is entered only from the start of a line, and the move then ends
// at that line's end.
int EditEngine::MoveWordLeft() {
    if (!MoveCharLeft()) return 0;
    EditLine* l = caretLine_;
    if (caretIndex_ >= l->GetLength()) return 1;
    CharKind run = Kind(l->chars[caretIndex_]);
    while (caretIndex_ > 0) {
        CharKind k = Kind(l->chars[caretIndex_ - 1]);
        bool continues = run == KIND_BLANK || k == run;
        if (!continues) break;
        // Once the blanks are passed, the first other character sets the kind that the rest of the
        // run must have.
        if (run == KIND_BLANK) run = k;
        --caretIndex_;
    }
    SetCaretIndex(caretIndex_);
    return 1;
}

// Passes the run under the caret and then the blanks behind it. In "foo, bar" the caret goes from
// 0 to 3 and then to 5, because the comma is a kind of its own.
int EditEngine::MoveWordRight() {
    EditLine* l = caretLine_;
    int len = l->GetLength(), i = caretIndex_;
    if (i >= len) {
        if (!l->next) return 0;
        caretLine_ = l->next;
        SetCaretIndex(0);
        UpdateCaretLine(true);
        return 1;
    }
    CharKind k = Kind(l->chars[i]);
    if (k != KIND_BLANK)
        while (i < len && Kind(l->chars[i]) == k) ++i;
    while (i < len && l->chars[i] == L' ') ++i;
    SetCaretIndex(i);
    return 1;
}

int EditEngine::MoveLineUp() {
    if (!caretLine_->prev) return 0;
    caretLine_ = caretLine_->prev;
    UpdateCaretLine(true);
    // The column is looked up after UpdateCaretLine, which can put the caret on another line.
    // desiredX_ survives the move.
    PlaceCaretAtDesiredX();
    SelectFontAtCaret();
    return 1;
}

int EditEngine::MoveLineDown() {
    if (!caretLine_->next) return 0;
    caretLine_ = caretLine_->next;
    UpdateCaretLine(true);
    PlaceCaretAtDesiredX();
    SelectFontAtCaret();
    return 1;
}

// Tells whether the caret moved, not whether the line has an end to go to.
int EditEngine::MoveLineEnd() {
    int before = caretIndex_;
    SetCaretIndex(caretLine_->GetLength());
    return caretIndex_ != before;
}

int EditEngine::MoveTextStart() {
    EditLine* before = caretLine_;
    int index = caretIndex_;
    caretLine_ = first_;
    SetCaretIndex(0);
    UpdateCaretLine(true);
    return before != caretLine_ || index != caretIndex_;
}

int EditEngine::MoveTextEnd() {
    EditLine* before = caretLine_;
    int index = caretIndex_;
    // In wrapped text taller than the box, UpdateCaretLine pulls the caret back from the last line
    // to one that is visible.
    caretLine_ = LastLine();
    SetCaretIndex(caretLine_->GetLength());
    UpdateCaretLine(true);
    return before != caretLine_ || index != caretIndex_;
}

// ---------------------------------------------------------------- editing

int EditEngine::InsertChar(wchar_t c) {
    EditLine* l = caretLine_;
    int len = l->GetLength();
    // Typing does not enlarge a line; the last cell is kept for the terminator. The 0 returned
    // makes HandleChar beep.
    if (len >= l->capacity - 1) return 0;
    int i = caretIndex_;
    memmove(l->chars + i + 1, l->chars + i, (len - i) * sizeof(wchar_t));
    memmove(l->widths + i + 1, l->widths + i, (len - i) * sizeof(int32_t));
    memmove(l->fonts + i + 1, l->fonts + i, len - i);
    l->chars[i] = c;
    l->fonts[i] = (uint8_t)currentSlot_;
    l->widths[i] = CharWidth(c);
    l->Invalidate();
    ComputeLineMetrics(ParagraphStart(l), true);
    modified_ = true;
    Reformat();
    // Reformat may have carried the caret to another line together with its index, so the step
    // over the new character is taken only now.
    return MoveCharRight(true);
}

void EditEngine::OverwriteChar(wchar_t c) {
    EditLine* l = caretLine_;
    int len = l->GetLength(), i = caretIndex_;
    // At the end of a line there is nothing to replace and the character is appended, which may
    // need more room. The caret is not moved here; HandleChar does that.
    if (i >= len && !l->Reserve(len + 1)) return;
    l->chars[i] = c;
    l->fonts[i] = (uint8_t)currentSlot_;
    l->widths[i] = CharWidth(c);
    l->Invalidate();
    modified_ = true;
    Reformat();
}

int EditEngine::DeleteChar() {
    // Deletes the character right of the caret and takes its own undo snapshot, so callers need
    // none. Returns 0 only at the end of the text.
    SaveUndo();
    EditLine* l = caretLine_;
    int len = l->GetLength(), i = caretIndex_;
    if (i < len) {
        memmove(l->chars + i, l->chars + i + 1, (len - i - 1) * sizeof(wchar_t));
        memmove(l->widths + i, l->widths + i + 1, (len - i - 1) * sizeof(int32_t));
        memmove(l->fonts + i, l->fonts + i + 1, len - i - 1);
        // The tail moved one to the left; clearing the last cell ends the line at its new length.
        l->chars[len - 1] = 0;
        l->widths[len - 1] = 0;
        l->fonts[len - 1] = 0;
        l->Invalidate();
        modified_ = true;
        // In a wrapped paragraph the deletion may let a word move up, so the caret's line can be a
        // different one after Rewrap.
        if (l->continuation || (l->next && l->next->continuation)) {
            Rewrap(l);
            ComputeLineMetrics(ParagraphStart(caretLine_), true);
            UpdateCaretLine(false);
        }
        Reformat();
        return 1;
    }
    if (!l->next) return 0;
    // At the end of a line the following line is pulled up: the caret steps to its start and the
    // case becomes the same as a backspace there.
    caretLine_ = l->next;
    caretIndex_ = 0;
    caretX_ = desiredX_ = 0;
    JoinWithPrevious();
    return 1;
}

void EditEngine::JoinWithPrevious() {
    EditLine* l = caretLine_;
    EditLine* p = l->prev;
    if (!p) return;
    // The caret is put at the seam before the join. JoinLines then rewraps and may carry it on to
    // another line, so font, x and y are taken from wherever it ends up.
    caretLine_ = p;
    caretIndex_ = p->GetLength();
    JoinLines(p, l, true);
    SelectFontAtCaret();
    ComputeLineMetrics(ParagraphStart(caretLine_), true);
    caretX_ = desiredX_ = caretLine_->WidthBefore(caretIndex_);
    UpdateCaretLine(false);
    modified_ = true;
    Reformat();
}

// Removes the selected text and puts the caret in its place. Pass reformat as false when more
// changes follow and the caller reformats at the end, and snapshot as false when undo has been
// saved already. Without a selection nothing happens.
void EditEngine::DeleteSelection(bool reformat, bool snapshot) {
    if (!hasSelection_) return;
    EditSelection s;
    GetSelection(&s);
    EditLine* start = LineByNumber(s.startLine);
    if (!start) {
        hasSelection_ = false;
        return;
    }
    if (snapshot) SaveUndo();
    int endPos = s.endChar;
    EditLine* l = start;
    for (int n = s.startLine; n < s.endLine && l; ++n, l = l->next) endPos += l->GetLength();
    for (int n = s.startLine; n < s.endLine && start->next; ++n) JoinLines(start, start->next, false);
    int len = start->GetLength();
    if (endPos > len) endPos = len;
    int from = s.startChar < endPos ? s.startChar : endPos;
    int count = endPos - from;
    memmove(start->chars + from, start->chars + endPos, (len - endPos) * sizeof(wchar_t));
    memmove(start->widths + from, start->widths + endPos, (len - endPos) * sizeof(int32_t));
    memmove(start->fonts + from, start->fonts + endPos, len - endPos);
    memset(start->chars + len - count, 0, count * sizeof(wchar_t));
    memset(start->widths + len - count, 0, count * sizeof(int32_t));
    memset(start->fonts + len - count, 0, count);
    start->Invalidate();
    caretLine_ = start;
    caretIndex_ = from;
    // Taken as an offset before Reformat, which may distribute the line differently.
    int offset = OffsetOf(start, from);
    if (reformat) Reformat();
    SetCaretOffset(offset);
    hasSelection_ = false;
    modified_ = true;
}

// Replaces the selection, or inserts at the caret, as one undo step. With reformat false the
// layout is left for the caller to finish.
void EditEngine::InsertText(const wchar_t* text, bool reformat) {
    if (!text) return;
    EditLine* l = caretLine_;
    int index = caretIndex_;
    if (hasSelection_) {
        EditSelection s;
        GetSelection(&s);
        EditLine* start = LineByNumber(s.startLine);
        if (start) {
            l = start;
            index = s.startChar;
        }
    }
    int len = l->GetLength();
    // New text takes the font of the character it is placed before, at the end of a line that of
    // the last character, and in an empty line the line's own. It has to be read before the
    // selection is deleted.
    int font = len == 0 ? l->lineFont : (index < len ? l->fonts[index] : l->fonts[index - 1]);
    SaveUndo();
    DeleteSelection(false, false);
    int offset = GetCaretOffset();
    int n = InsertPlainText(text, SlotUsedOrCurrent(font));
    if (reformat) Reformat();
    // InsertPlainText leaves line breaks out of its count, just as offsets do, so the sum is right
    // even if the text had several lines.
    SetCaretOffset(offset + n);
    modified_ = true;
}

// Inserts count characters at the caret and moves it behind them. The text must hold no line
// breaks, as control characters are written as blanks; a zero among them would cut the line off.
void EditEngine::InsertBlock(const wchar_t* text, int count, int fontSlot) {
    EditLine* l = caretLine_;
    int len = l->GetLength();
    if (!l->Reserve(len + count)) return;
    int i = caretIndex_;
    memmove(l->chars + i + count, l->chars + i, (len - i) * sizeof(wchar_t));
    memmove(l->widths + i + count, l->widths + i, (len - i) * sizeof(int32_t));
    memmove(l->fonts + i + count, l->fonts + i, len - i);
    for (int k = 0; k < count; ++k) {
        wchar_t c = text[k];
        l->chars[i + k] = c < 0x20 ? L' ' : c;
        l->fonts[i + k] = (uint8_t)fontSlot;
    }
    // The new characters have no widths yet. RemeasureLine also drops the cached length, which is
    // out of date by now.
    RemeasureLine(l);
    caretIndex_ += count;
}

// Inserts text at the caret and starts a new paragraph at each break: CR LF, LF CR or either
// alone. "a", CR LF, CR LF, "b" makes three lines, the middle one empty, and returns 2, as breaks
// are not counted. The caller saves undo beforehand and reformats afterwards.
int EditEngine::InsertPlainText(const wchar_t* text, int fontSlot) {
    if (!text) return 0;
    size_t total = wcslen(text);
    wchar_t* copy = (wchar_t*)malloc((total + 1) * sizeof(wchar_t));
    if (!copy) return 0;
    memcpy(copy, text, (total + 1) * sizeof(wchar_t));
    int inserted = 0;
    size_t i = 0;
    while (i < total) {
        size_t start = i;
        while (i < total && copy[i] != L'\r' && copy[i] != L'\n') ++i;
        if (i > start) {
            InsertBlock(copy + start, (int)(i - start), fontSlot);
            inserted += (int)(i - start);
        }
        if (i < total) {
            wchar_t c = copy[i];
            SplitLine(caretLine_, caretIndex_, false);
            // Two different break characters in a row are one break; two equal ones are two.
            if (i + 1 < total && ((c == L'\r' && copy[i + 1] == L'\n') || (c == L'\n' && copy[i + 1] == L'\r')))
                i += 2;
            else
                i += 1;
        }
    }
    free(copy);
    caretX_ = caretLine_->WidthBefore(caretIndex_);
    return inserted;
}

int EditEngine::SetText(const wchar_t* text) {
    if (!text) return 0;
    SaveUndo();
    loading_ = true;
    DeleteAllLines();
    // Runs after the lines are gone, so fonts of the old text count as unused and may be released
    // if the table is full.
    SelectFont(FindOrAddFont(defaultFont_, true));
    first_ = caretLine_ = NewLine(nullptr, (uint8_t)currentSlot_, EDIT_ALIGN_LEFT);
    caretIndex_ = 0;
    hasSelection_ = false;
    anchorChar_ = anchorLine_ = activeChar_ = activeLine_ = 0;
    InsertPlainText(text, currentSlot_);
    int index = caretIndex_;
    RenumberLines();
    Reformat();
    caretLine_ = first_;
    SetCaretIndex(index);
    UpdateCaretLine(true);
    // Painting is allowed again only if there is a window.
    loading_ = window_ == nullptr;
    modified_ = true;
    return 1;
}

void EditEngine::ClearText() {
    // Read before the lines are deleted, so that the empty text keeps the first line's font.
    uint8_t lineFont = first_ ? first_->lineFont : (uint8_t)currentSlot_;
    DeleteAllLines();
    first_ = caretLine_ = NewLine(nullptr, lineFont, EDIT_ALIGN_LEFT);
    caretIndex_ = caretX_ = desiredX_ = caretY_ = 0;
    hasSelection_ = false;
    anchorChar_ = anchorLine_ = activeChar_ = activeLine_ = 0;
    eraseNext_ = true;
    Repaint();
}

// With size 0 it returns a sufficient buffer size: for each line its length plus 3. Otherwise size
// counts characters including the terminator, and the result is the length written without it.
// Text that does not fit is cut.
int EditEngine::GetText(wchar_t* buffer, int size) {
    if (size == 0) {
        int need = 0;
        for (EditLine* l = first_; l; l = l->next) need += l->GetLength() + 3;
        return need;
    }
    if (!buffer || size - 1 < 1) return 0;
    int pos = 0;
    for (EditLine* l = first_; l; l = l->next) {
        int n = l->GetLength();
        // Lines that were only wrapped follow each other without a break. "ab " continued by "cd"
        // is returned as "ab cd" and CR LF. The last paragraph ends with a break as well.
        bool endsParagraph = !l->next || !l->next->continuation;
        int left = size - pos - 1;
        if (n > left) {
            memcpy(buffer + pos, l->chars, left * sizeof(wchar_t));
            pos += left;
            break;
        }
        memcpy(buffer + pos, l->chars, n * sizeof(wchar_t));
        pos += n;
        if (endsParagraph) {
            // A pair that does not fit completely is left out, so the text does not end with half
            // a break.
            if (size - pos - 1 < 2) break;
            buffer[pos++] = L'\r';
            buffer[pos++] = L'\n';
        }
    }
    buffer[pos] = 0;
    return pos;
}

// Paragraphs count from 0 and their wrapped lines are added together. n = -1 asks for the number
// of paragraphs instead, and a number past the last one gives 0.
int EditEngine::GetParagraphLength(int n) {
    int index = -1, length = 0;
    for (EditLine* l = first_; l; l = l->next) {
        if (!l->continuation) ++index;
        if (index == n) length += l->GetLength();
    }
    return n == -1 ? index + 1 : length;
}

// Offset of the first character of paragraph n, in the same counting as the caret offset, or -1 if
// there is no such paragraph.
int EditEngine::GetParagraphOffset(int n) {
    int index = -1, offset = 0;
    for (EditLine* l = first_; l; l = l->next) {
        if (!l->continuation && ++index == n) return offset;
        offset += l->GetLength();
    }
    return -1;
}

int EditEngine::GetCaretOffset() { return OffsetOf(caretLine_, caretIndex_); }

// An offset at a line boundary puts the caret at the end of the upper line, not at the start of
// the lower one.
void EditEngine::SetCaretOffset(int offset) {
    EditLine* l;
    int index;
    LocateOffset(offset, &l, &index);
    caretLine_ = l;
    SetCaretIndex(index);
    UpdateCaretLine(true);
}

// The anchor is where the selection began and the active end is the one that moves; either may
// come first. This returns them in text order and is what editing code works with. The result is 0
// without a selection, and out is then all zero.
int EditEngine::GetSelection(EditSelection* out) {
    EditSelection s = {};
    if (hasSelection_ && LineByNumber(anchorLine_) && LineByNumber(activeLine_)) {
        if (anchorLine_ == activeLine_) {
            s.startLine = s.endLine = anchorLine_;
            s.startChar = anchorChar_ < activeChar_ ? anchorChar_ : activeChar_;
            s.endChar = anchorChar_ < activeChar_ ? activeChar_ : anchorChar_;
        } else if (anchorLine_ < activeLine_) {
            s = {anchorChar_, anchorLine_, activeChar_, activeLine_};
        } else {
            s = {activeChar_, activeLine_, anchorChar_, anchorLine_};
        }
        int startLen = LineByNumber(s.startLine)->GetLength();
        int endLen = LineByNumber(s.endLine)->GetLength();
        // The selection is stored as line and column, so columns are cut to the present length in
        // case the line has become shorter.
        if (s.startChar > startLen) s.startChar = startLen;
        if (s.endChar > endLen) s.endChar = endLen;
    }
    if (out) *out = s;
    return hasSelection_ ? 1 : 0;
}

void EditEngine::GetRawSelection(int* anchorChar, int* anchorLine, int* activeChar, int* activeLine) const {
    *anchorChar = anchorChar_;
    *anchorLine = anchorLine_;
    *activeChar = activeChar_;
    *activeLine = activeLine_;
}

// a = -1 removes the selection; 0 and -1 select everything and leave the caret alone. Otherwise a
// and b are character offsets, a becoming the anchor, and the caret ends at b.
void EditEngine::SetSelection(int a, int b) {
    if (a == -1) {
        anchorChar_ = anchorLine_ = activeChar_ = activeLine_ = 0;
        hasSelection_ = false;
    } else if (a == 0 && b == -1) {
        EditLine* last = LastLine();
        anchorChar_ = 0;
        anchorLine_ = 0;
        activeChar_ = last->GetLength();
        activeLine_ = last->number;
        hasSelection_ = true;
    } else {
        // Moving the caret there translates each offset into line and column and clamps it as
        // well.
        SetCaretOffset(a);
        anchorChar_ = caretIndex_;
        anchorLine_ = caretLine_->number;
        SetCaretOffset(b);
        activeChar_ = caretIndex_;
        activeLine_ = caretLine_->number;
        hasSelection_ = true;
    }
    Repaint();
}

// Describes the selected characters: a face that differs becomes empty, a size that differs
// becomes 0, and mask has a style bit set only where all characters agree. Without selected
// characters it gives the current font and mask 7.
void EditEngine::GetCharFormat(EDIT_FONT* out, uint32_t* mask) {
    EditSelection s;
    bool used[EDIT_MAX_FONTS] = {};
    int any = 0;
    if (GetSelection(&s)) {
        EditLine* l = LineByNumber(s.startLine);
        for (; l && l->number <= s.endLine; l = l->next) {
            int from = l->number == s.startLine ? s.startChar : 0;
            int to = l->number == s.endLine ? s.endChar : l->GetLength();
            for (int i = from; i < to; ++i) {
                int slot = SlotUsedOrCurrent(l->fonts[i]);
                if (!used[slot]) ++any;
                used[slot] = true;
            }
        }
    }
    if (!any) {
        *out = fonts_[currentSlot_].font;
        if (mask) *mask = 7;
        return;
    }
    bool firstFont = true;
    uint32_t allOn = 7, anyOn = 0;
    for (int slot = 0; slot < EDIT_MAX_FONTS; ++slot) {
        if (!used[slot]) continue;
        const EDIT_FONT& f = fonts_[slot].font;
        if (firstFont) {
            *out = f;
            firstFont = false;
        } else {
            // Once emptied, the face keeps differing from each further font and so stays empty.
            if (wcsncmp(out->face, f.face, 32) != 0) memset(out->face, 0, sizeof out->face);
            if (out->pointSize != f.pointSize) out->pointSize = 0;
            out->style |= f.style;
        }
        allOn &= f.style;
        anyOn |= f.style;
    }
    // A style that is on in some fonts but not in all is mixed. With one bold font and one plain,
    // anyOn is 1 and allOn 0, so mask becomes 6.
    if (mask) *mask = 7 & ~(anyOn & ~allOn);
}

// Takes from given only what mask selects and the rest from base. A base of style 1, given 2 and
// mask 2 result in 3: the existing style stays and the new one is added.
EDIT_FONT EditEngine::ModifiedFont(const EDIT_FONT& base, const EDIT_FONT& given, uint32_t mask) const {
    EDIT_FONT r = base;
    if (mask & EDIT_MASK_FACE) {
        memcpy(r.face, given.face, sizeof r.face);
        r.face[31] = 0;
        // Character set and pitch describe the face, so they change along with it.
        r.charSet = given.charSet;
        r.pitchFamily = given.pitchFamily;
    }
    if (mask & EDIT_MASK_SIZE) r.pointSize = given.pointSize;
    uint32_t styles = mask & 0xFF;
    r.style = (base.style & ~styles) | (given.style & styles);
    return r;
}

void EditEngine::SetCharFormat(const EDIT_FONT& given, uint32_t mask) {
    int keep = currentSlot_;
    SaveUndo();
    modified_ = true;
    if (!hasSelection_) {
        // Without a selection only the font for the next typed characters changes. At the start of
        // a line it is stored in the line as well, because SelectFontAtCaret looks there.
        EDIT_FONT r = ModifiedFont(fonts_[currentSlot_].font, given, mask);
        SelectFont(FindOrAddFont(r, true));
        if (caretIndex_ == 0) caretLine_->lineFont = (uint8_t)currentSlot_;
        Repaint();
        return;
    }
    EditSelection s;
    GetSelection(&s);
    // Counted once here, and FindOrAddFont is then called without recount: fonts created in the
    // loop are not yet used by any character and would otherwise be released again.
    CountFontUse();
    bool used[EDIT_MAX_FONTS] = {};
    for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) {
        int from = l->number == s.startLine ? s.startChar : 0;
        int to = l->number == s.endLine ? s.endChar : l->GetLength();
        for (int i = from; i < to; ++i) used[SlotUsedOrCurrent(l->fonts[i])] = true;
        if (l->GetLength() == 0) used[SlotUsedOrCurrent(l->lineFont)] = true;
    }
    // Each font used in the selection gets its changed counterpart, so setting one property keeps
    // the others: making mixed text larger leaves every face and style as it was.
    int map[EDIT_MAX_FONTS];
    for (int slot = 0; slot < EDIT_MAX_FONTS; ++slot) {
        map[slot] = slot;
        if (used[slot]) map[slot] = FindOrAddFont(ModifiedFont(fonts_[slot].font, given, mask), false);
    }
    for (int slot = 0; slot < EDIT_MAX_FONTS; ++slot) {
        if (!used[slot] || map[slot] == slot) continue;
        // CharWidth measures with the current slot, so the target font is selected before the
        // characters' widths are replaced.
        SelectFont(map[slot]);
        for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) {
            int from = l->number == s.startLine ? s.startChar : 0;
            int to = l->number == s.endLine ? s.endChar : l->GetLength();
            for (int i = from; i < to; ++i) {
                if (l->fonts[i] != slot) continue;
                l->fonts[i] = (uint8_t)map[slot];
                l->widths[i] = CharWidth(l->chars[i]);
            }
            if (l->GetLength() == 0 && l->lineFont == slot) l->lineFont = (uint8_t)map[slot];
            l->Invalidate();
        }
    }
    EditLine* start = LineByNumber(s.startLine);
    for (EditLine* l = start; l && l->number <= s.endLine; l = l->next) ComputeLineMetrics(l, false);
    // Caret and both ends of the selection are turned into offsets, because rewrapping with the
    // new widths changes line numbers and columns. They are translated back afterwards.
    int caret = GetCaretOffset();
    int a = OffsetOf(LineByNumber(anchorLine_), anchorChar_);
    int b = OffsetOf(LineByNumber(activeLine_), activeChar_);
    // Starts at the first line of the paragraph, since text in a smaller font may move up to lines
    // above the selection.
    if (start) Rewrap(ParagraphStart(start));
    Reformat();
    EditLine* l;
    int index;
    LocateOffset(a, &l, &index);
    anchorLine_ = l->number;
    anchorChar_ = index;
    LocateOffset(b, &l, &index);
    activeLine_ = l->number;
    activeChar_ = index;
    hasSelection_ = true;
    SetCaretOffset(caret);
    SelectFont(keep);
    Repaint();
}

void EditEngine::SetFontSize(int points) {
    EDIT_FONT f = {};
    f.pointSize = (uint32_t)points;
    SetCharFormat(f, EDIT_MASK_SIZE);
}

void EditEngine::SetFontFace(const EDIT_FONT& font) { SetCharFormat(font, EDIT_MASK_FACE); }

// The alignment values are single bits, so the result for a selection is their combination: a
// mixture of 1 and 4 gives 5.
uint32_t EditEngine::GetAlignment() {
    EditSelection s;
    if (GetSelection(&s)) {
        uint32_t a = 0;
        for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) a |= l->alignment;
        return a;
    }
    return caretLine_->alignment;
}

int EditEngine::SetAlignment(uint32_t alignment) {
    // Only the four single values are accepted; a combination such as GetAlignment can return is
    // refused with 0.
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) return 0;
    SaveUndo();
    EditLine* from = caretLine_;
    EditLine* to = caretLine_;
    EditSelection s;
    if (GetSelection(&s)) {
        from = LineByNumber(s.startLine);
        to = LineByNumber(s.endLine);
    }
    // Alignment belongs to whole paragraphs, so the range is widened to the first and last line of
    // the paragraphs it touches. Line breaks do not depend on it, and a repaint is enough.
    from = ParagraphStart(from);
    while (to->next && to->next->continuation) to = to->next;
    for (EditLine* l = from; l; l = l->next) {
        l->alignment = alignment;
        if (l == to) break;
    }
    modified_ = true;
    Repaint();
    return 1;
}

int EditEngine::SetWordWrap(bool on) {
    // Switching wrapping off turns every paragraph into one line. It is refused with 0, and
    // nothing changes, if a paragraph has more than 127 characters.
    if (wordWrap_ && !on) {
        int count = GetParagraphLength(-1);
        for (int p = 0; p < count; ++p)
            if (GetParagraphLength(p) > 127) return 0;
    }
    wordWrap_ = on;
    modified_ = true;
    Reformat();
    return 1;
}

void EditEngine::SetVerticalCentring(bool on) {
    vCentre_ = on;
    modified_ = true;
    Reformat();
}

void EditEngine::SetViewSize(int width, int height) {
    // Sizes are in engine units, not pixels; WM_SIZE converts them before calling.
    boxWidth_ = width - 4;
    boxHeight_ = height;
    Reformat();
}

// Both numbers are used as divisors, so values that are not positive are ignored. The new scale
// shows at the next paint; nothing is repainted here.
void EditEngine::SetScale(int numerator, int denominator) {
    if (numerator > 0) num_ = numerator;
    if (denominator > 0) den_ = denominator;
}

// One level of undo: the whole text in stored form and the caret as an offset. It must be called
// before a change, and it drops the previous snapshot even when undo is switched off.
void EditEngine::SaveUndo() {
    if (undo_) GlobalFree(undo_);
    undo_ = nullptr;
    if (!undoEnabled_ || !first_) return;
    undoOffset_ = GetCaretOffset();
    undo_ = GetBuffer();
}

void EditEngine::Undo() {
    if (!undo_) return;
    HGLOBAL h = undo_;
    // Cleared first, so the snapshot can be used only once. PutBuffer just reads the block, which
    // is freed here.
    undo_ = nullptr;
    PutBuffer(h);
    GlobalFree(h);
    SetCaretOffset(undoOffset_);
}

HGLOBAL EditEngine::SaveParagraphFormats() {
    int count = GetParagraphLength(-1);
    // One record more than there are paragraphs. It stays zero, and its point size of 0 marks the
    // end for RestoreParagraphFormats. The caller owns the block.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)(count + 1) * 88);
    if (!h) return nullptr;
    EDIT_PARAFORMAT* p = (EDIT_PARAFORMAT*)GlobalLock(h);
    int k = 0;
    for (EditLine* l = first_; l; l = l->next) {
        if (l->continuation) continue;
        // A paragraph is represented by its first character's font, or by the line's own font if
        // it is empty.
        int slot = l->GetLength() ? l->fonts[0] : l->lineFont;
        p[k].font = fonts_[SlotUsedOrCurrent(slot)].font;
        p[k].alignment = l->alignment;
        ++k;
    }
    GlobalUnlock(h);
    return h;
}

void EditEngine::RestoreParagraphFormats(HGLOBAL formats) {
    if (!formats) return;
    const EDIT_PARAFORMAT* p = (const EDIT_PARAFORMAT*)GlobalLock(formats);
    if (!p) return;
    // GlobalSize can report more than was asked for, so the number of records is only an upper
    // limit; the zero point size marks the real end.
    size_t entries = GlobalSize(formats) / sizeof(EDIT_PARAFORMAT);
    if (entries == 0 || p[0].font.pointSize == 0) {
        GlobalUnlock(formats);
        return;
    }
    size_t k = 0;
    EditLine* l = first_;
    while (l) {
        EDIT_FONT f = p[k].font;
        f.face[31] = 0;
        int slot = FindOrAddFont(f, true);
        uint32_t align = p[k].alignment;
        if (align != 1 && align != 2 && align != 4 && align != 8) align = EDIT_ALIGN_LEFT;
        // Gives every line of the paragraph the font and alignment of its record, and measures it,
        // since the widths belonged to the old font.
        do {
            int n = l->GetLength();
            for (int i = 0; i < n; ++i) l->fonts[i] = (uint8_t)slot;
            l->lineFont = (uint8_t)slot;
            l->alignment = align;
            RemeasureLine(l);
            l = l->next;
        } while (l && l->continuation);
        // If the text has more paragraphs than there are records, the last record is used for the
        // rest: with two records, the third paragraph looks like the second.
        if (k + 1 < entries && p[k + 1].font.pointSize != 0) ++k;
    }
    GlobalUnlock(formats);
    Reformat();
}

void EditEngine::TrimTrailingEmptyLines() {
    EditLine* l = LastLine();
    // The first line remains even if it is empty. Joining, not just deleting, also carries the
    // caret along.
    while (l && l != first_ && l->chars[0] == 0) {
        EditLine* p = l->prev;
        JoinLines(p, l, false);
        l = p;
    }
}

// Replaces each name between the marks 0xAB and 0xBB by its value, ignoring case. It searches line
// by line, so both marks must stand in the same line. The layout is brought up to date once at the
// end.
void EditEngine::ReplaceFields(const wchar_t* const* names, const wchar_t* const* values, int count) {
    bool any = false;
    for (EditLine* l = first_; l; l = l->next) {
        int i = 0;
        for (;;) {
            int len = l->GetLength();
            int open = i;
            while (open < len && l->chars[open] != 0xAB) ++open;
            if (open >= len) break;
            int close = open + 1;
            while (close < len && l->chars[close] != 0xBB) ++close;
            if (close >= len) break;
            int markLen = close - open + 1;
            int match = -1;
            // Counts both marks, so names of 1 to 77 characters can match.
            if (markLen >= 3 && markLen <= 79) {
                int nameLen = markLen - 2;
                for (int k = 0; k < count; ++k) {
                    if (names[k] && (int)wcslen(names[k]) == nameLen &&
                        _wcsnicmp(names[k], l->chars + open + 1, nameLen) == 0) {
                        match = k;
                        break;
                    }
                }
            }
            if (match < 0) {
                // Unknown names stay in the text, and the search goes on behind their closing
                // mark.
                i = close + 1;
                continue;
            }
            const wchar_t* value = values[match] ? values[match] : L"";
            int end = close + 1;
            // An empty value takes the blank behind the field with it, so "Mr", a blank, the
            // field, a blank and "Smith" become "Mr Smith" with one blank.
            if (!*value && end < len && l->chars[end] == L' ') ++end;
            // Selecting the field lets InsertText do the replacing, which gives the value the font
            // of the opening mark.
            anchorChar_ = open;
            anchorLine_ = activeLine_ = l->number;
            activeChar_ = end;
            hasSelection_ = true;
            InsertText(value, false);
            any = true;
            // The value may contain line breaks, so the search continues where the caret ended up.
            // What was inserted is not searched, and marks inside a value are not replaced.
            l = caretLine_;
            i = caretIndex_;
        }
    }
    if (any) Reformat();
}

// Replaces exact matches, case included, within single lines and returns how many there were. A
// limit of 0 or less means no limit, and a null replacement deletes the matches.
int EditEngine::ReplaceAll(const wchar_t* find, const wchar_t* replacement, int limit) {
    if (!find || !*find) return 0;
    int findLen = (int)wcslen(find), made = 0;
    for (EditLine* l = first_; l; l = l->next) {
        int i = 0;
        for (;;) {
            if (limit > 0 && made >= limit) break;
            int len = l->GetLength(), at = -1;
            for (int k = i; k + findLen <= len; ++k) {
                if (memcmp(l->chars + k, find, findLen * sizeof(wchar_t)) == 0) {
                    at = k;
                    break;
                }
            }
            if (at < 0) break;
            anchorChar_ = at;
            activeChar_ = at + findLen;
            anchorLine_ = activeLine_ = l->number;
            hasSelection_ = true;
            InsertText(replacement ? replacement : L"", false);
            ++made;
            // Continuing behind the inserted text keeps the loop finite when the replacement
            // contains the search text, as with "a" replaced by "aa".
            l = caretLine_;
            i = caretIndex_;
        }
        if (limit > 0 && made >= limit) break;
    }
    if (made) Reformat();
    return made;
}

// ---------------------------------------------------------------- window

void EditEngine::Repaint() {
    if (!window_) return;
    InvalidateRect(window_, nullptr, eraseNext_ ? TRUE : FALSE);
    // The request to erase holds for one repaint; ordinary updates draw over the old image without
    // clearing it first, which avoids flicker.
    eraseNext_ = false;
}

void EditEngine::ShowStatusMode() { SetStatus(4, String(overwrite_ ? 317 : 318)); }

void EditEngine::ShowShrinkStatus() { SetStatus(3, IsShrunk() ? String(2010) : L""); }

void EditEngine::Copy() {
    EditSelection s;
    if (!GetSelection(&s)) return;
    std::vector<wchar_t> text;
    int lines = 0;
    for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) {
        ++lines;
        // Only real paragraph ends become line breaks in the copied text; wrapped lines are put
        // together again.
        if (l->number != s.startLine && !l->continuation) {
            text.push_back(L'\r');
            text.push_back(L'\n');
        }
        int from = l->number == s.startLine ? s.startChar : 0;
        int to = l->number == s.endLine ? s.endChar : l->GetLength();
        text.insert(text.end(), l->chars + from, l->chars + to);
    }
    // Zeroed and with at least one cell to spare, so the text is terminated without further work.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 2 * (size_t)lines + 1) * sizeof(wchar_t));
    if (!h) return;
    wchar_t* p = (wchar_t*)GlobalLock(h);
    if (!text.empty()) memcpy(p, text.data(), text.size() * sizeof(wchar_t));
    GlobalUnlock(h);
    HWND owner = g_hooks.mainWindow ? g_hooks.mainWindow() : window_;
    if (!OpenClipboard(owner)) {
        GlobalFree(h);
        return;
    }
    EmptyClipboard();
    // After a successful call the clipboard owns the block; only on failure is it still ours to
    // free.
    if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    CloseClipboard();
}

void EditEngine::Cut() {
    if (!hasSelection_) return;
    Copy();
    // The snapshot is taken here, so DeleteSelection is told not to take another.
    SaveUndo();
    DeleteSelection(true, false);
}

void EditEngine::Paste() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
    HWND owner = g_hooks.mainWindow ? g_hooks.mainWindow() : window_;
    if (!OpenClipboard(owner)) return;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = h ? (const wchar_t*)GlobalLock(h) : nullptr;
    if (text) {
        // The clipboard block need not be terminated: copy within its size.
        size_t max = GlobalSize(h) / sizeof(wchar_t);
        std::wstring bounded(text, wcsnlen(text, max));
        GlobalUnlock(h);
        // Works on the private copy, so the clipboard block is already unlocked when the text is
        // changed.
        wchar_t* clean = StripEditorMarks(bounded.c_str(), nullptr);
        if (clean) {
            InsertText(clean, true);
            free(clean);
        }
    }
    CloseClipboard();
    eraseNext_ = true;
    Repaint();
}

// Moves the caret and lets the selection grow or shrink with it. Returns false for keys that do
// not extend a selection, without having changed anything, and HandleKeyDown then treats the key
// as usual.
bool EditEngine::ExtendSelectionKey(UINT key, bool ctrl) {
    int aChar, aLine;
    if (hasSelection_) {
        // An existing selection keeps its anchor; a new one is anchored where the caret was before
        // the move.
        aChar = anchorChar_;
        aLine = anchorLine_;
    } else {
        aChar = caretIndex_;
        aLine = caretLine_->number;
    }
    switch (key) {
        case VK_END:
            if (ctrl)
                MoveTextEnd();
            else
                MoveLineEnd();
            break;
        case VK_HOME:
            if (ctrl) MoveTextStart();
            SetCaretIndex(0);
            break;
        case VK_LEFT:
            if (ctrl)
                MoveWordLeft();
            else
                MoveCharLeft();
            break;
        case VK_RIGHT:
            if (ctrl)
                MoveWordRight();
            else
                MoveCharRight(true);
            break;
        case VK_PRIOR:
            if (ctrl) return false;
            MoveTextStart();
            break;
        case VK_NEXT:
            if (ctrl) return false;
            MoveTextEnd();
            break;
        case VK_UP:
            if (ctrl) return false;
            MoveLineUp();
            break;
        case VK_DOWN:
            if (ctrl) return false;
            MoveLineDown();
            break;
        default: return false;
    }
    // Clamps the index and recomputes x from it, which also makes this column the one for the next
    // move up or down.
    SetCaretIndex(caretIndex_);
    anchorChar_ = aChar;
    anchorLine_ = aLine;
    activeChar_ = caretIndex_;
    activeLine_ = caretLine_->number;
    hasSelection_ = true;
    UpdateCaret(true);
    Repaint();
    return true;
}

// Keys that move the caret drop the selection at the end, unless Shift was held and
// ExtendSelectionKey has dealt with them.
void EditEngine::HandleKeyDown(UINT key, bool shift, bool ctrl) {
    if (key == VK_SHIFT || key == VK_CONTROL) return;
    if (shift && ExtendSelectionKey(key, ctrl)) return;
    switch (key) {
        case VK_PRIOR: MoveTextStart(); break;
        case VK_NEXT: MoveTextEnd(); break;
        case VK_END:
            if (ctrl && !shift) MoveTextEnd();
            MoveLineEnd();
            break;
        case VK_HOME:
            if (ctrl && !shift) MoveTextStart();
            SetCaretIndex(0);
            break;
        case VK_LEFT:
            if (ctrl && !shift)
                MoveWordLeft();
            else if (MoveCharLeft())
                SelectFontAtCaret();
            break;
        case VK_UP: MoveLineUp(); break;
        case VK_RIGHT:
            if (ctrl && !shift)
                MoveWordRight();
            else if (MoveCharRight(true) == 1)
                SelectFontAtCaret();
            break;
        case VK_DOWN: MoveLineDown(); break;
        case VK_INSERT:
            overwrite_ = !overwrite_;
            ShowStatusMode();
            UpdateCaret(true);
            // Returns before the common end, so that changing the mode does not drop the
            // selection.
            return;
        case VK_DELETE:
            // Shift+Delete cuts a selection, Delete alone removes it, or the character right of
            // the caret when nothing is selected.
            if (hasSelection_ && shift && !ctrl)
                Cut();
            else if (hasSelection_ && !shift && !ctrl)
                DeleteSelection(true, true);
            else if (!hasSelection_ && !shift && !ctrl)
                DeleteChar();
            break;
        // Ordinary characters arrive here before their WM_CHAR. The selection has to survive until
        // then, or typing could not replace it.
        default: return;
    }
    UpdateCaret(true);
    hasSelection_ = false;
    Repaint();
}

void EditEngine::HandleChar(wchar_t c, int repeat) {
    if (repeat < 1) repeat = 1;
    for (int r = 0; r < repeat; ++r) {
        // Keeps UpdateCaret from showing the caret while the text is being changed.
        caretSuppressed_ = true;
        if (c == 8) {
            if (hasSelection_) {
                DeleteSelection(true, true);
            } else if (caretIndex_ > 0) {
                MoveCharLeft();
                // The deleted character's font is remembered and selected again, so that text
                // typed next looks like the text just removed.
                int font = caretLine_->fonts[caretIndex_];
                DeleteChar();
                SelectFont(font);
            } else if (!overwrite_ && caretLine_->prev) {
                JoinWithPrevious();
                if (caretIndex_ == 0 && caretLine_->prev) {
                    MoveLineUp();
                    MoveLineEnd();
                    if (MoveCharLeft()) {
                        int font = caretLine_->fonts[caretIndex_];
                        DeleteChar();
                        SelectFont(font);
                    }
                }
            }
        } else if (c == 9 || c == 10) {
        } else if (c == 13) {
            // Snapshot first, then the selection is deleted without one of its own, so that undo
            // brings back both. The split does the only reformat.
            SaveUndo();
            DeleteSelection(false, false);
            SplitLine(caretLine_, caretIndex_, true);
        } else {
            const FontEntry& e = fonts_[currentSlot_];
            // Characters the current font does not cover, or whose width is 0, are refused with a
            // beep.
            if (c >= e.firstChar && c <= e.lastChar && CharWidth(c) != 0) {
                SaveUndo();
                DeleteSelection(false, false);
                if (overwrite_) {
                    OverwriteChar(c);
                    MoveCharRight(true);
                } else if (!InsertChar(c)) {
                    MessageBeep(0);
                }
            } else {
                MessageBeep(0);
            }
        }
    }
    caretSuppressed_ = false;
    SetCaretIndex(caretIndex_);
    UpdateCaret(true);
}

void EditEngine::MousePoint(LPARAM lParam, int* x, int* y) {
    // The casts to short keep the sign: while the mouse is captured it can be left of or above the
    // window, with negative coordinates. The window's own DC still has the mapping of the last
    // paint, so the result is in engine units including any shrinking.
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    HDC dc = GetDC(window_);
    DPtoLP(dc, &p, 1);
    ReleaseDC(window_, dc);
    *x = p.x;
    *y = p.y;
}

LRESULT EditEngine::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int x, y;
    switch (message) {
        case WM_CREATE: window_ = window; return 0;
        case WM_DESTROY: return 0;
        // The reverse of the scaling done at creation: 200 pixels at 1/2 are 400 engine units.
        case WM_SIZE: SetViewSize(MulDiv(LOWORD(lParam), den_, num_), MulDiv(HIWORD(lParam), den_, num_)); return 0;
        case WM_SETFOCUS:
            caretSuppressed_ = false;
            UpdateCaret(true);
            ShowStatusMode();
            ShowShrinkStatus();
            return 0;
        case WM_KILLFOCUS:
            caretSuppressed_ = true;
            // A message queue has only one caret, so it is given up when the focus goes and
            // created again when it returns.
            HideCaret();
            SetStatus(3, L"");
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            // BeginPaint and EndPaint run even while loading; otherwise the area would stay
            // invalid and WM_PAINT would keep coming.
            if (!loading_) Render(dc, true, true);
            EndPaint(window, &ps);
            // Follows Render, which has just set the line offsets, the widest width and the
            // shrinking that the caret's size and position depend on.
            UpdateCaret(true);
            if (g_hooks.updateEditBar) g_hooks.updateEditBar();
            ShowShrinkStatus();
            // The first time the text has to be shrunk the main window is told, and the flag
            // prevents a message at every paint. It is posted, not sent, so that painting is
            // finished before anyone reacts.
            if (IsShrunk() && !(noticeFlags_ & 1)) {
                noticeFlags_ |= 1;
                HWND main = g_hooks.mainWindow ? g_hooks.mainWindow() : nullptr;
                if (main) PostMessageW(main, WM_SHRINK_NOTICE, 0, 0);
            }
            return 0;
        }
        case WM_KEYDOWN: HandleKeyDown((UINT)wParam, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0); return 0;
        case WM_CHAR: HandleChar((wchar_t)wParam, (int)(lParam & 0xFFFF)); return 0;
        case WM_MOUSEMOVE:
            // The parent gets the plain client position in pixels, whether or not a button is
            // down.
            SendMessageW(parent_, WM_EDITOR_MOUSEMOVE, (WPARAM)(short)LOWORD(lParam), (LPARAM)(short)HIWORD(lParam));
            if (g_buttonDown) {
                MousePoint(lParam, &x, &y);
                HitTest(x, y);
                // Mouse moves within the same character position change nothing and cause no
                // repaint.
                if (caretIndex_ != activeChar_ || caretLine_->number != activeLine_) {
                    activeChar_ = caretIndex_;
                    activeLine_ = caretLine_->number;
                    hasSelection_ = anchorChar_ != activeChar_ || anchorLine_ != activeLine_;
                    Repaint();
                }
            }
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            // With the mouse captured, moves and the button release still arrive when the pointer
            // leaves the window.
            SetCapture(window);
            MousePoint(lParam, &x, &y);
            HitTest(x, y);
            // SetFocus may just have shown the caret. It is removed while the mouse drags and
            // comes back when the button is released.
            HideCaret();
            SelectFontAtCaret();
            anchorChar_ = activeChar_ = caretIndex_;
            anchorLine_ = activeLine_ = caretLine_->number;
            hasSelection_ = false;
            g_buttonDown = true;
            g_downHandled = true;
            Repaint();
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            UpdateCaret(true);
            g_buttonDown = false;
            // A click without dragging leaves both ends equal, which is no selection.
            if (anchorChar_ == activeChar_ && anchorLine_ == activeLine_) hasSelection_ = false;
            Repaint();
            return 0;
        case WM_LBUTTONDBLCLK:
            if (g_downHandled) {
                // The click before has put the caret into the word. Going a word right and then a
                // word left yields both ends: a double click on "foo" in "foo bar" selects 0 to 4,
                // the blank included.
                MoveWordRight();
                activeChar_ = caretIndex_;
                activeLine_ = caretLine_->number;
                MoveWordLeft();
                anchorChar_ = caretIndex_;
                anchorLine_ = caretLine_->number;
                hasSelection_ = true;
                Repaint();
            }
            return 0;
        case WM_RBUTTONDOWN: {
            POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            // A context menu message carries screen coordinates, so the point is converted before
            // the parent gets it.
            ClientToScreen(window, &p);
            SendMessageW(parent_, WM_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y));
            return 0;
        }
        // Swallowed, because DefWindowProcW answers the release of the right button with a
        // WM_CONTEXTMENU of its own and the parent would get a second one.
        case WM_CONTEXTMENU:
        case WM_COMMAND:
        case WM_RBUTTONUP: return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
