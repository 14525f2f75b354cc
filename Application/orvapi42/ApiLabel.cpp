// Printer, label type and drawing: text, lines, rectangles and bitmaps on the
// one 1-bit label bitmap, in printer dots.
#include "ApiInternal.h"
#include "OrvMonoBitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace api;

namespace api {

bool NeedLabel() {
    if (g_label.HasLabel()) return true;
    SetErrorCode(ORVERR_NO_LABEL);
    return false;
}

void CaptureJobName(const char* text) {
    if (g_label.jobName[0]) return;
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)Text(text); *p >= 0x20 && *p < 0x80 && n < 51; ++p)
        g_label.jobName[n++] = (char)*p;
    g_label.jobName[n] = 0;
}

int TextWidth(HFONT font, const char* text) {
    if (!NeedLabel()) return 0;
    if (!font) {
        SetErrorCode(ORVERR_NO_FONT);
        return 0;
    }
    orv::SelectGuard use(g_label.dc.get(), font);
    SIZE size = {};
    const char* s = Text(text);
    GetTextExtentPoint32A(g_label.dc.get(), s, (int)strlen(s), &size);
    return size.cx;
}

}  // namespace api

namespace {

// Drops the label: bitmap and device context (an unknown label type).
void DropLabel() {
    if (g_label.dc && g_label.dcOriginal) SelectObject(g_label.dc.get(), g_label.dcOriginal);
    g_label.bitmap.reset();
    g_label.dc.reset();
    g_label.dcOriginal = nullptr;
    g_label.width = g_label.height = 0;
}

bool PortAccepted(int type, const char* port) {
    const size_t len = strlen(port);
    if (len >= sizeof g_label.port) return false;  // does not fit its field
    if (_strnicmp(port, "COM", 3) == 0 || _strnicmp(port, "LPT", 3) == 0) return true;
    if (len > 3 && atoi(port + 3) != 0) return true;
    if (_strnicmp(port, "USB", 3) == 0 && type > 32) return true;
    return port[0] == '\\' && port[1] == '\\';
}

// A white label and no job name.
void ClearLabel() {
    PatBlt(g_label.dc.get(), 0, 0, g_label.width, g_label.height, WHITENESS);
    g_label.jobName[0] = 0;
}

// Coordinates beyond this are off any label by far; GDI keeps them exact.
const long long kFarOff = 1 << 27;

const double kMaxFontDots = 4096;

bool IsPrinterType(int type) { return type == 8 || type == 16 || type == 32 || type == 64 || type == 128; }

}  // namespace

extern "C" {

int ORVAPI42_API OrvSetPrinter(int printerType, const char* port) {
    ClearErrorCode();
    g_entries.diagDebug("OrvSetPrinter called: type=%d, port=%s\n", printerType, port ? port : "(null)");
    if (!IsPrinterType(printerType)) {
        SetErrorCode(ORVERR_PRINTER_TYPE);
        return 0;
    }
    if (!port || !PortAccepted(printerType, port)) {
        SetErrorCode(ORVERR_PORT);
        return 0;
    }
    strcpy(g_label.port, port);
    g_label.printerType = printerType;
    return 1;
}

int ORVAPI42_API OrvNewLabel(void) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    ClearLabel();
    return 1;
}

