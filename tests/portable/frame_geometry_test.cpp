#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_geometry.h"
#include "media_types.h"

namespace {

BITMAPINFOHEADER Header(int32_t width, int32_t height, uint32_t sizeImage) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biSizeImage = sizeImage;
  return header;
}

TEST(FrameGeometry, WidthEvenHeightAndStride) {
  struct Case {
    int32_t width, height;
    uint32_t sizeImage;
    int32_t evenHeight, stride;
  };
  const Case cases[] = {
      {9, 5, 0, 4, 0},       {8, 4, 64, 4, 16},  {8, 4, 96, 4, 24},  // RGB24 8 x 4: stride 24
      {640, 481, 0, 480, 0}, {4, 3, 100, 2, 33}, {4, 0, 96, 0, 0},   // height 0: no stride
      {4, -4, 64, -4, -16},  {7, 1, 28, 0, 28},
  };
  for (const Case& c : cases) {
    const FrameGeometry g = GeometryOf(Header(c.width, c.height, c.sizeImage));
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.evenHeight, c.evenHeight) << c.width << "x" << c.height;
    EXPECT_EQ(g.sourceStride, c.stride) << c.width << "x" << c.height;
  }
}

TEST(NeededCaptureSize, EveryFormatAndRefusals) {
  struct Case {
    int32_t format, width, height;
    bool capturable;
    uint32_t size;
  };
  const Case cases[] = {
      {kCaptureYuv420, 9, 5, true, 67},
      {kCaptureRgb32, 9, 5, true, 180},
      {kCaptureYuv420, 8, 4, true, 48},
      {kCaptureRgb32, 8, 4, true, 128},
      {kCaptureI420, 9, 5, true, 67},
      {kCaptureNv12, 9, 5, true, 67},
      {kCaptureGray8, 9, 5, true, 45},
      {kCaptureBgr24, 9, 5, true, 135},
      {kCaptureBgr24, 26755, 26755, false, 0},  // 3 x 715830025 is past the signed 32-bit range
      {kCaptureGray8, 46341, 46341, false, 0},  // 2147488281 pixels
      {kCaptureGray8, 46340, 46340, true, 2147395600u},
      {kCaptureRgb32, 640, 0, true, 0},
      {5, 640, 480, true, 0},
      {kCaptureRgb32, 640, -480, false, 0},
      {kCaptureYuv420, 640, -480, false, 0},
      {kCaptureRgb32, 32768, 16384, false, 0},  // 2^31 bytes: one past the largest
      {kCaptureRgb32, 65536, 65536, false, 0},  // 2^34: would wrap to 0 in 32 bits
      {kCaptureYuv420, 46341, 46341, false, 0},
      {kCaptureYuv420, 37837, 37837, true, 2147457853u},
      {kCaptureRgb32, 2147483647, 2147483647, false, 0},  // products beyond 64 bits
      {kCaptureRgb32, -2147483647 - 1, -2147483647 - 1, false, 0},
      {5, 2147483647, 2147483647, true, 0},
  };
  for (const Case& c : cases) {
    uint32_t size = 12345;
    EXPECT_EQ(NeededCaptureSize(c.format, c.width, c.height, &size), c.capturable) << c.width << "x" << c.height;
    EXPECT_EQ(size, c.size) << c.width << "x" << c.height;
  }
}

TEST(PlanarLayout, PlanesFollowTheLumaPlaneInTheOrderVThenU) {
  const PlanarLayout a = PlanarLayoutOf(8, 4);
  EXPECT_EQ(a.vOffset, 32u);
  EXPECT_EQ(a.uOffset, 40u);
  EXPECT_EQ(a.chromaStride, 4);
  EXPECT_EQ(a.bytesWritten, 48u);
  const PlanarLayout b = PlanarLayoutOf(9, 4);  // 9 x 5 keeps 4 rows
  EXPECT_EQ(b.vOffset, 36u);
  EXPECT_EQ(b.uOffset, 44u);
  EXPECT_EQ(b.lumaStride, 9);
  EXPECT_EQ(b.chromaStride, 4);
}

