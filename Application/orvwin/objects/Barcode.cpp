// The bar-code object: rendering, serial numbers, field placeholders, stream.
#include "Barcode.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "Bitmap.h"
#include "Label.h"
#include "OrvMonoBitmap.h"
#include "ObjectDialogs.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace {

// HandleMessage gives out this table's address, so it has to outlive the call. The first command
// comes back to HandleMessage as the same case as OBJMSG_EDIT.
const ContextMenuRow kBarcodeMenu[] = {{ID_CONTEXT_EDIT_KIND + OBJ_BARCODE, ID_CONTEXT_EDIT_KIND + OBJ_BARCODE, 0},
                                       {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, 0},
                                       {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, 0},
                                       {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, 0},
                                       {0, 0, CONTEXT_MENU_END}};

// Lengths with both field marks counted: the name between them has 1 to 77 characters.
const int kMinPlaceholder = 3, kMaxPlaceholder = 79;

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The old 8-bit block (136 bytes).
#pragma pack(push, 4)
struct BarcodePropsAnsi {
    // Read fills this struct straight from the stream, so its order and packing are the file
    // format. It has no two-dimensional options; the fields before the font and after it match the
    // current block's.
    uint32_t kind, barHeight, narrow, wide, flags, fontSize;
    LOGFONTA font;
    uint32_t rotation;
    uint32_t handles[2];
    char replace[16];
    uint32_t number;
    int32_t increment;
    uint32_t prompt, leadingZeros;
    int32_t digits;
    uint32_t serialOn;
};
#pragma pack(pop)
// These hold the layout to the stored bytes: 24 before the font, 60 for it, then the rotation at
// 84. A change that moves a field stops the build.
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");
static_assert(sizeof(BarcodePropsAnsi) == BARCODE_PROPS_ANSI, "old bar-code block is 136 bytes");
static_assert(offsetof(BarcodePropsAnsi, rotation) == 84, "old rotation");
static_assert(offsetof(BarcodePropsAnsi, replace) == 96, "old replace text");
static_assert(offsetof(BarcodePropsAnsi, serialOn) == 132, "old enabled");

// The callback ExpandPlaceholders uses to test a value. The check overwrites the validation result
// of the BarClass it is given.
bool AcceptedBy(void* context, const wchar_t* value) {
    return static_cast<BarClass*>(context)->PrepareText(nullptr, value) == BARCODE_VALID;
}

// The smallest length up to `upTo` for which fits(length) holds (fits
// holds at upTo and longer).
template <class Fits>
int Shortest(int upTo, Fits fits) {
    // Halves the range until one length is left. With upTo 8 and a fit from 5 on it tries 4, 6 and
    // 5 and returns 5. upTo itself is not tried, so the caller must know that it fits; upTo must
    // be at least 1.
    int lo = 1, hi = upTo;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

}  // namespace

// --- Placeholders and serial numbers ---------------------------------------

std::vector<MergeField> ContactMergeFields(Label* label) {
    // The order decides between equal names, because the first match is taken: address fields,
    // then phone labels, then the other data.
    std::vector<MergeField> fields;
    ContactRecord* c = label ? label->Contact() : nullptr;
    if (!c) return fields;
    ShellServices* shell = label->Shell();
    for (int i = 0; i < 12; ++i) fields.push_back({shell->String(IDS_FIELD_TITLE + i), c->address[i]});
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i) {
        const wchar_t* name = c->phone[i][PHONE_LABEL];
        // An entry without a label has no name a placeholder could use.
        if (!name || !name[0]) continue;
        const wchar_t* area = c->phone[i][PHONE_AREA_CODE];
        const wchar_t* number = c->phone[i][PHONE_NUMBER];
        std::wstring value = number ? number : L"";
        // The area code is put in front only when there is a number: 0171 and 555 give (0171) 555,
        // and an area code alone gives an empty value.
        if (area && area[0] && !value.empty()) value = L"(" + std::wstring(area) + L") " + value;
        fields.push_back({name, value});
    }
    const GENERAL& gen = label->DesignerSettings().gen;
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) {
        wchar_t name[32];
        CopyTextField(name, 32, gen.szOtherName[i]);
        // A missing entry still gets a field with an empty value. Its placeholder then vanishes
        // instead of being marked as unknown.
        fields.push_back({name, c->other[i] ? c->other[i] : L""});
    }
    return fields;
}

