// Drawing frame of the linear engine: lays the symbol out in a logical space
// whose longer side is 5000 units, scaled into the caller's device context so
// every module covers a whole number of device dots. A 1-bit DIB section
// (the print path) gets the bars straight into its rows and the text from
// GDI; other contexts get the layout recorded into a memory metafile and
// played.
#include "Barcode1D.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>
#include "Barcode1DEncode.h"
#include "MonoTarget.h"
#include "OrvHandle.h"
#include "OrvThreadValue.h"

using namespace bc1d;

namespace {

// What one drawing works with: the caller's settings and what its layout
// found.
struct Drawing {
    int type = 0;
    uint32_t options = 0;
    int ratio = 20;
    int textHeight = 0;
    int extentX = 0, extentY = 0;
    bool widened = false;  // pattern expansion by the ratio
    bool twoHalf = false;  // the 2.5:1 widths were used
};

// Where the layout goes: recorded into a metafile, or listed for the
// direct path and for measuring.
class Shapes {
public:
    virtual ~Shapes() = default;
    // The logical window, extentX x extentY units from (0, 0); false when
    // the context takes no mapping.
    virtual bool Window(int extentX, int extentY) = 0;
    // The text's font (height in logical units); false when it cannot be made.
    virtual bool Font(const LOGFONTW& lf) = 0;
    // The background over r and the colours of bars and text.
    virtual void Paint(const RECT& r, COLORREF fore, COLORREF back) = 0;
    virtual void BeginBars() {}
    virtual void Bar(int left, int top, int right, int bottom) = 0;
    virtual void EndBars() {}
    virtual void BeginText() {}
    virtual void Text(UINT align, int x, int y, const RECT* clip, std::string_view s) = 0;
    virtual void EndText() {}
    // Selections undone, objects deleted.
    virtual void End() {}
};

// The layout recorded into a metafile's context: the calls its playing
// repeats in the caller's context.
class MetafileShapes : public Shapes {
public:
    explicit MetafileShapes(HDC dc) : dc_(dc) {}
    bool Window(int extentX, int extentY) override {
        if (!dc_ || !SetMapMode(dc_, MM_ANISOTROPIC)) return false;
        SetWindowExtEx(dc_, extentX, extentY, nullptr);
        SetWindowOrgEx(dc_, 0, 0, nullptr);
        return true;
    }
    bool Font(const LOGFONTW& lf) override {
        font_.reset(CreateFontIndirectW(&lf));
        if (font_) oldFont_ = SelectObject(dc_, font_.get());
        return font_.valid();
    }
    void Paint(const RECT& r, COLORREF fore, COLORREF back) override {
        barPen_.reset(CreatePen(PS_INSIDEFRAME, 0, fore));
        barBrush_.reset(CreateSolidBrush(fore));
        nullPen_.reset(CreatePen(PS_NULL, 0, 0));
        backBrush_.reset(CreateSolidBrush(back));
        painted_ = true;
        if (nullPen_ && backBrush_) {
            oldBkMode_ = SetBkMode(dc_, OPAQUE);
            HGDIOBJ op = SelectObject(dc_, nullPen_.get());
            HGDIOBJ ob = SelectObject(dc_, backBrush_.get());
            Rectangle(dc_, r.left, r.top, r.right, r.bottom);
            SelectObject(dc_, op);
            SelectObject(dc_, ob);
        } else {
            oldBkMode_ = SetBkMode(dc_, TRANSPARENT);
        }
        SetTextColor(dc_, fore);
        oldBk_ = SetBkColor(dc_, back);
    }
    void BeginBars() override {
        oldPen_ = SelectObject(dc_, barPen_.get());
        oldBrush_ = SelectObject(dc_, barBrush_.get());
    }
    void Bar(int left, int top, int right, int bottom) override { Rectangle(dc_, left, top, right, bottom); }
    void EndBars() override {
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
    }
    void BeginText() override { oldAlign_ = GetTextAlign(dc_); }
    void Text(UINT align, int x, int y, const RECT* clip, std::string_view s) override {
        SetTextAlign(dc_, align | TA_TOP);
        ExtTextOutA(dc_, x, y, clip ? ETO_CLIPPED : 0, clip, s.data(), UINT(s.size()), nullptr);
    }
    void EndText() override { SetTextAlign(dc_, oldAlign_); }
    void End() override {
        if (oldFont_) SelectObject(dc_, oldFont_);
        if (painted_) {
            SetBkMode(dc_, oldBkMode_);
            SetBkColor(dc_, oldBk_);
        }
        font_.reset();
        barPen_.reset();
        barBrush_.reset();
        nullPen_.reset();
        backBrush_.reset();
    }

private:
    HDC dc_;
    // Deleted in End, once selected back out; the metafile holds copies.
    orv::UniqueFont font_;
    HGDIOBJ oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
    orv::UniquePen barPen_, nullPen_;
    orv::UniqueBrush barBrush_, backBrush_;
    bool painted_ = false;
    int oldBkMode_ = 0;
    COLORREF oldBk_ = 0;
    UINT oldAlign_ = 0;
};

// One text of the layout.
struct TextItem {
    UINT align;
    int x, y;
    bool clipped;
    RECT clip;
    int length;
    char text[sizeof(BARCODE1D_PARAMS::text)];
};

// The layout as a list; its buffers are kept from one drawing to the next.
class ListedShapes : public Shapes {
public:
    void Clear() {
        extentX = extentY = 0;
        hasFont = painted = false;
        bars.clear();
        texts.clear();
    }
    bool Window(int x, int y) override {
        extentX = x;
        extentY = y;
        return true;
    }
    bool Font(const LOGFONTW& lf) override {
        font = lf;
        // Only tried: the direct drawing makes its own from the description.
        orv::UniqueFont f(CreateFontIndirectW(&lf));
        return hasFont = f.valid();
    }
    void Paint(const RECT& r, COLORREF f, COLORREF b) override {
        painted = true;
        background = r;
        fore = f;
        back = b;
    }
    void Bar(int left, int top, int right, int bottom) override { bars.push_back(RECT{left, top, right, bottom}); }
    void Text(UINT align, int x, int y, const RECT* c, std::string_view s) override {
        TextItem t;
        t.align = align | TA_TOP;
        t.x = x;
        t.y = y;
        t.clipped = c != nullptr;
        t.clip = c ? *c : RECT{0, 0, 0, 0};
        t.length = int(s.size() < sizeof t.text ? s.size() : sizeof t.text);
        std::memcpy(t.text, s.data(), size_t(t.length));
        texts.push_back(t);
    }
    // Whether the metafile would hold these values as they are: its
    // records keep 16-bit coordinates and font sizes, and ANSI texts.
    bool RecordsAsIs() const {
        using bcdirect::Fits16;
        if (!painted || !Fits16(extentX) || !Fits16(extentY)) return false;
        for (const RECT& r : bars)
            if (!Fits16(r.left) || !Fits16(r.top) || !Fits16(r.right) || !Fits16(r.bottom)) return false;
        if (texts.empty()) return true;
        if (!hasFont || !Fits16(font.lfHeight) || !Fits16(font.lfWidth) || !Fits16(font.lfEscapement) ||
            !Fits16(font.lfOrientation) || !Fits16(font.lfWeight))
            return false;
        for (wchar_t c : font.lfFaceName)
            if (c >= 0x80) return false;
        for (const TextItem& t : texts) {
            if (!Fits16(t.x) || !Fits16(t.y)) return false;
            if (t.clipped &&
                (!Fits16(t.clip.left) || !Fits16(t.clip.top) || !Fits16(t.clip.right) || !Fits16(t.clip.bottom)))
                return false;
            for (int k = 0; k < t.length; ++k)
                if (t.text[k] < 32 || t.text[k] > 126) return false;
        }
        return true;
    }

