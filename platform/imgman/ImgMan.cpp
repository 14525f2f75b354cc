// IMGMAN81.DLL entries: image handles, status, files through Windows Imaging
// Component, vector images through GDI metafiles, DIBs, DDBs and the clipboard.
#define IMGMAN_BUILD
#include "imgman.h"
#include "ImgPixels.h"
#include "OrvCom.h"
#include "OrvHandle.h"
#include "OrvLock.h"
#include "OrvThreadValue.h"
#include "OrvRecord.h"
#include <wincodec.h>
#include <memory>
#include <cstring>
#include <string>

using img::Frame;

namespace {

// A raster image has at least one page and no metafile. A vector image has the metafile and no
// page until Raster draws one, so code must test pages before it indexes with current.
struct Image {
    std::vector<Frame> pages;  // raster pages (frames); one for still images
    int current = 0;
    std::map<std::string, std::vector<uint8_t>> options;  // options of the whole image
    orv::UniqueEnhMetaFile vector;                        // vector images: drawn, rasterised on demand
    int vectorW = 0, vectorH = 0;
    // Kept inside the image because ImgGetInfo returns its address; the pointer lasts as long as
    // the image and RefreshInfo rewrites the contents in place.
    BITMAPINFOHEADER info = {};  // what ImgGetInfo hands out
};

// The generation stays behind when the image is closed, so that Register can raise it for the next
// owner of the slot.
struct Slot {
    std::unique_ptr<Image> image;
    uint16_t generation = 0;
};

// A host may load and free the library many times: the lock and the status
// of each thread are the system's own, which go back with the library.
orv::CriticalSection g_lock;
// Growing this vector moves the slots but not the images, which live on the heap; a pointer from
// Find therefore survives the opening of further images.
std::vector<Slot> g_slots;
struct Status {
    int value = IMG_OK;
};
orv::ThreadValue<Status> g_status;
// Null when the factory could not be created. DecodeRaster tests this first, and the helpers below
// it use the factory without a test of their own.
orv::ComPtr<IWICImagingFactory> g_wic;
bool g_comStarted = false;

// Returns 0, the failure result of the int entries, so that an entry can record its status and
// leave in one statement.
int Fail(int status) {
    g_status.Get().value = status;
    return 0;
}
template <class T>
T FailWith(int status, T value) {
    g_status.Get().value = status;
    return value;
}
void Ok() { g_status.Get().value = IMG_OK; }

// Handle: slot number + 1 in the low 16 bits, the slot's generation above, so a
// closed handle never names the image that later takes its slot.
HIMG Register(std::unique_ptr<Image> image) {
    orv::LockGuard g(g_lock);
    size_t i = 0;
    while (i < g_slots.size() && g_slots[i].image) ++i;
    // The low half of a handle holds i + 1, so index 0xFFFE is the last that fits; one more would
    // carry into the generation.
    if (i >= 0xFFFF) return 0;
    if (i == g_slots.size()) g_slots.emplace_back();
    Slot& s = g_slots[i];
    // The generation runs from 1 to 0x7FFF and then starts at 1 again, skipping 0. The first image
    // in slot 0 gets handle 0x00010001, and after it is closed the next one there gets 0x00020001.
    s.generation = (uint16_t)((s.generation + 1) & 0x7FFF);
    if (!s.generation) s.generation = 1;
    s.image = std::move(image);
    return (HIMG)s.generation << 16 | (HIMG)(i + 1);
}

// The lock covers the lookup only. The pointer returned is valid until ImgClose or ImgShutdown
// destroys the image, so callers use it within one call and do not keep it.
Image* Find(HIMG h) {
    orv::LockGuard g(g_lock);
    size_t i = (h & 0xFFFF);
    // Slot numbers in handles start at 1, so a low half of 0, as in the null handle, is refused
    // before the subtraction below.
    if (!i || i > g_slots.size()) return nullptr;
    Slot& s = g_slots[i - 1];
    if (!s.image || s.generation != (h >> 16)) return nullptr;
    return s.image.get();
}

// For a raster image the current page must already exist. A vector image reports its size at 96
// dots per inch and 24 bits, whether or not it has been rasterised.
void RefreshInfo(Image& im) {
    BITMAPINFOHEADER& b = im.info;
    if (!im.vector) {
        b = img::DibHeader(im.pages[im.current]);
        return;
    }
    b = {};
    b.biSize = sizeof b;
    b.biPlanes = 1;
    b.biCompression = BI_RGB;
    b.biWidth = im.vectorW;
    b.biHeight = im.vectorH;
    b.biBitCount = 24;
}

// Common end of the entries that make a new image from one frame. The header is filled in before
// Register, which takes the image away; if no slot is left, the image is destroyed there and the
// caller gets 0.
HIMG NewImage(Frame&& f) {
    if (f.alpha) f.options["ALPHA"] = {1};
    auto im = std::make_unique<Image>();
    im->pages.push_back(std::move(f));
    RefreshInfo(*im);
    HIMG h = Register(std::move(im));
    if (!h) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    Ok();
    return h;
}

// The current raster of an image; vector images are drawn once on white.
Frame* Raster(Image& im) {
    // Once a vector image has been drawn, the stored page answers here, so later calls return the
    // same pixels, including changes made to them in place.
    if (!im.pages.empty()) return &im.pages[im.current];
    if (!im.vector) return nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = im.vectorW;
    // A positive height asks for bottom-up rows, the order in which frames keep theirs; the block
    // copy below depends on it.
    bi.bmiHeader.biHeight = im.vectorH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    orv::UniqueBitmap bm(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bm) return nullptr;
    Frame f;
    bool ok;
    {
        // The inner block ends the selection before bm is destroyed, because GDI does not delete a
        // bitmap that is still selected into a DC.
        orv::SelectGuard selected(dc.get(), bm.get());
        RECT r = {0, 0, im.vectorW, im.vectorH};
        FillRect(dc.get(), &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
        PlayEnhMetaFile(dc.get(), im.vector.get(), &r);
        // GDI may hold drawing calls back in a batch; they must be carried out before the bits are
        // read directly.
        GdiFlush();
        ok = img::Allocate(f, im.vectorW, im.vectorH, 24);
        // One copy is enough only while the frame's row padding equals that of a 24-bit DIB
        // section, whose rows are rounded up to 4 bytes.
        if (ok) memcpy(f.bits.data(), bits, f.bits.size());
    }
    if (!ok) return nullptr;
    im.pages.push_back(std::move(f));
    im.current = 0;
    return &im.pages[0];
}

orv::UniqueGlobal ToGlobal(const void* data, size_t size) {
    // The clipboard accepts only movable blocks, and ImgToClipboard passes on what is made here.
    orv::UniqueGlobal g(GlobalAlloc(GMEM_MOVEABLE, size));
    orv::GlobalLockGuard<> lock(g.get());
    // A failed allocation ends here as well, since there is nothing to lock; callers see an empty
    // result for either failure.
    if (!lock) return orv::UniqueGlobal();
    memcpy(lock.get(), data, size);
    return g;
}
orv::UniqueGlobal ToGlobal(const std::vector<uint8_t>& data) { return ToGlobal(data.data(), data.size()); }

// ---- files -----------------------------------------------------------------

void PutU16(std::map<std::string, std::vector<uint8_t>>& o, const char* name, unsigned v) {
    // Low byte first: 300 is 0x012C and is stored as 2C 01.
    o[name] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)};
}
void PutU32(std::map<std::string, std::vector<uint8_t>>& o, const char* name, uint32_t v) {
    o[name] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}
