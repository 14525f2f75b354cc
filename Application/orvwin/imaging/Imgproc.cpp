// Picture processing over the imaging library: preparation once per acquired
// image, rendering into 1-bit bitmaps for the screen and the printer.
#include "Imgproc.h"
#include "Bitmap.h"
#include "Imaging.h"
#include "orvutil.h"
#include "OrvRecord.h"
#include <algorithm>
#include <cstring>

// Turns an acquired image into a flat working image of limited size and colour depth, and later
// draws that image into 1-bit bitmaps. PreparePictureBitmap comes first: it sends raster images
// through ImageProbe and vector images through RasteriseVector, caps the result and writes
// imageRect, which RenderPictureBitmap then reads as its source area. Both fit pictures with
// FitPictureRect. Rendering rotates, scales, adjusts greys, reduces to two colours and draws, in
// that order. The library slots must have been filled by LoadImagingLibrary beforehand, and CHECK
// reports a failed call and yields nonzero.
#define CHECK(entry) CHECK_IMAGING(entry)

// Without a header the sizes and the depth all come back as 0, so callers need no null test of
// their own. A failure is shown to the user but not returned.
static void InfoOf(HIMG image, int& w, int& h, int& bits, DWORD* flags = nullptr) {
    DWORD f = 0;
    const BITMAPINFOHEADER* bh = pfnImgGetInfo(image, &f);
    CHECK(ImgGetInfo);
    if (flags) *flags = f;
    w = bh ? bh->biWidth : 0;
    h = bh ? bh->biHeight : 0;
    bits = bh ? bh->biBitCount : 0;
}

// Replaces the working image by its successor, closing the old one.
static void Replace(UniqueImage& working, HIMG next) {
    // The same handle may come back as next; resetting to it could close the image that is meant
    // to stay in use.
    if (next != working.get()) working.reset(next);
}

// Only the frame's size counts; its position is dropped in every mode, and the result is placed
// from the image's corner or from 0, 0. The image rectangle is inclusive, so its width is right -
// left + 1. In the best-fit mode the frame's right and bottom come back as a width and height, not
// as last coordinates.
void FitPictureRect(RECT* source, RECT* frame, const RECT* image, int scaleMode) {
    const LONG fwid = frame->right - frame->left, fhgt = frame->bottom - frame->top;
    switch (scaleMode) {
        // Crops instead of scaling: source and frame become the same rectangle. An image of 0..799
        // across and a frame 500 wide give 0..500 for both.
        case 0: {
            source->left = std::max<LONG>(image->left, 0);
            source->top = std::max<LONG>(image->top, 0);
            source->right = std::min<LONG>(image->right, fwid);
            source->bottom = std::min<LONG>(image->bottom, fhgt);
            *frame = *source;
            break;
        }
        case 1:
            *source = *image;
            *frame = RECT{0, 0, fwid, fhgt};
            break;
        // Any value other than 0 and 1 is a best fit. The products are taken in 64 bits, so a
        // large side times 1000 cannot overflow.
        default: {
            *source = *image;
            const long long sw = image->right - image->left + 1, sh = image->bottom - image->top + 1;
            const long long fw = fwid + 1, fh = fhgt + 1;
            if (sw < 1 || sh < 1 || fw < 1 || fh < 1) {
                *frame = RECT{0, 0, 0, 0};
                break;
            }
            // k is the scale in thousandths; an image far smaller than the frame
            // makes it 0, which is raised to 1 so no division is ever by 0.
            long long k = std::max(1LL, sw * 1000 / fw);
            // The width sets the scale first. A 2400 x 1200 image in a frame of 0..1200 gives k =
            // 2400000 / 1201 = 1998, then a height of 600 and a width of 1201.
            long long nh = sh * 1000 / k;
            // Too tall at that scale, so the height sets it instead. For 1000 x 2000 in the same
            // frame, k = 832 gives a height of 2403, over 1201; k becomes 1665, the height 1201
            // and the width 600.
            if (nh > fh) {
                k = std::max(1LL, sh * 1000 / fh);
                nh = sh * 1000 / k;
            }
            long long nw = sw * 1000 / k;
            // The result may overshoot the frame by the rounding of k; drawing crops it.
            *frame = RECT{0, 0, (LONG)nw, (LONG)nh};
            break;
        }
    }
}

