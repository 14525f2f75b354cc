// IMGMAN81.DLL entries: image handles, status, files through Windows Imaging
// Component, vector images through GDI metafiles, DIBs, DDBs and the clipboard.
#define IMGMAN_BUILD
#include "imgman.h"
#include "ImgPixels.h"
#include <wincodec.h>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>

using img::Frame;

namespace {

struct Image {
    std::vector<Frame> pages;  // raster pages (frames); one for still images
    int current = 0;
    std::map<std::string, std::vector<uint8_t>> options;  // options of the whole image
    HENHMETAFILE vector = nullptr;                        // vector images: drawn, rasterised on demand
    int vectorW = 0, vectorH = 0;
    BITMAPINFOHEADER info = {};  // what ImgGetInfo hands out
    ~Image() {
        if (vector) DeleteEnhMetaFile(vector);
    }
};

struct Slot {
    std::unique_ptr<Image> image;
    uint16_t generation = 0;
};

std::mutex g_lock;
std::vector<Slot> g_slots;
thread_local int t_status = IMG_OK;
IWICImagingFactory* g_wic = nullptr;
bool g_comStarted = false;

int Fail(int status) {
    t_status = status;
    return 0;
}
template <class T>
T FailWith(int status, T value) {
    t_status = status;
    return value;
}
void Ok() { t_status = IMG_OK; }

// Handle: slot number + 1 in the low 16 bits, the slot's generation above, so a
// closed handle never names the image that later takes its slot.
HIMG Register(std::unique_ptr<Image> image) {
    std::lock_guard<std::mutex> g(g_lock);
    size_t i = 0;
    while (i < g_slots.size() && g_slots[i].image) ++i;
    if (i >= 0xFFFF) return 0;
    if (i == g_slots.size()) g_slots.emplace_back();
    Slot& s = g_slots[i];
    s.generation = (uint16_t)((s.generation + 1) & 0x7FFF);
    if (!s.generation) s.generation = 1;
    s.image = std::move(image);
    return (HIMG)s.generation << 16 | (HIMG)(i + 1);
}

Image* Find(HIMG h) {
    std::lock_guard<std::mutex> g(g_lock);
    size_t i = (h & 0xFFFF);
    if (!i || i > g_slots.size()) return nullptr;
    Slot& s = g_slots[i - 1];
    if (!s.image || s.generation != (h >> 16)) return nullptr;
    return s.image.get();
}

void RefreshInfo(Image& im) {
    BITMAPINFOHEADER& b = im.info;
    b = {};
    b.biSize = sizeof b;
    b.biPlanes = 1;
    b.biCompression = BI_RGB;
    if (im.vector) {
        b.biWidth = im.vectorW;
        b.biHeight = im.vectorH;
        b.biBitCount = 24;
        return;
    }
    const Frame& f = im.pages[im.current];
    b.biWidth = f.width;
    b.biHeight = f.height;
    b.biBitCount = (WORD)f.bpp;
    b.biSizeImage = (DWORD)f.bits.size();
    b.biClrUsed = f.bpp <= 8 ? (DWORD)f.palette.size() : 0;
}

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
    if (!im.pages.empty()) return &im.pages[im.current];
    if (!im.vector) return nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = im.vectorW;
    bi.bmiHeader.biHeight = im.vectorH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bm);
    RECT r = {0, 0, im.vectorW, im.vectorH};
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    PlayEnhMetaFile(dc, im.vector, &r);
    GdiFlush();
    Frame f;
    bool ok = img::Allocate(f, im.vectorW, im.vectorH, 24);
    if (ok) memcpy(f.bits.data(), bits, f.bits.size());
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    if (!ok) return nullptr;
    im.pages.push_back(std::move(f));
    im.current = 0;
    return &im.pages[0];
}

HGLOBAL ToGlobal(const std::vector<uint8_t>& data) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!g) return nullptr;
    void* p = GlobalLock(g);
    memcpy(p, data.data(), data.size());
    GlobalUnlock(g);
    return g;
}

// ---- files -----------------------------------------------------------------

void PutU16(std::map<std::string, std::vector<uint8_t>>& o, const char* name, unsigned v) {
    o[name] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)};
}
void PutU32(std::map<std::string, std::vector<uint8_t>>& o, const char* name, uint32_t v) {
    o[name] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}
