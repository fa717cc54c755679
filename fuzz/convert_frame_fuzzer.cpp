// Feeds the conversion dispatch media types and samples as a misbehaving upstream
// filter might send them: every subtype of the table and random ones, both video
// format types and others, format blocks of any length (allocated to exactly that
// length), samples of any length (likewise), every capture format and feature
// word. Each input runs up to three frames against one fresh capture buffer, so
// that a fault that needs a format switch between frames reproduces from the
// input alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "fourcc_subtypes.h"
#include "media_types.h"

namespace {

// Keeps the fuzzer within its memory limit; frames the product would allocate
// more for are never generated.
constexpr uint32_t kMaxCaptureBytes = 16u << 20;
constexpr size_t kMaxSampleBytes = 32u << 20;
constexpr int kMaxFramesPerInput = 3;

// Takes up to `size` bytes of the input; whatever the input lacks is `padding`.
void FillFromInput(FuzzedDataProvider& in, void* destination, size_t size, uint8_t padding) {
  std::memset(destination, padding, size);
  const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(size);
  if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());
}

GUID AnyGuid(FuzzedDataProvider& in) {
  GUID guid;
  FillFromInput(in, &guid, sizeof(guid), 0);
  return guid;
}

GUID PickMajorType(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return GUID_NULL;
    case 1: return AnyGuid(in);
    default: return MEDIATYPE_Video;
  }
}

// A FOURCC subtype no route reads.
const GUID kSubtypeAyuv = {0x56555941, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

GUID PickSubtype(FuzzedDataProvider& in) {
  const int pick = in.ConsumeIntegralInRange(0, kMediaTypeRowCount + 2);
  if (pick < kMediaTypeRowCount) return *kMediaTypeTable[pick].clsMinorType;
  if (pick == kMediaTypeRowCount) return MEDIASUBTYPE_RGB8;
  if (pick == kMediaTypeRowCount + 1) return kSubtypeAyuv;
  return AnyGuid(in);
}

GUID PickFormatType(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return GUID_NULL;
    case 1: return AnyGuid(in);
    case 2:
    case 3:
    case 4: return FORMAT_VideoInfo2;
    default: return FORMAT_VideoInfo;
  }
}

size_t HeaderOffsetOf(const GUID& formatType) {
  return IsEqualGUID(formatType, FORMAT_VideoInfo2) ? offsetof(VIDEOINFOHEADER2, bmiHeader)
                                                    : offsetof(VIDEOINFOHEADER, bmiHeader);
}

size_t FullBlockOf(const GUID& formatType) {
  return IsEqualGUID(formatType, FORMAT_VideoInfo2) ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
}

uint32_t PickFormatSize(FuzzedDataProvider& in, const GUID& formatType) {
  const uint32_t full = static_cast<uint32_t>(FullBlockOf(formatType));
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return 0;
    case 1: return full - 1;
    case 2: return in.ConsumeIntegralInRange<uint32_t>(0, full);
    case 3: return full + in.ConsumeIntegralInRange<uint32_t>(1, 1100);  // palettes, masks, junk
    default: return full;
  }
}

int32_t PickDimension(FuzzedDataProvider& in) {
  constexpr int32_t kExtremes[] = {std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::min() + 1,
                                   -1,
                                   0,
                                   1,
                                   2,
                                   3,
                                   0x8000,
                                   0x10001,
                                   0x40000000,
                                   std::numeric_limits<int32_t>::max()};
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return kExtremes[in.ConsumeIntegralInRange<size_t>(0, std::size(kExtremes) - 1)];
    case 1: return in.ConsumeIntegralInRange<int32_t>(-2048, 2048);
    case 2: return in.ConsumeIntegralInRange<int32_t>(0, 2048);
    default: return in.ConsumeIntegralInRange<int32_t>(-3, 70);
  }
}

