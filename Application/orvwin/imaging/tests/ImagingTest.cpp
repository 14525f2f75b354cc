// The imaging library through the designer's binding: loading, status
// messages, handles, formats, bitmap conversions and picture processing.
#include "OrvTest.h"
#include "OrvBoxRecorder.h"
#include "Bitmap.h"
#include "Imaging.h"
#include "Imgproc.h"
#include "OrvMonoBitmap.h"
#include "orvutil.h"
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A packed DIB in movable global memory; pixel(x, y) from the top gives the
// palette index (bpp <= 8) or 0x00RRGGBB.
HGLOBAL MakeDib(int w, int h, int bpp, const std::vector<RGBQUAD>& palette,
                const std::function<uint32_t(int, int)>& pixel) {
    // Rows are rounded up to whole 32-bit units: 11 pixels at 4 bits are 44 bits, (44 + 31) / 32 =
    // 2 units, so 8 bytes.
    const int stride = (w * bpp + 31) / 32 * 4;
    const size_t head = sizeof(BITMAPINFOHEADER) + 4 * palette.size();
    // The zero fill matters: the 1-bit and 4-bit cases OR pixels into the row, and padding bytes
    // have to be equal in two DIBs that are compared byte by byte.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + (size_t)stride * h);
    uint8_t* p = (uint8_t*)GlobalLock(g);
    BITMAPINFOHEADER bh = {sizeof bh, w, h, 1, (WORD)bpp, BI_RGB};
    // A count below the full table must be stated. With 0 here, a 4-entry table at 8 bits would be
    // read as 256 entries and the pixels would be looked for too far on.
    bh.biClrUsed = (DWORD)palette.size();
    memcpy(p, &bh, sizeof bh);
    if (!palette.empty()) memcpy(p + sizeof bh, palette.data(), 4 * palette.size());
    for (int y = 0; y < h; ++y) {
        // A positive height means rows stored from the bottom up, so y = 0 lands in the last row
        // of memory.
        uint8_t* row = p + head + (size_t)(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            switch (bpp) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Values
                    // above 1 lose their upper bits, so 2 counts as 0.
                    if (v & 1) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
                    break;
                // Even x takes the high half of the byte, odd x the low half.
                case 4: row[x / 2] |= (uint8_t)((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = (uint8_t)v; break;
                default:
                    // 24-bit pixels, stored blue, green, red. The callers pass no other depth
                    // above 8.
                    row[x * 3] = (uint8_t)v;
                    row[x * 3 + 1] = (uint8_t)(v >> 8);
                    row[x * 3 + 2] = (uint8_t)(v >> 16);
            }
        }
    }
    GlobalUnlock(g);
    return g;
}

// Evenly spaced greys from black to white. n must be at least 2 because of the division by n - 1;
// GreyTable(2) gives 0 and 255, and GreyTable(256) gives entry i the grey i, so a pixel's index is
// also its brightness.
std::vector<RGBQUAD> GreyTable(int n) {
    std::vector<RGBQUAD> t(n);
    for (int i = 0; i < n; ++i) {
        BYTE v = (BYTE)(i * 255 / (n - 1));
        t[i] = RGBQUAD{v, v, v, 0};
    }
    return t;
}

HIMG MakeImage(int w, int h, int bpp, const std::vector<RGBQUAD>& palette,
               const std::function<uint32_t(int, int)>& pixel) {
    return pfnImgFromDIB(MakeDib(w, h, bpp, palette, pixel));
}

// Bytes of an image's packed DIB, for comparisons.
std::vector<uint8_t> DibBytes(HIMG image) {
    orv::UniqueGlobal g(pfnImgGetDIB(image, 1, 0));
    orv::GlobalLockGuard<const uint8_t> p(g.get());
    std::vector<uint8_t> out;
    // An image that yields no DIB gives an empty vector.
    if (p) out.assign(p.get(), p.get() + p.size());
    return out;
}

// Black (true) or white pixels of a monochrome bitmap, rows from the top.
std::vector<std::vector<bool>> MonoPixels(HBITMAP bm) {
    BITMAP info;
    GetObjectW(bm, sizeof info, &info);
    // Asking for rows from the top lets out[y] below use y directly, without turning the picture
    // over.
    orv::MonoDibInfo bi = orv::MonoDibHeader(info.bmWidth, info.bmHeight, orv::RowOrder::TopDown);
    const int stride = orv::MonoStride(info.bmWidth);
    std::vector<uint8_t> bits((size_t)stride * info.bmHeight);
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    GetDIBits(dc.get(), bm, 0, info.bmHeight, bits.data(), bi.get(), DIB_RGB_COLORS);
    // Asked after GetDIBits, because that call fills in the colour table which settles whether a
    // set bit is white or black.
    const bool oneIsWhite = bi.OneIsWhite();
    std::vector<std::vector<bool>> out(info.bmHeight, std::vector<bool>(info.bmWidth));
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            bool bit = (bits[(size_t)y * stride + x / 8] >> (7 - x % 8)) & 1;
            // If set bits are white, a set bit gives false (white) and a clear bit true (black).
            // If set bits are black, the bit is the answer itself.
            out[y][x] = bit != oneIsWhite;
        }
    return out;
}

// Gives -1 for a handle that has no info, so a comparison with a real depth fails instead of
// reading through a null pointer.
int BitsOf(HIMG image) {
    DWORD flags;
    const BITMAPINFOHEADER* h = pfnImgGetInfo(image, &flags);
    return h ? h->biBitCount : -1;
}

// The library is loaded once for the whole suite and its pfn slots are shared by the tests. A test
// that wants to resolve entries differently has to use slots of its own.
class Imaging : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetResourceModule(GetModuleHandleW(nullptr));  // this program's texts of 1010-1026
        SetMinDllBuild(386);                           // as the designer's start-up does
        ASSERT_TRUE(LoadImagingLibrary());
    }
    static void TearDownTestSuite() { UnloadImagingLibrary(); }
};

