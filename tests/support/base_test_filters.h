// Filters of our base classes for the tests of those classes in real graphs: a
// transform that passes RGB32 frames through and answers as the test says, a
// source that pushes the frames the test chooses and a sink that records what
// reaches it. Header only: the tests that use them link the base classes.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <cstring>
#include <vector>

#include "graph_helpers.h"
#include "streams.h"
#include "video_type.h"

namespace basetest {

// {2D3B1C6E-5A4F-4E21-9C8B-7F60A1D2E3B4}
const CLSID kClsidTestTransform = {0x2d3b1c6e, 0x5a4f, 0x4e21, {0x9c, 0x8b, 0x7f, 0x60, 0xa1, 0xd2, 0xe3, 0xb4}};
const CLSID kClsidTestSource = {0x2d3b1c6f, 0x5a4f, 0x4e21, {0x9c, 0x8b, 0x7f, 0x60, 0xa1, 0xd2, 0xe3, 0xb4}};
const CLSID kClsidTestSink = {0x2d3b1c70, 0x5a4f, 0x4e21, {0x9c, 0x8b, 0x7f, 0x60, 0xa1, 0xd2, 0xe3, 0xb4}};

constexpr LONG kWidth = 4;
constexpr LONG kHeight = 2;
constexpr long kFrameBytes = kWidth * kHeight * 4;

inline CMediaType FrameType() {
  VideoType video(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32);
  return CMediaType(*video.get());
}

// Passes RGB32 frames through unchanged; the test chooses what Transform answers.
class CTestTransform : public CTransformFilter {
 public:
  explicit CTestTransform(LPUNKNOWN pUnk) : CTransformFilter(L"test transform", pUnk, kClsidTestTransform) {
    HRESULT hr = S_OK;
    m_pInput = new CTransformInputPin(L"test input", this, &hr, L"In");
    m_pOutput = new CTransformOutputPin(L"test output", this, &hr, L"Out");
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override { return *mtIn == FrameType() ? S_OK : m_refusal; }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
    if (m_acceptAnyOutput && IsEqualGUID(mtOut->majortype, MEDIATYPE_Video)) return S_OK;
    return *mtIn == *mtOut ? S_OK : m_refusal;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0) return E_INVALIDARG;
    if (!m_outputProposals.empty()) {
      if (static_cast<size_t>(iPosition) >= m_outputProposals.size()) return VFW_S_NO_MORE_ITEMS;
      *pMediaType = m_outputProposals[static_cast<size_t>(iPosition)];
      return S_OK;
    }
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) override {
    pProp->cBuffers = 2;
    pProp->cbBuffer = kFrameBytes;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAllocator->SetProperties(pProp, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= kFrameBytes ? S_OK : E_FAIL;
  }
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
    ++m_transformed;
    if (m_result != S_OK) return m_result;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(pIn->GetPointer(&source)) || FAILED(pOut->GetPointer(&target))) return E_POINTER;
    std::memcpy(target, source, kFrameBytes);
    return pOut->SetActualDataLength(kFrameBytes);
  }

  IPin* Input() { return m_pInput; }
  IPin* Output() { return m_pOutput; }
  IMemInputPin* InputMem() { return m_pInput; }
  void ChangePins() { IncrementPinVersion(); }
  void ChangeOutputTypes() { m_pOutput->IncrementTypeVersion(); }
  FILTER_STATE State() const { return m_State; }

  HRESULT m_result = S_OK;
  HRESULT m_refusal = VFW_E_TYPE_NOT_ACCEPTED;  // what the type checks answer for a type they refuse
  bool m_acceptAnyOutput = false;               // any video type on the output, not only the input's
  std::vector<CMediaType> m_outputProposals;    // what the output offers; none: the input's type
  int m_transformed = 0;
};

class CTestSource;

// Offers one RGB32 type and delivers the frames the test pushes.
class CTestSourcePin : public CBaseOutputPin {
 public:
  CTestSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
      : CBaseOutputPin(L"test source pin", pFilter, pLock, phr, L"Out") {}

  HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt == FrameType() ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = FrameType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    pProps->cBuffers = 1;
    pProps->cbBuffer = kFrameBytes;
    ALLOCATOR_PROPERTIES actual = {};
    return pAlloc->SetProperties(pProps, &actual);
  }
  STDMETHODIMP BeginFlush() override { return CBaseOutputPin::BeginFlush(); }
  STDMETHODIMP EndFlush() override { return CBaseOutputPin::EndFlush(); }
  // Quality messages from downstream end here, counted.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override {
    ++m_notifies;
    m_lastSender = pSender;
    m_lastQuality = q;
    return S_OK;
  }

  struct Frame {
    REFERENCE_TIME start, stop;
    LONGLONG mediaStart, mediaStop;
    BOOL sync, preroll, discontinuity;
    BYTE fill;
    DWORD typeSpecificFlags = 0;
    bool hasMediaTimes = true;
  };

  HRESULT Push(const Frame& frame) {
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    std::memset(data, frame.fill, kFrameBytes);
    pSample->SetActualDataLength(kFrameBytes);
    REFERENCE_TIME start = frame.start;
    REFERENCE_TIME stop = frame.stop;
    pSample->SetTime(&start, &stop);
    LONGLONG mediaStart = frame.mediaStart;
    LONGLONG mediaStop = frame.mediaStop;
    pSample->SetMediaTime(frame.hasMediaTimes ? &mediaStart : nullptr, frame.hasMediaTimes ? &mediaStop : nullptr);
    pSample->SetSyncPoint(frame.sync);
    pSample->SetPreroll(frame.preroll);
    pSample->SetDiscontinuity(frame.discontinuity);
    // Set on every sample: a recycled buffer may still hold the last ones.
    hr = SetTypeSpecificFlags(pSample, frame.typeSpecificFlags);
    if (SUCCEEDED(hr)) hr = Deliver(pSample);
    pSample->Release();
    return hr;
  }

  int m_notifies = 0;
  IBaseFilter* m_lastSender = nullptr;
  Quality m_lastQuality = {};

 private:
  static HRESULT SetTypeSpecificFlags(IMediaSample* pSample, DWORD flags) {
    ComPtr<IMediaSample2> sample2;
    HRESULT hr = pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(sample2.GetAddressOf()));
    if (FAILED(hr)) return hr;
    AM_SAMPLE2_PROPERTIES props = {};
    hr = sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    if (FAILED(hr)) return hr;
    props.dwTypeSpecificFlags = flags;
    return sample2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), reinterpret_cast<BYTE*>(&props));
  }
};

