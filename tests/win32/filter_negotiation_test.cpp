// Which input and output types the filter takes, and the capture buffer sizing
// that output negotiation triggers.
#include <gtest/gtest.h>

#include <vector>

#include "filter_fake_harness.h"
#include "guarded_block_memory.h"
#include "video_type.h"

namespace {

// The subtypes of the filter's media type table, row by row, as applications
// number them.
// FOURCC subtypes spelt out here, so that a wrong code in the filter shows.
constexpr GUID Fourcc(uint32_t code) {
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
const GUID kI420 = Fourcc(0x30323449), kHdyc = Fourcc(0x43594448), kY800 = Fourcc(0x30303859), kY8 = Fourcc(0x20203859),
           kGrey = Fourcc(0x59455247), kAyuv = Fourcc(0x56555941);

// The subtypes of the filter's media type table, row by row, as applications
// number them.
const GUID* const kRowSubtypes[21] = {
    &MEDIASUBTYPE_YV12,
    &MEDIASUBTYPE_YV12,
    &MEDIASUBTYPE_YUY2,
    &MEDIASUBTYPE_YUYV,
    &MEDIASUBTYPE_UYVY,
    &MEDIASUBTYPE_ARGB32,
    &MEDIASUBTYPE_RGB32,
    &MEDIASUBTYPE_RGB24,
    &MEDIASUBTYPE_RGB565,
    &MEDIASUBTYPE_RGB555,
    &GUID_NULL,
    &MEDIASUBTYPE_ARGB32,
    &MEDIASUBTYPE_RGB32,
    &MEDIASUBTYPE_RGB24,
    &MEDIASUBTYPE_NV12,
    &kI420,
    &MEDIASUBTYPE_IYUV,
    &kHdyc,
    &kY800,
    &kY8,
    &kGrey,
};

const GUID* const kCandidateSubtypes[] = {
    &MEDIASUBTYPE_YV12,
    &MEDIASUBTYPE_YUY2,
    &MEDIASUBTYPE_YUYV,
    &MEDIASUBTYPE_UYVY,
    &MEDIASUBTYPE_ARGB32,
    &MEDIASUBTYPE_RGB32,
    &MEDIASUBTYPE_RGB24,
    &MEDIASUBTYPE_RGB565,
    &MEDIASUBTYPE_RGB555,
    &GUID_NULL,
    &MEDIASUBTYPE_RGB8,
    &MEDIASUBTYPE_IYUV,
    &MEDIASUBTYPE_NV12,
    &kI420,
    &kHdyc,
    &kY800,
    &kY8,
    &kGrey,
    &kAyuv,
};

// Index 0 admits the input rows, 0 to 10 and 14 on, but not the output rows.
bool RowsAdmit(int index, const GUID& subtype) {
  if (index != 0) return IsEqualGUID(subtype, *kRowSubtypes[index]) != FALSE;
  for (int row = 0; row < 21; ++row) {
    if ((row <= 10 || row >= 14) && IsEqualGUID(subtype, *kRowSubtypes[row])) return true;
  }
  return false;
}

VIDEOINFOHEADER* VideoInfo(VideoType& type) { return reinterpret_cast<VIDEOINFOHEADER*>(type.get()->pbFormat); }
VIDEOINFOHEADER2* VideoInfo2(VideoType& type) { return reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat); }

CMediaType AsMediaType(VideoType& type) { return CMediaType(*type.get()); }

// A type that differs from a valid video type in its format, major type or subtype.
struct TypeCase {
  const char* name;
  const GUID* formatType;
  const GUID* majorType;
  const GUID* subtype;
  HRESULT expected;
};

TEST(FilterCheckInputType, RestrictionIndexAdmitsOnlyItsRows) {
  CFilterHarness harness;
  for (int index = 0; index <= 20; ++index) {
    ASSERT_EQ(S_OK, harness.Capture()->SetInputSubtypeIndex(index));
    for (const GUID* subtype : kCandidateSubtypes) {
      for (bool videoInfo2 : {false, true}) {
        VideoType type(*subtype, 8, 4, 32, videoInfo2);
        const CMediaType mt = AsMediaType(type);
        EXPECT_EQ(RowsAdmit(index, *subtype) ? S_OK : E_FAIL, harness.Filter()->CheckInputType(&mt))
            << "index " << index << " subtype " << std::hex << subtype->Data1 << " info2 " << videoInfo2;
      }
    }
  }
}

TEST(FilterCheckInputType, ChecksRunInOrder) {
  const TypeCase cases[] = {
      {"wave format, audio", &FORMAT_WaveFormatEx, &MEDIATYPE_Audio, &MEDIASUBTYPE_RGB8, E_INVALIDARG},
      {"no format type", &GUID_NULL, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, E_INVALIDARG},
      {"video format, audio", &FORMAT_VideoInfo, &MEDIATYPE_Audio, &MEDIASUBTYPE_YUY2, E_FAIL},
      {"video format 2, audio", &FORMAT_VideoInfo2, &MEDIATYPE_Audio, &MEDIASUBTYPE_YUY2, E_FAIL},
      {"YUY2 in a VIDEOINFOHEADER2", &FORMAT_VideoInfo2, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, S_OK},
      {"RGB8", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB8, E_FAIL},
  };
  CFilterHarness harness;
  EXPECT_EQ(E_POINTER, harness.Filter()->CheckInputType(nullptr));
  for (const TypeCase& c : cases) {
    VideoType type(*c.subtype, 8, 4, 16);
    type.get()->formattype = *c.formatType;
    type.get()->majortype = *c.majorType;
    const CMediaType mt = AsMediaType(type);
    EXPECT_EQ(c.expected, harness.Filter()->CheckInputType(&mt)) << c.name;
  }
}

TEST(FilterCheckInputType, RestrictionRefusesOtherwiseValidType) {
  CFilterHarness harness;
  ASSERT_EQ(S_OK, harness.Capture()->SetInputSubtypeIndex(4));  // UYVY only
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16, true);
  const CMediaType mt = AsMediaType(type);
  EXPECT_EQ(E_FAIL, harness.Filter()->CheckInputType(&mt));
}

