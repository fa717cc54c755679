#include <gtest/gtest.h>

#include <cstring>

#include "frame_geometry.h"
#include "guarded_block_memory.h"
#include "media_type_snapshot.h"
#include "media_types.h"
#include "video_type.h"

namespace {

TEST(MediaTypeCopy, IsADeepCopyThatComparesLikeAPin) {
  VideoType original(MEDIASUBTYPE_RGB32, 8, 4, 32);
  const SharedMediaType copy = MediaTypeCopy::Make(*original.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->Type().pbFormat, original.get()->pbFormat);
  EXPECT_TRUE(copy->SameAs(*original.get()));
  original.header().biWidth = 16;
  EXPECT_FALSE(copy->SameAs(*original.get())) << "one format byte differs";
  EXPECT_EQ(VideoBitmapHeader(copy->Type())->biWidth, 8);

  VideoType otherSubtype(MEDIASUBTYPE_RGB24, 8, 4, 32);
  otherSubtype.header().biBitCount = 32;
  EXPECT_FALSE(copy->SameAs(*otherSubtype.get()));
  VideoType noFormat(MEDIASUBTYPE_RGB32, 8, 4, 32);
  noFormat.TruncateFormat(0);
  const SharedMediaType bare = MediaTypeCopy::Make(*noFormat.get());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Type().pbFormat, nullptr);
  EXPECT_TRUE(bare->SameAs(*noFormat.get()));
  EXPECT_FALSE(copy->SameAs(*noFormat.get()));
}

// The format block lies in the copy's own block, aligned for its records.
TEST(MediaTypeCopy, KeepsTheFormatBlockAligned) {
  VideoType type(MEDIASUBTYPE_YV12, 8, 4, 12, /*videoInfo2=*/true);
  const SharedMediaType copy = MediaTypeCopy::Make(*type.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->Type().pbFormat) % 8, 0u);
  EXPECT_EQ(copy->Type().cbFormat, sizeof(VIDEOINFOHEADER2));
  EXPECT_EQ(std::memcmp(copy->Type().pbFormat, type.get()->pbFormat, sizeof(VIDEOINFOHEADER2)), 0);
}

// A replaced copy lives as long as a reader holds it, and no longer; freed
// copies fault here.
TEST(MediaTypeSnapshot, AReplacedTypeLivesWhileAReaderHoldsIt) {
  ScopedBlockMemory memory;
  VideoType first(MEDIASUBTYPE_RGB32, 8, 4, 32), second(MEDIASUBTYPE_RGB32, 16, 8, 32);
  MediaTypeSnapshot snapshot;
  EXPECT_FALSE(snapshot.Get());
  snapshot.Replace(MediaTypeCopy::Make(*first.get()));
  SharedMediaType held = snapshot.Get();
  ASSERT_TRUE(held);
  snapshot.Replace(MediaTypeCopy::Make(*second.get()));
  EXPECT_EQ(memory.Memory().BlocksInUse(), 2u);
  EXPECT_EQ(VideoBitmapHeader(held->Type())->biWidth, 8) << "the reader keeps its type";
  EXPECT_EQ(VideoBitmapHeader(snapshot.Get()->Type())->biWidth, 16);
  held.reset();
  EXPECT_EQ(memory.Memory().BlocksInUse(), 1u);
  snapshot.Replace(nullptr);
  EXPECT_FALSE(snapshot.Get());
  EXPECT_EQ(memory.Memory().BlocksInUse(), 0u);
}

}  // namespace
