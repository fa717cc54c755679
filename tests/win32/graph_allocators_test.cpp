// Whose allocator each pin of the filter uses in real graphs, and that frames
// arrive whole through each: ours on both sides where the peers take it, the
// downstream pin's own where it requires it, the upstream pin's own where it
// brings one, and a live format change resizing whichever is in use.
#include <gtest/gtest.h>

#include <qedit.h>

#include <algorithm>
#include <vector>

#include "avi_writer.h"
#include "base_test_filters.h"
#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "test_source_filter.h"
#include "video_type.h"

namespace {

constexpr DWORD kTimeoutMs = 10000;

// By the interface's table of methods: a foreign object has no type
// information to cast by, but its table is never ours.
bool IsOurs(IMemAllocator* allocator) {
  ComPtr<IMemAllocator> ours;
  if (!allocator || FAILED(CMemAllocator::Create(ours.GetAddressOf()))) return false;
  return *reinterpret_cast<void**>(allocator) == *reinterpret_cast<void**>(ours.Get());
}

// The allocator an input pin received from its upstream peer.
ComPtr<IMemAllocator> InputAllocator(IPin* input) {
  ComPtr<IMemInputPin> memInput;
  ComPtr<IMemAllocator> allocator;
  if (SUCCEEDED(input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(memInput.GetAddressOf()))))
    memInput->GetAllocator(allocator.GetAddressOf());
  return allocator;
}

CMediaType Rgb32Type(int32_t width, int32_t height) {
  VideoType type(MEDIASUBTYPE_RGB32, width, height, 32);
  return CMediaType(*type.get());
}

using GraphAllocatorsTest = CaptureGraphTest;

TEST_F(GraphAllocatorsTest, TheSplitterAndTheNullRendererBothTakeOurs) {
  const AviVideoFormat format{AviFourcc("YUY2"), 16, 38, 6, 40000};
  std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(AviFrameSize(format)));
  for (size_t i = 0; i < frames.size(); ++i)
    FillRandomBytes(frames[i].data(), frames[i].size(), static_cast<uint32_t>(i + 7));
  CTemporaryFile file("graph_allocators.avi");
  ASSERT_TRUE(WriteAviFile(file.Path(), format, frames));
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureRgb32));
  ComPtr<IBaseFilter> splitter, renderer;
  ASSERT_TRUE(AddAviSource(m_graph.Get(), file.Path(), &splitter));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), splitter.Get(), m_filter.Get()));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));

  const ComPtr<IMemAllocator> upstream = InputAllocator(m_input.Get());
  const ComPtr<IMemAllocator> downstream = InputAllocator(FilterPin(renderer.Get(), PINDIR_INPUT).Get());
  EXPECT_TRUE(IsOurs(upstream.Get())) << "the splitter delivers in buffers of the platform's allocator";
  EXPECT_TRUE(IsOurs(downstream.Get())) << "the renderer receives buffers of the platform's allocator";
  ASSERT_TRUE(RunToCompletion(m_graph.Get(), kTimeoutMs));

  CMediaType inputType;
  ASSERT_TRUE(InputConnectionType(&inputType));
  ExpectCapture(
      ExpectedCapture(inputType, frames.back().data(), static_cast<uint32_t>(frames.back().size()), kCaptureRgb32));
}

struct DownstreamCase {
  const char* name;
  bool requiresItsOwn;  // a sink that offers a platform allocator and takes no other
};

class DownstreamAllocatorTest : public GraphAllocatorsTest, public testing::WithParamInterface<DownstreamCase> {};

// A sink that takes ours gets ours; one that requires its own gets it, as the
// negotiation always gave it, and its samples carry the frames all the same.
TEST_P(DownstreamAllocatorTest, OursUnlessTheSinkRequiresItsOwn) {
  ComPtr<IMemAllocator> platform;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   reinterpret_cast<void**>(platform.GetAddressOf())));
  basetest::CTestSink* sink = new basetest::CTestSink();
  ComPtr<IBaseFilter> sinkFilter(static_cast<IBaseFilter*>(sink));
  if (GetParam().requiresItsOwn) sink->Pin().m_offeredAllocator = platform.Get();
  const CMediaType type = Rgb32Type(8, 4);
  ASSERT_NO_FATAL_FAILURE(ConnectSource(type, TestAllocator::kGuarded, 0, sinkFilter.Get()));
  IMemAllocator* const used = sink->Pin().Allocator();
  ASSERT_NE(used, nullptr);
  if (GetParam().requiresItsOwn) {
    EXPECT_EQ(used, platform.Get());
  } else {
    EXPECT_TRUE(IsOurs(used));
  }
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  SendAndExpectRgb32(type, 1);
  SendAndExpectRgb32(type, 2);
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  EXPECT_EQ(sink->Pin().m_received.size(), 2u);
  ASSERT_TRUE(DismantleGraph(m_graph.Get()));
  sink->Pin().m_offeredAllocator = nullptr;
}

const DownstreamCase kDownstreamCases[] = {{"TakesOurs", false}, {"RequiresItsOwn", true}};

INSTANTIATE_TEST_SUITE_P(Sinks, DownstreamAllocatorTest, testing::ValuesIn(kDownstreamCases),
                         [](const testing::TestParamInfo<DownstreamCase>& param) {
                           return std::string(param.param.name);
                         });

struct UpstreamCase {
  const char* name;
  TestAllocator choice;
  bool ours;
};

class UpstreamAllocatorTest : public GraphAllocatorsTest, public testing::WithParamInterface<UpstreamCase> {};

// An upstream pin that asks for ours gets it, one that brings the platform's
// keeps it; a larger frame proposed live resizes the one in use.
TEST_P(UpstreamAllocatorTest, ALiveFormatChangeResizesTheAllocatorInUse) {
  const CMediaType small = Rgb32Type(4, 2);
  const CMediaType large = Rgb32Type(8, 4);
  ASSERT_NO_FATAL_FAILURE(ConnectSource(small, GetParam().choice));
  const ComPtr<IMemAllocator> upstream = InputAllocator(m_input.Get());
  ASSERT_TRUE(upstream);
  EXPECT_EQ(upstream.Get(), m_source->OutputPin()->ChosenAllocator());
  EXPECT_EQ(IsOurs(upstream.Get()), GetParam().ours);
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  SendAndExpectRgb32(small, 1);

  ASSERT_EQ(S_OK, m_source->OutputPin()->ProposeType(large));
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_EQ(S_OK, upstream->GetProperties(&properties));
  EXPECT_EQ(properties.cbBuffer, static_cast<long>(large.lSampleSize));
  SendAndExpectRgb32(large, 2);
}

const UpstreamCase kUpstreamCases[] = {{"AsksForOurs", TestAllocator::kDownstream, true},
                                       {"BringsThePlatforms", TestAllocator::kOwn, false}};

INSTANTIATE_TEST_SUITE_P(Sources, UpstreamAllocatorTest, testing::ValuesIn(kUpstreamCases),
                         [](const testing::TestParamInfo<UpstreamCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
