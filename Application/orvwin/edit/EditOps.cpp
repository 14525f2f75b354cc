// The edit engine's editing operations: characters, selections, text in and
// out, character and paragraph formats, undo, and field and text replacement.
#include "EditEngine.h"
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// ---------------------------------------------------------------- editing

int EditEngine::InsertChar(wchar_t c) {
    EditLine* l = caretLine_;
    int len = l->GetLength();
    // The line is not grown here: without a spare cell beside the terminator the character is
    // refused with 0.
    if (len >= l->capacity - 1) return 0;
    int i = caretIndex_;
    // Shifts the text but not the terminator. This works because cells past the text are kept
    // zero, which is why the deleting code clears what it vacates.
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
    // The caret still stands before the new character while Reformat runs, so wrapping carries
    // both along; only then does it step over the character, in the final layout.
    return MoveCharRight(true);
}

void EditEngine::OverwriteChar(wchar_t c) {
    EditLine* l = caretLine_;
    int len = l->GetLength(), i = caretIndex_;
    // At the end of the line this appends, so it needs a cell for the character and one for the
    // terminator.
    if (i >= len && !l->Reserve(len + 1)) return;
    l->chars[i] = c;
    l->fonts[i] = (uint8_t)currentSlot_;
    l->widths[i] = CharWidth(c);
    l->Invalidate();
    modified_ = true;
    Reformat();
}

// Deletes the character after the caret. At the end of a line it instead moves the caret to the
// start of the next line and lets JoinWithPrevious merge the two. Returns 0 when there is nothing
// after the caret.
int EditEngine::DeleteChar() {
    SaveUndo();
    EditLine* l = caretLine_;
    int len = l->GetLength(), i = caretIndex_;
    if (i < len) {
        memmove(l->chars + i, l->chars + i + 1, (len - i - 1) * sizeof(wchar_t));
        memmove(l->widths + i, l->widths + i + 1, (len - i - 1) * sizeof(int32_t));
        memmove(l->fonts + i, l->fonts + i + 1, len - i - 1);
        // Clears the vacated cell; otherwise the last character would remain twice and the length
        // would not shrink.
        l->chars[len - 1] = 0;
        l->widths[len - 1] = 0;
        l->fonts[len - 1] = 0;
        l->Invalidate();
        modified_ = true;
        if (l->continuation || (l->next && l->next->continuation)) {
            Rewrap(l);
            // Rewrap may have moved the caret to another line or freed l, so the paragraph is
            // found again from caretLine_.
            ComputeLineMetrics(ParagraphStart(caretLine_), true);
            UpdateCaretLine(false);
        }
        Reformat();
        return 1;
    }
    if (!l->next) return 0;
    caretLine_ = l->next;
    caretIndex_ = 0;
    caretX_ = desiredX_ = 0;
    JoinWithPrevious();
    return 1;
}

// Takes no undo snapshot itself; DeleteChar saves one before coming here.
void EditEngine::JoinWithPrevious() {
    EditLine* l = caretLine_;
    EditLine* p = l->prev;
    if (!p) return;
    caretLine_ = p;
    // The seam is the old length of the previous line, so it is read before the join. As the caret
    // already sits on p, JoinLines does not shift it again.
    caretIndex_ = p->GetLength();
    JoinLines(p, l, true);
    SelectFontAtCaret();
    ComputeLineMetrics(ParagraphStart(caretLine_), true);
    caretX_ = desiredX_ = caretLine_->WidthBefore(caretIndex_);
    UpdateCaretLine(false);
    modified_ = true;
    Reformat();
}

// Merges the selected lines into the first one and then cuts a single range out of it. With
// reformat false the caller must lay the text out itself; with snapshot false the caller has
// already saved the undo state.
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
    // Turns the end into an index in the merged line, which has to happen while the lines are
    // still separate. From index 2 of a 5-character line to index 3 of the next, endPos becomes 8
    // and the cells 2 to 7 are removed.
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
    // Reformat may split or merge the line, so the caret is carried across as a text offset
    // instead of a line and index.
    int offset = OffsetOf(start, from);
    if (reformat) Reformat();
    SetCaretOffset(offset);
    hasSelection_ = false;
    modified_ = true;
}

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
    // The font is read before the selection is deleted, so a replacement takes the look of the
    // first character it replaces. At the end of a line the character before counts, and on an
    // empty line its lineFont.
    int font = len == 0 ? l->lineFont : (index < len ? l->fonts[index] : l->fonts[index - 1]);
    // One snapshot covers both the deletion and the insertion, which is why DeleteSelection is
    // told not to take its own.
    SaveUndo();
    DeleteSelection(false, false);
    int offset = GetCaretOffset();
    int n = InsertPlainText(text, SlotUsedOrCurrent(font));
    if (reformat) Reformat();
    // n leaves out line breaks, as offsets do: "ab" and "cd" on two lines, inserted at offset 10,
    // put the caret at 14.
    SetCaretOffset(offset + n);
    modified_ = true;
}

