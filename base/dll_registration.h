// Self-registration of a DirectShow module: the COM server keys of every
// template and the filter mapper's entries for every setup record.
#pragma once

#include <windows.h>

// TRUE registers, FALSE removes both. The COM server keys are written before
// the filter mapper is touched and removed only after its entries are gone.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);
