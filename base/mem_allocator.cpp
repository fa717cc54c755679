#include "mem_allocator.h"

#include <new>

#include <vfwmsgs.h>

namespace {

HRESULT ToResult(PoolAnswer answer)
{
    switch (answer) {
    case PoolAnswer::kOk:
        return S_OK;
    case PoolAnswer::kInvalid:
        return E_INVALIDARG;
    case PoolAnswer::kBadAlign:
        return VFW_E_BADALIGN;
    case PoolAnswer::kCommitted:
        return VFW_E_ALREADY_COMMITTED;
    case PoolAnswer::kOutstanding:
        return VFW_E_BUFFERS_OUTSTANDING;
    case PoolAnswer::kSizeNotSet:
        return VFW_E_SIZENOTSET;
    case PoolAnswer::kNotCommitted:
        return VFW_E_NOT_COMMITTED;
    case PoolAnswer::kTimedOut:
        return VFW_E_TIMEOUT;
    case PoolAnswer::kOutOfMemory:
        return E_OUTOFMEMORY;
    }
    return E_UNEXPECTED;
}

}  // namespace

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) {
        return E_POINTER;
    }
    CMemAllocator* const pAllocator = new (std::nothrow) CMemAllocator();
    *ppAllocator = pAllocator;
    if (pAllocator == nullptr) {
        return E_OUTOFMEMORY;
    }
    pAllocator->NonDelegatingAddRef();
    return S_OK;
}

CMemAllocator::CMemAllocator() : CUnknown(L"memory allocator", nullptr) {}

CMemAllocator::~CMemAllocator() = default;

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMemAllocator)) {
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                          ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr) {
        return E_POINTER;
    }
    PoolLayout request;
    request.buffers = pRequest->cBuffers;
    request.bufferBytes = pRequest->cbBuffer;
    request.align = pRequest->cbAlign;
    request.prefix = pRequest->cbPrefix;
    PoolLayout granted;
    CAutoLock lock(&m_csLayout);
    const HRESULT hr = ToResult(m_pool.SetLayout(request, &granted));
    if (FAILED(hr)) {
        return hr;
    }
    pActual->cBuffers = granted.buffers;
    pActual->cbBuffer = granted.bufferBytes;
    pActual->cbAlign = granted.align;
    pActual->cbPrefix = granted.prefix;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (pProps == nullptr) {
        return E_POINTER;
    }
    const PoolLayout layout = m_pool.Layout();
    pProps->cBuffers = layout.buffers;
    pProps->cbBuffer = layout.bufferBytes;
    pProps->cbAlign = layout.align;
    pProps->cbPrefix = layout.prefix;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit()
{
    CAutoLock lock(&m_csLayout);
    const long count = m_pool.Layout().buffers;
    if (count > 0 && m_samples.size() != static_cast<size_t>(count)) {
        const HRESULT hr = MakeSamples(static_cast<size_t>(count));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return ToResult(m_pool.Commit());
}

STDMETHODIMP CMemAllocator::Decommit()
{
    m_pool.Decommit();
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                      DWORD dwFlags)
{
    if (ppBuffer == nullptr) {
        return E_POINTER;
    }
    *ppBuffer = nullptr;
    size_t slot = 0;
    BYTE* pBuffer = nullptr;
    int32_t cbBuffer = 0;
    const HRESULT hr =
        ToResult(m_pool.Take((dwFlags & AM_GBF_NOWAIT) == 0, &slot, &pBuffer, &cbBuffer));
    if (FAILED(hr)) {
        return hr;
    }
    // Every sample out holds the allocator, so that it outlives the last one.
    NonDelegatingAddRef();
    CMediaSample* const pSample = m_samples[slot].get();
    pSample->Prepare(pBuffer, cbBuffer);
    *ppBuffer = pSample;
    return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr) {
        return E_POINTER;
    }
    // Only a sample of ours goes back, and only once.
    for (const std::unique_ptr<CMediaSample>& pSample : m_samples) {
        if (static_cast<IMediaSample*>(pSample.get()) == pBuffer) {
            if (!m_pool.Give(pSample->Slot())) {
                return E_UNEXPECTED;
            }
            NonDelegatingRelease();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CMemAllocator::MakeSamples(size_t count)
{
    try {
        std::vector<std::unique_ptr<CMediaSample>> samples;
        samples.reserve(count);
        for (size_t slot = 0; slot < count; ++slot) {
            samples.push_back(std::make_unique<CMediaSample>(this, slot));
        }
        m_samples.swap(samples);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
