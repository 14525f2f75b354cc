// PDF417 renderer: rows of bars from the row pattern text.
#include "Barcode2DEncoders.h"
#include "Barcode2DRender.h"

namespace bc2d {

int RenderPdf417(HDC dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect) {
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
    HGDIOBJ oldPen = SelectObject(dc, st.forePen);
    HGDIOBJ oldBrush = SelectObject(dc, st.foreBrush);
    int y = b, m = 0;
    bool bar = true;
    for (char ch : sym.pattern) {
        if (ch == '\n') {
            y += h;
            m = 0;
            bar = true;
            continue;
        }
        int n = ch - '0';
        if (bar) Rectangle(dc, b + m * w, y, b + (m + n) * w - reduce, y + h + 2);
        m += n;
        bar = !bar;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    return 0;
}

}  // namespace bc2d
