/*
 * Asks the filter for the latest frame's size, makes the buffer fit, and then fetches the bytes
 * and their record together in one call.
 */
#include "frame_copy.h"

#include <dshow.h>

#include <new>

HRESULT CopyLatestFrame(IFrameCapture2* capture, Frame* frame, FrameCaptureInfo* info) try {
  info->size = sizeof(*info);
  HRESULT hr = capture->GetFrameInfo(info);
  for (int attempt = 0; hr == S_OK && attempt < 3; ++attempt) {
    frame->bytes.resize(info->frameBytes);
    info->size = sizeof(*info);
    hr = capture->CopyFrameEx(frame->bytes.data(), static_cast<ULONG>(frame->bytes.size()), info);
    if (hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) break;
    hr = S_OK;
  }
  // S_FALSE passes SUCCEEDED, so it becomes a failure code here: a caller that tests only for
  // failure would otherwise go on without a frame.
  if (hr != S_OK) return hr == S_FALSE ? VFW_E_WRONG_STATE : hr;
  frame->bytes.resize(info->frameBytes);
  frame->width = info->width;
  frame->height = info->height;
  frame->stride = info->stride;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
