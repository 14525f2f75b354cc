// Entry points and drawing frame of the two-dimensional bar-code engine:
// each symbol is laid out once and drawn into the caller's device context
// with its modules snapped to whole device dots. A 1-bit DIB section (the
// print path) gets it straight into its rows; other contexts get it recorded
// into a memory metafile and played.
#include "Barcode2D.h"
#include "Barcode2DRender.h"

#include <cstring>

#include "OrvHandle.h"
#include "OrvThreadValue.h"

namespace bc2d {

// Each call sets what it draws with; the buffers and the MaxiCode pictures
// are kept for the thread's next call. Another thread draws with its own.
namespace {
orv::ThreadValue<EngineState> g_state;
}
EngineState& State() { return g_state.Get(); }

int DotsPerModule(int size, int modules, int dpi) {
    if (modules <= 0 || dpi <= 0) return 0;
    int d = (int)((double)size / modules * dpi / 2540);
    return d < 1 ? 1 : d;
}

void SetupDeviceContext(Shapes& dc, RECT* rect, int width, int height) {
    dc.Window(width, height);
    SetRect(rect, 0, 0, width, height);
    // A null pen leaves the right and bottom edge unfilled, hence the +1.
    if (!(State().flags & BC2D_FLAG_NO_BACKGROUND)) dc.Background(0, 0, width + 1, height + 1);
}

bool ListedShapes::RecordsAsIs() const {
    using bcdirect::Fits16;
    auto fits = [](const RECT& r) { return Fits16(r.left) && Fits16(r.top) && Fits16(r.right) && Fits16(r.bottom); };
    if (!Fits16(width) || !Fits16(height) || (hasBackground && !fits(background))) return false;
    for (const RECT& r : bars)
        if (!fits(r)) return false;
    return true;
}

namespace {

// The shapes recorded into a metafile's context: the calls its playing
// repeats in the caller's context.
class MetafileShapes : public Shapes {
public:
    explicit MetafileShapes(HDC dc) : dc_(dc) {}
    HDC Metafile() const override { return dc_; }
    void Window(int width, int height) override {
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, width, height, nullptr);
        SetWindowOrgEx(dc_, 0, 0, nullptr);
    }
    void Background(int left, int top, int right, int bottom) override {
        const EngineState& st = State();
        HGDIOBJ oldBrush = SelectObject(dc_, st.backBrush);
        HGDIOBJ oldPen = SelectObject(dc_, st.nullPen);
        Rectangle(dc_, left, top, right, bottom);
        SelectObject(dc_, oldPen);
        SelectObject(dc_, oldBrush);
    }
    void BeginBars() override {
        const EngineState& st = State();
        oldPen_ = SelectObject(dc_, st.forePen);
        oldBrush_ = SelectObject(dc_, st.foreBrush);
    }
    void Bar(int left, int top, int right, int bottom) override { Rectangle(dc_, left, top, right, bottom); }
    void EndBars() override {
        SelectObject(dc_, oldBrush_);
        SelectObject(dc_, oldPen_);
    }

private:
    HDC dc_;
    HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
};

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

// Lays the symbol out into dc.
void Render(Shapes& dc, RECT* rect, BARCODE2D_PARAMS* p) {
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

    const bool metafile = dc.Metafile() != nullptr;
    if (!FindType(type) || p->dataLength < 1) {
        p->error = BC2D_ERR_TYPE;
    } else {
        // The state lends them to the renderers for this call only.
        orv::UniquePen forePen;
        orv::UniqueBrush foreBrush, backBrush;
        if (metafile) {
            forePen.reset(CreatePen(PS_INSIDEFRAME, 0, p->foreColor));
            foreBrush.reset(CreateSolidBrush(p->foreColor));
            backBrush.reset(CreateSolidBrush(p->backColor));
            st.forePen = forePen.get();
            st.foreBrush = foreBrush.get();
            st.nullPen = (HPEN)GetStockObject(NULL_PEN);
            st.backBrush = backBrush.get();
        }
        switch (type) {
            case BC2D_TYPE_PDF417: p->error = RenderPdf417(dc, p, data, rect); break;
            case BC2D_TYPE_DATAMATRIX: p->error = RenderDataMatrix(dc, p, data, rect); break;
            case BC2D_TYPE_MAXICODE: p->error = RenderMaxiCode(dc, p, data, rect); break;
        }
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

// Lays the symbol out into dc and snaps it to whole dots: the state's extent
// becomes the drawn size in dots, p's size the size actually drawn.
void Layout(Shapes& dc, RECT* rect, BARCODE2D_PARAMS* p, int dpiX, int dpiY) {
    EngineState& st = State();
    Render(dc, rect, p);
    if (p->error > 0) return;
    if (p->type == BC2D_TYPE_MAXICODE) {
        st.extentX = dpiX;
        st.extentY = dpiY;
    } else {
        st.extentX = SnapAxis(&p->width, st.modulesAcross, dpiX);
        st.extentY = SnapAxis(&p->height, st.modulesDown, dpiY);
    }
}

// The layout recorded into a memory metafile, or null with p's error set.
HMETAFILE RecordMetafile(RECT* rect, BARCODE2D_PARAMS* p, int dpiX, int dpiY) {
    HDC mf = CreateMetaFileW(nullptr);  // CloseMetaFile ends it and gives the metafile
    if (!mf) {
        if (!p->error) p->error = BC2D_ERR_DC;
        return nullptr;
    }
    MetafileShapes shapes(mf);
    Layout(shapes, rect, p, dpiX, dpiY);
    orv::UniqueMetaFile meta(CloseMetaFile(mf));
    if (p->error > 0 || !meta) {
        if (!p->error) p->error = BC2D_ERR_DC;
        return nullptr;
    }
    return meta.release();  // the caller's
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
    bcdirect::MonoTarget target;
    const bool direct = dc && target.Open(dc, p->foreColor, p->backColor);
    orv::UniqueMetaFile meta;
    if (!dc || direct) {
        st.list.Clear();
        Layout(st.list, &r, p, dpiX, dpiY);
        if (p->error > 0) return p->error;
    } else {
        meta.reset(RecordMetafile(&r, p, dpiX, dpiY));
        if (!meta) return p->error;
    }
    if (!dc) return p->error;
    int extX = st.extentX, extY = st.extentY;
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
    if (direct) {
        if (DrawDirect(dc, target, p, ox, oy, extX, extY)) return p->error;
        // This drawing needs GDI's own: recorded and played after all.
        r = rect ? *rect : RECT{0, 0, 0, 0};
        meta.reset(RecordMetafile(&r, p, dpiX, dpiY));
        if (!meta) return p->error;
    }
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    SetViewportExtEx(dc, extX, extY, nullptr);
    PlayMetaFile(dc, meta.get());
    RestoreDC(dc, saved);
    return p->error;
}