void PutText(std::map<std::string, std::vector<uint8_t>>& o, const char* name, const char* text) {
    o[name].assign(text, text + strlen(text) + 1);
}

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
    PropVariantClear(&v);
    return ok;
}

bool ReadPalette(IWICBitmapSource* src, IWICBitmapFrameDecode* frame, IWICBitmapDecoder* dec,
                 std::vector<RGBQUAD>& out) {
    IWICPalette* pal = nullptr;
    if (FAILED(g_wic->CreatePalette(&pal))) return false;
    HRESULT hr = frame ? frame->CopyPalette(pal) : E_FAIL;
    if (FAILED(hr) && dec) hr = dec->CopyPalette(pal);
    (void)src;
    UINT n = 0;
    if (SUCCEEDED(hr)) hr = pal->GetColorCount(&n);
    std::vector<WICColor> c(n ? n : 1);
    if (SUCCEEDED(hr) && n) hr = pal->GetColors(n, c.data(), &n);
    pal->Release();
    if (FAILED(hr) || !n) return false;
    out.clear();
    for (UINT i = 0; i < n && i < 256; ++i)
        out.push_back(RGBQUAD{(BYTE)c[i], (BYTE)(c[i] >> 8), (BYTE)(c[i] >> 16), 0});
    return true;
}

