// Checks shared by the tests of the converters into 32-bit RGB.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "converters.h"
#include "frame_case_grid.h"
#include "guarded_buffer.h"

// A width or height of 0 or below converts nothing: the destination keeps every byte.
inline void ExpectNothingWrittenForEmptyOrNegativeSizes(const char* name, Rgb32Converter convert) {
  const int32_t sizes[][2] = {{0, 4}, {4, 0}, {0, 0}, {-4, 2}, {4, -2}, {-1, -1}};
  for (const auto& size : sizes) {
    GuardedBuffer source(64), destination(64);
    source.FillRandom(1);
    destination.FillRandom(2);
    const std::vector<uint8_t> before(destination.data(), destination.data() + destination.size());
    convert(destination.data(), source.data(), size[0], size[1], 16, 16);
    EXPECT_EQ(std::memcmp(destination.data(), before.data(), before.size()), 0)
        << name << " " << size[0] << "x" << size[1];
    EXPECT_TRUE(destination.CanaryIntact()) << name;
  }
}

// Both forms on one layout: the source frame and the destinations, pre-filled
// with the same random bytes, each start at their buffer's first byte and end
// `shift` bytes before its guard page; every destination byte must agree.
inline void ExpectSameBytes(const char* name, Rgb32Converter plain, Rgb32Converter sse2, const FrameCase& c,
                            int32_t sourceStride, size_t sourceBytes, uint32_t seed) {
  const int32_t destinationStride = 4 * c.width + c.destinationPadding;
  const size_t destinationBytes =
      FrameBytes(c.height, destinationStride, 4 * static_cast<size_t>(c.width)) + c.destinationShift;
  GuardedBuffer source(sourceBytes + c.sourceShift);
  GuardedBuffer plainOut(destinationBytes), sse2Out(destinationBytes);
  source.FillRandom(seed);
  plainOut.FillRandom(seed + 1);
  FillRandomBytes(sse2Out.data(), sse2Out.size(), seed + 1);
  plain(plainOut.data(), source.data(), c.width, c.height, destinationStride, sourceStride);
  sse2(sse2Out.data(), source.data(), c.width, c.height, destinationStride, sourceStride);
  const uint8_t* begin = plainOut.data();
  const uint8_t* end = begin + plainOut.size();
  const uint8_t* mismatch = std::mismatch(begin, end, sse2Out.data()).first;
  ASSERT_EQ(mismatch, end) << name << " " << c << ": first difference at byte " << (mismatch - begin);
  ASSERT_TRUE(sse2Out.CanaryIntact()) << name << " " << c;
}
