// Entry points and drawing frame of the two-dimensional bar-code engine:
// each symbol is recorded once into a memory metafile and played into the
// caller's device context with its modules snapped to whole device dots.
#include "Barcode2D.h"
#include "Barcode2DRender.h"

#include <cstring>

namespace bc2d {

EngineState& State() {
    static EngineState s;
    return s;
}

int DotsPerModule(int size, int modules, int dpi) {
    if (modules <= 0 || dpi <= 0) return 0;
    int d = (int)((double)size / modules * dpi / 2540);
    return d < 1 ? 1 : d;
}

void SetupDeviceContext(HDC dc, RECT* rect, int width, int height) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetRect(rect, 0, 0, width, height);
    SetWindowExtEx(dc, width, height, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EngineState& st = State();
    if (!(st.flags & BC2D_FLAG_NO_BACKGROUND)) {
        HGDIOBJ oldBrush = SelectObject(dc, st.backBrush);
        HGDIOBJ oldPen = SelectObject(dc, st.nullPen);
        // A null pen leaves the right and bottom edge unfilled, hence the +1.
        Rectangle(dc, 0, 0, width + 1, height + 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
}

namespace {

struct TypeRow {
    int type;
    const char* name;
};
const TypeRow kTypes[] = {
    {BC2D_TYPE_PDF417, "PDF417"}, {BC2D_TYPE_DATAMATRIX, "DataMatrix"}, {BC2D_TYPE_MAXICODE, "Maxicode"}};

const TypeRow* FindType(int type) {
    for (const auto& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// Records the symbol into dc (the metafile's context).
void Render(HDC dc, RECT* rect, BARCODE2D_PARAMS* p) {
    EngineState& st = State();
    const int type = p->type, mw = p->moduleWidth, mh = p->moduleHeight;
    st.moduleWidth = mw;
    st.moduleHeight = mh;
    st.moduleWidthH = mw * 254 / 100;
    st.moduleHeightH = mh * 254 / 100;
    p->moduleWidth = st.moduleWidthH;
    p->moduleHeight = st.moduleHeightH;
    st.orientation = p->orientation;
    st.moduleReduction = p->moduleReduction;
    st.flags = p->flags;
    st.modulesAcross = st.modulesDown = 0;
    st.symbolRows = st.symbolColumns = 0;
    st.extentX = st.extentY = 0;
    p->error = 0;

    int len = p->dataLength;
    if (len > 0) {
        if (len > (int)sizeof(p->data) - 1) len = (int)sizeof(p->data) - 1;
    } else {
        len = (int)strnlen(p->data, sizeof(p->data) - 1);
        p->dataLength = len;
    }
    const std::string_view data(p->data, len > 0 ? len : 0);

    if (!FindType(type) || p->dataLength < 1) {
        p->error = BC2D_ERR_TYPE;
    } else if (!dc) {
        p->error = BC2D_ERR_DC;
    } else {
        st.forePen = CreatePen(PS_INSIDEFRAME, 0, p->foreColor);
        st.foreBrush = CreateSolidBrush(p->foreColor);
        st.nullPen = (HPEN)GetStockObject(NULL_PEN);
        st.backBrush = CreateSolidBrush(p->backColor);
        switch (type) {
            case BC2D_TYPE_PDF417: p->error = RenderPdf417(dc, p, data, rect); break;
            case BC2D_TYPE_DATAMATRIX: p->error = RenderDataMatrix(dc, p, data, rect); break;
            case BC2D_TYPE_MAXICODE: p->error = RenderMaxiCode(dc, p, data, rect); break;
        }
        DeleteObject(st.forePen);
        DeleteObject(st.foreBrush);
        DeleteObject(st.backBrush);
        st.forePen = nullptr;
        st.foreBrush = st.backBrush = nullptr;
        st.nullPen = nullptr;
    }
    p->type = type;
    p->moduleWidth = mw;
    p->moduleHeight = mh;
}

// Dots per module and the extent in dots along one axis; size becomes the
// size actually drawn.
int SnapAxis(int32_t* size, int modules, int dpi) {
    int d = DotsPerModule(*size, modules, dpi);
    if (d == 0) return 0;
    *size = (int)((double)d * modules * 2540 / dpi);
    return modules * d;
}

}  // namespace
}  // namespace bc2d

using namespace bc2d;

int Init2DBarcodeParams(BARCODE2D_PARAMS* p) {
    if (!p) return 0;
    p->type = 3;
    p->moduleWidth = 16;
    p->moduleHeight = 32;
    p->option1 = 0;
    p->option2 = 0;
    p->aspectRatio = 0;
    p->orientation = 0;
    p->columns = 0;
    p->moduleReduction = 0;
    p->border = 0;
    p->foreColor = 0;
    p->backColor = 0xFFFFFF;
    memcpy(p->data, "1234567890", 11);
    p->flags = 0;
    return 0;
}

int Get2DBarcodeInfo(int, int type, BARCODE2D_PARAMS* p) {
    if (type < 0) return -1;
    const TypeRow* row = FindType(type);
    if (!row) return -2;
    if (p) {
        p->type = type;
        memset(p->name, 0, sizeof(p->name));
        strncpy(p->name, row->name, sizeof(p->name) - 1);
        p->capability = 0;
    }
    return type;
}

int Get2DBarcodeErrorText(const int* code, char* text) {
    if (!text) return 0;
    const char* t = "Error creating barcode";
    switch (code ? *code : -1) {
        case 0: t = "OK"; break;
        case 1: t = "Invalid data length"; break;
        case 2:
        case 3: t = "Invalid parameters"; break;
        case 4: t = "Invalid character in data"; break;
        case 8: t = "Invalid device context"; break;
        case 9: t = "Invalid barcode type"; break;
        case 10: t = "barcode requires X unit"; break;
    }
    strcpy(text, t);
    return 0;
}

int Draw2DBarcode(HDC dc, const RECT* rect, BARCODE2D_PARAMS* p, int useGivenDpi, int dpiX, int dpiY) {
    if (!p) return BC2D_ERR_TYPE;
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    EngineState& st = State();
    st.dpiX = dpiX;
    st.dpiY = dpiY;
    st.givenDpi = useGivenDpi != 0;
    HDC mf = CreateMetaFileW(nullptr);
    Render(mf, &r, p);
    HMETAFILE meta = mf ? CloseMetaFile(mf) : nullptr;
    if (p->error > 0 || !meta) {
        if (meta) DeleteMetaFile(meta);
        if (!p->error) p->error = BC2D_ERR_DC;
        return p->error;
    }
    int extX, extY;
    if (p->type == BC2D_TYPE_MAXICODE) {
        extX = dpiX;
        extY = dpiY;
    } else {
        extX = SnapAxis(&p->width, st.modulesAcross, dpiX);
        extY = SnapAxis(&p->height, st.modulesDown, dpiY);
    }
    st.extentX = extX;
    st.extentY = extY;
    if (!dc) {
        DeleteMetaFile(meta);
        return p->error;
    }
    int lx = GetDeviceCaps(dc, LOGPIXELSX), ly = GetDeviceCaps(dc, LOGPIXELSY);
    if (!useGivenDpi && dpiX > 0 && dpiY > 0) {
        extX = (int)((long long)extX * lx / dpiX);
        extY = (int)((long long)extY * ly / dpiY);
    }
    int ox = (int)((long long)lx * r.left / 2540), oy = (int)((long long)ly * r.top / 2540);
    if (rect) {
        ox = (int)((long long)lx * rect->left / 2540);
        oy = (int)((long long)ly * rect->top / 2540);
    }
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    PlayMetaFile(dc, meta);
    DeleteMetaFile(meta);
    RestoreDC(dc, saved);
    return p->error;
}
