// The bar-code symbol class: symbology table, text check, engine records.
#include "BarClass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "OrvStrings.h"

namespace {

// Code 128 is drawn in modules of one width: the engine widens only Code 39,
// I-2 of 5 and Codabar by a ratio, so Code 128 offers none.
const SymbologyRow kSymbologies[] = {
    {BCK_CODE39, 8, 80, 3, L"Code 39", 0x402},   {BCK_I2OF5, 12, 80, 1, L"I-2 of 5", 0x402},
    {BCK_CODE128, 9, 80, 0, L"Code 128", 0x002}, {BCK_UPCA, 4, 11, 1, L"UPC-A", 0x382},
    {BCK_EAN13, 0, 12, 1, L"EAN13", 0x382},      {BCK_CODABAR, 16, 80, 2, L"Codabar", 0x402},
    {BCK_POSTNET, 30, 13, 1, L"PostNet", 0x310}, {BCK_RM4SCC, 34, 80, 4, L"RM4SCC", 0x310},
    {BCK_UPCE, 5, 6, 1, L"UPC-E", 0x382},        {BCK_MAXICODE, 5, 4000, 0, L"Maxicode", 0x40},
    {BCK_PDF417, 2, 4000, 0, L"PDF417", 0x40},   {BCK_DATAMATRIX, 4, 4000, 0, L"DataMatrix", 0x40},
    {BCK_EAN128, 10, 80, 0, L"EAN128", 0x302},   {14, -1, 0, 0, L"", 0},
};
// Index of the closing row: the table has 14 rows, so this is 13. Lookups stop before it and
// return it when no kind matches; a new row must go in front of it.
const size_t kEndRow = sizeof kSymbologies / sizeof kSymbologies[0] - 1;

// Each pair lies between 1:2 and 1:3, the range the engine ratio covers as 20 to 30 tenths. The
// zero pair ends the list for whoever walks it.
const RatioPair kRatios[] = {{1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {0, 0}};

// Indexed by a row's charset. The entries for 0 and 3 are null because InCharset tests those two
// as ranges and must not search them.
const wchar_t* const kCharsets[] = {nullptr, L"0123456789", L"0123456789-$:/.+ABCD", nullptr,
                                    L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"};

// Expects the letter already in upper case for every set but 0: the other sets hold no small
// letters, and PrepareText folds them before it asks.
bool InCharset(uint32_t set, wchar_t c) {
    switch (set) {
        case 0: return c < 0x80;
        case 3: return c >= 0x20 && c <= 0x5A;
        case 1:
        case 2:
        // wcschr also finds the string's own terminator, so a zero character has to be ruled out
        // first.
        case 4: return c != 0 && std::wcschr(kCharsets[set], c) != nullptr;
    }
    return false;
}

// The two engine codes Draw chooses between for POSTNET; this one needs five digits and the notice
// flag.
const int kPostnet5 = 28;
// The linear engine's error for a rectangle too small for the symbol.
const int kLineWidthTooSmall = 6;
const int kPostnet11 = 30;

// A size the engine gives in hundredths of a millimetre as whole dots at
// dpi, rounded up: the engine cuts its dots down to hundredths.
int HundredthsToDots(int hundredths, int dpi) {
    // No size or no known resolution gives 0 dots.
    if (hundredths <= 0 || dpi <= 0) return 0;
    // Adding 2539 before the division rounds up. At 300 dpi a symbol of 100 dots is reported as
    // 846 hundredths; 846 * 300 + 2539 = 256339, and divided by 2540 that is 100 dots again. The
    // product is taken in 64 bits so that it cannot overflow.
    return static_cast<int>((static_cast<long long>(hundredths) * dpi + 2539) / 2540);
}

}  // namespace

// The cut matters to all later sizes: 8000 dots a metre is 203.2 dpi and counts as 203.
int PrinterDpi(int dotsPerMetre) { return static_cast<int>(dotsPerMetre / 1000.0 * 25.4); }

std::string ToAnsi(const wchar_t* text, size_t maxBytes) {
    if (!text || maxBytes == 0) return std::string();
    std::string out(maxBytes, '\0');
    // The length -1 makes the terminator part of the conversion, so a text that succeeds here has
    // at most maxBytes - 1 bytes before its NUL. Draw relies on that when it copies the result
    // into the engine's data field.
    int n = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, text, -1, &out[0],
                                static_cast<int>(maxBytes), nullptr, nullptr);
    if (n <= 0) {
        // Cut: as much as fits, terminated.
        n = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, text, static_cast<int>(std::wcslen(text)),
                                &out[0], static_cast<int>(maxBytes - 1), nullptr, nullptr);
        if (n < 0) n = 0;
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // The buffer was made maxBytes long; this drops the NUL and the unused rest, so size() is the
    // true data length.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Without a shell the object's own quiet one stands in, so shell_ is not null and the methods use
// it untested.
BarClass::BarClass(const BARCODE_PROPS* props, int dotsPerMetre, ShellServices* shell)
    : shell_(shell ? shell : &quiet_) {
    std::memset(&font_, 0, sizeof font_);
    BARCODE_PROPS zero;
    std::memset(&zero, 0, sizeof zero);
    // Kind 0 has no row and would leave the object without an engine record; kind 1 gives it a
    // usable one.
    zero.kind = BCK_CODE39;
    Init(props ? props : &zero, dotsPerMetre);
}

// The result is not null: an unknown kind gets the end row, so callers may read its fields at
// once. A negative kind becomes a large unsigned number and ends there too.
const SymbologyRow* BarClass::GetSymbologyInfo(int kind) {
    for (size_t i = 0; i < kEndRow; ++i)
        if (kSymbologies[i].kind == static_cast<uint32_t>(kind)) return &kSymbologies[i];
    return &kSymbologies[kEndRow];
}

const SymbologyRow* BarClass::Symbologies() { return kSymbologies; }

const SymbologyRow* BarClass::GetSymbologyTable() {
    error_ = BARCODE_VALID;
    return kSymbologies;
}

// Rebuilds everything that depends on the block, so it must run again after a change of kind,
// font, ratio or resolution. noticeFlags is left as it is.
void BarClass::Init(const BARCODE_PROPS* props, int dotsPerMetre) {
    dpi_ = PrinterDpi(dotsPerMetre);
    kind_ = props->kind;
    flags_ = props->flags;
    barHeight_ = props->barHeight;
    narrow_ = props->narrow;
    wide_ = props->wide;
    font_ = props->font;
    // The name comes from a stored block and may fill the array without a terminator.
    font_.lfFaceName[LF_FACESIZE - 1] = 0;
    symbolWidth_ = symbolHeight_ = 0;
    error_ = BARCODE_VALID;
    engineError_ = 0;
    // Hundredths of a millimetre in a dot, for the engine's rectangles: 2540 / 203 is about 12.51.
    // Without a resolution it is 0 and no division takes place.
    hmmPerDot_ = dpi_ > 0 ? 2540.0 / dpi_ : 0;
    params1d_.reset();
    params2d_.reset();
    row_ = GetSymbologyInfo(static_cast<int>(kind_));
    twoD_ = (row_->flags & BCF_2D) != 0;
    // Both engine records stay null for an unknown kind. Its row has maxLength 0, so PrepareText
    // refuses any text but an empty one and Draw does not reach the engine.
    if (row_->engineType < 0) {
        ShellLogf(shell_, ShellLog::Debug, L"Invalid bar code type (%d)\n", static_cast<int>(kind_));
        return;
    }
    // The ratio in tenths: narrow 2 and wide 5 give 25. A narrow width of 0 gives 0 instead of a
    // division by zero.
    int ratio = (row_->flags & BCF_RATIO) && narrow_ ? static_cast<int>(wide_ * 10 / narrow_) : 0;
    if (twoD_) {
        params2d_.reset(new BARCODE2D_PARAMS());
        Init2DBarcodeParams(params2d_.get());
        params2d_->type = row_->engineType;
        int index = std::max(0, Get2DIndex(static_cast<int>(kind_)));
        // Goes through the setter, and only after the record exists, so that the MaxiCode mode
        // from the block is checked as well.
        Set2DOptions(static_cast<int>(kind_), static_cast<int>(props->option1[index]),
                     static_cast<int>(props->option2[index]));
        return;
    }
    params1d_.reset(new BARCODE1D_PARAMS());
    BARCODE1D_PARAMS* p = params1d_.get();
    Init1DBarcodeParams(p);
    p->code = row_->engineType;
    p->sizePercent = (row_->flags & BCF_NOMINAL) ? 1 : 0;
    p->addCheckDigit = (row_->flags & BCF_CHECK) ? 1 : 0;
    p->showText = (row_->flags & BCF_READABLE) && (flags_ & BARCODE_SHOW_TEXT) ? 1 : 0;
    p->ratio = ratio;
    // The whole flag word is compared, not one bit: 0x382 is UPC-A, EAN13 and UPC-E, 0x302 is
    // EAN128. Another flag added to one of these rows would take its marks away.
    if (row_->flags == 0x382 || row_->flags == 0x302) p->options |= BC1D_OPT_MARGIN_MARKS;
}

int BarClass::BufferChars() const {
    // MaxiCode is held to 84 characters here, although its row's maxLength is 4000; the smaller
    // limit decides.
    if (kind_ == BCK_MAXICODE) return BARCODE_MAXICODE_CHARS;
    return twoD_ ? BARCODE_TEXT_CHARS : BARCODE_LINEAR_CHARS;
}

// Checks in a fixed order: raw length, characters, normalised length, padding. The first failure
// is kept in error_, and out is written only when all pass. A null out just validates.
int BarClass::PrepareText(wchar_t* out, const wchar_t* text) {
    error_ = BARCODE_VALID;
    if (!text) text = L"";
    const size_t limit = static_cast<size_t>(BufferChars());
    const size_t length = std::wcslen(text);
    if (length > limit) return error_ = BARCODE_TOO_LONG;
    std::wstring copy;
    if (kind_ == BCK_POSTNET) {
        for (size_t i = 0; i < length; ++i) {
            // iswdigit may accept digits of other scripts, hence the ASCII test. Hyphens are
            // dropped, so 12345-6789 is encoded as 123456789.
            if (iswdigit(text[i]) && text[i] < 0x80)
                copy += text[i];
            else if (text[i] != L'-')
                error_ = BARCODE_BAD_CHARACTER;
        }
    } else {
        copy = text;
    }
    if (error_ == BARCODE_VALID) {
        // Charset 0 keeps its small letters; the other sets know capitals only, so a typed a
        // becomes A before the check.
        if (row_->charset != 0)
            for (wchar_t& c : copy)
                if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        for (wchar_t c : copy)
            if (!InCharset(row_->charset, c)) {
                error_ = BARCODE_BAD_CHARACTER;
                break;
            }
    }
    if (error_ == BARCODE_VALID) {
        // Judged after the hyphens are gone. A short text of a padded kind is filled on the left:
        // 1234 as UPC-A becomes 00000001234, eleven digits.
        if (copy.size() > row_->maxLength)
            error_ = BARCODE_TOO_LONG;
        else if (row_->flags & BCF_PAD)
            copy.insert(0, row_->maxLength - copy.size(), L'0');
    }
    if (error_ == BARCODE_VALID && out) std::wcscpy(out, copy.c_str());
    return error_;
}

void BarClass::Draw(HDC dc, int left, int top, int right, int bottom, const wchar_t* text) {
    // The engine takes hundredths of a millimetre: at 203 dpi, 400 dots become 5004.
    RECT r = {static_cast<LONG>(left * hmmPerDot_), static_cast<LONG>(top * hmmPerDot_),
              static_cast<LONG>(right * hmmPerDot_), static_cast<LONG>(bottom * hmmPerDot_)};
    symbolWidth_ = symbolHeight_ = 0;
    engineError_ = 0;
    fits_ = true;
    // An empty text draws nothing and counts as fitting; error_ keeps its earlier value.
    if (!text || !text[0]) return;
    // The 20 spare characters PrepareText asks for, and one for the terminator.
    std::wstring work(static_cast<size_t>(BufferChars()) + 21, L'\0');
    if (PrepareText(&work[0], text) != BARCODE_VALID) return;
    work.resize(std::wcslen(work.c_str()));
    ShellLogf(shell_, ShellLog::Debug, L"Drawing bar code '%s'\n", work.c_str());
    char errorText[256] = "";
    int engineError = 0;
    if (params2d_) {
        BARCODE2D_PARAMS* p = params2d_.get();
        std::string data = ToAnsi(work.c_str(), sizeof p->data);
        // The record is used again for each drawing, so the data of a longer earlier text must be
        // cleared.
        std::memset(p->data, 0, sizeof p->data);
        std::memcpy(p->data, data.data(), data.size());
        p->dataLength = static_cast<int32_t>(data.size());
        Draw2DBarcode(dc, &r, p, 1, dpi_, dpi_);
        if ((engineError = p->error) != 0) {
            Get2DBarcodeErrorText(&engineError, errorText);
        } else if (dpi_ > 0) {
            // Its modules keep their size: a symbol larger than the rectangle
            // would be cut off. The engine gives the size in hundredths of a
            // millimetre cut down from whole dots; rounded up, they are its
            // dots again, so a symbol a dot larger than the object is not
            // taken as fitting.
            symbolWidth_ = HundredthsToDots(p->width, dpi_);
            symbolHeight_ = HundredthsToDots(p->height, dpi_);
            fits_ = symbolWidth_ <= right - left && symbolHeight_ <= bottom - top;
        }
    } else if (params1d_) {
        BARCODE1D_PARAMS* p = params1d_.get();
        if (kind_ == BCK_POSTNET) {
            // Set at each drawing, because an earlier five-digit one may have left the other code
            // in the record.
            p->code = kPostnet11;
            if (work.size() == 5 && (noticeFlags & BARCODE_POSTNET5_THIS_PRINT)) {
                p->code = kPostnet5;
                // Scales the right edge, not the width; the two are the same only when left is 0.
                // An edge of 4000 becomes 2200.
                r.right = r.right * 55 / 100;
            }
        }
        std::string data = ToAnsi(work.c_str(), sizeof p->data);
        std::memset(p->data, 0, sizeof p->data);
        std::memcpy(p->data, data.data(), data.size());
        ShellLogf(shell_, ShellLog::Debug, L"  nPrinterDPI=%d  pBar.code=%d", dpi_, p->code);
        Draw1DBarcode(dc, &r, &font_, p, 1, dpi_, dpi_);
        if ((engineError = p->error) == 0) {
            // Taken as dots without conversion, unlike the two-dimensional size above.
            symbolWidth_ = p->width;
            symbolHeight_ = p->height;
        } else {
            Get1DBarcodeErrorText(&engineError, errorText);
        }
    }
    engineError_ = engineError;
    if (params1d_ && engineError == kLineWidthTooSmall) fits_ = false;
    // Uses the width the engine has just put into the record, so it must follow the drawing.
    // Postal kinds are not held to it.
    if (params1d_ && engineError == 0 && !(row_->flags & BCF_POSTAL))
        fits_ = BarsReadable(right - left, bottom - top);
    if (engineError) {
        wchar_t wide[256];
        MultiByteToWideChar(CP_ACP, 0, errorText, -1, wide, 256);
        wide[255] = 0;
        ShellLogf(shell_, ShellLog::Debug, L"DrawBarcode error %d: %s\n", engineError, wide);
    }
}

// Works on copies of the engine record, so measuring leaves the one for drawing alone. The text is
// measured as given, without PrepareText's changes.
uint32_t BarClass::Measure(const wchar_t* text) {
    std::string data = ToAnsi(text, BARCODE_MAXICODE_CHARS);
    int width = 0, height = 0;
    if (params2d_) {
        std::unique_ptr<BARCODE2D_PARAMS> copy(new BARCODE2D_PARAMS(*params2d_));
        std::memset(copy->data, 0, sizeof copy->data);
        std::memcpy(copy->data, data.data(), data.size());
        copy->dataLength = static_cast<int32_t>(data.size());
        Get2DBarcodeInfo(0, copy->type, copy.get());
        width = copy->width;
        height = copy->height;
    } else if (params1d_) {
        BARCODE1D_PARAMS copy = *params1d_;
        std::memset(copy.data, 0, sizeof copy.data);
        std::memcpy(copy.data, data.data(), data.size());
        Measure1DBarcode(nullptr, copy.code, &copy);
        width = copy.width;
        height = copy.height;
        if (std::strcmp(copy.name, "RM4SCC") == 0) {
            // The width is worked out here in hundredths of a millimetre: 7 characters give (28 +
            // 6) * 116 + 200 = 4144, which is 331 dots at 203 dpi.
            width = (4 * static_cast<int>(data.size()) + 6) * 116 + 200;
            ShellLogf(shell_, ShellLog::Debug, L"RM4SCC length = %d\n", width);
        }
    }
    if (width && height) {
        symbolWidth_ = width * dpi_ / 2540;
        symbolHeight_ = height * dpi_ / 2540;
    } else {
        // When the engine gives no size, a drawing without a context supplies it. This replaces
        // the results of the last Draw: error, engine error and fit.
        Draw(nullptr, 0, 0, 1500, 1500, text);
    }
    return (static_cast<uint32_t>(symbolHeight_) << 16) + static_cast<uint32_t>(symbolWidth_ & 0xFFFF);
}

int BarClass::ReportError() {
    if (error_ == BARCODE_TOO_LONG)
        shell_->ShowMessage(ShellBox::Error, IDS_BARCODE_TOO_LONG, nullptr);
    else if (error_ == BARCODE_BAD_CHARACTER)
        shell_->ShowMessage(ShellBox::Error, IDS_BARCODE_BAD_CHARACTERS, nullptr);
    return error_;
}

// A symbol fits its rectangle when it is not wider (at the 2.5:1 ratio the
// engine widens a module of less than a dot to one, and one of a dot to
// two: the symbol would be cut at the object's edge) and the readable text
// leaves its bars a millimetre tall at least (bars the text cuts short to a
// few dots do not read back).
bool BarClass::BarsReadable(int width, int height) const {
    const BARCODE1D_PARAMS* p = params1d_.get();
    if (!p || dpi_ <= 0) return true;
    // The engine's text band: 0.4 mm a unit of the font's height.
    const int text = p->showText ? static_cast<int>(40LL * std::abs(font_.lfHeight) * dpi_ / 2540) : 0;
    // With a font height of -12 at 203 dpi the text takes 38 dots and the bars need 7, so 45 dots
    // is the least height that passes.
    const int bars = static_cast<int>(100LL * dpi_ / 2540);
    return p->width <= width && height - text >= bars;
}

bool BarClass::ReportFit() {
    if (!fits_) shell_->ShowMessage(ShellBox::Error, IDS_BARCODE_TOO_SMALL, nullptr);
    return fits_;
}

const RatioPair* BarClass::GetRatioTable() const { return (row_->flags & BCF_RATIO) ? kRatios : nullptr; }

int BarClass::GetTextOption() const {
    if (twoD_ || !(row_->flags & BCF_READABLE)) return -1;
    return (flags_ & BARCODE_SHOW_TEXT) ? 1 : 0;
}

int BarClass::Get2DIndex(int kind) {
    switch (kind) {
        case BCK_PDF417: return 0;
        case BCK_MAXICODE: return 1;
        case BCK_DATAMATRIX: return 2;
    }
    return -1;
}

void BarClass::Set2DOptions(int kind, int option1, int option2) {
    if (!params2d_ || Get2DIndex(kind) < 0) return;
    // MaxiCode is given mode 4 or 5 only; any other value, such as the 0 of an empty block,
    // becomes 4.
    if (kind == BCK_MAXICODE && (option1 < 4 || option1 > 5)) option1 = 4;
    params2d_->option2 = option2;
    params2d_->option1 = option1;
}
