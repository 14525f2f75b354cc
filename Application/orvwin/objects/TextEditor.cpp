// The text editor over the edit engine: stream form, bitmaps, lines, merging.
#include "TextEditor.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "Barcode.h"
#include "Bitmap.h"
#include "Label.h"
#include "LibraryFormat.h"
#include "OrvRecord.h"
#include "OrvStorage.h"
#include "Text.h"

namespace {

const int kFieldChars = 80;  // a merge field's name or value, with its terminator

// A string of 79 characters passes unchanged and one of 80 loses its last, which leaves room for
// the terminator within kFieldChars.
std::wstring CutField(const std::wstring& s) { return s.size() < kFieldChars ? s : s.substr(0, kFieldChars - 1); }

// The caller owns the returned handle; null means that allocating or locking failed. An empty
// input still gets one byte, because a movable block of size 0 is created discarded and could not
// be locked.
HGLOBAL CopyToGlobal(const void* data, size_t size) {
    orv::UniqueGlobal h(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1));
    {
        // The lock lives in a scope of its own so that the block is unlocked before the handle is
        // released to the caller.
        orv::GlobalLockGuard<uint8_t> p(h.get());
        if (!p) return nullptr;
        if (size) std::memcpy(p.get(), data, size);
    }
    return h.release();
}

// The object's rotation, 0 without an object.
int RotationOf(TextObject* object) {
    return object && object->Block() ? static_cast<int>(object->Block()->rotation % 4) : 0;
}

}  // namespace

// A run of CR and LF characters counts as one break, so "A\r\n\r\nB" gives the two lines A and B.
// A break at the very start does produce an empty first line. Text beyond n lines is dropped, and
// a null text clears the array.
void SplitAddressLines(const wchar_t* text, ADDRESS_LINE* lines, int n) {
    if (!lines || n <= 0) return;
    const wchar_t* p = text ? text : L"";
    int k = 0;
    while (k < n && *p) {
        const wchar_t* end = p;
        while (*end && *end != L'\r' && *end != L'\n') ++end;
        // Longer lines are cut to leave one zero character as terminator; the wmemset before the
        // copy provides it.
        size_t len = std::min<size_t>(static_cast<size_t>(end - p), ADDRESS_LINE_CHARS - 1);
        std::wmemset(lines[k].text, 0, ADDRESS_LINE_CHARS);
        std::wmemcpy(lines[k].text, p, len);
        ++k;
        p = end;
        while (*p == L'\r' || *p == L'\n') ++p;
    }
    for (; k < n; ++k) std::wmemset(lines[k].text, 0, ADDRESS_LINE_CHARS);
}

HGLOBAL WidenAnsiParagraphFormats(const uint8_t* data, size_t size) {
    const size_t records = size / TEXT_ANSI_PARAFORMAT_SIZE;
    // A record of 32 face bytes and six numbers takes 56 bytes and grows to 64 + 24 = 88 when
    // widened, so twice the input is enough. The unused rest stays zero, and even a tiny input
    // yields room for one EDIT_PARAFORMAT.
    std::vector<uint8_t> out(std::max<size_t>(size * 2, sizeof(EDIT_PARAFORMAT)), 0);
    orv::RecordReader r(data, size);
    orv::RecordWriter w(out.data(), out.size());
    for (size_t i = 0; i < records; ++i) {
        char face[32];
        uint32_t numbers[6];
        if (!r.Bytes(face, sizeof face)) break;
        bool ok = true;
        for (uint32_t& v : numbers) ok = ok && r.U32(&v);
        // The ending record and anything after it are not copied; their place in the output stays
        // zero, so a point size of 0 follows there too.
        if (!ok || numbers[2] == 0) break;  // the point size ends the array
        wchar_t wide[32];
        WidenAnsiField(wide, 32, face, sizeof face);
        for (wchar_t c : wide) w.U16(static_cast<uint16_t>(c));
        for (uint32_t v : numbers) w.U32(v);
    }
    return CopyToGlobal(out.data(), out.size());
}

