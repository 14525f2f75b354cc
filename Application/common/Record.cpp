/*
 * Reads and writes little-endian records in memory, byte by byte, so neither alignment nor the
 * machine's byte order matters. The reader's fields all pass a bounds check before the position
 * moves, and a refused read consumes nothing. The writer gets its space from Reserve, either in a
 * growing buffer or in a fixed one, and once overflow_ is set further appends fail, so a caller
 * can test the outcome at the end.
 */
#include "OrvRecord.h"

#include <cstring>
#include <new>

namespace orv {

bool RecordReader::Take(size_t n, const uint8_t** at) {
    // Compares with what is left instead of adding to pos_, so a huge n cannot wrap round.
    if (n > Remaining()) return false;
    *at = p_ + pos_;
    pos_ += n;
    return true;
}

bool RecordReader::U8(uint8_t* v) {
    const uint8_t* p;
    if (!Take(1, &p)) return false;
    *v = p[0];
    return true;
}

// The low byte comes first: 34 12 reads as 0x1234.
bool RecordReader::U16(uint16_t* v) {
    const uint8_t* p;
    if (!Take(2, &p)) return false;
    *v = static_cast<uint16_t>(p[0] | p[1] << 8);
    return true;
}

// The top byte is widened to unsigned before its shift, since 0x80 or more would run into the sign
// bit of an int.
bool RecordReader::U32(uint32_t* v) {
    const uint8_t* p;
    if (!Take(4, &p)) return false;
    *v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

bool RecordReader::I16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
}

bool RecordReader::I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
}

bool RecordReader::Bytes(void* out, size_t n) {
    const uint8_t* p;
    if (!Take(n, &p)) return false;
    if (n) std::memcpy(out, p, n);
    return true;
}

bool RecordReader::Utf16(wchar_t* out, size_t units) {
    static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
    const uint8_t* p = nullptr;
    // Dividing keeps units * 2 from overflowing; with 5 bytes left, 2 units fit and 3 do not.
    if (units > Remaining() / 2 || !Take(units * 2, &p)) return false;
    for (size_t i = 0; i < units; ++i) out[i] = static_cast<wchar_t>(p[2 * i] | p[2 * i + 1] << 8);
    return true;
}

// Reads a fixed-width field whose text ends at the first zero unit or at the field's end. The
// whole field is consumed: 4 units holding "ab" and zeros give two characters and move 8 bytes on.
// The output and the position change last, so a failure leaves both alone.
bool RecordReader::Utf16Text(size_t units, std::wstring* out) {
    if (units > Remaining() / 2) return false;
    const uint8_t* p = Here();
    size_t len = 0;
    while (len < units && (p[2 * len] | p[2 * len + 1])) ++len;
    std::wstring text;
    try {
        text.resize(len);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<wchar_t>(p[2 * i] | p[2 * i + 1] << 8);
    pos_ += units * 2;
    out->swap(text);
    return true;
}

bool RecordReader::Skip(size_t n) {
    const uint8_t* p;
    return Take(n, &p);
}

bool RecordReader::Seek(size_t offset) {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
}

namespace {
// Reads a count on a copy of the reader, so a refused count consumes nothing.
template <class T>
bool ReadCount(RecordReader& r, bool (RecordReader::*read)(T*), T* n, size_t unitBytes) {
    RecordReader probe = r;
    T v;
    if (!(probe.*read)(&v)) return false;
    // Refuses a count whose items could not fit, before a caller sizes anything by it: with 10
    // bytes left and 4 per item, 3 is refused. A unitBytes of 0 turns the check off.
    if (unitBytes && v > probe.Remaining() / unitBytes) return false;
    *n = v;
    r = probe;
    return true;
}
}  // namespace

bool RecordReader::Count32(uint32_t* n, size_t unitBytes) { return ReadCount(*this, &RecordReader::U32, n, unitBytes); }

bool RecordReader::Count16(uint16_t* n, size_t unitBytes) { return ReadCount(*this, &RecordReader::U16, n, unitBytes); }

bool RecordReader::Sub(size_t n, RecordReader* out) {
    const uint8_t* p;
    if (!Take(n, &p)) return false;
    *out = RecordReader(p, n);
    return true;
}

// In a growable writer the pointer holds only until the next Reserve, which may move the buffer.
uint8_t* RecordWriter::Reserve(size_t n) {
    if (overflow_) return nullptr;
    if (growable_) {
        try {
            buf_.resize(buf_.size() + n);
        } catch (const std::exception&) {
            overflow_ = true;
            return nullptr;
        }
        return buf_.data() + buf_.size() - n;
    }
    if (n > cap_ - pos_) {
        overflow_ = true;
        return nullptr;
    }
    uint8_t* at = fixed_ + pos_;
    pos_ += n;
    return at;
}

bool RecordWriter::U8(uint8_t v) {
    uint8_t* p = Reserve(1);
    if (!p) return false;
    p[0] = v;
    return true;
}

bool RecordWriter::U16(uint16_t v) {
    uint8_t* p = Reserve(2);
    if (!p) return false;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return true;
}

bool RecordWriter::U32(uint32_t v) {
    uint8_t* p = Reserve(4);
    if (!p) return false;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    return true;
}

bool RecordWriter::Bytes(const void* data, size_t n) {
    uint8_t* p = Reserve(n);
    if (!p) return false;
    if (n) std::memcpy(p, data, n);
    return true;
}

bool RecordWriter::Zeros(size_t n) {
    uint8_t* p = Reserve(n);
    if (!p) return false;
    if (n) std::memset(p, 0, n);
    return true;
}

bool RecordWriter::Utf16Field(const wchar_t* text, size_t units) {
    if (units > SIZE_MAX / 2) {
        overflow_ = true;
        return false;
    }
    uint8_t* p = Reserve(units * 2);
    if (!p) return false;
    std::memset(p, 0, units * 2);
    // Stops one unit early so the field keeps a closing zero: "abcd" in 4 units stores "abc". Null
    // text leaves the field all zeros.
    for (size_t i = 0; text && i + 1 < units && text[i]; ++i) {
        p[2 * i] = static_cast<uint8_t>(text[i]);
        p[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(text[i]) >> 8);
    }
    return true;
}

bool RecordWriter::PatchU32(size_t offset, uint32_t v) {
    // Patches bytes already written, so all four must exist: at size 10, offset 6 passes and 7
    // fails.
    if (overflow_ || offset > Size() || Size() - offset < 4) return false;
    uint8_t* p = growable_ ? buf_.data() + offset : fixed_ + offset;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    return true;
}

}  // namespace orv
