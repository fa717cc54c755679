// A sample of our allocator: one of its buffers with the properties that travel
// with it. The allocator owns it; when its last reference goes, it forgets what
// its holder set (flags, type, stream) and goes back to the allocator.
#pragma once

#include <windows.h>
#include <strmif.h>

class CMemAllocator;

class CMediaSample : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator* pAllocator, size_t slot);
    ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    size_t Slot() const { return m_slot; }
    // Handed out by the allocator: one reference, the buffer it now stands for.
    void Prepare(BYTE* pBuffer, long cbBuffer);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(long) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(long lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // IMediaSample2
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    void SetFlag(DWORD flag, BOOL set);
    void ClearType();

    CMemAllocator* const m_pAllocator;
    const size_t m_slot;
    volatile LONG m_cRef;
    BYTE* m_pBuffer;
    long m_cbBuffer;
    long m_lActual;
    DWORD m_dwFlags;  // AM_SAMPLE_* and kMediaTimeValid
    DWORD m_dwTypeSpecificFlags;
    DWORD m_dwStreamId;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    LONGLONG m_llMediaStart;
    LONGLONG m_llMediaStop;
    AM_MEDIA_TYPE* m_pMediaType;
};
