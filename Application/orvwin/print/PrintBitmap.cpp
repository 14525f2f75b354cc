// GDI frame of the command stream: takes the label bitmap of a PRINT_INFO
// record, prepares its bits and collects the stream in global memory.
#include "PrintBitmap.h"
#include "PrintStream.h"
#include "OrvHandle.h"
#include "OrvMonoBitmap.h"
#include "OrvThreadValue.h"

#include <string.h>
#include <vector>
#include <new>

namespace {

// The core's diagnostic lines go to the suite's log.
void StreamLog(int level, const char* text) {
    if (level <= 1)
        ORV_ERROR(L"%hs", text);
    else if (level == 2)
        ORV_INFO(L"%hs", text);
    else
        ORV_DEBUG(L"%hs", text);
}

// The stream in one moveable global block, locked while it is written.
class GlobalStreamBuffer : public StreamBuffer {
public:
    GlobalStreamBuffer() : h_(GlobalAlloc(GMEM_MOVEABLE, 65000)) {
        if (h_) base_ = (uint8_t*)GlobalLock(h_.get());
        if (base_)
            capacity_ = 65000;
        else
            overflow_ = true;
    }
    ~GlobalStreamBuffer() override {
        if (base_) GlobalUnlock(h_.get());
    }
    bool Ok() const { return base_ != nullptr; }
    // Hands the unlocked block to the caller.
    HGLOBAL Release() {
        if (base_) GlobalUnlock(h_.get());
        base_ = nullptr;
        return h_.release();
    }

protected:
    bool Grow() override {
        const size_t cap = capacity_ + 20000;
        ORV_DEBUG(L"Expanding print buffer from %d to %d bytes\n", (int)capacity_, (int)cap);
        GlobalUnlock(h_.get());
        HGLOBAL h = GlobalReAlloc(h_.get(), cap, GMEM_MOVEABLE);
        if (!h) {
            ORV_ERROR(L"Expanding print buffer failed!\n");
            base_ = (uint8_t*)GlobalLock(h_.get());
            return false;
        }
        h_.release();  // the reallocation took the old block
        h_.reset(h);
        base_ = (uint8_t*)GlobalLock(h_.get());
        if (!base_) return false;
        capacity_ = cap;
        return true;
    }

private:
    orv::UniqueGlobal h_;
};

bool IsLptPort(const wchar_t* port) {
    for (int i = 0; i < 3; ++i) {
        wchar_t c = port[i];
        if (c >= L'a' && c <= L'z') c = (wchar_t)(c - 32);
        if (c != L"LPT"[i]) return false;
    }
    return true;
}

// The bitmap's rows top down, set bits white. A monochrome device bitmap (the
// print path's own) hands over its bits as they are stored, rows padded to 16
// bits; GetDIBits would convert it pixel by pixel, the bulk of a conversion.
bool ReadWhiteBits(HBITMAP bm, const BITMAP& info, std::vector<uint8_t>* src, int* stride) {
    const int w = info.bmWidth, h = info.bmHeight;
    DIBSECTION section;
    const bool isSection = GetObjectW(bm, sizeof section, &section) == (int)sizeof section;
    if (!isSection && info.bmBitsPixel == 1 && info.bmPlanes == 1 && info.bmWidthBytes > 0) {
        *stride = info.bmWidthBytes;
        const LONG size = (LONG)((size_t)*stride * h);
        try {
            src->resize((size_t)size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (GetBitmapBits(bm, size, src->data()) == size) return true;
    }
    // GetDIBits gives 1-bit rows top down, each padded to 32 bits.
    *stride = orv::MonoStride(w);
    try {
        src->resize((size_t)*stride * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    orv::MonoDibInfo bmi = orv::MonoDibHeader(w, h, orv::RowOrder::TopDown);
    // A memory DC: no trip to the display for each label.
    orv::UniqueDC dc(CreateCompatibleDC(NULL));
    const int lines = dc ? GetDIBits(dc.get(), bm, 0, h, src->data(), bmi.get(), DIB_RGB_COLORS) : 0;
    if (lines != h) return false;
    // GetDIBits maps to the palette it returns; make set bits mean white.
    if (!bmi.OneIsWhite())
        for (auto& b : *src) b = (uint8_t)~b;
    return true;
}

}  // namespace

PrintStreamJob PrintJobFromInfo(const PRINT_INFO* pi) {
    PrintStreamJob j = {};
    j.model = pi->ps.nPrinterType;
    j.headWidth = pi->ps.nHeadWidth;
    j.setupFlags = (uint32_t)pi->ps.dwFlags;
    j.dotsPerMetre = pi->ps.nDotsPerMetre;
    j.darkness = pi->ps.nDarkness;
    j.margin = pi->ps.nMargin;
    j.leadMargin = pi->ps.nLeadMargin;
    j.lptPort = IsLptPort(pi->ps.szPort);
    j.jobFlags = pi->flags;
    j.offsetY = pi->ld.wOffsetY;
    j.indent = pi->ld.wIndent;
    j.labelFlags = pi->ld.wFlags;
    return j;
}

HGLOBAL BuildPrintStream(PRINT_INFO* pi, const PrintDots& dots) {
    pi->cbData = 0;
    pi->nErrorCode = 0;
    GlobalStreamBuffer out;
    if (!out.Ok()) {
        pi->nErrorCode = PRINTERR_NO_DATA;
        return NULL;
    }
    out.log = StreamLog;
    int rc = EmitLabelCommands(PrintJobFromInfo(pi), dots, out);
    ORV_DEBUG(L"Print buffer used = %d bytes\n", (int)out.Size());
    if (rc == 0 && out.Overflowed()) rc = PRINTERR_BUFFER_FULL;
    if (rc != 0) {
        // A stream that stopped half-way would print a broken label.
        pi->nErrorCode = rc;
        return NULL;
    }
    pi->cbData = (uint32_t)out.Size();
    return out.Release();
}

namespace {
struct WorkBuffers {
    std::vector<uint8_t> src, dots;
};
orv::ThreadValue<WorkBuffers> g_work;
}  // namespace

HGLOBAL ConvertPrintBitmap(PRINT_INFO* pi) {
    if (!pi) return NULL;
    ORV_INFO(
        L"Print information:\n  name = %.52s\n  port = %.128s\n  label type = %.20s, %.84s\n"
        L"  nBaudRate = %d, nPrinterType = %d, wIdent = %d, wFlags = 0x%04X, fDIB = %d\n",
        pi->szName, pi->ps.szPort, pi->ld.szLabelTypeCode, pi->ld.szDesc, pi->ps.nBaudRate, pi->ps.nPrinterType,
        pi->ld.wIdent, pi->ld.wFlags, (pi->flags & PI_DIB) ? 1 : 0);
    HBITMAP bm = PrintInfoBitmap(pi);
    BITMAP info = {};
    if (!bm || !GetObjectW(bm, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return NULL;
    const int w = info.bmWidth, h = info.bmHeight;
    // The thread's work buffers live on from label to label: under Wine
    // freeing blocks of this size costs more than the whole conversion.
    WorkBuffers& work = g_work.Get();
    std::vector<uint8_t>& src = work.src;
    std::vector<uint8_t>& dotsBuf = work.dots;
    int srcStride = 0;
    const int dstStride = (w + 7) / 8;
    const size_t dotsSize = (size_t)dstStride * (h + 1);
    try {
        dotsBuf.resize(dotsSize);
    } catch (const std::bad_alloc&) {
        return NULL;
    }
    memset(dotsBuf.data() + dotsSize - dstStride, 0, dstStride);  // the spare row
    if (!ReadWhiteBits(bm, info, &src, &srcStride)) return NULL;
    GdiBitsToDots(src.data(), w, h, srcStride, (pi->ld.wFlags & LF_TURN180) != 0, dotsBuf.data(), dstStride);
    PrintDots dots = {dotsBuf.data(), w, h, dstStride};
    HGLOBAL stream = BuildPrintStream(pi, dots);
    pi->pData = 0;
    return stream;
}
