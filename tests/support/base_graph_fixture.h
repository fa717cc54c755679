// Fixtures for the tests of our base classes: every test ends with no object
// of ours alive, and GraphTest puts the test source and the pass-through
// transform into a platform filter graph. Header only, like the filters.
#pragma once

#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_test_filters.h"

namespace basetest {

// Every test ends with its objects gone: a leaked reference anywhere in the
// base classes leaves a live object behind.
class BaseClassesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    m_objectsBefore = CBaseObject::ObjectsActive();
  }
  void TearDown() override { EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore); }

  // One frame-sized sample of a platform memory allocator of its own, for
  // calling an input pin as an upstream filter would; the test decommits it.
  void TakeLoneSample(ComPtr<IMemAllocator>* allocator, ComPtr<IMediaSample>* sample) {
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(allocator->GetAddressOf())),
              S_OK);
    ALLOCATOR_PROPERTIES wanted = {1, kFrameBytes, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ((*allocator)->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ((*allocator)->Commit(), S_OK);
    ASSERT_EQ((*allocator)->GetBuffer(sample->GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ((*sample)->SetActualDataLength(kFrameBytes), S_OK);
  }

  CComApartment m_com;
  LONG m_objectsBefore = 0;
};

inline std::vector<std::wstring> PinNames(IEnumPins* pEnum) {
  std::vector<std::wstring> names;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_INFO info = {};
    pPin->QueryPinInfo(&info);
    names.emplace_back(info.achName);
    info.pFilter->Release();
    pPin->Release();
  }
  return names;
}

// A source, the transform and a sink of ours in a platform graph.
class GraphTest : public BaseClassesTest {
 protected:
  void SetUp() override {
    BaseClassesTest::SetUp();
    ASSERT_TRUE(CreateFilterGraph(&m_graph));
    m_pSource = new CTestSource();
    m_source = Hold<IBaseFilter>(m_pSource);
    m_pTransform = new CTestTransform(nullptr);
    m_transform = Hold<IBaseFilter>(m_pTransform);
    ASSERT_EQ(m_graph->AddFilter(m_source.Get(), L"source"), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_transform.Get(), L"transform"), S_OK);
  }
  void TearDown() override {
    if (m_graph) {
      EXPECT_TRUE(DismantleGraph(m_graph.Get()));
      m_graph.Reset();
    }
    // Nothing but our own reference may be left on the filters.
    if (m_transform) {
      EXPECT_EQ(ReferenceCount(m_transform.Get()), 1u);
    }
    if (m_source) {
      EXPECT_EQ(ReferenceCount(m_source.Get()), 1u);
    }
    m_sink.Reset();
    m_transform.Reset();
    m_source.Reset();
    BaseClassesTest::TearDown();
  }

  void AddSink() {
    m_pSink = new CTestSink();
    m_sink = Hold<IBaseFilter>(m_pSink);
    ASSERT_EQ(m_graph->AddFilter(m_sink.Get(), L"sink"), S_OK);
  }
  void ConnectAll(IBaseFilter* downstream) {
    ASSERT_EQ(m_graph->ConnectDirect(&m_pSource->Pin(), m_pTransform->Input(), nullptr), S_OK);
    ComPtr<IPin> sinkInput = FirstFreePin(downstream, PINDIR_INPUT);
    ASSERT_TRUE(sinkInput);
    ASSERT_EQ(m_graph->ConnectDirect(m_pTransform->Output(), sinkInput.Get(), nullptr), S_OK);
  }
  // Run without waiting: a platform renderer finishes the transition only
  // after the first sample, which the test pushes itself.
  void StartGraph() {
    ComPtr<IMediaControl> control;
    ASSERT_EQ(m_graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
  }
  void ExpectGraphRunning() {
    ComPtr<IMediaControl> control;
    ASSERT_EQ(m_graph.As(&control), S_OK);
    OAFilterState state = State_Stopped;
    EXPECT_EQ(control->GetState(5000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
  }
  std::vector<long> TakeEvents() {
    std::vector<long> codes;
    ComPtr<IMediaEvent> events;
    if (FAILED(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())))) {
      return codes;
    }
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      codes.push_back(code);
      events->FreeEventParams(code, p1, p2);
    }
    return codes;
  }

  ComPtr<IGraphBuilder> m_graph;
  CTestSource* m_pSource = nullptr;
  CTestTransform* m_pTransform = nullptr;
  CTestSink* m_pSink = nullptr;
  ComPtr<IBaseFilter> m_source;
  ComPtr<IBaseFilter> m_transform;
  ComPtr<IBaseFilter> m_sink;
};

}  // namespace basetest

#endif  // _WIN32
