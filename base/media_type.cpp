#include "media_type.h"

#include <cstring>

namespace {

void SetEmpty(AM_MEDIA_TYPE& type)
{
    std::memset(&type, 0, sizeof(type));
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = 1;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() { SetEmpty(*this); }

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE()
{
    SetEmpty(*this);
    Set(type);
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type))
{
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

bool CMediaType::operator==(const CMediaType& type) const
{
    if (!IsEqualGUID(majortype, type.majortype) || !IsEqualGUID(subtype, type.subtype) ||
        !IsEqualGUID(formattype, type.formattype) || cbFormat != type.cbFormat) {
        return false;
    }
    if (cbFormat == 0) {
        return true;
    }
    if (pbFormat == nullptr || type.pbFormat == nullptr) {
        return pbFormat == type.pbFormat;
    }
    return std::memcmp(pbFormat, type.pbFormat, cbFormat) == 0;
}

bool CMediaType::operator!=(const CMediaType& type) const { return !(*this == type); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    if (&type == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr)) {
        SetEmpty(*this);
    }
    return hr;
}

BOOL CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

BOOL CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

BOOL CMediaType::MatchesPartial(const CMediaType* pPartial) const
{
    if (!IsEqualGUID(pPartial->majortype, GUID_NULL) &&
        !IsEqualGUID(pPartial->majortype, majortype)) {
        return FALSE;
    }
    if (!IsEqualGUID(pPartial->subtype, GUID_NULL) && !IsEqualGUID(pPartial->subtype, subtype)) {
        return FALSE;
    }
    if (IsEqualGUID(pPartial->formattype, GUID_NULL)) {
        return TRUE;
    }
    if (!IsEqualGUID(pPartial->formattype, formattype) || pPartial->cbFormat != cbFormat) {
        return FALSE;
    }
    if (cbFormat == 0) {
        return TRUE;
    }
    return pbFormat != nullptr && pPartial->pbFormat != nullptr &&
           std::memcmp(pPartial->pbFormat, pbFormat, cbFormat) == 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == cbFormat && pbFormat != nullptr) {
        return pbFormat;
    }
    BYTE* const pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pNew == nullptr) {
        return nullptr;
    }
    ResetFormatBuffer();
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length)
{
    BYTE* const pDest = AllocFormatBuffer(length);
    if (pDest == nullptr) {
        return FALSE;
    }
    std::memcpy(pDest, pFormat, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    SetEmpty(*this);
}

void CMediaType::SetSampleSize(ULONG size)
{
    // A size of zero means samples of any size.
    lSampleSize = size;
    bFixedSizeSamples = size != 0 ? TRUE : FALSE;
}

void FreeMediaType(AM_MEDIA_TYPE& type)
{
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* pType)
{
    if (pType == nullptr) {
        return;
    }
    FreeMediaType(*pType);
    CoTaskMemFree(pType);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource)
{
    AM_MEDIA_TYPE* const pType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pType == nullptr) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(pType, pSource))) {
        CoTaskMemFree(pType);
        return nullptr;
    }
    return pType;
}

// pDest's old contents are overwritten, not freed: it is treated as raw memory.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource)
{
    if (pDest == nullptr || pSource == nullptr) {
        return E_POINTER;
    }
    *pDest = *pSource;
    if (pSource->cbFormat != 0 && pSource->pbFormat != nullptr) {
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (pDest->pbFormat == nullptr) {
            pDest->cbFormat = 0;
            pDest->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pDest->pbFormat, pSource->pbFormat, pSource->cbFormat);
    } else {
        // A length without a block (or a block without a length) is no format.
        pDest->pbFormat = nullptr;
        pDest->cbFormat = 0;
    }
    if (pDest->pUnk != nullptr) {
        pDest->pUnk->AddRef();
    }
    return S_OK;
}
