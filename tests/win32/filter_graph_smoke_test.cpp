// The filter in a real graph of platform filters: an uncompressed AVI file read
// by the File Source and the AVI Splitter, the filter, and the Null Renderer.
#include <gtest/gtest.h>

#include <vector>

#include "avi_writer.h"
#include "frame_capture_filter.h"
#include "graph_helpers.h"

namespace {

// Distinct bytes per frame, so that the capture shows which frame it holds.
std::vector<uint8_t> Frame(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> frame(size);
  for (uint32_t i = 0; i < size; ++i) frame[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return frame;
}

// A bottom-up 32-bit frame with its rows in picture order, top row first.
std::vector<uint8_t> TopRowFirst(const std::vector<uint8_t>& frame, uint32_t stride) {
  std::vector<uint8_t> flipped;
  for (size_t row = frame.size() / stride; row-- > 0;) {
    flipped.insert(flipped.end(), frame.begin() + row * stride, frame.begin() + (row + 1) * stride);
  }
  return flipped;
}

TEST(FilterGraphSmoke, CapturesTheLastFrameOfAnRgb32File) {
  CComApartment apartment;
  ASSERT_HRESULT_SUCCEEDED(apartment.Result());

  const AviVideoFormat format = {kAviCompressionRgb, 32, 8, 4, 40000};
  const std::vector<std::vector<uint8_t>> frames = {Frame(AviFrameSize(format), 1), Frame(AviFrameSize(format), 2),
                                                    Frame(AviFrameSize(format), 3)};
  CTemporaryFile file("filter_smoke");
  ASSERT_TRUE(WriteAviFile(file.Path(), format, frames));

  ComPtr<IGraphBuilder> graph;
  ASSERT_TRUE(CreateFilterGraph(&graph));
  ComPtr<IBaseFilter> source, splitter, renderer, capture;
  ASSERT_TRUE(AddFileSource(graph.Get(), file.Path(), &source));
  ASSERT_TRUE(AddPlatformFilter(graph.Get(), CLSID_AviSplitter, L"Splitter", &splitter));
  HRESULT hr = S_OK;
  CUnknown* object = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
  ASSERT_NE(nullptr, object);
  ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_PPV_ARGS(&capture)));
  ASSERT_EQ(S_OK, graph->AddFilter(capture.Get(), L"Capture"));
  ASSERT_TRUE(AddPlatformFilter(graph.Get(), CLSID_NullRenderer, L"Renderer", &renderer));

  ASSERT_TRUE(ConnectFilters(graph.Get(), source.Get(), splitter.Get()));
  ASSERT_TRUE(ConnectFilters(graph.Get(), splitter.Get(), capture.Get()));
  ASSERT_TRUE(ConnectFilters(graph.Get(), capture.Get(), renderer.Get()));
  ASSERT_TRUE(RunToCompletion(graph.Get(), 20000));

  ComPtr<IFrameCapture> frameCapture;
  ASSERT_EQ(S_OK, capture.As(&frameCapture));
  std::vector<uint8_t> copy(AviFrameSize(format));
  ULONG count = 0;
  ASSERT_EQ(S_OK, frameCapture->CopyFrame(copy.data(), &count));
  EXPECT_EQ(AviFrameSize(format), count);
  EXPECT_EQ(TopRowFirst(frames.back(), AviFrameStride(format)), copy);

  ASSERT_TRUE(DismantleGraph(graph.Get()));
}

}  // namespace
