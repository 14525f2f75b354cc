// Picture processing over the imaging library: preparation once per acquired
// image, rendering into 1-bit bitmaps for the screen and the printer.
#include "Imgproc.h"
#include "Bitmap.h"
#include "Imaging.h"
#include "orvutil.h"
#include <algorithm>
#include <cstring>

#define CHECK(entry) CHECK_IMAGING(entry)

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
static void Replace(HIMG& working, HIMG next) {
    if (next == working) return;
    if (working) pfnImgClose(working);
    working = next;
}

void FitPictureRect(RECT* source, RECT* frame, const RECT* image, int scaleMode) {
    const LONG fwid = frame->right - frame->left, fhgt = frame->bottom - frame->top;
    switch (scaleMode) {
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
            long long nh = sh * 1000 / k;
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

BOOL GetPaletteGrays(HGLOBAL dib, PALETTE_GRAYS* t) {
    t->valid = FALSE;
    SIZE_T size = dib ? GlobalSize(dib) : 0;
    const BITMAPINFOHEADER* h = size >= sizeof(BITMAPINFOHEADER) ? (const BITMAPINFOHEADER*)GlobalLock(dib) : nullptr;
    if (!h) return FALSE;
    BOOL ok = FALSE;
    int count = GetDibColorCount(h);
    if (h->biSize == sizeof(BITMAPINFOHEADER) && h->biBitCount <= 8 &&
        size >= sizeof(BITMAPINFOHEADER) + 4 * (SIZE_T)count) {
        const RGBQUAD* q = (const RGBQUAD*)(h + 1);
        t->count = count;
        t->minimum = 32767;
        t->maximum = -32767;
        for (int i = 0; i < count; ++i) {
            t->grey[i] = (30 * q[i].rgbRed + 59 * q[i].rgbGreen + 11 * q[i].rgbBlue) / 100;
            t->minimum = std::min(t->minimum, t->grey[i]);
            t->maximum = std::max(t->maximum, t->grey[i]);
        }
        t->valid = TRUE;
        ok = TRUE;
    }
    GlobalUnlock(dib);
    return ok;
}

HIMG AdjustBrightnessContrast(HIMG image, const PICTURE_PROPS* b) {
    const bool contrast = b->contrastOn && b->contrast, brightness = b->brightnessOn && b->brightness;
    if (!contrast && !brightness) return image;
    HGLOBAL dib = pfnImgGetDIB(image, 1, 0);
    if (CHECK(ImgGetDIB) || !dib) return image;
    PALETTE_GRAYS g;
    if (!GetPaletteGrays(dib, &g)) {
        GlobalFree(dib);
        return image;
    }
    const int mid = (g.minimum + g.maximum) / 2;
    BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
    RGBQUAD* q = (RGBQUAD*)(h + 1);
    for (int i = 0; i < g.count; ++i) {
        int v = g.grey[i];
        // Contrast spreads each entry's grey away from the middle grey.
        if (contrast) v = v - ((mid - v) * 2 * b->contrast) / 30;
        if (brightness) v = v + 2 * b->brightness;
        v = std::clamp(v, 0, 255);
        q[i].rgbBlue = q[i].rgbGreen = q[i].rgbRed = (BYTE)v;
    }
    GlobalUnlock(dib);
    HIMG adjusted = pfnImgFromDIB(dib);
    if (CHECK(ImgFromDIB) || !adjusted) return image;
    pfnImgClose(image);
    return adjusted;
}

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
        memset(pixels, 0, (size_t)((width * bits + 31) / 32 * 4) * (size_t)height);
    }
    return bm;
}

HIMG CreateCanvasImage(int width, int height, int bits) {
    HBITMAP section = CreateBlankDibSection(width, height, bits);
    if (!section) return 0;
    HIMG image = pfnImgFromDIBSection(section);
    CHECK(ImgFromDIBSection);
    DeleteObject(section);  // the library keeps its own pixels
    return image;
}

// ---- ImageProbe ------------------------------------------------------------

ImageProbe::ImageProbe(HIMG given) : image(given) {
    if (!image) return;
    DWORD flags = 0;
    const BITMAPINFOHEADER* bh = pfnImgGetInfo(image, &flags);
    CHECK(ImgGetInfo);
    if (bh) {
        logicalWidth = (uint16_t)bh->biWidth;
        logicalHeight = (uint16_t)bh->biHeight;
    }
    raster = (flags & (0x4 | 0x8)) == 0;
    pfnImgPageCount(image, &pageCount);
    CHECK(ImgPageCount);
    if (pageCount > 1 && raster) {
        pfnImgSetPage(image, 0);
        CHECK(ImgSetPage);
        char ext[10] = {};
        if (ReadOption("EXTENSION", ext, sizeof ext) && strncmp(ext, "GIF", 3) == 0) animatedGif = TRUE;
    }
    DWORD size = 0, type = 0;
    if (pfnImgOptionValue(image, "ALPHA", nullptr, &type, &size) == IMG_SIZE_ONLY) alpha = TRUE;
    if (char* names = GetOptionNames()) {
        transparency = strstr(names, "TRANS") != nullptr;
        backgroundOption = strstr(names, "BACKGROUND") != nullptr;
        delete[] names;
    }
}

