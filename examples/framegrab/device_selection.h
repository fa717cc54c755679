// Video capture devices as the system device enumerator lists them: their
// friendly names, the one the command line chooses, and the format it is asked
// for through its capture pin's IAMStreamConfig.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <string>
#include <vector>

// The friendly names, in the enumerator's order (the order of --device N).
HRESULT ListCaptureDevices(std::vector<std::wstring>* names);

// Adds the device `choice` names to `graph`: an index from 0 or a friendly name
// (any case); null: the first. False, with a message naming the devices there
// are, when there is no such device or it cannot be opened.
bool AddCaptureDevice(IGraphBuilder* graph, const wchar_t* choice, IBaseFilter** device, std::wstring* name);

// Asks `device` for its first format of `width` x `height` (0: any size) and
// `subtype` (null: any). False, with a message naming the formats it offers,
// when it offers none such or refuses it.
bool ChooseDeviceFormat(IBaseFilter* device, LONG width, LONG height, const wchar_t* subtype);