// Goes through the text once from left to right. What is put in is not searched again, so a field
// mark within a value stays plain text. Each value is tested by itself; whether the finished text
// suits the symbol is for the caller to check.
std::wstring ExpandPlaceholders(const wchar_t* text, const std::vector<MergeField>& fields,
                                bool (*accepts)(void* context, const wchar_t* value), void* context) {
    std::wstring out;
    const std::wstring in = text ? text : L"";
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != FIELD_OPEN_MARK) {
            out += in[i++];
            continue;
        }
        size_t close = in.find(FIELD_CLOSE_MARK, i + 1);
        if (close == std::wstring::npos) break;  // the rest is dropped
        size_t count = close - i + 1;
        std::wstring name = in.substr(i + 1, close - i - 1);
        // Moved past the closing mark before any of the cases below, so each of them goes on
        // behind the placeholder.
        i = close + 1;
        // A placeholder with an empty or overlong name disappears without a trace.
        if (count < kMinPlaceholder || count > kMaxPlaceholder) continue;
        const MergeField* found = nullptr;
        for (const MergeField& f : fields)
            if (EqualNoCase(f.name, name)) {
                found = &f;
                break;
            }
        if (!found) {
            // An unknown name stays visible between the field marks, with question marks round it.
            out += std::wstring(1, FIELD_OPEN_MARK) + L"? " + name + L" ?" + FIELD_CLOSE_MARK;
        } else if (found->value.empty()) {
            // One blank after an empty field goes with it: A, blank, field, blank, B becomes A B
            // with a single blank.
            if (i < in.size() && in[i] == L' ') ++i;
        } else if (accepts && !accepts(context, found->value.c_str())) {
            // A value the kind refuses is shown between question marks and without field marks,
            // which sets it apart from an unknown name.
            out += L"? " + found->value + L" ?";
        } else {
            out += found->value;
        }
    }
    // One character is kept back for the terminator of the text buffer.
    if (out.size() > BARCODE_TEXT_CHARS - 1) out.resize(BARCODE_TEXT_CHARS - 1);
    return out;
}

// With leadingZeros and 4 digits, 7 becomes 0007, while 12345 stays whole: digits is a least
// length and never cuts. A digits value of zero or below adds nothing, since the comparison is
// signed.
std::wstring FormatSerialNumber(const BARCODE_PROPS& block) {
    std::wstring number = std::to_wstring(block.number);
    int digits = std::min<int>(block.digits, BARCODE_SERIAL_DIGITS_MAX);
    if (block.leadingZeros && digits > static_cast<int>(number.size()))
        number.insert(0, static_cast<size_t>(digits) - number.size(), L'0');
    return number;
}

std::wstring BarcodeObject::ExpandFields(const wchar_t* text, const BARCODE_PROPS* block, Label* label) {
    // Without a contact the placeholders stay in the text as they were typed.
    if (!label || !label->Contact()) {
        std::wstring copy = text ? text : L"";
        if (copy.size() > BARCODE_TEXT_CHARS - 1) copy.resize(BARCODE_TEXT_CHARS - 1);
        return copy;
    }
    // A separate BarClass does the testing, so the results held in the object's own one are not
    // disturbed.
    BarClass check(block, label->PrinterDotsPerMetre(), label->Shell());
    return ExpandPlaceholders(text, ContactMergeFields(label), AcceptedBy, &check);
}

// Fields come first and the serial number second, so the text to replace may also come from a
// contact's value. With replace 0000, number 42 and four digits with leading zeros, INV0000
// becomes INV0042.
std::wstring BarcodeObject::MergeText(const BARCODE_PROPS* block, const wchar_t* text, Label* label) {
    std::wstring expanded = ExpandFields(text, block, label);
    wchar_t replace[16];
    // Copied into a bounded buffer first; an empty text to replace switches the numbering off,
    // since a search for it would match at the very start.
    CopyTextField(replace, 16, block->replace);
    if (!block->serialOn || !replace[0]) return expanded;
    // Only the first occurrence is replaced.
    size_t at = expanded.find(replace);
    if (at == std::wstring::npos) return expanded;
    expanded.replace(at, std::wcslen(replace), FormatSerialNumber(*block));
    if (expanded.size() > BARCODE_TEXT_CHARS - 1) expanded.resize(BARCODE_TEXT_CHARS - 1);
    return expanded;
}

