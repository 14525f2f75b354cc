// Pure encoders of the two-dimensional engine: text in, codewords and
// modules out. No GDI here, so they are tested without a device context.
// The encoders write into the caller's symbol record, which also holds the
// room they work in; its buffers keep their capacity, so a caller that reuses
// one record allocates nothing once it has grown to its largest symbol.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Barcode2DErrors.h"

namespace bc2d {

// Control-character escapes ("<GS>", "{RS}", ...) of message envelopes.
void ExpandEscapes(std::string_view in, std::string* out);
std::string ExpandEscapes(std::string_view in);

// Reed-Solomon check words of n data words, highest power first, into out (k
// words): over GF(929) with k a power of two from 2 to 512 (PDF417), over
// GF(256) with x^8 + x^5 + x^3 + x^2 + 1 and k up to 68 (Data Matrix), over
// GF(64) with x^6 + x + 1 and k up to 28 (MaxiCode).
void RsGf929(const int* data, int n, int k, int* out);
void RsDataMatrix(const uint8_t* data, int n, int k, uint8_t* out);
void RsMaxiCode(const uint8_t* data, int n, int k, uint8_t* out);

// ---- PDF417 ----
struct Pdf417Symbol {
    std::vector<int> codewords;  // data (length descriptor, pads, latch, data), then error correction
    int dataCount = 0;           // codewords before the error correction
    int padCount = 0;
    int level = 0;
    int columns = 0;
    int rows = 0;
    std::string pattern;  // row pattern text: width digits per row, LF after each row
    // Working room: the compacted data.
    std::vector<int> compacted;
};
struct Pdf417Options {
    int compaction = 0;  // option1
    int level = 0;       // option2
    float aspectRatio = 0;
    int columns = 0;
    bool truncated = false;
};
// Compacted data codewords after the length descriptor (latch included); 0 or an engine error.
int Pdf417Compact(std::string_view data, int compaction, std::vector<int>* out);
int Pdf417Encode(std::string_view data, const Pdf417Options& opt, Pdf417Symbol* out);

// ---- Data Matrix ----
// Encodation only (prefixes, schemes), before size, pads and error correction.
struct DmEncodation {
    std::vector<uint8_t> cw;
    int edifactEnd = 0;  // 0 none, 1 ended at a group boundary, 2 single character in ASCII after it
    int singleAt = -1;   // codeword index of that single character
    // Working room: the data after the envelope and FNC1 rules.
    std::string text, expanded;
};
struct DataMatrixSymbol {
    int sizeIndex = -1;  // row of kDmSizes
    int rows = 0, columns = 0;
    int encodedCount = 0;            // codewords written by the encodation, before pads
    std::vector<uint8_t> codewords;  // data with pads, then interleaved error correction
    std::vector<uint8_t> modules;    // rows * columns, 1 dark
    // Working room: the encodation and the mapping matrix.
    DmEncodation encodation;
    std::vector<int8_t> matrix;
};
bool DataMatrixEncodeData(std::string_view data, DmEncodation* out);
// BC2D_OK, or BC2D_ERR_CREATE when the data fit no allowed size.
int DataMatrixEncode(std::string_view data, int shape, int minSize, DataMatrixSymbol* out);
uint8_t DataMatrixPad253(int position, bool first);

// ---- MaxiCode ----
struct MaxiCodeSymbol {
    int textCount = 0;               // codewords of the encoded text
    std::vector<uint8_t> codewords;  // 144 in placement order
    uint8_t grid[33][30] = {};       // 1 dark (data and fixed), 0 light or no module
    // Working room: the encoded text.
    std::vector<uint8_t> text;
};
int MaxiCodeEncodeText(std::string_view data, std::vector<uint8_t>* out);
// 0 or 1 (too long).
int MaxiCodeEncode(std::string_view data, int mode, MaxiCodeSymbol* out);

}  // namespace bc2d
