// Peer pins for connecting the filter without a graph: an upstream output pin
// that proposes types, and a downstream input pin that takes whatever the filter
// offers and records what it is given. Both live on the test's stack.
#pragma once

#ifdef _WIN32

#include "streams.h"

class CFakePin : public IPin {
 public:
  explicit CFakePin(PIN_DIRECTION direction) : m_direction(direction) {}
  virtual ~CFakePin();

  IPin* m_connected = nullptr;  // held with a reference
  LONG References() const { return m_cRef; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  void Attach(IPin* pPin);

 private:
  const PIN_DIRECTION m_direction;
  volatile LONG m_cRef = 1;
};

class CFakeUpstreamPin : public CFakePin {
 public:
  CFakeUpstreamPin() : CFakePin(PINDIR_OUTPUT) {}

  // Offers `type` to the filter's input pin and, on success, announces
  // `allocator` (when not null) as upstream pins do.
  HRESULT ConnectTo(IPin* input, const AM_MEDIA_TYPE& type, IMemAllocator* allocator);
};

class CFakeDownstreamPin : public CFakePin, public IMemInputPin {
 public:
  CFakeDownstreamPin() : CFakePin(PINDIR_INPUT) {}
  ~CFakeDownstreamPin() override;

  // When set, GetAllocator offers it; otherwise the filter must use its own.
  IMemAllocator* m_offeredAllocator = nullptr;
  IMemAllocator* m_notifiedAllocator = nullptr;  // held with a reference
  CMediaType m_type;
  int m_samplesReceived = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return CFakePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CFakePin::Release(); }

  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;

  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
  STDMETHODIMP ReceiveCanBlock() override;
};

#endif  // _WIN32