// --- The object --------------------------------------------------------------

BarcodeObject::BarcodeObject(int slot, const RECT* dots, Label* owner) : LabelObject(owner) {
    // Leaving here keeps text_ and barClass_ null, so methods that can be called later have to
    // test for them.
    if (!Init(OBJ_BARCODE, slot, BARCODE_PROPS_SIZE)) return;
    SetPageProc(BarcodePropertiesDlgProc);
    header.cbText = BARCODE_TEXT_BYTES;
    text_.reset(new (std::nothrow) wchar_t[BARCODE_TEXT_CHARS]());
    BARCODE_PROPS* b = Block();
    size_t size = 0;
    const uint8_t* defaults = owner ? owner->Store().DefaultBlock(OBJ_BARCODE, &size) : nullptr;
    // A default block of another size has another layout and is not used.
    if (defaults && size == BARCODE_PROPS_SIZE) std::memcpy(b, defaults, size);
    b->barClass = b->bitmap = 0;
    // A font height of 0 marks a block without a font, and then the whole set of font values is
    // supplied.
    if (b->font.lfHeight == 0) {
        b->font.lfHeight = -12;
        b->font.lfWeight = FW_NORMAL;
        b->font.lfOutPrecision = 3;
        b->font.lfClipPrecision = 2;
        b->font.lfQuality = 1;
        b->font.lfPitchAndFamily = 0x22;
        CopyTextField(b->font.lfFaceName, LF_FACESIZE, L"Arial");
    }
    // The ratio is compared in tenths and must lie from 20 to 30: 3:8 gives 26 and is kept, 1:4
    // gives 40 and is replaced by 2:5. The zero tests come first because of the division.
    if (!b->narrow || !b->wide || b->wide * 10 / b->narrow < 20 || b->wide * 10 / b->narrow > 30) {
        b->narrow = 2;
        b->wide = 5;
    }
    // Without a label 8000 dots a metre is assumed, here as in Render and Read.
    const int dpm = owner ? owner->PrinterDotsPerMetre() : 8000;
    barClass_.reset(new BarClass(b, dpm, Shell()));
    const int width = owner ? owner->PrintWidth() : 0, height = owner ? owner->PrintHeight() : 0;
    RECT r;
    if (dots)
        DeviceRectToLabel(&r, *dots, width, height);
    else
        r = RECT{RELATIVE_UNITS / 4, 0, RELATIVE_UNITS * 3 / 4, 0};
    // The height comes from the block's barHeight, even when a rectangle was given. An object that
    // would reach past the label ends at its lower edge.
    int bottomDots = FromRelativeUnits(r.top, height) + static_cast<int>(b->barHeight);
    r.bottom = bottomDots <= height ? ToRelativeUnits(bottomDots, height) : RELATIVE_UNITS;
    SetLabelRect(r);
    ComputeDeviceRect();
    Recompute();
}

BarcodeObject::~BarcodeObject() = default;

std::wstring BarcodeObject::GetText(size_t maxChars) {
    std::wstring t = text_ ? text_.get() : L"";
    if (t.size() > maxChars) t.resize(maxChars);
    return t;
}

void BarcodeObject::SetText(const wchar_t* text) {
    if (!text_) return;
    CopyTextField(text_.get(), BARCODE_TEXT_CHARS, text ? text : L"");
}

void BarcodeObject::Recompute() {
    ComputeDeviceRect();
    // Said for the label on the screen only: a label read for a print, an
    // export or a search shows no box.
    if (Block()) Render(!Owner() || (Owner()->OnScreen() && !Owner()->Loading()));
    if (Owner()) Owner()->InvalidateLabelWindow();
}