// ---- binding -------------------------------------------------------------

TEST_F(Imaging, SecondLoadAnswersAtOnce) {
    // The slot's value is compared across the second load: an unchanged pointer shows that the
    // entry still leads to the same code.
    PFN_ImgInit before = pfnImgInit;
    EXPECT_TRUE(LoadImagingLibrary());
    EXPECT_EQ(before, pfnImgInit);
    // Loaded from the program folder by full path.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(GetModuleHandleW(L"IMGMAN81.DLL"), path, MAX_PATH);
    EXPECT_EQ(0, _wcsicmp(path, (orvtest::ProgramDir() + L"IMGMAN81.DLL").c_str()));
}

// Resolves the entries against a test library that lacks ImgGamma. The expected outcome is one box
// naming the entry, FALSE, and a table filled only up to the gap.
TEST_F(Imaging, MissingEntryIsNamedInMessage1010) {
    HMODULE lacking = LoadLibraryW((orvtest::ProgramDir() + L"IMGLACKTEST.DLL").c_str());
    ASSERT_TRUE(lacking);
    // A private table over the same names, so the live slots stay untouched.
    std::vector<FARPROC> slots(64, nullptr);
    // The rows hold pointers into slots, so slots has its full size from the start and must not
    // grow afterwards. Its 64 places have to cover the rows of ImagingEntryTable.
    std::vector<IMAGING_ENTRY> table;
    for (const IMAGING_ENTRY* row = ImagingEntryTable; row->slot; ++row)
        table.push_back({&slots[table.size()], row->name});
    // The row with a null slot ends the table; the loop over the results further down stops at it
    // too.
    table.push_back({nullptr, nullptr});
    OrvBoxRecorder boxes;
    EXPECT_FALSE(ResolveProcTable(lacking, table.data()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 1010);
    EXPECT_NE(boxes[0].text.find(L"ImgGamma"), std::wstring::npos) << orvtest::Narrow(boxes[0].text);
    // Turns true at ImgGamma itself, so that slot and those after it are expected to be empty:
    // resolving goes in table order and stops at the first gap.
    bool missingSeen = false;
    for (size_t i = 0; table[i].slot; ++i) {
        if (strcmp(table[i].name, "ImgGamma") == 0) missingSeen = true;
        EXPECT_EQ(slots[i] != nullptr, !missingSeen) << table[i].name;  // filled before, empty after
    }
    // The same private table against the complete library must succeed without a box, which shows
    // that the failure came from the lacking library and not from the copied table.
    boxes.clear();
    EXPECT_TRUE(ResolveProcTable(GetModuleHandleW(L"IMGMAN81.DLL"), table.data()));
    EXPECT_TRUE(boxes.empty());
    FreeLibrary(lacking);
}

// Each case makes one call fail, then lets CHECK_IMAGING turn the status left behind into a
// message. The macro must answer 1 and show exactly one box with the expected id.
TEST_F(Imaging, FailedCallsShowTheMessageOfTheirStatus) {
    std::wstring dir = orvtest::MakeTempDir(L"imgstatus");
    std::wstring junk = dir + L"junk.png";
    // 25 is the length of the text without its terminator. No image format's signature is in it,
    // so the file is expected to be of unknown format rather than damaged.
    orvtest::WriteFileBytes(junk, "this is no picture at all", 25);
    std::wstring cut = dir + L"cut.png";
    // A correct PNG signature and the start of an IHDR chunk that announces 13 bytes but has two.
    // The format is recognised and the data then ends, which separates message 1024 from 1023.
    static const uint8_t pngHead[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
    orvtest::WriteFileBytes(cut, pngHead, sizeof pngHead);
    HIMG small = MakeImage(4, 4, 8, GreyTable(256), [](int x, int y) { return x * y; });
    struct Case {
        const char* what;
        std::function<void()> call;
        int id;
        // Message 1026 serves more than one status, so those cases also look for the status number
        // in the text. For the others the id is enough and this is null.
        const wchar_t* text;
    } cases[] = {
        {"bad handle", [] { pfnImgClose(0xBAD0BAD); }, 1020, nullptr},
        {"no memory", [&] { pfnImgCopy(small, 32000, 32000, nullptr, 0); }, 1021, nullptr},
        {"missing file", [&] { OpenImageFile((dir + L"none.png").c_str()); }, 1022, nullptr},
        {"unknown format", [&] { OpenImageFile(junk.c_str()); }, 1023, nullptr},
        {"truncated file", [&] { OpenImageFile(cut.c_str()); }, 1024, nullptr},
        {"damaged DIB",
         [] {
             // 20 bytes are too few for the 40-byte BITMAPINFOHEADER, so the block cannot even
             // hold its own header.
             HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 20);
             pfnImgFromDIB(g);
         },
         1024, nullptr},
        {"missing option",
         [&] {
             // s gives the room in v in bytes. The call is meant to fail because of the name, not
             // because of the buffer.
             DWORD t, s = 4;
             uint32_t v;
             pfnImgOptionValue(small, "NOPE", &v, &t, &s);
         },
         1026, L"11"},
        {"odd angle", [&] { pfnImgRotate(small, 4500, 0); }, 1026, L"12"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so the count of one box refers to this case alone.
        OrvBoxRecorder boxes;
        // The call's result is dropped on purpose. The status it leaves is what counts, so no
        // other imaging call may come between it and CHECK_IMAGING.
        c.call();
        EXPECT_EQ(CHECK_IMAGING(ImgTest), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, c.id);
        if (c.text) {
            EXPECT_NE(boxes[0].text.find(c.text), std::wstring::npos) << orvtest::Narrow(boxes[0].text);
        }
    }
    // After the failures above, a call that succeeds must leave nothing to report: CHECK_IMAGING
    // answers 0 and shows no box.
    OrvBoxRecorder boxes;
    EXPECT_NE(pfnImgGetInfo(small, nullptr), nullptr);
    EXPECT_EQ(CHECK_IMAGING(ImgGetInfo), 0);
    EXPECT_TRUE(boxes.empty());
    pfnImgClose(small);
}

TEST_F(Imaging, FilterListBecomesUtf16) {
    wchar_t* filter = GetImageFileFilter();
    ASSERT_NE(filter, nullptr);
    std::vector<std::wstring> parts;
    // The list is a run of zero-terminated strings closed by an empty one, the form the Windows
    // file dialogs take, so the walk steps over each string and its terminator.
    for (const wchar_t* p = filter; *p; p += wcslen(p) + 1) parts.push_back(p);
    // Four strings are two pairs of description and pattern. The second string, parts[1], is the
    // first pattern and has to name both raster and metafile types.
    ASSERT_GE(parts.size(), 4u);
    EXPECT_EQ(parts.size() % 2, 0u);  // description, pattern, ...
    EXPECT_NE(parts[1].find(L"*.png"), std::wstring::npos);
    EXPECT_NE(parts[1].find(L"*.emf"), std::wstring::npos);
    // The filter is returned as the address of a locked global block. The caller owns it and has
    // to find the handle again from the address in order to unlock and free it.
    HGLOBAL block = GlobalHandle(filter);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(Imaging, PathsOutsideTheAnsiCodePageOpen) {
    std::wstring dir = orvtest::MakeTempDir(L"imgpath");
    // A Greek, a Cyrillic and a Chinese character. The Western code page 1252 has none of them, so
    // the name would be lost there if it went through ANSI.
    std::wstring path = dir + L"\u03A9\u0436\u4E2D.bmp";
    HIMG image = MakeImage(3, 2, 24, {}, [](int x, int) { return x ? 0xFFFFFFu : 0; });
    HGLOBAL dib = pfnImgGetDIB(image, 1, 0);
    SIZE_T n = GlobalSize(dib);
    std::vector<uint8_t> file(14 + n);
    // A BMP file is this 14-byte header followed by the packed DIB. The pixels start at 14 + 40 =
    // 54 because a 24-bit picture has no colour table here.
    BITMAPFILEHEADER fh = {0x4D42, (DWORD)file.size(), 0, 0, 14 + 40};
    memcpy(file.data(), &fh, 14);
    memcpy(file.data() + 14, GlobalLock(dib), n);
    GlobalUnlock(dib);
    GlobalFree(dib);
    ASSERT_TRUE(orvtest::WriteFileBytes(path, file.data(), file.size()));
    HIMG opened = OpenImageFile(path.c_str());
    ASSERT_NE(opened, 0u) << pfnImgGetStatus();
    EXPECT_EQ(DibBytes(opened), DibBytes(image));
    pfnImgClose(opened);
    pfnImgClose(image);
}

TEST_F(Imaging, GarbageAndClosedHandlesAreErrors) {
    HIMG live = MakeImage(2, 2, 8, GreyTable(256), [](int, int) { return 7; });
    HIMG closed = MakeImage(2, 2, 8, GreyTable(256), [](int, int) { return 7; });
    // Closed before the next image is made, so that its slot is free to be taken again.
    ASSERT_TRUE(pfnImgClose(closed));
    // The slot of the closed image is taken again: the old handle must not reach it.
    HIMG reuse = MakeImage(2, 2, 8, GreyTable(256), [](int, int) { return 9; });
    // Zero, made-up values, a handle already closed, and a live handle with one bit changed. Each
    // must be refused by each entry called below, without touching the two open images.
    for (HIMG bad : {HIMG(0), HIMG(0xDEADBEEF), HIMG(0xFFFFFFFF), HIMG(1), closed, live ^ 0x10000u}) {
        SCOPED_TRACE(bad);
        DWORD flags, type, size = 8;
        int n;
        char buf[8];
        RECT r = {0, 0, 0, 0};
        // A real device context, so that the drawing calls have the image handle to fail on and
        // not the target.
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_EQ(pfnImgClose(bad), 0);
        EXPECT_EQ(pfnImgGetStatus(), IMG_BAD_HANDLE);
        EXPECT_EQ(pfnImgGetInfo(bad, &flags), nullptr);
        EXPECT_EQ(pfnImgCopy(bad, 1, 1, nullptr, 0), 0u);
        EXPECT_EQ(pfnImgDrawImage(bad, dc, &r, nullptr), 0);
        EXPECT_EQ(pfnImgGetDIB(bad, 1, 0), nullptr);
        EXPECT_EQ(pfnImgGetDDB(bad, dc), nullptr);
        EXPECT_EQ(pfnImgRotate(bad, 9000, 0), 0u);
        EXPECT_EQ(pfnImgReduceColors(bad, 2, IMG_DITHER_NONE), 0u);
        EXPECT_EQ(pfnImgGamma(bad, 20), 0);
        EXPECT_EQ(pfnImgToClipboard(bad), 0);
        EXPECT_EQ(pfnImgPageCount(bad, &n), 0);
        EXPECT_EQ(pfnImgSetPage(bad, 0), 0);
        EXPECT_EQ(pfnImgGetPage(bad, &n), 0);
        EXPECT_EQ(pfnImgOptionNames(bad, buf, &size), 0);
        EXPECT_EQ(pfnImgOptionValue(bad, "ALPHA", buf, &type, &size), 0);
        // Merging takes two images, so the bad handle is tried in both places, with a live one in
        // the other.
        EXPECT_EQ(pfnImgMergeImage(live, bad, IMG_MERGE_COPY, 255, 0, 0, 0), 0);
        EXPECT_EQ(pfnImgMergeImage(bad, live, IMG_MERGE_COPY, 255, 0, 0, 0), 0);
        EXPECT_EQ(pfnImgRect(bad, nullptr, 0), 0);
        EXPECT_EQ(pfnImgGetStatus(), IMG_BAD_HANDLE);
        DeleteDC(dc);
    }
    EXPECT_EQ(pfnImgFromDIB(nullptr), 0u);
    EXPECT_EQ(pfnImgFromDIBSection(nullptr), 0u);
    // The images that share the library with the bad handles must have come through: reuse still
    // reports its 8 bits and both handles close normally.
    EXPECT_EQ(BitsOf(reuse), 8);
    EXPECT_TRUE(pfnImgClose(live));
    EXPECT_TRUE(pfnImgClose(reuse));
}

// ---- formats ---------------------------------------------------------------

TEST_F(Imaging, CopiesAndTurnsKeepOneBitAndIndexedFormats) {
    // RGBQUAD is stored blue, green, red, so the entries are red, green, blue and a dark grey.
    const std::vector<RGBQUAD> colours = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};
    struct {
        int bpp;
        std::vector<RGBQUAD> table;
    } cases[] = {{1, GreyTable(2)}, {4, colours}, {8, colours}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        // The values run from 0 to 2: x = 7, y = 0 gives 49 % 4 % 2 + 1 = 2. At one bit MakeDib
        // keeps the lowest bit, so that 2 becomes 0.
        HIMG image = MakeImage(11, 5, c.bpp, c.table, [](int x, int y) { return (x * 7 + y * 3) % 4 % 2 + (x > 6); });
        HIMG copy = pfnImgCopy(image, 22, 10, nullptr, IMG_COPY_RESAMPLE);
        ASSERT_NE(copy, 0u);
        EXPECT_EQ(BitsOf(copy), c.bpp);
        // The copy must keep the short table: four colours at 8 bits stay four and are not filled
        // up to 256.
        EXPECT_EQ(pfnImgGetInfo(copy, nullptr)->biClrUsed, c.table.size());
        HIMG turned = image;
        for (int i = 0; i < 4; ++i) {
            HIMG next = pfnImgRotate(turned, 9000, 0);
            ASSERT_NE(next, 0u);
            EXPECT_EQ(BitsOf(next), c.bpp);
            // A quarter turn swaps the sides, so the width goes 5, 11, 5, 11 over the four turns.
            EXPECT_EQ(pfnImgGetInfo(next, nullptr)->biWidth, i % 2 ? 11 : 5);
            // Intermediate images are closed as they are replaced; the first one stays open
            // because the result is compared with it.
            if (turned != image) pfnImgClose(turned);
            turned = next;
        }
        // Four quarter turns must give back the same bytes, header, colour table and row padding
        // included.
        EXPECT_EQ(DibBytes(turned), DibBytes(image));
        // One bit stays one bit as a device-dependent bitmap too.
        HBITMAP ddb = pfnImgGetDDB(image, nullptr);
        BITMAP bm;
        ASSERT_TRUE(GetObjectW(ddb, sizeof bm, &bm));
        if (c.bpp == 1) {
            EXPECT_EQ(bm.bmBitsPixel, 1);
        }
        DeleteObject(ddb);
        pfnImgClose(turned);
        pfnImgClose(copy);
        pfnImgClose(image);
    }
}

// Both rectangles name their last pixel instead of the one after it: {0, 0, 1, 1} is 2 x 2 pixels.
// Read the usual Windows way it would be a single pixel, and the check at (1, 1) would find black.
TEST_F(Imaging, DrawingTakesInclusiveRectangles) {
    // 4 x 4 picture of four 2 x 2 quadrants: red, green / blue, white.
    const std::vector<RGBQUAD> table = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    HIMG image = MakeImage(4, 4, 8, table, [](int x, int y) { return (x / 2) + 2 * (y / 2); });
    // A 24-bit target keeps the four colours exactly, so GetPixel can be compared with them
    // whatever the screen's depth.
    HBITMAP target = CreateBlankDibSection(6, 6, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    struct {
        RECT source, dest;
        COLORREF inside, outside;
        POINT in, out;
    } cases[] = {
        {{2, 0, 3, 1}, {0, 0, 1, 1}, RGB(0, 255, 0), RGB(0, 0, 0), {1, 1}, {2, 2}},  // top right, 2 x 2
        {{0, 2, 1, 3}, {1, 1, 4, 4}, RGB(0, 0, 255), RGB(0, 0, 0), {4, 4}, {5, 5}},  // bottom left, doubled
    };
    for (auto& c : cases) {
        PatBlt(dc, 0, 0, 6, 6, BLACKNESS);
        ASSERT_TRUE(pfnImgDrawImage(image, dc, &c.dest, &c.source));
        // The last pixel inside, then the first one of the target rectangle, then a pixel just
        // past the lower right corner that must keep the black background. In the doubled case
        // these are (4, 4), (1, 1) and (5, 5).
        EXPECT_EQ(GetPixel(dc, c.in.x, c.in.y), c.inside);
        EXPECT_EQ(GetPixel(dc, c.dest.left, c.dest.top), c.inside);
        EXPECT_EQ(GetPixel(dc, c.out.x, c.out.y), c.outside);
    }
    // The bitmap has to leave the device context before it is deleted; GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    pfnImgClose(image);
}

TEST_F(Imaging, ClipboardCarriesTheImage) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Starts from an empty clipboard, so the first read has to fail with its own status. The test
    // replaces whatever the user had on the clipboard.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(pfnImgFromClipboard(), 0u);
    EXPECT_EQ(pfnImgGetStatus(), IMG_NO_CLIPBOARD);
    // The largest value, at x = 8 and y = 3, is 0x810180 + 0xF0 = 0x810270. It fits into 24 bits,
    // so the trip through the clipboard has nothing to cut off.
    HIMG image = MakeImage(9, 4, 24, {}, [](int x, int y) { return (uint32_t)(x * 0x102030 + y * 0x50); });
    ASSERT_TRUE(pfnImgToClipboard(image));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    HIMG back = pfnImgFromClipboard();
    ASSERT_NE(back, 0u);
    EXPECT_EQ(DibBytes(back), DibBytes(image));
    pfnImgClose(back);
    pfnImgClose(image);
}

TEST_F(Imaging, MetafileDrawsAsVectorAndPreparesToOneBit) {
    std::wstring path = orvtest::MakeTempDir(L"imgemf") + L"half.emf";
    // 40 x 20 mm, left half black.
    RECT frame = {0, 0, 4000, 2000};
    HDC ref = GetDC(nullptr);
    HDC emf = CreateEnhMetaFileW(ref, path.c_str(), &frame, nullptr);
    ReleaseDC(nullptr, ref);
    ASSERT_TRUE(emf);
    // Half the frame's width in pixels of the reference device, full height.
    const int halfW = 2000 * GetDeviceCaps(emf, LOGPIXELSX) / 2540;
    const int fullH = 2000 * GetDeviceCaps(emf, LOGPIXELSY) / 2540;
    RECT black = {0, 0, halfW, fullH};
    FillRect(emf, &black, (HBRUSH)GetStockObject(BLACK_BRUSH));
    // Closing finishes the file. Deleting the handle then releases the metafile in memory, while
    // the file on disk stays for OpenImageFile.
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));

    PICTURE_PROPS block = {};
    block.image = OpenImageFile(path.c_str());
    ASSERT_NE(block.image, 0u) << pfnImgGetStatus();
    DWORD flags = 0;
    const BITMAPINFOHEADER* info = pfnImgGetInfo(block.image, &flags);
    EXPECT_TRUE(flags & IMGF_VECTOR);
    // The size is copied out now, because info belongs to the acquired image and preparation may
    // close that image.
    const int W = info->biWidth, H = info->biHeight;
    // 4000 * 96 / 2540 is 151; two pixels either way allow for rounding of the frame.
    EXPECT_NEAR(W, 4000 * 96 / 2540, 2);
    HIMG prepared = PreparePictureBitmap(&block, TRUE);
    ASSERT_NE(prepared, 0u);
    EXPECT_EQ(BitsOf(prepared), 1);
    // imageRect names the last pixel, so a width of W ends at W - 1.
    EXPECT_EQ(block.imageRect[2], W - 1);
    EXPECT_EQ(block.imageRect[3], H - 1);
    HBITMAP ddb = pfnImgGetDDB(prepared, nullptr);
    auto px = MonoPixels(ddb);
    DeleteObject(ddb);
    EXPECT_TRUE(px[H / 4][W / 8]);   // inside the black square
    EXPECT_FALSE(px[H / 2][W - 3]);  // the right part stays white
    EXPECT_FALSE(px[H - 2][W / 2 + 5]);
    pfnImgClose(prepared);
}

