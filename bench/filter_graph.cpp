#ifdef _WIN32

#include "filter_graph.h"

#include <random>

#include "frame_capture_filter.h"

CFilterGraph::CFilterGraph(const GUID& subtype, uint16_t bitCount, int32_t width, int32_t height, LONG captureFormat,
                           uint32_t seed)
    : m_type(subtype, width, height, bitCount) {
  // Made the way an application makes it: the class factory's function, then
  // the graph; the capture format is chosen before the pins connect.
  HRESULT hr = S_OK;
  CUnknown* created = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
  if (!created || !Check(hr, "creating the capture filter")) return;
  if (!Check(created->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(m_filter.GetAddressOf())),
             "QueryInterface(IBaseFilter)") ||
      !Check(m_filter->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(m_capture.GetAddressOf())),
             "QueryInterface(IFrameCapture2)") ||
      !Check(m_capture->SetCaptureFormat(captureFormat), "SetCaptureFormat")) {
    return;
  }
  m_source = new CTestSourceFilter(*m_type.get(), TestAllocator::kDownstream);
  m_sink = new CTestSinkFilter();
  if (!Check(CreateFilterGraph(&m_graph)) || !Check(m_graph->AddFilter(m_source.Get(), L"Source"), "AddFilter") ||
      !Check(m_graph->AddFilter(m_filter.Get(), L"Frame capture"), "AddFilter") ||
      !Check(m_graph->AddFilter(m_sink.Get(), L"Sink"), "AddFilter") ||
      !Check(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), m_type.get())) ||
      !Check(ConnectFilters(m_graph.Get(), m_filter.Get(), m_sink.Get())) || !Check(RemoveClock(m_graph.Get())) ||
      !Check(RunGraph(m_graph.Get()))) {
    return;
  }

  // The sink pin keeps the allocator the filter's output pin chose and notified.
  if (!Check(m_sink->InputPin()->GetAllocator(m_outputAllocator.GetAddressOf()), "the sink's GetAllocator")) return;
  ALLOCATOR_PROPERTIES wanted = {};
  ALLOCATOR_PROPERTIES granted = {};
  if (!Check(m_outputAllocator->GetProperties(&wanted), "the output allocator's GetProperties") ||
      !Check(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              reinterpret_cast<void**>(m_platformAllocator.GetAddressOf())),
             "creating a platform memory allocator") ||
      !Check(m_platformAllocator->SetProperties(&wanted, &granted), "the platform allocator's SetProperties") ||
      !Check(m_platformAllocator->Commit(), "the platform allocator's Commit")) {
    return;
  }

  CTestSourcePin* pin = m_source->OutputPin();
  BYTE* data = nullptr;
  if (!Check(pin->GetDeliveryBuffer(&m_sample, nullptr, nullptr, 0), "GetDeliveryBuffer") ||
      !Check(m_sample->GetPointer(&data), "IMediaSample::GetPointer")) {
    return;
  }
  m_frameBytes = m_type.header().biSizeImage;
  if (static_cast<uint32_t>(m_sample->GetSize()) < m_frameBytes) {
    m_failure = "the allocator's buffer is smaller than a frame";
    return;
  }
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < m_frameBytes; ++i) data[i] = static_cast<uint8_t>(random());
  m_frame = data;
  REFERENCE_TIME start = kStart;
  REFERENCE_TIME stop = kStop;
  if (!Check(m_sample->SetActualDataLength(static_cast<long>(m_frameBytes)), "SetActualDataLength") ||
      !Check(m_sample->SetTime(&start, &stop), "IMediaSample::SetTime") ||
      !Check(m_sample->SetSyncPoint(TRUE), "SetSyncPoint")) {
    return;
  }
}

CFilterGraph::~CFilterGraph() {
  if (m_sample) m_sample->Release();
  if (m_platformAllocator) m_platformAllocator->Decommit();
  if (m_graph) {
    StopGraph(m_graph.Get());
    DismantleGraph(m_graph.Get());
  }
}

bool CFilterGraph::Check(const testing::AssertionResult& result) {
  if (!result && m_failure.empty()) m_failure = result.message();
  return static_cast<bool>(result);
}

bool CFilterGraph::Check(HRESULT hr, const char* what) {
  if (FAILED(hr) && m_failure.empty()) m_failure = std::string(what) + " failed, hr " + HresultText(hr);
  return SUCCEEDED(hr);
}

void CFilterGraph::Receive() {
  REFERENCE_TIME start = kStart;
  REFERENCE_TIME stop = kStop;
  m_sample->SetTime(&start, &stop);
  Deliver();
}

void CFilterGraph::ReceiveUntimed() {
  m_sample->SetTime(nullptr, nullptr);
  Deliver();
}

void CFilterGraph::Deliver() { Record(m_source->OutputPin()->Deliver(m_sample)); }

void CFilterGraph::CycleOutputBuffer() {
  IMediaSample* sample = nullptr;
  Record(m_outputAllocator->GetBuffer(&sample, nullptr, nullptr, 0));
  if (sample) sample->Release();
}

void CFilterGraph::CyclePlatformBuffer() {
  IMediaSample* sample = nullptr;
  Record(m_platformAllocator->GetBuffer(&sample, nullptr, nullptr, 0));
  if (sample) sample->Release();
}

void CFilterGraph::Record(HRESULT hr) {
  if (hr != S_OK && m_streamFailure == S_OK) m_streamFailure = hr;
}

HRESULT CFilterGraph::FrameInfo(FrameCaptureInfo* info) {
  info->size = sizeof(*info);
  return m_capture->GetFrameInfo(info);
}

HRESULT CFilterGraph::FrameBuffer(BYTE** buffer) { return m_capture->GetFrameBuffer(buffer); }

#endif  // _WIN32
