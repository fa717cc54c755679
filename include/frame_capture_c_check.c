/* A C client of IFrameCapture, through the vtable macros that C programs use. */
#define COBJMACROS
#include "frame_capture.h"

HRESULT FrameCaptureCopyLatestYuv420(IUnknown* filter, BYTE* destination, ULONG* count);

HRESULT FrameCaptureCopyLatestYuv420(IUnknown* filter, BYTE* destination, ULONG* count)
{
    IFrameCapture* capture = NULL;
    HRESULT hr = IUnknown_QueryInterface(filter, &IID_IFrameCapture, (void**)&capture);
    if (FAILED(hr))
        return hr;
    hr = IFrameCapture_SetCaptureFormat(capture, FRAME_CAPTURE_YUV420);
    if (SUCCEEDED(hr))
        hr = IFrameCapture_CopyFrame(capture, destination, count);
    IFrameCapture_Release(capture);
    return hr;
}
