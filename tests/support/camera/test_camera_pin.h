// The test camera's one pin: a capture pin (IKsPropertySet says so) whose
// format is chosen through IAMStreamConfig, and whose streaming thread delivers
// a frame on every period of the graph's clock while the filter runs, or of the
// wall clock without one. Frames are stamped from the run's start; when the
// thread falls a whole period or more behind, the frames it missed are dropped
// and the next one is marked as a discontinuity, as capture hardware does.
#pragma once

#include <windows.h>

#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <thread>

#include "camera_picture.h"
#include "streams.h"

class CTestCameraFilter;

// Where the camera takes its buffers from, for the bench: the base classes'
// negotiation, the downstream pin's allocator (as capture drivers ask first),
// or a platform memory allocator of its own.
enum class CameraAllocator { kNegotiated, kDownstream, kPlatform };

class CTestCameraPin : public CBaseOutputPin, public IKsPropertySet, public IAMStreamConfig {
 public:
  CTestCameraPin(CTestCameraFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CTestCameraPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Every mode, or only the one IAMStreamConfig::SetFormat chose.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;

  // For the bench: chosen before the pin connects.
  void SetAllocatorChoice(CameraAllocator choice) { m_allocatorChoice = choice; }
  // For the bench: the streaming thread's time from GetDeliveryBuffer to the
  // return of the downstream Receive and the release of the sample, summed over
  // the frames so delivered, in performance-counter ticks.
  LONGLONG DeliveryTicks() const { return m_deliveryTicks.load(); }
  LONGLONG Deliveries() const { return m_deliveries.load(); }

  // The streaming thread lives from Active to Inactive and delivers only while
  // the filter runs.
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  // The filter left the running state.
  void Halt();

  // IKsPropertySet: the pin category, read only.
  STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                   DWORD cbPropData) override;
  STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                   DWORD cbPropData, DWORD* pcbReturned) override;
  STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

  // IAMStreamConfig
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
  STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

 private:
  // What the streaming thread reads of the filter's state, taken in one hold of
  // m_stateLock.
  struct Schedule {
    bool exit = false;
    bool running = false;
    unsigned generation = 0;  // counts the runs: a new one restarts the pace
    REFERENCE_TIME start = 0;
    Microsoft::WRL::ComPtr<IReferenceClock> clock;
    LARGE_INTEGER wallStart = {};  // without a clock
  };

  CTestCameraFilter* Filter() const;
  Schedule ReadSchedule();
  void Wake();
  void Stream(std::shared_ptr<const CameraPicture> picture);
  // The stream time now: the clock's time since the run started, or the wall
  // clock's without a clock.
  static REFERENCE_TIME StreamTime(const Schedule& schedule);
  // Until stream time `due` (true) or a change of the schedule (false).
  bool WaitUntil(const Schedule& schedule, REFERENCE_TIME due);
  HRESULT DeliverFrame(const CameraPicture& picture, LONGLONG slot, bool discontinuity);

  int m_chosenMode = -1;  // set by SetFormat; -1: any mode connects
  int m_connectedMode = 0;
  std::shared_ptr<const CameraPicture> m_picture;  // for the connected mode

  CCritSec m_stateLock;  // never the filter lock: Stop holds that while it waits for the thread
  Schedule m_schedule;
  HANDLE m_wake;    // auto-reset: the schedule changed
  HANDLE m_advise;  // auto-reset: the clock's advice
  std::thread m_thread;
  CameraAllocator m_allocatorChoice = CameraAllocator::kNegotiated;
  std::atomic<LONGLONG> m_deliveryTicks{0};
  std::atomic<LONGLONG> m_deliveries{0};
};