// Number of colour table entries. A biClrUsed of 0 means the full table for the bit depth; a value
// above 256 gives 0, which keeps the count within the 256 greys of PALETTE_GRAYS.
int GetDibColorCount(const BITMAPINFOHEADER* h) {
    if (h->biClrUsed >= 1 && h->biClrUsed <= 256) return (int)h->biClrUsed;
    if (h->biClrUsed > 256) return 0;
    switch (h->biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// The 40-byte header of a packed DIB and its colour table (count entries at
// offset 40); false when the block does not hold them.
static bool ReadDibTable(const uint8_t* data, size_t size, BITMAPINFOHEADER* h, int* count) {
    // Fields are read one by one in header order, 40 bytes in all, so what remains afterwards is
    // the colour table and the rows.
    orv::RecordReader r(data, size);
    uint32_t hsize, compression, sizeImage, clrUsed, clrImportant;
    int32_t width, height, xppm, yppm;
    uint16_t planes, bits;
    if (!r.U32(&hsize) || !r.I32(&width) || !r.I32(&height) || !r.U16(&planes) || !r.U16(&bits) ||
        !r.U32(&compression) || !r.U32(&sizeImage) || !r.I32(&xppm) || !r.I32(&yppm) || !r.U32(&clrUsed) ||
        !r.U32(&clrImportant))
        return false;
    *h =
        BITMAPINFOHEADER{hsize, width, height, planes, bits, compression, sizeImage, xppm, yppm, clrUsed, clrImportant};
    *count = GetDibColorCount(h);
    // Depths above 8 bits are refused because their pixels do not index a colour table. Dividing
    // the remaining bytes by 4 compares whole entries. Header and count are already filled in when
    // this yields false.
    return hsize == sizeof(BITMAPINFOHEADER) && bits <= 8 && r.Remaining() / 4 >= (size_t)*count;
}

// Fills the greys in table order, so grey[i] belongs to entry i. On failure only valid is set, to
// FALSE; the other fields are left as they were.
BOOL GetPaletteGrays(HGLOBAL dib, PALETTE_GRAYS* t) {
    t->valid = FALSE;
    orv::GlobalLockGuard<const uint8_t> block(dib);
    BITMAPINFOHEADER h;
    int count = 0;
    if (!block || !ReadDibTable(block.get(), block.size(), &h, &count)) return FALSE;
    orv::RecordReader table(block.get() + sizeof h, 4 * (size_t)count);
    t->count = count;
    // Start values outside 0..255, so the first entry replaces both. An empty table keeps them.
    t->minimum = 32767;
    t->maximum = -32767;
    for (int i = 0; i < count; ++i) {
        // Entries are stored blue, green, red and a fourth byte that is skipped. The weights add
        // up to 100, so greys stay within 0..255; pure red gives 30 * 255 / 100 = 76.
        uint8_t blue = 0, green = 0, red = 0;
        table.U8(&blue);
        table.U8(&green);
        table.U8(&red);
        table.Skip(1);
        t->grey[i] = (30 * red + 59 * green + 11 * blue) / 100;
        t->minimum = std::min(t->minimum, t->grey[i]);
        t->maximum = std::max(t->maximum, t->grey[i]);
    }
    t->valid = TRUE;
    return TRUE;
}

// Changes only the colour table, not the pixels, so it works on images of up to 8 bits; deeper
// ones come back unchanged. On every failure the given image is returned still open. On success it
// is closed, so the caller must give up its handle and keep the returned one.
HIMG AdjustBrightnessContrast(HIMG image, const PICTURE_PROPS* b) {
    const bool contrast = b->contrastOn && b->contrast, brightness = b->brightnessOn && b->brightness;
    if (!contrast && !brightness) return image;
    orv::UniqueGlobal dib(pfnImgGetDIB(image, 1, 0));
    if (CHECK(ImgGetDIB) || !dib) return image;
    PALETTE_GRAYS g;
    if (!GetPaletteGrays(dib.get(), &g)) return image;
    const int mid = (g.minimum + g.maximum) / 2;
    {
        // This scope ends the lock before the memory is handed to the library.
        orv::GlobalLockGuard<uint8_t> block(dib.get());
        if (!block) return image;
        // Each entry becomes its adjusted grey; its fourth byte stays.
        uint8_t* table = block.get() + sizeof(BITMAPINFOHEADER);
        // Reader and writer run over the same bytes in step: each entry is read in full before it
        // is overwritten.
        orv::RecordReader in(table, 4 * (size_t)g.count);
        orv::RecordWriter out(table, 4 * (size_t)g.count);
        for (int i = 0; i < g.count; ++i) {
            int v = g.grey[i];
            // Contrast spreads each entry's grey away from the middle grey.
            if (contrast) v = v - ((mid - v) * 2 * b->contrast) / 30;
            // With a middle grey of 127, contrast 5 and brightness 5, grey 200 becomes 200 + 730 /
            // 30 = 224 and then 234, while grey 50 becomes 50 - 25 = 25 and then 35. Grey 0 would
            // reach -32, hence the clamp before the cast to a byte.
            if (brightness) v = v + 2 * b->brightness;
            v = std::clamp(v, 0, 255);
            uint8_t quad[4];
            in.Bytes(quad, 4);
            quad[0] = quad[1] = quad[2] = (uint8_t)v;
            out.Bytes(quad, 4);
        }
    }
    UniqueImage adjusted(pfnImgFromDIB(dib.release()));  // the library owns the DIB from here
    if (CHECK(ImgFromDIB) || !adjusted) return image;
    UniqueImage replaced(image);  // closed: the adjusted image takes its place
    return adjusted.release();
}

// A positive height makes the rows run bottom-up. Width and height must be positive, as the byte
// count below is formed from them. The caller deletes the bitmap; null means it could not be
// created.
HBITMAP CreateBlankDibSection(int width, int height, int bits) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = (WORD)bits;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bm && pixels) {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, rounded up to 8 words or
        // 32 bytes.
        memset(pixels, 0, (size_t)((width * bits + 31) / 32 * 4) * (size_t)height);
    }
    return bm;
}