    int extentX = 0, extentY = 0;
    LOGFONTW font = {};
    bool hasFont = false, painted = false;
    RECT background = {0, 0, 0, 0};
    COLORREF fore = 0, back = 0;
    std::vector<RECT> bars;
    std::vector<TextItem> texts;
};
// The buffers the drawings of one thread reuse: only their room is kept
// from one drawing to the next, everything in them is written anew. A
// drawing on another thread has buffers of its own.
struct Buffers {
    Symbol symbol;
    ListedShapes list;
    bcdirect::Room room;
};
orv::ThreadValue<Buffers> g_buffers;
Buffers& ThreadBuffers() { return g_buffers.Get(); }

size_t DataLength(const char* s, size_t cap) {
    size_t n = 0;
    while (n < cap && s[n]) ++n;
    return n;
}

void CopyText(BARCODE1D_PARAMS* p, std::string_view s) {
    size_t n = s.size() < sizeof(p->text) - 1 ? s.size() : sizeof(p->text) - 1;
    std::memcpy(p->text, s.data(), n);
    p->text[n] = 0;
}

// d(i) of the EAN and UPC digit bars: the guard bars reach deeper.
bool IsDigitBar(int type, size_t i) {
    switch (type) {
        case kEan13: return (i >= 14 && i <= 55) || (i >= 59 && i <= 100);
        case kUpcA: return (i >= 20 && i <= 55) || (i >= 59 && i <= 94);
        case kUpcE: return i >= 13 && i <= 54;
        default: return false;
    }
}

void DrawBars(const Drawing& draw, Shapes& dc, const RECT& r, std::string_view pattern, int s, BARCODE1D_PARAMS* p) {
    if (p->error > 0) return;
    size_t n = pattern.size();
    if (n == 0) return;
    double minModule = draw.widened ? 0.3 : 1.0;
    double m = double(r.right - r.left) / double(n);
    if (m < minModule) {
        p->error = kErrLineWidth;
        return;
    }
    dc.BeginBars();
    for (size_t i = 0; i < n;) {
        if (pattern[i] != '1') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && pattern[j] == '1') ++j;
        int d = IsDigitBar(draw.type, i) ? s : 0;
        dc.Bar(r.left + int(double(i) * m), r.top, r.left + int(double(j) * m), r.bottom - s - d);
        i = j;
    }
    dc.EndBars();
}

