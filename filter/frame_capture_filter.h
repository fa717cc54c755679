// CFrameCaptureFilter: a transform filter that keeps the latest input frame in a
// capture buffer of its own and passes every sample on as a 1 x 1 RGB frame with
// the input's timing. Applications read the frame through IFrameCapture.
#pragma once

#include <atomic>
#include <cstdint>

#include "capture_buffer.h"
#include "frame_capture.h"
#include "streams.h"

class CFrameCaptureInputPin;

class CFrameCaptureFilter : public CTransformFilter, public IFrameCapture, public ISpecifyPropertyPages {
 public:
  // The class factory's creation function; the reference count starts at 0.
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CTransformFilter
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

  // Grows the capture buffer for `type`'s frame in the current capture format.
  HRESULT EnsureFrameBuffer(const AM_MEDIA_TYPE* type);

  // IFrameCapture
  STDMETHODIMP SetCaptureFormat(LONG format) override;
  STDMETHODIMP SetInputSubtypeIndex(LONG index) override;
  STDMETHODIMP GetFrameBuffer(BYTE** buffer) override;
  STDMETHODIMP CopyFrame(BYTE* destination, ULONG* count) override;
  STDMETHODIMP GetFormatChanged(LONG* changed) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 protected:
  CFrameCaptureFilter(LPCWSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CFrameCaptureFilter() override;

 private:
  // The input pin replaces the connection type under the receive lock and
  // reports a live format change.
  friend class CFrameCaptureInputPin;
  HRESULT OnInputFormatChange(const AM_MEDIA_TYPE* type);

  // Written by application threads, read by negotiation and streaming without a
  // lock: each is a single value that depends on no other.
  std::atomic<int32_t> m_captureFormat;
  std::atomic<int32_t> m_inputSubtypeIndex;
  CaptureBuffer m_captureBuffer;
  // Set by a live format change, read and cleared in one exchange.
  std::atomic<LONG> m_formatChanged;
  uint32_t m_cpuFeatures;    // fixed at construction
  uint32_t m_cpuExtensions;  // likewise
};