// The section is deleted on return, and only the library image goes to the caller, who closes it.
HIMG CreateCanvasImage(int width, int height, int bits) {
    orv::UniqueBitmap section(CreateBlankDibSection(width, height, bits));
    if (!section) return 0;
    HIMG image = pfnImgFromDIBSection(section.get());  // the library keeps its own pixels
    CHECK(ImgFromDIBSection);
    return image;
}

// ---- ImageProbe ------------------------------------------------------------

ImageProbe::ImageProbe(HIMG given) : image(given) {
    if (!image) return;
    DWORD flags = 0;
    const BITMAPINFOHEADER* bh = pfnImgGetInfo(image.get(), &flags);
    CHECK(ImgGetInfo);
    if (bh) {
        // Kept in 16 bits; ComposeFrame takes the larger of this and the full size, so a wrapped
        // value cannot shrink its canvas.
        logicalWidth = (uint16_t)bh->biWidth;
        logicalHeight = (uint16_t)bh->biHeight;
    }
    raster = (flags & (0x4 | 0x8)) == 0;
    pfnImgPageCount(image.get(), &pageCount);
    CHECK(ImgPageCount);
    // The first page is selected before any option is read, so that the options belong to the
    // frame that will be composed. Only a raster image of several pages whose extension starts
    // with GIF counts as animated.
    if (pageCount > 1 && raster) {
        pfnImgSetPage(image.get(), 0);
        CHECK(ImgSetPage);
        char ext[10] = {};
        if (ReadOption("EXTENSION", ext, sizeof ext) && strncmp(ext, "GIF", 3) == 0) animatedGif = TRUE;
    }
    DWORD size = 0, type = 0;
    // A query without a buffer asks for the size alone; this answer shows that the option exists,
    // whatever its value.
    if (pfnImgOptionValue(image.get(), "ALPHA", nullptr, &type, &size) == IMG_SIZE_ONLY) alpha = TRUE;
    if (char* names = GetOptionNames()) {
        // A substring test, so GIF_GCE_TRANSIDX counts as well. It says only that some
        // transparency option may be readable; ComposeFrame finds out which.
        transparency = strstr(names, "TRANS") != nullptr;
        backgroundOption = strstr(names, "BACKGROUND") != nullptr;
        delete[] names;
    }
}

// Runs before the members close their own images, in the order canvas, composed, image. A handle
// got from ComposeFrame is therefore dead once the probe is gone.
ImageProbe::~ImageProbe() {
    if (composed.get() == image.get()) composed.release();  // one image, closed once
}

