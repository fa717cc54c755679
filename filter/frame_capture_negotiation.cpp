// Which types the pins take and offer, the output allocator, and the capture
// buffer sizing that rides on negotiation.
#include "frame_capture_filter.h"

#include <algorithm>
#include <cstring>

#include "media_types.h"

namespace {

// The input's video header as far as its block holds it; the fields a short or
// missing block lacks read as 0.
template <typename Header>
Header ReadVideoHeader(const AM_MEDIA_TYPE& type) {
  Header header = {};
  if (type.pbFormat) {
    std::memcpy(&header, type.pbFormat, std::min<size_t>(type.cbFormat, sizeof(Header)));
  }
  return header;
}

// The input bit rate scaled by the ratio of the two image sizes; an input that
// does not state its image size gives no rate to scale.
DWORD ScaledBitRate(DWORD inputBitRate, DWORD outputImageSize, DWORD inputImageSize) {
  if (inputImageSize == 0) return 0;
  return static_cast<DWORD>(static_cast<uint64_t>(inputBitRate) * outputImageSize / inputImageSize);
}

// The one-pixel frame that the output carries, described after the input's
// header. Only a VIDEOINFOHEADER input hands on its rectangles' origins and
// its bitmap header's extra fields.
void DescribeOutputFrame(const AM_MEDIA_TYPE& input, int32_t bitCount, VIDEOINFOHEADER* out) {
  const bool fromVideoInfo = IsEqualGUID(input.formattype, FORMAT_VideoInfo) != FALSE;
  const DWORD imageSize = static_cast<DWORD>((bitCount + 31) / 32) * (fromVideoInfo ? 8 : 4);

  std::memset(out, 0, sizeof(*out));
  BITMAPINFOHEADER& bmi = out->bmiHeader;
  if (fromVideoInfo) {
    const VIDEOINFOHEADER in = ReadVideoHeader<VIDEOINFOHEADER>(input);
    out->rcSource.left = in.rcSource.left;
    out->rcSource.top = in.rcSource.top;
    out->rcTarget.left = in.rcTarget.left;
    out->rcTarget.top = in.rcTarget.top;
    out->dwBitRate = ScaledBitRate(in.dwBitRate, imageSize, in.bmiHeader.biSizeImage);
    out->dwBitErrorRate = in.dwBitErrorRate;
    out->AvgTimePerFrame = in.AvgTimePerFrame;
    bmi.biSize = in.bmiHeader.biSize;
    bmi.biXPelsPerMeter = in.bmiHeader.biXPelsPerMeter;
    bmi.biYPelsPerMeter = in.bmiHeader.biYPelsPerMeter;
    bmi.biClrImportant = in.bmiHeader.biClrImportant;
  } else {
    const VIDEOINFOHEADER2 in = ReadVideoHeader<VIDEOINFOHEADER2>(input);
    out->dwBitRate = ScaledBitRate(in.dwBitRate, imageSize, in.bmiHeader.biSizeImage);
    out->dwBitErrorRate = in.dwBitErrorRate;
    out->AvgTimePerFrame = in.AvgTimePerFrame;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
  }
  bmi.biWidth = 1;
  bmi.biHeight = 1;
  bmi.biPlanes = 1;
  bmi.biBitCount = static_cast<WORD>(bitCount);
  bmi.biCompression = BI_RGB;
  bmi.biSizeImage = imageSize;
}

bool IsOutputSubtype(const GUID& subtype) {
  for (int row = kFirstOutputRow; row < kFirstOutputRow + kOutputRowCount; ++row) {
    if (IsEqualGUID(subtype, *kMediaTypeTable[row].clsMinorType)) return true;
  }
  return false;
}

}  // namespace

HRESULT CFrameCaptureFilter::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  if (!IsEqualGUID(mtIn->formattype, FORMAT_VideoInfo) && !IsEqualGUID(mtIn->formattype, FORMAT_VideoInfo2)) {
    return E_INVALIDARG;
  }
  if (!IsEqualGUID(mtIn->majortype, MEDIATYPE_Video)) return E_FAIL;
  return InputSubtypeAdmitted(mtIn->subtype, m_inputSubtypeIndex.load(std::memory_order_relaxed)) ? S_OK : E_FAIL;
}