TEST_F(Imaging, PlaceableMetafileDrawsAsVector) {
    // A Windows metafile of 200 x 100 units, left half black, behind the
    // 22-byte placeable head at 100 units per inch.
    HDC mf = CreateMetaFileW(nullptr);
    ASSERT_TRUE(mf);
    SetWindowOrgEx(mf, 0, 0, nullptr);
    SetWindowExtEx(mf, 200, 100, nullptr);
    SelectObject(mf, GetStockObject(BLACK_BRUSH));
    // With a null pen Rectangle comes out one smaller at the right and bottom, so 101 leaves the
    // left 100 of the 200 units black.
    SelectObject(mf, GetStockObject(NULL_PEN));
    Rectangle(mf, 0, 0, 101, 101);
    HMETAFILE handle = CloseMetaFile(mf);
    // The first call, without a buffer, asks for the size. The bits then go behind the 22 bytes
    // kept free for the placeable head.
    UINT size = GetMetaFileBitsEx(handle, 0, nullptr);
    std::vector<uint8_t> file(22 + size);
    GetMetaFileBitsEx(handle, size, file.data() + 22);
    DeleteMetaFile(handle);
    // Eleven 16-bit words: the key in two, a handle, the bounds as left, top, right, bottom (200 x
    // 100), 100 units per inch, two reserved words and the checksum.
    uint16_t head[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 100, 0, 0, 0};
    // The checksum is the XOR of the ten words before it, gathered in the last word, which starts
    // at 0.
    for (int i = 0; i < 10; ++i) head[10] ^= head[i];
    memcpy(file.data(), head, 22);
    std::wstring path = orvtest::MakeTempDir(L"imgwmf") + L"half.wmf";
    ASSERT_TRUE(orvtest::WriteFileBytes(path, file.data(), file.size()));

    PICTURE_PROPS block = {};
    block.image = OpenImageFile(path.c_str());
    ASSERT_NE(block.image, 0u) << pfnImgGetStatus();
    DWORD flags = 0;
    const BITMAPINFOHEADER* info = pfnImgGetInfo(block.image, &flags);
    EXPECT_TRUE(flags & IMGF_VECTOR);
    EXPECT_EQ(info->biWidth, 192);  // 2 inches at 96 pixels an inch
    EXPECT_EQ(info->biHeight, 96);
    HIMG prepared = PreparePictureBitmap(&block, FALSE);
    ASSERT_NE(prepared, 0u);
    EXPECT_EQ(BitsOf(prepared), 1);
    HBITMAP ddb = pfnImgGetDDB(prepared, nullptr);
    auto px = MonoPixels(ddb);
    DeleteObject(ddb);
    // The black half ends at column 96 of 192, so 40 lies well inside it and 150 well beyond.
    EXPECT_TRUE(px[48][40]);
    EXPECT_FALSE(px[48][150]);
    pfnImgClose(prepared);
}