// TRUE only when the value was delivered into the buffer. The size actually written is not passed
// back, so callers start from zeroed or default values.
BOOL ImageProbe::ReadOption(const char* name, void* buffer, DWORD size) {
    DWORD type = 0, got = size;
    return pfnImgOptionValue(image.get(), name, buffer, &type, &got) == 1;
}

// Asks for the size first, then for the names. Sizes of 0 or above 65536 are refused, and one
// extra byte holds the terminator that strstr needs.
char* ImageProbe::GetOptionNames() {
    DWORD size = 0;
    if (pfnImgOptionNames(image.get(), nullptr, &size) != IMG_SIZE_ONLY || size == 0 || size > 65536) return nullptr;
    char* names = new char[size + 1];
    if (pfnImgOptionNames(image.get(), names, &size) != 1) {
        delete[] names;
        return nullptr;
    }
    names[size] = 0;
    return names;
}

BOOL ImageProbe::InitGifCanvas() {
    pfnImgSetPage(image.get(), 0);
    CHECK(ImgSetPage);
    uint16_t sw = 0, sh = 0;
    ReadOption("GIF_SD_WIDTH", &sw, 2);
    ReadOption("GIF_SD_HEIGHT", &sh, 2);
    // Sizes that cannot be read stay 0, so the frame's own size wins. A 320 x 200 screen with a
    // 100 x 80 first frame gives a 320 x 200 canvas.
    int w = std::max<int>(sw, logicalWidth), h = std::max<int>(sh, logicalHeight);
    COLORREF bg = RGB(255, 255, 255);
    // White is set again after a failed read, whatever the call did to the variable.
    if (!ReadOption("GIF_BGCOLOR", &bg, 4)) bg = RGB(255, 255, 255);
    background = bg;
    canvas.reset(CreateCanvasImage(w, h, 24));
    if (!canvas) return FALSE;
    pfnImgRect(canvas.get(), nullptr, background);
    CHECK(ImgRect);
    return TRUE;
}

// Returns the source itself when there is nothing to flatten, and 0 when no canvas could be made.
// The result stays with the probe and must not be closed by the caller.
HIMG ImageProbe::ComposeFrame() {
    const HIMG source = image.get();
    if (!animatedGif && !alpha && !transparency) return source;
    // Matters for still images; InitGifCanvas sets the background anew for an animated one.
    if (backgroundOption) ReadOption("BACKGROUND", &background, 4);
    if (!animatedGif) {
        int w = 0, h = 0, bits = 0;
        InfoOf(source, w, h, bits);
        w = std::max<int>(w, logicalWidth);
        h = std::max<int>(h, logicalHeight);
        composed.reset(CreateCanvasImage(w, h, 24));
        if (!composed) return 0;
        const HIMG target = composed.get();
        pfnImgRect(target, nullptr, background);
        CHECK(ImgRect);
        // Alpha takes precedence, and the transparency options are then not looked at.
        if (alpha) {
            pfnImgMergeImage(target, source, IMG_MERGE_ALPHA, 255, 0, 0, 0);
            CHECK(ImgMergeImage);
            return target;
        }
        uint32_t value = 0;
        uint8_t index = 0;
        DWORD type = 0, size = 0;
        // The first readable option decides: a colour, one index, a list of indexes, then the
        // GIF's own index.
        if (ReadOption("TRANSPARENCY_RGB", &value, 4)) {
            pfnImgMergeImage(target, source, IMG_MERGE_COPY | IMG_MERGE_TRANS_RGB, 255, 0, 0, value);
        } else if (ReadOption("TRANSPARENCY_IDX", &value, 4)) {
            pfnImgMergeImage(target, source, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, 0, 0, value);
        } else if (pfnImgOptionValue(source, "TRANSPARENCY_IDX_ARRAY", nullptr, &type, &size) == IMG_SIZE_ONLY &&
                   size > 0 && size <= 257) {
            // The list is passed by address and has to outlive the merge call, which it does
            // within this block.
            uint8_t list[257] = {};
            if (ReadOption("TRANSPARENCY_IDX_ARRAY", list, size))
                pfnImgMergeImage(target, source, IMG_MERGE_COPY | IMG_MERGE_TRANS_SET, 255, 0, 0, (ULONG_PTR)list);
            else
                pfnImgMergeImage(target, source, IMG_MERGE_COPY, 255, 0, 0, 0);
        } else if (ReadOption("GIF_GCE_TRANSIDX", &index, 1)) {
            pfnImgMergeImage(target, source, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, 0, 0, index);
        } else {
            // An option name that merely mentions transparency must not leave
            // the picture blank: the image is drawn plainly.
            pfnImgMergeImage(target, source, IMG_MERGE_COPY, 255, 0, 0, 0);
        }
        CHECK(ImgMergeImage);
        return target;
    }
    if (!InitGifCanvas()) return 0;
    uint8_t transIndex = 0, transFlag = 0;
    uint16_t left = 0, top = 0;
    ReadOption("GIF_GCE_TRANSIDX", &transIndex, 1);
    ReadOption("GIF_ID_LEFT", &left, 2);
    ReadOption("GIF_ID_TOP", &top, 2);
    ReadOption("GIF_GCE_TRANS", &transFlag, 1);
    // A transparent first frame is laid on white instead of the GIF's background colour.
    if (transFlag) {
        background = RGB(255, 255, 255);
        pfnImgRect(canvas.get(), nullptr, background);
        CHECK(ImgRect);
    }
    int cw = 0, ch = 0, bits = 0;
    InfoOf(canvas.get(), cw, ch, bits);
    // The frame is merged into a copy, so the canvas keeps its plain background.
    composed.reset(pfnImgCopy(canvas.get(), cw, ch, nullptr, IMG_COPY_FAST));
    CHECK(ImgCopy);
    if (!composed) return 0;
    if (transFlag)
        pfnImgMergeImage(composed.get(), source, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, left, top, transIndex);
    else
        pfnImgMergeImage(composed.get(), source, IMG_MERGE_COPY, 255, left, top, 0);
    CHECK(ImgMergeImage);
    return composed.get();
}