// Bytes of the frame as a bitmap of that subtype would lay it out; 0 for unknown
// subtypes, -1 when the frame is too large to send at all.
int64_t BitmapFrameBytes(const GUID& subtype, int32_t width, int32_t height) {
  constexpr int64_t kMaxDimension = 1 << 16;
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width < -kMaxDimension || width > kMaxDimension || rows > kMaxDimension) return -1;
  int64_t bits = 0;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB32)) bits = 32;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) bits = 24;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB555) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB565) ||
      IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_YUYV) ||
      IsEqualGUID(subtype, MEDIASUBTYPE_UYVY) || IsEqualGUID(subtype, kSubtypeHdyc)) {
    bits = 16;
  }
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(subtype, MEDIASUBTYPE_NV12) ||
      IsEqualGUID(subtype, kSubtypeI420) || IsEqualGUID(subtype, MEDIASUBTYPE_IYUV)) {
    bits = 12;
  }
  if (IsEqualGUID(subtype, kSubtypeY800) || IsEqualGUID(subtype, kSubtypeY8) || IsEqualGUID(subtype, kSubtypeGrey)) {
    bits = 8;
  }
  return (width * bits + 31) / 32 * 4 * rows;
}

// The size of a 4:2:0 frame whose planes' rows are padded to 32-bit words, as
// decoders lay them out; 0 when there is no such frame.
int64_t PaddedPlanarBytes(const GUID& subtype, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t w = width, h = height;  // at most 2^16 each
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12))
    return (w + 3) / 4 * 4 * h + ((w + 1) / 2 * 2 + 3) / 4 * 4 * ((h + 1) / 2);
  return (w + 3) / 4 * 4 * h + 2 * (((w + 1) / 2 + 3) / 4 * 4) * ((h + 1) / 2);
}

uint32_t PickImageSize(FuzzedDataProvider& in, int64_t frameBytes, int64_t paddedBytes, int32_t height) {
  switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0: return 0;
    case 1: return in.ConsumeIntegral<uint32_t>();
    case 2: return static_cast<uint32_t>(frameBytes - 1);
    case 3:
      return static_cast<uint32_t>(frameBytes +
                                   in.ConsumeIntegralInRange<int64_t>(1, 64) * int64_t{height});  // padded rows
    case 4: return in.ConsumeIntegralInRange<uint32_t>(0, 4096);
    case 5: return static_cast<uint32_t>(paddedBytes);
    default: return static_cast<uint32_t>(frameBytes);
  }
}

size_t PickSampleSize(FuzzedDataProvider& in, int64_t nominal) {
  const bool usable = nominal >= 0 && nominal <= static_cast<int64_t>(kMaxSampleBytes);
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return in.ConsumeIntegralInRange<size_t>(0, 64);
    case 1: return in.ConsumeIntegralInRange<size_t>(0, 1 << 16);
    case 2: return usable && nominal > 0 ? static_cast<size_t>(nominal - 1) : 0;
    case 3: return usable ? static_cast<size_t>(nominal) + in.ConsumeIntegralInRange<size_t>(1, 64) : 0;
    default: return usable ? static_cast<size_t>(nominal) : 0;
  }
}

int32_t PickCaptureFormat(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: return in.ConsumeIntegral<int32_t>();
    case 1: return 0;
    case 2: return 5;
    case 3:
    case 4: return kCaptureYuv420;
    case 5: return kCaptureI420;
    case 6: return kCaptureNv12;
    case 7: return kCaptureGray8;
    case 8: return kCaptureBgr24;
    default: return kCaptureRgb32;
  }
}

// A feature word and an extension word; AVX2 only where the processor has it.
struct Forms {
  uint32_t features;
  uint32_t extensions;
};

Forms PickForms(FuzzedDataProvider& in) {
  constexpr uint32_t kWords[] = {0, kCpuMmx, kCpuSse2, kCpuMmx | kCpuSse2};
  const uint32_t features = kWords[in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
  return {features, in.ConsumeBool() ? DetectCpuExtensions() & kCpuExtAvx2 : 0u};
}

// False for a frame the product would allocate more than the limit for: one whose
// capture size is above it but still fits the signed 32 bits the sizing accepts.
bool CapturableWithinLimit(int32_t captureFormat, int32_t width, int32_t height) {
  constexpr int64_t kLargestSize = std::numeric_limits<int32_t>::max();
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels < 0 || pixels > kLargestSize) return true;  // refused by the sizing whatever the format
  int64_t needed = 0;
  if (captureFormat == kCaptureYuv420 || captureFormat == kCaptureI420 || captureFormat == kCaptureNv12) {
    needed = pixels * 3 / 2;
  }
  if (captureFormat == kCaptureGray8) needed = pixels;
  if (captureFormat == kCaptureBgr24) needed = pixels * 3;
  if (captureFormat == kCaptureRgb32) needed = pixels * 4;
  return needed <= kMaxCaptureBytes || needed > kLargestSize;
}