void TextAt(Shapes& dc, int x, int y, UINT align, const RECT* clip, std::string_view s) {
    dc.Text(align, x, y, clip, s);
}

// Text line of the variable-length symbologies.
void DrawTextLine(const Drawing& draw, Shapes& dc, const RECT& r, int T, std::string_view text, BARCODE1D_PARAMS* p) {
    char buffer[sizeof p->text];
    size_t n = 0;
    for (unsigned char c : text)
        if (c >= 32 && c < 127 && n < sizeof buffer - 1) buffer[n++] = char(c);
    const std::string_view shown(buffer, n);
    CopyText(p, shown);
    if (!p->showText || p->error) return;
    dc.BeginText();
    int x = r.left + (r.right - r.left) / 2;
    if (x < 2) x = 2;
    int y = r.bottom - T;
    TextAt(dc, x, y, TA_CENTER, nullptr, shown);
    if (draw.options & BC1D_OPT_MARGIN_MARKS) {
        RECT lc = {r.left, y, r.left + T, r.bottom};
        TextAt(dc, r.left, y, TA_LEFT, &lc, "<");
        RECT rc = {r.right - T, y, r.right, r.bottom};
        TextAt(dc, r.right, y, TA_RIGHT, &rc, ">");
    }
    dc.EndText();
}

// Digits of EAN and UPC, in groups placed by half-modules.
void DrawEanText(const Drawing& draw, Shapes& dc, const RECT& r, int T, std::string_view data, BARCODE1D_PARAMS* p) {
    CopyText(p, data);
    if (!p->showText || p->error) return;
    char digits[sizeof p->text];
    size_t n = 0;
    for (unsigned char c : data)
        if (c < 127 && n < sizeof digits) digits[n++] = char(c);
    const std::string_view d(digits, n);
    const int N = draw.type == kUpcE ? 71 : 115;
    const int W = r.right - r.left;
    auto fromLeft = [&](int halves) { return r.left + (halves * W) / (2 * N); };
    auto fromRight = [&](int halves) { return r.right - (halves * W) / (2 * N); };
    const int y = r.top + (r.bottom - r.top) - T;
    const bool marks = (draw.options & BC1D_OPT_MARGIN_MARKS) != 0;
    dc.BeginText();
    auto right = [&](int x, int spanLeft, std::string_view s) {
        RECT c = {spanLeft, y, x, r.bottom};
        TextAt(dc, x, y, TA_RIGHT, &c, s);
    };
    auto left = [&](int x, int spanRight, std::string_view s) {
        RECT c = {x, y, spanRight, r.bottom};
        TextAt(dc, x, y, TA_LEFT, &c, s);
    };
    auto centred = [&](int a, int b, std::string_view s) {
        RECT c = {a, y, b, r.bottom};
        TextAt(dc, a + (b - a) / 2, y, TA_CENTER, &c, s);
    };
    auto part = [&](size_t from, size_t count) { return from < d.size() ? d.substr(from, count) : std::string_view(); };
    if (draw.type == kEan13) {
        right(fromLeft(17), r.left, part(0, 1));
        centred(fromLeft(27), fromLeft(N - 4), part(1, 6));
        centred(fromLeft(N + 4), fromRight(27), part(7, 6));
        // The mark stands in the light margin, clear of the end guard too.
        if (marks) centred(fromRight(18), r.right, ">");
    } else if (draw.type == kUpcA) {
        if (marks) right(fromLeft(17), r.left, part(0, 1));
        centred(fromLeft(41), fromLeft(N - 4), part(1, 5));
        centred(fromLeft(N + 4), fromRight(41), part(6, 5));
        if (marks) left(fromRight(19), r.right, part(11, 1));
    } else {
        if (marks) right(r.left + (9 * W) / N, r.left, "0");
        centred(fromLeft(27), fromRight(31), part(0, 6));
        if (marks) left(r.right - (9 * W) / N, r.right, part(6, 1));
    }
    dc.EndText();
}

