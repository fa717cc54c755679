// The per-sample work: capture the frame of every time-stamped sample and pass
// the sample's timing and flags on to the output sample.
#include "frame_capture_filter.h"

#include <algorithm>

#include "conversion_dispatch.h"

namespace {

// The bytes the sample really holds: never more than its buffer.
uint32_t SampleDataLength(IMediaSample* pSample) {
  const long actual = std::max(pSample->GetActualDataLength(), 0L);
  const long size = std::max(pSample->GetSize(), 0L);
  return static_cast<uint32_t>(std::min(actual, size));
}

// A flag query may answer S_OK (set) or S_FALSE (clear) and nothing else.
bool ReadFlag(HRESULT answer, BOOL* flag) {
  if (answer != S_OK && answer != S_FALSE) return false;
  *flag = answer == S_OK;
  return true;
}

HRESULT CopySampleFlags(IMediaSample* pIn, IMediaSample* pOut) {
  BOOL flag = FALSE;
  if (!ReadFlag(pIn->IsSyncPoint(), &flag)) return E_UNEXPECTED;
  pOut->SetSyncPoint(flag);
  if (!ReadFlag(pIn->IsPreroll(), &flag)) return E_UNEXPECTED;
  pOut->SetPreroll(flag);
  if (!ReadFlag(pIn->IsDiscontinuity(), &flag)) return E_UNEXPECTED;
  pOut->SetDiscontinuity(flag);
  return S_OK;
}

}  // namespace

HRESULT CFrameCaptureFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* data = nullptr;
  if (FAILED(pIn->GetPointer(&data))) data = nullptr;

  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // Only a sample with both times holds a frame worth keeping.
  if (pIn->GetTime(&start, &stop) == S_OK) {
    pOut->SetTime(&start, &stop);
    const HRESULT hr = ConvertFrame(&m_pInput->CurrentMediaType(), data, SampleDataLength(pIn),
                                    m_captureFormat.load(std::memory_order_relaxed), m_cpuFeatures,
                                    m_cpuExtensions, m_captureBuffer);
    if (hr != S_OK) return hr;
  }
  return CopySampleFlags(pIn, pOut);
}
