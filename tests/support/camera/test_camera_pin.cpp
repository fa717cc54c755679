/*
 * Offers the entries of kCameraModes as media types, connects with one of them and streams
 * numbered pictures from a thread. SetFormat narrows the offer to one mode, which CheckMediaType
 * and GetMediaType then enforce; SetMediaType builds the picture of the mode that connects. Active
 * starts the thread with that picture, Run and Halt switch delivery on and off, and Inactive ends
 * the thread. Run, Halt and Inactive reach the thread through m_schedule: they change it under
 * m_stateLock, then signal m_wake, and the thread takes a fresh copy.
 */
#include "test_camera_pin.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "camera_subtypes.h"
#include "test_camera_filter.h"

using Microsoft::WRL::ComPtr;

namespace {

// Buffers in flight: the downstream filter may hold a few while the camera fills the next.
constexpr long kBufferCount = 4;

// MakeModeType passes on the address of the result, so every case has to return a GUID that
// outlives the call, not a temporary.
const GUID& ModeSubtype(const CameraMode& mode) {
  switch (mode.layout) {
    case CameraLayout::kYuy2: return MEDIASUBTYPE_YUY2;
    case CameraLayout::kRgb24: return MEDIASUBTYPE_RGB24;
    case CameraLayout::kYv12: return MEDIASUBTYPE_YV12;
    case CameraLayout::kNv12: return MEDIASUBTYPE_NV12;
    case CameraLayout::kHdyc: return kCameraSubtypeHdyc;
    case CameraLayout::kY800: return kCameraSubtypeY800;
  }
  return GUID_NULL;
}

DWORD ModeCompression(const CameraMode& mode) {
  switch (mode.layout) {
    case CameraLayout::kYuy2: return MAKEFOURCC('Y', 'U', 'Y', '2');
    case CameraLayout::kRgb24: return BI_RGB;
    case CameraLayout::kYv12: return MAKEFOURCC('Y', 'V', '1', '2');
    case CameraLayout::kNv12: return MAKEFOURCC('N', 'V', '1', '2');
    case CameraLayout::kHdyc: return MAKEFOURCC('H', 'D', 'Y', 'C');
    case CameraLayout::kY800: return MAKEFOURCC('Y', '8', '0', '0');
  }
  return BI_RGB;
}

// Bytes per frame times 8 bits times frames per second, the period being in 100 ns units: 1000
// bytes every 400000 units give 200000 bits per second. The product needs 64 bits, since from 54
// bytes on it no longer fits in 32.
DWORD ModeBitRate(const CameraMode& mode) {
  return static_cast<DWORD>(static_cast<uint64_t>(CameraFrameBytes(mode)) * 8 * 10000000 / kCameraFramePeriod);
}

HRESULT MakeModeType(const CameraMode& mode, CMediaType* type) {
  type->InitMediaType();
  VIDEOINFOHEADER* format = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!format) return E_OUTOFMEMORY;
  // Zeroed source and target rectangles are empty, which stands for the whole picture.
  ZeroMemory(format, sizeof(*format));
  format->dwBitRate = ModeBitRate(mode);
  format->AvgTimePerFrame = kCameraFramePeriod;
  BITMAPINFOHEADER& bmi = format->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = mode.width;
  bmi.biHeight = mode.height;
  bmi.biPlanes = 1;
  bmi.biBitCount = mode.bitCount;
  bmi.biCompression = ModeCompression(mode);
  bmi.biSizeImage = CameraFrameBytes(mode);
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&ModeSubtype(mode));
  type->SetFormatType(&FORMAT_VideoInfo);
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = bmi.biSizeImage;
  return S_OK;
}

// The mode `type` describes, or -1. Only the picture's size and layout tell;
// rates and rectangles are the camera's own.
int FindMode(const AM_MEDIA_TYPE& type) {
  // The size and pointer of the format block are checked before the cast below reads a
  // VIDEOINFOHEADER out of it.
  if (!IsEqualGUID(type.majortype, MEDIATYPE_Video) || !IsEqualGUID(type.formattype, FORMAT_VideoInfo) ||
      type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat) {
    return -1;
  }
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  for (int i = 0; i < kCameraModeCount; ++i) {
    const CameraMode& mode = kCameraModes[i];
    if (IsEqualGUID(type.subtype, ModeSubtype(mode)) && bmi.biWidth == mode.width && bmi.biHeight == mode.height &&
        bmi.biBitCount == mode.bitCount) {
      return i;
    }
  }
  return -1;
}

}  // namespace

