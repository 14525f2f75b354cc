// The record reader refuses every read past the end or past a count taken
// from the data and then leaves output and position alone; the writer never
// writes past a fixed range and reads back through the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "OrvRecord.h"

using orv::RecordReader;
using orv::RecordWriter;

namespace {

const uint8_t kBytes[] = {0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0x88};

// Each read of a field of `need` bytes, from a reader of `have` bytes:
// succeeds exactly when need <= have, and a failed read changes nothing.
TEST(RecordReader, ReadsFitOrChangeNothing) {
    struct Case {
        const char* name;
        size_t need;
        std::function<bool(RecordReader&, uint64_t*)> read;
        uint64_t expected;  // from kBytes, little-endian
    };
    const Case cases[] = {
        {"u8", 1,
         [](RecordReader& r, uint64_t* v) {
             uint8_t x = 0xEE;
             bool ok = r.U8(&x);
             *v = x;
             return ok;
         },
         0x01},
        {"u16", 2,
         [](RecordReader& r, uint64_t* v) {
             uint16_t x = 0xEEEE;
             bool ok = r.U16(&x);
             *v = x;
             return ok;
         },
         0x8201},
        {"i16", 2,
         [](RecordReader& r, uint64_t* v) {
             int16_t x = 0x6EEE;
             bool ok = r.I16(&x);
             *v = (uint64_t)(int64_t)x;
             return ok;
         },
         (uint64_t)(int64_t)(int16_t)0x8201},
        {"u32", 4,
         [](RecordReader& r, uint64_t* v) {
             uint32_t x = 0xEEEEEEEE;
             bool ok = r.U32(&x);
             *v = x;
             return ok;
         },
         0x84038201},
        {"i32", 4,
         [](RecordReader& r, uint64_t* v) {
             int32_t x = 0x6EEEEEEE;
             bool ok = r.I32(&x);
             *v = (uint64_t)(int64_t)x;
             return ok;
         },
         (uint64_t)(int64_t)(int32_t)0x84038201},
        {"bytes 8", 8,
         [](RecordReader& r, uint64_t* v) {
             uint64_t x = 0xEEEEEEEEEEEEEEEEull;
             bool ok = r.Bytes(&x, 8);
             *v = x;
             return ok;
         },
         0x8807860584038201ull},
        {"utf16 x3", 6,
         [](RecordReader& r, uint64_t* v) {
             wchar_t w[3] = {0xEEEE, 0xEEEE, 0xEEEE};
             bool ok = r.Utf16(w, 3);
             *v = (uint64_t)w[0] | (uint64_t)w[1] << 16 | (uint64_t)w[2] << 32;
             return ok;
         },
         0x860584038201ull},
    };
    for (const Case& c : cases) {
        for (size_t have = 0; have <= sizeof kBytes; ++have) {
            // One byte in front, skipped, so the field does not start at 0.
            std::vector<uint8_t> buf(1 + have, 0xAA);
            std::memcpy(buf.data() + 1, kBytes, have);
            RecordReader r(buf.data(), buf.size());
            ASSERT_TRUE(r.Skip(1));
            uint64_t got = 0;
            const bool ok = c.read(r, &got);
            EXPECT_EQ(c.need <= have, ok) << c.name << " from " << have;
            if (ok) {
                EXPECT_EQ(c.expected, got) << c.name;
                EXPECT_EQ(1 + c.need, r.Position()) << c.name;
            } else {
                EXPECT_EQ(1u, r.Position()) << c.name << " from " << have;
                // The output still holds the caller's value (all 0xEE, or 0x6EEE... for the signed ones).
                EXPECT_TRUE((got & 0xFF) == 0xEE) << c.name << " from " << have << ": " << std::hex << got;
            }
        }
    }
}

// Counts read from the data must fit what follows them; a count that does
// not is refused without consuming it, also where count * size overflows.
TEST(RecordReader, CountsBoundedByWhatFollows) {
    struct Case {
        std::vector<uint8_t> data;
        size_t unit;
        bool ok32;
        uint32_t n;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 4, true, 0},
        {{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, true, 2},
        {{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false, 0},              // one unit short
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 4, false, 0},              // product wraps in 32 bits
        {{0x01, 0x00, 0x00, 0x40, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false, 0},  // 0x40000001 * 4 wraps to 4
        {{9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, true, 9},
        {{1, 0, 0}, 1, false, 0},  // the count itself is cut
    };
    for (const Case& c : cases) {
        RecordReader r(c.data.data(), c.data.size());
        uint32_t n = 0xDEAD;
        EXPECT_EQ(c.ok32, r.Count32(&n, c.unit)) << c.data.size() << " bytes, first " << int(c.data[0]);
        EXPECT_EQ(c.ok32 ? c.n : 0xDEADu, n);
        EXPECT_EQ(c.ok32 ? 4u : 0u, r.Position());
    }
    const uint8_t c16[] = {3, 0, 'a', 0, 'b', 0};
    RecordReader r(c16, sizeof c16);
    uint16_t n = 7;
    EXPECT_FALSE(r.Count16(&n, 2));
    EXPECT_EQ(7, n);
    EXPECT_EQ(0u, r.Position());
    EXPECT_TRUE(r.Count16(&n, 1));
    EXPECT_EQ(3, n);
}

// A sub-record whose length came from the data: reads stop at its end even
// though the outer buffer goes on, and the outer reader moves past it.
TEST(RecordReader, SubRecordStopsAtItsLength) {
    const uint8_t data[] = {6, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0x11, 0x22, 0x33, 0x44};
    RecordReader r(data, sizeof data);
    uint32_t len = 0;
    ASSERT_TRUE(r.Count32(&len, 1));
    RecordReader sub;
    ASSERT_TRUE(r.Sub(len, &sub));
    uint16_t a, b, c, d = 0x5555;
    EXPECT_TRUE(sub.U16(&a) && sub.U16(&b) && sub.U16(&c));
    EXPECT_EQ(3, c);
    EXPECT_FALSE(sub.U16(&d));
    EXPECT_EQ(0x5555, d);
    uint32_t tail = 0;
    EXPECT_TRUE(r.U32(&tail));
    EXPECT_EQ(0x44332211u, tail);
    EXPECT_FALSE(r.Sub(1, &sub));
    EXPECT_FALSE(r.Seek(sizeof data + 1));
    EXPECT_TRUE(r.Seek(sizeof data));
    EXPECT_EQ(0u, r.Remaining());
}

TEST(RecordReader, Utf16TextEndsAtZeroOrFieldEnd) {
    struct Case {
        std::vector<uint8_t> data;
        size_t units;
        bool ok;
        std::wstring text;
    };
    const Case cases[] = {
        {{'A', 0, 'b', 0, 0, 0, 'x', 0}, 4, true, L"Ab"},
        {{'A', 0, 0x41, 0x01, 'c', 0}, 3, true, L"A\u0141c"},  // no terminator: the whole field
        {{0, 0, 'z', 0}, 2, true, L""},
        {{'A', 0, 'b', 0, 'c'}, 3, false, L"keep"},  // half a unit short
        {{}, 0, true, L""},
    };
    for (const Case& c : cases) {
        RecordReader r(c.data.data(), c.data.size());
        std::wstring out = L"keep";
        EXPECT_EQ(c.ok, r.Utf16Text(c.units, &out)) << c.data.size();
        EXPECT_EQ(c.text, out);
        EXPECT_EQ(c.ok ? 2 * c.units : 0, r.Position());
    }
    // A field larger than the address space would hold is refused, not wrapped.
    RecordReader r(kBytes, sizeof kBytes);
    wchar_t w[1] = {L'k'};
    EXPECT_FALSE(r.Utf16(w, SIZE_MAX / 2 + 2));
    EXPECT_EQ(L'k', w[0]);
}

// A fixed range takes exactly what fits: the write that does not fit writes
// nothing, and nothing after it is written either.
TEST(RecordWriter, FixedRangeOverflow) {
    struct Case {
        size_t capacity;
        size_t written;  // bytes that land: u32, u16, 3 bytes, a 2-unit field
        bool overflow;
    };
    const Case cases[] = {
        {0, 0, true}, {3, 0, true}, {4, 4, true},  {5, 4, true},    {6, 6, true},
        {8, 6, true}, {9, 9, true}, {12, 9, true}, {13, 13, false}, {20, 13, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.capacity + 4, 0xCC);
        RecordWriter w(buf.data(), c.capacity);
        w.U32(0x04030201);
        w.U16(0x0605);
        const uint8_t three[] = {7, 8, 9};
        w.Bytes(three, 3);
        w.Utf16Field(L"ABC", 2);  // cut to "A" and terminated
        EXPECT_EQ(c.overflow, w.Overflowed()) << c.capacity;
        EXPECT_EQ(c.written, w.Size()) << c.capacity;
        const uint8_t all[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 'A', 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(buf.data(), all, c.written)) << c.capacity;
        for (size_t i = c.written; i < buf.size(); ++i) ASSERT_EQ(0xCC, buf[i]) << c.capacity << " at " << i;
        if (c.overflow) {
            EXPECT_FALSE(w.U8(0)) << "an overflowed writer stays overflowed";
        }
    }
}

// What the growable writer puts down, the reader takes back field for field.
TEST(RecordWriter, GrowableRoundTrip) {
    RecordWriter w;
    ASSERT_TRUE(w.U32(0));  // size, patched below
    ASSERT_TRUE(w.I32(-5) && w.I16(-2) && w.U8(0xFE) && w.Zeros(3));
    ASSERT_TRUE(w.Utf16Field(L"M\u00fcller", 8) && w.Utf16Field(nullptr, 2));
    ASSERT_TRUE(w.PatchU32(0, static_cast<uint32_t>(w.Size())));
    EXPECT_FALSE(w.PatchU32(w.Size() - 3, 1));
    EXPECT_FALSE(w.Overflowed());
    std::vector<uint8_t> bytes = w.Take();
    ASSERT_EQ(4u + 4 + 2 + 1 + 3 + 16 + 4, bytes.size());

    RecordReader r(bytes.data(), bytes.size());
    uint32_t size;
    int32_t i32;
    int16_t i16;
    uint8_t u8;
    std::wstring name, empty = L"x";
    ASSERT_TRUE(r.U32(&size) && r.I32(&i32) && r.I16(&i16) && r.U8(&u8) && r.Skip(3));
    ASSERT_TRUE(r.Utf16Text(8, &name) && r.Utf16Text(2, &empty));
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(-5, i32);
    EXPECT_EQ(-2, i16);
    EXPECT_EQ(0xFE, u8);
    EXPECT_EQ(L"M\u00fcller", name);
    EXPECT_EQ(L"", empty);
    EXPECT_EQ(0u, r.Remaining());
    // A field one unit too small for the text keeps the terminator.
    RecordWriter cut;
    cut.Utf16Field(L"abcd", 4);
    RecordReader rc(cut.Data(), cut.Size());
    std::wstring t;
    ASSERT_TRUE(rc.Utf16Text(4, &t));
    EXPECT_EQ(L"abc", t);
}

}  // namespace