// --- TextEditorImpl ---------------------------------------------------------

TextEditorImpl::TextEditorImpl(EDIT_CREATE* create, ShellServices* shell, EditMeasurer* measurer)
    : shell_(shell ? shell : &quiet_) {
    // The engine reports its window through this field. Clearing it first keeps a stale handle of
    // the caller's out of window_.
    create->window = nullptr;
    engine_.reset(new EditEngine(create, shell_, measurer));
    window_ = create->window;
}

TextEditorImpl::~TextEditorImpl() {
    saved_.reset();
    formats_.reset();
    screen_.reset();
    merged_.reset();
    engine_.reset();  // destroys its window
    // The handle is dead once the engine is gone, so it is cleared after the engine and not
    // before.
    window_ = nullptr;
}

void TextEditorImpl::SelectAll(BOOL all) {
    if (all)
        engine_->SetSelection(0, -1);
    else
        engine_->SetSelection(-1, 0);
}

void TextEditorImpl::SelectParagraph(int n) {
    // An argument of -1 makes the engine return the number of paragraphs instead of a length.
    const int count = engine_->GetParagraphLength(-1);
    if (n < 0 || n >= count) return;
    EditLine* start = engine_->FirstLine();
    // Lines that wrap from the one before are marked as continuations and not counted. With
    // paragraph 0 on two lines, n = 1 stops at the third line.
    for (int k = 0; start; start = start->next)
        if (!start->continuation && k++ == n) break;
    if (!start) return;
    // Offsets count no line breaks, so a paragraph's offset is also the end
    // of the line before it: the caret is moved on to the paragraph's own
    // line, then the selection is extended to the end of its last line.
    engine_->SetSelection(-1, 0);
    engine_->SetCaretOffset(engine_->GetParagraphOffset(n));
    // The guard allows at most as many steps as there are lines, so the loop ends even if the
    // caret cannot reach the start line.
    for (int guard = engine_->LineCount(); engine_->CaretLine() != start && guard > 0; --guard)
        engine_->MoveCharRight(false);
    // Each continuation line needs one extending Down, and the End after the loop takes in the
    // rest of the last line: a paragraph of three lines gets two Downs and one End.
    for (EditLine* l = start; l->next && l->next->continuation; l = l->next)
        engine_->HandleKeyDown(VK_DOWN, true, false);
    engine_->HandleKeyDown(VK_END, true, false);
}

void TextEditorImpl::SetFontFace(const EDIT_FONT* font) {
    if (font) engine_->SetFontFace(*font);
}

void TextEditorImpl::SetCharFormat(const EDIT_FONT* font) {
    // The mask covers face, size and the three style bits in 7, so all of these are replaced
    // together; SetFontFace passes just the face on.
    if (font) engine_->SetCharFormat(*font, EDIT_MASK_FACE | EDIT_MASK_SIZE | 7);
}

void TextEditorImpl::GetCharFormat(EDIT_FONT* out) {
    if (out) engine_->GetCharFormat(out, nullptr);
}

void TextEditorImpl::SetFontSize(int points) { engine_->SetFontSize(points); }

int TextEditorImpl::GetFontSize() {
    EDIT_FONT f = {};
    GetCharFormat(&f);
    return static_cast<int>(f.pointSize);
}

int TextEditorImpl::GetAlignment() { return static_cast<int>(engine_->GetAlignment()); }

BOOL TextEditorImpl::SetAlignment(int alignment) {
    if (alignment != EDIT_ALIGN_LEFT && alignment != EDIT_ALIGN_CENTRE && alignment != EDIT_ALIGN_RIGHT &&
        alignment != EDIT_ALIGN_BLOCK)
        return FALSE;
    return engine_->SetAlignment(static_cast<uint32_t>(alignment)) ? TRUE : FALSE;
}