void DrawPostal(const Drawing& draw, Shapes& dc, const RECT& r, std::string_view bars, BARCODE1D_PARAMS* p) {
    int n = int(bars.size());
    if (n == 0) return;
    int pitch = (r.right - r.left) / n;
    bool rm = draw.type == kRm4scc;
    if (pitch < (rm ? 3 : 5)) {
        p->error = kErrLineWidth;
        return;
    }
    int H = r.bottom - r.top;
    int e = int(0.36 * H);
    int half = int(0.4 * H);
    int barWidth = rm ? int(0.44 * pitch) : int(0.4 * pitch);
    dc.BeginBars();
    // Bars are placed at the exact pitch (width / n) rather than the whole
    // logical pitch, so each lands on a multiple of the dots a bar pitch gets
    // when played: the whole logical pitch drifts by up to a dot per bar.
    const double exact = double(r.right - r.left) / n;
    for (int k = 0; k < n; ++k) {
        int x = r.left + int(k * exact);
        int top = r.top, bottom = r.bottom;
        if (rm) {
            char s = bars[k];
            if (s == '0' || s == '1') top = r.top + e;
            if (s == '0' || s == '2') bottom = r.bottom - e;
        } else if (bars[k] == '0') {
            top = r.bottom - half;
        }
        dc.Bar(x, top, x + barWidth, bottom);
    }
    dc.EndBars();
}

// The groups of EAN and UPC digits as DrawEanText places them: the
// characters, and the modules of their span less a module each side, so
// that a module of white stays between the digits and the guard bars.
struct DigitGroup {
    size_t from, count;
    double modules;
};
const DigitGroup kEan13Groups[] = {{0, 1, 7.5}, {1, 6, 40}, {7, 6, 40}};
const DigitGroup kUpcAGroups[] = {{0, 1, 7.5}, {1, 5, 33}, {6, 5, 33}, {11, 1, 8.5}};
const DigitGroup kUpcEGroups[] = {{0, 6, 40}, {6, 1, 8}};