CTestCameraPin::CTestCameraPin(CTestCameraFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"test camera pin", pFilter, pLock, phr, L"Capture"),
      m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_advise(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // An error the base class already left in *phr is kept.
  if ((!m_wake || !m_advise) && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

// A filter released while active still gets its thread back.
CTestCameraPin::~CTestCameraPin() {
  {
    CAutoLock lock(&m_stateLock);
    m_schedule.exit = true;
  }
  Wake();
  // The thread waits on both events, so it has to be gone before their handles are closed;
  // destroying a std::thread that is still joinable would end the process.
  if (m_thread.joinable()) m_thread.join();
  if (m_wake) CloseHandle(m_wake);
  if (m_advise) CloseHandle(m_advise);
}

// The cast holds because the constructor takes nothing but a CTestCameraFilter.
CTestCameraFilter* CTestCameraPin::Filter() const { return static_cast<CTestCameraFilter*>(m_pFilter); }

STDMETHODIMP CTestCameraPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTestCameraPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  const int mode = FindMode(*pmt);
  // Once SetFormat has chosen a mode the other modes are refused, so SetFormat must change
  // m_chosenMode before it reconnects.
  if (mode < 0 || (m_chosenMode >= 0 && mode != m_chosenMode)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CTestCameraPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // With a mode chosen, position 0 gives that mode and position 1 already ends the list; otherwise
  // the positions are the indices of kCameraModes.
  const int offered = m_chosenMode >= 0 ? 1 : kCameraModeCount;
  if (iPosition >= offered) return VFW_S_NO_MORE_ITEMS;
  if (!pMediaType) return E_POINTER;
  return MakeModeType(kCameraModes[m_chosenMode >= 0 ? m_chosenMode : iPosition], pMediaType);
}

HRESULT CTestCameraPin::SetMediaType(const CMediaType* pmt) {
  const int mode = FindMode(*pmt);
  if (mode < 0) return VFW_E_TYPE_NOT_ACCEPTED;
  std::shared_ptr<const CameraPicture> picture;
  try {
    // Built before the base class takes the type, so that running out of memory leaves the pin's
    // type, mode and picture as they were.
    picture = std::make_shared<const CameraPicture>(kCameraModes[mode]);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  m_connectedMode = mode;
  m_picture = std::move(picture);
  return S_OK;
}

HRESULT CTestCameraPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (!pAlloc || !pProps) return E_POINTER;
  // A larger request from downstream wins: 2 buffers become 4, but 6 stay 6.
  pProps->cBuffers = std::max(kBufferCount, pProps->cBuffers);
  pProps->cbBuffer = static_cast<long>(CameraFrameBytes(kCameraModes[m_connectedMode]));
  // A downstream pin without requirements leaves the alignment at 0, which is raised to 1, no
  // alignment at all.
  pProps->cbAlign = std::max(1L, pProps->cbAlign);
  pProps->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual = {};
  const HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked; buffers too small for a frame
  // fail the connection here and not at the first frame.
  return actual.cbBuffer >= pProps->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CTestCameraPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (m_allocatorChoice == CameraAllocator::kNegotiated) return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
  if (!pPin || !ppAlloc) return E_POINTER;
  // The argument goes in and out: an allocator left from before is released, and on failure the
  // caller gets null back, not a released pointer.
  if (*ppAlloc) (*ppAlloc)->Release();
  *ppAlloc = nullptr;
  HRESULT hr = m_allocatorChoice == CameraAllocator::kDownstream ? pPin->GetAllocator(ppAlloc) : InitAllocator(ppAlloc);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES props = {};
  // The result is ignored because a pin may not implement this; the properties then stay zero and
  // DecideBufferSize fills them in.
  pPin->GetAllocatorRequirements(&props);
  hr = DecideBufferSize(*ppAlloc, &props);
  if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
  if (FAILED(hr)) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CTestCameraPin::Active() {
  const HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  {
    CAutoLock lock(&m_stateLock);
    // Clears the exit flag of the previous Inactive, which would end the new thread at once, and
    // puts the generation back to 0, where Stream starts counting.
    m_schedule = Schedule{};
  }
  // Drops a signal left over from the last thread.
  ResetEvent(m_wake);
  try {
    // The thread gets its own reference to the picture, so a later SetMediaType cannot free it
    // while frames are being drawn.
    m_thread = std::thread(&CTestCameraPin::Stream, this, m_picture);
  } catch (const std::system_error&) {
    // Decommits the allocator that the base class committed above, as the pin does not become
    // active.
    CBaseOutputPin::Inactive();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The allocator is decommitted before the thread is joined: a thread waiting for
// a free buffer gets an error and leaves.
HRESULT CTestCameraPin::Inactive() {
  {
    CAutoLock lock(&m_stateLock);
    m_schedule.exit = true;
  }
  Wake();
  const HRESULT hr = CBaseOutputPin::Inactive();
  if (m_thread.joinable()) m_thread.join();
  CAutoLock lock(&m_stateLock);
  // The thread's copies of the schedule went with it, so a stopped pin no longer keeps the clock
  // alive.
  m_schedule.clock.Reset();
  return hr;
}

HRESULT CTestCameraPin::Run(REFERENCE_TIME tStart) {
  ComPtr<IReferenceClock> clock;
  // Attach takes over the reference that ClockAddRef added; a plain assignment would add a second
  // one and leak the first.
  clock.Attach(Filter()->ClockAddRef());
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  {
    CAutoLock lock(&m_stateLock);
    m_schedule.running = true;
    // The new generation makes Stream look up its place again, even if it never noticed the halt
    // between two runs.
    ++m_schedule.generation;
    m_schedule.start = tStart;
    m_schedule.clock = clock;
    m_schedule.wallStart = now;
  }
  Wake();
  return CBaseOutputPin::Run(tStart);
}

void CTestCameraPin::Halt() {
  {
    CAutoLock lock(&m_stateLock);
    // The thread stays alive and sleeps on m_wake until the next Run or Inactive.
    m_schedule.running = false;
  }
  Wake();
}

void CTestCameraPin::Wake() { SetEvent(m_wake); }

CTestCameraPin::Schedule CTestCameraPin::ReadSchedule() {
  CAutoLock lock(&m_stateLock);
  // The copy holds its own reference to the clock, so the clock survives a wait even if Run
  // replaces it meanwhile.
  return m_schedule;
}

REFERENCE_TIME CTestCameraPin::StreamTime(const Schedule& schedule) {
  if (schedule.clock) {
    REFERENCE_TIME now = 0;
    schedule.clock->GetTime(&now);
    // Negative while the start of the run still lies ahead. A clock at 5000000 and a start of
    // 2000000 give 3000000, or 0.3 s.
    return now - schedule.start;
  }
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  // Calculated in double because the tick count times 1e7 would overflow 64 bits after about a day
  // at 10 MHz.
  return static_cast<REFERENCE_TIME>(static_cast<double>(now.QuadPart - schedule.wallStart.QuadPart) * 1e7 /
                                     static_cast<double>(frequency.QuadPart));
}

bool CTestCameraPin::WaitUntil(const Schedule& schedule, REFERENCE_TIME due) {
  if (schedule.clock) {
    // Clears advice that fired just as an earlier wait was ended by m_wake; it would let this wait
    // return too early.
    ResetEvent(m_advise);
    DWORD_PTR cookie = 0;
    if (SUCCEEDED(schedule.clock->AdviseTime(schedule.start, due, reinterpret_cast<HEVENT>(m_advise), &cookie))) {
      const HANDLE events[] = {m_wake, m_advise};
      // m_wake comes first in the array, so a changed schedule wins when both events are
      // signalled. The advice is then still pending and has to be cancelled.
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) return true;
      schedule.clock->Unadvise(cookie);
      return false;
    }
  }
  // Reached without a clock, or when the clock refuses the advice; StreamTime picks the matching
  // time source either way.
  for (;;) {
    const REFERENCE_TIME left = due - StreamTime(schedule);
    if (left <= 0) return true;
    // Rounded up to whole milliseconds: 15000 units wait 2 ms. Rounded down, the last fraction
    // would be a timeout of 0 and the loop would spin.
    if (WaitForSingleObject(m_wake, static_cast<DWORD>((left + 9999) / 10000)) == WAIT_OBJECT_0) return false;
  }
}

// The frame of each period is numbered by its period since the run started:
// its stamps, its media times and the number in its picture all say the same.
void CTestCameraPin::Stream(std::shared_ptr<const CameraPicture> picture) {
  LONGLONG slot = 0;
  unsigned generation = 0;
  bool discontinuity = true;
  for (;;) {
    const Schedule schedule = ReadSchedule();
    if (schedule.exit) return;
    if (!schedule.running) {
      WaitForSingleObject(m_wake, INFINITE);
      continue;
    }
    // Run counts up from 0 before it wakes the thread, so the first run also enters here.
    if (schedule.generation != generation) {
      // A run after a pause goes on where the stream time is now.
      generation = schedule.generation;
      discontinuity = true;
      const REFERENCE_TIME now = StreamTime(schedule);
      // Moves on to the current period: with a period of 400000, a time of 1300000 gives slot 3.
      // The maximum keeps numbers already used from coming again, and a time before the start
      // leaves the slot alone.
      if (now > 0) slot = std::max(slot, now / kCameraFramePeriod);
    }
    const REFERENCE_TIME due = slot * kCameraFramePeriod;
    // The schedule changed during the wait: it is read again, and the slot stays due.
    if (!WaitUntil(schedule, due)) continue;
    const REFERENCE_TIME now = StreamTime(schedule);
    // Less than a period late, the frame still goes out under its own number. With a period of
    // 400000, slot 3 is due at 1200000; reached at 2100000 it becomes slot 5, and 3 and 4 are
    // dropped.
    if (now >= due + kCameraFramePeriod) {
      slot = now / kCameraFramePeriod;
      discontinuity = true;
    }
    // Any result but S_OK means this frame was lost, so the next one carries the mark. The slot
    // advances either way.
    discontinuity = DeliverFrame(*picture, slot, discontinuity) != S_OK;
    ++slot;
  }
}

HRESULT CTestCameraPin::DeliverFrame(const CameraPicture& picture, LONGLONG slot, bool discontinuity) {
  LARGE_INTEGER begun;
  QueryPerformanceCounter(&begun);
  IMediaSample* sample = nullptr;
  // Blocks until a buffer is free. After Inactive has decommitted the allocator it fails instead,
  // and Stream finds the exit flag on its next turn.
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  const long bytes = static_cast<long>(CameraFrameBytes(picture.Mode()));
  BYTE* data = nullptr;
  hr = sample->GetPointer(&data);
  // Draw writes a whole frame without knowing the size of the buffer, so a short buffer has to be
  // caught first.
  if (SUCCEEDED(hr) && sample->GetSize() < bytes) hr = VFW_E_BUFFER_OVERFLOW;
  if (SUCCEEDED(hr)) {
    picture.Draw(static_cast<uint32_t>(slot), data);
    hr = sample->SetActualDataLength(bytes);
  }
  REFERENCE_TIME start = slot * kCameraFramePeriod;
  REFERENCE_TIME stop = start + kCameraFramePeriod;
  LONGLONG mediaStart = slot;
  LONGLONG mediaStop = slot + 1;
  if (SUCCEEDED(hr)) hr = sample->SetTime(&start, &stop);
  if (SUCCEEDED(hr)) hr = sample->SetMediaTime(&mediaStart, &mediaStop);
  if (SUCCEEDED(hr)) hr = sample->SetSyncPoint(TRUE);
  if (SUCCEEDED(hr)) hr = sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  if (SUCCEEDED(hr)) hr = Deliver(sample);
  // Every path that got a sample comes through here; one not released would be missing from the
  // few the allocator has.
  sample->Release();
  LARGE_INTEGER delivered;
  QueryPerformanceCounter(&delivered);
  // Failed and refused frames stay out of both totals, so that dividing one by the other gives the
  // mean time of a delivered frame.
  if (hr == S_OK) {
    m_deliveryTicks += delivered.QuadPart - begun.QuadPart;
    ++m_deliveries;
  }
  return hr;
}

STDMETHODIMP CTestCameraPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CTestCameraPin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData, DWORD cbPropData,
                                 DWORD* pcbReturned) {
  if (!IsEqualGUID(guidPropSet, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
  if (dwPropID != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!pPropData && !pcbReturned) return E_POINTER;
  // The size is reported even when the buffer turns out too small, so the caller learns what to
  // allocate.
  if (pcbReturned) *pcbReturned = sizeof(GUID);
  if (!pPropData) return S_OK;  // only the size was asked for
  if (cbPropData < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(pPropData) = PIN_CATEGORY_CAPTURE;
  return S_OK;
}

STDMETHODIMP CTestCameraPin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) {
  if (!IsEqualGUID(guidPropSet, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
  if (dwPropID != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (pTypeSupport) *pTypeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

// A connected pin is connected again with the new type, through the graph, as
// capture filters do; the downstream pin is asked first, and a refusal keeps the
// connection and the format as they were.
STDMETHODIMP CTestCameraPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  const int mode = FindMode(*pmt);
  if (mode < 0) return VFW_E_INVALIDMEDIATYPE;
  ComPtr<IPin> peer;
  IFilterGraph* graph = nullptr;
  int previous = -1;
  {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    previous = m_chosenMode;
    m_chosenMode = mode;
    // Without a connection the choice is merely remembered for the next one; a connection that
    // already has this mode needs no change.
    if (!IsConnected() || m_connectedMode == mode) return S_OK;
    // Holds a reference of its own, because disconnecting releases the one in m_Connected and the
    // peer is needed again afterwards.
    peer = m_Connected;
    graph = Filter()->Graph();
  }
  CMediaType type;
  HRESULT hr = MakeModeType(kCameraModes[mode], &type);
  if (SUCCEEDED(hr) && (!graph || peer->QueryAccept(&type) != S_OK)) hr = VFW_E_INVALIDMEDIATYPE;
  if (SUCCEEDED(hr)) {
    // Saved now because SetMediaType overwrites m_connectedMode during the new connection.
    const int connected = m_connectedMode;
    // The graph's Disconnect breaks one side only, so each of the two pins needs its own call.
    graph->Disconnect(peer.Get());
    graph->Disconnect(this);
    hr = graph->ConnectDirect(this, peer.Get(), &type);
    if (FAILED(hr)) {
      // CheckMediaType would refuse the old type while the new mode is still the chosen one.
      m_chosenMode = connected;
      CMediaType old;
      if (SUCCEEDED(MakeModeType(kCameraModes[connected], &old))) graph->ConnectDirect(this, peer.Get(), &old);
    }
  }
  if (FAILED(hr)) {
    CAutoLock lock(m_pLock);
    // Undoes the choice after any failure. Connected in mode 2 with no mode chosen, a failed
    // reconnection to mode 5 takes m_chosenMode from -1 to 5, then 2, and back to -1.
    m_chosenMode = previous;
  }
  return hr;
}

STDMETHODIMP CTestCameraPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  CMediaType type;
  if (IsConnected()) {
    type = m_mt;
  } else {
    // Before a connection this is the chosen mode, or the first one when none is chosen.
    const HRESULT hr = MakeModeType(kCameraModes[m_chosenMode >= 0 ? m_chosenMode : 0], &type);
    if (FAILED(hr)) return hr;
  }
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// Counts all modes even after SetFormat chose one, so the caller can still list the others and
// switch.
STDMETHODIMP CTestCameraPin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (!piCount || !piSize) return E_POINTER;
  *piCount = kCameraModeCount;
  *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP CTestCameraPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (iIndex < 0) return E_INVALIDARG;
  // S_FALSE, not an error, tells a caller that counts upwards that the list has ended.
  if (iIndex >= kCameraModeCount) return S_FALSE;
  if (!ppmt || !pSCC) return E_POINTER;
  const CameraMode& mode = kCameraModes[iIndex];
  CMediaType type;
  HRESULT hr = MakeModeType(mode, &type);
  if (FAILED(hr)) return hr;
  *ppmt = CreateMediaType(&type);
  if (!*ppmt) return E_OUTOFMEMORY;
  // One size, one rate: every minimum is its maximum.
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  caps.guid = FORMAT_VideoInfo;
  const SIZE size = {mode.width, mode.height};
  caps.InputSize = size;
  caps.MinCroppingSize = size;
  caps.MaxCroppingSize = size;
  caps.CropGranularityX = 1;
  caps.CropGranularityY = 1;
  caps.MinOutputSize = size;
  caps.MaxOutputSize = size;
  caps.MinFrameInterval = kCameraFramePeriod;
  caps.MaxFrameInterval = kCameraFramePeriod;
  caps.MinBitsPerSecond = static_cast<LONG>(ModeBitRate(mode));
  caps.MaxBitsPerSecond = caps.MinBitsPerSecond;
  // The caller's buffer must have the size that GetNumberOfCapabilities reports.
  CopyMemory(pSCC, &caps, sizeof(caps));
  return S_OK;
}