// ---- bitmap conversions ----------------------------------------------------

TEST_F(Imaging, DdbToDibTablesAndRowSizes) {
    // size is the exact packed size: header, colour table, then rows rounded up to 4 bytes. 33
    // pixels at one bit need 8 bytes a row, and 5 pixels at 24 bits need 15, rounded up to 16.
    struct {
        int bpp, w, h;
        DWORD entries;
        size_t size;
    } cases[] = {
        {1, 1, 1, 2, 40 + 8 + 4},   {1, 33, 2, 2, 40 + 8 + 8 * 2}, {8, 5, 3, 256, 40 + 1024 + 8 * 3},
        {24, 5, 3, 0, 40 + 16 * 3}, {32, 2, 2, 0, 40 + 8 * 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        HBITMAP bm = CreateBitmap(c.w, c.h, 1, c.bpp, nullptr);
        ASSERT_TRUE(bm);
        HGLOBAL dib = DDBToDIB(bm, BI_RGB, nullptr);
        ASSERT_TRUE(dib);
        const BITMAPINFOHEADER* h = (const BITMAPINFOHEADER*)GlobalLock(dib);
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biBitCount, c.bpp);
        EXPECT_EQ(GetDibColorCount(h), (int)c.entries);
        // Global memory may be larger than what was asked for, so the block is checked for at
        // least this size. The exact sum is checked through biSizeImage, which therefore has to be
        // filled in.
        EXPECT_GE(GlobalSize(dib), c.size);
        EXPECT_EQ(h->biSizeImage + 40 + 4 * c.entries, c.size);
        GlobalUnlock(dib);
        GlobalFree(dib);
        EXPECT_EQ(DDBToDIB(bm, BI_BITFIELDS, nullptr), nullptr);
        DeleteObject(bm);
    }
    EXPECT_EQ(DDBToDIB(nullptr, BI_RGB, nullptr), nullptr);
}