// ---- preparation -------------------------------------------------------------

// A vector image drawn into a 1-bit bitmap of at most about 2000 dots across
// and down, as the raster image that replaces it; none on failure.
static HIMG RasteriseVector(HIMG vector, int W, int H) {
    int dw = W, dh = H;
    // The sum of both sides is the limit, and halving keeps the proportions: 3000 x 2000 becomes
    // 1500 x 1000, then 750 x 500.
    while (dw + dh > 2000) {
        dw /= 2;
        dh /= 2;
        _DebugMessage(L"   Image size adjusted: width = %d, height = %d\n", dw, dh);
    }
    dw = std::max(dw, 1);
    // Halving a very flat drawing can bring a side to 0, which would give no usable bitmap.
    dh = std::max(dh, 1);
    orv::UniqueBitmap bm(CreateBitmap(dw, dh, 1, 1, nullptr));
    _DebugMessage(L"   Creating bitmap... %s\n", bm ? L"OK" : L"FAILED");
    if (!bm) return 0;
    orv::UniqueDC dc(CreateCompatibleDC(orv::WindowDC(nullptr).get()));
    int drawn;
    {
        // The selection ends with this scope, before DDBToDIB converts the bitmap; GDI's GetDIBits
        // requires a bitmap that is not selected into a DC.
        orv::SelectGuard selected(dc.get(), bm.get());
        // CreateBitmap without bits leaves the contents undefined, so the ground is painted white
        // first.
        PatBlt(dc.get(), 0, 0, dw, dh, WHITENESS);
        BITMAP info = {};
        GetObjectW(bm.get(), sizeof info, &info);
        _DebugMessage(L"   bitmap.bmBitsPixel = %d\n", (int)info.bmBitsPixel);
        RECT dest = {0, 0, dw - 1, dh - 1}, src = {0, 0, W - 1, H - 1};
        drawn = pfnImgDrawImage(vector, dc.get(), &dest, &src);
    }
    if (!drawn) {
        ORV_ERROR(L"   pfnImgDrawImage() error %d\n", pfnImgGetStatus());
        return 0;
    }
    HGLOBAL dib = DDBToDIB(bm.get(), BI_RGB, nullptr);
    if (!dib) {
        _DebugMessage(L"   DibFromBitmap() failed.\n");
        return 0;
    }
    UniqueImage raster(pfnImgFromDIB(dib));  // the library owns the DIB from here
    if (CHECK(ImgFromDIB)) return 0;
    return raster.release();
}