TEST(FilterCheckInputType, DoesNotReadTheFormatBlock) {
  CFilterHarness harness;
  VideoType missing(MEDIASUBTYPE_RGB32, 8, 4, 32);
  missing.TruncateFormat(0);
  VideoType shortBlock(MEDIASUBTYPE_RGB32, 8, 4, 32);
  shortBlock.TruncateFormat(3);
  for (VideoType* type : {&missing, &shortBlock}) {
    EXPECT_EQ(S_OK, harness.Filter()->CheckInputType(reinterpret_cast<const CMediaType*>(type->get())));
  }
}

TEST(FilterCheckTransform, AcceptsOnlyItsOutputTypesAndSizesNothing) {
  const TypeCase cases[] = {
      {"VIDEOINFOHEADER2 output", &FORMAT_VideoInfo2, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, E_INVALIDARG},
      {"audio", &FORMAT_VideoInfo, &MEDIATYPE_Audio, &MEDIASUBTYPE_RGB32, E_FAIL},
      {"RGB565", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB565, E_FAIL},
      {"YUY2", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, E_FAIL},
      {"ARGB32", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32, S_OK},
      {"RGB32", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, S_OK},
      {"RGB24", &FORMAT_VideoInfo, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, S_OK},
  };
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  const CMediaType mtIn = AsMediaType(input);
  for (const TypeCase& c : cases) {
    CFilterHarness harness;
    VideoType output(*c.subtype, 1, 1, 32, c.formatType == &FORMAT_VideoInfo2);
    output.get()->majortype = *c.majorType;
    const CMediaType mtOut = AsMediaType(output);
    EXPECT_EQ(c.expected, harness.Filter()->CheckTransform(&mtIn, &mtOut)) << c.name;
    // A type question: accepted or not, the capture buffer is sized only where a type is adopted.
    EXPECT_EQ(0u, harness.CaptureSize()) << c.name;
  }
}