TEST_F(Imaging, RotateBitmapTurnsMonochromeCounterClockwise) {
    // 5 x 3 white bitmap with one black dot at the top-right corner.
    HBITMAP bm = CreateBitmap(5, 3, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 5, 3, WHITENESS);
    SetPixelV(dc, 4, 0, RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    // No turn and a full turn give back the very bitmap, not a copy. A caller has to compare the
    // handles before deleting both.
    EXPECT_EQ(RotateBitmap(bm, 0), bm);
    EXPECT_EQ(RotateBitmap(bm, 4), bm);
    EXPECT_EQ(RotateBitmap(nullptr, 1), nullptr);
    // q is the number of quarter turns, w x h the size afterwards and x, y the place of the dot.
    // One turn takes (x, y) to (y, width - 1 - x): (4, 0) goes to (0, 0), then (0, 2), then (2,
    // 4).
    struct {
        int q, w, h, x, y;
    } cases[] = {{1, 3, 5, 0, 0}, {2, 5, 3, 0, 2}, {3, 3, 5, 2, 4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.q);
        HBITMAP r = RotateBitmap(bm, c.q);
        ASSERT_TRUE(r);
        ASSERT_NE(r, bm);
        BITMAP info;
        GetObjectW(r, sizeof info, &info);
        EXPECT_EQ(info.bmBitsPixel, 1);
        auto px = MonoPixels(r);
        ASSERT_EQ((int)px.size(), c.h);
        ASSERT_EQ((int)px[0].size(), c.w);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(px[y][x], x == c.x && y == c.y) << x << "," << y;
        DeleteObject(r);
    }
    auto original = MonoPixels(bm);
    HBITMAP t = bm;
    for (int i = 0; i < 4; ++i) {
        HBITMAP n = RotateBitmap(t, 1);
        // Deletes the steps in between but keeps bm, which is deleted once at the end.
        if (t != bm) DeleteObject(t);
        t = n;
    }
    EXPECT_EQ(MonoPixels(t), original);
    DeleteObject(t);
    DeleteObject(bm);
}

// ---- picture processing ------------------------------------------------------

TEST_F(Imaging, FitPictureRectModes) {
    // Mode 0 keeps the size and crops, 1 stretches to the frame, 2 keeps the proportions. For mode
    // 2, 100 x 50 in a frame up to 400: k = 100000 / 401 = 249, then 100000 / 249 = 401 and 50000
    // / 249 = 200. The fitted rectangle starts at 0 whatever the frame's origin.
    struct {
        int mode;
        RECT image, frame, source, fitted;
    } cases[] = {
        {2, {0, 0, 99, 49}, {0, 0, 400, 400}, {0, 0, 99, 49}, {0, 0, 401, 200}},
        {0, {0, 0, 99, 49}, {0, 0, 400, 400}, {0, 0, 99, 49}, {0, 0, 99, 49}},
        {0, {0, 0, 999, 499}, {10, 10, 410, 110}, {0, 0, 400, 100}, {0, 0, 400, 100}},
        {1, {0, 0, 99, 49}, {20, 30, 420, 130}, {0, 0, 99, 49}, {0, 0, 400, 100}},
        {2, {0, 0, 2399, 1599}, {0, 0, 1200, 1200}, {0, 0, 2399, 1599}, {0, 0, 1201, 800}},
        {2, {0, 0, 999, 599}, {0, 0, 999, 599}, {0, 0, 999, 599}, {0, 0, 1000, 600}},
        // A small picture scaled up: k = 7000 / 401 = 17, 7000 / 17 = 411 each way.
        {2, {0, 0, 6, 6}, {0, 0, 400, 400}, {0, 0, 6, 6}, {0, 0, 411, 411}},
        // Width first: k = 3000 / 201 = 14 gives 214 x 71; the height fits.
        {2, {0, 0, 2, 0}, {0, 0, 200, 200}, {0, 0, 2, 0}, {0, 0, 214, 71}},
        // One pixel against a frame of thousands: the scale stops at 1000 times
        // instead of dividing by 0.
        {2, {0, 0, 0, 0}, {0, 0, 3000, 3000}, {0, 0, 0, 0}, {0, 0, 1000, 1000}},
    };
    for (auto& c : cases) {
        // The frame goes in as the room available and comes back as the fitted size, so each case
        // works on a copy.
        RECT source, frame = c.frame;
        FitPictureRect(&source, &frame, &c.image, c.mode);
        EXPECT_TRUE(EqualRect(&source, &c.source)) << c.mode << " " << source.right << "x" << source.bottom;
        EXPECT_TRUE(EqualRect(&frame, &c.fitted)) << c.mode << " " << frame.right << "x" << frame.bottom;
    }
}

TEST_F(Imaging, PreparationCapsSizeAndDepth) {
    PICTURE_PROPS block = {};
    block.image = MakeImage(2400, 1600, 24, {}, [](int x, int y) { return (uint32_t)((x / 10) << 16 | (y / 10)); });
    // Kept apart from the block so that the test can ask about the acquired image after
    // preparation.
    HIMG given = block.image;
    HIMG prepared = PreparePictureBitmap(&block, TRUE);
    ASSERT_NE(prepared, 0u);
    const BITMAPINFOHEADER* h = pfnImgGetInfo(prepared, nullptr);
    // The size is that of the 2400 x 1600 case in FitPictureRectModes: k = 2400000 / 1201 = 1998
    // gives 1201 x 800.
    EXPECT_EQ(h->biWidth, 1201);
    EXPECT_EQ(h->biHeight, 800);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(block.imageRect[0], 0);
    EXPECT_EQ(block.imageRect[2], 1200);
    EXPECT_EQ(block.imageRect[3], 799);
    EXPECT_EQ(pfnImgGetInfo(given, nullptr), nullptr);  // the acquired image was closed
    pfnImgClose(prepared);

    // 1000 x 600 at 8 bits keeps size and depth; from a file a private copy is made.
    for (BOOL privateCopy : {FALSE, TRUE}) {
        PICTURE_PROPS b = {};
        b.image = MakeImage(1000, 600, 8, GreyTable(256), [](int x, int y) { return (x + y) & 255; });
        // Taken before preparation, after which the handle in the block can no longer be relied
        // on.
        std::vector<uint8_t> before = DibBytes(b.image);
        HIMG p = PreparePictureBitmap(&b, privateCopy);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(DibBytes(p), before);
        EXPECT_EQ(b.imageRect[2], 999);
        EXPECT_EQ(b.imageRect[3], 599);
        pfnImgClose(p);
    }
}

TEST_F(Imaging, PreparationFlattensAlphaOnWhite) {
    // 32-bit DIB: left pixel opaque red, right pixel fully transparent.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 8);
    uint8_t* p = (uint8_t*)GlobalLock(g);
    BITMAPINFOHEADER bh = {40, 2, 1, 1, 32, BI_RGB};
    memcpy(p, &bh, 40);
    // Pixels are blue, green, red, alpha. The second has a colour of its own, which must not show
    // through because its alpha is 0.
    const uint8_t px[8] = {0, 0, 200, 255, 10, 20, 30, 0};
    memcpy(p + 40, px, 8);
    GlobalUnlock(g);
    PICTURE_PROPS block = {};
    block.image = pfnImgFromDIB(g);
    ASSERT_NE(block.image, 0u);
    HIMG prepared = PreparePictureBitmap(&block, FALSE);
    ASSERT_NE(prepared, 0u);
    std::vector<uint8_t> dib = DibBytes(prepared);
    // Byte 14 of the header is the low byte of biBitCount.
    ASSERT_EQ(dib[14], 8);  // grey, 8 bits
    // The pixels follow the 40-byte header and 256 table entries of 4 bytes.
    const uint8_t* bits = dib.data() + 40 + 1024;
    // Red counts for 30 percent of the grey: 200 becomes 60. The transparent pixel takes on the
    // white ground, 255.
    EXPECT_EQ(bits[0], 30 * 200 / 100);
    EXPECT_EQ(bits[1], 255);
    pfnImgClose(prepared);
}

TEST_F(Imaging, BrightnessAndContrastChangeOnlyTheColourTable) {
    // Sets both switches together; an adjustment of 0 stands for the one that is not under test.
    // When something changes, the image passed in is closed and the result takes its place.
    auto render = [](HIMG image, int brightness, int contrast, bool on) {
        PICTURE_PROPS b = {};
        b.brightness = brightness;
        b.contrast = contrast;
        b.brightnessOn = b.contrastOn = on;
        HIMG out = AdjustBrightnessContrast(image, &b);
        return out;
    };
    // Steps of 17 spread the 16 pixels over the whole range: 15 * 17 = 255.
    HIMG image = MakeImage(16, 1, 8, GreyTable(256), [](int x, int) { return x * 17; });
    std::vector<uint8_t> before = DibBytes(image);
    EXPECT_EQ(render(image, 5, 5, false), image);  // switched off: the very image
    HIMG brighter = render(image, 5, 0, true);
    ASSERT_NE(brighter, image);
    EXPECT_EQ(pfnImgGetInfo(image, nullptr), nullptr);  // replaced and closed
    std::vector<uint8_t> after = DibBytes(brighter);
    ASSERT_EQ(after.size(), before.size());
    // Brightness 5 adds 10 to an entry, so those from 245 on end at 255. The + 1 picks the green
    // byte; in a grey table the three colour bytes are equal.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(after[40 + 4 * i + 1], std::min(255, i + 10)) << i;
    // The pixel indices behind the table must be the same as before: the change is made in the
    // colours alone.
    EXPECT_TRUE(std::equal(before.begin() + 40 + 1024, before.end(), after.begin() + 40 + 1024));

    // Contrast works on each entry's grey: a colour table in any order is
    // spread around its middle grey, whatever the entries' positions. Greys
    // 255, 0, 100 and 160, middle 127; worked by hand, v - (127 - v) x 2 x c / 30
    // with the division cut towards zero, then kept within 0..255.
    const std::vector<RGBQUAD> table = {{255, 255, 255, 0}, {0, 0, 0, 0}, {100, 100, 100, 0}, {160, 160, 160, 0}};
    const struct {
        int contrast;
        int expected[4];
    } spreads[] = {
        {5, {255, 0, 91, 171}},     // 255 + 42 and 0 - 42 clamp; 100 - 9; 160 + 11
        {-5, {213, 42, 109, 149}},  // the other way: towards the middle
    };
    for (const auto& c : spreads) {
        // Made anew for each contrast because the adjustment closes the image it is given. The
        // four pixels use the four entries.
        HIMG colours = MakeImage(4, 1, 4, table, [](int x, int) { return x; });
        HIMG spread = render(colours, 0, c.contrast, true);
        std::vector<uint8_t> d = DibBytes(spread);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d[40 + 4 * i], c.expected[i]) << c.contrast << " entry " << i;
        }
        pfnImgClose(spread);
    }
    pfnImgClose(brighter);
}

