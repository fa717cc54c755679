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

// The flags in the order they are asked for; asking stops at the first query
// that answers neither S_OK nor S_FALSE.
struct SampleFlags {
  BOOL syncPoint = FALSE;
  BOOL preroll = FALSE;
  BOOL discontinuity = FALSE;
  int read = 0;  // how many of the three, in that order
};
constexpr int kAllFlags = 3;

SampleFlags ReadSampleFlags(IMediaSample* pIn) {
  SampleFlags flags;
  if (!ReadFlag(pIn->IsSyncPoint(), &flags.syncPoint)) return flags;
  flags.read = 1;
  if (!ReadFlag(pIn->IsPreroll(), &flags.preroll)) return flags;
  flags.read = 2;
  if (!ReadFlag(pIn->IsDiscontinuity(), &flags.discontinuity)) return flags;
  flags.read = kAllFlags;
  return flags;
}

uint32_t RecordFlags(const SampleFlags& flags, bool timed) {
  return (flags.discontinuity ? kSampleDiscontinuity : 0) | (flags.syncPoint ? kSampleSyncPoint : 0) |
         (flags.preroll ? kSamplePreroll : 0) | (timed ? kSampleTimed : 0);
}

// The output sample gets the flags read before a query failed.
HRESULT CopySampleFlags(const SampleFlags& flags, IMediaSample* pOut) {
  if (flags.read >= 1) pOut->SetSyncPoint(flags.syncPoint);
  if (flags.read >= 2) pOut->SetPreroll(flags.preroll);
  if (flags.read >= kAllFlags) pOut->SetDiscontinuity(flags.discontinuity);
  return flags.read == kAllFlags ? S_OK : E_UNEXPECTED;
}

}  // namespace

HRESULT CFrameCaptureFilter::AdoptAttachedType(IMediaSample* pIn) {
  AM_MEDIA_TYPE* attached = nullptr;
  if (pIn->GetMediaType(&attached) != S_OK || attached == nullptr) return S_OK;
  SharedMediaType next = MediaTypeCopy::Make(*attached);
  DeleteMediaType(attached);
  if (!next) return E_OUTOFMEMORY;
  const SharedMediaType current = m_inputType.Get();
  if (current && current->SameAs(next->Type())) return S_OK;
  // The upstream filter has sized its buffers for the type already; the
  // allocator is none of ours to touch.
  m_inputType.Replace(next);
  OnInputFormatChange(&next->Type());
  return S_OK;
}

// The streaming thread alone keeps the raw pointer; the snapshot holds the same
// copy, so the pointer cannot come back for another type, and the snapshot's lock
// is taken only when the type changes, not for every frame.
void CFrameCaptureFilter::RecordCapturedType(const SharedMediaType& input) {
  if (input.get() == m_capturedTypeSeen) return;
  m_capturedType.Replace(input);
  m_capturedTypeSeen = input.get();
}

HRESULT CFrameCaptureFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  HRESULT hr = AdoptAttachedType(pIn);
  if (FAILED(hr)) return hr;
  // The frame is converted with the type in force when it arrived. The
  // reference is held until the conversion is done, so a live change meanwhile
  // frees that type only afterwards.
  const SharedMediaType input = m_inputType.Get();

  BYTE* data = nullptr;
  if (FAILED(pIn->GetPointer(&data))) data = nullptr;

  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const bool timed = pIn->GetTime(&start, &stop) == S_OK;
  const SampleFlags flags = ReadSampleFlags(pIn);
  ++m_arrivalCounts.received;
  if (!timed) ++m_arrivalCounts.untimed;
  if (flags.discontinuity) ++m_arrivalCounts.discontinuities;
  m_arrival.flags |= RecordFlags(flags, timed);
  m_arrival.counts = m_arrivalCounts;
  // Only a sample with both times holds a frame worth keeping.
  if (timed) {
    pOut->SetTime(&start, &stop);
    const uint64_t published = m_captureBuffer.LastSequence();
    const uint32_t colorimetry = m_colorimetry.load(std::memory_order_relaxed);
    hr = ConvertFrame(input ? &input->Type() : nullptr, data, SampleDataLength(pIn),
                      m_captureFormat.load(std::memory_order_relaxed), m_cpuFeatures, m_cpuExtensions, m_captureBuffer,
                      SampleTimes{start, stop}, m_arrival, ColourChoice{colorimetry & 0xFF, colorimetry >> 8});
    if (hr != S_OK) return hr;
    const uint64_t sequence = m_captureBuffer.LastSequence();
    if (sequence > published) {
      RecordCapturedType(input);
      m_frameSignal.Publish(sequence);
      SignalFrameEvent();
    }
  }
  return CopySampleFlags(flags, pOut);
}