void PutText(std::map<std::string, std::vector<uint8_t>>& o, const char* name, const char* text) {
    // The terminator is stored too, so "GIF" takes 4 bytes and a reader of the option gets a
    // complete C string.
    o[name].assign(text, text + strlen(text) + 1);
}

// True only if the entry exists and holds an unsigned 1, 2 or 4 byte number or a boolean.
// Otherwise out keeps its old value, so callers must look at the result before using it.
bool QueryUInt(IWICMetadataQueryReader* q, const wchar_t* path, unsigned& out) {
    if (!q) return false;
    PROPVARIANT v;
    PropVariantInit(&v);
    bool ok = false;
    if (SUCCEEDED(q->GetMetadataByName(path, &v))) {
        ok = true;
        switch (v.vt) {
            case VT_UI1: out = v.bVal; break;
            case VT_UI2: out = v.uiVal; break;
            case VT_UI4: out = v.ulVal; break;
            case VT_BOOL: out = v.boolVal ? 1 : 0; break;
            default: ok = false;
        }
    }
    // Also needed for the types refused above, which may own memory.
    PropVariantClear(&v);
    return ok;
}

bool ReadPalette(IWICBitmapSource* src, IWICBitmapFrameDecode* frame, IWICBitmapDecoder* dec,
                 std::vector<RGBQUAD>& out) {
    orv::ComPtr<IWICPalette> pal;
    if (FAILED(g_wic->CreatePalette(pal.GetAddressOf()))) return false;
    HRESULT hr = frame ? frame->CopyPalette(pal.Get()) : E_FAIL;
    // The frame's palette is preferred and the decoder's is the fallback. With no frame the E_FAIL
    // above leads straight here, which is how DecodeRaster gets the global palette of a GIF.
    if (FAILED(hr) && dec) hr = dec->CopyPalette(pal.Get());
    (void)src;
    UINT n = 0;
    if (SUCCEEDED(hr)) hr = pal->GetColorCount(&n);
    std::vector<WICColor> c(n ? n : 1);
    if (SUCCEEDED(hr) && n) hr = pal->GetColors(n, c.data(), &n);
    pal.Reset();
    if (FAILED(hr) || !n) return false;
    // The caller's palette is touched only after every step has succeeded.
    out.clear();
    // A WICColor is 0xAARRGGBB, so its low byte is blue: 0xFFFF8000 becomes blue 0, green 0x80,
    // red 0xFF. The alpha byte is dropped, and colours past 256 are ignored.
    for (UINT i = 0; i < n && i < 256; ++i)
        out.push_back(RGBQUAD{(BYTE)c[i], (BYTE)(c[i] >> 8), (BYTE)(c[i] >> 16), 0});
    return true;
}

