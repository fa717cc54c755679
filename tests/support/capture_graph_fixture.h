// A fixture for tests that put one capture filter into a real filter graph. It
// creates the filter the way an application does (CreateInstance, then
// IFilterGraph::AddFilter) and, after every test, takes the graph apart and checks
// that the graph gave back every reference it took and that every object of ours
// is gone. Header-only: only the test programs link the filter itself.
#pragma once

#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_capture_filter.h"
#include "graph_helpers.h"
#include "guarded_buffer.h"

class CaptureGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    m_objectsBefore = CBaseObject::ObjectsActive();
    HRESULT hr = S_OK;
    CUnknown* created = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, created);
    ASSERT_EQ(S_OK, created->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                         reinterpret_cast<void**>(m_filter.GetAddressOf())));
    ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IFrameCapture, reinterpret_cast<void**>(m_capture.GetAddressOf())));
    m_input = FilterPin(m_filter.Get(), PINDIR_INPUT);
    m_output = FilterPin(m_filter.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(m_input && m_output);
    ASSERT_TRUE(CreateFilterGraph(&m_graph));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_filter.Get(), L"Frame capture"));
  }

  void TearDown() override {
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

  CComApartment m_com;
  LONG m_objectsBefore = 0;
  ComPtr<IBaseFilter> m_filter;
  ComPtr<IFrameCapture> m_capture;
  ComPtr<IPin> m_input;
  ComPtr<IPin> m_output;
  ComPtr<IGraphBuilder> m_graph;
};

#endif  // _WIN32