// Returns 0 when the style is on, 1 when it is off and 2 when the selection is mixed; note that 0
// means on. The engine's uniform mask has a bit set where the whole selection agrees.
int TextEditorImpl::GetStyleState(int bit) {
    EDIT_FONT f = {};
    uint32_t uniform = 0;
    engine_->GetCharFormat(&f, &uniform);
    if (!(uniform & static_cast<uint32_t>(bit))) return 2;
    return (f.style & static_cast<uint32_t>(bit)) ? 0 : 1;
}

void TextEditorImpl::SetStyle(int bits, BOOL toggle) {
    EDIT_FONT f = {};
    if (toggle) {
        uint32_t uniform = 0;
        engine_->GetCharFormat(&f, &uniform);
        // Bits that were not asked for are removed here. With bits = 3, bold on and italic off
        // throughout, uniform is 3 and (1 ^ 3) & 3 gives 2: bold goes off, italic on.
        uniform &= static_cast<uint32_t>(bits);
        // On everywhere goes off, off everywhere goes on, mixed goes off.
        f.style = (f.style ^ uniform) & uniform;
        engine_->SetCharFormat(f, static_cast<uint32_t>(bits) & 7);
    } else {
        engine_->GetCharFormat(&f, nullptr);
        // Without toggle the three style bits are replaced as a set, so a bit missing from bits is
        // switched off. The mask of 7 leaves face and size alone.
        f.style = static_cast<uint32_t>(bits) & 7;
        engine_->SetCharFormat(f, 7);
    }
}

void TextEditorImpl::SetModified(BOOL modified) { engine_->SetModified(modified != FALSE); }
BOOL TextEditorImpl::IsModified() { return engine_->Modified() ? TRUE : FALSE; }
BOOL TextEditorImpl::CanUndo() { return engine_->CanUndo() ? TRUE : FALSE; }
BOOL TextEditorImpl::HasSelection() { return engine_->HasSelection() ? TRUE : FALSE; }
BOOL TextEditorImpl::CanPaste() { return IsClipboardFormatAvailable(CF_UNICODETEXT) ? TRUE : FALSE; }
void TextEditorImpl::EnableUndo(BOOL on) {
    // The user's choice is remembered because RenderMerged switches undo off for a while and then
    // returns to this value.
    undoEnabled_ = on != FALSE;
    engine_->EnableUndo(undoEnabled_);
}
void TextEditorImpl::Undo() { engine_->Undo(); }
void TextEditorImpl::Cut() { engine_->Cut(); }
void TextEditorImpl::Copy() { engine_->Copy(); }
void TextEditorImpl::Paste() { engine_->Paste(); }
void TextEditorImpl::DeleteSelection() { engine_->DeleteSelection(true, true); }

// On success the caller owns the handle and must free it, for instance with FreeBuffer. PutBuffer,
// in contrast, leaves its handle with the caller.
BOOL TextEditorImpl::GetBuffer(HGLOBAL* out) {
    if (!out) return FALSE;
    *out = engine_->GetBuffer();
    return *out ? TRUE : FALSE;
}

BOOL TextEditorImpl::PutBuffer(HGLOBAL buffer) {
    if (!buffer) return FALSE;
    return engine_->PutBuffer(buffer) ? TRUE : FALSE;
}

BOOL TextEditorImpl::FreeBuffer(HGLOBAL* buffer) {
    if (!buffer || !*buffer) return FALSE;
    GlobalFree(*buffer);
    *buffer = nullptr;
    return TRUE;
}

BOOL TextEditorImpl::SaveBuffer() {
    // There is a single slot, and it is emptied before the new copy is taken, so a failure leaves
    // nothing to restore.
    saved_.reset();
    HGLOBAL copy = nullptr;
    if (!GetBuffer(&copy)) return FALSE;
    saved_.reset(copy);
    return TRUE;
}

// The saved copy stays in its slot and can be restored again. With nothing saved, PutBuffer
// receives null and returns FALSE.
BOOL TextEditorImpl::RestoreBuffer() { return PutBuffer(saved_.get()); }