TEST(FilterCheckTransform, InputRefusalComesFirst) {
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  input.get()->formattype = GUID_NULL;
  const CMediaType mtIn = AsMediaType(input);
  EXPECT_EQ(E_INVALIDARG, harness.Filter()->CheckTransform(&mtIn, nullptr));
  VideoType valid(MEDIASUBTYPE_RGB32, 8, 4, 32);
  const CMediaType mtValid = AsMediaType(valid);
  EXPECT_EQ(E_POINTER, harness.Filter()->CheckTransform(&mtValid, nullptr));
}

// Each case starts from a new filter: the buffer never shrinks.
TEST(FilterBufferSizing, FirstSizingPerFormatAndFrame) {
  struct Case {
    LONG captureFormat;
    int32_t width;
    int32_t height;
    HRESULT expected;
    ULONG size;
  };
  const Case cases[] = {
      {1, 8, 4, S_OK, 48},
      {10, 8, 4, S_OK, 128},
      {1, 9, 5, S_OK, 67},
      {10, 9, 5, S_OK, 180},
      {10, 8, -480, E_FAIL, 0},
      {1, 8, -480, E_FAIL, 0},
      {10, 40000, 40000, E_FAIL, 0},  // 6.4e9 bytes do not fit
                                      // the size
      {1, 65536, 32768, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(c.captureFormat));
    VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
    input.header().biWidth = c.width;
    input.header().biHeight = c.height;
    EXPECT_EQ(c.expected, harness.Filter()->EnsureFrameBuffer(input.get()))
        << c.captureFormat << " " << c.width << "x" << c.height;
    EXPECT_EQ(c.size, harness.CaptureSize()) << c.captureFormat << " " << c.width << "x" << c.height;
  }
}

TEST(FilterBufferSizing, GrowsKeepsAndIsLostOnFailure) {
  CFilterHarness harness;
  VideoType output(MEDIASUBTYPE_RGB32, 1, 1, 32);
  const CMediaType mtOut = AsMediaType(output);
  VideoType large(MEDIASUBTYPE_YV12, 8, 4, 12);
  VideoType small(MEDIASUBTYPE_YV12, 4, 2, 12);
  VideoType topDown(MEDIASUBTYPE_RGB32, 640, -480, 32);
  const CMediaType mtLarge = AsMediaType(large), mtSmall = AsMediaType(small), mtTopDown = AsMediaType(topDown);

  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  ASSERT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(&mtLarge));
  EXPECT_EQ(48u, harness.CaptureSize());
  BYTE* first = nullptr;
  ASSERT_EQ(S_OK, harness.Capture()->GetFrameBuffer(&first));

  ASSERT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(&mtSmall));
  BYTE* kept = nullptr;
  ASSERT_EQ(S_OK, harness.Capture()->GetFrameBuffer(&kept));
  EXPECT_EQ(first, kept);
  EXPECT_EQ(48u, harness.CaptureSize());

  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(10));
  ASSERT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(&mtLarge));
  EXPECT_EQ(128u, harness.CaptureSize());

  // Refusing a type that cannot be captured is only an answer; sizing for it loses the buffer.
  EXPECT_EQ(E_FAIL, harness.Filter()->CheckTransform(&mtTopDown, &mtOut));
  EXPECT_EQ(128u, harness.CaptureSize());
  EXPECT_EQ(E_FAIL, harness.Filter()->EnsureFrameBuffer(&mtTopDown));
  BYTE* none = first;
  EXPECT_EQ(E_FAIL, harness.Capture()->GetFrameBuffer(&none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(0u, harness.CaptureSize());
}

// The connection that completes the filter sizes the buffer: without memory
// for it the connection fails, instead of leaving a filter that cannot capture.
TEST(FilterBufferSizing, AConnectionWithoutMemoryForTheBufferFails) {
  ScopedBlockMemory memory;  // before the filter: its buffer takes blocks from it
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
  memory.Memory().SetRefusing(true);
  EXPECT_TRUE(FAILED(harness.ConnectOutput()));
  EXPECT_FALSE(harness.OutputPin()->IsConnected());
  EXPECT_EQ(0u, harness.CaptureSize());
  memory.Memory().SetRefusing(false);
  EXPECT_EQ(S_OK, harness.ConnectOutput()) << "memory again, a connection again";
  EXPECT_EQ(128u, harness.CaptureSize());
}

TEST(FilterBufferSizing, TypeWithoutCompleteBlockChangesNothing) {
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(input.get()));
  VideoType huge(MEDIASUBTYPE_RGB32, 4000, 4000, 32);
  huge.TruncateFormat(sizeof(VIDEOINFOHEADER) - 1);
  EXPECT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(huge.get()));
  EXPECT_EQ(128u, harness.CaptureSize());
}

