// Drawing side of the two-dimensional engine: the state shared by the frame
// and the symbology renderers (static, one call at a time).
#pragma once
#include "Barcode2D.h"
#include "Barcode2DEncoders.h"

#include <string>
#include <string_view>
#include <vector>

namespace bc2d {

// A PDF417 bar over one or more rows: modules [from, to), from row `row` on.
struct Pdf417Bar {
    int from, to, row;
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
};
EngineState& State();

// Dots per module the frame snaps size (hundredths of a millimetre) over
// that many modules to at dpi: at least 1, 0 without modules or resolution.
int DotsPerModule(int size, int modules, int dpi);

// Anisotropic window of width x height with (0,0) at the top left; paints the
// background unless the flags say not to.
void SetupDeviceContext(HDC dc, RECT* rect, int width, int height);

int RenderPdf417(HDC dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);
int RenderDataMatrix(HDC dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);
int RenderMaxiCode(HDC dc, BARCODE2D_PARAMS* p, std::string_view data, RECT* rect);

}  // namespace bc2d
