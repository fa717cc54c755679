#include "crit_sec.h"

CCritSec::CCritSec() { InitializeCriticalSection(&m_CritSec); }

CCritSec::~CCritSec() { DeleteCriticalSection(&m_CritSec); }

void CCritSec::Lock() { EnterCriticalSection(&m_CritSec); }

void CCritSec::Unlock() { LeaveCriticalSection(&m_CritSec); }

CAutoLock::CAutoLock(CCritSec* pLock) : m_pLock(pLock) { m_pLock->Lock(); }

CAutoLock::~CAutoLock() { m_pLock->Unlock(); }
