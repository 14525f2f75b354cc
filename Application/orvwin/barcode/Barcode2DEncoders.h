// Pure encoders of the two-dimensional engine: text in, codewords and
// modules out. No GDI here, so they are tested without a device context.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Barcode2DErrors.h"

namespace bc2d {

// Control-character escapes ("<GS>", "{RS}", ...) of message envelopes.
std::string ExpandEscapes(const std::string& in);

// Reed-Solomon check words, highest power first.
std::vector<int> RsGf929(const std::vector<int>& data, int k);
std::vector<uint8_t> RsGf2m(const std::vector<uint8_t>& data, int k, int poly, int size);

// ---- PDF417 ----
struct Pdf417Symbol {
    std::vector<int> codewords;  // data (length descriptor, pads, latch, data), then error correction
    int dataCount = 0;           // codewords before the error correction
    int padCount = 0;
    int level = 0;
    int columns = 0;
    int rows = 0;
    std::string pattern;  // row pattern text: width digits per row, LF after each row
};
struct Pdf417Options {
    int compaction = 0;  // option1
    int level = 0;       // option2
    float aspectRatio = 0;
    int columns = 0;
    bool truncated = false;
};
// Compacted data codewords after the length descriptor (latch included); 0 or an engine error.
int Pdf417Compact(const std::string& data, int compaction, std::vector<int>* out);
int Pdf417Encode(const std::string& data, const Pdf417Options& opt, Pdf417Symbol* out);

// ---- Data Matrix ----
struct DataMatrixSymbol {
    int sizeIndex = -1;  // row of kDmSizes
    int rows = 0, columns = 0;
    int encodedCount = 0;            // codewords written by the encodation, before pads
    std::vector<uint8_t> codewords;  // data with pads, then interleaved error correction
    std::vector<uint8_t> modules;    // rows * columns, 1 dark
};
// Encodation only (prefixes, schemes), before size, pads and error correction.
struct DmEncodation {
    std::vector<uint8_t> cw;
    int edifactEnd = 0;  // 0 none, 1 ended at a group boundary, 2 single character in ASCII after it
    int singleAt = -1;   // codeword index of that single character
};
bool DataMatrixEncodeData(const std::string& data, DmEncodation* out);
// BC2D_OK, or BC2D_ERR_CREATE when the data fit no allowed size.
int DataMatrixEncode(const std::string& data, int shape, int minSize, DataMatrixSymbol* out);
uint8_t DataMatrixPad253(int position, bool first);

// ---- MaxiCode ----
struct MaxiCodeSymbol {
    int textCount = 0;               // codewords of the encoded text
    std::vector<uint8_t> codewords;  // 144 in placement order
    uint8_t grid[33][30] = {};       // 1 dark (data and fixed), 0 light or no module
};
int MaxiCodeEncodeText(const std::string& data, std::vector<uint8_t>* out);
// 0 or 1 (too long).
int MaxiCodeEncode(const std::string& data, int mode, MaxiCodeSymbol* out);

}  // namespace bc2d
