#ifdef _WIN32

#include "delivery_graph.h"

#include "frame_capture_filter.h"

CDeliveryGraph::CDeliveryGraph(bool throughFilter, TestAllocator allocator) : m_type(MEDIASUBTYPE_YUY2, 2, 2, 16) {
  m_source = new CTestSourceFilter(*m_type.get(), allocator);
  ComPtr<IBaseFilter> renderer;
  if (!Check(CreateFilterGraph(&m_graph)) ||
      !Check(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer))) {
    return;
  }
  if (m_graph->AddFilter(m_source.Get(), L"Source") != S_OK) {
    m_failure = "AddFilter failed";
    return;
  }
  IBaseFilter* next = renderer.Get();
  ComPtr<IBaseFilter> filter;
  if (throughFilter) {
    HRESULT hr = S_OK;
    CUnknown* created = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
    if (!created || FAILED(hr) ||
        FAILED(
            created->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()))) ||
        m_graph->AddFilter(filter.Get(), L"Frame capture") != S_OK) {
      m_failure = "no capture filter in the graph";
      return;
    }
    next = filter.Get();
  }
  if (!Check(ConnectFilters(m_graph.Get(), m_source.Get(), next, m_type.get()))) return;
  if (throughFilter && !Check(ConnectFilters(m_graph.Get(), filter.Get(), renderer.Get()))) return;
  if (!Check(RemoveClock(m_graph.Get())) || !Check(RunGraph(m_graph.Get()))) return;
}

CDeliveryGraph::~CDeliveryGraph() {
  if (m_graph) {
    StopGraph(m_graph.Get());
    DismantleGraph(m_graph.Get());
  }
}

bool CDeliveryGraph::Check(const testing::AssertionResult& result) {
  if (!result && m_failure.empty()) m_failure = result.message();
  return static_cast<bool>(result);
}

void CDeliveryGraph::Send() {
  TestSample sample;
  sample.data = m_frame;
  sample.length = sizeof(m_frame);
  sample.start = m_start;
  sample.stop = m_start + 333333;
  m_start = sample.stop;
  const HRESULT hr = m_source->OutputPin()->Send(sample);
  if (hr != S_OK && m_streamFailure == S_OK) m_streamFailure = hr;
}

#endif  // _WIN32