TEST(FilterGetMediaType, RefusedWhileInputUnconnected) {
  CFilterHarness harness;
  CMediaType type;
  for (int position = -1; position <= 3; ++position) {
    EXPECT_EQ(E_UNEXPECTED, harness.Filter()->GetMediaType(position, &type)) << position;
  }
}

TEST(FilterGetMediaType, PositionsAndNullType) {
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
  CMediaType type;
  EXPECT_EQ(E_INVALIDARG, harness.Filter()->GetMediaType(-1, &type));
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, harness.Filter()->GetMediaType(3, &type));
  EXPECT_EQ(E_POINTER, harness.Filter()->GetMediaType(0, nullptr));
}

struct OutputExpectation {
  const GUID* subtype;
  WORD bitCount;
};
const OutputExpectation kOutputs[3] = {
    {&MEDIASUBTYPE_ARGB32, 32}, {&MEDIASUBTYPE_RGB32, 32}, {&MEDIASUBTYPE_RGB24, 24}};

void ExpectOneByOneFrame(const CMediaType& type, int position, DWORD imageSize) {
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, type.majortype));
  EXPECT_TRUE(IsEqualGUID(*kOutputs[position].subtype, type.subtype)) << position;
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type.formattype));
  EXPECT_EQ(TRUE, type.bFixedSizeSamples);
  EXPECT_EQ(FALSE, type.bTemporalCompression);
  EXPECT_EQ(imageSize, type.lSampleSize);
  ASSERT_EQ(sizeof(VIDEOINFOHEADER), type.cbFormat);
  ASSERT_NE(nullptr, type.pbFormat);
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  EXPECT_EQ(1, bmi.biWidth);
  EXPECT_EQ(1, bmi.biHeight);
  EXPECT_EQ(1, bmi.biPlanes);
  EXPECT_EQ(kOutputs[position].bitCount, bmi.biBitCount);
  EXPECT_EQ(static_cast<DWORD>(BI_RGB), bmi.biCompression);
  EXPECT_EQ(imageSize, bmi.biSizeImage);
  EXPECT_EQ(0u, bmi.biClrUsed);
}

TEST(FilterGetMediaType, OutputFromVideoInfoInput) {
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  VIDEOINFOHEADER* vih = VideoInfo(input);
  vih->rcSource = {2, 3, 8, 4};
  vih->rcTarget = {5, 6, 7, 9};
  vih->dwBitRate = 512;
  vih->dwBitErrorRate = 7;
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biXPelsPerMeter = 11;
  vih->bmiHeader.biYPelsPerMeter = 12;
  vih->bmiHeader.biClrImportant = 13;
  vih->bmiHeader.biClrUsed = 14;
  ASSERT_EQ(128u, vih->bmiHeader.biSizeImage);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));

  for (int position = 0; position < 3; ++position) {
    CMediaType type;
    ASSERT_EQ(S_OK, harness.Filter()->GetMediaType(position, &type));
    ExpectOneByOneFrame(type, position, 8);
    const VIDEOINFOHEADER* out = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(32u, out->dwBitRate);  // 512 x 8 / 128
    EXPECT_EQ(7u, out->dwBitErrorRate);
    EXPECT_EQ(400000, out->AvgTimePerFrame);
    EXPECT_EQ(2, out->rcSource.left);
    EXPECT_EQ(3, out->rcSource.top);
    EXPECT_EQ(0, out->rcSource.right);
    EXPECT_EQ(0, out->rcSource.bottom);
    EXPECT_EQ(5, out->rcTarget.left);
    EXPECT_EQ(6, out->rcTarget.top);
    EXPECT_EQ(0, out->rcTarget.right);
    EXPECT_EQ(0, out->rcTarget.bottom);
    EXPECT_EQ(40u, out->bmiHeader.biSize);
    EXPECT_EQ(11, out->bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(12, out->bmiHeader.biYPelsPerMeter);
    EXPECT_EQ(13u, out->bmiHeader.biClrImportant);
  }
}