// Takes over the image in block->image but does not write that field: the caller has to store the
// result there, also when it is 0, because the old handle is closed by then. On a 0 return
// imageRect is not updated.
HIMG PreparePictureBitmap(PICTURE_PROPS* block, BOOL privateCopy) {
    UniqueImage working((HIMG)block->image);
    if (!working) return 0;
    int W = 0, H = 0, B = 0;
    DWORD flags = 0;
    InfoOf(working.get(), W, H, B, &flags);

    if (!(flags & 0x8)) {
        HIMG copy;
        {
            // Everything composed belongs to the probe and is closed at the end of this scope, so
            // the copy has to be made inside it.
            ImageProbe probe(working.release());  // closes the acquired image and its own images
            _DebugMessage(L"Preparing bitmap image: width = %d, height = %d\n", W, H);
            HIMG frame = probe.ComposeFrame();
            // The composed frame keeps its own size: a GIF's logical screen may be
            // larger than its first frame and must not be squeezed into it.
            int fw = W, fh = H, fb = 0;
            if (frame)
                InfoOf(frame, fw, fh, fb);
            else
                frame = probe.image.get();  // nothing composed: the image as it came
            copy = pfnImgCopy(frame, fw, fh, nullptr, IMG_COPY_FAST);
            CHECK(ImgCopy);
        }
        working.reset(copy);
        if (!working) return 0;
        InfoOf(working.get(), W, H, B);
    } else {
        _DebugMessage(L"Preparing vector image: width = %d, height = %d\n", W, H);
        // If the drawing fails, the vector image itself stays the working image and goes through
        // the steps below.
        if (HIMG raster = RasteriseVector(working.get(), W, H)) {
            Replace(working, raster);
            InfoOf(working.get(), W, H, B);
        }
    }

    // Size cap: 1201 pixels a side, proportions kept.
    RECT bounds = (W > 1200 || H > 1200) ? RECT{0, 0, 1200, 1200} : RECT{0, 0, W - 1, H - 1};
    RECT image = {0, 0, W - 1, H - 1}, source;
    // Bounds go in as an inclusive rectangle and come out as a width and height. An 800 x 600
    // image gives k = 1000 and 800 x 600 again, so no copy is made; 2400 x 1200 becomes 1201 x
    // 600.
    FitPictureRect(&source, &bounds, &image, 2);
    if (source.right > bounds.right || source.bottom > bounds.bottom)
        _DebugMessage(L"Reducing image size to %d x %d", (int)bounds.right, (int)bounds.bottom);
    if (bounds.right != W || bounds.bottom != H) {
        HIMG smaller = pfnImgCopy(working.get(), bounds.right, bounds.bottom, &source, IMG_COPY_RESAMPLE);
        // This step and the next are optional: on failure the working image is kept as it is.
        if (!CHECK(ImgCopy) && smaller) {
            Replace(working, smaller);
            InfoOf(working.get(), W, H, B);
        }
    }
    // At most 8 bits are wanted because AdjustBrightnessContrast works through the colour table.
    if (B > 8) {
        _DebugMessage(L"Reducing image bit depth from %d to 8", B);
        HIMG grey = pfnImgReduceColors(working.get(), 256, IMG_COPY_RESAMPLE);
        if (!CHECK(ImgReduceColors) && grey) {
            Replace(working, grey);
            InfoOf(working.get(), W, H, B);
            // The reduced image is already a separate one, so another copy would add nothing.
            privateCopy = FALSE;
        }
    }
    if (privateCopy) {
        RECT all = {0, 0, W - 1, H - 1};
        HIMG copy = pfnImgCopy(working.get(), W, H, &all, IMG_COPY_FAST);
        if (!copy) {
            ORV_ERROR(L"pfnImgCopy() error %d\n", pfnImgGetStatus());
        } else {
            Replace(working, copy);
            InfoOf(working.get(), W, H, B);
        }
    }
    // Inclusive corners, as FitPictureRect expects them when the picture is rendered.
    block->imageRect[0] = 0;
    block->imageRect[1] = 0;
    block->imageRect[2] = W - 1;
    block->imageRect[3] = H - 1;
    return working.release();
}

// ---- rendering ---------------------------------------------------------------

static DWORD DitherMode(uint32_t dither) {
    switch (dither) {
        case 1: return IMG_DITHER_BURKES;
        case 2: return IMG_DITHER_FLOYD;
        case 3: return IMG_DITHER_BAYER;
        default: return IMG_DITHER_NONE;
    }
}

