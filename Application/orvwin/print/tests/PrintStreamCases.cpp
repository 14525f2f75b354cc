// Converts 100,000 random labels (every model, both orientations, 180-degree
// turn, continuous media, LPT lead-in, model-8 dot offsets), a quarter of them
// through ConvertPrintBitmap with real GDI bitmaps and the rest through the
// core, and writes each case with its stream for the host-side
// decoder (tools/printersim/tests/roundtrip.py), which checks that the
// printer prints what the bitmap shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "PrintStream.h"
#include "PrintBitmap.h"
#include "OrvTest.h"

namespace {

const int kCases = 100000;
// Case i goes to file i % 8 while i % 4 picks the route, so parts 0 and 4 hold the cases converted
// by ConvertPrintBitmap and the other six hold those from the core.
const int kParts = 8;

// Xorshift generator: three shift-and-xor steps on 64 bits of state, of which Next drops the low
// 11 bits and returns the following 32. The state must not start at zero, because zero maps to
// itself.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 11);
    }
    // Both ends are included: Range(0, 4) takes Next() % 5. hi must not be below lo, since hi = lo
    // - 1 would divide by zero.
    int Range(int lo, int hi) { return lo + (int)(Next() % (uint32_t)(hi - lo + 1)); }
    bool Chance(int percent) { return (int)(Next() % 100) < percent; }
};

struct ModelDefaults {
    int model, head, dpm;
    uint32_t flags;
};
const ModelDefaults kModels[] = {
    {8, 384, 8000, 0x200},      {16, 192, 8000, 0},          {32, 384, 8000, 0x200},      {64, 192, 8000, 0},
    {128, 384, 8000, 0x200},    {0x400, 384, 8000, 0x200},   {0x800, 192, 8000, 0},       {0x1000, 384, 8000, 0x200},
    {0x2000, 384, 8000, 0x200}, {0x4000, 576, 11811, 0x300}, {0x8000, 576, 11811, 0x300},
};

#pragma pack(push, 1)
// The fields add up to 56 bytes without gaps; pad fills the byte after lpt so that width starts at
// offset 40. In the file a header is followed by (width + 7) / 8 * height picture bytes and then
// streamLen stream bytes, so a reader can step from record to record by the header alone.
struct CaseHeader {
    int32_t model, head;
    uint32_t setupFlags;
    int32_t dpm, darkness, margin, leadMargin;
    uint32_t jobFlags;
    uint16_t offsetY, indent, labelFlags;
    uint8_t lpt, pad;
    int32_t width, height, rc;
    uint32_t streamLen;
};
#pragma pack(pop)

// Random picture in GDI form (set = white), rows packed to whole bytes.
std::vector<uint8_t> Picture(Rng& r, int w, int h) {
    // Bits past column w in a row's last byte are not kept white: the noise, all-black and
    // long-run pictures write whole bytes, so conversion also meets dirt outside the picture.
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> bits((size_t)stride * h, 0xFF);
    // Clears one bit, leftmost dot in the high bit: x = 10 clears 0x20 in the row's second byte.
    auto black = [&](int x, int y) { bits[(size_t)y * stride + x / 8] &= (uint8_t) ~(0x80 >> (x % 8)); };
    switch (r.Range(0, 4)) {
        case 0:  // sparse dots
            for (int i = r.Range(0, 6); i > 0; --i) black(r.Range(0, w - 1), r.Range(0, h - 1));
            break;
        case 1:  // noise
            for (auto& b : bits) b = (uint8_t)r.Next();
            break;
        case 2:  // bars and blocks, with blank stretches between
            for (int y = 0; y < h; ++y) {
                if (r.Chance(40)) continue;
                int x0 = r.Range(0, w - 1), x1 = r.Range(x0, w - 1);
                for (int x = x0; x <= x1; ++x) black(x, y);
            }
            break;
        case 3:  // all black
            for (auto& b : bits) b = 0;
            break;
        default: {  // long runs of one value broken by noise bytes
            for (int y = 0; y < h; ++y) {
                uint8_t v = r.Chance(50) ? 0x00 : 0xFF;
                for (int i = 0; i < stride; ++i) bits[(size_t)y * stride + i] = r.Chance(8) ? (uint8_t)r.Next() : v;
            }
        }
    }
    return bits;
}

HBITMAP ToGdi(const std::vector<uint8_t>& packed, int w, int h) {
    // CreateBitmap takes rows padded to 16 bits, while the packed rows end at a whole byte. At w =
    // 17 a row grows from 3 bytes to 4, and the added byte stays 0xFF.
    const int stride = (w + 7) / 8, wstride = ((w + 15) / 16) * 2;
    std::vector<uint8_t> bits((size_t)wstride * h, 0xFF);
    for (int y = 0; y < h; ++y) memcpy(&bits[(size_t)y * wstride], &packed[(size_t)y * stride], stride);
    return CreateBitmap(w, h, 1, 1, bits.data());
}

