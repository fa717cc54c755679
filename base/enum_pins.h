// Enumerates a filter's pins; out of sync once the filter's pins change.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "base_filter.h"
#include "unknown.h"

class CEnumPins : public IEnumPins, public CBaseObject {
public:
    // Starts at pEnum's position when cloning, else at the first pin. The
    // enumerator holds a reference on the filter and starts with one of its own.
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnum);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    BOOL AreWeOutOfSync() const;

    CBaseFilter* const m_pFilter;
    int m_Position;
    LONG m_Version;
    volatile LONG m_cRef;
};