// Shows no message itself: the print learns of a symbol it cannot print from OBJMSG_PREPARE_PRINT,
// which asks Trouble.
void BarcodeObject::RenderForPrint() {
    ComputeDeviceRect();
    if (Block()) Render(false);
}

// Finds by trial how far the object may shrink: least is where the symbol can still be drawn,
// keeps is where a linear one also stays as wide as now. Both only raise what the base class
// returned.
void BarcodeObject::TurnNeeds(SIZE* least, SIZE* keeps) {
    LabelObject::TurnNeeds(least, keeps);
    const BARCODE_PROPS* b = Block();
    // An object that is not valid now is left out, because the search below needs the present size
    // to fit.
    if (!b || !barClass_ || !Valid()) return;
    // Measured in the frame the symbol is drawn in (turned with it).
    const bool odd = (b->rotation & 1) != 0;
    int w = std::max<int>(1, device.right - device.left), h = std::max<int>(1, device.bottom - device.top);
    if (odd) std::swap(w, h);
    BarClass& symbol = *barClass_;
    // Draws without a context, which only measures. Each trial overwrites the size, error and fit
    // held in barClass_.
    auto fitsIn = [&](int width, int height) {
        symbol.Draw(nullptr, 0, 0, width, height, expanded_.c_str());
        return symbol.EngineError() == 0 && symbol.Fits();
    };
    symbol.Draw(nullptr, 0, 0, w, h, expanded_.c_str());
    const int symbolWidth = symbol.SymbolWidth();
    // Each side is searched with the other held at its present length, so the two results are not
    // promised to fit together.
    SIZE low = {Shortest(w, [&](int x) { return fitsIn(x, h); }), Shortest(h, [&](int y) { return fitsIn(w, y); })};
    // A linear symbol keeps its module width while it is as wide as now.
    SIZE kept = low;
    if (!symbol.Is2D())
        kept.cx = Shortest(w, [&](int x) { return fitsIn(x, h) && symbol.SymbolWidth() >= symbolWidth; });
    // Needed because the trials leave the results of some other size behind, and Valid and Trouble
    // would then judge by those.
    symbol.Draw(nullptr, 0, 0, w, h, expanded_.c_str());  // as it stands again
    // Back from the symbol's frame to the label's: for a quarter turn the symbol's width is the
    // object's height.
    if (odd) {
        std::swap(low.cx, low.cy);
        std::swap(kept.cx, kept.cy);
    }
    least->cx = std::max(least->cx, low.cx);
    least->cy = std::max(least->cy, low.cy);
    // Starts from least, so keeps is never below it.
    keeps->cx = std::max(least->cx, kept.cx);
    keeps->cy = std::max(least->cy, kept.cy);
}

BarcodeObject::PrintTrouble BarcodeObject::Trouble() const {
    // Judges by the text and the results of the last Render, so that has to come first. An object
    // with nothing to encode is no trouble.
    if (!barClass_ || expanded_.empty() || Valid()) return PrintTrouble::None;
    return barClass_->GetError() != BARCODE_VALID ? PrintTrouble::Text : PrintTrouble::Fit;
}

// What the symbol's drawing depends on: its block (not the in-memory
// fields), its size, the printer's resolution and the text it encodes.
std::string BarcodeObject::RenderedState() const {
    BARCODE_PROPS block = *Block();
    block.barClass = block.bitmap = 0;
    const int state[3] = {static_cast<int>(device.right - device.left), static_cast<int>(device.bottom - device.top),
                          Owner() ? Owner()->PrinterDotsPerMetre() : 0};
    // The key is only compared for equality, so raw bytes will do. The block's serial number is
    // part of it, and a new number counts as a new state.
    std::string key(reinterpret_cast<const char*>(&block), sizeof block);
    key.append(reinterpret_cast<const char*>(state), sizeof state);
    key.append(reinterpret_cast<const char*>(expanded_.data()), expanded_.size() * sizeof(wchar_t));
    return key;
}