// EAN and UPC: the text font (lf, its height in logical units) made as much
// smaller as every group of digits needs to stand within its span. Measured
// as the symbol comes out at dpi, in dots: its glyphs at the size they are
// drawn (small ones come out wider than in proportion) against modules of D
// dots (narrower than the logical space's when the rectangle is not a whole
// number of dots a module wide).
void FitEanDigits(int type, std::string_view digits, size_t n, int width, int height, int extentY, int dpi,
                  LOGFONTW* lf) {
    const DigitGroup* groups = type == kEan13 ? kEan13Groups : type == kUpcA ? kUpcAGroups : kUpcEGroups;
    const size_t count = type == kEan13 ? 3 : type == kUpcA ? 4 : 2;
    const int D = n ? int(double(width) * dpi / 2540.0 / double(n)) : 0;
    const double dotsPerUnit = extentY > 0 ? double(height) * dpi / 2540.0 / extentY : 0;
    if (D < 1 || dotsPerUnit <= 0 || lf->lfHeight <= 0) return;
    orv::UniqueDC measure(CreateCompatibleDC(nullptr));
    if (!measure) return;
    for (int round = 0; round < 6; ++round) {
        LOGFONTW drawn = *lf;
        drawn.lfHeight = std::max(1, int(std::lround(lf->lfHeight * dotsPerUnit)));
        orv::UniqueFont font(CreateFontIndirectW(&drawn));
        if (!font) return;
        orv::SelectGuard select(measure.get(), font.get());
        double scale = 1.0;
        for (size_t g = 0; g < count; ++g) {
            if (groups[g].from >= digits.size()) continue;
            const std::string_view s = digits.substr(groups[g].from, groups[g].count);
            SIZE extent = {};
            if (!GetTextExtentPoint32A(measure.get(), s.data(), int(s.size()), &extent) || extent.cx <= 0) continue;
            scale = std::min(scale, groups[g].modules * D / extent.cx);
        }
        if (scale >= 1.0) return;
        // A little below the proportion: glyphs do not shrink quite in step.
        lf->lfHeight = std::max(1, int(lf->lfHeight * scale * 0.97));
    }
}

// Lays the symbol out into dc; *modules becomes the length of the symbol's
// pattern (0 when nothing was encoded).
void Record(Drawing& draw, Shapes& dc, RECT rc, const LOGFONTW* font, BARCODE1D_PARAMS* p, size_t* modules, int dpiX) {
    *modules = 0;
    draw = Drawing();
    draw.type = p->code;
    draw.options = p->options;
    if (rc.right - rc.left < 1) rc.right = rc.left + 1000;
    size_t len = DataLength(p->data, sizeof(p->data));
    if (len > 80) {
        p->error = kErrLength;
        return;
    }
    const std::string_view data(p->data, len);
    draw.ratio = NormaliseRatio(p->ratio);

    LOGFONTW lf = {};
    if (font) {
        lf = *font;
        lf.lfUnderline = FALSE;
        lf.lfStrikeOut = FALSE;
        lf.lfEscapement = 0;
        lf.lfOrientation = 0;
        lf.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
    }

    const TypeRow* row = FindType(p->code);
    if (p->code < 31 && len == 0) {
        p->error = kErrData;
        return;
    }
    if (!row) {
        p->error = kErrType;
        return;
    }
    p->digitCount = row->digits - (row->check && p->addCheckDigit ? 1 : 0);
    int w = rc.right - rc.left;
    int h = std::abs(rc.bottom - rc.top);
    if (h < 2 || w < 1) {
        p->error = kErrLineWidth;
        return;
    }

    int q = int((long long)h * 5000 / w);
    if (q <= 5000) {
        draw.extentX = 5000;
        draw.extentY = q;
    } else {
        draw.extentX = 25000000 / q;
        draw.extentY = 5000;
    }
    if (!dc.Window(draw.extentX, draw.extentY)) {
        p->error = kErrImage;
        return;
    }
    RECT R = {0, 0, draw.extentX, draw.extentY};

    Symbol& sym = ThreadBuffers().symbol;
    EncodeSymbol(p->code, data, p->addCheckDigit != 0, p->ratio, &sym);
    bool hasFont = false;
    if (font) {
        lf.lfHeight = int((long long)(2 * std::abs(font->lfHeight)) * draw.extentY * 20 / h);
        const bool digits = draw.type == kEan13 || draw.type == kUpcA || draw.type == kUpcE;
        if (digits && p->showText && !sym.error)
            FitEanDigits(draw.type, sym.data, sym.pattern.size(), w, h, draw.extentY, dpiX, &lf);
        hasFont = dc.Font(lf);
    }
    if (p->showText && !hasFont) {
        p->error = kErrFont;
    } else {
        draw.textHeight = p->showText ? lf.lfHeight : 0;
        dc.Paint(R, p->foreColor, p->backColor);

        const int T = draw.textHeight;
        draw.widened = sym.pattern.size() && (draw.type == kCode39 || draw.type == kItf || draw.type == kCodabar) &&
                       draw.ratio > 20;
        draw.twoHalf = sym.twoHalf;
        p->error = sym.error;
        // The text is filled in even when the bars fail (it draws nothing then).
        const bool encoded = !sym.error;
        switch (draw.type) {
            case kEan13:
            case kUpcA:
            case kUpcE:
                if (encoded) DrawBars(draw, dc, R, sym.pattern, T / 2, p);
                if (encoded) DrawEanText(draw, dc, R, T, sym.data, p);
                break;
            case kPostnet5:
            case kPostnet11:
            case kRm4scc:
                if (encoded) DrawPostal(draw, dc, R, sym.pattern, p);
                break;
            default:
                if (encoded) DrawBars(draw, dc, R, sym.pattern, T, p);
                if (encoded) DrawTextLine(draw, dc, R, T, sym.text, p);
                break;
        }
        *modules = sym.pattern.size();
    }

    p->width = w;
    p->height = h;
    if (p->error == 0) p->moduleCount = int(*modules);
    dc.End();
}