// One decoded frame in its own format where that is indexed, else 24 or 32 bits.
int DecodeFrame(IWICBitmapDecoder* dec, IWICBitmapFrameDecode* fr, bool keepIndexed, Frame& out) {
    UINT w = 0, h = 0;
    if (FAILED(fr->GetSize(&w, &h)) || !w || !h) return IMG_BAD_DATA;
    // The sides are checked one by one and the area in 64 bits, so the conversions to int and the
    // buffer sizes further down work with bounded numbers.
    if (w > (UINT)img::kMaxSide || h > (UINT)img::kMaxSide || (int64_t)w * h > img::kMaxPixels) return IMG_NO_MEMORY;
    WICPixelFormatGUID pf;
    if (FAILED(fr->GetPixelFormat(&pf))) return IMG_BAD_DATA;
    // Stays 0 for formats that are not indexed, which sends them to the 32-bit conversion at the
    // end.
    int ibpp = 0;
    if (pf == GUID_WICPixelFormat1bppIndexed || pf == GUID_WICPixelFormatBlackWhite)
        ibpp = 1;
    else if (pf == GUID_WICPixelFormat4bppIndexed)
        ibpp = 4;
    else if (pf == GUID_WICPixelFormat8bppIndexed || pf == GUID_WICPixelFormat8bppGray)
        ibpp = 8;
    Frame f;
    if (ibpp) {
        std::vector<RGBQUAD> pal;
        if (pf == GUID_WICPixelFormat8bppGray) {
            f.palette.clear();
        } else if (pf == GUID_WICPixelFormatBlackWhite) {
            // This format has no palette of its own to read: bit 0 is black and bit 1 is white.
            pal = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        } else if (!ReadPalette(fr, fr, dec, pal)) {
            return IMG_BAD_DATA;
        }
        // An indexed picture whose table carries alpha (a PNG with tRNS) goes
        // the true-colour way so its transparency survives; GIFs keep indexes.
        orv::ComPtr<IWICPalette> p;
        BOOL hasAlpha = FALSE;
        // keepIndexed is set for GIFs, whose transparent colour is reported as an index in
        // GIF_GCE_TRANSIDX and would mean nothing after a conversion to true colour. Grey and
        // black-and-white formats have no table that could carry alpha.
        if (!keepIndexed && pf != GUID_WICPixelFormat8bppGray && pf != GUID_WICPixelFormatBlackWhite &&
            SUCCEEDED(g_wic->CreatePalette(p.GetAddressOf()))) {
            if (SUCCEEDED(fr->CopyPalette(p.Get()))) p->HasAlpha(&hasAlpha);
        }
        if (!hasAlpha) {
            if (!img::Allocate(f, (int)w, (int)h, ibpp)) return IMG_NO_MEMORY;
            if (pf == GUID_WICPixelFormat8bppGray)
                img::GreyPalette(f, 256);
            else
                f.palette = pal;
            // WIC is asked to use the frame's own row length, so that each row can be copied
            // whole, padding included.
            const UINT stride = (UINT)f.Stride();
            std::vector<uint8_t> top((size_t)stride * h);
            if (FAILED(fr->CopyPixels(nullptr, stride, (UINT)top.size(), top.data()))) return IMG_BAD_DATA;
            // WIC delivers the top row first, while the frame is bottom-up; Row finds the place of
            // picture row y, so a single copy of the whole buffer would turn the picture upside
            // down.
            for (UINT y = 0; y < h; ++y) memcpy(f.Row((int)y), top.data() + (size_t)y * stride, stride);
            out = std::move(f);
            return IMG_OK;
        }
    }
    std::vector<uint8_t> top;
    {
        orv::ComPtr<IWICFormatConverter> conv;
        if (FAILED(g_wic->CreateFormatConverter(conv.GetAddressOf()))) return IMG_NO_MEMORY;
        HRESULT hr = conv->Initialize(fr, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom);
        if (SUCCEEDED(hr)) {
            top.resize((size_t)w * 4 * h);
            hr = conv->CopyPixels(nullptr, w * 4, (UINT)top.size(), top.data());
        }
        if (FAILED(hr)) return IMG_BAD_DATA;
    }
    bool alpha = false;
    // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on. The scan stops at the
    // first value other than 255, and a picture that is opaque throughout is stored in 24 bits.
    for (size_t i = 3; i < top.size() && !alpha; i += 4) alpha = top[i] != 255;
    if (!img::Allocate(f, (int)w, (int)h, alpha ? 32 : 24)) return IMG_NO_MEMORY;
    f.alpha = alpha;
    for (UINT y = 0; y < h; ++y) {
        const uint8_t* s = top.data() + (size_t)y * w * 4;
        // Without alpha the first three bytes of each 4-byte pixel are kept: pixel 2 moves from
        // offset 8 to offset 6 in its row.
        uint8_t* d = f.Row((int)y);
        if (alpha)
            memcpy(d, s, (size_t)w * 4);
        else
            for (UINT x = 0; x < w; ++x) memcpy(d + 3 * x, s + 4 * x, 3);
    }
    if (alpha) f.options["ALPHA"] = {1};
    out = std::move(f);
    return IMG_OK;
}

