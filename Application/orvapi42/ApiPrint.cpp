// Bar codes through ORVBC32, printing through ORVPRINT, and the wide forms of
// the functions that take text.
#include "ApiInternal.h"
#include "OrvMonoBitmap.h"

#include <cstring>

using namespace api;

namespace {

// Draws bar codes on the shared label bitmap, and prints either that bitmap or a temporary one
// holding wrapped text. OrvSetBarCodeStyle stores a description in g_label, from which later width
// and draw calls create their bar codes. Both print exports end in PrintBitmap, which takes port,
// printer type and job name from g_label, so the printer settings and any drawing must come before
// it. The wide exports only convert their text and pass it to the single-byte export, which does
// the clearing and recording of error codes.
struct BarCodeStyle {
    int symbology;  // -1: no bar code
    int param1, param2;
};

// The styles the API offers, 0 to 39.
const BarCodeStyle kStyles[40] = {
    {-1, 0, 0}, {1, 2, 4}, {1, 2, 5}, {1, 2, 6}, {1, 3, 6}, {1, 3, 7}, {1, 3, 8}, {1, 3, 9}, {-1, 0, 0}, {-1, 0, 0},
    {3, 2, 0},  {3, 3, 0}, {3, 4, 0}, {7, 0, 0}, {4, 0, 0}, {9, 0, 0}, {5, 0, 0}, {8, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
    {2, 2, 4},  {2, 2, 4}, {2, 2, 5}, {2, 2, 6}, {2, 3, 6}, {2, 3, 7}, {2, 3, 8}, {2, 3, 9}, {-1, 0, 0}, {-1, 0, 0},
    {6, 2, 4},  {6, 2, 4}, {6, 2, 5}, {6, 2, 6}, {6, 3, 6}, {6, 3, 7}, {6, 3, 8}, {6, 3, 9}, {-1, 0, 0}, {-1, 0, 0},
};

// Width of the data in the current style; 0 with the error recorded. Data
// the symbology cannot encode has no width: the bar code cannot be made.
int BarCodeWidth(const char* data) {
    if (!g_barCodeModule) {
        SetErrorCode(ORVERR_NO_BARCODE_MODULE);
        return 0;
    }
    int width = 0;
    // The stored handle is 0 or above only while OrvDrawBarCodeXY is at work; its own bar code is
    // then measured. Otherwise one is created for the measurement and destroyed again. Handle 0
    // counts as valid.
    if (g_label.barCodeHandle >= 0) {
        // Only the low 16 bits of the extent are the width: 0x0064012C gives 0x012C, or 300.
        width = GetBarCodeExtent(g_label.barCodeHandle, Text(data)) & 0xFFFF;
    } else {
        const int handle = CreateBarCode(&g_label.barCode);
        if (handle >= 0) {
            width = GetBarCodeExtent(handle, Text(data)) & 0xFFFF;
            DestroyBarCode(handle);
        }
    }
    // Covers a refused creation as well as an extent of zero. If the calls above have already
    // recorded a code, that one stays.
    if (width == 0) SetErrorCode(ORVERR_BARCODE_CREATE);
    return width;
}

// Hands one bitmap to ORVPRINT with the label record and orientation given.
int PrintBitmap(HBITMAP bitmap, int copies, const LABEL_DATA_A& ld, int orientation) {
    if ((ld.wFlags & ORV_LT_WIDE) && !IsWidePrinter(g_label.printerType)) {
        SetErrorCode(ORVERR_WIDE_LABEL);
        return 0;
    }
    LabelPrintRecord record;
    g_entries.diagDebug("sizeof(pi) = %d\n", (int)sizeof record);
    // Clears the whole record, so fields not filled in below, such as nErrorCode, reach ORVPRINT
    // as zero.
    memset(&record, 0, sizeof record);
    record.nSize = sizeof record;
    strcpy(record.szJobName, g_label.jobName[0] ? g_label.jobName : "ORVAPI42");
    strcpy(record.szPort, g_label.port);
    record.nCopies = copies;
    record.nPrinterType = g_label.printerType;
    record.dwFlags = orientation ? ORV_PRF_ORIENTATION : 0;
    record.hBitmap = (uint32_t)(uintptr_t)bitmap;  // GDI handles fit in 32 bits
    record.ld = ld;
    if (PrintOneLabel(&record)) return 1;
    // The reason for a failed print is whatever ORVPRINT left in the record.
    SetErrorCode(record.nErrorCode);
    return 0;
}

// Swaps the label bitmap out of the device context for one scope.
class LabelOut {
public:
    // GDI lets a bitmap be selected into only one device context at a time, so the label has to
    // leave ours before ORVPRINT can select it into another. A label must exist when this is
    // constructed.
    LabelOut() { SelectObject(g_label.dc.get(), g_label.dcOriginal); }
    ~LabelOut() { SelectObject(g_label.dc.get(), g_label.bitmap.get()); }
    LabelOut(const LabelOut&) = delete;
    LabelOut& operator=(const LabelOut&) = delete;
};

}  // namespace

extern "C" {

int ORVAPI42_API OrvSetBarCodeStyle(int style, int barHeight) {
    ClearErrorCode();
    if (!g_barCodeModule) {
        SetErrorCode(ORVERR_NO_BARCODE_MODULE);
        return 0;
    }
    // The range test comes first because style indexes the table. Numbers inside the range can
    // still be gaps: style 8 has symbology -1 and is refused.
    if (style < 1 || style > 39 || kStyles[style].symbology < 0) {
        SetErrorCode(ORVERR_BARCODE_STYLE);
        return 0;
    }
    const BarCodeStyle& s = kStyles[style];
    // Style 12 with a height of 80 becomes {3, 80, 4, 0}.
    g_label.barCode = {s.symbology, barHeight, s.param1, s.param2};
    return 1;
}

int ORVAPI42_API OrvGetBarCodeWidth(const char* data) {
    ClearErrorCode();
    return BarCodeWidth(data);
}

int ORVAPI42_API OrvDrawBarCodeXY(int x, int y, const char* data) {
    ClearErrorCode();
    if (!g_barCodeModule) {
        SetErrorCode(ORVERR_NO_BARCODE_MODULE);
        return 0;
    }
    if (!NeedLabel()) return 0;
    // Kept in g_label and not in a local so that BarCodeWidth below measures this very bar code.
    // It must be back at -1 on every way out, or later width calls would use a destroyed handle.
    g_label.barCodeHandle = CreateBarCode(&g_label.barCode);
    if (g_label.barCodeHandle < 0) {
        g_label.barCodeHandle = -1;
        SetErrorCode(ORVERR_BARCODE_CREATE);
        return 0;
    }
    // Data the symbology cannot encode is reported (-10) instead of leaving
    // the label blank and answering success.
    const int width = BarCodeWidth(data);
    if (width > 0) {
        if (x < 0) {
            // A negative x centres the bar code: 300 dots on an 800-dot label start at 250. One
            // that is too wide, say 500 on 400, would give -50 and starts at 1 instead.
            x = (g_label.width - width) / 2;
            if (x < 0) x = 1;
        }
        DrawBarCode(g_label.barCodeHandle, g_label.dc.get(), x, y, Text(data));
        CaptureJobName(data);
    }
    // Reached with or without a drawing, so the bar code is also released when its data had no
    // width.
    DestroyBarCode(g_label.barCodeHandle);
    g_label.barCodeHandle = -1;
    // The answer follows the error code, so a failure recorded inside BarCodeWidth or DrawBarCode
    // also gives 0.
    return OrvGetErrorCode() == 0 ? 1 : 0;
}

int ORVAPI42_API OrvPrintLabel(int copies) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    // Lives until PrintBitmap has returned; its destructor then puts the label back for further
    // drawing, whether or not the print succeeded.
    LabelOut out;
    return PrintBitmap(g_label.bitmap.get(), copies, g_label.ld, g_label.orientation);
}

int ORVAPI42_API OrvPrintText(HFONT font, const char* text, int alignment) {
    ClearErrorCode();
    if (!NeedLabel()) return 0;
    HDC dc = g_label.dc.get();
    // Takes the width the label has in orientation 1, whichever is set now. A label of 400 by 800
    // dots in orientation 0 is 800 by 400 in orientation 1, so across is 800.
    const int across = g_label.orientation ? g_label.width : g_label.height;
    const int other = g_label.orientation ? g_label.height : g_label.width;
    UINT format = DT_WORDBREAK | DT_NOPREFIX;
    if (alignment == ORV_ALIGN_CENTRE)
        format |= DT_CENTER;
    else if (alignment == ORV_ALIGN_RIGHT)
        format |= DT_RIGHT;
    const char* s = Text(text);
    // The job goes on after this, so an answer of 1 can come with ORVERR_NO_FONT recorded.
    if (!font) SetErrorCode(ORVERR_NO_FONT);  // drawn in the context's own font

    // Declared outside the block because it must outlive the two guards: they end before
    // PrintBitmap hands the bitmap on.
    orv::UniqueBitmap textBitmap;
    {
        orv::SelectGuard useFont(dc, font);
        RECT measure = {0, 0, across - 1, other - 1};
        // Only measures: DT_CALCRECT wraps the text at the given width and moves the bottom edge
        // to fit. An empty text is measured as "H", which gives a blank strip one line high and
        // not a bitmap of no height.
        DrawTextA(dc, s[0] ? s : "H", -1, &measure, format | DT_CALCRECT);
        const int down = measure.bottom;
        orv::MonoDibInfo info = orv::MonoDibHeader(across, down, orv::RowOrder::TopDown);
        void* bits = nullptr;
        if (across > 0 && down > 0)
            textBitmap.reset(CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!textBitmap) {
            SetErrorCode(ORVERR_NO_LABEL);
            return 0;
        }
        orv::SelectGuard useBitmap(dc, textBitmap.get());
        PatBlt(dc, 0, 0, across, down, WHITENESS);
        RECT box = {0, 0, across - 1, down - 1};
        DrawTextA(dc, s, -1, &box, format);
        CaptureJobName(s);
    }
    // The text prints on continuous media, across the label as orientation 1
    // lays it; the label itself is left as it was.
    LABEL_DATA_A ld = g_label.ld;
    // Set on a copy, so the label type in g_label does not become continuous for later prints.
    ld.wFlags |= ORV_LT_CONTINUOUS;
    return PrintBitmap(textBitmap.get(), 1, ld, 1);
}

}  // extern "C"

