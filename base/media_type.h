// AM_MEDIA_TYPE with ownership: the format block is COM task memory and the
// pUnk reference is held, both released with the object.
#pragma once

#include <windows.h>
#include <strmif.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    // Deep copies; a failed format copy leaves an empty type.
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    // Same major type, subtype, format type and format bytes.
    bool operator==(const CMediaType& type) const;
    bool operator!=(const CMediaType& type) const;

    HRESULT Set(const AM_MEDIA_TYPE& type);
    BOOL IsValid() const;
    // A type with a null major type or format type stands for a family of types
    // during connection; MatchesPartial tells whether a full type belongs to it.
    BOOL IsPartiallySpecified() const;
    BOOL MatchesPartial(const CMediaType* pPartial) const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    BYTE* AllocFormatBuffer(ULONG length);
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();

    void SetType(const GUID* pType) { majortype = *pType; }
    void SetSubtype(const GUID* pSubtype) { subtype = *pSubtype; }
    void SetFormatType(const GUID* pFormatType) { formattype = *pFormatType; }
    void SetSampleSize(ULONG size);
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
};

void FreeMediaType(AM_MEDIA_TYPE& type);
void DeleteMediaType(AM_MEDIA_TYPE* pType);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource);
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource);