int DecodeRaster(const std::vector<uint8_t>& data, Image& im) {
    if (!g_wic) return IMG_FILE_ERROR;
    orv::ComPtr<IWICStream> st;
    if (FAILED(g_wic->CreateStream(st.GetAddressOf()))) return IMG_NO_MEMORY;
    orv::ComPtr<IWICBitmapDecoder> dec;
    // The stream reads straight from this memory and makes no copy, so data must outlive the
    // stream and the decoder; both are released when this function returns.
    HRESULT hr = st->InitializeFromMemory(const_cast<BYTE*>(data.data()), (DWORD)data.size());
    if (SUCCEEDED(hr))
        hr = g_wic->CreateDecoderFromStream(st.Get(), nullptr, WICDecodeMetadataCacheOnDemand, dec.GetAddressOf());
    // No decoder for the content means an unknown format; other failures count as damaged data.
    if (FAILED(hr)) return hr == WINCODEC_ERR_COMPONENTNOTFOUND ? IMG_BAD_FORMAT : IMG_BAD_DATA;
    GUID container = {};
    dec->GetContainerFormat(&container);
    const bool gif = container == GUID_ContainerFormatGif;
    const char* ext = gif                                     ? "GIF"
                      : container == GUID_ContainerFormatPng  ? "PNG"
                      : container == GUID_ContainerFormatJpeg ? "JPG"
                      : container == GUID_ContainerFormatBmp  ? "BMP"
                      : container == GUID_ContainerFormatTiff ? "TIF"
                                                              : "";
    PutText(im.options, "EXTENSION", ext);
    UINT count = 0;
    int status = IMG_OK;
    if (FAILED(dec->GetFrameCount(&count)) || !count) return IMG_BAD_DATA;
    // The global palette is asked for only once a frame exists: a GIF decoder
    // may reach into its first frame for it.
    orv::ComPtr<IWICMetadataQueryReader> gq;
    if (gif && SUCCEEDED(dec->GetMetadataQueryReader(gq.GetAddressOf()))) {
        // The two screen size options are set only when the file yields the value, so a missing
        // option tells the caller that it is unknown.
        unsigned v = 0;
        if (QueryUInt(gq.Get(), L"/logscrdesc/Width", v)) PutU16(im.options, "GIF_SD_WIDTH", v);
        if (QueryUInt(gq.Get(), L"/logscrdesc/Height", v)) PutU16(im.options, "GIF_SD_HEIGHT", v);
        unsigned flag = 0, index = 0;
        std::vector<RGBQUAD> global;
        // The order of the tests matters: the background index refers to the global colour table,
        // so it is read only if that table exists and used only if it lies inside the palette.
        if (QueryUInt(gq.Get(), L"/logscrdesc/GlobalColorTableFlag", flag) && flag &&
            QueryUInt(gq.Get(), L"/logscrdesc/BackgroundColorIndex", index) &&
            ReadPalette(nullptr, nullptr, dec.Get(), global) && index < global.size())
            PutU32(im.options, "GIF_BGCOLOR", RGB(global[index].rgbRed, global[index].rgbGreen, global[index].rgbBlue));
        gq.Reset();
    }
    // Pages from 10000 on are left out without an error.
    for (UINT i = 0; i < count && i < 10000 && status == IMG_OK; ++i) {
        orv::ComPtr<IWICBitmapFrameDecode> fr;
        if (FAILED(dec->GetFrame(i, fr.GetAddressOf()))) {
            status = IMG_BAD_DATA;
            break;
        }
        Frame f;
        status = DecodeFrame(dec.Get(), fr.Get(), gif, f);
        orv::ComPtr<IWICMetadataQueryReader> q;
        if (status == IMG_OK && gif && SUCCEEDED(fr->GetMetadataQueryReader(q.GetAddressOf()))) {
            unsigned v = 0, trans = 0;
            // A GIF frame may cover just part of the screen, so its offset is given for each page.
            // The fallback to 0 is explicit because v may still hold the value of an earlier
            // query.
            PutU16(f.options, "GIF_ID_LEFT", QueryUInt(q.Get(), L"/imgdesc/Left", v) ? v : 0);
            PutU16(f.options, "GIF_ID_TOP", QueryUInt(q.Get(), L"/imgdesc/Top", v) ? v : 0);
            // Only a frame that has a transparent colour names the options.
            if (QueryUInt(q.Get(), L"/grctlext/TransparencyFlag", trans) && trans &&
                QueryUInt(q.Get(), L"/grctlext/TransparentColorIndex", v)) {
                f.options["GIF_GCE_TRANS"] = {1};
                f.options["GIF_GCE_TRANSIDX"] = {(uint8_t)v};
            }
        }
        // Later frames that fail to decode leave the good ones usable.
        if (status != IMG_OK && !im.pages.empty()) {
            status = IMG_OK;
            break;
        }
        if (status == IMG_OK) im.pages.push_back(std::move(f));
    }
    // IMG_OK here implies at least one page, because the first frame was either stored or ended
    // the loop with an error. RefreshInfo relies on that.
    return status;
}

int LoadVector(const std::vector<uint8_t>& d, Image& im) {
    orv::UniqueEnhMetaFile emf;
    int w = 0, h = 0;
    orv::RecordReader r(d.data(), d.size());
    // The length is tested first, so the byte comparisons stay inside the data. Whatever fails
    // this test is tried as a placeable metafile.
    if (d.size() >= 88 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && memcmp(&d[40], " EMF", 4) == 0) {
        // The head of the enhanced metafile: bounds and frame, then its size.
        int32_t bounds[4], frame[4];
        uint32_t bytes = 0;
        // The flag turns false at the first read that fails and skips the rest, so one test after
        // both loops covers all eight values.
        bool read = r.Seek(8);
        for (int32_t& v : bounds) read = read && r.I32(&v);
        for (int32_t& v : frame) read = read && r.I32(&v);
        if (!read || !r.Seek(48) || !r.U32(&bytes)) return IMG_BAD_DATA;
        // A header that claims more bytes than the file has belongs to a truncated file.
        if (bytes > d.size()) return IMG_BAD_DATA;
        emf.reset(SetEnhMetaFileBits((UINT)d.size(), d.data()));
        if (!emf) return IMG_BAD_DATA;
        // Size at 96 dots per inch from the frame (hundredths of a millimetre).
        w = (int)(((int64_t)frame[2] - frame[0]) * 96 / 2540);
        // A frame 2540 units high is one inch and gives 96 pixels. Subtracting in 64 bits keeps
        // corners far apart from overflowing.
        h = (int)(((int64_t)frame[3] - frame[1]) * 96 / 2540);
        if (w <= 0 || h <= 0) {
            // An empty frame gives no physical size, so the bounds in device units are used; they
            // include their last pixel, hence the + 1.
            w = bounds[2] - bounds[0] + 1;
            h = bounds[3] - bounds[1] + 1;
        }
        PutText(im.options, "EXTENSION", "EMF");
    } else {
        // Placeable metafile: 22-byte head, then a Windows metafile.
        if (d.size() < 22 + 18) return IMG_BAD_DATA;
        int16_t l, t, rt, b;
        uint16_t inch;
        if (!r.Seek(6) || !r.I16(&l) || !r.I16(&t) || !r.I16(&rt) || !r.I16(&b) || !r.U16(&inch)) return IMG_BAD_DATA;
        // The units per inch are a divisor below and must not be 0; boxes that are empty or
        // reversed have no size to work with.
        if (!inch || rt <= l || b <= t) return IMG_BAD_DATA;
        // GDI wants the extent in hundredths of a millimetre: 1440 units at 1440 per inch give
        // 2540, and 96 pixels below. The 16-bit coordinates keep these products within an int.
        METAFILEPICT mp = {MM_ANISOTROPIC, (rt - l) * 2540 / inch, (b - t) * 2540 / inch, nullptr};
        // GDI knows only the standard metafile, so the 22-byte head is left off and its size is
        // passed in mp instead.
        emf.reset(SetWinMetaFileBits((UINT)(d.size() - 22), d.data() + 22, nullptr, &mp));
        if (!emf) return IMG_BAD_DATA;
        w = (rt - l) * 96 / inch;
        h = (b - t) * 96 / inch;
        PutText(im.options, "EXTENSION", "WMF");
    }
    // Rounding down can reach 0: 10 units at 1440 per inch give 10 * 96 / 1440 = 0.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // The limit is stricter than for raster files, as Raster will later allocate a 24-bit bitmap
    // of this size from what may be a tiny file.
    if (w > 8000 || h > 8000 || (int64_t)w * h > img::kMaxPixels / 4) return IMG_BAD_DATA;
    im.vector = std::move(emf);
    im.vectorW = w;
    im.vectorH = h;
    return IMG_OK;
}

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>& out, int& status) {
    orv::UniqueFile f(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) {
        status = IMG_FILE_ERROR;
        return false;
    }
    LARGE_INTEGER sz;
    // Empty files are refused, and the cap of 256 MB keeps the size within the DWORD that ReadFile
    // takes.
    bool ok = GetFileSizeEx(f.get(), &sz) && sz.QuadPart > 0 && sz.QuadPart < (256LL << 20);
    if (ok) {
        out.resize((size_t)sz.QuadPart);
        DWORD got = 0;
        ok = ReadFile(f.get(), out.data(), (DWORD)out.size(), &got, nullptr) && got == out.size();
    }
    status = ok ? IMG_OK : (sz.QuadPart == 0 ? IMG_BAD_DATA : IMG_FILE_ERROR);
    return ok;
}

