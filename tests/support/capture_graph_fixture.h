// A fixture for tests that put one capture filter into a real filter graph. It
// creates the filter the way an application does (CreateInstance, then
// IFilterGraph::AddFilter) and, after every test, takes the graph apart and checks
// that the graph gave back every reference it took and that every object of ours
// is gone. The filter's capture blocks and type copies come from guarded block
// memory: a freed one that is still read faults. Header-only: only the test
// programs link the filter itself.
#pragma once

#ifdef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "expected_capture.h"
#include "frame_capture_filter.h"
#include "graph_helpers.h"
#include "guarded_block_memory.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "test_source_filter.h"

class CaptureGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    m_objectsBefore = CBaseObject::ObjectsActive();
    HRESULT hr = S_OK;
    CUnknown* created = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, created);
    ASSERT_EQ(S_OK,
              created->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(m_filter.GetAddressOf())));
    ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IFrameCapture, reinterpret_cast<void**>(m_capture.GetAddressOf())));
    m_input = FilterPin(m_filter.Get(), PINDIR_INPUT);
    m_output = FilterPin(m_filter.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(m_input && m_output);
    ASSERT_TRUE(CreateFilterGraph(&m_graph));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_filter.Get(), L"Frame capture"));
  }

  void TearDown() override {
    m_source.Reset();
    if (m_graph) {
      EXPECT_TRUE(StopGraph(m_graph.Get()));
      EXPECT_TRUE(DismantleGraph(m_graph.Get()));
      m_graph.Reset();
    }
    m_capture.Reset();
    m_input.Reset();
    m_output.Reset();
    if (m_filter) {
      EXPECT_EQ(1u, ReferenceCount(m_filter.Get())) << "references left by the graph";
    }
    m_filter.Reset();
    EXPECT_EQ(m_objectsBefore, CBaseObject::ObjectsActive()) << "objects of ours still alive";
  }

  // A test source offering `type` -> this filter -> `downstream` (null: a Null
  // Renderer), without a clock.
  void ConnectSource(const CMediaType& type, TestAllocator allocator, long bufferSize = 0,
                     IBaseFilter* downstream = nullptr) {
    m_source = new CTestSourceFilter(type, allocator, bufferSize);
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_source.Get(), L"Test source"));
    ComPtr<IBaseFilter> renderer(downstream);
    if (renderer) {
      ASSERT_EQ(S_OK, m_graph->AddFilter(renderer.Get(), L"Downstream"));
    } else {
      ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
    }
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &type));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
    ASSERT_TRUE(RemoveClock(m_graph.Get()));
  }

  // Sends one time-stamped frame from the test source.
  HRESULT SendFrame(const std::vector<uint8_t>& frame, bool pointerFails = false) {
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.pointerFails = pointerFails;
    return m_source->OutputPin()->Send(sample);
  }

  // The whole capture buffer through CopyFrame; empty without one.
  std::vector<uint8_t> CopyCapture() {
    BYTE* buffer = nullptr;
    std::vector<uint8_t> copy;
    if (m_capture->GetFrameBuffer(&buffer) != S_OK) return copy;
    // A larger buffer than the tests make would fault here, not overwrite memory.
    GuardedBuffer room(kLargestTestCapture);
    ULONG count = 0;
    if (m_capture->CopyFrame(room.data(), &count) == S_OK) copy.assign(room.data(), room.data() + count);
    return copy;
  }

  // The input pin's connection type: the type the filter converts from.
  testing::AssertionResult InputConnectionType(AM_MEDIA_TYPE* type) {
    const HRESULT hr = m_input->ConnectionMediaType(type);
    if (hr != S_OK) return testing::AssertionFailure() << "ConnectionMediaType: " << HresultText(hr);
    return testing::AssertionSuccess();
  }

  // The capture through both read paths: CopyFrame into memory that ends exactly
  // where `expected` ends (a longer copy faults), and the buffer's own address.
  void ExpectCapture(const std::vector<uint8_t>& expected) {
    ASSERT_FALSE(expected.empty());
    GuardedBuffer copy(expected.size());
    ULONG count = 0;
    ASSERT_EQ(S_OK, m_capture->CopyFrame(copy.data(), &count));
    ASSERT_EQ(expected.size(), count);
    EXPECT_TRUE(copy.CanaryIntact());
    EXPECT_EQ(0, std::memcmp(expected.data(), copy.data(), expected.size())) << "CopyFrame";
    BYTE* buffer = nullptr;
    ASSERT_EQ(S_OK, m_capture->GetFrameBuffer(&buffer));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0, std::memcmp(expected.data(), buffer, expected.size())) << "GetFrameBuffer";
  }

  // Checks that the capture begins with `frame` as `type` converts it to 32-bit
  // RGB: the buffer may be larger.
  void ExpectCapturedAs(const CMediaType& type, const std::vector<uint8_t>& frame) {
    const std::vector<uint8_t> expected =
        ExpectedCapture(type, frame.data(), static_cast<uint32_t>(frame.size()), kCaptureRgb32);
    const std::vector<uint8_t> captured = CopyCapture();
    ASSERT_FALSE(expected.empty());
    ASSERT_GE(captured.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
  }

  // Sends a random frame of `type` (`seed` picks it) and checks its capture.
  void SendAndExpectRgb32(const CMediaType& type, uint32_t seed) {
    std::vector<uint8_t> frame(type.lSampleSize);
    FillRandomBytes(frame.data(), frame.size(), seed);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(type, frame);
  }

  // Room for any capture buffer these tests make (a 64 x 64 frame in 32-bit RGB).
  static constexpr size_t kLargestTestCapture = 64 * 64 * 4;

  ScopedBlockMemory m_blockMemory;  // first in, last out: it outlives the filter
  CComApartment m_com;
  LONG m_objectsBefore = 0;
  ComPtr<IBaseFilter> m_filter;
  ComPtr<IFrameCapture> m_capture;
  ComPtr<IPin> m_input;
  ComPtr<IPin> m_output;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<CTestSourceFilter> m_source;
};

#endif  // _WIN32
