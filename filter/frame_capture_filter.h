// CFrameCaptureFilter: a transform filter that keeps the latest input frame in a
// capture buffer of its own and passes every sample on as a 1 x 1 RGB frame with
// the input's timing. Applications read frames through IFrameCapture,
// IFrameCapture2, IFrameCapture3 and IFrameCapture4.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "arrival_clocks.h"
#include "capture_buffer.h"
#include "frame_capture.h"
#include "frame_signal.h"
#include "media_type_snapshot.h"
#include "streams.h"

class CFrameCaptureInputPin;

class CFrameCaptureFilter : public CTransformFilter, public IFrameCapture4, public ISpecifyPropertyPages {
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
  // The input type is kept as a snapshot from the moment it is set; a connected
  // filter has its capture buffer from the moment both connections stand.
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT BreakConnect(PIN_DIRECTION direction) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
  HRESULT CopyInputType(CMediaType* pmt) override;
  // Notes when the sample came, before anything else is done with it.
  HRESULT Receive(IMediaSample* pSample) override;

  // The reference clock and the run's start, for the stream time of arrivals.
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // Where frames stop or start coming, for the waiters of WaitForFrame.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  // Lateness reported from downstream, kept from upstream in EVERY mode.
  HRESULT AlterQuality(Quality q) override;

  // Test seam: runs in Stop once the waits have ended, before the base class
  // stops, with the filter lock held; a test may race a flush against it there.
  void SetAfterStopEndsWaitsForTesting(std::function<void()> hook);
  // Test seams: the filter lock, for a test to hold while Stop waits for it; and
  // a hook on the streaming thread between its look at whether the frame event
  // was handed out and the note it leaves, where a GetFrameEvent may come.
  CCritSec* FilterLockForTesting() { return &m_csFilter; }
  void SetBeforeFrameEventNoteForTesting(std::function<void()> hook) { m_beforeFrameEventNote = std::move(hook); }

  // Grows the capture buffer for `type`'s frame in the current capture format.
  HRESULT EnsureFrameBuffer(const AM_MEDIA_TYPE* type);

  // IFrameCapture
  STDMETHODIMP SetCaptureFormat(LONG format) override;
  STDMETHODIMP SetInputSubtypeIndex(LONG index) override;
  STDMETHODIMP GetFrameBuffer(BYTE** buffer) override;
  STDMETHODIMP CopyFrame(BYTE* destination, ULONG* count) override;
  STDMETHODIMP GetFormatChanged(LONG* changed) override;

  // IFrameCapture2
  STDMETHODIMP GetFrameInfo(FrameCaptureInfo* info) override;
  STDMETHODIMP CopyFrameEx(BYTE* destination, ULONG capacity, FrameCaptureInfo* info) override;
  STDMETHODIMP WaitForFrame(ULONGLONG afterSequence, DWORD timeoutMs, ULONGLONG* sequence) override;

  // IFrameCapture3
  STDMETHODIMP SetFrameQueue(ULONG frames, LONG mode) override;
  STDMETHODIMP LockFrame(ULONGLONG afterSequence, DWORD timeoutMs, FrameCaptureInfo* info, const BYTE** data) override;
  STDMETHODIMP UnlockFrame(ULONGLONG sequence) override;
  STDMETHODIMP GetFrameEvent(HANDLE* event) override;

  // IFrameCapture4
  STDMETHODIMP SetColorimetry(LONG matrix, LONG range) override;
  STDMETHODIMP GetColorimetry(LONG* matrix, LONG* range) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 protected:
  CFrameCaptureFilter(LPCWSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CFrameCaptureFilter() override;

 private:
  // The input pin replaces the input type on a live change and then reports it.
  friend class CFrameCaptureInputPin;
  // Sizes the capture buffer for the new input type `type`, then raises the flag.
  HRESULT OnInputFormatChange(const AM_MEDIA_TYPE* type);
  // A type attached to `pIn` (already tested by the pin) becomes the input type.
  HRESULT AdoptAttachedType(IMediaSample* pIn);
  // No frame can come until ResumeFrames: every waiter for a frame, and the
  // streaming thread waiting for room in EVERY mode, return at once.
  void EndFrames();
  void ResumeFrames();
  // Sets the frame event for a frame or an end of frames (see m_frameEvent).
  void SignalFrameEvent();
  // `input` is the type the latest frame was captured with.
  void RecordCapturedType(const SharedMediaType& input);
  // Every count of the record begins again, for a start from stopped.
  void RestartCounts();

  // Written by application threads, read by negotiation and streaming without a
  // lock: each is a single value that depends on no other.
  std::atomic<int32_t> m_captureFormat;
  std::atomic<int32_t> m_inputSubtypeIndex;
  // Raised by a change of the input type and of the capture buffer's address or
  // size, always after the change; read and cleared in one exchange.
  std::atomic<int32_t> m_formatChanged;
  // The application's matrix and range, one word (matrix | range << 8) so that a
  // frame reads both as one setting.
  std::atomic<uint32_t> m_colorimetry;
  CaptureBuffer m_captureBuffer;
  // The queue's mode, set with it while stopped, read by quality messages from
  // downstream threads while the graph runs.
  std::atomic<bool> m_everyFrame{false};
  // What conversions and both pins read as the input type, on any thread.
  MediaTypeSnapshot m_inputType;
  // The type of the latest frame captured, for a reconnection to compare its
  // type with; written by the streaming thread, read while the filter is stopped.
  MediaTypeSnapshot m_capturedType;
  const MediaTypeCopy* m_capturedTypeSeen = nullptr;  // the streaming thread's own
  // Published by the streaming thread after each frame captured.
  FrameSignal m_frameSignal;
  // Set with each publication and each end of frames (auto-reset), once an
  // application has it: until then nobody can wait on it, and a frame or an end
  // only leaves the note `owed`, which the first GetFrameEvent settles.
  HANDLE m_frameEvent;
  std::atomic<bool> m_frameEventGiven{false};
  std::atomic<bool> m_frameEventOwed{false};
  CStreamClock m_streamClock;
  // The streaming thread's own: what Receive noted of the sample in hand, and the
  // counts of the samples so far, reset only while stopped.
  SampleArrival m_arrival;
  FrameCounts m_arrivalCounts;
  uint32_t m_cpuFeatures;    // fixed at construction
  uint32_t m_cpuExtensions;  // likewise
  std::function<void()> m_afterStopEndsWaits;
  std::function<void()> m_beforeFrameEventNote;
};