ImageProbe::~ImageProbe() {
    if (composed && composed != image) pfnImgClose(composed);
    if (canvas) pfnImgClose(canvas);
    if (image) pfnImgClose(image);
    if (dc) DeleteDC(dc);
}

BOOL ImageProbe::ReadOption(const char* name, void* buffer, DWORD size) {
    DWORD type = 0, got = size;
    return pfnImgOptionValue(image, name, buffer, &type, &got) == 1;
}

char* ImageProbe::GetOptionNames() {
    DWORD size = 0;
    if (pfnImgOptionNames(image, nullptr, &size) != IMG_SIZE_ONLY || size == 0 || size > 65536) return nullptr;
    char* names = new char[size + 1];
    if (pfnImgOptionNames(image, names, &size) != 1) {
        delete[] names;
        return nullptr;
    }
    names[size] = 0;
    return names;
}

BOOL ImageProbe::InitGifCanvas() {
    pfnImgSetPage(image, 0);
    CHECK(ImgSetPage);
    uint16_t sw = 0, sh = 0;
    ReadOption("GIF_SD_WIDTH", &sw, 2);
    ReadOption("GIF_SD_HEIGHT", &sh, 2);
    int w = std::max<int>(sw, logicalWidth), h = std::max<int>(sh, logicalHeight);
    COLORREF bg = RGB(255, 255, 255);
    if (!ReadOption("GIF_BGCOLOR", &bg, 4)) bg = RGB(255, 255, 255);
    background = bg;
    if (canvas) pfnImgClose(canvas);
    canvas = CreateCanvasImage(w, h, 24);
    if (!canvas) return FALSE;
    pfnImgRect(canvas, nullptr, background);
    CHECK(ImgRect);
    return TRUE;
}

HIMG ImageProbe::ComposeFrame() {
    if (!animatedGif && !alpha && !transparency) return image;
    if (backgroundOption) ReadOption("BACKGROUND", &background, 4);
    if (!animatedGif) {
        int w = 0, h = 0, bits = 0;
        InfoOf(image, w, h, bits);
        w = std::max<int>(w, logicalWidth);
        h = std::max<int>(h, logicalHeight);
        if (composed) pfnImgClose(composed);
        composed = CreateCanvasImage(w, h, 24);
        if (!composed) return 0;
        pfnImgRect(composed, nullptr, background);
        CHECK(ImgRect);
        if (alpha) {
            pfnImgMergeImage(composed, image, IMG_MERGE_ALPHA, 255, 0, 0, 0);
            CHECK(ImgMergeImage);
            return composed;
        }
        uint32_t value = 0;
        uint8_t index = 0;
        DWORD type = 0, size = 0;
        if (ReadOption("TRANSPARENCY_RGB", &value, 4)) {
            pfnImgMergeImage(composed, image, IMG_MERGE_COPY | IMG_MERGE_TRANS_RGB, 255, 0, 0, value);
        } else if (ReadOption("TRANSPARENCY_IDX", &value, 4)) {
            pfnImgMergeImage(composed, image, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, 0, 0, value);
        } else if (pfnImgOptionValue(image, "TRANSPARENCY_IDX_ARRAY", nullptr, &type, &size) == IMG_SIZE_ONLY &&
                   size > 0 && size <= 257) {
            uint8_t list[257] = {};
            if (ReadOption("TRANSPARENCY_IDX_ARRAY", list, size))
                pfnImgMergeImage(composed, image, IMG_MERGE_COPY | IMG_MERGE_TRANS_SET, 255, 0, 0, (ULONG_PTR)list);
            else
                pfnImgMergeImage(composed, image, IMG_MERGE_COPY, 255, 0, 0, 0);
        } else if (ReadOption("GIF_GCE_TRANSIDX", &index, 1)) {
            pfnImgMergeImage(composed, image, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, 0, 0, index);
        } else {
            // An option name that merely mentions transparency must not leave
            // the picture blank: the image is drawn plainly.
            pfnImgMergeImage(composed, image, IMG_MERGE_COPY, 255, 0, 0, 0);
        }
        CHECK(ImgMergeImage);
        return composed;
    }
    if (!InitGifCanvas()) return 0;
    uint8_t transIndex = 0, transFlag = 0;
    uint16_t left = 0, top = 0;
    ReadOption("GIF_GCE_TRANSIDX", &transIndex, 1);
    ReadOption("GIF_ID_LEFT", &left, 2);
    ReadOption("GIF_ID_TOP", &top, 2);
    ReadOption("GIF_GCE_TRANS", &transFlag, 1);
    if (transFlag) {
        background = RGB(255, 255, 255);
        pfnImgRect(canvas, nullptr, background);
        CHECK(ImgRect);
    }
    int cw = 0, ch = 0, bits = 0;
    InfoOf(canvas, cw, ch, bits);
    if (composed) pfnImgClose(composed);
    composed = pfnImgCopy(canvas, cw, ch, nullptr, IMG_COPY_FAST);
    CHECK(ImgCopy);
    if (!composed) return 0;
    if (transFlag)
        pfnImgMergeImage(composed, image, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, left, top, transIndex);
    else
        pfnImgMergeImage(composed, image, IMG_MERGE_COPY, 255, left, top, 0);
    CHECK(ImgMergeImage);
    return composed;
}

