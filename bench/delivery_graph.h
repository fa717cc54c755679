// The cost a capture filter adds to a source's delivery, for the filter bench:
// a push source of the tests' own delivering 2 x 2 YUY2 frames to the
// platform's Null Renderer in a running graph without a clock, straight or
// through CFrameCaptureFilter, taking its samples from the allocator the
// downstream pin offers or from a platform allocator of its own. With frames this small the conversion costs next to
// nothing: what remains is the pins, the allocators and the delivery.
#pragma once

#ifdef _WIN32

#include <string>

#include "graph_helpers.h"
#include "test_source_filter.h"
#include "video_type.h"

class CDeliveryGraph {
 public:
  CDeliveryGraph(bool throughFilter, TestAllocator allocator);
  ~CDeliveryGraph();
  CDeliveryGraph(const CDeliveryGraph&) = delete;
  CDeliveryGraph& operator=(const CDeliveryGraph&) = delete;

  // Empty when the graph runs; else what went wrong.
  const std::string& Failure() const { return m_failure; }
  // One frame, from the source's GetDeliveryBuffer to the return of Receive.
  void Send();
  // The first answer of a delivery other than S_OK, or S_OK.
  HRESULT StreamFailure() const { return m_streamFailure; }

 private:
  bool Check(const testing::AssertionResult& result);

  VideoType m_type;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<CTestSourceFilter> m_source;
  BYTE m_frame[8] = {16, 128, 16, 128, 235, 128, 235, 128};
  REFERENCE_TIME m_start = 0;
  HRESULT m_streamFailure = S_OK;
  std::string m_failure;
};

#endif  // _WIN32
