// Little-endian records read and written field by field. Stored and exchanged
// records come from files and other processes: every read is checked against
// what the buffer holds, and every count or length read from the data is
// checked against what is left before anything is copied or allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Reads from a byte range it does not own. A read that does not fit returns
// false and changes neither its output nor the position.
class RecordReader {
public:
    RecordReader() = default;
    RecordReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    bool U8(uint8_t* v);
    bool U16(uint16_t* v);
    bool U32(uint32_t* v);
    bool I16(int16_t* v);
    bool I32(int32_t* v);
    // n raw bytes.
    bool Bytes(void* out, size_t n);
    // A fixed field of `units` UTF-16 units copied as stored (no terminator added).
    bool Utf16(wchar_t* out, size_t units);
    // A fixed field of `units` UTF-16 units; the text ends at the first zero
    // unit or at the end of the field.
    bool Utf16Text(size_t units, std::wstring* out);
    bool Skip(size_t n);
    // Moves to an absolute offset (at most the size).
    bool Seek(size_t offset);
    // A count read from the data: a u32 whose count * unitBytes must fit in
    // what is left after it. On failure nothing is consumed.
    bool Count32(uint32_t* n, size_t unitBytes);
    bool Count16(uint16_t* n, size_t unitBytes);
    // The next n bytes as a reader of their own (a sub-record whose length
    // came from the data); this reader moves past them.
    bool Sub(size_t n, RecordReader* out);

    size_t Remaining() const { return size_ - pos_; }
    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    // The bytes at the current position (Remaining() of them).
    const uint8_t* Here() const { return p_ + pos_; }

private:
    bool Take(size_t n, const uint8_t** at);

    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

// Appends to a buffer of its own, or writes into a fixed range it does not
// own. A write that does not fit a fixed range writes nothing, returns false
// and marks the writer overflowed; later writes fail as well, so a record is
// never left with a hole.
class RecordWriter {
public:
    RecordWriter() = default;  // growable
    RecordWriter(void* data, size_t capacity)
        : fixed_(static_cast<uint8_t*>(data)), cap_(data ? capacity : 0), growable_(false) {}

    bool U8(uint8_t v);
    bool U16(uint16_t v);
    bool U32(uint32_t v);
    bool I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    bool I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    bool Bytes(const void* data, size_t n);
    bool Zeros(size_t n);
    // A fixed field of `units` UTF-16 units: the text cut to units - 1 and
    // zero-padded, so the field is always terminated (nullptr writes zeros).
    bool Utf16Field(const wchar_t* text, size_t units);
    // Rewrites a u32 already written (a size known only at the end).
    bool PatchU32(size_t offset, uint32_t v);

    bool Overflowed() const { return overflow_; }
    size_t Size() const { return growable_ ? buf_.size() : pos_; }
    const uint8_t* Data() const { return growable_ ? buf_.data() : fixed_; }
    // The growable buffer, handed over (empty for a fixed range).
    std::vector<uint8_t> Take() { return std::move(buf_); }

private:
    uint8_t* Reserve(size_t n);

    std::vector<uint8_t> buf_;
    uint8_t* fixed_ = nullptr;
    size_t cap_ = 0;
    size_t pos_ = 0;
    bool growable_ = true;
    bool overflow_ = false;
};

}  // namespace orv
