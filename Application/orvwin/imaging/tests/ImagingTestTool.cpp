// Windows side of the imaging cross-checks that the host drives:
//   decode  <in> <out.bmp>           the file as prepared pictures see it, flattened
//   frames  <in> <prefix>            every page raw: prefix_N.bmp and prefix_N.txt
//   dither  <in> <out.bmp> <mode>    reduction to two colours with a dither mode
//   prepare <in> <out.bmp>           the prepared picture (capped, 8 bits at most)
//   fuzz    <in> <seconds> <seed>    damaged copies of the file must fail cleanly
//   load                             only loads the library (from the program folder)
//   serve                            the commands above but load, one per input line
//                                    (ServeLines.h), boxes in the answer
#include "Imaging.h"
#include "Imgproc.h"
#include "ServeLines.h"
#include "orvutil.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Boxes go where the caller reads the command's answer.
static FILE* g_boxes = stderr;

// Takes the place of the message box: it writes the id and answers OK, so a run driven by the host
// does not stop to wait for a click.
static int CALLBACK AnswerBox(const ORV_MSGBOX_RECORD* box, void*) {
    fprintf(g_boxes, "box %d\n", box->nStringId);
    return IDOK;
}

// Takes over the DIB and frees it whether or not the file could be written. A null handle gives
// false, so callers can pass on the result of pfnImgGetDIB unchecked.
static bool WriteDib(HGLOBAL dib, const wchar_t* path) {
    if (!dib) return false;
    SIZE_T size = GlobalSize(dib);
    const BITMAPINFOHEADER* h = (const BITMAPINFOHEADER*)GlobalLock(dib);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = (DWORD)(sizeof fh + size);
    // The pixels start behind both headers and the colour table: with 256 colours at 14 + 40 +
    // 1024 = 1078. This counts on biClrUsed holding the real number of entries.
    fh.bfOffBits = (DWORD)(sizeof fh + h->biSize + 4 * h->biClrUsed);
    bool ok = false;
    if (FILE* f = _wfopen(path, L"wb")) {
        ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(h, size, 1, f) == 1;
        // fclose stands first so that the file is closed after a failed write too. Buffered data
        // may fail only at this point, so its result counts.
        ok = fclose(f) == 0 && ok;
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
    return ok;
}

static int Decode(const wchar_t* in, const wchar_t* out) {
    HIMG image = OpenImageFile(in);
    if (!image) {
        CHECK_IMAGING(ImgOpenSolo);  // tells which failure it was
        return 2;
    }
    ImageProbe probe(image);
    // Without a composed frame the image itself is written.
    HIMG frame = probe.ComposeFrame();
    return WriteDib(pfnImgGetDIB(frame ? frame : image, 1, 0), out) ? 0 : 3;
}

static int Frames(const wchar_t* in, const wchar_t* prefix) {
    HIMG image = OpenImageFile(in);
    if (!image) return 2;
    int pages = 0;
    pfnImgPageCount(image, &pages);
    for (int p = 0; p < pages; ++p) {
        // The page is chosen first, since the DIB and the options read below belong to the current
        // page.
        pfnImgSetPage(image, p);
        // At most 599 characters are written, so the zero in the last place ends the name even if
        // _snwprintf cuts it and adds no terminator.
        wchar_t name[600] = L"";
        _snwprintf(name, 599, L"%s_%d.bmp", prefix, p);
        if (!WriteDib(pfnImgGetDIB(image, 1, 0), name)) return 3;
        // The zeros stand for options the page does not have, so a picture that is no GIF gives a
        // line of four zeros.
        unsigned short left = 0, top = 0;
        unsigned char flag = 0, index = 0;
        DWORD type, size;
        // The size goes in by address and the call may change it, so it is set again before each
        // option to the length of that variable.
        size = 2;
        pfnImgOptionValue(image, "GIF_ID_LEFT", &left, &type, &size);
        size = 2;
        pfnImgOptionValue(image, "GIF_ID_TOP", &top, &type, &size);
        size = 1;
        pfnImgOptionValue(image, "GIF_GCE_TRANS", &flag, &type, &size);
        size = 1;
        pfnImgOptionValue(image, "GIF_GCE_TRANSIDX", &index, &type, &size);
        _snwprintf(name, 599, L"%s_%d.txt", prefix, p);
        if (FILE* f = _wfopen(name, L"w")) {
            fprintf(f, "%d %d %d %d\n", left, top, flag, index);
            fclose(f);
        }
    }
    pfnImgClose(image);
    return 0;
}

static int Dither(const wchar_t* in, const wchar_t* out, int mode) {
    HIMG image = OpenImageFile(in);
    if (!image) return 2;
    HIMG mono = pfnImgReduceColors(image, 2, (DWORD)mode);
    // The reduced image is separate from its source, which can be closed before the result is even
    // checked.
    pfnImgClose(image);
    if (!mono) return 3;
    bool ok = WriteDib(pfnImgGetDIB(mono, 1, 0), out);
    pfnImgClose(mono);
    return ok ? 0 : 3;
}

static int Prepare(const wchar_t* in, const wchar_t* out) {
    PICTURE_PROPS block = {};
    block.image = OpenImageFile(in);
    if (!block.image) return 2;
    HIMG prepared = PreparePictureBitmap(&block, TRUE);
    if (!prepared) return 3;
    return WriteDib(pfnImgGetDIB(prepared, 1, 0), out) ? 0 : 3;
}

static int Fuzz(const wchar_t* in, int seconds, unsigned seed) {
    std::vector<unsigned char> good;
    if (FILE* f = _wfopen(in, L"rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) good.push_back((unsigned char)c);
        fclose(f);
    }
    // An empty file would make the remainder by d.size() below a division by zero.
    if (good.empty()) return 2;
    std::wstring tmp = std::wstring(in) + L".fuzz";
    // The same seed gives the same sequence of damage; how far a run gets into it depends on the
    // time.
    std::mt19937 rng(seed);
    DWORD end = GetTickCount() + (DWORD)seconds * 1000;
    int runs = 0, opened = 0;
    // The signed difference keeps working when the tick count wraps: with end at 5 and the count
    // at 0xFFFFFFFB it is 10, so the loop goes on.
    while ((int)(end - GetTickCount()) > 0) {
        std::vector<unsigned char> d = good;
        // The new length can be 0, which is why the loop below also checks for an empty copy.
        if (rng() % 2) d.resize(rng() % d.size());  // truncated
        // 0 to 7 bytes are changed, so now and then the file goes through intact.
        int hits = (int)(rng() % 8);
        for (int i = 0; i < hits && !d.empty(); ++i) {
            // Damage near the start hits headers; anywhere else hits data.
            size_t at = (rng() % 3) ? rng() % std::min<size_t>(d.size(), 96) : rng() % d.size();
            d[at] = (unsigned char)rng();
        }
        FILE* f = _wfopen(tmp.c_str(), L"wb");
        if (!f) return 3;
        if (!d.empty()) fwrite(d.data(), d.size(), 1, f);
        fclose(f);
        ++runs;
        HIMG image = OpenImageFile(tmp.c_str());
        if (!image) {
            if (pfnImgGetStatus() == IMG_OK) return 4;  // a failure must say so
            continue;
        }
        ++opened;
        PICTURE_PROPS block = {};
        block.image = image;
        // A null result is accepted here, as damaged data may fail this late too; what is tested
        // is that the program survives it.
        HIMG prepared = PreparePictureBitmap(&block, TRUE);
        if (prepared) {
            HGLOBAL dib = pfnImgGetDIB(prepared, 1, 0);
            if (dib) GlobalFree(dib);
            pfnImgClose(prepared);
        }
    }
    DeleteFileW(tmp.c_str());
    printf("fuzz runs %d opened %d\n", runs, opened);
    return 0;
}

// args[0] is the command, so n counts it as well and there must be at least one entry. An unknown
// command or a wrong number of arguments gives 1. Of the other results, 2 means the input could
// not be read and 3 that no output came about.
static int Command(const std::vector<std::wstring>& args) {
    size_t n = args.size();
    const std::wstring& cmd = args[0];
    if (cmd == L"decode" && n == 3) return Decode(args[1].c_str(), args[2].c_str());
    if (cmd == L"frames" && n == 3) return Frames(args[1].c_str(), args[2].c_str());
    if (cmd == L"dither" && n == 4) return Dither(args[1].c_str(), args[2].c_str(), _wtoi(args[3].c_str()));
    if (cmd == L"prepare" && n == 3) return Prepare(args[1].c_str(), args[2].c_str());
    if (cmd == L"fuzz" && n == 4)
        return Fuzz(args[1].c_str(), _wtoi(args[2].c_str()), (unsigned)_wtoi(args[3].c_str()));
    return 1;
}

int wmain(int argc, wchar_t** argv) {
    // The hook is set before the library is loaded, so that a box about a failed load is answered
    // as well.
    ORV_TEST_HOOKS hooks = {};
    hooks.messageBox = AnswerBox;
    OrvSetTestHooks(&hooks, nullptr);
    SetMinDllBuild(386);
    if (argc == 2 && wcscmp(argv[1], L"load") == 0) {
        BOOL loaded = LoadImagingLibrary();
        UnloadImagingLibrary();
        return loaded ? 0 : 5;
    }
    if (argc < 2) return 1;
    if (!LoadImagingLibrary()) return 5;
    int rc = 1;
    if (wcscmp(argv[1], L"serve") == 0) {
        // In this mode the caller reads the answers from standard output, so the box lines go
        // there too.
        g_boxes = stdout;
        // The line's arguments come in the form of argv; the first is skipped so that Command
        // finds the command name at 0, as in the single call below.
        rc = ServeLines([](int n, wchar_t** args) { return Command(std::vector<std::wstring>(args + 1, args + n)); });
    } else {
        rc = Command(std::vector<std::wstring>(argv + 1, argv + argc));
    }
    UnloadImagingLibrary();
    return rc;
}