// Inserts a run without line breaks at the caret and moves the caret behind it. Characters below
// 0x20, tabs among them, become spaces.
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
    // The widths of the new cells have not been set yet; this fills them and drops the cached
    // length, which dates from before the insertion.
    RemeasureLine(l);
    caretIndex_ += count;
}

// Inserts at the caret, splitting the line at each break, and returns the number of characters
// without the breaks. It lays nothing out, so callers run Reformat afterwards. Working from a copy
// means the edits cannot disturb the source while it is being read.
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
            // The split leaves the caret at the start of the new line, where the next run goes in.
            SplitLine(caretLine_, caretIndex_, false);
            // CR LF and LF CR count as one break, a lone CR or LF as one too. "a\r\n\nb" therefore
            // gives three lines, the middle one empty, and a result of 2.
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
    // The snapshot has to be taken while the old lines still exist.
    SaveUndo();
    loading_ = true;
    DeleteAllLines();
    SelectFont(FindOrAddFont(defaultFont_, true));
    // InsertPlainText and Reformat need a line for the caret, so an empty one is made before any
    // text goes in.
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
    // The flag is raised for the whole rebuild and stays raised afterwards as long as there is no
    // window_.
    loading_ = !window_;
    modified_ = true;
    return 1;
}

void EditEngine::ClearText() {
    // Read before the lines are freed, so the emptied text keeps the font of its former first
    // line.
    uint8_t lineFont = first_ ? first_->lineFont : (uint8_t)currentSlot_;
    DeleteAllLines();
    first_ = caretLine_ = NewLine(nullptr, lineFont, EDIT_ALIGN_LEFT);
    caretIndex_ = caretX_ = desiredX_ = caretY_ = 0;
    hasSelection_ = false;
    anchorChar_ = anchorLine_ = activeChar_ = activeLine_ = 0;
    eraseNext_ = true;
    Repaint();
}

// With size 0 this returns a size that is large enough, not the exact length: lines of 3 and 2
// characters give 11, while the text takes at most 9 plus the terminator. Otherwise it returns the
// characters written without the terminator, cutting the text off if the buffer is too small. A
// size of 1 writes nothing.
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
        // A line that was merely wrapped gets no break, so the output does not depend on the box
        // width.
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
            // The pair is written whole or not at all, keeping one cell for the terminator.
            if (size - pos - 1 < 2) break;
            buffer[pos++] = L'\r';
            buffer[pos++] = L'\n';
        }
    }
    buffer[pos] = 0;
    return pos;
}

// An n of -1 asks for the number of paragraphs instead. Lengths leave out line breaks, and a
// number past the last paragraph gives 0.
int EditEngine::GetParagraphLength(int n) {
    int index = -1, length = 0;
    for (EditLine* l = first_; l; l = l->next) {
        if (!l->continuation) ++index;
        if (index == n) length += l->GetLength();
    }
    return n == -1 ? index + 1 : length;
}

// Returns the text offset of the paragraph's first character, or -1 if there is no such paragraph.
int EditEngine::GetParagraphOffset(int n) {
    int index = -1, offset = 0;
    for (EditLine* l = first_; l; l = l->next) {
        if (!l->continuation && ++index == n) return offset;
        offset += l->GetLength();
    }
    return -1;
}

int EditEngine::GetCaretOffset() { return OffsetOf(caretLine_, caretIndex_); }

void EditEngine::SetCaretOffset(int offset) {
    EditLine* l;
    int index;
    LocateOffset(offset, &l, &index);
    caretLine_ = l;
    SetCaretIndex(index);
    UpdateCaretLine(true);
}

// Puts the two ends in text order, whichever way the selection was made, and clamps them to the
// current line lengths. The return value follows hasSelection_ alone, so the result can be 1 with
// zeros in out when a selected line number no longer exists.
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
        if (s.startChar > startLen) s.startChar = startLen;
        if (s.endChar > endLen) s.endChar = endLen;
    }
    if (out) *out = s;
    return hasSelection_ ? 1 : 0;
}

// Records line numbers, not pointers, so that PutPlace can find the place again after lines have
// been freed and rebuilt.
EditPlace EditEngine::Place() const {
    return {caretLine_ ? caretLine_->number : 0,
            caretIndex_,
            anchorChar_,
            anchorLine_,
            activeChar_,
            activeLine_,
            hasSelection_};
}