// ---- preparation -------------------------------------------------------------

HIMG PreparePictureBitmap(PICTURE_PROPS* block, BOOL privateCopy) {
    HIMG working = (HIMG)block->image;
    if (!working) return 0;
    int W = 0, H = 0, B = 0;
    DWORD flags = 0;
    InfoOf(working, W, H, B, &flags);

    if (!(flags & 0x8)) {
        ImageProbe* probe = new ImageProbe(working);
        _DebugMessage(L"Preparing bitmap image: width = %d, height = %d\n", W, H);
        HIMG frame = probe->ComposeFrame();
        // The composed frame keeps its own size: a GIF's logical screen may be
        // larger than its first frame and must not be squeezed into it.
        int fw = W, fh = H, fb = 0;
        if (frame)
            InfoOf(frame, fw, fh, fb);
        else
            frame = probe->image;  // nothing composed: the image as it came
        working = pfnImgCopy(frame, fw, fh, nullptr, IMG_COPY_FAST);
        CHECK(ImgCopy);
        delete probe;  // closes the acquired image and the probe's own images
        if (!working) return 0;
        InfoOf(working, W, H, B);
    } else {
        _DebugMessage(L"Preparing vector image: width = %d, height = %d\n", W, H);
        int dw = W, dh = H;
        while (dw + dh > 2000) {
            dw /= 2;
            dh /= 2;
            _DebugMessage(L"   Image size adjusted: width = %d, height = %d\n", dw, dh);
        }
        dw = std::max(dw, 1);
        dh = std::max(dh, 1);
        HBITMAP bm = CreateBitmap(dw, dh, 1, 1, nullptr);
        _DebugMessage(L"   Creating bitmap... %s\n", bm ? L"OK" : L"FAILED");
        if (bm) {
            HDC screen = GetDC(nullptr);
            HDC dc = CreateCompatibleDC(screen);
            ReleaseDC(nullptr, screen);
            HGDIOBJ old = SelectObject(dc, bm);
            PatBlt(dc, 0, 0, dw, dh, WHITENESS);
            BITMAP info = {};
            GetObjectW(bm, sizeof info, &info);
            _DebugMessage(L"   bitmap.bmBitsPixel = %d\n", (int)info.bmBitsPixel);
            RECT dest = {0, 0, dw - 1, dh - 1}, src = {0, 0, W - 1, H - 1};
            int drawn = pfnImgDrawImage(working, dc, &dest, &src);
            SelectObject(dc, old);
            if (!drawn) {
                ORV_ERROR(L"   pfnImgDrawImage() error %d\n", pfnImgGetStatus());
            } else {
                HGLOBAL dib = DDBToDIB(bm, BI_RGB, nullptr);
                if (!dib) {
                    _DebugMessage(L"   DibFromBitmap() failed.\n");
                } else {
                    HIMG raster = pfnImgFromDIB(dib);
                    if (!CHECK(ImgFromDIB) && raster) {
                        Replace(working, raster);
                        InfoOf(working, W, H, B);
                    }
                }
            }
            DeleteDC(dc);
            DeleteObject(bm);
        }
    }

    // Size cap: 1201 pixels a side, proportions kept.
    RECT bounds = (W > 1200 || H > 1200) ? RECT{0, 0, 1200, 1200} : RECT{0, 0, W - 1, H - 1};
    RECT image = {0, 0, W - 1, H - 1}, source;
    FitPictureRect(&source, &bounds, &image, 2);
    if (source.right > bounds.right || source.bottom > bounds.bottom)
        _DebugMessage(L"Reducing image size to %d x %d", (int)bounds.right, (int)bounds.bottom);
    if (bounds.right != W || bounds.bottom != H) {
        HIMG smaller = pfnImgCopy(working, bounds.right, bounds.bottom, &source, IMG_COPY_RESAMPLE);
        if (!CHECK(ImgCopy) && smaller) {
            Replace(working, smaller);
            InfoOf(working, W, H, B);
        }
    }
    if (B > 8) {
        _DebugMessage(L"Reducing image bit depth from %d to 8", B);
        HIMG grey = pfnImgReduceColors(working, 256, IMG_COPY_RESAMPLE);
        if (!CHECK(ImgReduceColors) && grey) {
            Replace(working, grey);
            InfoOf(working, W, H, B);
            privateCopy = FALSE;
        }
    }
    if (privateCopy) {
        RECT all = {0, 0, W - 1, H - 1};
        HIMG copy = pfnImgCopy(working, W, H, &all, IMG_COPY_FAST);
        if (!copy) {
            ORV_ERROR(L"pfnImgCopy() error %d\n", pfnImgGetStatus());
        } else {
            Replace(working, copy);
            InfoOf(working, W, H, B);
        }
    }
    block->imageRect[0] = 0;
    block->imageRect[1] = 0;
    block->imageRect[2] = W - 1;
    block->imageRect[3] = H - 1;
    return working;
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

HBITMAP RenderPictureBitmap(const PICTURE_PROPS* block, const RECT* rect, BOOL printing, int divisor, int gamma) {
    const HIMG image = (HIMG)block->image;
    if (!image || !rect) return nullptr;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    const int d = printing ? 1 : std::max(divisor, 1);
    if (w < 1 || h < 1) return nullptr;

    HIMG rotated = 0;
    HIMG source = image;
    RECT srcRect = {block->imageRect[0], block->imageRect[1], block->imageRect[2], block->imageRect[3]};
    if (block->rotation % 4) {
        rotated = pfnImgRotate(image, (int)(block->rotation % 4) * 9000, 0);
        if (CHECK(ImgRotate) || !rotated) return nullptr;
        source = rotated;
        int rw = 0, rh = 0, rb = 0;
        InfoOf(rotated, rw, rh, rb);
        srcRect = RECT{0, 0, rw - 1, rh - 1};
    }
    RECT frame = *rect, fitted;
    FitPictureRect(&fitted, &frame, &srcRect, (int)block->scaleMode);
    if (d > 1) {
        frame.right /= d;
        frame.bottom /= d;
    }
    HIMG scaled = pfnImgCopy(source, frame.right, frame.bottom, &fitted, IMG_COPY_FAST);
    if (CHECK(ImgCopy) || !scaled) {
        if (rotated) pfnImgClose(rotated);
        return nullptr;
    }
    if (printing && gamma >= 10 && gamma <= 50) {
        pfnImgGamma(scaled, gamma);
        CHECK(ImgGamma);
    }
    int sw = 0, sh = 0, sb = 0;
    InfoOf(scaled, sw, sh, sb);
    HIMG mono = scaled;
    if (sb != 1) {
        scaled = AdjustBrightnessContrast(scaled, block);
        mono = pfnImgReduceColors(scaled, 2, DitherMode(block->dither));
        if (CHECK(ImgReduceColors) || !mono) {
            pfnImgClose(scaled);
            if (rotated) pfnImgClose(rotated);
            return nullptr;
        }
    }
    HBITMAP bm = CreateBitmap(w, h, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    if (bm && dc) {
        HGDIOBJ oldBm = SelectObject(dc, bm);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        RECT dest = {0, 0, frame.right - 1, frame.bottom - 1};
        int drawn = pfnImgDrawImage(mono, dc, &dest, nullptr);
        CHECK(ImgDrawImage);
        if (drawn && block->frameStyle) {
            const int n = (int)block->frameStyle * d;
            RECT r = block->trackSize ? RECT{0, 0, frame.right, frame.bottom} : RECT{0, 0, w / d, h / d};
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            for (int i = 0; i < n; ++i) Rectangle(dc, r.left + i, r.top + i, r.right - i, r.bottom - i);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
        }
        SelectObject(dc, oldBm);
    } else if (bm) {
        DeleteObject(bm);
        bm = nullptr;
    }
    if (dc) DeleteDC(dc);
    if (rotated) pfnImgClose(rotated);
    if (mono != scaled) pfnImgClose(mono);
    pfnImgClose(scaled);
    return bm;
}