// Tries a text at the object's present size. Only the rotation is read from the block: kind, font
// and ratio are those barClass_ was last given by Init, so the caller has to set them first.
bool BarcodeObject::CheckFit(const BARCODE_PROPS* block, const std::wstring& expanded) {
    if (!barClass_ || !block) return true;
    int w = std::max<int>(1, device.right - device.left), h = std::max<int>(1, device.bottom - device.top);
    if (block->rotation & 1) std::swap(w, h);
    barClass_->Draw(nullptr, 0, 0, w, h, expanded.c_str());
    // A refused text returns true, since only the size is judged here. For one that does not fit,
    // ReportFit shows the message and gives false.
    return barClass_->GetError() != BARCODE_VALID || barClass_->ReportFit();
}

// Builds bitmap_ in this order: set up barClass_, merge the text, check it, draw upright, hatch if
// that failed, turn. report allows a message to the user. PaintSymbol later only copies the
// result.
void BarcodeObject::Render(bool report) {
    BARCODE_PROPS* b = Block();
    Label* label = Owner();
    const int w = std::max<int>(1, device.right - device.left), h = std::max<int>(1, device.bottom - device.top);
    const bool odd = (b->rotation & 1) != 0;
    // The symbol is drawn upright and turned afterwards, so for an odd quarter turn the bitmap
    // starts with the sides exchanged: an object of 100 by 300 dots is drawn as 300 by 100.
    bitmapWidth_ = odd ? h : w;
    bitmapHeight_ = odd ? w : h;
    // Writes the height the symbol really has back into the block, so a resized object is stored
    // with its new one.
    b->barHeight = static_cast<uint32_t>(bitmapHeight_);
    // Dropped before anything can fail; after an early return nothing is painted rather than an
    // outdated symbol.
    bitmap_.reset();
    // A DIB section, so that the engine draws the symbol straight into its
    // rows; black and white as a monochrome bitmap's.
    orv::MonoDibInfo info = orv::MonoDibHeader(bitmapWidth_, bitmapHeight_, orv::RowOrder::TopDown);
    void* bits = nullptr;
    orv::UniqueBitmap bitmap(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
    orv::UniqueDC memory(CreateCompatibleDC(nullptr));
    if (!bitmap || !memory) return;
    const int dpm = label ? label->PrinterDotsPerMetre() : 8000;
    if (!barClass_) barClass_.reset(new BarClass(b, dpm, Shell()));
    // Runs at each rendering because the block may have changed since, and because Read leaves a
    // BarClass that knows nothing of it.
    barClass_->Init(b, dpm);
    // Must be set before the drawing, which reads the flag for five-digit POSTNET codes.
    barClass_->noticeFlags = label ? label->DesignerSettings().gen.dwFlags : 0;
    expanded_ = MergeText(b, text_ ? text_.get() : L"", label);
    // Sets the validation result tested below, also for an empty text, for which Draw would return
    // before checking.
    barClass_->PrepareText(nullptr, expanded_.c_str());
    {
        // The inner block ends this selection before the bitmap is turned or kept: a bitmap can be
        // selected into only one device context at a time, and PaintSymbol selects it again.
        orv::SelectGuard select(memory.get(), bitmap.get());
        PatBlt(memory.get(), 0, 0, bitmapWidth_, bitmapHeight_, WHITENESS);
        if (barClass_->GetError() == BARCODE_VALID)
            barClass_->Draw(memory.get(), 0, 0, bitmapWidth_, bitmapHeight_, expanded_.c_str());
        // Why it cannot be drawn is said once for each state that makes it
        // so: a move, or a recompute that changed nothing, says it no more.
        if (Valid()) {
            // Forgotten once the symbol is good, so the same trouble is reported anew if it
            // returns.
            said_.clear();
        } else if (report) {
            std::string state = RenderedState();
            if (state != said_) {
                said_ = std::move(state);
                // One message at most: ReportError returns 0 for a valid text, and only then is
                // the fit reported.
                if (!barClass_->ReportError()) barClass_->ReportFit();
            }
        }
        // A text refused, or a symbol the engine could not draw within the
        // object (the rectangle too small for one dot a module): hatched
        // with its text on the screen, never a silent blank; nothing in the
        // print.
        if (!Valid()) {
            // Clears whatever the engine may have drawn before the hatching goes on.
            PatBlt(memory.get(), 0, 0, bitmapWidth_, bitmapHeight_, WHITENESS);
            orv::UniqueBrush hatch(CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0)));
            RECT all = {0, 0, bitmapWidth_, bitmapHeight_};
            FillRect(memory.get(), &all, hatch.get());
            LOGFONTW lf = {};
            lf.lfHeight = -18 * (label ? label->Geometry().divisor : 1);
            lf.lfWeight = FW_NORMAL;
            lf.lfOutPrecision = 7;
            lf.lfClipPrecision = 0;
            lf.lfQuality = 2;
            lf.lfPitchAndFamily = 0x22;
            orv::UniqueFont font(CreateFontIndirectW(&lf));
            // Declared after the font, so it is undone first and the font is no longer selected
            // when it is deleted.
            orv::SelectGuard selectFont(memory.get(), font.get());
            DrawTextW(memory.get(), expanded_.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    memory.reset();
    // Whole turns count for nothing: a rotation of 4 is drawn like 0, and 5 like 1.
    if (b->rotation % 4 != 0) {
        HBITMAP turned = RotateBitmap(bitmap.get(), static_cast<int>(b->rotation % 4));
        if (!turned) {
            if (Shell()) Shell()->Log(ShellLog::Error, L"Bar code bitmap cannot be rotated\n");
            // bitmap_ is still empty here, so a symbol that could not be turned is not shown the
            // wrong way round.
            return;
        }
        bitmap.reset(turned);
        // The turned bitmap has the object's own sides again, and PaintSymbol copies by these two
        // numbers.
        if (odd) std::swap(bitmapWidth_, bitmapHeight_);
    }
    bitmap_ = std::move(bitmap);
}

// The present number is painted first and only then stepped, so the bitmap for the next copy is
// ready when this returns. Painting on the screen does not count.
void BarcodeObject::Draw(HDC dc, BOOL printing) {
    BARCODE_PROPS* b = Block();
    if (!b) return;
    PaintSymbol(dc, printing);
    if (printing && b->serialOn && b->increment != 0 && b->replace[0]) {
        // Added in 64 bits so that a negative increment counts down: 100 with -5 gives 95. The
        // cast wraps, so 0 with -1 gives 4294967295.
        b->number = static_cast<uint32_t>(static_cast<int64_t>(b->number) + b->increment);
        // The print's own preparation said what keeps a copy's symbol off.
        ComputeDeviceRect();
        Render(false);
        if (Owner()) {
            Owner()->InvalidateLabelWindow();
            // The new number is part of the stored block, so the label has changed.
            Owner()->MarkLabelModified();
        }
    }
}

void BarcodeObject::PaintSymbol(HDC dc, BOOL printing) {
    // The hatched picture of an invalid symbol is for the screen; a print leaves it out.
    if (bitmap_ && (Valid() || !printing)) {
        orv::UniqueDC memory(CreateCompatibleDC(dc));
        if (memory) {
            orv::SelectGuard select(memory.get(), bitmap_.get());
            // SRCAND puts on the black bars and lets what lies beneath show through the white.
            BitBlt(dc, device.left, device.top, bitmapWidth_, bitmapHeight_, memory.get(), 0, 0, SRCAND);
        }
    }
}

// Writes the whole block and then the whole text buffer, whatever the text's length. These are the
// sizes the constructor and Read put in the header.
HRESULT BarcodeObject::Write(IStream* stream, BOOL) {
    if (!Block() || !text_) return E_POINTER;
    BARCODE_PROPS block = *Block();
    block.barClass = block.bitmap = 0;
    HRESULT hr = orv::stg::WriteExact(stream, &block, BARCODE_PROPS_SIZE);
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream, text_.get(), BARCODE_TEXT_BYTES);
    return hr;
}

// Takes the old 8-bit block with its fixed text length, or a wide block of any size from the older
// to the present one. Either way the object ends up in the present form.
HRESULT BarcodeObject::Read(IStream* stream, BOOL currentForm) {
    const uint32_t size = header.cbProps, textBytes = header.cbText;
    const bool knownSize =
        currentForm ? (size >= BARCODE_PROPS_WIDE_OLD && size <= BARCODE_PROPS_SIZE) : size == BARCODE_PROPS_ANSI;
    const uint32_t textToRead = currentForm ? textBytes : BARCODE_ANSI_TEXT_BYTES;
    // Refused before anything is read: the stream stays where it was.
    if (!StoredKindMatches() || !knownSize || !text_ ||
        (currentForm && (textBytes > BARCODE_TEXT_BYTES || textBytes % 2)) ||
        !StreamHolds(stream, static_cast<uint64_t>(size) + textToRead))
        return S_FALSE;
    // From here on a failed read leaves the object without symbol or bitmap; Render creates a new
    // BarClass when it finds none.
    barClass_.reset();
    bitmap_.reset();
    if (!Block() && !ResizeProps(BARCODE_PROPS_SIZE)) return E_OUTOFMEMORY;
    // Block and text are read into copies and taken over only at the end, so a stream that breaks
    // off does not leave them half changed. Fields the old form lacks keep the values of the
    // present block.
    BARCODE_PROPS block = *Block();
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[BARCODE_TEXT_CHARS]());
    if (!text) return E_OUTOFMEMORY;
    HRESULT hr;
    if (!currentForm) {
        BarcodePropsAnsi old;
        char oldText[BARCODE_ANSI_TEXT_BYTES];
        hr = orv::stg::ReadExact(stream, &old, sizeof old);
        if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream, oldText, sizeof oldText);
        if (FAILED(hr)) return hr;
        block.kind = old.kind;
        block.barHeight = old.barHeight;
        block.narrow = old.narrow;
        block.wide = old.wide;
        block.flags = old.flags;
        block.fontSize = old.fontSize;
        // The two font structures agree up to the face name, so those bytes are copied as they
        // are; only the name has to be widened.
        std::memcpy(&block.font, &old.font, offsetof(LOGFONTA, lfFaceName));
        WidenAnsiField(block.font.lfFaceName, LF_FACESIZE, old.font.lfFaceName, LF_FACESIZE);
        block.rotation = old.rotation;
        WidenAnsiField(block.replace, 16, old.replace, sizeof old.replace);
        block.number = old.number;
        block.increment = old.increment;
        block.prompt = old.prompt;
        block.leadingZeros = old.leadingZeros;
        block.digits = old.digits;
        block.serialOn = old.serialOn;
        // The target is given one character more than the source has bytes, which leaves room for
        // a terminator when the old text fills its field.
        WidenAnsiField(text.get(), BARCODE_ANSI_TEXT_BYTES + 1, oldText, sizeof oldText);
    } else {
        if (size == BARCODE_PROPS_WIDE_OLD) {
            hr = orv::stg::ReadExact(stream, &block, size);
            // Bytes 116 to 211 are option1, option2 and reserved, 96 in all. They are cleared for
            // this size, whatever the stream held there.
            if (SUCCEEDED(hr)) std::memset(reinterpret_cast<uint8_t*>(&block) + 116, 0, 212 - 116);
        } else {
            // A shorter block does not reach the end of the struct; its missing fields are to be
            // 0, not the values of the present block.
            if (size != BARCODE_PROPS_SIZE) std::memset(&block, 0, sizeof block);
            hr = orv::stg::ReadExact(stream, &block, size);
        }
        // The buffer starts as zeros, so a stored text shorter than it is terminated, and a length
        // of 0 leaves it empty.
        if (SUCCEEDED(hr) && textBytes) hr = orv::stg::ReadExact(stream, text.get(), textBytes);
        if (FAILED(hr)) return hr;
        // A text that fills the buffer may come without a terminator; its last character is given
        // up for one.
        text[BARCODE_TEXT_CHARS - 1] = 0;
    }
    block.barClass = block.bitmap = 0;
    block.font.lfFaceName[LF_FACESIZE - 1] = 0;
    block.replace[15] = 0;
    *Block() = block;
    text_ = std::move(text);
    // The header now describes what Write will store, not what was read.
    header.cbProps = BARCODE_PROPS_SIZE;
    header.cbText = BARCODE_TEXT_BYTES;
    // Made without the block, so it is of kind 1 until the next Render passes it the real one.
    barClass_.reset(new BarClass(nullptr, Owner() ? Owner()->PrinterDotsPerMetre() : 8000, Shell()));
    return hr;
}