// Does nothing if the caret's line number is gone. The selection returns only if both of its lines
// exist.
void EditEngine::PutPlace(const EditPlace& place) {
    EditLine* line = LineByNumber(place.caretLine);
    if (!line) return;
    caretLine_ = line;
    SetCaretIndex(place.caretIndex);
    UpdateCaretLine(false);
    const bool both = LineByNumber(place.anchorLine) && LineByNumber(place.activeLine);
    hasSelection_ = place.selection && both;
    if (!hasSelection_) return;
    anchorChar_ = place.anchorChar;
    anchorLine_ = place.anchorLine;
    activeChar_ = place.activeChar;
    activeLine_ = place.activeLine;
}

void EditEngine::GetRawSelection(int* anchorChar, int* anchorLine, int* activeChar, int* activeLine) const {
    *anchorChar = anchorChar_;
    *anchorLine = anchorLine_;
    *activeChar = activeChar_;
    *activeLine = activeLine_;
}

// An a of -1 clears the selection, and 0 with -1 selects the whole text without moving the caret.
// Other values are text offsets; b may lie before a, as GetSelection sorts the ends.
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
        // The caret serves to turn each offset into a line and index, and so it ends up at b.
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

// Describes the fonts found in the selection, or the current font if no character is selected.
// Where fonts differ, the face is emptied, the size becomes 0 and the styles are combined; mask
// tells which style bits are uniform.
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
            if (wcsncmp(out->face, f.face, 32) != 0) memset(out->face, 0, sizeof out->face);
            if (out->pointSize != f.pointSize) out->pointSize = 0;
            out->style |= f.style;
        }
        allOn &= f.style;
        anyOn |= f.style;
    }
    // A bit is dropped if some fonts have it and others do not. Styles 1 and 3 give anyOn 3 and
    // allOn 1, so bit 2 is mixed and the mask is 5.
    if (mask) *mask = 7 & ~(anyOn & ~allOn);
}

// Builds a font from base, taking from given just the parts the mask names. The character set and
// pitch travel with the face.
EDIT_FONT EditEngine::ModifiedFont(const EDIT_FONT& base, const EDIT_FONT& given, uint32_t mask) const {
    EDIT_FONT r = base;
    if (mask & EDIT_MASK_FACE) {
        memcpy(r.face, given.face, sizeof r.face);
        r.face[31] = 0;
        r.charSet = given.charSet;
        r.pitchFamily = given.pitchFamily;
    }
    if (mask & EDIT_MASK_SIZE) r.pointSize = given.pointSize;
    uint32_t styles = mask & 0xFF;
    // The low mask byte picks the style bits to replace. Base 1 and given 2 yield 3 with mask 2,
    // but 2 with mask 3, which also clears bit 1.
    r.style = (base.style & ~styles) | (given.style & styles);
    return r;
}

void EditEngine::SetCharFormat(const EDIT_FONT& given, uint32_t mask) {
    int keep = currentSlot_;
    SaveUndo();
    modified_ = true;
    // Without a selection no text changes: the new font stays current for what is typed next. At
    // index 0 it also becomes the line's own font, which sets the height of an empty line.
    if (!hasSelection_) {
        EDIT_FONT r = ModifiedFont(fonts_[currentSlot_].font, given, mask);
        SelectFont(FindOrAddFont(r, true));
        if (caretIndex_ == 0) caretLine_->lineFont = (uint8_t)currentSlot_;
        Repaint();
        return;
    }
    EditSelection s;
    GetSelection(&s);
    CountFontUse();
    bool used[EDIT_MAX_FONTS] = {};
    for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) {
        int from = l->number == s.startLine ? s.startChar : 0;
        int to = l->number == s.endLine ? s.endChar : l->GetLength();
        for (int i = from; i < to; ++i) used[SlotUsedOrCurrent(l->fonts[i])] = true;
        // An empty line has no characters to carry a font, so its lineFont is changed in their
        // place.
        if (l->GetLength() == 0) used[SlotUsedOrCurrent(l->lineFont)] = true;
    }
    int map[EDIT_MAX_FONTS];
    for (int slot = 0; slot < EDIT_MAX_FONTS; ++slot) {
        map[slot] = slot;
        // Each font in use gets its own counterpart, so changing one property of mixed text leaves
        // the other differences alone.
        if (used[slot]) map[slot] = FindOrAddFont(ModifiedFont(fonts_[slot].font, given, mask), false);
    }
    for (int slot = 0; slot < EDIT_MAX_FONTS; ++slot) {
        if (!used[slot] || map[slot] == slot) continue;
        // CharWidth measures with the selected font, so the new one must be active before the
        // widths are recomputed.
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
    // New widths can move the line breaks, which makes line numbers and indexes useless. The caret
    // and both ends of the selection are kept as offsets and located again after Reformat.
    int caret = GetCaretOffset();
    int a = OffsetOf(LineByNumber(anchorLine_), anchorChar_);
    int b = OffsetOf(LineByNumber(activeLine_), activeChar_);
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
    // The other fields can stay zero because ModifiedFont copies just what the mask names.
    f.pointSize = (uint32_t)points;
    SetCharFormat(f, EDIT_MASK_SIZE);
}

