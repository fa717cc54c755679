// The capture filter in real graphs: frames read from AVI files by the platform's
// File Source (Async) and AVI Splitter, and frames of the layouts the splitter does
// not deliver from our own source pin. After the run the capture buffer must hold
// exactly what the capture core makes of the last frame the filter received.
#include <gtest/gtest.h>

#include <qedit.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "avi_writer.h"
#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "test_source_filter.h"
#include "video_type.h"

namespace {

constexpr DWORD kTimeoutMs = 10000;

// The capture buffer size for a frame, computed here rather than by the core.
size_t CaptureBytes(int32_t width, int32_t height, int32_t captureFormat) {
  return captureFormat == kCaptureYuv420 ? static_cast<size_t>(width) * height * 3 / 2
                                         : static_cast<size_t>(width) * height * 4;
}

std::vector<std::vector<uint8_t>> RandomFrames(size_t count, size_t frameBytes) {
  std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(frameBytes));
  for (size_t i = 0; i < count; ++i) FillRandomBytes(frames[i].data(), frameBytes, static_cast<uint32_t>(i + 1));
  return frames;
}

// Row padding is the splitter's to fill as it likes; only the pixels must arrive.
bool SamePixels(const AviVideoFormat& format, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  const size_t stride = AviFrameStride(format);
  const size_t pixelBytes = static_cast<size_t>(format.width) * format.bitCount / 8;
  for (size_t row = 0; row + stride <= a.size(); row += stride) {
    if (std::memcmp(&a[row], &b[row], pixelBytes) != 0) return false;
  }
  return true;
}

struct AviCase {
  const char* name;
  uint32_t compression;
  uint16_t bitCount;
  int32_t width;
  int32_t height;
};

// Widths and heights that leave tails for the wide kernels, an odd height (its
// last row is not captured), padded RGB24 rows and odd-width 32-bit RGB.
const AviCase kAviCases[] = {
    {"Yuy2", AviFourcc("YUY2"), 16, 38, 7},
    {"Uyvy", AviFourcc("UYVY"), 16, 38, 6},
    {"Rgb24PaddedRows", kAviCompressionRgb, 24, 37, 5},
    {"Rgb32EvenWidth", kAviCompressionRgb, 32, 36, 6},
    {"Rgb32OddWidth", kAviCompressionRgb, 32, 37, 6},
};

const int32_t kCaptureFormats[] = {kCaptureYuv420, kCaptureRgb32};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<std::tuple<Case, int32_t>>& param) {
  return std::string(std::get<0>(param.param).name) +
         (std::get<1>(param.param) == kCaptureYuv420 ? "_Yuv420" : "_Rgb32");
}

class AviGraphCaptureTest : public CaptureGraphTest,
                            public testing::WithParamInterface<std::tuple<AviCase, int32_t>> {};

TEST_P(AviGraphCaptureTest, CapturesTheLastFrameTheFilterReceived) {
  const AviCase avi = std::get<0>(GetParam());
  const int32_t captureFormat = std::get<1>(GetParam());
  const AviVideoFormat format{avi.compression, avi.bitCount, avi.width, avi.height, 40000};
  const std::vector<std::vector<uint8_t>> frames = RandomFrames(3, AviFrameSize(format));
  CTemporaryFile file("graph_capture.avi");
  ASSERT_TRUE(WriteAviFile(file.Path(), format, frames));
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(captureFormat));

  ComPtr<IBaseFilter> splitter, grabberFilter, renderer;
  ASSERT_TRUE(AddAviSource(m_graph.Get(), file.Path(), &splitter));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_SampleGrabber, L"Sample Grabber", &grabberFilter));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
  ComPtr<ISampleGrabber> grabber;
  ASSERT_EQ(S_OK, grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(grabber.GetAddressOf())));
  AM_MEDIA_TYPE anyVideo{};
  anyVideo.majortype = MEDIATYPE_Video;
  ASSERT_EQ(S_OK, grabber->SetMediaType(&anyVideo));
  ASSERT_EQ(S_OK, grabber->SetBufferSamples(TRUE));

  ASSERT_TRUE(ConnectFilters(m_graph.Get(), splitter.Get(), grabberFilter.Get()));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), grabberFilter.Get(), m_filter.Get()));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
  ASSERT_TRUE(RunToCompletion(m_graph.Get(), kTimeoutMs));

  long receivedBytes = 0;
  ASSERT_EQ(S_OK, grabber->GetCurrentBuffer(&receivedBytes, nullptr));
  std::vector<uint8_t> received(static_cast<size_t>(receivedBytes));
  ASSERT_EQ(S_OK, grabber->GetCurrentBuffer(&receivedBytes, reinterpret_cast<long*>(received.data())));
  // Else the run proves nothing about our frames.
  ASSERT_TRUE(SamePixels(format, frames.back(), received)) << "the splitter did not hand on the file's last frame";

  CMediaType inputType;
  ASSERT_TRUE(InputConnectionType(&inputType));
  const std::vector<uint8_t> expected =
      ExpectedCapture(inputType, received.data(), static_cast<uint32_t>(received.size()), captureFormat);
  ASSERT_EQ(CaptureBytes(avi.width, avi.height, captureFormat), expected.size());
  ExpectCapture(expected);
}

