// Type table, error texts, nominal sizes and the encoding pipeline of the
// linear engine.
#include <cstring>
#include "Barcode1DEncode.h"

namespace bc1d {
namespace {

// The last two columns are half sizes that NominalSize doubles: EAN's 1950 and 1350 come out as
// 3900 by 2700.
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

// Indexed directly by error code, so the order must match the codes; a text added here also needs
// the upper bound in ErrorText raised.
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

// The row belongs to the static table, so callers must not free it; an unknown type gives null,
// which both callers below test before use.
const TypeRow* FindType(int type) {
    for (const TypeRow& r : kTypes)
        if (r.type == type) return &r;
    return nullptr;
}

const char* ErrorText(int code) {
    if (code < 0 || code > 10) return "Error creating barcode";
    return kErrorTexts[code];
}

// Gives 0 by 0 for an unknown type. Types whose units are zero in the table, such as Code-39, also
// come out as 0 by 0.
void NominalSize(int type, std::string_view data, bool addCheck, int* width, int* height) {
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
            int working[kCode128MaxWork];
            int n = Code128Working(data, gs1, working);
            // A negative result from Code128Working leaves the byte count as the estimate.
            if (n >= 0) L = long(n) + (gs1 ? 1 : 0);
        }
        // Eleven modules per symbol plus 24 fixed ones. For kGs1_128 with n = 10, L is 11, giving
        // 145 modules * 50 = 7250; from L = 28 the product is 16600 and the cap of 16500 applies.
        long w = (11 * L + 24) * row->widthUnit;
        *width = int(w >= 16501 ? 16500 : w);
    } else if (type == kRm4scc) {
        // Spaces take no width. Six other characters plus the check make 7 * 8 * 58 = 3248.
        int chars = 0;
        for (char c : data)
            if (c != ' ') ++chars;
        if (addCheck) ++chars;
        *width = chars * 8 * row->widthUnit;
    } else {
        *width = 2 * row->widthUnit;
    }
}

// Clears the whole result first, so a reused record carries nothing over from its last symbol. The
// tests run in a fixed order, which decides the error reported when several apply: length over 80,
// then empty data, then unknown type.
void EncodeSymbol(int type, std::string_view data, bool addCheck, int ratio, Symbol* s) {
    s->error = kOk;
    s->type = type;
    s->widen = false;
    s->twoHalf = false;
    s->digitCount = 0;
    s->data.clear();
    s->pattern.clear();
    s->text.clear();
    if (data.size() > 80) {
        s->error = kErrLength;
        return;
    }
    ratio = NormaliseRatio(ratio);
    const TypeRow* row = FindType(type);
    if (type < 31 && data.empty()) {
        s->error = kErrData;
        return;
    }
    if (!row) {
        s->error = kErrType;
        return;
    }
    // With a check digit to be added, EAN expects 12 digits instead of 13; the length test below
    // relies on this reduced count.
    s->digitCount = row->digits - (row->check && addCheck ? 1 : 0);
    s->data.assign(data);
    bool ean = type == kEan13 || type == kUpcA || type == kUpcE;
    if (ean && addCheck) {
        if (int(data.size()) != s->digitCount) {
            s->error = kErrLength;
            s->data.clear();
            return;
        }
        int check = EanCheckDigit(type, data);
        if (check < 0) {
            s->error = kErrChar;
            s->data.clear();
            return;
        }
        // The EAN and UPC encoder reads s->data, not the argument, so it sees this digit too.
        s->data += char('0' + check);
    }
    switch (type) {
        case kEan13:
        case kUpcA:
        case kUpcE: EncodeEanUpc(type, s->data, s); break;
        case kCode39:
            // Its characters' elements come at the ratio's widths at once,
            // into the buffer the widening would have filled: a reused record
            // keeps both of its buffers grown.
            if (ratio > 20) {
                s->pattern.swap(s->widened);
                EncodeCode39Wide(data, ratio, &s->twoHalf, s);
                return;
            }
            EncodeCode39(data, s);
            break;
        case kCode128: EncodeCode128(data, false, s); break;
        case kGs1_128: EncodeCode128(data, true, s); break;
        case kItf: EncodeItf(data, s); break;
        case kCodabar: EncodeCodabar(data, s); break;
        case kPostnet5:
        case kPostnet11: EncodePostnet(type, data, s); break;
        case kRm4scc: EncodeRm4scc(data, addCheck, s); break;
    }
    // An encoder's failure drops the partial pattern but keeps s->data, unlike the EAN checks
    // above, which clear it.
    if (s->error) {
        s->pattern.clear();
        return;
    }
    // At a ratio of 20 or less the pattern stays as the encoder left it.
    if (s->widen && ratio > 20) {
        WidenPattern(s->pattern, ratio, &s->twoHalf, &s->widened);
        s->pattern.swap(s->widened);
    }
}

}  // namespace bc1d
