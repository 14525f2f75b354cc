/* The reference of the bar-code benchmark (bcbench.sh): the zint library,
 * called through its public interface in one process, on the inputs our
 * engines get. A host program, built by the script with the system compiler.
 *
 * Input lines: kind TAB data TAB width TAB height, the size in dots our
 * engine drew the symbol at (0 0: zint's own size). Output lines: kind TAB
 * encoded/s TAB drawn/s TAB width TAB height of zint's raster.
 *
 * Encoding is ZBarcode_Clear and ZBarcode_Encode on one symbol record (the
 * modules only); drawing adds ZBarcode_Buffer, the raster at the shape,
 * scale and height that come closest to our size. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zint.h>

struct Kind {
    const char* name;
    int symbology;
    int option1;
};

static const struct Kind kKinds[] = {
    {"ean13", BARCODE_EANX, 0},        {"upca", BARCODE_UPCA, 0},       {"upce", BARCODE_UPCE, 0},
    {"code39", BARCODE_CODE39, 0},     {"code128", BARCODE_CODE128, 0}, {"gs1-128", BARCODE_GS1_128, 0},
    {"itf", BARCODE_C25INTER, 0},      {"codabar", BARCODE_CODABAR, 0}, {"postnet", BARCODE_POSTNET, 0},
    {"rm4scc", BARCODE_RM4SCC, 0},     {"pdf417", BARCODE_PDF417, 0},   {"datamatrix", BARCODE_DATAMATRIX, 0},
    {"maxicode", BARCODE_MAXICODE, 4},
};

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct Job {
    struct zint_symbol* symbol;
    const unsigned char* data;
    int length;
    int draw;
};

static int Once(const struct Job* j) {
    ZBarcode_Clear(j->symbol);
    if (j->draw) return ZBarcode_Encode_and_Buffer(j->symbol, j->data, j->length, 0);
    return ZBarcode_Encode(j->symbol, j->data, j->length);
}

/* Symbols per second: the best of five slices, so that a slice another
 * process slowed down does not count. */
static double Rate(const struct Job* j, double seconds) {
    double best = 0;
    for (int slice = 0; slice < 5; ++slice) {
        long n = 0;
        double t0 = Now(), t1;
        do {
            for (int i = 0; i < 16; ++i, ++n) Once(j);
            t1 = Now();
        } while (t1 - t0 < seconds / 5);
        if (n / (t1 - t0) > best) best = n / (t1 - t0);
    }
    return best;
}

/* The shape and size closest to width x height dots: the number of columns
 * (PDF417), the scale (steps of a half), then the height. */
static void Fit(struct Job* j, int width, int height) {
    struct zint_symbol* s = j->symbol;
    if (width <= 0 || height <= 0) return;
    const int maxColumns = s->symbology == BARCODE_PDF417 ? 30 : 0;
    float bestScale = 1;
    int bestColumns = s->option_2, bestDiff = -1;
    for (int columns = maxColumns ? 1 : s->option_2; columns <= (maxColumns ? maxColumns : s->option_2); ++columns) {
        s->option_2 = columns;
        for (float scale = 0.5f; scale <= 20; scale += 0.5f) {
            s->scale = scale;
            if (Once(j) >= ZINT_ERROR) continue;
            int d = abs(s->bitmap_width - width) + (maxColumns ? abs(s->bitmap_height - height) : 0);
            if (bestDiff < 0 || d < bestDiff) {
                bestDiff = d;
                bestScale = scale;
                bestColumns = columns;
            }
        }
    }
    s->option_2 = bestColumns;
    s->scale = bestScale;
    float bestHeight = s->height;
    Once(j);
    bestDiff = abs(s->bitmap_height - height);
    for (float h = 1; h <= 500; h += 0.5f) {
        s->height = h;
        if (Once(j) >= ZINT_ERROR) continue;
        int d = abs(s->bitmap_height - height);
        if (d < bestDiff) {
            bestDiff = d;
            bestHeight = h;
        }
    }
    s->height = bestHeight;
    Once(j);
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 1.0;
    if (seconds <= 0) seconds = 1.0;
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        char* kind = strtok(line, "\t");
        char* text = strtok(NULL, "\t");
        char* w = strtok(NULL, "\t");
        char* h = strtok(NULL, "\t");
        if (!kind || !text || kind[0] == '#') continue;
        const struct Kind* k = NULL;
        for (size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i)
            if (strcmp(kKinds[i].name, kind) == 0) k = &kKinds[i];
        if (!k) continue;

        /* zint's forms of the same data: GS1 in square brackets, Codabar
         * with its start and stop letters. */
        char data[4096];
        if (k->symbology == BARCODE_GS1_128) {
            size_t n = 0;
            for (const char* c = text; *c && n + 1 < sizeof data; ++c)
                data[n++] = *c == '(' ? '[' : *c == ')' ? ']' : *c;
            data[n] = 0;
        } else if (k->symbology == BARCODE_CODABAR) {
            snprintf(data, sizeof data, "A%sC", text);
        } else {
            snprintf(data, sizeof data, "%s", text);
        }

        struct zint_symbol* s = ZBarcode_Create();
        s->symbology = k->symbology;
        s->option_1 = k->option1 ? k->option1 : s->option_1;
        struct Job job = {s, (const unsigned char*)data, (int)strlen(data), 0};
        if (Once(&job) >= ZINT_ERROR) {
            fprintf(stderr, "zintbench: %s: %s\n", kind, s->errtxt);
            ZBarcode_Delete(s);
            continue;
        }
        job.draw = 1;
        Fit(&job, w ? atoi(w) : 0, h ? atoi(h) : 0);
        const int bitmapWidth = s->bitmap_width, bitmapHeight = s->bitmap_height;
        double drawn = Rate(&job, seconds);
        job.draw = 0;
        double encoded = Rate(&job, seconds);
        printf("%s\t%.0f\t%.0f\t%d\t%d\n", kind, encoded, drawn, bitmapWidth, bitmapHeight);
        fflush(stdout);
        ZBarcode_Delete(s);
    }
    return 0;
}
