// ORVBC32's symbols in printer dots: the bar-code engine's encoders turned
// into black rectangles at exact dot widths. No GDI here.
#pragma once
#include "orvapi42.h"

#include <string>
#include <vector>

namespace bc32 {

// One dark area of a symbol, relative to its top-left corner.
struct Bar {
    int x, y, width, height;
};

struct Symbol {
    int width = 0, height = 0;  // dots
    std::vector<Bar> bars;
};

// Whether ORVBC32 takes the description (symbology, height and parameters).
bool DescValid(const BarCodeDesc& desc);
// The symbol of data in that description; false when the data cannot be
// encoded (or the description is refused).
bool MakeSymbol(const BarCodeDesc& desc, const std::string& data, Symbol* out);

}  // namespace bc32