TEST_F(Imaging, RenderingAppliesGammaOnlyWithinItsLimits) {
    // An even grey of 100 prints black unless gamma lifts it. 50 is still applied and turns it
    // white; 51, 9 and 0 lie outside the limits and change nothing, and at 10 it stays black as
    // well.
    struct {
        int gamma;
        bool white;
    } cases[] = {{9, false}, {10, false}, {50, true}, {51, false}, {0, false}};
    for (auto& c : cases) {
        PICTURE_PROPS b = {};
        b.image = MakeImage(8, 8, 8, GreyTable(256), [](int, int) { return 100; });
        b.imageRect[2] = b.imageRect[3] = 7;
        b.scaleMode = 1;
        RECT r = {0, 0, 8, 8};
        HBITMAP bm = RenderPictureBitmap(&b, &r, TRUE, 1, c.gamma);
        ASSERT_TRUE(bm);
        // The picture is one even grey, so one pixel in the middle speaks for the whole.
        EXPECT_EQ(MonoPixels(bm)[4][4], !c.white) << c.gamma;
        // On screen the printer's gamma plays no part.
        HBITMAP screen = RenderPictureBitmap(&b, &r, FALSE, 1, c.gamma);
        EXPECT_TRUE(MonoPixels(screen)[4][4]);
        DeleteObject(screen);
        DeleteObject(bm);
        pfnImgClose(b.image);
    }
}