TEST(PrintStreamCases, WriteRandomLabels) {
    const std::wstring dir = orvtest::ProgramDir() + L"printstream-cases";
    CreateDirectoryW(dir.c_str(), nullptr);
    FILE* out[kParts];
    for (int p = 0; p < kParts; ++p) {
        std::wstring name = dir + L"\\part" + std::to_wstring(p) + L".bin";
        out[p] = _wfopen(name.c_str(), L"wb");
        ASSERT_TRUE(out[p]);
    }
    // The seed is fixed, and the label settings and the picture draw from this one generator, so
    // an added or removed draw changes the cases after it.
    Rng r{0x9E3779B97F4A7C15ULL};
    int failures = 0;
    for (int i = 0; i < kCases; ++i) {
        // About one case in a hundred gets model 1, 2 or 4, which the core refuses with an error
        // code; its head, resolution and flags still come from a table row.
        const bool oldModel = r.Chance(1);
        // The upper bound is the last index of the eleven-row table and has to change with it.
        const ModelDefaults& m = kModels[r.Range(0, 10)];
        PRINT_INFO pi = {};
        pi.nSize = PRINT_INFO_SIZE;
        pi.nCopies = 1;
        pi.ps.nPrinterType = oldModel ? (1 << r.Range(0, 2)) : m.model;
        pi.ps.nHeadWidth = m.head;
        pi.ps.nDotsPerMetre = m.dpm;
        pi.ps.dwFlags = (int32_t)m.flags;
        pi.ps.nDarkness = r.Range(-8, 8);
        // One case in ten has a margin of zero or below. The others reach 320, beyond the indent
        // limits of 191 and 255 that the stream tests show.
        pi.ps.nMargin = r.Chance(10) ? r.Range(-40, 0) : r.Range(0, 320);
        pi.ps.nLeadMargin = r.Chance(80) ? 0 : r.Range(0, 3);
        wcscpy(pi.ps.szPort, r.Chance(30) ? L"LPT1" : r.Chance(50) ? L"COM1" : L"USB001");
        pi.flags = (r.Chance(50) ? PI_PORTRAIT : 0) | (r.Chance(30) ? PI_FINE : 0);
        pi.ld.wOffsetY = (uint16_t)(r.Chance(70) ? 0 : r.Range(0, 40));
        pi.ld.wIndent = (uint16_t)(r.Chance(70) ? 0 : r.Range(0, 12));
        uint16_t lf = 0;
        if (r.Chance(50)) lf |= LF_ROTATE90;
        if (r.Chance(30)) lf |= LF_TURN180;
        if (r.Chance(25)) lf |= LF_CONTINUOUS;
        if (r.Chance(10)) lf |= r.Chance(50) ? LF_NO_END_B : LF_NO_END_X;
        pi.ld.wFlags = lf;

        int w, h;
        // Roughly 3 % of labels are wide, up to 600 dots against heads of 192 to 576, and about as
        // many are tall, which become long printer rows once turned. The rest stay small to keep
        // the run and the files short.
        if (r.Chance(3)) {
            w = r.Range(300, 600);
            h = r.Range(1, 40);
        } else if (r.Chance(3)) {
            w = r.Range(1, 40);
            h = r.Range(200, 700);
        } else {
            w = r.Range(1, 100);
            h = r.Range(1, 70);
        }
        std::vector<uint8_t> pic = Picture(r, w, h);
        std::vector<uint8_t> stream;
        bool ok;
        if (i % 4 == 0) {
            // Through the GDI frame: a real bitmap, GetDIBits, global memory.
            HBITMAP bm = ToGdi(pic, w, h);
            ASSERT_TRUE(bm);
            SetPrintInfoBitmap(&pi, bm);
            HGLOBAL hs = ConvertPrintBitmap(&pi);
            DeleteObject(bm);
            ok = hs != nullptr;
            if (hs) {
                const uint8_t* p = (const uint8_t*)GlobalLock(hs);
                // cbData gives the stream's length; the memory block itself may be larger.
                stream.assign(p, p + pi.cbData);
                GlobalUnlock(hs);
                GlobalFree(hs);
            }
        } else {
            // The same bits straight into the core.
            const int stride = (w + 7) / 8;
            std::vector<uint8_t> dots((size_t)stride * (h + 1));
            GdiBitsToDots(pic.data(), w, h, stride, (lf & LF_TURN180) != 0, dots.data(), stride);
            PrintDots d = {dots.data(), w, h, stride};
            VectorStreamBuffer buf;
            // The core's result goes into the same field that ConvertPrintBitmap fills, so the
            // check and the header below serve both routes.
            pi.nErrorCode = EmitLabelCommands(PrintJobFromInfo(&pi), d, buf);
            ok = pi.nErrorCode == 0 && !buf.Overflowed();
            if (ok) stream.assign(buf.Data(), buf.Data() + buf.Size());
            pi.cbData = ok ? (uint32_t)buf.Size() : 0;
        }
        // A refusal with an error code is a valid result and is recorded as such. What counts as a
        // failure is a missing stream that no code explains, for instance a buffer that
        // overflowed.
        if (!ok && pi.nErrorCode == 0) ++failures;

        CaseHeader hd = {};
        hd.model = pi.ps.nPrinterType;
        hd.head = m.head;
        hd.setupFlags = m.flags;
        hd.dpm = m.dpm;
        hd.darkness = pi.ps.nDarkness;
        hd.margin = pi.ps.nMargin;
        hd.leadMargin = pi.ps.nLeadMargin;
        hd.jobFlags = pi.flags;
        hd.offsetY = pi.ld.wOffsetY;
        hd.indent = pi.ld.wIndent;
        hd.labelFlags = lf;
        // The first letter is enough here, since the ports drawn above are LPT1, COM1 and USB001.
        hd.lpt = pi.ps.szPort[0] == L'L';
        hd.width = w;
        hd.height = h;
        hd.rc = pi.nErrorCode;
        hd.streamLen = ok ? (uint32_t)stream.size() : 0;
        FILE* f = out[i % kParts];
        fwrite(&hd, sizeof hd, 1, f);
        // The picture is stored as drawn, set = white and before any turn, so the reader has to
        // apply labelFlags and jobFlags itself.
        fwrite(pic.data(), 1, pic.size(), f);
        if (ok) fwrite(stream.data(), 1, stream.size(), f);
    }
    for (auto f : out) fclose(f);
    EXPECT_EQ(0, failures);
}

}  // namespace
