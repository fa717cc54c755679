// The camera's subtypes that the platform's headers do not name: each is its
// FOURCC in the first word of the subtypes' common base.
#pragma once

#include <windows.h>

inline constexpr GUID kCameraSubtypeHdyc = {
    MAKEFOURCC('H', 'D', 'Y', 'C'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID kCameraSubtypeY800 = {
    MAKEFOURCC('Y', '8', '0', '0'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