// The stream receives a 32-bit mode (0 for the text, 1 for paragraph formats), a 32-bit byte count
// and then the bytes, in the order ReadBuffer expects. S_FALSE means the engine gave no block and
// nothing was written.
HRESULT TextEditorImpl::WriteBuffer(IStream* stream, BOOL formatsOnly) {
    orv::UniqueGlobal block(formatsOnly ? engine_->SaveParagraphFormats() : engine_->GetBuffer());
    if (!block) return S_FALSE;
    const uint32_t mode = formatsOnly ? 1 : 0;
    const uint32_t size = static_cast<uint32_t>(GlobalSize(block.get()));
    HRESULT hr = orv::stg::WriteExact(stream, &mode, sizeof mode);
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream, &size, sizeof size);
    if (SUCCEEDED(hr)) {
        orv::GlobalLockGuard<const uint8_t> p(block.get());
        hr = p ? orv::stg::WriteExact(stream, p.get(), size) : E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT TextEditorImpl::ReadBuffer(IStream* stream, BOOL unicode) {
    uint32_t head[2] = {};
    HRESULT hr = ReadObjectBytes(stream, head, sizeof head);
    // The test is against S_OK and not FAILED, so that a success code such as S_FALSE also stops
    // the reading.
    if (hr != S_OK) return hr;
    const uint32_t mode = head[0], size = head[1];
    if (size == 0) return S_OK;
    // A size the stream cannot hold is a damaged stream, not an allocation.
    if (!StreamHolds(stream, size)) return S_FALSE;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) return S_FALSE;
    hr = orv::stg::ReadExact(stream, data.get(), size);
    if (hr != S_OK) return hr;
    if (unicode) {
        orv::UniqueGlobal block(CopyToGlobal(data.get(), size));
        if (!block) return S_FALSE;
        if (mode == 0) return engine_->PutBuffer(block.get()) ? S_OK : S_FALSE;
        // Formats read from a stream are just kept here; they reach the text when
        // RestoreParagraphFormats is called.
        formats_.reset(block.release());
        return S_OK;
    }
    if (mode == 0) {
        orv::UniqueGlobal block(CopyToGlobal(data.get(), size));
        if (!block) return S_FALSE;
        // The size is passed along because the system may round a global block up, so GlobalSize
        // could exceed the data read.
        return engine_->PutBufferAnsi(block.get(), size) ? S_OK : S_FALSE;
    }
    HGLOBAL widened = WidenAnsiParagraphFormats(data.get(), size);
    if (!widened) return S_FALSE;
    formats_.reset(widened);
    return S_OK;
}

