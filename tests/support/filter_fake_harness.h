// One capture filter with fake peers on both sides, for tests of its COM
// classes without a graph. Header only: the support library does not link the
// filter, the test programs that include this do.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <wrl/client.h>

#include <vector>

#include "filter_fake_allocator.h"
#include "filter_fake_pins.h"
#include "frame_capture_filter.h"
#include "graph_helpers.h"

class CFilterHarness {
 public:
  CFilterHarness() {
    HRESULT hr = S_OK;
    CUnknown* object = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
    m_filter = static_cast<CFrameCaptureFilter*>(object);
    if (!m_filter) return;
    m_filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(m_baseFilter.GetAddressOf()));
    m_filter->NonDelegatingQueryInterface(IID_IFrameCapture, reinterpret_cast<void**>(m_capture.GetAddressOf()));
  }

  // Peers let go of the filter's pins before the filter goes.
  ~CFilterHarness() {
    if (!m_filter) return;
    m_baseFilter->Stop();
    m_upstream.Disconnect();
    m_downstream.Disconnect();
    InputPin()->Disconnect();
    OutputPin()->Disconnect();
  }

  CFilterHarness(const CFilterHarness&) = delete;
  CFilterHarness& operator=(const CFilterHarness&) = delete;

  CFrameCaptureFilter* Filter() const { return m_filter; }
  IFrameCapture* Capture() const { return m_capture.Get(); }
  IBaseFilter* BaseFilter() const { return m_baseFilter.Get(); }
  CBasePin* InputPin() const { return m_filter->GetPin(0); }
  CBasePin* OutputPin() const { return m_filter->GetPin(1); }

  // The fake upstream pin offers `type`; the fake upstream allocator is
  // announced unless `announceAllocator` is false.
  HRESULT ConnectInput(const AM_MEDIA_TYPE& type, bool announceAllocator = true) {
    return m_upstream.ConnectTo(InputPin(), type, announceAllocator ? &m_upstreamAllocator : nullptr);
  }

  // The output pin chooses its own type from those it offers.
  HRESULT DisconnectInput() {
    m_upstream.Disconnect();
    return InputPin()->Disconnect();
  }
  HRESULT ConnectOutput() { return OutputPin()->Connect(&m_downstream, nullptr); }

  // The capture buffer as CopyFrame hands it out (empty without one). Test
  // frames stay far below the 1 MiB that this copies into.
  std::vector<BYTE> CopiedFrame() const {
    std::vector<BYTE> copy(kCopyLimit);
    ULONG count = 0;
    if (FAILED(m_capture->CopyFrame(copy.data(), &count))) return {};
    copy.resize(count);
    return copy;
  }
  ULONG CaptureSize() const { return static_cast<ULONG>(CopiedFrame().size()); }

  CComApartment m_apartment;
  CFakeAllocator m_upstreamAllocator;
  CFakeUpstreamPin m_upstream;
  CFakeDownstreamPin m_downstream;

 private:
  static constexpr size_t kCopyLimit = 1 << 20;
  CFrameCaptureFilter* m_filter = nullptr;
  Microsoft::WRL::ComPtr<IBaseFilter> m_baseFilter;
  Microsoft::WRL::ComPtr<IFrameCapture> m_capture;
};

#endif  // _WIN32