TEST(FilterGetMediaType, OutputFromVideoInfo2Input) {
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32, true);
  VIDEOINFOHEADER2* vih = VideoInfo2(input);
  vih->rcSource = {2, 3, 8, 4};
  vih->dwBitRate = 512;
  vih->dwBitErrorRate = 7;
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biSize = 99;
  vih->bmiHeader.biXPelsPerMeter = 11;
  vih->bmiHeader.biClrImportant = 13;
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));

  for (int position = 0; position < 3; ++position) {
    CMediaType type;
    ASSERT_EQ(S_OK, harness.Filter()->GetMediaType(position, &type));
    ExpectOneByOneFrame(type, position, 4);
    const VIDEOINFOHEADER* out = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(16u, out->dwBitRate);  // 512 x 4 / 128
    EXPECT_EQ(7u, out->dwBitErrorRate);
    EXPECT_EQ(400000, out->AvgTimePerFrame);
    EXPECT_EQ(0, out->rcSource.left);
    EXPECT_EQ(0, out->rcSource.top);
    EXPECT_EQ(40u, out->bmiHeader.biSize);
    EXPECT_EQ(0, out->bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(0u, out->bmiHeader.biClrImportant);
  }
}

TEST(FilterGetMediaType, InputWithoutImageSizeOrWithShortBlock) {
  VideoType noImageSize(MEDIASUBTYPE_RGB32, 8, 4, 32);
  VideoInfo(noImageSize)->dwBitRate = 512;
  noImageSize.header().biSizeImage = 0;
  // Only the rectangles, rates and frame time: the bitmap header is missing.
  VideoType shortBlock(MEDIASUBTYPE_RGB32, 8, 4, 32);
  VideoInfo(shortBlock)->dwBitRate = 512;
  VideoInfo(shortBlock)->AvgTimePerFrame = 400000;
  shortBlock.TruncateFormat(offsetof(VIDEOINFOHEADER, bmiHeader));

  for (VideoType* input : {&noImageSize, &shortBlock}) {
    CFilterHarness harness;
    ASSERT_EQ(S_OK, harness.ConnectInput(*input->get()));
    CMediaType type;
    ASSERT_EQ(S_OK, harness.Filter()->GetMediaType(0, &type));
    ExpectOneByOneFrame(type, 0, 8);
    EXPECT_EQ(0u, reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->dwBitRate);
  }
  CFilterHarness harness;
  ASSERT_EQ(S_OK, harness.ConnectInput(*shortBlock.get()));
  CMediaType type;
  ASSERT_EQ(S_OK, harness.Filter()->GetMediaType(0, &type));
  EXPECT_EQ(400000, reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame);
  EXPECT_EQ(0u, reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biSize);
}

TEST(FilterGetMediaType, OutputTypeHoldsItsOwnReferenceToTheInputsUnknown) {
  CFakeAllocator unknown;  // any object will do as the type's pUnk
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  input.get()->pUnk = static_cast<IUnknown*>(&unknown);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
  const LONG connected = unknown.References();
  {
    CMediaType type;
    ASSERT_EQ(S_OK, harness.Filter()->GetMediaType(1, &type));
    EXPECT_EQ(static_cast<IUnknown*>(&unknown), type.pUnk);
    EXPECT_EQ(connected + 1, unknown.References());
  }
  EXPECT_EQ(connected, unknown.References());
  harness.InputPin()->Disconnect();
}

