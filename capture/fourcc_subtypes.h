// Video subtypes named by a FOURCC that the platform's headers do not all
// declare. Each is the FOURCC in the first word of the subtypes' common base.
#pragma once

#include "platform_types.h"

extern const GUID kSubtypeI420;  // planar 4:2:0, planes Y, U, V (as IYUV)
extern const GUID kSubtypeHdyc;  // UYVY bytes, BT.709 by convention
extern const GUID kSubtypeY800;  // luma only
extern const GUID kSubtypeY8;    // the same as Y800
extern const GUID kSubtypeGrey;  // the same as Y800