// Right and bottom are inclusive: the whole of a 100 by 50 picture is {0, 0, 99, 49}, and left
// equal to right is one column. A rectangle that reaches outside is refused, not clipped.
bool ValidRect(const RECT* r, int w, int h, RECT& out) {
    if (!r) {
        out = RECT{0, 0, w - 1, h - 1};
        return true;
    }
    out = *r;
    return out.left >= 0 && out.top >= 0 && out.left <= out.right && out.top <= out.bottom && out.right < w &&
           out.bottom < h;
}

}  // namespace

extern "C" {

int IMGAPI ImgInit(void) {
    if (!g_wic) {
        // COM stays started from ImgInit to ImgShutdown on the caller's thread;
        // never from the loader's thread when the library is unloaded.
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // CoInitializeEx also succeeds when COM was already started on this thread, and each
        // success needs its CoUninitialize. A thread that runs in the other COM mode gives a
        // failure, which must not be balanced.
        g_comStarted = SUCCEEDED(hr);
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(g_wic.ReleaseAndGetAddressOf()))))
            g_wic = nullptr;
    }
    Ok();
    return 1;  // without WIC only vector files and DIBs can be read
}

int IMGAPI ImgShutdown(void) {
    {
        orv::LockGuard g(g_lock);
        // Destroys all images that are still open, so their handles and the pointers from
        // ImgGetInfo end here.
        g_slots.clear();
    }
    // The factory must be released while COM is still running, hence before CoUninitialize.
    g_wic.Reset();
    if (g_comStarted) {
        CoUninitialize();
        g_comStarted = false;
    }
    Ok();
    return 1;
}

// Each thread sees the outcome of its own last call that recorded a status; reading it does not
// reset it.
int IMGAPI ImgGetStatus(void) { return g_status.Get().value; }

HIMG IMGAPI ImgOpenSolo(const wchar_t* path, const wchar_t* options) {
    (void)options;
    if (!path || !*path) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    std::vector<uint8_t> data;
    int status;
    if (!ReadWholeFile(path, data, status)) return FailWith<HIMG>(status, 0);
    auto im = std::make_unique<Image>();
    // The content decides, not the file's extension. What carries neither metafile mark goes to
    // WIC, which tests the content again.
    bool emf = data.size() >= 44 && memcmp(&data[40], " EMF", 4) == 0;
    bool wmf = data.size() >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
    status = (emf || wmf) ? LoadVector(data, *im) : DecodeRaster(data, *im);
    if (status != IMG_OK) return FailWith<HIMG>(status, 0);
    RefreshInfo(*im);
    HIMG h = Register(std::move(im));
    if (!h) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    Ok();
    return h;
}

HGLOBAL IMGAPI ImgGetExt(void) {
    static const char list[] =
        "All pictures\0*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.gif;*.tif;*.tiff;*.emf;*.wmf\0"
        "Windows bitmaps (*.bmp, *.dib)\0*.bmp;*.dib\0"
        "PNG pictures (*.png)\0*.png\0"
        "JPEG pictures (*.jpg, *.jpeg)\0*.jpg;*.jpeg;*.jpe\0"
        "GIF pictures (*.gif)\0*.gif\0"
        "TIFF pictures (*.tif, *.tiff)\0*.tif;*.tiff\0"
        "Metafiles (*.emf, *.wmf)\0*.emf;*.wmf\0"
        "\0";
    // The list is pairs of description and pattern, closed by an extra zero, as the Windows file
    // dialogs expect. sizeof counts the zeros inside, where strlen would stop after the first
    // description. The caller has to free the block.
    orv::UniqueGlobal g = ToGlobal(list, sizeof list);
    if (!g) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    Ok();
    return g.release();
}

int IMGAPI ImgClose(HIMG h) {
    // Declared outside the locked block so that the image, which may be large, is destroyed after
    // the lock is released.
    std::unique_ptr<Image> doomed;
    {
        orv::LockGuard g(g_lock);
        size_t i = h & 0xFFFF;
        if (!i || i > g_slots.size() || !g_slots[i - 1].image || g_slots[i - 1].generation != (h >> 16))
            return Fail(IMG_BAD_HANDLE);
        // The slot is left empty with its generation unchanged, so closing the same handle twice
        // reports IMG_BAD_HANDLE, even after the slot has been taken again.
        doomed = std::move(g_slots[i - 1].image);
    }
    Ok();
    return 1;
}

