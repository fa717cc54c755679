// Enumerates the types a pin proposes; out of sync once the pin's list changes.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "base_pin.h"
#include "unknown.h"

class CEnumMediaTypes : public IEnumMediaTypes, public CBaseObject {
public:
    // Starts at pEnum's position when cloning, else at the first type. The
    // enumerator holds a reference on the pin and starts with one of its own.
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnum);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    BOOL AreWeOutOfSync() const;

    CBasePin* const m_pPin;
    int m_Position;
    LONG m_Version;
    volatile LONG m_cRef;
};
