// The compound file's fixed numbers and little-endian fields, shared by the
// reader/writer of whole images and the in-place commit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compound {

const uint32_t kFree = 0xFFFFFFFFu;
const uint32_t kEnd = 0xFFFFFFFEu;
const uint32_t kFatSector = 0xFFFFFFFDu;
const uint32_t kDifSector = 0xFFFFFFFCu;
const uint32_t kNoEntry = 0xFFFFFFFFu;
const uint32_t kMiniCutoff = 4096;
const size_t kEntry = 128;     // bytes of a directory entry
const size_t kHeaderFat = 109; // FAT sector numbers held in the header
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace compound