// Draws the listed layout into the rows of target, the text through GDI,
// with the mapping the metafile's playing sets up: the caller's viewport,
// then the layout's window. Rectangles take the dots GDI gives them there.
// False, with nothing drawn, when the context maps no points.
bool DrawDirect(HDC dc, const bcdirect::MonoTarget& target, const ListedShapes& list, int ox, int oy, int extX,
                int extY) {
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, list.extentX, list.extentY, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);

    bcdirect::Room& room = ThreadBuffers().room;
    std::vector<POINT>& pts = room.points;
    pts.clear();
    pts.push_back(POINT{list.background.left, list.background.top});
    pts.push_back(POINT{list.background.right, list.background.bottom});
    for (const RECT& r : list.bars) {
        pts.push_back(POINT{r.left, r.top});
        pts.push_back(POINT{r.right, r.bottom});
    }
    if (!LPtoDP(dc, pts.data(), int(pts.size()))) {
        RestoreDC(dc, saved);
        return false;
    }
    target.Fill(bcdirect::NullPenRect(pts[0], pts[1]), target.BackBit());
    std::vector<RECT>& rects = room.rects;
    rects.clear();
    for (size_t i = 2; i + 1 < pts.size(); i += 2) rects.push_back(bcdirect::PenRect(pts[i], pts[i + 1]));
    target.FillUnion(rects.data(), rects.size(), target.ForeBit(), &room);

    if (!list.texts.empty()) {
        orv::UniqueFont font(CreateFontIndirectW(&list.font));
        orv::SelectGuard inFont(dc, font.get());
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, list.fore);
        SetBkColor(dc, list.back);
        for (const TextItem& t : list.texts) {
            SetTextAlign(dc, t.align);
            ExtTextOutA(dc, t.x, t.y, t.clipped ? ETO_CLIPPED : 0, t.clipped ? &t.clip : nullptr, t.text,
                        UINT(t.length), nullptr);
        }
    }
    RestoreDC(dc, saved);
    return true;
}

// Lays the symbol out into shapes and sizes it in dots: p->width and
// p->height become the drawn size, modules snapped to whole dots.
void Layout(Shapes& shapes, const RECT& rc, const LOGFONTW* font, BARCODE1D_PARAMS* p, int dpiX, int dpiY) {
    Drawing draw;
    size_t n = 0;
    Record(draw, shapes, rc, font, p, &n, dpiX);
    const int W = p->width, H = p->height;
    int D = 0;
    if (n > 0 && dpiX > 0) D = int(double(W) / double(n) * dpiX / 2540.0);
    if (draw.twoHalf) {
        if (D < 1)
            D = 1;
        else if (D == 1)
            D = 2;
    }
    p->width = int(D * n);
    p->height = dpiY > 0 ? int(double(H) * dpiY / 2540.0) : 0;
    // A symbol narrower than one dot per module cannot be drawn.
    if (p->error == 0 && D == 0) p->error = kErrLineWidth;
}

// The layout recorded into a memory metafile (null when none can be made).
HMETAFILE RecordMetafile(const RECT& rc, const LOGFONTW* font, BARCODE1D_PARAMS* p, int dpiX, int dpiY) {
    HDC mdc = CreateMetaFileW(nullptr);  // CloseMetaFile ends it and gives the metafile
    MetafileShapes shapes(mdc);
    Layout(shapes, rc, font, p, dpiX, dpiY);
    return mdc ? CloseMetaFile(mdc) : nullptr;
}

}  // namespace