// Each chroma plane has half the height rounded up: an odd height's last luma
// row has chroma rows of its own. Planes beyond 32-bit offsets are refused.
TEST(TightYv12Planes, ChromaRowsForEveryPairOfLumaRowsAndTheLastOddOne) {
  struct Case {
    int32_t width, height;
    bool fits;
    int32_t chromaStride;
    uint32_t chromaRows, vOffset, uOffset, bytes;
  };
  const Case cases[] = {
      {8, 4, true, 4, 2, 32, 40, 48},
      {8, 5, true, 4, 3, 40, 52, 64},
      {8, 1, true, 4, 1, 8, 12, 16},
      {9, 5, true, 4, 3, 45, 57, 69},
      {1, 3, true, 0, 2, 3, 3, 3},
      {0, 4, false, 0, 0, 0, 0, 0},
      {8, -4, false, 0, 0, 0, 0, 0},
      {65536, 65535, false, 0, 0, 0, 0, 0},
      {65536, 43690, true, 32768, 21845, 2863267840u, 3579084800u, 4294901760u},
  };
  for (const Case& c : cases) {
    Yv12Planes planes{};
    ASSERT_EQ(TightYv12PlanesOf(c.width, c.height, &planes), c.fits) << c.width << "x" << c.height;
    if (!c.fits) continue;
    EXPECT_EQ(planes.lumaStride, c.width) << c.width << "x" << c.height;
    EXPECT_EQ(planes.chromaStride, c.chromaStride) << c.width << "x" << c.height;
    EXPECT_EQ(planes.chromaRows, c.chromaRows) << c.width << "x" << c.height;
    EXPECT_EQ(planes.vOffset, c.vOffset) << c.width << "x" << c.height;
    EXPECT_EQ(planes.uOffset, c.uOffset) << c.width << "x" << c.height;
    EXPECT_EQ(planes.bytes, c.bytes) << c.width << "x" << c.height;
  }
}

// Sizes real decoders gave: rows padded to words, the luma plane of an odd
// height with that many rows or with one more. Only the exact size of one of
// the two layouts names it.
TEST(PaddedYv12Planes, EitherDecoderLayoutOfOddSizesAndOnlyAtItsExactSize) {
  struct Case {
    int32_t width, height;
    uint32_t imageSize;
    bool padded;
    int32_t lumaStride, chromaStride;
    uint32_t chromaRows, vOffset, uOffset;
  };
  const Case cases[] = {
      {640, 361, 347520, true, 640, 320, 181, 231680, 289600},  // 362 luma rows
      {640, 361, 346880, true, 640, 320, 181, 231040, 288960},  // 361 luma rows
      {1279, 719, 1382400, true, 1280, 640, 360, 921600, 1152000},
      {1279, 719, 1381120, true, 1280, 640, 360, 920320, 1150720},
      {853, 480, 616320, true, 856, 428, 240, 410880, 513600},
      {641, 360, 348480, true, 644, 324, 180, 231840, 290160},
      {1, 1, 16, true, 4, 4, 1, 8, 12},
      {1, 1, 12, true, 4, 4, 1, 4, 8},
      {640, 361, 346560, false, 0, 0, 0, 0, 0},  // w x h x 3 / 2: tight
      {640, 361, 347524, false, 0, 0, 0, 0, 0},
      {1279, 719, 1379040, false, 0, 0, 0, 0, 0},
      {640, -362, 347520, false, 0, 0, 0, 0, 0},
      {0, 362, 0, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BITMAPINFOHEADER header = Header(c.width, c.height, c.imageSize);
    Yv12Planes planes{};
    const std::string name =
        std::to_string(c.width) + "x" + std::to_string(c.height) + " of " + std::to_string(c.imageSize);
    ASSERT_EQ(PaddedYv12PlanesOf(header, &planes), c.padded) << name;
    if (!c.padded) continue;
    EXPECT_EQ(planes.lumaStride, c.lumaStride) << name;
    EXPECT_EQ(planes.chromaStride, c.chromaStride) << name;
    EXPECT_EQ(planes.chromaRows, c.chromaRows) << name;
    EXPECT_EQ(planes.vOffset, c.vOffset) << name;
    EXPECT_EQ(planes.uOffset, c.uOffset) << name;
    EXPECT_EQ(planes.bytes, c.imageSize) << name;
  }
}

TEST(VideoBitmapHeader, OnlyCompleteVideoFormatBlocks) {
  std::vector<BYTE> block(sizeof(VIDEOINFOHEADER2), 0);
  AM_MEDIA_TYPE type{};
  type.pbFormat = block.data();
  struct Case {
    const GUID* formatType;
    uint32_t cbFormat;
    size_t headerOffset;  // 0: no header
  };
  const Case cases[] = {
      {&FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), offsetof(VIDEOINFOHEADER, bmiHeader)},
      {&FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, 0},
      {&FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), offsetof(VIDEOINFOHEADER2, bmiHeader)},
      {&FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER), 0},
      {&GUID_NULL, sizeof(VIDEOINFOHEADER2), 0},
  };
  for (const Case& c : cases) {
    type.formattype = *c.formatType;
    type.cbFormat = c.cbFormat;
    const BITMAPINFOHEADER* header = VideoBitmapHeader(type);
    if (c.headerOffset == 0) {
      EXPECT_EQ(header, nullptr) << c.cbFormat;
    } else {
      EXPECT_EQ(reinterpret_cast<const BYTE*>(header), block.data() + c.headerOffset);
    }
  }
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof(VIDEOINFOHEADER);
  type.pbFormat = nullptr;
  EXPECT_EQ(VideoBitmapHeader(type), nullptr);
}

}  // namespace
