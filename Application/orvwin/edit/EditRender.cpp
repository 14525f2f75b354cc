// The edit engine's rendering (screen and printer, with the shrink to fit),
// caret geometry and caret movement.
#include "EditEngine.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OrvMonoBitmap.h"

namespace {

// Measures the laid out lines, draws them to a screen or printer DC, and moves the caret over
// them. Render measures first, picks a logical area with the box's proportions, then draws one to
// one through a bitmap, or through RenderScaled when the text overflows an unwrapped box. Drawing
// leaves behind each line's xOffset, widest_ and shrink_, which the caret and hit testing code
// reads, so those work from the last render. Caret moves change caretLine_, caretIndex_, caretX_
// and caretY_ together, while desiredX_ remembers the column for vertical moves.
enum CharKind { KIND_BLANK, KIND_ALNUM, KIND_OTHER };
// Sorts characters into the classes the word moves stop between. Only the plain space counts as
// blank; a tab or a no-break space falls under the other two kinds.
CharKind Kind(wchar_t c) {
    if (c == L' ') return KIND_BLANK;
    return IsCharAlphaNumericW(c) ? KIND_ALNUM : KIND_OTHER;
}

}  // namespace

// ---------------------------------------------------------------- rendering

void EditEngine::MeasureText(int* widestOut, int* heightOut, int* widestBlockOut) {
    // sum is the height so far and lastInk is its value at the last line holding a non-space
    // character. With three lines of 20 and the third blank, wrapped text measures 40 and
    // unwrapped text 60.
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
    int height = wordWrap_ ? lastInk : sum;
    // Text without any height still reports one line of the current font, so that Render never
    // works from a zero height.
    if (height == 0) height = fonts_[currentSlot_].lineHeight;
    // Centred, right and block lines need the full box to be placed in, so a single such line
    // raises the width to at least the box width.
    if (nonLeft && widest < boxWidth_) widest = boxWidth_;
    if (widestOut) *widestOut = widest;
    if (heightOut) *heightOut = height;
    if (widestBlockOut) *widestBlockOut = block;
}

// The stored advances are handed to GDI, so glyphs land exactly where the caret and hit testing,
// which add up the same widths, expect them. The font must already be selected and the run must
// not be empty.
void EditEngine::DrawRun(HDC dc, int x, int y, int first, int count, EditLine* line) {
    std::vector<INT> dx(line->widths + first, line->widths + first + count);
    ExtTextOutW(dc, x, y, 0, nullptr, line->chars + first, (UINT)count, dx.data());
}

int EditEngine::LineStart(EditLine* line, int reference, int block) {
    const int n = line->GetLength(), tw = line->GetTrimmedWidth();
    switch (line->alignment) {
        case EDIT_ALIGN_CENTRE: return n ? (reference - tw) / 2 : reference / 2;
        case EDIT_ALIGN_RIGHT: return n ? reference - tw : reference;
        case EDIT_ALIGN_BLOCK: return (reference - block) / 2;
        default: return 0;
    }
}

// Splits the line into runs of one font and draws each after the widths of those before it. The
// selection is inverted last, so that the glyphs flip together with their background.
void EditEngine::DrawLine(HDC dc, EditLine* line, int x, int y, const EditSelection* sel) {
    const int n = line->GetLength();
    int i = 0, runX = 0;
    while (i < n) {
        int j = i, runWidth = 0;
        while (j < n && line->fonts[j] == line->fonts[i]) runWidth += line->widths[j++];
        const FontEntry& e = fonts_[SlotUsedOrCurrent(line->fonts[i])];
        SelectObject(dc, e.handle);
        // The text is placed by its top, so a smaller font is pushed down to share the baseline:
        // with a line ascent of 20 and a font ascent of 12, the run is drawn 8 lower.
        DrawRun(dc, x + runX, y + line->ascent - e.ascent, i, j - i, line);
        runX += runWidth;
        i = j;
    }
    if (sel && line->number >= sel->startLine && line->number <= sel->endLine) {
        // Only the first and last selected lines are cut at a character; lines between them are
        // inverted over their full width.
        int x0 = line->number == sel->startLine ? line->WidthBefore(sel->startChar) : 0;
        int x1 = line->number == sel->endLine ? line->WidthBefore(sel->endChar) : line->GetWidth();
        PatBlt(dc, x + x0, y, x1 - x0, line->height, DSTINVERT);
    }
}

