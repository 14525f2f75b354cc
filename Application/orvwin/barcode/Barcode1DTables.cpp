// Type table, error texts, nominal sizes and the encoding pipeline of the
// linear engine.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

const TypeRow kTypes[] = {
    {kEan13, "EAN", 13, 1, 0, 1950, 1350},
    {kUpcA, "UPC-A", 12, 1, 0, 1950, 1350},
    {kUpcE, "UPC-E", 7, 1, 0, 1200, 1350},
    {kCode39, "Code-39", 0, 1, 1, 0, 0},
    {kCode128, "Code-128", 0, 0, 1, 0, 0},
    {kGs1_128, "EAN-128", 0, 0, 1, 50, 1590},
    {kItf, "I-2/5", 0, 1, 0, 0, 0},
    {kCodabar, "Codabar", 0, 1, 0, 0, 0},
    {kPostnet5, "PostNet-A", 5, 0, 0, 1857, 159},
    {kPostnet11, "PostNet-Cp", 11, 0, 0, 3550, 159},
    {kRm4scc, "RM4SCC", 0, 1, 1, 58, 260},
};

const char* const kErrorTexts[] = {"OK",
                                   "Invalid data length",
                                   "Invalid code type",
                                   "Invalid parameters",
                                   "Illegal character in data",
                                   "Invalid embedded code",
                                   "Line width too small",
                                   "Font error",
                                   "Error creating image",
                                   "Invalid barcode data",
                                   "Error writing file"};

}  // namespace

const TypeRow* FindType(int type) {
    for (const TypeRow& r : kTypes)
        if (r.type == type) return &r;
    return nullptr;
}

const char* ErrorText(int code) {
    if (code < 0 || code > 10) return "Error creating barcode";
    return kErrorTexts[code];
}

void NominalSize(int type, const std::string& data, bool addCheck, int* width, int* height) {
    const TypeRow* row = FindType(type);
    if (!row) {
        *width = *height = 0;
        return;
    }
    *height = 2 * row->heightUnit;
    if (type == kCode128 || type == kGs1_128) {
        long L = long(data.size());
        if (L > 1) {
            bool gs1 = type == kGs1_128;
            L = long(Code128Working(data, gs1).size()) + (gs1 ? 1 : 0);
        }
        long w = (11 * L + 24) * row->widthUnit;
        *width = int(w >= 16501 ? 16500 : w);
    } else if (type == kRm4scc) {
        int chars = 0;
        for (char c : data)
            if (c != ' ') ++chars;
        if (addCheck) ++chars;
        *width = chars * 8 * row->widthUnit;
    } else {
        *width = 2 * row->widthUnit;
    }
}

Symbol EncodeSymbol(int type, const std::string& dataIn, bool addCheck, int ratio) {
    Symbol s;
    s.type = type;
    std::string data = dataIn;
    if (data.size() > 80) {
        s.error = kErrLength;
        return s;
    }
    ratio = NormaliseRatio(ratio);
    const TypeRow* row = FindType(type);
    if (type < 31 && data.empty()) {
        s.error = kErrData;
        return s;
    }
    if (!row) {
        s.error = kErrType;
        return s;
    }
    s.digitCount = row->digits - (row->check && addCheck ? 1 : 0);
    bool ean = type == kEan13 || type == kUpcA || type == kUpcE;
    if (ean && addCheck) {
        if (int(data.size()) != s.digitCount) {
            s.error = kErrLength;
            return s;
        }
        int check = EanCheckDigit(type, data);
        if (check < 0) {
            s.error = kErrChar;
            return s;
        }
        data += char('0' + check);
    }
    Encoded e;
    switch (type) {
        case kEan13:
        case kUpcA:
        case kUpcE: e = EncodeEanUpc(type, data); break;
        case kCode39: e = EncodeCode39(data); break;
        case kCode128: e = EncodeCode128(data, false); break;
        case kGs1_128: e = EncodeCode128(data, true); break;
        case kItf: e = EncodeItf(data); break;
        case kCodabar: e = EncodeCodabar(data); break;
        case kPostnet5:
        case kPostnet11: e = EncodePostnet(type, data); break;
        case kRm4scc: e = EncodeRm4scc(data, addCheck); break;
    }
    s.data = ean ? data : dataIn;
    s.error = e.error;
    s.text = e.text;
    if (s.error) return s;
    s.pattern = e.pattern;
    if (e.widen && ratio > 20) s.pattern = WidenPattern(e.pattern, ratio, &s.twoHalf);
    return s;
}

}  // namespace bc1d