const BITMAPINFOHEADER* IMGAPI ImgGetInfo(HIMG h, DWORD* flags) {
    Image* im = Find(h);
    if (!im) return FailWith<const BITMAPINFOHEADER*>(IMG_BAD_HANDLE, nullptr);
    if (flags) {
        DWORD f = im->vector ? IMGF_VECTOR : 0;
        // The page test is for vector images that have not been rasterised yet.
        if (!im->pages.empty() && im->pages[im->current].alpha) f |= IMGF_ALPHA;
        *flags = f;
    }
    // The current page may have changed in the meantime, so the header is rebuilt on each call. A
    // pointer from an earlier call shows the new contents too.
    RefreshInfo(*im);
    Ok();
    return &im->info;
}

HIMG IMGAPI ImgCopy(HIMG h, int width, int height, const RECT* source, DWORD mode) {
    Image* im = Find(h);
    if (!im) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    RECT r;
    // The source rectangle is in pixels of the current page; for a vector image that is its size
    // at 96 dots per inch.
    if (!ValidRect(source, f->width, f->height, r) || width < 1 || height < 1) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    Frame out;
    if (!img::CopyScaled(*f, r, width, height, (mode & IMG_COPY_RESAMPLE) != 0, out))
        return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    return NewImage(std::move(out));
}