class CTestSource : public CBaseFilter {
 public:
  CTestSource() : CBaseFilter(L"test source", nullptr, &m_lock, kClsidTestSource), m_pin(this, &m_lock, &m_hr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  CTestSourcePin& Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  HRESULT m_hr = S_OK;
  CTestSourcePin m_pin;
};

// Records what reaches the end of the graph.
class CTestSinkPin : public CBaseInputPin {
 public:
  CTestSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
      : CBaseInputPin(L"test sink pin", pFilter, pLock, phr, L"In") {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    for (const SubtypeRefusal& refusal : m_subtypeRefusals) {
      if (IsEqualGUID(*pmt->Subtype(), refusal.subtype)) return refusal.code;
    }
    return IsEqualGUID(*pmt->Type(), m_acceptedMajorType) ? S_OK : m_refusal;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_proposals.size()) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_proposals[static_cast<size_t>(iPosition)];
    return S_OK;
  }
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
    if (m_offeredAllocator == nullptr) return CBaseInputPin::GetAllocator(ppAllocator);
    if (ppAllocator == nullptr) return E_POINTER;
    *ppAllocator = m_offeredAllocator;
    m_offeredAllocator->AddRef();
    return S_OK;
  }
  // A sink that offers its own allocator requires it, as a renderer drawing
  // into buffers of its own does.
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override {
    if (m_offeredAllocator != nullptr && pAllocator != m_offeredAllocator) return E_FAIL;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
  }
  STDMETHODIMP ReceiveCanBlock() override { return m_canBlock; }
  STDMETHODIMP Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    Received r = {};
    r.timeResult = pSample->GetTime(&r.start, &r.stop);
    r.mediaTimeResult = pSample->GetMediaTime(&r.mediaStart, &r.mediaStop);
    r.sync = pSample->IsSyncPoint() == S_OK;
    r.preroll = pSample->IsPreroll() == S_OK;
    r.discontinuity = pSample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    r.first = data != nullptr ? data[0] : 0;
    r.length = pSample->GetActualDataLength();
    r.typeSpecificFlags = SampleProps()->dwTypeSpecificFlags;
    r.typeChanged = (SampleProps()->dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
    AM_MEDIA_TYPE* attached = nullptr;
    r.typeResult = pSample->GetMediaType(&attached);
    if (attached != nullptr) {
      r.type = *attached;
      DeleteMediaType(attached);
    }
    m_received.push_back(r);
    return S_OK;
  }
  STDMETHODIMP EndOfStream() override {
    ++m_endOfStreams;
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override {
    ++m_beginFlushes;
    return CBaseInputPin::BeginFlush();
  }
  STDMETHODIMP EndFlush() override {
    ++m_endFlushes;
    return CBaseInputPin::EndFlush();
  }
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override {
    ++m_newSegments;
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
  }
  REFERENCE_TIME SegmentStart() const { return m_tStart; }
  REFERENCE_TIME SegmentStop() const { return m_tStop; }
  double SegmentRate() const { return m_dRate; }

  struct Received {
    HRESULT timeResult, mediaTimeResult;
    REFERENCE_TIME start, stop;
    LONGLONG mediaStart, mediaStop;
    bool sync, preroll, discontinuity;
    BYTE first;
    long length;
    DWORD typeSpecificFlags;
    bool typeChanged;  // the sample's flag, as IMediaSample2 reports it
    HRESULT typeResult;
    CMediaType type;  // the type attached to the sample, if any
  };
  std::vector<Received> m_received;
  // What the pin proposes and takes in negotiation, and how it refuses.
  std::vector<CMediaType> m_proposals;
  GUID m_acceptedMajorType = MEDIATYPE_Video;
  HRESULT m_refusal = S_FALSE;
  // Refusals of their own for some subtypes, whatever their major type.
  struct SubtypeRefusal {
    GUID subtype;
    HRESULT code;
  };
  std::vector<SubtypeRefusal> m_subtypeRefusals;
  HRESULT m_canBlock = S_OK;
  IMemAllocator* m_offeredAllocator = nullptr;  // not held: the test keeps it alive
  int m_endOfStreams = 0;
  int m_beginFlushes = 0;
  int m_endFlushes = 0;
  int m_newSegments = 0;
};

class CTestSink : public CBaseFilter {
 public:
  CTestSink() : CBaseFilter(L"test sink", nullptr, &m_lock, kClsidTestSink), m_pin(this, &m_lock, &m_hr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  CTestSinkPin& Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  HRESULT m_hr = S_OK;
  CTestSinkPin m_pin;
};

// Holds a CUnknown-based object by its first reference, as a class factory
// hands it out.
template <class T>
ComPtr<T> Hold(T* object) {
  return ComPtr<T>(object);
}

}  // namespace basetest

#endif  // _WIN32
