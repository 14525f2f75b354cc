// The edit engine's text model and layout: lines of characters with their
// widths and fonts, paragraphs of continuation lines, offsets, line metrics and
// word wrap.
#include "EditEngine.h"
#include <stdlib.h>
#include <string.h>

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
    Invalidate();
    // Asks for one character less than a step because Reserve adds the terminator, so a new line
    // starts with exactly one step of storage.
    Reserve(EDIT_LINE_STEP - 1);
}

EditLine::~EditLine() {
    free(chars);
    free(widths);
    free(fonts);
}

// Makes room for count characters plus a zero terminator, rounded up to whole steps. With a step
// of 16, a count of 16 needs 17 cells and gets 32. On failure capacity keeps its old value, and a
// block that has already grown is stored at once, so the line still owns valid storage.
bool EditLine::Reserve(int count) {
    int need = count + 1;
    if (need <= capacity) return true;
    int cap = (need + EDIT_LINE_STEP - 1) / EDIT_LINE_STEP * EDIT_LINE_STEP;
    wchar_t* c = (wchar_t*)realloc(chars, cap * sizeof(wchar_t));
    if (!c) return false;
    chars = c;
    int32_t* w = (int32_t*)realloc(widths, cap * sizeof(int32_t));
    if (!w) return false;
    widths = w;
    uint8_t* f = (uint8_t*)realloc(fonts, cap);
    if (!f) return false;
    fonts = f;
    // The new cells are zeroed because GetLength takes the first zero character as the end of the
    // text.
    memset(chars + capacity, 0, (cap - capacity) * sizeof(wchar_t));
    memset(widths + capacity, 0, (cap - capacity) * sizeof(int32_t));
    memset(fonts + capacity, 0, cap - capacity);
    capacity = cap;
    return true;
}

// -1 is the mark the getters test for. Call this after changing chars or widths, or they go on
// returning the old measures.
void EditLine::Invalidate() { cLength = cWidth = cFirstWord = cTrimmed = -1; }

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

// Leaves out trailing spaces, so that Rewrap lets them hang past the edge without starting another
// line.
int EditLine::GetTrimmedWidth() {
    if (cTrimmed < 0) {
        int n = GetLength();
        while (n > 0 && chars[n - 1] == L' ') --n;
        cTrimmed = WidthBefore(n);
    }
    return cTrimmed;
}

// The word ends at the first space, so a line that begins with a space gives 0.
int EditLine::GetFirstWordWidth() {
    if (cFirstWord < 0) {
        int n = GetLength(), i = 0;
        while (i < n && chars[i] != L' ') ++i;
        cFirstWord = WidthBefore(i);
    }
    return cFirstWord;
}

int EditLine::WidthBefore(int index) {
    int sum = 0;
    for (int i = 0; i < index && i < capacity; ++i) sum += widths[i];
    return sum;
}

// ---------------------------------------------------------------- lines