// One frame: a media type, a sample and a capture format, then the dispatch.
// Returns false when the generator left the frame out.
bool RunFrame(FuzzedDataProvider& in, CaptureBuffer& buffer) {
  AM_MEDIA_TYPE type = {};
  type.majortype = PickMajorType(in);
  type.subtype = PickSubtype(in);
  type.formattype = PickFormatType(in);
  type.cbFormat = PickFormatSize(in, type.formattype);

  const int32_t width = PickDimension(in);
  const int32_t height = PickDimension(in);
  const int32_t captureFormat = PickCaptureFormat(in);
  const int32_t sizingFormat = PickCaptureFormat(in);
  if (!CapturableWithinLimit(captureFormat, width, height) || !CapturableWithinLimit(sizingFormat, width, height)) {
    return false;
  }
  const int64_t frameBytes = BitmapFrameBytes(type.subtype, width, height);
  // The sample is sized around the frame the header states when it is a padded 4:2:0 one.
  const int64_t paddedBytes = frameBytes < 0 ? 0 : PaddedPlanarBytes(type.subtype, width, height);
  int64_t nominalBytes = frameBytes;

  std::unique_ptr<uint8_t[]> format(new uint8_t[type.cbFormat]);
  FillFromInput(in, format.get(), type.cbFormat, 0);
  const size_t headerOffset = HeaderOffsetOf(type.formattype);
  // The frame size always comes from the generator, which bounds what may be
  // allocated; the other header fields keep the input's bytes.
  if (type.cbFormat >= headerOffset + sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.get() + headerOffset, sizeof(header));
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = PickImageSize(in, frameBytes, paddedBytes, height);
    if (paddedBytes != 0 && header.biSizeImage == paddedBytes) nominalBytes = paddedBytes;
    std::memcpy(format.get() + headerOffset, &header, sizeof(header));
  }
  type.pbFormat = in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : format.get();

  const size_t sampleSize = PickSampleSize(in, nominalBytes);
  std::unique_ptr<uint8_t[]> sample(new uint8_t[sampleSize]);
  FillFromInput(in, sample.get(), sampleSize, 0x80);

  // As negotiation does before the first frame of a type; sometimes skipped, as
  // after a failed sizing or a capture format changed on a connected filter.
  if (in.ConsumeBool()) buffer.EnsureFor(&type, sizingFormat);

  const bool nullType = in.ConsumeIntegralInRange(0, 31) == 0;
  const bool nullData = in.ConsumeIntegralInRange(0, 31) == 0;
  const Forms forms = PickForms(in);
  // The application's colours, as IFrameCapture4 admits them; the type's own
  // statement is whatever the format block's bytes say.
  ColourChoice application;
  application.matrix = in.ConsumeIntegralInRange<uint32_t>(0, 3);
  application.range = in.ConsumeIntegralInRange<uint32_t>(0, 2);
  const HRESULT result = ConvertFrame(nullType ? nullptr : &type, nullData ? nullptr : sample.get(),
                                      static_cast<uint32_t>(sampleSize), captureFormat, forms.features,
                                      forms.extensions, buffer, SampleTimes{}, SampleArrival{}, application);
  const HRESULT expected = nullType || nullData ? E_POINTER : S_OK;
  if (result != expected) __builtin_trap();

  // Read the frame back as an application would; the copy must cover the block.
  if (in.ConsumeIntegralInRange(0, 3) == 0 && buffer.Size() != 0) {
    std::vector<uint8_t> frame(buffer.Size());
    uint32_t count = 0;
    const Forms copyForms = PickForms(in);
    if (buffer.CopyTo(frame.data(), &count, copyForms.features, copyForms.extensions) != S_OK ||
        count != frame.size()) {
      __builtin_trap();
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  CaptureBuffer buffer;
  const int frames = in.ConsumeIntegralInRange(1, kMaxFramesPerInput);
  for (int i = 0; i < frames && RunFrame(in, buffer); ++i) {
  }
  return 0;
}
