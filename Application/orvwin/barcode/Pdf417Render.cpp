// PDF417 renderer: rows of bars from the row pattern text.
#include "Barcode2DEncoders.h"
#include "Barcode2DRender.h"

namespace bc2d {

int RenderPdf417(Shapes& dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect) {
    EngineState& st = State();
    std::string_view text = data;
    if (st.flags & BC2D_FLAG_PDF_ESCAPES) {
        ExpandEscapes(data, &st.text);
        text = st.text;
    }
    Pdf417Options opt;
    opt.compaction = p->option1;
    opt.level = p->option2;
    opt.aspectRatio = p->aspectRatio;
    opt.columns = p->columns;
    opt.truncated = (st.flags & BC2D_FLAG_PDF_TRUNCATED) != 0;
    Pdf417Symbol& sym = st.pdf417;
    int err = Pdf417Encode(text, opt, &sym);
    if (err) return err;

    const int w = p->moduleWidth > 0 ? p->moduleWidth : 1;
    const int h = p->moduleHeight > 0 ? p->moduleHeight : 1;
    const int b = p->border > 0 ? p->border : 0;
    int across = 0;
    for (size_t i = 0; i < sym.pattern.size() && sym.pattern[i] != '\n'; ++i) across += sym.pattern[i] - '0';
    p->width = w * across + 2 * b;
    p->height = h * sym.rows + 2 * b;
    st.modulesAcross = across;
    st.modulesDown = h * sym.rows / w;
    st.symbolRows = sym.rows;
    st.symbolColumns = sym.columns;
    SetupDeviceContext(dc, rect, p->width, p->height);

    // An optional reduction narrows each bar, never below a quarter module.
    int reduce = st.moduleReduction > 0 ? st.moduleReduction : 0;
    if (reduce > w * 3 / 4) reduce = w * 3 / 4;
    // A bar that the next row repeats (the start and stop patterns in every
    // row, now and then others) is filled once from the top of its first row
    // to the bottom of its last: rows overlap, so that covers the same dots
    // as a fill per row, with fewer records. Only where the drawing's dots
    // are known, bars are whole modules, and modules and rows are at least
    // two dots (a fill a dot wide or high leaves its last dot out, so rows
    // drawn one by one can show gaps that one fill would close).
    const int dotsAcross = DotsPerModule(p->width, across, st.dpiX);
    const int dotsDown = DotsPerModule(p->height, st.modulesDown, st.dpiY);
    const bool merge =
        reduce == 0 && st.givenDpi && dotsAcross >= 2 && (long long)h * st.modulesDown * dotsDown >= 2LL * p->height;
    dc.BeginBars();
    // Bars still open as {first module, last module + 1, first row}, in the
    // order of the row.
    std::vector<Pdf417Bar>* open = &st.bars[0];
    std::vector<Pdf417Bar>* next = &st.bars[1];
    open->clear();
    auto fill = [&](const Pdf417Bar& bar, int lastRow) {
        dc.Bar(b + bar.from * w, b + bar.row * h, b + bar.to * w - reduce, b + lastRow * h + h + 2);
    };
    const char* q = sym.pattern.data();
    for (int row = 0; row < sym.rows; ++row) {
        next->clear();
        size_t o = 0;
        int m = 0;
        bool bar = true;
        for (; *q != '\n'; ++q) {
            const int n = *q - '0';
            if (bar) {
                // Bars of the row above that end before this one are done.
                while (o < open->size() && (*open)[o].from < m) fill((*open)[o++], row - 1);
                if (o < open->size() && (*open)[o].from == m) {
                    const Pdf417Bar& above = (*open)[o++];
                    if (merge && above.to == m + n) {
                        next->push_back(above);
                    } else {
                        fill(above, row - 1);
                        next->push_back({m, m + n, row});
                    }
                } else {
                    next->push_back({m, m + n, row});
                }
            }
            m += n;
            bar = !bar;
        }
        ++q;
        while (o < open->size()) fill((*open)[o++], row - 1);
        std::swap(open, next);
    }
    for (const Pdf417Bar& bar : *open) fill(bar, sym.rows - 1);
    dc.EndBars();
    return 0;
}

}  // namespace bc2d