void TextEditorImpl::RenderMerged(HDC dc, bool toScreen, TextObject* object) {
    const TEXT_PROPS* p = object ? object->Block() : nullptr;
    const bool serial = p && p->serialOn && p->replace[0];
    std::vector<MergeField> fields = ContactMergeFields(object ? object->Owner() : nullptr);
    // A copy of its own: the one SaveBuffer slot may hold a caller's text
    // (merge printing keeps the user's text there while it prints).
    HGLOBAL copy = nullptr;
    // Without a copy of the text the replacements could not be taken back, so a failing GetBuffer
    // falls back to drawing the text as it stands.
    if ((fields.empty() && !serial) || !GetBuffer(&copy)) {
        engine_->Render(dc, toScreen, false);
        return;
    }
    // The modified state and the place are read before the replacements disturb them, and are put
    // back at the end.
    const bool modified = engine_->Modified();
    const EditPlace place = engine_->Place();
    // The replacements below must not become the user's undo snapshot: an
    // undo would bring merged values into the text. The snapshot is dropped.
    engine_->EnableUndo(false);
    // The serial number goes in before the contact's fields, so a contact value that happens to
    // contain the search string is not altered.
    if (serial) {
        wchar_t replace[17] = {};
        std::wmemcpy(replace, p->replace, 16);
        const std::wstring number =
            FormatTextSerialNumber(p->number, static_cast<int>(p->digits), p->leadingZeros != 0);
        engine_->ReplaceAll(replace, number.c_str(), 99);
    }
    if (!fields.empty()) {
        std::vector<std::wstring> names, values;
        for (const MergeField& f : fields) {
            names.push_back(CutField(f.name));
            values.push_back(CutField(f.value));
        }
        // The pointers are gathered after both string vectors are complete, since a growing vector
        // moves its strings and would leave earlier pointers dangling.
        std::vector<const wchar_t*> n, v;
        for (size_t i = 0; i < names.size(); ++i) {
            n.push_back(names[i].c_str());
            v.push_back(values[i].c_str());
        }
        engine_->ReplaceFields(n.data(), v.data(), static_cast<int>(n.size()));
    }
    const int need = engine_->GetText(nullptr, 0) + 1;
    // The merged text stays in merged_ after the drawing. If memory is short it is null, and the
    // drawing goes on without it.
    merged_.reset(new (std::nothrow) wchar_t[static_cast<size_t>(need)]);
    if (merged_) engine_->GetText(merged_.get(), need);
    engine_->Render(dc, toScreen, false);
    orv::UniqueGlobal kept(copy);
    // The order matters: the original text returns while undo is still off, the place is set once
    // its text is back, and the modified flag comes last because the earlier steps may change it.
    PutBuffer(kept.get());
    engine_->PutPlace(place);
    engine_->EnableUndo(undoEnabled_);
    engine_->SetModified(modified);
}

void TextEditorImpl::RenderInto(HDC dc, bool toScreen, TextObject* object) {
    Label* label = object ? object->Owner() : nullptr;
    const TEXT_PROPS* p = object ? object->Block() : nullptr;
    if ((label && label->Contact()) || (p && p->serialOn))
        RenderMerged(dc, toScreen, object);
    else
        engine_->Render(dc, toScreen, false);
}

void TextEditorImpl::RenderCache(int w, int h, TextObject* object) {
    // The old picture goes first, so a failure below leaves none and DrawScreen draws nothing
    // instead of outdated text.
    screen_.reset();
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    orv::UniqueDC memory(CreateCompatibleDC(orv::WindowDC(nullptr).get()));
    orv::UniqueBitmap bitmap(CreateBitmap(w, h, 1, 1, nullptr));
    if (!memory || !bitmap) return;
    {
        orv::SelectGuard select(memory.get(), bitmap.get());
        // A bitmap created without data has undefined contents. White is also the colour that
        // SRCAND leaves transparent later, given the DC's default colours.
        PatBlt(memory.get(), 0, 0, w, h, WHITENESS);
        RenderInto(memory.get(), true, object);
    }
    // The bitmap is no longer selected into the memory DC at this point, as it must be for
    // RotateBitmap to select or replace it. The width and height passed in are those before the
    // turn.
    const int rotation = RotationOf(object);
    if (rotation) {
        // A turn that fails leaves the bitmap unturned.
        HBITMAP turned = RotateBitmap(bitmap.get(), rotation);
        if (turned && turned != bitmap.get()) bitmap.reset(turned);
    }
    screen_.reset(bitmap.release());
}

void TextEditorImpl::DrawScreen(HDC dc, const RECT* rect, TextObject* object) {
    if (!dc || !rect || !screen_) return;
    // The cached picture is smaller than the target by this divisor: a rectangle 400 wide with a
    // divisor of 2 is stretched from 200 pixels. The lower bound of 1 prevents a division by zero.
    const int divisor = object && object->Owner() ? std::max(1, object->Owner()->Geometry().divisor) : 1;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    orv::UniqueDC memory(CreateCompatibleDC(dc));
    orv::SelectGuard select(memory.get(), screen_.get());
    StretchBlt(dc, rect->left, rect->top, width, height, memory.get(), 0, 0, width / divisor, height / divisor, SRCAND);
}