// A text scaled down has a logical area that grows with the text in both
// directions, so one bitmap of it would cost the square of the text's size.
// Each line is drawn instead into a band of its own at a few times the
// scale it comes out at (fonts made at that scale, each character at its
// stored advance scaled), but with glyphs never smaller than a few dots,
// and its ink dots are laid into a bitmap of the device's size, a device
// dot dark when any dot of the band it covers is dark, so that a text
// shrunk far keeps its ink. That bitmap then covers the area.
void EditEngine::RenderScaled(HDC dc, int areaW, int areaH, int reference, int block, const EditSelection* sel) {
    const double kOversample = 4.0, kMinGlyphDots = 8.0;
    POINT corner[2] = {{0, 0}, {areaW, areaH}};
    // The device size comes from the mapping in force, so Render must have set its extents and
    // origin on the DC before this call.
    LPtoDP(dc, corner, 2);
    const int devW = corner[1].x - corner[0].x, devH = corner[1].y - corner[0].y;
    orv::MonoBitmap canvas, band;
    if (devW <= 0 || devH <= 0 || !canvas.Create(devW, devH)) return;
    const double sx = static_cast<double>(devW) / areaW, sy = static_cast<double>(devH) / areaH;
    struct ScaledFont {
        int slot;
        LONG height;
        orv::UniqueFont font;
    };
    // Declared after the bitmaps, so the fonts are destroyed before them; each line therefore has
    // to deselect its font from the band when it is done.
    std::vector<ScaledFont> fonts;
    std::vector<INT> dx;
    int y = 0;
    // The height is added in the loop header so that every continue below still moves on to the
    // next line's top.
    for (EditLine* l = first_; l; y += l->height, l = l->next) {
        const int start = LineStart(l, reference, block);
        // Set before any line is skipped, since the caret and hit testing need the offset of empty
        // lines too.
        l->xOffset = start;
        const bool selected = sel && l->number >= sel->startLine && l->number <= sel->endLine;
        if (!l->GetLength() && !selected) continue;
        // The line's box, with room around it for glyphs that reach past
        // their advance, within the area as one bitmap of it would clip.
        const int side = l->height / 2, above = l->height / 4;
        const int left = std::max(0, start - side), top = std::max(0, y - above);
        const int bw = std::min(areaW, start + l->GetWidth() + side) - left;
        const int bh = std::min(areaH, y + l->height + above) - top;
        if (bw <= 0 || bh <= 0) continue;
        const double s =
            std::min(1.0, std::max(kOversample * std::max(sx, sy), kMinGlyphDots / std::max(1, l->height)));
        // Positions are rounded, not advances, so errors don't add up. At a scale of 0.25, three
        // widths of 6 end at 2, 3 and 5, giving advances of 2, 1 and 2; rounding each alone would
        // give 2, 2, 2 and run one dot long.
        auto X = [&](int x) { return static_cast<int>(std::lround((x - left) * s)); };
        auto Y = [&](int v) { return static_cast<int>(std::lround((v - top) * s)); };
        const int bandW = std::max(1, static_cast<int>(std::ceil(bw * s)));
        const int bandH = std::max(1, static_cast<int>(std::ceil(bh * s)));
        // The band only grows, in either direction, and is reused between lines. A new bitmap
        // needs its DC attributes set again, while a reused one only has the part this line covers
        // cleared. If creation fails, nothing is copied to the target.
        if (bandW > band.width() || bandH > band.height()) {
            if (!band.Create(std::max(bandW, band.width()), std::max(bandH, band.height()))) return;
            SetBkMode(band.dc(), TRANSPARENT);
            SetTextColor(band.dc(), RGB(0, 0, 0));
            SetTextAlign(band.dc(), TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
        } else {
            PatBlt(band.dc(), 0, 0, bandW, bandH, WHITENESS);
        }
        const HDC out = band.dc();
        const HGDIOBJ before = GetCurrentObject(out, OBJ_FONT);
        // The band's text alignment is by baseline, so runs in different fonts line up without
        // knowing the ascents of the scaled fonts.
        const int n = l->GetLength(), baseline = Y(y + l->ascent);
        int i = 0, x = start;
        while (i < n) {
            const int slot = SlotUsedOrCurrent(l->fonts[i]);
            LOGFONTW lf = {};
            GetObjectW(fonts_[slot].handle, sizeof lf, &lf);
            // A negative height asks for a character height rather than a cell height. It is kept
            // at 1 or more because GDI takes zero as a request for its default size.
            const LONG height = -std::max(1L, std::lround(std::abs(lf.lfHeight) * s));
            // Fonts are cached by slot and scaled height, as lines of different heights can be
            // drawn at different scales.
            auto found = std::find_if(fonts.begin(), fonts.end(),
                                      [&](const ScaledFont& f) { return f.slot == slot && f.height == height; });
            if (found == fonts.end()) {
                lf.lfHeight = height;
                // Zero lets GDI choose the width that suits the new height; the advances passed
                // with the text absorb what difference remains.
                lf.lfWidth = 0;
                fonts.push_back(ScaledFont{slot, height, orv::UniqueFont(CreateFontIndirectW(&lf))});
                found = fonts.end() - 1;
            }
            const int runX = X(x);
            int j = i;
            dx.clear();
            while (j < n && l->fonts[j] == l->fonts[i]) {
                const int from = X(x);
                x += l->widths[j++];
                dx.push_back(X(x) - from);
            }
            SelectObject(out, found->font.get());
            ExtTextOutW(out, runX, baseline, 0, nullptr, l->chars + i, static_cast<UINT>(j - i), dx.data());
            i = j;
        }
        // Puts the band's earlier font back, since a font still selected into a DC cannot be
        // deleted and the band may be recreated for the next line.
        SelectObject(out, before);
        if (selected) {
            const int x0 = start + (l->number == sel->startLine ? l->WidthBefore(sel->startChar) : 0);
            const int x1 = start + (l->number == sel->endLine ? l->WidthBefore(sel->endChar) : l->GetWidth());
            PatBlt(out, X(x0), Y(y), X(x1) - X(x0), Y(y + l->height) - Y(y), DSTINVERT);
        }
        // GDI may still be holding back drawing calls; they must be finished before the band's
        // bits are read directly.
        GdiFlush();
        // Each band row and column is turned back into logical units and then into device dots. At
        // a scale of 0.5 with sy at 0.125 and top at 0, rows 0 to 3 fall on device row 0 and row 4
        // on row 1. The clamps catch the last dots that rounding up the band pushes past the edge.
        for (int by = 0; by < bandH; ++by) {
            const uint8_t* row = band.Row(by);
            const int dy = std::min(devH - 1, static_cast<int>((top + by / s) * sy));
            uint8_t* dots = canvas.Row(dy);
            for (int bx = 0; bx < bandW; bx += 8) {
                // A set bit is white and a clear bit is ink, so a byte of all ones has nothing to
                // carry over.
                if (row[bx / 8] == 0xFF) continue;
                for (int k = bx; k < bx + 8 && k < bandW; ++k) {
                    if (row[k / 8] & (0x80 >> (k & 7))) continue;
                    const int dxDot = std::min(devW - 1, static_cast<int>((left + k / s) * sx));
                    // Bits are only ever cleared, so ink from overlapping bands adds up and no
                    // line wipes out its neighbour. The leftmost dot is the highest bit: dot 10 is
                    // mask 0x20 in byte 1.
                    dots[dxDot / 8] &= static_cast<uint8_t>(~(0x80 >> (dxDot & 7)));
                }
            }
        }
    }
    // Device dots one for one: the mapping is left aside for the copy.
    POINT origin = {};
    // The corners from LPtoDP include the viewport origin, which stays in effect under MM_TEXT. It
    // is subtracted here so that it isn't applied twice.
    GetViewportOrgEx(dc, &origin);
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    BitBlt(dc, corner[0].x - origin.x, corner[0].y - origin.y, devW, devH, canvas.dc(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
}

// Draws the text into the box and returns the width and height it takes up there, in the low and
// high word. On screen the box is scaled by num_ / den_; otherwise the viewport is given the box's
// own size.
DWORD EditEngine::Render(HDC dc, bool toScreen, bool showSelection) {
    int W = boxWidth_ > 0 ? boxWidth_ : 1, H = boxHeight_ > 0 ? boxHeight_ : 1;
    int vpW = toScreen ? MulDiv(W, num_, den_) : W;
    int vpH = toScreen ? MulDiv(H, num_, den_) : H;
    int areaW = W, areaH = H;
    int w, h, block;
    MeasureText(&w, &h, &block);
    widest_ = w;
    int extra = 0, repW = w, repH = h, voff;
    // Wrapped text is never shrunk. Otherwise the larger overflow, in thousandths, decides: text
    // of 400 by 150 in a box of 200 by 100 gives 2000 against 1500, so the area becomes 400 by 200
    // and the text is drawn at half size.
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
            // When height decides, the area is wider than the text. The surplus is added to the
            // reference width so that centred and right aligned lines use the whole area.
            extra = areaW - w;
            repH = H;
            voff = 0;
        }
    } else {
        voff = -(H - h) / 2;
    }
    // A negative window origin moves the text down to centre it. Text taller than the box would
    // give a positive one and lose its top lines, so it starts at the top instead.
    if (voff > 0) voff = 0;
    if (areaW < 1) areaW = 1;
    if (areaH < 1) areaH = 1;
    // Kept in thousandths of full size, so a box of 200 showing an area of 400 gives 500.
    // UpdateCaret uses it to undo the shrink.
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

    EditSelection sel = {};
    bool drawSel = showSelection && hasSelection_ && GetSelection(&sel);
    int reference = w + extra;
    if (toScreen && vCentre_) {
        // The two strips end at y 0 and at x 0, and whiten the margin above and to the left of the
        // text, which the copy from the bitmap does not reach.
        RECT r1 = {-(W - repW), -(H - repH), -(W - repW) + areaW, -(H - repH) + (H - repH)};
        RECT r2 = {-(W - repW), -(H - repH), -(W - repW) + (W - repW), -(H - repH) + areaH};
        FillRect(dc, &r1, (HBRUSH)GetStockObject(WHITE_BRUSH));
        FillRect(dc, &r2, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    if (areaW != W || areaH != H) {
        RenderScaled(dc, areaW, areaH, reference, block, drawSel ? &sel : nullptr);
    } else {
        // The guards are declared after the DC and the bitmap, so on leaving the scope the font
        // and bitmap are deselected before either of those is destroyed.
        orv::UniqueDC memory(CreateCompatibleDC(orv::WindowDC(nullptr).get()));
        orv::UniqueBitmap bitmap(CreateBitmap(areaW, areaH, 1, 1, nullptr));
        const HDC mem = memory.get();
        orv::SelectGuard selectedBitmap(mem, bitmap.get());
        // The runs below select their own fonts; the DC's own comes back at the end.
        orv::SelectGuard selectedFont(mem, fonts_[currentSlot_].handle);
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(0, 0, 0));
        PatBlt(mem, 0, 0, areaW, areaH, WHITENESS);
        int y = 0;
        for (EditLine* l = first_; l; l = l->next) {
            l->xOffset = LineStart(l, reference, block);
            DrawLine(mem, l, l->xOffset, y, drawSel ? &sel : nullptr);
            y += l->height;
        }
        if (toScreen && vCentre_) {
            RECT below = {0, y, areaW, areaH};
            if (below.bottom > below.top) FillRect(dc, &below, (HBRUSH)GetStockObject(WHITE_BRUSH));
        }
        // In a copy from a monochrome bitmap to a colour DC, GDI paints clear bits in the target's
        // text colour and set bits in its background colour.
        StretchBlt(dc, 0, 0, areaW, areaH, mem, 0, 0, areaW, areaH, SRCCOPY);
    }

    // Extents can only be changed in a scalable mode, so the old mapping mode goes back last. On
    // screen the new mapping is left in place, because MousePoint converts through it.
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
    // Resizes, places and optionally shows the caret. It needs the offsets and widths of the last
    // render, so it has to run again after each one.
    if (!caretLine_) return;
    // Cancels both the zoom and the shrink so the caret stays about two device dots wide: with
    // num_ equal to den_ and a shrink_ of 500, that takes 4 logical units. A shrink_ of zero
    // counts as full size.
    int width = MulDiv(2 * den_, 1000, num_ * (shrink_ ? shrink_ : 1000));
    int height = caretLine_->GetLength() ? caretLine_->height : fonts_[currentSlot_].lineHeight;
    if (!window_) return;
    // The system caret is replaced only when its size changes. HideCaret zeroes the stored height,
    // which forces a new one here after the old one was destroyed.
    if (height != caretHeight_ || width != caretWidth_) {
        CreateCaret(window_.get(), nullptr, width, height);
        caretHeight_ = height;
        caretWidth_ = width;
    }
    int x = caretX_ + caretLine_->xOffset;
    int right = boxWidth_ > widest_ + caretLine_->xOffset ? boxWidth_ : widest_ + caretLine_->xOffset;
    // Keeps the whole caret inside the box or the widest line, whichever reaches further, as a
    // caret after the last character would otherwise be cut off.
    if (x > right - width) x = right - width;
    if (wordWrap_ && x > boxWidth_) x = boxWidth_;
    SetCaretPos(x, caretY_);
    if (show && !caretSuppressed_) ShowCaret(window_.get());
}

void EditEngine::HideCaret() {
    if (window_) DestroyCaret();
    caretHeight_ = 0;
}

// Clamps the index to the line and derives both x values from it. It leaves caretLine_ and caretY_
// alone, so a change of line also needs UpdateCaretLine.
void EditEngine::SetCaretIndex(int index) {
    int len = caretLine_->GetLength();
    if (index > len) index = len;
    if (index < 0) index = 0;
    caretIndex_ = index;
    caretX_ = desiredX_ = caretLine_->WidthBefore(index);
}

// Walks past characters until x is reached, then steps back if x lies in the left half of the last
// one. With widths of 10, an x of 14 gives index 1 and 15 gives index 2. The result becomes the
// new desired x.
void EditEngine::PlaceCaretAtX(int x) {
    EditLine* l = caretLine_;
    int n = l->GetLength(), sum = 0, i = 0;
    while (i < n && sum < x) sum += l->widths[i++];
    if (i > 0 && x < sum - l->widths[i - 1] / 2) sum -= l->widths[--i];
    caretIndex_ = i;
    caretX_ = desiredX_ = sum;
}

// Picks the character edge nearest to desiredX_, the right one on a tie, or the line's end if the
// line is shorter. desiredX_ is not changed, so moving through a short line returns to the old
// column on a longer one.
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

// Recomputes caretY_ by adding up the heights above the caret's line. Returns 0 when the caret was
// pulled back to an earlier line, in which case caretLine_ itself has changed.
int EditEngine::UpdateCaretLine(bool pullBack) {
    int y = 0;
    for (EditLine* l = first_; l && l != caretLine_; l = l->next) y += l->height;
    // In wrapped text a line needs a third of its height inside the box to hold the caret. With a
    // box of 100 and lines of 30, the line at 90 just qualifies, while the one at 120 sends the
    // caret to the end of the line at 90. The first line is accepted regardless.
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

// Typing continues in the font of the character before the caret; at the start of a line there is
// none, so the line's own font is used.
void EditEngine::SelectFontAtCaret() {
    if (caretIndex_ > 0)
        SelectFont(caretLine_->fonts[caretIndex_ - 1]);
    else
        SelectFont(caretLine_->lineFont);
}

// A y above the text picks the first line and one below it the last. UpdateCaretLine may then pull
// the caret to another line, so x is resolved against caretLine_ and not the line found here.
void EditEngine::HitTest(int x, int y) {
    EditLine* l = first_;
    int bottom = 0;
    for (; l; l = l->next) {
        bottom += l->height;
        if (bottom > y || !l->next) break;
    }
    caretLine_ = l;
    UpdateCaretLine(true);
    PlaceCaretAtX(x - caretLine_->xOffset);
}

int EditEngine::MoveCharLeft() {
    if (caretIndex_ == 0) {
        if (!caretLine_->prev) return 0;
        caretLine_ = caretLine_->prev;
        SetCaretIndex(caretLine_->GetLength());
        UpdateCaretLine(true);
        return 1;
    }
    --caretIndex_;
    caretX_ -= caretLine_->widths[caretIndex_];
    desiredX_ = caretX_;
    return 1;
}

// In wrapped text the result is 0 when the caret reaches the box width, even though it has moved,
// so 0 does not mean that it stayed where it was.
int EditEngine::MoveCharRight(bool pullBack) {
    int len = caretLine_->GetLength();
    if (caretIndex_ < len) {
        caretX_ += caretLine_->widths[caretIndex_];
        ++caretIndex_;
        desiredX_ = caretX_;
        return wordWrap_ ? (caretX_ < boxWidth_ ? 1 : 0) : 1;
    }
    if (!caretLine_->next) return 0;
    caretLine_ = caretLine_->next;
    caretIndex_ = 0;
    caretX_ = desiredX_ = 0;
    UpdateCaretLine(pullBack);
    return 1;
}

// Steps one character left, then on to the start of the run it landed in. A step onto the previous
// line stops at that line's end.
int EditEngine::MoveWordLeft() {
    if (!MoveCharLeft()) return 0;
    EditLine* l = caretLine_;
    if (caretIndex_ >= l->GetLength()) return 1;
    CharKind run = Kind(l->chars[caretIndex_]);
    while (caretIndex_ > 0) {
        CharKind k = Kind(l->chars[caretIndex_ - 1]);
        // Blanks are passed over and the first other character fixes the class to follow. In "one
        // two", index 4 leads over the space to 0, while index 7 stops at 4.
        bool continues = run == KIND_BLANK || k == run;
        if (!continues) break;
        if (run == KIND_BLANK) run = k;
        --caretIndex_;
    }
    SetCaretIndex(caretIndex_);
    return 1;
}

// Skips the run under the caret and then the spaces after it. In "one, two" the stops from 0 are
// 3, before the comma, and 5, after the space. At a line's end it goes to the start of the next
// line.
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

// The caret keeps its desired x on the line above or below.
int EditEngine::MoveToLine(EditLine* line) {
    if (!line) return 0;
    caretLine_ = line;
    // Has to come before the x is chosen: a pull back changes the line and resets desiredX_ to
    // that line's full width.
    UpdateCaretLine(true);
    PlaceCaretAtDesiredX();
    SelectFontAtCaret();
    return 1;
}

int EditEngine::MoveLineUp() { return MoveToLine(caretLine_->prev); }

int EditEngine::MoveLineDown() { return MoveToLine(caretLine_->next); }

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

// In wrapped text the pull back can leave the caret on an earlier line than the last. The result
// compares the final position, so it is 0 if the caret ends where it began.
int EditEngine::MoveTextEnd() {
    EditLine* before = caretLine_;
    int index = caretIndex_;
    caretLine_ = LastLine();
    SetCaretIndex(caretLine_->GetLength());
    UpdateCaretLine(true);
    return before != caretLine_ || index != caretIndex_;
}