void EditEngine::SetFontFace(const EDIT_FONT& font) { SetCharFormat(font, EDIT_MASK_FACE); }

// Over a selection the values are combined as bits, so a mixture shows as more than one bit: 1 and
// 4 give 5.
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
    // Accepts exactly one alignment bit, so that the combined result of GetAlignment stays
    // readable.
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) return 0;
    SaveUndo();
    EditLine* from = caretLine_;
    EditLine* to = caretLine_;
    EditSelection s;
    if (GetSelection(&s)) {
        from = LineByNumber(s.startLine);
        to = LineByNumber(s.endLine);
    }
    // Widens the range to whole paragraphs, since the lines of a wrapped paragraph must share one
    // alignment; later splits copy it from the line they divide.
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
    // Without wrapping each paragraph becomes a single line, so the switch is refused with 0 if
    // one has more than 127 characters. The check runs before any state changes.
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
    // Rewrap uses this as its limit: a view 200 wide leaves 196 for text.
    boxWidth_ = width - 4;
    boxHeight_ = height;
    Reformat();
}

// Zero or negative values are ignored and the previous part of the ratio stays in force.
void EditEngine::SetScale(int numerator, int denominator) {
    if (numerator > 0) num_ = numerator;
    if (denominator > 0) den_ = denominator;
}

// There is one level of undo: each call discards the previous snapshot, even when undo is disabled
// and no new one is made. The caret is kept separately as an offset.
void EditEngine::SaveUndo() {
    undo_.reset();
    if (!undoEnabled_ || !first_) return;
    undoOffset_ = GetCaretOffset();
    undo_.reset(GetBuffer());
}

void EditEngine::Undo() {
    if (!undo_) return;
    // Ownership moves to the local first, so nothing PutBuffer does to undo_ can free the snapshot
    // it is reading. The local frees it on return.
    orv::UniqueGlobal snapshot(undo_.release());
    PutBuffer(snapshot.get());
    SetCaretOffset(undoOffset_);
}

// Works backwards and stops at the first line with text; a line holding a single space counts as
// text. The first line is kept because the engine needs one.
void EditEngine::TrimTrailingEmptyLines() {
    EditLine* l = LastLine();
    while (l && l != first_ && l->chars[0] == 0) {
        // Fetched before the join, which frees l.
        EditLine* p = l->prev;
        JoinLines(p, l, false);
        l = p;
    }
}

// Replaces names enclosed in the characters 0xAB and 0xBB, ignoring case. Both marks must be on
// the same line to be recognised.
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
            // The length includes both marks, so names of 1 to 77 characters qualify.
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
                // An unknown field stays in the text, and the search goes on behind it.
                i = close + 1;
                continue;
            }
            const wchar_t* value = values[match] ? values[match] : L"";
            int end = close + 1;
            // An empty value takes one following space with it, so that "Dear «Title» Smith"
            // becomes "Dear Smith" with a single space.
            if (!*value && end < len && l->chars[end] == L' ') ++end;
            // Selecting the field lets InsertText do the replacement, which gives the value the
            // font of the opening mark.
            anchorChar_ = open;
            anchorLine_ = activeLine_ = l->number;
            activeChar_ = end;
            hasSelection_ = true;
            InsertText(value, false);
            any = true;
            // A value may contain line breaks, so the scan resumes at the caret, behind the
            // inserted text. Fields inside a value are therefore not expanded in turn.
            l = caretLine_;
            i = caretIndex_;
        }
    }
    if (any) Reformat();
}

// Replaces exact, case-sensitive matches that lie within one line and returns how many it made. A
// limit of 0 or less means no limit.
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
            // Continuing behind the replacement keeps it from being matched again: "a" to "aa"
            // turns "banana" into "baanaanaa" with 3 replacements and stops.
            l = caretLine_;
            i = caretIndex_;
        }
        // The test inside the inner loop leaves just that loop, so it is repeated here to end the
        // walk over the lines.
        if (limit > 0 && made >= limit) break;
    }
    // Layout is put off until the end, so line breaks do not shift between replacements.
    if (made) Reformat();
    return made;
}
