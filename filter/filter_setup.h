// The filter's registration record: what the filter mapper stores about it.
#pragma once

#include "streams.h"

extern const AMOVIESETUP_PIN kPinSetup[2];
extern const AMOVIESETUP_FILTER kFilterSetup;