INSTANTIATE_TEST_SUITE_P(SplitterFormats, AviGraphCaptureTest,
                         testing::Combine(testing::ValuesIn(kAviCases), testing::ValuesIn(kCaptureFormats)),
                         CaseName<AviCase>);

struct SourceCase {
  const char* name;
  const GUID* subtype;
  uint16_t bitCount;
  int32_t width;
  int32_t height;
};

// The layouts that reach the filter only from a source of our own here.
const SourceCase kSourceCases[] = {
    {"Rgb565", &MEDIASUBTYPE_RGB565, 16, 36, 5}, {"Rgb555", &MEDIASUBTYPE_RGB555, 16, 37, 4},
    {"Yv12", &MEDIASUBTYPE_YV12, 12, 24, 6},     {"Yuyv", &MEDIASUBTYPE_YUYV, 16, 20, 4},
    {"Argb32", &MEDIASUBTYPE_ARGB32, 32, 18, 4},
};

class SourcePinCaptureTest : public CaptureGraphTest,
                             public testing::WithParamInterface<std::tuple<SourceCase, int32_t>> {};

TEST_P(SourcePinCaptureTest, CapturesTheLastFrameSent) {
  const SourceCase layout = std::get<0>(GetParam());
  const int32_t captureFormat = std::get<1>(GetParam());
  VideoType type(*layout.subtype, layout.width, layout.height, layout.bitCount);
  const CMediaType offered(*type.get());
  ComPtr<CTestSourceFilter> source(new CTestSourceFilter(offered, TestAllocator::kGuarded));
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, m_graph->AddFilter(source.Get(), L"Test source"));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(captureFormat));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), source.Get(), m_filter.Get(), &offered));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
  ASSERT_TRUE(RemoveClock(m_graph.Get()));
  ASSERT_TRUE(RunGraph(m_graph.Get()));

  const std::vector<std::vector<uint8_t>> frames = RandomFrames(2, type.header().biSizeImage);
  for (size_t i = 0; i < frames.size(); ++i) {
    TestSample sample;
    sample.data = frames[i].data();
    sample.length = static_cast<long>(frames[i].size());
    sample.start = static_cast<REFERENCE_TIME>(i) * 400000;
    sample.stop = sample.start + 400000;
    ASSERT_EQ(S_OK, source->OutputPin()->Send(sample));
  }
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  EXPECT_TRUE(source->OutputPin()->GuardedAllocator()->CanariesIntact());

  const std::vector<uint8_t> expected =
      ExpectedCapture(offered, frames.back().data(), static_cast<uint32_t>(frames.back().size()), captureFormat);
  ASSERT_EQ(CaptureBytes(layout.width, layout.height, captureFormat), expected.size());
  ExpectCapture(expected);
}

INSTANTIATE_TEST_SUITE_P(SourcePinFormats, SourcePinCaptureTest,
                         testing::Combine(testing::ValuesIn(kSourceCases), testing::ValuesIn(kCaptureFormats)),
                         CaseName<SourceCase>);

}  // namespace
