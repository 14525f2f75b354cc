// Drawing side of the two-dimensional engine: the state shared by the frame
// and the symbology renderers (one per thread, one call at a time on it).
#pragma once
#include "Barcode2D.h"
#include "Barcode2DEncoders.h"
#include "MonoTarget.h"

#include <string>
#include <string_view>
#include <vector>

namespace bc2d {

// A PDF417 bar over one or more rows: modules [from, to), from row `row` on.
struct Pdf417Bar {
    int from, to, row;
};

// Where a symbol's drawing goes: recorded into the metafile's context, or
// listed for the direct path and for measuring.
class Shapes {
public:
    virtual ~Shapes() = default;
    // The metafile's context; null for a list.
    virtual HDC Metafile() const { return nullptr; }
    // The logical window, width x height units from (0, 0).
    virtual void Window(int width, int height) = 0;
    // A rectangle in the background colour with the null pen.
    virtual void Background(int left, int top, int right, int bottom) = 0;
    virtual void BeginBars() {}
    // A rectangle in the foreground colour, its pen one dot wide.
    virtual void Bar(int left, int top, int right, int bottom) = 0;
    virtual void EndBars() {}
};

// The shapes of a drawing as a list; its buffers are kept from one drawing
// to the next.
class ListedShapes : public Shapes {
public:
    void Clear() {
        width = height = 0;
        hasBackground = false;
        bars.clear();
    }
    void Window(int w, int h) override {
        width = w;
        height = h;
    }
    void Background(int left, int top, int right, int bottom) override {
        hasBackground = true;
        background = RECT{left, top, right, bottom};
    }
    void Bar(int left, int top, int right, int bottom) override { bars.push_back(RECT{left, top, right, bottom}); }
    // Whether a metafile's 16-bit fields would hold every value as it is.
    bool RecordsAsIs() const;

    int width = 0, height = 0;
    bool hasBackground = false;
    RECT background = {0, 0, 0, 0};
    std::vector<RECT> bars;
};

// The MaxiCode picture of the drawing: its window and hexagon shrink.
struct MaxiCodeGeometry {
    int width = 0, height = 0, shrink = 0;
};

// The dots of the MaxiCode picture at one size in device dots, with the
// origin at (0, 0), as GDI draws them with a black pen: what the direct path
// copies into the bitmap.
struct MaxiCodeDots {
    int extentX = 0, extentY = 0;  // the size, and the picture's geometry
    MaxiCodeGeometry geometry;
    unsigned lastUse = 0;
    RECT background = {0, 0, 0, 0};
    std::vector<bcdirect::Span> hexagons;           // of all 33 x 30 places, in order
    int first[33 * 30 + 1] = {};                    // spans of place k: [first[k], first[k + 1])
    std::vector<bcdirect::Span> eyeDark, eyeLight;  // the bullseye over the hexagons
};

struct EngineState {
    int moduleWidth = 0, moduleHeight = 0;    // caller's, thousandths of an inch
    int moduleWidthH = 0, moduleHeightH = 0;  // hundredths of a millimetre
    int modulesAcross = 0, modulesDown = 0;   // of the symbol just rendered
    int symbolRows = 0, symbolColumns = 0;    // rows and (data) columns of that symbol
    int extentX = 0, extentY = 0;             // device dots of the last Draw2DBarcode
    int dpiX = 0, dpiY = 0;                   // of the drawing under way
    bool givenDpi = false;                    // its dots are those of dpiX and dpiY
    int orientation = 0, moduleReduction = 0;
    uint32_t flags = 0;
    HPEN forePen = nullptr, nullPen = nullptr;
    HBRUSH foreBrush = nullptr, backBrush = nullptr;
    // The symbols and texts of the drawing; their buffers are kept from one
    // drawing to the next, everything in them is written anew.
    Pdf417Symbol pdf417;
    DataMatrixSymbol dataMatrix;
    MaxiCodeSymbol maxiCode;
    std::string text;
    std::vector<Pdf417Bar> bars[2];
    MaxiCodeGeometry maxiGeometry;
    // The direct path's list, room and MaxiCode pictures of the last sizes.
    ListedShapes list;
    bcdirect::Room room;
    MaxiCodeDots maxiDots[4];
    unsigned maxiUses = 0;
};
EngineState& State();

// Dots per module the frame snaps size (hundredths of a millimetre) over
// that many modules to at dpi: at least 1, 0 without modules or resolution.
int DotsPerModule(int size, int modules, int dpi);

// Anisotropic window of width x height with (0,0) at the top left; paints the
// background unless the flags say not to.
void SetupDeviceContext(Shapes& dc, RECT* rect, int width, int height);

// Draws the listed symbol (p's type) into the rows of target at the origin
// (ox, oy) with the extent extX x extY dots, as the metafile's playing would;
// false, with nothing drawn, where this drawing cannot give the same dots.
bool DrawDirect(HDC dc, const bcdirect::MonoTarget& target, const BARCODE2D_PARAMS* p, int ox, int oy, int extX,
                int extY);

int RenderPdf417(Shapes& dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);
int RenderDataMatrix(Shapes& dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);
// Lists no hexagons: the direct path draws the grid of the state's symbol.
int RenderMaxiCode(Shapes& dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);
// The MaxiCode picture in a window of W x H units with hexagons shrunk by s:
// the corners of the hexagon of row i and column j; the bullseye's circles,
// outermost (dark) first, dark and light by turns; all of it drawn with the
// context's pen, in the state's foreground and background brushes.
void MaxiCodeHexagon(int W, int H, int s, int i, int j, POINT pt[6]);
RECT MaxiCodeRing(int W, int H, int s, int k);
void DrawMaxiCodeModules(HDC dc, const MaxiCodeSymbol& sym, int W, int H, int s);

}  // namespace bc2d