void TextEditorImpl::DrawPrinterBitmap(HDC dc, const RECT* rect, TextObject* object) {
    if (!dc || !rect) return;
    // Here the right and bottom edges belong to the rectangle, so 0 to 99 is 100 pixels;
    // DrawScreen does not add this 1.
    const int w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
    ShellLogf(shell_, ShellLog::Debug, L"DrawPrinterBitmap rect = %d %d %d %d\n", static_cast<int>(rect->left),
              static_cast<int>(rect->top), static_cast<int>(rect->right), static_cast<int>(rect->bottom));
    const int rotation = RotationOf(object);
    // An odd number of quarter turns swaps the sides: a 300 by 100 target is drawn on 100 by 300
    // and has the target's size after the turn.
    const int bw = (rotation & 1) ? h : w, bh = (rotation & 1) ? w : h;
    orv::UniqueDC memory(CreateCompatibleDC(dc));
    orv::UniqueBitmap bitmap(CreateBitmap(bw, bh, 1, 1, nullptr));
    if (!memory || !bitmap) return;
    {
        orv::SelectGuard select(memory.get(), bitmap.get());
        PatBlt(memory.get(), 0, 0, bw, bh, WHITENESS);
        RenderInto(memory.get(), false, object);
    }
    if (rotation) {
        HBITMAP turned = RotateBitmap(bitmap.get(), rotation);
        if (turned && turned != bitmap.get()) bitmap.reset(turned);
    }
    orv::SelectGuard select(memory.get(), bitmap.get());
    BitBlt(dc, rect->left, rect->top, w, h, memory.get(), 0, 0, SRCAND);
}

void TextEditorImpl::GetLines(ADDRESS_LINE* lines, int n) {
    wchar_t text[TEXT_LINES_BUFFER];
    engine_->GetText(text, TEXT_LINES_BUFFER);
    SplitAddressLines(text, lines, n);
}

int TextEditorImpl::GetParagraphLength(int n) { return engine_->GetParagraphLength(n); }

BOOL TextEditorImpl::Show(int command) { return window_ ? (ShowWindow(window_, command), TRUE) : FALSE; }

void TextEditorImpl::InsertText(const wchar_t* text) { engine_->InsertText(text, true); }

BOOL TextEditorImpl::SetWordWrap(BOOL on) {
    // The engine can refuse word wrap; the user is then told and the caller gets FALSE. The shell
    // pointer needs no test because the constructor substitutes quiet_ for null.
    if (engine_->SetWordWrap(on != FALSE)) return TRUE;
    shell_->ShowMessage(ShellBox::Error, IDS_PARAGRAPH_TOO_LONG, nullptr);
    return FALSE;
}

void TextEditorImpl::SetVerticalCentring(BOOL on) { engine_->SetVerticalCentring(on != FALSE); }
void TextEditorImpl::SetText(const wchar_t* text) { engine_->SetText(text); }

void TextEditorImpl::GetText(wchar_t* out, int size) {
    if (out && size > 0) engine_->GetText(out, size);
}

void TextEditorImpl::SaveParagraphFormats() {
    HGLOBAL formats = engine_->SaveParagraphFormats();
    // If the engine returns no block, the formats saved earlier remain in place.
    if (formats) formats_.reset(formats);
}

void TextEditorImpl::RestoreParagraphFormats() {
    if (formats_) engine_->RestoreParagraphFormats(formats_.get());
}

void TextEditorImpl::ClearText() { engine_->ClearText(); }

void TextEditorImpl::ReplaceAll(const wchar_t* find, const wchar_t* replacement, int max) {
    engine_->ReplaceAll(find, replacement, max);
}

void TextEditorImpl::SetPageSize(int w, int h, int divisor) {
    // A zero leaves the matching setting as it is: a divisor of 0 keeps the scale, and a width or
    // height of 0 keeps the view size.
    if (divisor) engine_->SetScale(1, divisor);
    if (w && h) engine_->SetViewSize(w, h);
}

void TextEditorImpl::TrimEmptyLines() { engine_->TrimTrailingEmptyLines(); }