TEST_F(Imaging, RenderingFitsTurnsAndOutlines) {
    // A black 100 x 50 picture with a white right half.
    PICTURE_PROPS b = {};
    b.image = MakeImage(100, 50, 1, GreyTable(2), [](int x, int) { return x >= 50 ? 1 : 0; });
    b.imageRect[2] = 99;
    b.imageRect[3] = 49;
    b.scaleMode = 2;
    // Mode 2 fits 100 x 50 into this as 401 x 200, so the halves meet near column 200 and the
    // picture ends after row 199. The pixels checked lie close to both borders.
    RECT r = {0, 0, 400, 400};
    HBITMAP bm = RenderPictureBitmap(&b, &r, TRUE, 1, 0);
    ASSERT_TRUE(bm);
    auto px = MonoPixels(bm);
    EXPECT_TRUE(px[0][0]);
    EXPECT_TRUE(px[199][190]);
    EXPECT_FALSE(px[199][210]);  // the white half
    EXPECT_FALSE(px[201][10]);   // below the fitted picture
    DeleteObject(bm);

    // Turned a quarter counter-clockwise: the white half comes on top.
    b.rotation = 1;
    // Stretched to fill the square, so the turned picture covers rows 0 to 399 and the halves meet
    // near row 200.
    b.scaleMode = 1;
    bm = RenderPictureBitmap(&b, &r, TRUE, 1, 0);
    px = MonoPixels(bm);
    EXPECT_FALSE(px[10][200]);
    EXPECT_TRUE(px[390][200]);
    DeleteObject(bm);

    // Frame style 2 on screen with divisor 3: six nested outlines around the object.
    b.rotation = 0;
    b.frameStyle = 2;
    b.image = b.image;
    HIMG white = MakeImage(10, 10, 1, GreyTable(2), [](int, int) { return 1; });
    // The first picture is set aside while the block points to the white one. Rendering leaves
    // block.image open, so the test closes both at the end.
    HIMG keep = b.image;
    b.image = white;
    b.imageRect[2] = b.imageRect[3] = 9;
    // 300 x 150 divided by 3 is 100 x 50 on screen. Six outlines one pixel thick blacken columns 0
    // to 5 and 94 to 99; column 93 is the first white one from the right.
    RECT obj = {0, 0, 300, 150};
    bm = RenderPictureBitmap(&b, &obj, FALSE, 3, 0);
    px = MonoPixels(bm);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px[25][x], x < 6) << x;
    for (int y = 0; y < 8; ++y) EXPECT_EQ(px[y][50], y < 6) << y;
    EXPECT_TRUE(px[25][99]);  // right edge of w / d = 100
    EXPECT_FALSE(px[25][100 - 7]);
    EXPECT_FALSE(px[60][150]);  // beyond the screen part: untouched
    DeleteObject(bm);
    pfnImgClose(white);
    pfnImgClose(keep);
}

}  // namespace
