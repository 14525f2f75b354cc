// Data Matrix renderer: dark modules as squares.
#include "Barcode2DEncoders.h"
#include "Barcode2DRender.h"

namespace bc2d {

int RenderDataMatrix(Shapes& dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect) {
    EngineState& st = State();
    DataMatrixSymbol& sym = st.dataMatrix;
    if (DataMatrixEncode(data, p->option1 != 0, p->option2, &sym)) return BC2D_ERR_CREATE;
    const int w = p->moduleWidth > 0 ? p->moduleWidth : 1;
    const int b = p->border > 0 ? p->border : 0;
    p->width = sym.columns * w + 2 * b;
    p->height = sym.rows * w + 2 * b;
    st.modulesAcross = sym.columns;
    st.modulesDown = sym.rows;
    st.symbolRows = sym.rows;
    st.symbolColumns = sym.columns;
    SetupDeviceContext(dc, rect, p->width, p->height);
    dc.BeginBars();
    // Runs of dark modules in a row as one rectangle: the same dots, fewer records.
    for (int i = 0; i < sym.rows; ++i) {
        const uint8_t* row = &sym.modules[i * sym.columns];
        for (int j = 0; j < sym.columns;) {
            if (!row[j]) {
                ++j;
                continue;
            }
            int k = j;
            while (k < sym.columns && row[k]) ++k;
            dc.Bar(b + j * w, b + i * w, b + k * w, b + (i + 1) * w);
            j = k;
        }
    }
    dc.EndBars();
    return 0;
}

}  // namespace bc2d