void BarcodeObject::InsertField(int code) {
    ShellServices* shell = Shell();
    Label* label = Owner();
    std::wstring name;
    if (code >= ID_INSERT_FIELD_FIRST && code <= ID_INSERT_FIELD_LAST) {
        name = shell->String(IDS_FIELD_TITLE + (code - ID_INSERT_FIELD_FIRST));
    } else if (code >= ID_INSERT_PHONE_FIRST && code <= ID_INSERT_PHONE_LAST) {
        int entry = code - ID_INSERT_PHONE_FIRST;
        ContactRecord* c = label ? label->Contact() : nullptr;
        // The contact's own label goes before the one in the settings, since ContactMergeFields
        // lists phones by the contact's labels.
        if (c && c->phone[entry][PHONE_LABEL] && c->phone[entry][PHONE_LABEL][0])
            name = c->phone[entry][PHONE_LABEL];
        else if (label)
            name = label->DesignerSettings().gen.szPhoneLabel[entry];
    } else if (code == ID_INSERT_DATE_FIELD) {
        name = shell->String(IDS_FIELD_DATE);
    } else if (label) {
        // Takes every code left over as an index into the other names; HandleMessage has to keep
        // codes outside its ranges away.
        name = label->DesignerSettings().gen.szOtherName[code - ID_INSERT_OTHER_FIRST];
    }
    std::wstring placeholder = std::wstring(1, FIELD_OPEN_MARK) + name + FIELD_CLOSE_MARK;
    // The placeholder replaces the whole text; it is not added to it.
    SetText(placeholder.c_str());
    Recompute();
}

