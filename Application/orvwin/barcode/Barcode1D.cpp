// Drawing frame of the linear engine: records the symbol into a memory
// metafile in a logical space whose longer side is 5000 units, then plays it
// into the caller's device context scaled so every module covers a whole
// number of device dots.
#include "Barcode1D.h"
#include <cmath>
#include <cstring>
#include <string_view>
#include "Barcode1DEncode.h"

using namespace bc1d;

namespace {

// Working state of one drawing; set anew at its start.
struct EngineState {
    int type = 0;
    uint32_t options = 0;
    int ratio = 20;
    int textHeight = 0;
    int extentX = 0, extentY = 0;
    HPEN barPen = nullptr;
    HBRUSH barBrush = nullptr;
    HPEN nullPen = nullptr;
    HBRUSH backBrush = nullptr;
    bool widened = false;  // pattern expansion by the ratio
    bool twoHalf = false;  // the 2.5:1 widths were used
};
EngineState g;
// The symbol of the drawing; its buffers are kept from one drawing to the
// next, everything in them is written anew.
Symbol gSymbol;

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

void DrawBars(HDC dc, const RECT& r, std::string_view pattern, int s, BARCODE1D_PARAMS* p) {
    if (p->error > 0) return;
    size_t n = pattern.size();
    if (n == 0) return;
    double minModule = g.widened ? 0.3 : 1.0;
    double m = double(r.right - r.left) / double(n);
    if (m < minModule) {
        p->error = kErrLineWidth;
        return;
    }
    HGDIOBJ oldPen = SelectObject(dc, g.barPen);
    HGDIOBJ oldBrush = SelectObject(dc, g.barBrush);
    for (size_t i = 0; i < n;) {
        if (pattern[i] != '1') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && pattern[j] == '1') ++j;
        int d = IsDigitBar(g.type, i) ? s : 0;
        Rectangle(dc, r.left + int(double(i) * m), r.top, r.left + int(double(j) * m), r.bottom - s - d);
        i = j;
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void TextAt(HDC dc, int x, int y, UINT align, const RECT* clip, std::string_view s) {
    SetTextAlign(dc, align | TA_TOP);
    ExtTextOutA(dc, x, y, clip ? ETO_CLIPPED : 0, clip, s.data(), UINT(s.size()), nullptr);
}

// Text line of the variable-length symbologies.
void DrawTextLine(HDC dc, const RECT& r, int T, std::string_view text, BARCODE1D_PARAMS* p) {
    char buffer[sizeof p->text];
    size_t n = 0;
    for (unsigned char c : text)
        if (c >= 32 && c < 127 && n < sizeof buffer - 1) buffer[n++] = char(c);
    const std::string_view shown(buffer, n);
    CopyText(p, shown);
    if (!p->showText || p->error) return;
    UINT oldAlign = GetTextAlign(dc);
    int x = r.left + (r.right - r.left) / 2;
    if (x < 2) x = 2;
    int y = r.bottom - T;
    TextAt(dc, x, y, TA_CENTER, nullptr, shown);
    if (g.options & BC1D_OPT_MARGIN_MARKS) {
        RECT lc = {r.left, y, r.left + T, r.bottom};
        TextAt(dc, r.left, y, TA_LEFT, &lc, "<");
        RECT rc = {r.right - T, y, r.right, r.bottom};
        TextAt(dc, r.right, y, TA_RIGHT, &rc, ">");
    }
    SetTextAlign(dc, oldAlign);
}

// Digits of EAN and UPC, in groups placed by half-modules.
void DrawEanText(HDC dc, const RECT& r, int T, std::string_view data, BARCODE1D_PARAMS* p) {
    CopyText(p, data);
    if (!p->showText || p->error) return;
    char digits[sizeof p->text];
    size_t n = 0;
    for (unsigned char c : data)
        if (c < 127 && n < sizeof digits) digits[n++] = char(c);
    const std::string_view d(digits, n);
    const int N = g.type == kUpcE ? 71 : 115;
    const int W = r.right - r.left;
    auto fromLeft = [&](int halves) { return r.left + (halves * W) / (2 * N); };
    auto fromRight = [&](int halves) { return r.right - (halves * W) / (2 * N); };
    const int y = r.top + (r.bottom - r.top) - T;
    const bool marks = (g.options & BC1D_OPT_MARGIN_MARKS) != 0;
    UINT oldAlign = GetTextAlign(dc);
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
    if (g.type == kEan13) {
        right(fromLeft(17), r.left, part(0, 1));
        centred(fromLeft(27), fromLeft(N - 4), part(1, 6));
        centred(fromLeft(N + 4), fromRight(27), part(7, 6));
        if (marks) left(fromRight(19), r.right, ">");
    } else if (g.type == kUpcA) {
        if (marks) right(fromLeft(17), r.left, part(0, 1));
        centred(fromLeft(41), fromLeft(N - 4), part(1, 5));
        centred(fromLeft(N + 4), fromRight(41), part(6, 5));
        if (marks) left(fromRight(19), r.right, part(11, 1));
    } else {
        if (marks) right(r.left + (9 * W) / N, r.left, "0");
        centred(fromLeft(27), fromRight(31), part(0, 6));
        if (marks) left(r.right - (9 * W) / N, r.right, part(6, 1));
    }
    SetTextAlign(dc, oldAlign);
}

void DrawPostal(HDC dc, const RECT& r, std::string_view bars, BARCODE1D_PARAMS* p) {
    int n = int(bars.size());
    if (n == 0) return;
    int pitch = (r.right - r.left) / n;
    bool rm = g.type == kRm4scc;
    if (pitch < (rm ? 3 : 5)) {
        p->error = kErrLineWidth;
        return;
    }
    int H = r.bottom - r.top;
    int e = int(0.36 * H);
    int half = int(0.4 * H);
    int barWidth = rm ? int(0.44 * pitch) : int(0.4 * pitch);
    HGDIOBJ oldPen = SelectObject(dc, g.barPen);
    HGDIOBJ oldBrush = SelectObject(dc, g.barBrush);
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
        Rectangle(dc, x, top, x + barWidth, bottom);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// Records the symbol into dc (a metafile context, possibly null); *modules
// becomes the length of the symbol's pattern (0 when nothing was encoded).
void Record(HDC dc, RECT rc, const LOGFONTW* font, BARCODE1D_PARAMS* p, size_t* modules) {
    *modules = 0;
    g = EngineState();
    g.type = p->code;
    g.options = p->options;
    if (rc.right - rc.left < 1) rc.right = rc.left + 1000;
    size_t len = DataLength(p->data, sizeof(p->data));
    if (len > 80) {
        p->error = kErrLength;
        return;
    }
    const std::string_view data(p->data, len);
    g.ratio = NormaliseRatio(p->ratio);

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
    if (!dc || !SetMapMode(dc, MM_ANISOTROPIC)) {
        p->error = kErrImage;
        return;
    }

    int q = int((long long)h * 5000 / w);
    if (q <= 5000) {
        g.extentX = 5000;
        g.extentY = q;
    } else {
        g.extentX = 25000000 / q;
        g.extentY = 5000;
    }
    SetWindowExtEx(dc, g.extentX, g.extentY, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    RECT R = {0, 0, g.extentX, g.extentY};

    HFONT hfont = nullptr;
    HGDIOBJ oldFont = nullptr;
    if (font) {
        lf.lfHeight = int((long long)(2 * std::abs(font->lfHeight)) * g.extentY * 20 / h);
        hfont = CreateFontIndirectW(&lf);
    }
    int oldBkMode = 0;
    COLORREF oldBk = 0;
    bool objectsMade = false;
    if (hfont) oldFont = SelectObject(dc, hfont);
    if (p->showText && !hfont) {
        p->error = kErrFont;
    } else {
        g.textHeight = p->showText ? lf.lfHeight : 0;
        g.barPen = CreatePen(PS_INSIDEFRAME, 0, p->foreColor);
        g.barBrush = CreateSolidBrush(p->foreColor);
        g.nullPen = CreatePen(PS_NULL, 0, 0);
        g.backBrush = CreateSolidBrush(p->backColor);
        objectsMade = true;
        if (g.nullPen && g.backBrush) {
            oldBkMode = SetBkMode(dc, OPAQUE);
            HGDIOBJ op = SelectObject(dc, g.nullPen);
            HGDIOBJ ob = SelectObject(dc, g.backBrush);
            Rectangle(dc, R.left, R.top, R.right, R.bottom);
            SelectObject(dc, op);
            SelectObject(dc, ob);
        } else {
            oldBkMode = SetBkMode(dc, TRANSPARENT);
        }
        SetTextColor(dc, p->foreColor);
        oldBk = SetBkColor(dc, p->backColor);

        const int T = g.textHeight;
        Symbol& sym = gSymbol;
        EncodeSymbol(p->code, data, p->addCheckDigit != 0, p->ratio, &sym);
        g.widened = sym.pattern.size() && (g.type == kCode39 || g.type == kItf || g.type == kCodabar) && g.ratio > 20;
        g.twoHalf = sym.twoHalf;
        p->error = sym.error;
        // The text is filled in even when the bars fail (it draws nothing then).
        const bool encoded = !sym.error;
        switch (g.type) {
            case kEan13:
            case kUpcA:
            case kUpcE:
                if (encoded) DrawBars(dc, R, sym.pattern, T / 2, p);
                if (encoded) DrawEanText(dc, R, T, sym.data, p);
                break;
            case kPostnet5:
            case kPostnet11:
            case kRm4scc:
                if (encoded) DrawPostal(dc, R, sym.pattern, p);
                break;
            default:
                if (encoded) DrawBars(dc, R, sym.pattern, T, p);
                if (encoded) DrawTextLine(dc, R, T, sym.text, p);
                break;
        }
        *modules = sym.pattern.size();
    }

    p->width = w;
    p->height = h;
    if (p->error == 0) p->moduleCount = int(*modules);
    if (oldFont) SelectObject(dc, oldFont);
    if (objectsMade) {
        SetBkMode(dc, oldBkMode);
        SetBkColor(dc, oldBk);
    }
    if (hfont) DeleteObject(hfont);
    if (g.barPen) DeleteObject(g.barPen);
    if (g.barBrush) DeleteObject(g.barBrush);
    if (g.nullPen) DeleteObject(g.nullPen);
    if (g.backBrush) DeleteObject(g.backBrush);
    g.barPen = nullptr;
    g.barBrush = nullptr;
    g.nullPen = nullptr;
    g.backBrush = nullptr;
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
    size_t n = 0;
    HDC mdc = CreateMetaFileW(nullptr);
    Record(mdc, rc, font, p, &n);
    HMETAFILE mf = mdc ? CloseMetaFile(mdc) : nullptr;

    const int W = p->width, H = p->height;
    int D = 0;
    if (n > 0 && dpiX > 0) D = int(double(W) / double(n) * dpiX / 2540.0);
    if (g.twoHalf) {
        if (D < 1)
            D = 1;
        else if (D == 1)
            D = 2;
    }
    p->width = int(D * n);
    p->height = dpiY > 0 ? int(double(H) * dpiY / 2540.0) : 0;
    // A symbol narrower than one dot per module cannot be drawn.
    if (p->error == 0 && D == 0) p->error = kErrLineWidth;

    if (!dc || p->error > 0) {
        if (mf) DeleteMetaFile(mf);
        return p->error;
    }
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
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    if (mf) PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    if (mf) DeleteMetaFile(mf);
    return p->error;
}

extern "C" int Get1DBarcodeErrorText(const int* code, char* text) {
    const char* s = ErrorText(code ? *code : -1);
    std::strcpy(text, s);
    return 0;
}
