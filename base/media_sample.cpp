#include "media_sample.h"

#include <cstddef>
#include <cstring>

#include <vfwmsgs.h>

#include "media_type.h"
#include "mem_allocator.h"

namespace {

// Media times have no flag of the sample properties' own; this one is outside
// every AM_SAMPLE_* flag and never reported through them.
constexpr DWORD kMediaTimeValid = 0x80000000;

// What SetProperties may change: everything before the buffer's own fields.
constexpr DWORD kSettableBytes = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
constexpr DWORD kTypeEnd = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(AM_MEDIA_TYPE*);
constexpr DWORD kStreamIdEnd = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) + sizeof(DWORD);
constexpr DWORD kLeastSettable = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);

}  // namespace

CMediaSample::CMediaSample(CMemAllocator* pAllocator, size_t slot)
    : m_pAllocator(pAllocator),
      m_slot(slot),
      m_cRef(0),
      m_pBuffer(nullptr),
      m_cbBuffer(0),
      m_lActual(0),
      m_dwFlags(0),
      m_dwTypeSpecificFlags(0),
      m_dwStreamId(AM_STREAM_MEDIA),
      m_tStart(0),
      m_tStop(0),
      m_llMediaStart(0),
      m_llMediaStop(0),
      m_pMediaType(nullptr)
{
}

CMediaSample::~CMediaSample() { ClearType(); }

// The length stays as the last holder set it, as the platform's samples keep
// it, within the buffer: a new sample starts full.
void CMediaSample::Prepare(BYTE* pBuffer, long cbBuffer)
{
    if (m_pBuffer == nullptr || m_lActual > cbBuffer) {
        m_lActual = cbBuffer;
    }
    m_pBuffer = pBuffer;
    m_cbBuffer = cbBuffer;
    m_cRef = 1;
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) ||
        IsEqualIID(riid, IID_IMediaSample2)) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count != 0) {
        return static_cast<ULONG>(count);
    }
    // The next holder starts with no flags, times or type of this one's.
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    ClearType();
    // May free the allocator, and this sample with it: nothing of it is touched after.
    m_pAllocator->ReleaseBuffer(this);
    return 0;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (ppBuffer == nullptr) {
        return E_POINTER;
    }
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr) {
        return E_POINTER;
    }
    if ((m_dwFlags & AM_SAMPLE_TIMEVALID) == 0) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *pTimeStart = m_tStart;
    if ((m_dwFlags & AM_SAMPLE_STOPVALID) == 0) {
        *pTimeEnd = m_tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_tStop;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_tStart = *pTimeStart;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_STOPVALID);
    } else {
        m_tStop = *pTimeEnd;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return (m_dwFlags & AM_SAMPLE_PREROLL) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    SetFlag(AM_SAMPLE_PREROLL, bIsPreroll);
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(long lLen)
{
    if (lLen < 0 || lLen > m_cbBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_lActual = lLen;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (ppMediaType == nullptr) {
        return E_POINTER;
    }
    *ppMediaType = nullptr;
    if (m_pMediaType == nullptr) {
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    if (pMediaType == nullptr) {
        ClearType();
        return S_OK;
    }
    AM_MEDIA_TYPE* const pCopy = CreateMediaType(pMediaType);
    if (pCopy == nullptr) {
        return E_OUTOFMEMORY;
    }
    ClearType();
    m_pMediaType = pCopy;
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr) {
        return E_POINTER;
    }
    if ((m_dwFlags & kMediaTimeValid) == 0) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *pTimeStart = m_llMediaStart;
    *pTimeEnd = m_llMediaStop;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~kMediaTimeValid;
        return S_OK;
    }
    if (pTimeEnd == nullptr) {
        return E_POINTER;
    }
    m_llMediaStart = *pTimeStart;
    m_llMediaStop = *pTimeEnd;
    m_dwFlags |= kMediaTimeValid;
    return S_OK;
}

// As many bytes of the properties as asked for, the type only while it is new.
STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (cbProperties == 0) {
        return S_OK;
    }
    if (pbProperties == nullptr) {
        return E_POINTER;
    }
    AM_SAMPLE2_PROPERTIES props = {};
    props.cbData = cbProperties < sizeof(props) ? cbProperties : sizeof(props);
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    props.dwSampleFlags = m_dwFlags & ~kMediaTimeValid;
    props.lActual = m_lActual;
    props.tStart = m_tStart;
    props.tStop = m_tStop;
    props.dwStreamId = m_dwStreamId;
    props.pMediaType = m_pMediaType;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(pbProperties, &props, props.cbData);
    return S_OK;
}

// Every check runs before anything changes, so a refused call leaves the sample
// as it was.
STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (pbProperties == nullptr) {
        return E_POINTER;
    }
    if (cbProperties < kLeastSettable) {
        return E_INVALIDARG;
    }
    AM_SAMPLE2_PROPERTIES props = {};
    std::memcpy(&props, pbProperties,
                cbProperties < kSettableBytes ? cbProperties : kSettableBytes);
    if (props.cbData < cbProperties) {
        cbProperties = props.cbData;
    }
    if (cbProperties < kLeastSettable || cbProperties > sizeof(props)) {
        return E_INVALIDARG;
    }
    if (props.lActual < 0 || props.lActual > m_cbBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    AM_MEDIA_TYPE* pNewType = nullptr;
    if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0) {
        if (cbProperties < kTypeEnd) {
            return E_INVALIDARG;
        }
        if (props.pMediaType == nullptr) {
            return E_POINTER;
        }
        pNewType = CreateMediaType(props.pMediaType);
        if (pNewType == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    if (cbProperties >= kStreamIdEnd) {
        m_dwStreamId = props.dwStreamId;
    }
    ClearType();
    m_pMediaType = pNewType;
    m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    m_dwFlags = (m_dwFlags & kMediaTimeValid) | props.dwSampleFlags;
    m_lActual = props.lActual;
    m_tStart = props.tStart;
    m_tStop = props.tStop;
    return S_OK;
}

void CMediaSample::SetFlag(DWORD flag, BOOL set)
{
    if (set) {
        m_dwFlags |= flag;
    } else {
        m_dwFlags &= ~flag;
    }
}

void CMediaSample::ClearType()
{
    if (m_pMediaType != nullptr) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED);
}
