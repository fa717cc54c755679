/* A C client of IFrameCapture and IFrameCapture2, through the vtable macros that
 * C programs use. */
#define COBJMACROS
#include <stddef.h>

#include "frame_capture.h"

HRESULT FrameCaptureCopyLatestYuv420(IUnknown* filter, BYTE* destination, ULONG* count);

HRESULT FrameCaptureCopyLatestYuv420(IUnknown* filter, BYTE* destination, ULONG* count)
{
    IFrameCapture* capture = NULL;
    HRESULT hr = IUnknown_QueryInterface(filter, &IID_IFrameCapture, (void**)&capture);
    if (FAILED(hr)) return hr;
    hr = IFrameCapture_SetCaptureFormat(capture, FRAME_CAPTURE_YUV420);
    if (SUCCEEDED(hr)) hr = IFrameCapture_CopyFrame(capture, destination, count);
    IFrameCapture_Release(capture);
    return hr;
}

/* The record has one layout for every compiler and both bitnesses. */
typedef char FrameCaptureInfoHasItsThirdVersionsSize
    [sizeof(FrameCaptureInfo) == FRAME_CAPTURE_INFO_SIZE_V3 ? 1 : -1];
typedef char FrameCaptureInfoKeepsItsFirstVersionsFields
    [offsetof(FrameCaptureInfo, visibleLeft) == FRAME_CAPTURE_INFO_SIZE_V1 ? 1 : -1];
typedef char FrameCaptureInfoKeepsItsSecondVersionsFields
    [offsetof(FrameCaptureInfo, matrix) == FRAME_CAPTURE_INFO_SIZE_V2 ? 1 : -1];

HRESULT FrameCaptureCopyNextFrame(IUnknown* filter, ULONGLONG after, BYTE* destination,
                                  ULONG capacity, FrameCaptureInfo* info);

HRESULT FrameCaptureCopyNextFrame(IUnknown* filter, ULONGLONG after, BYTE* destination,
                                  ULONG capacity, FrameCaptureInfo* info)
{
    IFrameCapture2* capture = NULL;
    ULONGLONG sequence = 0;
    HRESULT hr = IUnknown_QueryInterface(filter, &IID_IFrameCapture2, (void**)&capture);
    if (FAILED(hr)) return hr;
    hr = IFrameCapture2_WaitForFrame(capture, after, 1000, &sequence);
    if (hr == S_OK) {
        info->size = sizeof(*info);
        hr = IFrameCapture2_CopyFrameEx(capture, destination, capacity, info);
    }
    if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES || hr == FRAME_CAPTURE_E_TIMEOUT) hr = S_FALSE;
    IFrameCapture2_Release(capture);
    return hr;
}