// The pin's type and the filter's copy each hold their own reference to the
// input type's pUnk while the input is connected, and let it go on disconnection.
TEST(FilterSetMediaType, EveryCopyOfTheInputTypeHoldsItsUnknownUntilDisconnection) {
  CFakeAllocator unknown;  // any object will do as the type's pUnk
  const LONG alone = unknown.References();
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  input.get()->pUnk = static_cast<IUnknown*>(&unknown);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
  input.get()->pUnk = nullptr;  // the test's own type holds no reference
  EXPECT_EQ(alone + 2, unknown.References()) << "the pin's type and the filter's copy";
  ASSERT_EQ(S_OK, harness.m_upstream.Disconnect());
  ASSERT_EQ(S_OK, harness.InputPin()->Disconnect());
  EXPECT_EQ(alone, unknown.References()) << "a copy of the old type outlived the connection";
}

TEST(FilterDecideBufferSize, RefusedWhileOutputUnconnected) {
  CFilterHarness harness;
  CFakeAllocator allocator;
  ALLOCATOR_PROPERTIES request = {};
  EXPECT_EQ(E_UNEXPECTED, harness.Filter()->DecideBufferSize(&allocator, &request));
  EXPECT_TRUE(allocator.m_calls.empty());
}

TEST(FilterDecideBufferSize, ConnectionSetsUpOneBufferOfTheOutputSampleSize) {
  for (bool videoInfo2 : {false, true}) {
    CFilterHarness harness;
    VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32, videoInfo2);
    ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
    ASSERT_EQ(S_OK, harness.ConnectOutput());
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_ARGB32, harness.m_downstream.m_type.subtype));
    ASSERT_NE(nullptr, harness.m_downstream.m_notifiedAllocator);
    ALLOCATOR_PROPERTIES properties = {};
    ASSERT_EQ(S_OK, harness.m_downstream.m_notifiedAllocator->GetProperties(&properties));
    EXPECT_EQ(1, properties.cBuffers);
    EXPECT_EQ(videoInfo2 ? 4 : 8, properties.cbBuffer);
  }
}

TEST(FilterDecideBufferSize, AllocatorAnswers) {
  struct Case {
    const char* name;
    HRESULT setResult;
    bool grantFixed;
    ALLOCATOR_PROPERTIES grant;
    HRESULT expected;
  };
  const Case cases[] = {
      {"grants the request", S_OK, false, {}, S_OK},
      {"grants more", S_OK, true, {3, 64, 1, 0}, S_OK},
      {"grants no buffer", S_OK, true, {0, 8, 1, 0}, E_FAIL},
      {"grants a smaller buffer", S_OK, true, {1, 4, 1, 0}, E_FAIL},
      {"refuses", VFW_E_ALREADY_COMMITTED, false, {}, VFW_E_ALREADY_COMMITTED},
  };
  CFilterHarness harness;
  VideoType input(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, harness.ConnectInput(*input.get()));
  ASSERT_EQ(S_OK, harness.ConnectOutput());
  for (const Case& c : cases) {
    CFakeAllocator allocator;
    allocator.m_setPropertiesResult = c.setResult;
    allocator.m_grantFixed = c.grantFixed;
    allocator.m_grant = c.grant;
    ALLOCATOR_PROPERTIES request = {5, 1000, 16, 2};
    EXPECT_EQ(c.expected, harness.Filter()->DecideBufferSize(&allocator, &request)) << c.name;
    EXPECT_EQ(1, allocator.m_lastRequest.cBuffers) << c.name;
    EXPECT_EQ(8, allocator.m_lastRequest.cbBuffer) << c.name;
    EXPECT_EQ(16, allocator.m_lastRequest.cbAlign) << c.name;
    EXPECT_EQ(2, allocator.m_lastRequest.cbPrefix) << c.name;
  }
  CFakeAllocator allocator;
  ALLOCATOR_PROPERTIES request = {};
  EXPECT_EQ(E_POINTER, harness.Filter()->DecideBufferSize(nullptr, &request));
  EXPECT_EQ(E_POINTER, harness.Filter()->DecideBufferSize(&allocator, nullptr));
}

}  // namespace