EditLine* EditEngine::NewLine(EditLine* after, uint8_t lineFont, uint32_t alignment) {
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

// If the caret was on the line it moves to a neighbour, but caretIndex_ stays as it was, which is
// why JoinLines moves the caret itself first. Line numbers are stale until RenumberLines runs.
void EditEngine::DeleteLine(EditLine* line) {
    if (line->prev)
        line->prev->next = line->next;
    else
        first_ = line->next;
    if (line->next) line->next->prev = line->prev;
    if (caretLine_ == line) caretLine_ = line->prev ? line->prev : line->next;
    delete line;
}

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

EditLine* EditEngine::ParagraphStart(EditLine* line) const {
    while (line->continuation && line->prev) line = line->prev;
    return line;
}

void EditEngine::RenumberLines() {
    int n = 0;
    for (EditLine* l = first_; l; l = l->next) l->number = n++;
}

// Offsets count characters alone; line breaks take no place in them.
int EditEngine::OffsetOf(EditLine* line, int index) const {
    int offset = 0;
    for (EditLine* l = first_; l && l != line; l = l->next) offset += l->GetLength();
    return offset + index;
}

void EditEngine::LocateOffset(int p, EditLine** line, int* index) const {
    EditLine* l = first_;
    // The test is strict, so an offset on a boundary lands at the end of the earlier line. With
    // lines of 5 and 3 characters, 5 gives index 5 on the first and 6 gives index 1 on the second.
    while (p > l->GetLength() && l->next) {
        p -= l->GetLength();
        l = l->next;
    }
    *line = l;
    *index = p <= 0 ? 0 : (p > l->GetLength() ? l->GetLength() : p);
}

void EditEngine::ComputeLineMetrics(EditLine* line, bool wholeParagraph) {
    do {
        int n = line->GetLength();
        int asc = 0, desc = 0;
        if (n > 0) {
            // Keeps the first character's font, so the line still has a font to take its height
            // from once it is emptied.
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
        // The largest ascent and descent may come from different fonts: 12+3 and 10+5 give 12 + 5
        // + 1 = 18.
        line->height = asc + desc + 1;
        if (!wholeParagraph) break;
        line = line->next;
    } while (line && line->continuation);
}

void EditEngine::RemeasureLine(EditLine* line) {
    // GetLength must see the characters as they are now. The widths change below, hence the second
    // Invalidate at the end.
    line->Invalidate();
    int keep = currentSlot_;
    int n = line->GetLength();
    bool done[EDIT_MAX_FONTS] = {};
    // Works font by font: each slot is selected once, at its first appearance, and its remaining
    // characters are measured in one pass.
    for (int i = 0; i < n; ++i) {
        int slot = line->fonts[i];
        if (slot >= EDIT_MAX_FONTS || done[slot]) continue;
        done[slot] = true;
        SelectFont(slot);
        for (int j = i; j < n; ++j)
            if (line->fonts[j] == slot) line->widths[j] = CharWidth(line->chars[j]);
    }
    SelectFont(keep);
    line->Invalidate();
}

EditLine* EditEngine::SplitLine(EditLine* line, int index, bool reformat) {
    int len = line->GetLength();
    if (index > len) index = len;
    if (index < 0) index = 0;
    EditLine* n = NewLine(line, (uint8_t)currentSlot_, line->alignment);
    n->Reserve(len - index);
    int count = len - index;
    memcpy(n->chars, line->chars + index, count * sizeof(wchar_t));
    memcpy(n->widths, line->widths + index, count * sizeof(int32_t));
    memcpy(n->fonts, line->fonts + index, count);
    memset(line->chars + index, 0, count * sizeof(wchar_t));
    memset(line->widths + index, 0, count * sizeof(int32_t));
    memset(line->fonts + index, 0, count);
    // The new line starts a paragraph of its own; Rewrap sets the flag to 1 when the break comes
    // from wrapping.
    n->continuation = 0;
    line->Invalidate();
    n->Invalidate();
    // A caret exactly at the split goes to the start of the new line, and InsertPlainText relies
    // on this to carry on there. Split at 5, a caret at 7 becomes index 2.
    if (caretLine_ == line && caretIndex_ >= index) {
        caretLine_ = n;
        caretIndex_ -= index;
    }
    RenumberLines();
    if (reformat) Reformat();
    return n;
}

void EditEngine::JoinLines(EditLine* line, EditLine* next, bool rewrap) {
    if (!next || line->next != next) return;
    int a = line->GetLength(), b = next->GetLength();
    if (!line->Reserve(a + b)) return;
    memcpy(line->chars + a, next->chars, b * sizeof(wchar_t));
    memcpy(line->widths + a, next->widths, b * sizeof(int32_t));
    memcpy(line->fonts + a, next->fonts, b);
    line->chars[a + b] = 0;
    // Must come before DeleteLine, which would move the caret without adding the length of the
    // text in front of it.
    if (caretLine_ == next) {
        caretLine_ = line;
        caretIndex_ += a;
    }
    DeleteLine(next);
    line->Invalidate();
    RenumberLines();
    if (rewrap) Rewrap(line);
}

void EditEngine::Rewrap(EditLine* line) {
    if (!wordWrap_) return;
    int W = boxWidth_;
    // If this line's first word now fits behind the previous line, wrapping restarts there so that
    // words can flow back up. The recursion ends at the latest at the paragraph's first line.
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
            if (sum >= W && line->chars[i] != L' ') {
                overflow = i;
                break;
            }
        }
        // When even the first character is too wide there is nothing to leave behind, so the line
        // stays as it is; splitting at 0 would repeat without end.
        if (overflow <= 0) break;
        int brk = -1;
        // Breaks after the last space before the overflow, or inside the word if there is none.
        // With characters 10 wide and W = 60, "ab cdefg" overflows at index 5 and splits at 3 into
        // "ab " and "cdefg".
        for (int j = overflow - 1; j >= 1; --j) {
            if (line->chars[j] == L' ') {
                brk = j + 1;
                break;
            }
        }
        if (brk < 0) brk = overflow;
        EditLine* rest = SplitLine(line, brk, false);
        rest->continuation = 1;
        line = rest;
    }
    RenumberLines();
    if (caretLine_) {
        if (caretIndex_ > caretLine_->GetLength()) caretIndex_ = caretLine_->GetLength();
        caretX_ = caretLine_->WidthBefore(caretIndex_);
        UpdateCaretLine(false);
    }
}

void EditEngine::Reformat() {
    if (!first_) return;
    // A paragraph needs a first line, and the head of the list has nothing to continue.
    first_->continuation = 0;
    EditLine* line = first_;
    while (line) {
        if (!wordWrap_) {
            while (line->next && line->next->continuation) JoinLines(line, line->next, false);
            ComputeLineMetrics(line, false);
        } else {
            Rewrap(line);
            ComputeLineMetrics(line, true);
        }
        // Taken after the joins and splits above, since those free and create lines of this
        // paragraph.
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
    UpdateCaretLine(true);
    eraseNext_ = true;
    Repaint();
}