// One decoded frame in its own format where that is indexed, else 24 or 32 bits.
int DecodeFrame(IWICBitmapDecoder* dec, IWICBitmapFrameDecode* fr, bool keepIndexed, Frame& out) {
    UINT w = 0, h = 0;
    if (FAILED(fr->GetSize(&w, &h)) || !w || !h) return IMG_BAD_DATA;
    if (w > (UINT)img::kMaxSide || h > (UINT)img::kMaxSide || (int64_t)w * h > img::kMaxPixels) return IMG_NO_MEMORY;
    WICPixelFormatGUID pf;
    if (FAILED(fr->GetPixelFormat(&pf))) return IMG_BAD_DATA;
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
            pal = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        } else if (!ReadPalette(fr, fr, dec, pal)) {
            return IMG_BAD_DATA;
        }
        // An indexed picture whose table carries alpha (a PNG with tRNS) goes
        // the true-colour way so its transparency survives; GIFs keep indexes.
        IWICPalette* p = nullptr;
        BOOL hasAlpha = FALSE;
        if (!keepIndexed && pf != GUID_WICPixelFormat8bppGray && pf != GUID_WICPixelFormatBlackWhite &&
            SUCCEEDED(g_wic->CreatePalette(&p))) {
            if (SUCCEEDED(fr->CopyPalette(p))) p->HasAlpha(&hasAlpha);
            p->Release();
        }
        if (!hasAlpha) {
            if (!img::Allocate(f, (int)w, (int)h, ibpp)) return IMG_NO_MEMORY;
            if (pf == GUID_WICPixelFormat8bppGray)
                img::GreyPalette(f, 256);
            else
                f.palette = pal;
            const UINT stride = (UINT)f.Stride();
            std::vector<uint8_t> top((size_t)stride * h);
            if (FAILED(fr->CopyPixels(nullptr, stride, (UINT)top.size(), top.data()))) return IMG_BAD_DATA;
            for (UINT y = 0; y < h; ++y) memcpy(f.Row((int)y), top.data() + (size_t)y * stride, stride);
            out = std::move(f);
            return IMG_OK;
        }
    }
    IWICFormatConverter* conv = nullptr;
    if (FAILED(g_wic->CreateFormatConverter(&conv))) return IMG_NO_MEMORY;
    HRESULT hr = conv->Initialize(fr, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom);
    std::vector<uint8_t> top;
    if (SUCCEEDED(hr)) {
        top.resize((size_t)w * 4 * h);
        hr = conv->CopyPixels(nullptr, w * 4, (UINT)top.size(), top.data());
    }
    conv->Release();
    if (FAILED(hr)) return IMG_BAD_DATA;
    bool alpha = false;
    for (size_t i = 3; i < top.size() && !alpha; i += 4) alpha = top[i] != 255;
    if (!img::Allocate(f, (int)w, (int)h, alpha ? 32 : 24)) return IMG_NO_MEMORY;
    f.alpha = alpha;
    for (UINT y = 0; y < h; ++y) {
        const uint8_t* s = top.data() + (size_t)y * w * 4;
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
    IWICStream* st = nullptr;
    if (FAILED(g_wic->CreateStream(&st))) return IMG_NO_MEMORY;
    IWICBitmapDecoder* dec = nullptr;
    HRESULT hr = st->InitializeFromMemory(const_cast<BYTE*>(data.data()), (DWORD)data.size());
    if (SUCCEEDED(hr)) hr = g_wic->CreateDecoderFromStream(st, nullptr, WICDecodeMetadataCacheOnDemand, &dec);
    if (FAILED(hr)) {
        st->Release();
        return hr == WINCODEC_ERR_COMPONENTNOTFOUND ? IMG_BAD_FORMAT : IMG_BAD_DATA;
    }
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
    if (FAILED(dec->GetFrameCount(&count)) || !count) status = IMG_BAD_DATA;
    if (status != IMG_OK) {
        dec->Release();
        st->Release();
        return status;
    }
    // The global palette is asked for only once a frame exists: a GIF decoder
    // may reach into its first frame for it.
    IWICMetadataQueryReader* gq = nullptr;
    if (gif && SUCCEEDED(dec->GetMetadataQueryReader(&gq))) {
        unsigned v = 0;
        if (QueryUInt(gq, L"/logscrdesc/Width", v)) PutU16(im.options, "GIF_SD_WIDTH", v);
        if (QueryUInt(gq, L"/logscrdesc/Height", v)) PutU16(im.options, "GIF_SD_HEIGHT", v);
        unsigned flag = 0, index = 0;
        std::vector<RGBQUAD> global;
        if (QueryUInt(gq, L"/logscrdesc/GlobalColorTableFlag", flag) && flag &&
            QueryUInt(gq, L"/logscrdesc/BackgroundColorIndex", index) && ReadPalette(nullptr, nullptr, dec, global) &&
            index < global.size())
            PutU32(im.options, "GIF_BGCOLOR", RGB(global[index].rgbRed, global[index].rgbGreen, global[index].rgbBlue));
        gq->Release();
    }
    for (UINT i = 0; i < count && i < 10000 && status == IMG_OK; ++i) {
        IWICBitmapFrameDecode* fr = nullptr;
        if (FAILED(dec->GetFrame(i, &fr))) {
            status = IMG_BAD_DATA;
            break;
        }
        Frame f;
        status = DecodeFrame(dec, fr, gif, f);
        IWICMetadataQueryReader* q = nullptr;
        if (status == IMG_OK && gif && SUCCEEDED(fr->GetMetadataQueryReader(&q))) {
            unsigned v = 0, trans = 0;
            PutU16(f.options, "GIF_ID_LEFT", QueryUInt(q, L"/imgdesc/Left", v) ? v : 0);
            PutU16(f.options, "GIF_ID_TOP", QueryUInt(q, L"/imgdesc/Top", v) ? v : 0);
            // Only a frame that has a transparent colour names the options.
            if (QueryUInt(q, L"/grctlext/TransparencyFlag", trans) && trans &&
                QueryUInt(q, L"/grctlext/TransparentColorIndex", v)) {
                f.options["GIF_GCE_TRANS"] = {1};
                f.options["GIF_GCE_TRANSIDX"] = {(uint8_t)v};
            }
            q->Release();
        }
        fr->Release();
        // Later frames that fail to decode leave the good ones usable.
        if (status != IMG_OK && !im.pages.empty()) {
            status = IMG_OK;
            break;
        }
        if (status == IMG_OK) im.pages.push_back(std::move(f));
    }
    dec->Release();
    st->Release();
    return status;
}