// What argument holds depends on the code: the parent window for the edit codes, the configuration
// target for OBJMSG_WRITE_INFO.
INT_PTR BarcodeObject::HandleMessage(INT_PTR argument, int code) {
    if (!Block()) return 0;
    switch (code) {
        case OBJMSG_QUERY_EDIT: return EDITMASK_INSERT_FIELD;
        case OBJMSG_PREPARE_PRINT:
            // The print asks about a symbol that cannot print (Trouble).
            return Trouble() != PrintTrouble::None;
        case OBJMSG_CONTEXT_MENU: return reinterpret_cast<INT_PTR>(kBarcodeMenu);
        case OBJMSG_EDIT:
        case OBJMSG_CREATED:
        case ID_CONTEXT_EDIT_KIND + OBJ_BARCODE:
            DoDialogBox(reinterpret_cast<HWND>(argument), EditBarcodeTextDlgProc,
                        barClass_ && barClass_->Is2D() ? IDD_EDIT_BARCODE_TEXT_2D : IDD_EDIT_BARCODE_TEXT,
                        reinterpret_cast<LPARAM>(this));
            Recompute();
            return 0;
        case OBJMSG_WRITE_INFO: {
            wchar_t key[40];
            _snwprintf(key, 39, L"BarCode\tobject\t%d", Slot());
            // _snwprintf writes no terminator when the text fills its limit.
            key[39] = 0;
            SetKdiConfigString(reinterpret_cast<void*>(argument), key, L"Symbology",
                               BarClass::GetSymbologyInfo(static_cast<int>(Block()->kind))->name);
            // The text as last rendered, with fields and serial number filled in, not the one
            // typed.
            SetKdiConfigString(reinterpret_cast<void*>(argument), key, L"Text", expanded_.c_str());
            return 0;
        }
    }
    // The insert commands come as ranges of codes, so they are tested here and not as cases above.
    if ((code >= ID_INSERT_FIELD_FIRST && code <= ID_INSERT_FIELD_LAST) ||
        (code >= ID_INSERT_PHONE_FIRST && code <= ID_INSERT_PHONE_LAST) || code == ID_INSERT_DATE_FIELD ||
        (code >= ID_INSERT_OTHER_FIRST && code <= ID_INSERT_OTHER_LAST))
        InsertField(code);
    return 0;
}