int IMGAPI ImgDrawImage(HIMG h, HDC dc, const RECT* dest, const RECT* source) {
    Image* im = Find(h);
    if (!im || !dc || !dest) return Fail(IMG_BAD_HANDLE);
    // The destination includes its right and bottom edges: left 10 and right 19 are 10 pixels.
    const int dw = dest->right - dest->left + 1, dh = dest->bottom - dest->top + 1;
    if (dw < 1 || dh < 1) return Fail(IMG_BAD_HANDLE);
    // A vector image drawn whole is played, so its lines stay sharp at any size.
    bool whole = !source || (source->left <= 0 && source->top <= 0 && source->right >= im->vectorW - 1 &&
                             source->bottom >= im->vectorH - 1);
    if (im->vector && whole) {
        // GDI rectangles exclude their right and bottom edges, so both grow by one.
        RECT r = {dest->left, dest->top, dest->right + 1, dest->bottom + 1};
        if (!PlayEnhMetaFile(dc, im->vector.get(), &r)) return Fail(IMG_UNSUPPORTED);
        Ok();
        return 1;
    }
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    RECT s;
    if (!ValidRect(source, f->width, f->height, s)) return Fail(IMG_BAD_HANDLE);
    std::vector<uint8_t> head = img::DibHead(*f);
    // When shrinking, this mode drops rows and columns instead of combining their bits as the
    // default mode does. The DC is the caller's, so the old mode is put back before the result is
    // examined.
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    // Bottom-up rows: the source's y counts from the picture's last row.
    int sh = s.bottom - s.top + 1;
    // With a height of 100 and a source bottom of 29, the source y is 100 - 1 - 29 = 70.
    int n = StretchDIBits(dc, dest->left, dest->top, dw, dh, s.left, f->height - 1 - s.bottom, s.right - s.left + 1, sh,
                          f->bits.data(), (BITMAPINFO*)head.data(), DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    if (n == 0 || n == (int)GDI_ERROR) return Fail(IMG_UNSUPPORTED);
    Ok();
    return 1;
}

HIMG IMGAPI ImgFromDIB(HGLOBAL dib) {
    SIZE_T size = dib ? GlobalSize(dib) : 0;
    // This test comes before ownership is taken; from the next statement on the block is freed on
    // every path, including failures.
    if (!size) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    orv::UniqueGlobal owned(dib);  // the library owns the block once it was handed over
    Frame f;
    {
        // The inner block unlocks the memory before owned frees it. ParseDib is given the block's
        // size as the limit of what it may read.
        orv::GlobalLockGuard<const uint8_t> p(dib);
        if (!p) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
        if (!img::ParseDib(p.get(), size, f)) return FailWith<HIMG>(IMG_BAD_DATA, 0);
    }
    return NewImage(std::move(f));
}

HGLOBAL IMGAPI ImgGetDIB(HIMG h, int, int) {
    Image* im = Find(h);
    if (!im) return FailWith<HGLOBAL>(IMG_BAD_HANDLE, nullptr);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    // The result is a copy that the caller owns; later changes to the image do not reach it.
    orv::UniqueGlobal g = ToGlobal(img::BuildDib(*f));
    if (!g) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    Ok();
    return g.release();
}

HBITMAP IMGAPI ImgGetDDB(HIMG h, HDC dc) {
    Image* im = Find(h);
    if (!im) return FailWith<HBITMAP>(IMG_BAD_HANDLE, nullptr);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HBITMAP>(IMG_NO_MEMORY, nullptr);
    const std::vector<uint8_t> head = img::DibHead(*f);
    const BITMAPINFO* bi = (const BITMAPINFO*)head.data();
    const void* bits = f->bits.data();
    orv::UniqueBitmap bm;
    {
        // The screen DC decides the colour format of the bitmap, and it also serves the transfer
        // when the caller passes no DC.
        orv::WindowDC screen(nullptr);
        if (f->bpp == 1)
            bm.reset(CreateBitmap(f->width, f->height, 1, 1, nullptr));  // monochrome stays monochrome
        else
            bm.reset(CreateCompatibleBitmap(screen.get(), f->width, f->height));
        // SetDIBits returns the number of rows it has set; fewer than all counts as failure, and
        // bm then frees the bitmap.
        if (!bm || SetDIBits(dc ? dc : screen.get(), bm.get(), 0, f->height, bits, bi, DIB_RGB_COLORS) != f->height)
            return FailWith<HBITMAP>(IMG_NO_MEMORY, nullptr);
    }
    Ok();
    return bm.release();
}

HIMG IMGAPI ImgFromDIBSection(HBITMAP section) {
    DIBSECTION ds;
    // GetObject fills the whole DIBSECTION only for a DIB section. For an ordinary bitmap it
    // returns the smaller size of a BITMAP, which is refused here.
    if (!section || GetObjectW(section, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits)
        return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    const BITMAPINFOHEADER& bh = ds.dsBmih;
    std::vector<RGBQUAD> pal;
    if (bh.biBitCount <= 8) {
        orv::UniqueDC dc(CreateCompatibleDC(nullptr));
        // A section's colour table can be read only through a DC that it is selected into.
        orv::SelectGuard selected(dc.get(), section);
        pal.resize(1u << bh.biBitCount);
        UINT n = GetDIBColorTable(dc.get(), 0, (UINT)pal.size(), pal.data());
        // Cut to the number of colours delivered, as the same count goes into biClrUsed and fixes
        // where the pixels start.
        pal.resize(n);
    }
    // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units, so
    // 32 bytes.
    size_t stride = (((size_t)ds.dsBm.bmWidth * bh.biBitCount + 31) / 32) * 4;
    size_t bitsSize = stride * (size_t)ds.dsBm.bmHeight;
    // Header, colour table and pixels are laid out one after the other as a packed DIB, the form
    // that ParseDib reads.
    std::vector<uint8_t> dib(sizeof bh + 4 * pal.size() + bitsSize);
    BITMAPINFOHEADER h2 = bh;
    h2.biSize = sizeof h2;
    h2.biClrUsed = (DWORD)pal.size();
    h2.biCompression = bh.biCompression == BI_BITFIELDS ? BI_RGB : bh.biCompression;
    if (bh.biCompression == BI_BITFIELDS || bh.biBitCount == 16) return FailWith<HIMG>(IMG_UNSUPPORTED, 0);
    memcpy(dib.data(), &h2, sizeof h2);
    if (!pal.empty()) memcpy(dib.data() + sizeof h2, pal.data(), 4 * pal.size());
    // Drawing into the section that GDI still holds back must be finished before its memory is
    // read.
    GdiFlush();
    memcpy(dib.data() + sizeof h2 + 4 * pal.size(), ds.dsBm.bmBits, bitsSize);
    Frame f;
    // A negative height in the section's header means top-down rows.
    if (!img::ParseDib(dib.data(), dib.size(), f)) return FailWith<HIMG>(IMG_BAD_DATA, 0);
    return NewImage(std::move(f));
}

HIMG IMGAPI ImgRotate(HIMG h, int angle, DWORD) {
    Image* im = Find(h);
    if (!im) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    // Angles are in hundredths of a degree. The remainder keeps the sign of the angle, so a full
    // turn is added: -9000 becomes 27000, which is three quarter turns.
    int a = ((angle % 36000) + 36000) % 36000;
    if (a % 9000) return FailWith<HIMG>(IMG_UNSUPPORTED, 0);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    Frame out;
    if (!img::Rotate(*f, a / 9000, out)) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    return NewImage(std::move(out));
}

HIMG IMGAPI ImgReduceColors(HIMG h, int colors, DWORD mode) {
    Image* im = Find(h);
    if (!im) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    Frame out;
    // Only two targets exist: 256 gives 8-bit grey, not a palette of 256 colours, and 2 gives
    // monochrome. The mode matters just for the second.
    if (colors == 256) {
        img::ToGrey8(*f, out);
    } else if (colors == 2) {
        if (!img::ToMono(*f, (int)mode, out)) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    } else {
        return FailWith<HIMG>(IMG_UNSUPPORTED, 0);
    }
    return NewImage(std::move(out));
}

int IMGAPI ImgGamma(HIMG h, int tenths) {
    Image* im = Find(h);
    if (!im || tenths < 1 || tenths > 100) return Fail(IMG_BAD_HANDLE);
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    // Works on the current page in place and makes no new handle, unlike ImgRotate and
    // ImgReduceColors.
    img::Gamma(*f, tenths);
    Ok();
    return 1;
}

int IMGAPI ImgToClipboard(HIMG h) {
    Image* im = Find(h);
    if (!im) return Fail(IMG_BAD_HANDLE);
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    // The block is built before the clipboard is opened, so other programs are kept from it only
    // briefly.
    orv::UniqueGlobal g = ToGlobal(img::BuildDib(*f));
    if (!g) return Fail(IMG_NO_MEMORY);
    bool open = false;
    // Another program may have the clipboard open for a moment, so up to 20 attempts are made, 10
    // ms apart, about 0.2 seconds in all.
    for (int i = 0; i < 20 && !(open = OpenClipboard(nullptr)); ++i) Sleep(10);
    if (!open) return Fail(IMG_NO_CLIPBOARD);
    EmptyClipboard();
    bool ok = SetClipboardData(CF_DIB, g.get()) != nullptr;
    // Released only after success; if the clipboard refused the block, g still owns it and frees
    // it.
    if (ok) g.release();  // the clipboard owns it now
    CloseClipboard();
    if (!ok) return Fail(IMG_NO_CLIPBOARD);
    Ok();
    return 1;
}

HIMG IMGAPI ImgFromClipboard(void) {
    bool open = false;
    for (int i = 0; i < 20 && !(open = OpenClipboard(nullptr)); ++i) Sleep(10);
    if (!open) return FailWith<HIMG>(IMG_NO_CLIPBOARD, 0);
    orv::UniqueGlobal copy;
    // The handle belongs to the clipboard and must not be freed or kept after closing. ImgFromDIB
    // takes over what it is given, so it has to receive a copy.
    HANDLE data = IsClipboardFormatAvailable(CF_DIB) ? GetClipboardData(CF_DIB) : nullptr;
    if (data) {
        orv::GlobalLockGuard<> p(data);
        if (p.size()) copy = ToGlobal(p.get(), p.size());
    }
    CloseClipboard();
    if (!copy) return FailWith<HIMG>(IMG_NO_CLIPBOARD, 0);
    HIMG h = ImgFromDIB(copy.release());
    // Replaces the more precise status left by ImgFromDIB, so callers see a single code for a
    // clipboard without a usable picture.
    if (!h) g_status.Get().value = IMG_NO_CLIPBOARD;
    return h;
}

int IMGAPI ImgPageCount(HIMG h, int* count) {
    Image* im = Find(h);
    if (!im || !count) return Fail(IMG_BAD_HANDLE);
    *count = im->vector ? 1 : (int)im->pages.size();
    Ok();
    return 1;
}

int IMGAPI ImgGetPage(HIMG h, int* page) {
    Image* im = Find(h);
    if (!im || !page) return Fail(IMG_BAD_HANDLE);
    *page = im->current;
    Ok();
    return 1;
}

int IMGAPI ImgSetPage(HIMG h, int page) {
    Image* im = Find(h);
    if (!im) return Fail(IMG_BAD_HANDLE);
    // A vector image counts as one page even before Raster has drawn it, when its page list is
    // still empty.
    int n = im->vector ? 1 : (int)im->pages.size();
    if (page < 0 || page >= n) return Fail(IMG_BAD_HANDLE);
    // Page 0 is the only one a vector image accepts, and its current already is 0.
    if (!im->vector) im->current = page;
    RefreshInfo(*im);
    Ok();
    return 1;
}

// An option of the current page hides one of the same name on the whole image, so the answer can
// change with ImgSetPage. The pointer leads into the image and is for immediate use.
static const std::vector<uint8_t>* FindOption(Image& im, const char* name) {
    if (!im.pages.empty()) {
        auto& fo = im.pages[im.current].options;
        auto it = fo.find(name);
        if (it != fo.end()) return &it->second;
    }
    auto it = im.options.find(name);
    return it == im.options.end() ? nullptr : &it->second;
}

int IMGAPI ImgOptionNames(HIMG h, char* buffer, DWORD* size) {
    Image* im = Find(h);
    if (!im || !size) return Fail(IMG_BAD_HANDLE);
    // Names separated by ';' and terminated: the current page's, then the image's.
    std::string text;
    auto add = [&](const std::map<std::string, std::vector<uint8_t>>& m) {
        for (auto& kv : m) {
            if (!text.empty()) text += ';';
            text += kv.first;
        }
    };
    // The maps are sorted by name. A GIF page without transparency gives "GIF_ID_LEFT;GIF_ID_TOP",
    // followed by the image's own names, starting with "EXTENSION".
    if (!im->pages.empty()) add(im->pages[im->current].options);
    add(im->options);
    DWORD need = (DWORD)text.size() + 1;
    Ok();
    // Callers ask twice: first without a buffer to learn the size, then with one. The first call
    // leaves the status at IMG_OK and is told apart by its result.
    if (!buffer) {
        *size = need;
        return IMG_SIZE_ONLY;
    }
    // A buffer that is too small is left untouched; the size needed is stored before the call
    // fails, so the caller can try again.
    if (*size < need) {
        *size = need;
        return Fail(IMG_BAD_HANDLE);
    }
    memcpy(buffer, text.c_str(), need);
    *size = need;
    return 1;
}

int IMGAPI ImgOptionValue(HIMG h, const char* name, void* buffer, DWORD* type, DWORD* size) {
    Image* im = Find(h);
    if (!im || !name || !size) return Fail(IMG_BAD_HANDLE);
    const std::vector<uint8_t>* v = FindOption(*im, name);
    if (!v) return Fail(IMG_NO_OPTION);
    if (type) *type = IMG_OPT_BYTES;
    // The size is that of the stored bytes, with nothing added; text values already include their
    // terminator.
    DWORD need = (DWORD)v->size();
    Ok();
    if (!buffer) {
        *size = need;
        return IMG_SIZE_ONLY;
    }
    if (*size < need) {
        *size = need;
        return Fail(IMG_BAD_HANDLE);
    }
    memcpy(buffer, v->data(), need);
    *size = need;
    return 1;
}

int IMGAPI ImgMergeImage(HIMG dest, HIMG source, DWORD mode, int opacity, int x, int y, ULONG_PTR trans) {
    Image* d = Find(dest);
    Image* s = Find(source);
    if (!d || !s) return Fail(IMG_BAD_HANDLE);
    Frame* df = Raster(*d);
    Frame* sf = Raster(*s);
    if (!df || !sf) return Fail(IMG_NO_MEMORY);
    const uint8_t* set = nullptr;
    size_t setCount = 0;
    // The last argument has two meanings: with this flag it is a pointer to a list of indexes,
    // without it a plain value that is handed on as 32 bits.
    if (mode & IMG_MERGE_TRANS_SET) {
        // The TRANSPARENCY_IDX_ARRAY value: a count byte, then the indexes.
        set = (const uint8_t*)trans;
        if (!set) return Fail(IMG_BAD_HANDLE);
        setCount = set[0];
        ++set;
    }
    // If both handles name the same image, both Raster calls return the same page. The source is
    // copied first, so that the merge does not read pixels it has already overwritten.
    if (df == sf) {
        Frame copy = *sf;
        if (!img::Merge(*df, copy, mode, opacity, x, y, (uint32_t)trans, set, setCount)) return Fail(IMG_UNSUPPORTED);
    } else if (!img::Merge(*df, *sf, mode, opacity, x, y, (uint32_t)trans, set, setCount)) {
        return Fail(IMG_UNSUPPORTED);
    }
    Ok();
    return 1;
}

int IMGAPI ImgRect(HIMG h, const RECT* rect, COLORREF color) {
    Image* im = Find(h);
    if (!im) return Fail(IMG_BAD_HANDLE);
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    // Without a rectangle the whole page is filled; the edges are inclusive, so the last column is
    // width - 1.
    RECT r = rect ? *rect : RECT{0, 0, f->width - 1, f->height - 1};
    img::FillRect(*f, r, color);
    Ok();
    return 1;
}

}  // extern "C"