int LoadVector(const std::vector<uint8_t>& d, Image& im) {
    HENHMETAFILE emf = nullptr;
    int w = 0, h = 0;
    if (d.size() >= 88 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && memcmp(&d[40], " EMF", 4) == 0) {
        ENHMETAHEADER hd;
        memcpy(&hd, d.data(), sizeof hd < d.size() ? sizeof hd : d.size());
        if (hd.nBytes > d.size()) return IMG_BAD_DATA;
        emf = SetEnhMetaFileBits((UINT)d.size(), d.data());
        if (!emf) return IMG_BAD_DATA;
        // Size at 96 dots per inch from the frame (hundredths of a millimetre).
        w = (int)(((int64_t)hd.rclFrame.right - hd.rclFrame.left) * 96 / 2540);
        h = (int)(((int64_t)hd.rclFrame.bottom - hd.rclFrame.top) * 96 / 2540);
        if (w <= 0 || h <= 0) {
            w = hd.rclBounds.right - hd.rclBounds.left + 1;
            h = hd.rclBounds.bottom - hd.rclBounds.top + 1;
        }
        PutText(im.options, "EXTENSION", "EMF");
    } else {
        // Placeable metafile: 22-byte head, then a Windows metafile.
        if (d.size() < 22 + 18) return IMG_BAD_DATA;
        int16_t l, t, r, b;
        memcpy(&l, &d[6], 2);
        memcpy(&t, &d[8], 2);
        memcpy(&r, &d[10], 2);
        memcpy(&b, &d[12], 2);
        uint16_t inch = (uint16_t)(d[14] | d[15] << 8);
        if (!inch || r <= l || b <= t) return IMG_BAD_DATA;
        METAFILEPICT mp = {MM_ANISOTROPIC, (r - l) * 2540 / inch, (b - t) * 2540 / inch, nullptr};
        emf = SetWinMetaFileBits((UINT)(d.size() - 22), d.data() + 22, nullptr, &mp);
        if (!emf) return IMG_BAD_DATA;
        w = (r - l) * 96 / inch;
        h = (b - t) * 96 / inch;
        PutText(im.options, "EXTENSION", "WMF");
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w > 8000 || h > 8000 || (int64_t)w * h > img::kMaxPixels / 4) {
        DeleteEnhMetaFile(emf);
        return IMG_BAD_DATA;
    }
    im.vector = emf;
    im.vectorW = w;
    im.vectorH = h;
    return IMG_OK;
}

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>& out, int& status) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        status = IMG_FILE_ERROR;
        return false;
    }
    LARGE_INTEGER sz;
    bool ok = GetFileSizeEx(f, &sz) && sz.QuadPart > 0 && sz.QuadPart < (256LL << 20);
    if (ok) {
        out.resize((size_t)sz.QuadPart);
        DWORD got = 0;
        ok = ReadFile(f, out.data(), (DWORD)out.size(), &got, nullptr) && got == out.size();
    }
    CloseHandle(f);
    status = ok ? IMG_OK : (sz.QuadPart == 0 ? IMG_BAD_DATA : IMG_FILE_ERROR);
    return ok;
}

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
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        g_comStarted = SUCCEEDED(hr);
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&g_wic))))
            g_wic = nullptr;
    }
    Ok();
    return 1;  // without WIC only vector files and DIBs can be read
}

int IMGAPI ImgShutdown(void) {
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_slots.clear();
    }
    if (g_wic) {
        g_wic->Release();
        g_wic = nullptr;
    }
    if (g_comStarted) {
        CoUninitialize();
        g_comStarted = false;
    }
    Ok();
    return 1;
}

int IMGAPI ImgGetStatus(void) { return t_status; }

HIMG IMGAPI ImgOpenSolo(const wchar_t* path, const wchar_t* options) {
    (void)options;
    if (!path || !*path) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    std::vector<uint8_t> data;
    int status;
    if (!ReadWholeFile(path, data, status)) return FailWith<HIMG>(status, 0);
    auto im = std::make_unique<Image>();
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
    HGLOBAL g = ToGlobal(std::vector<uint8_t>(list, list + sizeof list));
    if (!g) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    Ok();
    return g;
}

int IMGAPI ImgClose(HIMG h) {
    std::unique_ptr<Image> doomed;
    {
        std::lock_guard<std::mutex> g(g_lock);
        size_t i = h & 0xFFFF;
        if (!i || i > g_slots.size() || !g_slots[i - 1].image || g_slots[i - 1].generation != (h >> 16))
            return Fail(IMG_BAD_HANDLE);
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
        if (!im->pages.empty() && im->pages[im->current].alpha) f |= IMGF_ALPHA;
        *flags = f;
    }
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
    if (!ValidRect(source, f->width, f->height, r) || width < 1 || height < 1) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    Frame out;
    if (!img::CopyScaled(*f, r, width, height, (mode & IMG_COPY_RESAMPLE) != 0, out))
        return FailWith<HIMG>(IMG_NO_MEMORY, 0);
    return NewImage(std::move(out));
}