// ---- wide forms -------------------------------------------------------------

std::string api::ToAnsi(const wchar_t* text, bool* isNull) {
    *isNull = text == nullptr;
    if (!text) return std::string();
    std::string out;
    // The first call only asks for the size, which includes the terminator. For "AB" in a
    // single-byte code page n is 3, and the last resize cuts the string back to 2.
    const int n =
        WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, text, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        out.resize(n);
        WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, text, -1, &out[0], n, nullptr, nullptr);
        out.resize(strlen(out.c_str()));
    }
    g_entries.diagDebug("Converted '%s' to ANSI\n", out.c_str());
    return out;
}

namespace {
// The single-byte form's argument: null stays null.
struct Ansi {
    // ToAnsi writes null while s is being initialised, so null must stay declared before s.
    explicit Ansi(const wchar_t* text) : s(ToAnsi(text, &null)) {}
    const char* get() const { return null ? nullptr : s.c_str(); }
    bool null;
    std::string s;
};
}  // namespace

extern "C" {

int ORVAPI42_API OrvSetPrinterW(int printerType, const wchar_t* port) {
    // The pointer from get() belongs to the temporary Ansi, which lives until the end of this full
    // expression and so outlasts the call. The other wide forms rely on the same; the pointer must
    // not be kept beyond it.
    return OrvSetPrinter(printerType, Ansi(port).get());
}
int ORVAPI42_API OrvDrawTextXYW(int x, int y, HFONT font, const wchar_t* text) {
    return OrvDrawTextXY(x, y, font, Ansi(text).get());
}
HFONT ORVAPI42_API OrvCreateFontW(const wchar_t* face, int points, int style) {
    // A null face stays null, and OrvCreateFont then leaves the face name empty.
    return OrvCreateFont(Ansi(face).get(), points, style);
}
int ORVAPI42_API OrvPrintTextW(HFONT font, const wchar_t* text, int alignment) {
    return OrvPrintText(font, Ansi(text).get(), alignment);
}
int ORVAPI42_API OrvGetTextWidthW(HFONT font, const wchar_t* text) { return OrvGetTextWidth(font, Ansi(text).get()); }
int ORVAPI42_API OrvGetBarCodeWidthW(const wchar_t* data) { return OrvGetBarCodeWidth(Ansi(data).get()); }
int ORVAPI42_API OrvDrawBarCodeXYW(int x, int y, const wchar_t* data) {
    return OrvDrawBarCodeXY(x, y, Ansi(data).get());
}

}  // extern "C"