// The prepared image is only borrowed; intermediate images are closed on every return path, and
// the caller deletes the bitmap. On screen the picture is drawn smaller by the divisor into the
// top left of a bitmap that still has the full size of the rectangle.
HBITMAP RenderPictureBitmap(const PICTURE_PROPS* block, const RECT* rect, BOOL printing, int divisor, int gamma) {
    const HIMG image = (HIMG)block->image;
    if (!image || !rect) return nullptr;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    const int d = printing ? 1 : std::max(divisor, 1);
    if (w < 1 || h < 1) return nullptr;

    UniqueImage rotated;
    HIMG source = image;
    RECT srcRect = {block->imageRect[0], block->imageRect[1], block->imageRect[2], block->imageRect[3]};
    // Full turns are dropped, so 5 acts as 1, and each quarter turn is 9000 in the library's
    // units. imageRect describes the unturned image, so the source area is read anew from the
    // rotated one.
    if (block->rotation % 4) {
        rotated.reset(pfnImgRotate(image, (int)(block->rotation % 4) * 9000, 0));
        if (CHECK(ImgRotate) || !rotated) return nullptr;
        source = rotated.get();
        int rw = 0, rh = 0, rb = 0;
        InfoOf(source, rw, rh, rb);
        srcRect = RECT{0, 0, rw - 1, rh - 1};
    }
    RECT frame = *rect, fitted;
    FitPictureRect(&fitted, &frame, &srcRect, (int)block->scaleMode);
    // A fitted frame of 600 x 400 with divisor 2 is drawn as 300 x 200.
    if (d > 1) {
        frame.right /= d;
        frame.bottom /= d;
    }
    UniqueImage scaled(pfnImgCopy(source, frame.right, frame.bottom, &fitted, IMG_COPY_FAST));
    if (CHECK(ImgCopy) || !scaled) return nullptr;
    // Gamma comes before the reduction to two colours, while there are still grey levels to shift.
    // Values outside 10..50 are ignored.
    if (printing && gamma >= 10 && gamma <= 50) {
        pfnImgGamma(scaled.get(), gamma);
        CHECK(ImgGamma);
    }
    int sw = 0, sh = 0, sb = 0;
    InfoOf(scaled.get(), sw, sh, sb);
    UniqueImage reduced;  // the 1-bit image when it is a new one
    HIMG mono = scaled.get();
    // An image that is already 1-bit skips brightness, contrast and dithering.
    if (sb != 1) {
        // The handle is released first because the call may close it and return another.
        scaled.reset(AdjustBrightnessContrast(scaled.release(), block));
        mono = pfnImgReduceColors(scaled.get(), 2, DitherMode(block->dither));
        // Owned before the status check, so an early return still closes it. If the same handle
        // came back, scaled remains its only owner and it is closed once.
        if (mono != scaled.get()) reduced.reset(mono);
        if (CHECK(ImgReduceColors) || !mono) return nullptr;
    }
    orv::UniqueBitmap bm(CreateBitmap(w, h, 1, 1, nullptr));
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!bm || !dc) return nullptr;
    // Declared after bitmap and DC, so the bitmap is deselected before the DC is deleted and
    // reaches the caller free of any DC.
    orv::SelectGuard selected(dc.get(), bm.get());
    PatBlt(dc.get(), 0, 0, w, h, WHITENESS);
    RECT dest = {0, 0, frame.right - 1, frame.bottom - 1};
    int drawn = pfnImgDrawImage(mono, dc.get(), &dest, nullptr);
    CHECK(ImgDrawImage);
    // A failed draw is reported, yet the white bitmap is still returned, without outlines.
    if (drawn && block->frameStyle) {
        const int n = (int)block->frameStyle * d;
        RECT r = block->trackSize ? RECT{0, 0, frame.right, frame.bottom} : RECT{0, 0, w / d, h / d};
        orv::SelectGuard pen(dc.get(), GetStockObject(BLACK_PEN));
        orv::SelectGuard brush(dc.get(), GetStockObject(NULL_BRUSH));
        // Each pass lies one dot further in: style 2 with divisor 2 draws four nested outlines,
        // inset by 0 to 3. The null brush leaves the picture inside untouched.
        for (int i = 0; i < n; ++i) Rectangle(dc.get(), r.left + i, r.top + i, r.right - i, r.bottom - i);
    }
    return bm.release();
}