int IMGAPI ImgDrawImage(HIMG h, HDC dc, const RECT* dest, const RECT* source) {
    Image* im = Find(h);
    if (!im || !dc || !dest) return Fail(IMG_BAD_HANDLE);
    const int dw = dest->right - dest->left + 1, dh = dest->bottom - dest->top + 1;
    if (dw < 1 || dh < 1) return Fail(IMG_BAD_HANDLE);
    // A vector image drawn whole is played, so its lines stay sharp at any size.
    bool whole = !source || (source->left <= 0 && source->top <= 0 && source->right >= im->vectorW - 1 &&
                             source->bottom >= im->vectorH - 1);
    if (im->vector && whole) {
        RECT r = {dest->left, dest->top, dest->right + 1, dest->bottom + 1};
        if (!PlayEnhMetaFile(dc, im->vector, &r)) return Fail(IMG_UNSUPPORTED);
        Ok();
        return 1;
    }
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    RECT s;
    if (!ValidRect(source, f->width, f->height, s)) return Fail(IMG_BAD_HANDLE);
    std::vector<uint8_t> head(sizeof(BITMAPINFOHEADER) + 4 * f->palette.size());
    BITMAPINFOHEADER bh = {};
    bh.biSize = sizeof bh;
    bh.biWidth = f->width;
    bh.biHeight = f->height;
    bh.biPlanes = 1;
    bh.biBitCount = (WORD)f->bpp;
    bh.biCompression = BI_RGB;
    bh.biClrUsed = (DWORD)f->palette.size();
    memcpy(head.data(), &bh, sizeof bh);
    if (!f->palette.empty()) memcpy(head.data() + sizeof bh, f->palette.data(), 4 * f->palette.size());
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    // Bottom-up rows: the source's y counts from the picture's last row.
    int sh = s.bottom - s.top + 1;
    int n = StretchDIBits(dc, dest->left, dest->top, dw, dh, s.left, f->height - 1 - s.bottom, s.right - s.left + 1, sh,
                          f->bits.data(), (BITMAPINFO*)head.data(), DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    if (n == 0 || n == (int)GDI_ERROR) return Fail(IMG_UNSUPPORTED);
    Ok();
    return 1;
}

HIMG IMGAPI ImgFromDIB(HGLOBAL dib) {
    SIZE_T size = dib ? GlobalSize(dib) : 0;
    if (!size) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    const uint8_t* p = (const uint8_t*)GlobalLock(dib);
    if (!p) return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    Frame f;
    bool ok = img::ParseDib(p, size, f);
    GlobalUnlock(dib);
    GlobalFree(dib);  // the library owns the block once it was handed over
    if (!ok) return FailWith<HIMG>(IMG_BAD_DATA, 0);
    return NewImage(std::move(f));
}

HGLOBAL IMGAPI ImgGetDIB(HIMG h, int, int) {
    Image* im = Find(h);
    if (!im) return FailWith<HGLOBAL>(IMG_BAD_HANDLE, nullptr);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    HGLOBAL g = ToGlobal(img::BuildDib(*f));
    if (!g) return FailWith<HGLOBAL>(IMG_NO_MEMORY, nullptr);
    Ok();
    return g;
}

HBITMAP IMGAPI ImgGetDDB(HIMG h, HDC dc) {
    Image* im = Find(h);
    if (!im) return FailWith<HBITMAP>(IMG_BAD_HANDLE, nullptr);
    Frame* f = Raster(*im);
    if (!f) return FailWith<HBITMAP>(IMG_NO_MEMORY, nullptr);
    std::vector<uint8_t> dib = img::BuildDib(*f);
    const BITMAPINFO* bi = (const BITMAPINFO*)dib.data();
    const void* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 4 * bi->bmiHeader.biClrUsed;
    HBITMAP bm;
    HDC screen = GetDC(nullptr);
    if (f->bpp == 1)
        bm = CreateBitmap(f->width, f->height, 1, 1, nullptr);  // monochrome stays monochrome
    else
        bm = CreateCompatibleBitmap(screen, f->width, f->height);
    bool ok = bm && SetDIBits(dc ? dc : screen, bm, 0, f->height, bits, bi, DIB_RGB_COLORS) == f->height;
    ReleaseDC(nullptr, screen);
    if (!ok) {
        if (bm) DeleteObject(bm);
        return FailWith<HBITMAP>(IMG_NO_MEMORY, nullptr);
    }
    Ok();
    return bm;
}

HIMG IMGAPI ImgFromDIBSection(HBITMAP section) {
    DIBSECTION ds;
    if (!section || GetObjectW(section, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits)
        return FailWith<HIMG>(IMG_BAD_HANDLE, 0);
    const BITMAPINFOHEADER& bh = ds.dsBmih;
    std::vector<RGBQUAD> pal;
    if (bh.biBitCount <= 8) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        pal.resize(1u << bh.biBitCount);
        UINT n = GetDIBColorTable(dc, 0, (UINT)pal.size(), pal.data());
        pal.resize(n);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    size_t stride = (((size_t)ds.dsBm.bmWidth * bh.biBitCount + 31) / 32) * 4;
    size_t bitsSize = stride * (size_t)ds.dsBm.bmHeight;
    std::vector<uint8_t> dib(sizeof bh + 4 * pal.size() + bitsSize);
    BITMAPINFOHEADER h2 = bh;
    h2.biSize = sizeof h2;
    h2.biClrUsed = (DWORD)pal.size();
    h2.biCompression = bh.biCompression == BI_BITFIELDS ? BI_RGB : bh.biCompression;
    if (bh.biCompression == BI_BITFIELDS || bh.biBitCount == 16) return FailWith<HIMG>(IMG_UNSUPPORTED, 0);
    memcpy(dib.data(), &h2, sizeof h2);
    if (!pal.empty()) memcpy(dib.data() + sizeof h2, pal.data(), 4 * pal.size());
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
    img::Gamma(*f, tenths);
    Ok();
    return 1;
}

int IMGAPI ImgToClipboard(HIMG h) {
    Image* im = Find(h);
    if (!im) return Fail(IMG_BAD_HANDLE);
    Frame* f = Raster(*im);
    if (!f) return Fail(IMG_NO_MEMORY);
    HGLOBAL g = ToGlobal(img::BuildDib(*f));
    if (!g) return Fail(IMG_NO_MEMORY);
    bool open = false;
    for (int i = 0; i < 20 && !(open = OpenClipboard(nullptr)); ++i) Sleep(10);
    if (!open) {
        GlobalFree(g);
        return Fail(IMG_NO_CLIPBOARD);
    }
    EmptyClipboard();
    bool ok = SetClipboardData(CF_DIB, g) != nullptr;
    CloseClipboard();
    if (!ok) {
        GlobalFree(g);
        return Fail(IMG_NO_CLIPBOARD);
    }
    Ok();
    return 1;
}

HIMG IMGAPI ImgFromClipboard(void) {
    bool open = false;
    for (int i = 0; i < 20 && !(open = OpenClipboard(nullptr)); ++i) Sleep(10);
    if (!open) return FailWith<HIMG>(IMG_NO_CLIPBOARD, 0);
    HGLOBAL copy = nullptr;
    HANDLE data = IsClipboardFormatAvailable(CF_DIB) ? GetClipboardData(CF_DIB) : nullptr;
    if (data) {
        SIZE_T n = GlobalSize(data);
        const void* p = GlobalLock(data);
        if (p && n && (copy = GlobalAlloc(GMEM_MOVEABLE, n)) != nullptr) {
            memcpy(GlobalLock(copy), p, n);
            GlobalUnlock(copy);
        }
        if (p) GlobalUnlock(data);
    }
    CloseClipboard();
    if (!copy) return FailWith<HIMG>(IMG_NO_CLIPBOARD, 0);
    HIMG h = ImgFromDIB(copy);
    if (!h) t_status = IMG_NO_CLIPBOARD;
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
    int n = im->vector ? 1 : (int)im->pages.size();
    if (page < 0 || page >= n) return Fail(IMG_BAD_HANDLE);
    if (!im->vector) im->current = page;
    RefreshInfo(*im);
    Ok();
    return 1;
}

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
    if (!im->pages.empty()) add(im->pages[im->current].options);
    add(im->options);
    DWORD need = (DWORD)text.size() + 1;
    Ok();
    if (!buffer) {
        *size = need;
        return IMG_SIZE_ONLY;
    }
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
    if (mode & IMG_MERGE_TRANS_SET) {
        // The TRANSPARENCY_IDX_ARRAY value: a count byte, then the indexes.
        set = (const uint8_t*)trans;
        if (!set) return Fail(IMG_BAD_HANDLE);
        setCount = set[0];
        ++set;
    }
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
    RECT r = rect ? *rect : RECT{0, 0, f->width - 1, f->height - 1};
    img::FillRect(*f, r, color);
    Ok();
    return 1;
}

}  // extern "C"