extern "C" int Init1DBarcodeParams(BARCODE1D_PARAMS* p) {
    p->code = kCode39;
    p->showText = 1;
    p->addCheckDigit = 0;
    p->orientation = 0;
    p->showCheckInText = 1;
    p->sizePercent = 0;
    p->barReduction = 0;
    p->margin = 0;
    p->foreColor = RGB(0, 0, 0);
    p->backColor = RGB(255, 255, 255);
    p->error = 0;
    std::memcpy(p->data, "12345", 6);
    p->options = 0;
    p->textRaise = 0;
    std::memcpy(p->text, "12345", 6);
    p->reserved1 = p->reserved2 = p->reserved3 = p->reserved4 = p->reserved5 = 0;
    p->ratio = 0;
    p->textSpread = 0;
    p->textAlign = 0;
    return 0;
}

extern "C" int Measure1DBarcode(HINSTANCE, int type, BARCODE1D_PARAMS* p) {
    if (type < 0) return -1;
    const TypeRow* row = FindType(type);
    if (!row) return -2;
    p->code = type;
    std::memset(p->name, 0, sizeof(p->name));
    std::strncpy(p->name, row->name, sizeof(p->name) - 1);
    p->digitCount = row->digits;
    p->hasCheckDigit = row->check;
    p->moduleCount = row->letters;
    p->addOnDigits = 0;
    const std::string_view data(p->data, DataLength(p->data, sizeof(p->data)));
    int w = 0, h = 0;
    NominalSize(type, data, p->addCheckDigit != 0, &w, &h);
    p->width = w;
    p->height = h;
    std::memset(p->text, 0, 4);
    return type;
}

extern "C" int Draw1DBarcode(HDC dc, const RECT* rect, LOGFONTW* font, BARCODE1D_PARAMS* p, int useGivenDpi, int dpiX,
                             int dpiY) {
    if (!p) return kErrParams;
    const RECT orig = rect ? *rect : RECT{0, 0, 0, 0};
    RECT rc = orig;
    p->error = 0;
    // A size in percent of the nominal size replaces the rectangle's size;
    // 0 and 1 (what the designer passes) leave it alone.
    if (p->sizePercent >= 11 && p->sizePercent <= 399) {
        int w = 0, h = 0;
        NominalSize(p->code, std::string_view(p->data, DataLength(p->data, sizeof(p->data))), p->addCheckDigit != 0, &w,
                    &h);
        if (w > 0 && h > 0) {
            rc.right = rc.left + int((long long)w * p->sizePercent / 100);
            rc.bottom = rc.top + int((long long)h * p->sizePercent / 100);
        }
    }
    bcdirect::MonoTarget target;
    const bool direct = dc && target.Open(dc, p->foreColor, p->backColor);
    orv::UniqueMetaFile mf;
    ListedShapes& list = ThreadBuffers().list;
    if (!dc || direct) {
        list.Clear();
        Layout(list, rc, font, p, dpiX, dpiY);
    } else {
        mf.reset(RecordMetafile(rc, font, p, dpiX, dpiY));
    }
    if (!dc || p->error > 0) return p->error;
    // With useGivenDpi the dots of dc are those of dpiX and dpiY, so the
    // origin is placed in them too; a memory context on a printer-resolution
    // bitmap reports the screen's resolution.
    int resX = useGivenDpi ? dpiX : GetDeviceCaps(dc, LOGPIXELSX);
    int resY = useGivenDpi ? dpiY : GetDeviceCaps(dc, LOGPIXELSY);
    int extX = p->width, extY = p->height;
    if (!useGivenDpi) {
        extX = int((long long)extX * resX / dpiX);
        extY = int((long long)extY * resY / dpiY);
    }
    int ox = int((long long)resX * orig.left / 2540);
    int oy = int((long long)resY * orig.top / 2540);
    if (direct) {
        if (list.RecordsAsIs() && DrawDirect(dc, target, list, ox, oy, extX, extY)) return p->error;
        // Values a metafile would cut to 16 bits, or no mapping of points:
        // the metafile's drawing it is.
        mf.reset(RecordMetafile(rc, font, p, dpiX, dpiY));
    }
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    if (mf) PlayMetaFile(dc, mf.get());
    RestoreDC(dc, saved);
    return p->error;
}

extern "C" int Get1DBarcodeErrorText(const int* code, char* text) {
    const char* s = ErrorText(code ? *code : -1);
    std::strcpy(text, s);
    return 0;
}
