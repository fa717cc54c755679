// How the test camera is found: the class it registers and the friendly name the
// video input device category lists it under.
#pragma once

#include <windows.h>

// {5C042C90-282B-4996-A318-E081ABA91E48}
constexpr CLSID kTestCameraClsid = {0x5c042c90, 0x282b, 0x4996, {0xa3, 0x18, 0xe0, 0x81, 0xab, 0xa9, 0x1e, 0x48}};
constexpr wchar_t kTestCameraName[] = L"VelKestravindlor Test Camera";