int ORVAPI42_API OrvSetLabelType(int labelTypeId, int orientation) {
    ClearErrorCode();
    if (!g_label.dc) {
        g_label.dc.reset(CreateCompatibleDC(nullptr));
        if (!g_label.dc) {
            SetErrorCode(ORVERR_NO_LABEL);
            SetErrorCode(ORVERR_SET_LABEL_TYPE);
            return 0;
        }
        g_label.dcOriginal = GetCurrentObject(g_label.dc.get(), OBJ_BITMAP);
    }
    LABEL_DATA_A ld;
    memset(&ld, 0, sizeof ld);
    ld.wIdent = (uint16_t)labelTypeId;
    // An id outside the catalogue's 16 bits would read as another type.
    if (labelTypeId <= 0 || labelTypeId > 0xFFFF || !FindLabelType(&ld)) {
        SetErrorCode(ORVERR_UNKNOWN_LABEL);
        DropLabel();
        SetErrorCode(ORVERR_SET_LABEL_TYPE);
        return 0;
    }
    const int orient = orientation ? 1 : 0;
    const int rot = (ld.wFlags & ORV_LT_ROTATED) ? 1 : 0;
    const int across = orient == rot ? ld.wPrintLength * 8 : ld.wPrintWidth * 8;
    const int down = orient == rot ? ld.wPrintWidth * 8 : ld.wPrintLength * 8;
    orv::MonoDibInfo info = orv::MonoDibHeader(across, down, orv::RowOrder::TopDown);
    void* bits = nullptr;
    orv::UniqueBitmap bitmap;
    if (across > 0 && down > 0)
        bitmap.reset(CreateDIBSection(g_label.dc.get(), info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) {
        SetErrorCode(ORVERR_SET_LABEL_TYPE);
        return 0;
    }
    // The new bitmap goes in before the old one is deleted.
    SelectObject(g_label.dc.get(), bitmap.get());
    g_label.bitmap = std::move(bitmap);
    g_label.ld = ld;
    g_label.orientation = orient;
    g_label.width = across;
    g_label.height = down;
    ClearLabel();
    return 1;
}

int ORVAPI42_API OrvGetLabelWidth(void) {
    ClearErrorCode();
    return g_label.width;
}

int ORVAPI42_API OrvGetLabelHeight(void) {
    ClearErrorCode();
    return g_label.height;
}

HFONT ORVAPI42_API OrvCreateFont(const char* face, int points, int style) {
    ClearErrorCode();
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    // No label is 4096 dots long: a larger font could only make the
    // platform render glyphs larger than any label.
    double height = points * 203.0 / 72.0;
    if (height > kMaxFontDots) height = kMaxFontDots;
    if (height < -kMaxFontDots) height = -kMaxFontDots;
    lf.lfHeight = (LONG)std::lround(height);
    lf.lfWeight = (style & ORV_FONT_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & ORV_FONT_ITALIC) ? TRUE : FALSE;
    lf.lfUnderline = (style & ORV_FONT_UNDERLINE) ? TRUE : FALSE;
    if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

int ORVAPI42_API OrvDeleteFont(HFONT font) {
    ClearErrorCode();
    return font ? DeleteObject(font) : 0;
}

int ORVAPI42_API OrvGetTextWidth(HFONT font, const char* text) {
    ClearErrorCode();
    return TextWidth(font, text);
}

int ORVAPI42_API OrvDrawTextXY(int x, int y, HFONT font, const char* text) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    const char* s = Text(text);
    const int width = TextWidth(font, s);
    if (x < 0) x = width > g_label.width ? 0 : (g_label.width - width) / 2;
    if (y < 0) y = 0;
    orv::SelectGuard use(g_label.dc.get(), font);
    TextOutA(g_label.dc.get(), x, y, s, (int)strlen(s));
    CaptureJobName(s);
    return 1;
}

int ORVAPI42_API OrvDrawRectangle(int x, int y, int width, int height, int thickness) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    // A negative border draws as 0 (one dot), and a rectangle smaller than
    // that is refused like one smaller than any other border.
    const int t = thickness < 0 ? 0 : thickness;
    if (t > 8 || width < t || height < t) {
        SetErrorCode(ORVERR_RECTANGLE);
        return 0;
    }
    HDC dc = g_label.dc.get();
    orv::SelectGuard pen(dc, GetStockObject(BLACK_PEN));
    orv::SelectGuard brush(dc, GetStockObject(WHITE_BRUSH));
    // Edges are worked out wide: x + width may not fit an int, and an edge
    // that far off the label is drawn at a distance that is just as far off.
    auto edge = [](long long v) { return (int)(v < -kFarOff ? -kFarOff : v > kFarOff ? kFarOff : v); };
    for (int i = 0; i <= t; ++i) {
        const int inset = i == 0 ? 0 : i - 1;  // the first two in the same place
        Rectangle(dc, edge((long long)x + inset), edge((long long)y + inset), edge((long long)x + width - inset),
                  edge((long long)y + height - inset));
    }
    return 1;
}

int ORVAPI42_API OrvDrawLine(int x1, int y1, int x2, int y2, int width) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    HDC dc = g_label.dc.get();
    orv::UniquePen pen(CreatePen(PS_SOLID, width, RGB(0, 0, 0)));
    orv::SelectGuard use(dc, pen ? (HGDIOBJ)pen.get() : GetStockObject(BLACK_PEN));
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    return 1;
}

int ORVAPI42_API OrvDrawBitmap(int x, int y, HBITMAP bitmap) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    BITMAP bm = {};
    // A handle that is no bitmap is no bitmap given.
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectW(bitmap, sizeof bm, &bm)) {
        SetErrorCode(ORVERR_NO_BITMAP);
        return 0;
    }
    orv::UniqueDC source(CreateCompatibleDC(g_label.dc.get()));
    if (!source) return 0;
    orv::SelectGuard use(source.get(), bitmap);
    if (!use.ok()) return 0;
    BitBlt(g_label.dc.get(), x, y, bm.bmWidth, bm.bmHeight, source.get(), 0, 0, SRCCOPY);
    return 1;
}

}  // extern "C"

// Exported only under its decorated C++ name (orvapi42.def).
extern "C" HDC ORVAPI42_API OrvApiGetDC(void) {
    ClearErrorCode();
    return nullptr;
}
