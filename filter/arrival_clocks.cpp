#include "arrival_clocks.h"

int64_t PerformanceCounterTime() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  // In two parts, so that a counter of days at a high frequency does not overflow.
  constexpr int64_t kUnitsPerSecond = 10000000;
  const int64_t seconds = counter.QuadPart / frequency.QuadPart;
  const int64_t rest = counter.QuadPart % frequency.QuadPart;
  return seconds * kUnitsPerSecond + rest * kUnitsPerSecond / frequency.QuadPart;
}

CStreamClock::~CStreamClock() {
  if (m_clock) m_clock->Release();
}

void CStreamClock::SetClock(IReferenceClock* clock) {
  if (clock) clock->AddRef();
  IReferenceClock* previous = nullptr;
  {
    CAutoLock hold(&m_lock);
    previous = m_clock;
    m_clock = clock;
  }
  if (previous) previous->Release();
}

void CStreamClock::Run(REFERENCE_TIME start) {
  CAutoLock hold(&m_lock);
  m_start = start;
  m_running = true;
}

void CStreamClock::Halt() {
  CAutoLock hold(&m_lock);
  m_running = false;
}

// The clock is asked outside the lock: only the reference is taken under it.
bool CStreamClock::Now(REFERENCE_TIME* streamTime) {
  IReferenceClock* clock = nullptr;
  REFERENCE_TIME start = 0;
  {
    CAutoLock hold(&m_lock);
    if (!m_running || !m_clock) return false;
    clock = m_clock;
    clock->AddRef();
    start = m_start;
  }
  REFERENCE_TIME now = 0;
  const HRESULT hr = clock->GetTime(&now);
  clock->Release();
  if (FAILED(hr)) return false;
  *streamTime = now - start;
  return true;
}
