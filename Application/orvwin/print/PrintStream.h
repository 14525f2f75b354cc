// The printer command stream: a 1-bit label bitmap in, the printer's bytes
// out. This core has no Win32 or GDI in it; ConvertPrintBitmap (PrintBitmap.cpp)
// takes the GDI bitmap and the PRINT_INFO record and calls it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <functional>

#include "OrvStrings.h"

// Error codes left in PRINT_INFO.nErrorCode: the string ids of their messages.
enum {
    PRINTERR_NO_DATA = IDS_CANNOT_CONVERT_LABEL,  // no printer data, no memory, or a row too wide
    PRINTERR_BAD_MODEL = IDS_BAD_PRINT_JOB,       // printer model not supported
    PRINTERR_BUFFER_FULL = IDS_JOB_NOT_SENT       // growing the stream buffer failed
};

// Stream command bytes.
enum {
    PC_INDENT_MM = 0x06,
    PC_DOT_INDENT = 0x09,
    PC_FEED = 0x0B,
    PC_END_LABEL = 0x0C,
    PC_FINE_C5 = 0x0D,
    PC_DENSITY = 0x0E,
    PC_INDENT_DOTS = 0x16,
    PC_FINE = 0x17,
    PC_RAW_ROW = 0x04,
    PC_PACKED_ROW = 0x05,
    PC_NO_OPERAND = 0xEEEE
};

// PRINT_INFO.flags and LABEL_DATA.wFlags bits the stream reads.
enum {
    PJ_PORTRAIT = 0x1,
    PJ_FINE = 0x2,
    LF_ROTATE90 = 0x0002,
    LF_TURN180 = 0x0100,
    LF_CONTINUOUS = 0x0400,
    LF_NO_END_B = 0x0800,
    LF_NO_END_X = 0x1000
};

// What the stream needs to know of one job.
struct PrintStreamJob {
    int32_t model;         // printer model bit
    int32_t headWidth;     // dots
    uint32_t setupFlags;   // 0x100 300 dpi, 0x200 wide head
    int32_t dotsPerMetre;  // resolution, for the 300-dpi indent
    int32_t darkness;
    int32_t margin;       // dots
    int32_t leadMargin;   // millimetres
    bool lptPort;         // port name begins with "LPT"
    uint32_t jobFlags;    // PJ_*
    uint16_t offsetY;     // millimetres
    uint16_t indent;      // millimetres
    uint16_t labelFlags;  // LF_*
};

// The label as the printer is to see it: 1 bits are dots (already inverted
// from GDI's white-is-set and already turned 180 degrees when asked), rows top
// down, most significant bit first.
struct PrintDots {
    const uint8_t* bits;
    int width;
    int height;
    int stride;  // bytes per row
};

// Growable output. Put() drops bytes once growing has failed.
class StreamBuffer {
public:
    virtual ~StreamBuffer() {}
    // Where the conversion's diagnostic lines go (level 1 error, 2 info,
    // 3 debug); nowhere when empty.
    std::function<void(int level, const char* text)> log;
    void Put(uint8_t b) {
        if (overflow_) return;
        base_[pos_++] = b;
        if (pos_ >= capacity_ - 1 && !Grow()) overflow_ = true;
    }
    size_t Size() const { return pos_; }
    bool Overflowed() const { return overflow_; }
    const uint8_t* Data() const { return base_; }

protected:
    // Sets base_ and capacity_ to a larger block holding the same bytes.
    [[nodiscard]] virtual bool Grow() = 0;
    uint8_t* base_ = nullptr;
    size_t pos_ = 0;
    size_t capacity_ = 0;
    bool overflow_ = false;
};

// A heap buffer for tools and tests; the designer uses global memory.
class VectorStreamBuffer : public StreamBuffer {
public:
    explicit VectorStreamBuffer(size_t initial = 65000);
    ~VectorStreamBuffer() override;

protected:
    [[nodiscard]] bool Grow() override;
};

// Appends cmd and, unless operand is PC_NO_OPERAND, its low byte.
void PrintCommand(StreamBuffer& out, uint8_t cmd, uint16_t operand);
// Appends the density command for the models that have one.
void SetDensity(StreamBuffer& out, int32_t model, int32_t darkness);
// Encodes count bytes (the row's bytes up to its last dot plus one zero byte).
// dst needs room for count * 8 / 7 + 3 bytes. Returns the encoded length.
size_t CompressRasterRow(const uint8_t* src, uint8_t* dst, size_t count);
// Writes the whole stream. Returns 0 on success or an error code; on error
// the buffer holds what was written before it.
int EmitLabelCommands(const PrintStreamJob& job, const PrintDots& dots, StreamBuffer& out);

// Whole-bitmap helpers shared by the frame and the tools.
// Copies GDI bits (set = white) to dot bits (set = dot), turned 180 degrees
// when turn is true; pixels past the width stay 0.
void GdiBitsToDots(const uint8_t* src, int width, int height, int srcStride, bool turn, uint8_t* dst, int dstStride);
