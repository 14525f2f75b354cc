// Symbols of ORVBC32 from the bar-code engine's pure encoders.
#include "BarSymbol.h"
#include "Barcode1DEncode.h"
#include "Barcode2DEncoders.h"

namespace bc32 {
namespace {

const int kMaxHeight = 10000;  // dots: more than a metre of label
const int kMaxElement = 16;    // dots of one module or element
const int kDefaultModule = 2;  // 0.25 mm at 8 dots per millimetre
const int kMaxWidth = 0xFFFF;  // the extent keeps 16 bits

bool WideNarrow(int symbology) {
    return symbology == ORVBC32_CODE39 || symbology == ORVBC32_ITF || symbology == ORVBC32_CODABAR;
}

int EngineType(int symbology) {
    switch (symbology) {
        case ORVBC32_CODE39: return bc1d::kCode39;
        case ORVBC32_ITF: return bc1d::kItf;
        case ORVBC32_CODE128: return bc1d::kCode128;
        case ORVBC32_EAN13: return bc1d::kEan13;
        case ORVBC32_UPCA: return bc1d::kUpcA;
        case ORVBC32_CODABAR: return bc1d::kCodabar;
        case ORVBC32_GS1_128: return bc1d::kGs1_128;
        case ORVBC32_UPCE: return bc1d::kUpcE;
        default: return -1;
    }
}

// EAN and UPC take their data with or without the check digit; one given
// must be the right one, or the symbol would read as other data.
bool EanData(int type, const std::string& data, bool* addCheck) {
    const size_t full = type == bc1d::kEan13 ? 13 : type == bc1d::kUpcA ? 12 : 7;
    if (data.size() == full - 1) {
        *addCheck = true;
        return true;
    }
    if (data.size() != full) return false;
    *addCheck = false;
    const int check = bc1d::EanCheckDigit(type, data.substr(0, full - 1));
    return check >= 0 && data.back() == char('0' + check);
}

// Bars of a pattern of one character per module (or, for the wide/narrow
// symbologies, one or two characters per element).
bool LinearBars(const BarCodeDesc& d, const std::string& pattern, Symbol* out) {
    size_t from = pattern.find('1'), to = pattern.rfind('1');
    if (from == std::string::npos) return false;
    const int module = d.nParam1 ? d.nParam1 : kDefaultModule;
    int x = 0;
    for (size_t i = from; i <= to;) {
        size_t j = i;
        while (j <= to && pattern[j] == pattern[i]) ++j;
        int run = int(j - i), w;
        if (WideNarrow(d.nSymbology)) {
            if (run > 2) return false;
            w = run == 1 ? d.nParam1 : d.nParam2;
        } else {
            w = run * module;
        }
        if (pattern[i] == '1') out->bars.push_back({x, 0, w, d.nHeight});
        x += w;
        if (x > kMaxWidth) return false;
        i = j;
    }
    out->width = x;
    out->height = d.nHeight;
    return true;
}

// Square modules as large as fit the bar height, dark runs of a row as one bar.
bool DataMatrixBars(const BarCodeDesc& d, const std::string& data, Symbol* out) {
    bc2d::DataMatrixSymbol sym;
    if (data.empty() || bc2d::DataMatrixEncode(data, 0, 0, &sym) != 0 || sym.rows <= 0) return false;
    int m = d.nHeight / sym.rows;
    if (m < 1) m = 1;
    if (sym.columns * m > kMaxWidth) return false;
    for (int r = 0; r < sym.rows; ++r) {
        const uint8_t* row = &sym.modules[size_t(r) * sym.columns];
        for (int c = 0; c < sym.columns;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < sym.columns && row[e]) ++e;
            out->bars.push_back({c * m, r * m, (e - c) * m, m});
            c = e;
        }
    }
    out->width = sym.columns * m;
    out->height = sym.rows * m;
    return true;
}

// Linear symbologies through the engine's encoders.
bool LinearSymbol(const BarCodeDesc& d, const std::string& data, Symbol* out) {
    const int type = EngineType(d.nSymbology);
    bool addCheck = false;
    if ((type == bc1d::kEan13 || type == bc1d::kUpcA || type == bc1d::kUpcE) && !EanData(type, data, &addCheck))
        return false;
    // Ratio 20 keeps wide elements as two characters; their dots come from
    // the parameters.
    bc1d::Symbol s = bc1d::EncodeSymbol(type, data, addCheck, 20);
    if (s.error != bc1d::kOk) return false;
    // Parameter 1 is the module only for Code 128; the fixed symbologies
    // use the default.
    BarCodeDesc used = d;
    if (d.nSymbology != ORVBC32_CODE128 && !WideNarrow(d.nSymbology)) used.nParam1 = 0;
    return LinearBars(used, s.pattern, out);
}

}  // namespace

bool DescValid(const BarCodeDesc& d) {
    if (d.nHeight < 1 || d.nHeight > kMaxHeight) return false;
    if (WideNarrow(d.nSymbology))
        return d.nParam1 >= 1 && d.nParam1 <= kMaxElement && d.nParam2 >= 2 * d.nParam1 && d.nParam2 <= 3 * d.nParam1;
    if (d.nSymbology == ORVBC32_CODE128) return d.nParam1 >= 0 && d.nParam1 <= kMaxElement;
    return d.nSymbology >= ORVBC32_CODE39 && d.nSymbology <= ORVBC32_DATAMATRIX;
}

bool MakeSymbol(const BarCodeDesc& d, const std::string& data, Symbol* out) {
    *out = Symbol();
    if (!DescValid(d)) return false;
    const bool made = d.nSymbology == ORVBC32_DATAMATRIX ? DataMatrixBars(d, data, out) : LinearSymbol(d, data, out);
    if (!made) *out = Symbol();
    return made;
}

}  // namespace bc32
