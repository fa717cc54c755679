/*
 * Builds five video subtype GUIDs, each a four-character code packed into the first word of one
 * shared base GUID.
 */
#include "fourcc_subtypes.h"

#include <cstdint>

namespace {

constexpr uint32_t Fourcc(char a, char b, char c, char d) {
  // The first character takes the lowest byte, so 'I', '4', '2', '0' gives 0x30323449. Going
  // through uint8_t keeps a signed char from spreading its sign bit.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr GUID FourccSubtype(uint32_t fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

}  // namespace

const GUID kSubtypeI420 = FourccSubtype(Fourcc('I', '4', '2', '0'));
const GUID kSubtypeHdyc = FourccSubtype(Fourcc('H', 'D', 'Y', 'C'));
const GUID kSubtypeY800 = FourccSubtype(Fourcc('Y', '8', '0', '0'));
const GUID kSubtypeY8 = FourccSubtype(Fourcc('Y', '8', ' ', ' '));
const GUID kSubtypeGrey = FourccSubtype(Fourcc('G', 'R', 'E', 'Y'));