HRESULT CFrameCaptureFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  const HRESULT hr = CheckInputType(mtIn);
  if (hr != S_OK) return hr;
  if (!mtOut) return E_POINTER;
  if (!IsEqualGUID(mtOut->formattype, FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!IsEqualGUID(mtOut->majortype, MEDIATYPE_Video)) return E_FAIL;
  if (!IsOutputSubtype(mtOut->subtype)) return E_FAIL;
  // A question only: the buffer is sized where a type is adopted.
  if (!CaptureBuffer::CanHold(mtIn, m_captureFormat.load(std::memory_order_relaxed))) return E_FAIL;
  return S_OK;
}

HRESULT CFrameCaptureFilter::EnsureFrameBuffer(const AM_MEDIA_TYPE* type) {
  return m_captureBuffer.EnsureFor(type, m_captureFormat.load(std::memory_order_relaxed));
}

HRESULT CFrameCaptureFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition >= kOutputRowCount) return VFW_S_NO_MORE_ITEMS;
  if (!pMediaType) return E_POINTER;
  const SharedMediaType held = m_inputType.Get();
  if (!held) return E_UNEXPECTED;
  const AM_MEDIA_TYPE& input = held->Type();

  pMediaType->InitMediaType();
  VIDEOINFOHEADER* format = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!format) return E_OUTOFMEMORY;

  DescribeOutputFrame(input, kOutputBitCounts[iPosition], format);
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(kMediaTypeTable[kFirstOutputRow + iPosition].clsMinorType);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  pMediaType->bFixedSizeSamples = TRUE;
  pMediaType->bTemporalCompression = FALSE;
  pMediaType->lSampleSize = format->bmiHeader.biSizeImage;
  pMediaType->pUnk = input.pUnk;
  if (pMediaType->pUnk) pMediaType->pUnk->AddRef();
  return S_OK;
}

HRESULT CFrameCaptureFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (direction != PINDIR_INPUT) return S_OK;
  SharedMediaType input = MediaTypeCopy::Make(*pmt);
  if (!input) return E_OUTOFMEMORY;
  m_inputType.Replace(std::move(input));
  return S_OK;
}

HRESULT CFrameCaptureFilter::BreakConnect(PIN_DIRECTION direction) {
  // Without both connections no frame can come for WaitForFrame.
  m_frameSignal.EndStream();
  if (direction == PINDIR_INPUT) m_inputType.Replace(nullptr);
  return S_OK;
}

HRESULT CFrameCaptureFilter::CompleteConnect(PIN_DIRECTION direction, IPin* /*pReceivePin*/) {
  const bool outputConnected = direction == PINDIR_OUTPUT || (m_pOutput && m_pOutput->IsConnected());
  if (!outputConnected) return S_OK;
  const SharedMediaType input = m_inputType.Get();
  if (!input) return E_UNEXPECTED;
  if (EnsureFrameBuffer(&input->Type()) != S_OK) return E_FAIL;
  // A reconnection brings its type without a live change, and a smaller frame
  // fits the block as it is: the flag is all an application holding the last
  // frame's geometry has to learn of the new one.
  const SharedMediaType captured = m_capturedType.Get();
  if (captured && !captured->SameAs(input->Type())) m_formatChanged.store(1);
  return S_OK;
}

HRESULT CFrameCaptureFilter::CopyInputType(CMediaType* pmt) {
  const SharedMediaType input = m_inputType.Get();
  if (!input) return VFW_E_NOT_CONNECTED;
  return pmt->Set(input->Type());
}

HRESULT CFrameCaptureFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties) {
  if (!m_pOutput || !m_pOutput->IsConnected()) return E_UNEXPECTED;
  if (!pAllocator || !pProperties) return E_POINTER;

  const CMediaType& output = m_pOutput->CurrentMediaType();
  pProperties->cBuffers = 1;
  pProperties->cbBuffer = output.bFixedSizeSamples ? static_cast<long>(output.lSampleSize) : 0;

  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = pAllocator->SetProperties(pProperties, &granted);
  if (FAILED(hr)) return hr;
  if (granted.cBuffers < pProperties->cBuffers || granted.cbBuffer < pProperties->cbBuffer) return E_FAIL;
  return S_OK;
}
