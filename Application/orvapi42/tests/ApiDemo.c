/* A C caller of the label printing API that includes nothing of the suite
 * but orvapi42.h: it draws text, a line, a rectangle, a bitmap and five bar
 * codes on one label, prints it, then prints a line of text.
 *
 *   APIDEMO.EXE <printer type> <port> <label type id> <folder>
 *
 * Besides printing it writes into the folder what the label should look
 * like, drawn independently with plain GDI ("reference.pbm", 1 = black, the
 * bar codes left white), and where each bar code lies ("barcodes.txt":
 * x, y, width, height, symbology and data, tab-separated). It prints
 * "print=<result> error=<code>" and "text=<result> error=<code>". */
#include <orvapi42.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct BarCode {
    int style, height, y;
    const char* symbology;
    const char* data;
};

static const struct BarCode kBarCodes[] = {
    {1, 40, 96, "Code39", "ORV42"},         {10, 40, 146, "Code128", "API42"},
    {14, 40, 196, "EAN13", "590123412345"}, {15, 64, 246, "DataMatrix", "Orvane API"},
    {30, 30, 320, "Codabar", "A1234B"},
};

/* The reference: a 1-bit DIB section in a memory context of its own. */
struct Reference {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    unsigned char* bits;
    int width, height, stride;
};

static int MakeReference(struct Reference* r, int width, int height) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info;
    void* bits = NULL;
    memset(&info, 0, sizeof info);
    info.h.biSize = sizeof info.h;
    info.h.biWidth = width;
    info.h.biHeight = -height; /* top down */
    info.h.biPlanes = 1;
    info.h.biBitCount = 1;
    info.colours[1].rgbRed = info.colours[1].rgbGreen = info.colours[1].rgbBlue = 255;
    r->dc = CreateCompatibleDC(NULL);
    r->bitmap = CreateDIBSection(r->dc, (BITMAPINFO*)&info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!r->dc || !r->bitmap) return 0;
    r->old = SelectObject(r->dc, r->bitmap);
    r->bits = (unsigned char*)bits;
    r->width = width;
    r->height = height;
    r->stride = (width + 31) / 32 * 4;
    PatBlt(r->dc, 0, 0, width, height, WHITENESS);
    return 1;
}

static int WritePbm(const struct Reference* r, const char* path) {
    FILE* f = fopen(path, "wb");
    int y, i;
    if (!f) return 0;
    GdiFlush();
    fprintf(f, "P4\n%d %d\n", r->width, r->height);
    for (y = 0; y < r->height; ++y)
        for (i = 0; i < (r->width + 7) / 8; ++i) fputc((unsigned char)~r->bits[y * r->stride + i], f);
    return fclose(f) == 0;
}

static HBITMAP StripedBitmap(void) {
    /* 32 x 16, monochrome, rows of 4 bytes: diagonal stripes. */
    unsigned char rows[16 * 4];
    int y;
    for (y = 0; y < 16; ++y) {
        unsigned char b = (unsigned char)(0xF0F0F0F0u >> (y % 8));
        memset(rows + y * 4, b, 4);
    }
    return CreateBitmap(32, 16, 1, 1, rows);
}

int main(int argc, char** argv) {
    struct Reference ref;
    char path[MAX_PATH];
    FILE* list;
    HFONT font;
    HBITMAP stripes;
    SIZE size;
    HDC bitmapDc;
    HGDIOBJ oldFont, oldBitmap;
    int width, height, x, printed, i;
    const char* title = "Orvane API";

    if (argc != 5) {
        fprintf(stderr, "usage: APIDEMO <printer type> <port> <label type id> <folder>\n");
        return 2;
    }
    if (!OrvSetPrinter(atoi(argv[1]), argv[2]) || !OrvSetLabelType(atoi(argv[3]), 0)) {
        printf("setup error=%d\n", OrvGetErrorCode());
        return 1;
    }
    width = OrvGetLabelWidth();
    height = OrvGetLabelHeight();
    if (!MakeReference(&ref, width, height)) return 1;

    /* The title, centred, in the API's font: a platform font handle. */
    font = OrvCreateFont("Arial", 12, ORV_FONT_BOLD);
    OrvDrawTextXY(-1, 4, font, title);
    oldFont = SelectObject(ref.dc, font);
    GetTextExtentPoint32A(ref.dc, title, (int)strlen(title), &size);
    TextOutA(ref.dc, size.cx > width ? 0 : (width - size.cx) / 2, 4, title, (int)strlen(title));
    SelectObject(ref.dc, oldFont);

    /* A rule, and a frame of 3 dots. */
    OrvDrawLine(8, 44, width - 8, 44, 1);
    PatBlt(ref.dc, 8, 44, width - 16, 1, BLACKNESS);
    OrvDrawRectangle(8, 50, width - 16, 40, 3);
    PatBlt(ref.dc, 8, 50, width - 16, 3, BLACKNESS);
    PatBlt(ref.dc, 8, 87, width - 16, 3, BLACKNESS);
    PatBlt(ref.dc, 8, 50, 3, 40, BLACKNESS);
    PatBlt(ref.dc, width - 11, 50, 3, 40, BLACKNESS);

    /* A bitmap inside the frame. */
    stripes = StripedBitmap();
    OrvDrawBitmap(20, 62, stripes);
    bitmapDc = CreateCompatibleDC(NULL);
    oldBitmap = SelectObject(bitmapDc, stripes);
    BitBlt(ref.dc, 20, 62, 32, 16, bitmapDc, 0, 0, SRCCOPY);
    SelectObject(bitmapDc, oldBitmap);
    DeleteDC(bitmapDc);

    /* Bar codes, centred; the reference leaves their boxes white. */
    snprintf(path, sizeof path, "%s\\barcodes.txt", argv[4]);
    list = fopen(path, "w");
    if (!list) return 1;
    for (i = 0; i < (int)(sizeof kBarCodes / sizeof kBarCodes[0]); ++i) {
        const struct BarCode* b = &kBarCodes[i];
        int w;
        OrvSetBarCodeStyle(b->style, b->height);
        w = OrvGetBarCodeWidth(b->data);
        if (!OrvDrawBarCodeXY(-1, b->y, b->data)) printf("barcode %d error=%d\n", b->style, OrvGetErrorCode());
        x = (width - w) / 2;
        fprintf(list, "%d\t%d\t%d\t%d\t%s\t%s\n", x < 0 ? 1 : x, b->y, w, b->height, b->symbology, b->data);
    }
    fclose(list);
    snprintf(path, sizeof path, "%s\\reference.pbm", argv[4]);
    if (!WritePbm(&ref, path)) return 1;

    printed = OrvPrintLabel(1);
    printf("print=%d error=%d\n", printed, OrvGetErrorCode());
    printed = OrvPrintText(font, "Printed through the API", ORV_ALIGN_CENTRE);
    printf("text=%d error=%d\n", printed, OrvGetErrorCode());
    /* OrvGetDC is found under its decorated name only; it has no context to give. */
    {
        ORVAPI42_GETDC_PROC getDc =
            (ORVAPI42_GETDC_PROC)(void*)GetProcAddress(GetModuleHandleA("ORVAPI42.DLL"), ORVAPI42_GETDC_EXPORT);
        printf("getdc=%s\n", getDc && getDc() == NULL ? "null" : "missing");
    }
    OrvDeleteFont(font);
    DeleteObject(stripes);
    SelectObject(ref.dc, ref.old);
    DeleteObject(ref.bitmap);
    DeleteDC(ref.dc);
    return 0;
}
