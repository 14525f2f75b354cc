// Two-dimensional kinds of the draw tool: pdf417, datamatrix, maxicode.
// Options: opt1, opt2 (the record's option1/option2), border, mw, mh
// (module width/height, thousandths of an inch), reduction, columns,
// aspect (thousandths), flags. The result line adds the symbol's module
// grid and its extent in dots, so host checks can sample module centres.
#include <cstring>
#include "../Barcode2D.h"
#include "../Barcode2DRender.h"
#include "BcDraw.h"

namespace {

int TypeOf(const std::string& kind) {
    if (kind == "pdf417") return BC2D_TYPE_PDF417;
    if (kind == "datamatrix") return BC2D_TYPE_DATAMATRIX;
    if (kind == "maxicode") return BC2D_TYPE_MAXICODE;
    return -1;
}

void Fill(int type, const BcDrawRequest& req, BARCODE2D_PARAMS* p) {
    std::memset(p, 0, sizeof *p);
    Init2DBarcodeParams(p);
    p->type = type;
    p->option1 = req.Opt("opt1", type == BC2D_TYPE_MAXICODE ? 4 : 0);
    p->option2 = req.Opt("opt2", 0);
    p->border = req.Opt("border", 0);
    p->moduleWidth = req.Opt("mw", 16);
    p->moduleHeight = req.Opt("mh", 32);
    p->moduleReduction = req.Opt("reduction", 0);
    p->columns = req.Opt("columns", 0);
    p->aspectRatio = req.Opt("aspect", 0) / 1000.0f;
    p->flags = (uint32_t)req.Opt("flags", 0);
    size_t n = req.data.size() < sizeof(p->data) - 1 ? req.data.size() : sizeof(p->data) - 1;
    std::memcpy(p->data, req.data.data(), n);
    p->data[n] = 0;
    p->dataLength = (int)n;  // the data may hold NUL bytes
}

bool Draw2D(HDC dc, const RECT& rect, const BcDrawRequest& req, BcDrawResult* res) {
    int type = TypeOf(req.kind);
    if (type < 0) return false;
    BARCODE2D_PARAMS* p = new BARCODE2D_PARAMS;
    Fill(type, req, p);
    res->error = Draw2DBarcode(dc, &rect, p, 1, req.dpi, req.dpi);
    const bc2d::EngineState& st = bc2d::State();
    res->width = st.extentX;
    res->height = st.extentY;
    res->info = " hwidth=" + std::to_string(p->width) + " hheight=" + std::to_string(p->height) +
                " across=" + std::to_string(st.modulesAcross) + " down=" + std::to_string(st.modulesDown) +
                " rows=" + std::to_string(st.symbolRows) + " cols=" + std::to_string(st.symbolColumns);
    delete p;
    return true;
}

RECT DefaultRect(const BcDrawRequest&) { return RECT{0, 0, 5000, 5000}; }

const BcDrawKind kKinds[] = {
    {"pdf417", Draw2D, DefaultRect},
    {"datamatrix", Draw2D, DefaultRect},
    {"maxicode", Draw2D, DefaultRect},
};
BcDrawRegistrar registrar(kKinds, sizeof kKinds / sizeof kKinds[0]);

}  // namespace
