// What the capture buffer must hold after a frame: the capture core run on the
// frame the filter received, in a buffer of the test's own, with the plain forms
// of every routine (the filter's faster forms must give the same bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "platform_types.h"

// The whole capture buffer, as sized for `type` in `captureFormat` and written
// with `frame`; empty when the core refuses the type.
std::vector<uint8_t> ExpectedCapture(const AM_MEDIA_TYPE& type, const uint8_t* frame, uint32_t length,
                                     int32_t captureFormat);
