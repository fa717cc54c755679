#include "video_type.h"

#include <cstddef>
#include <cstring>

VideoType::VideoType(const GUID& subtype, int32_t width, int32_t height, uint16_t bitCount, bool videoInfo2) {
  m_format.assign(videoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER), 0);
  m_type.majortype = MEDIATYPE_Video;
  m_type.subtype = subtype;
  m_type.formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  m_type.bFixedSizeSamples = 1;
  m_type.cbFormat = static_cast<ULONG>(m_format.size());
  m_type.pbFormat = m_format.data();
  BITMAPINFOHEADER& bmi = header();
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = width;
  bmi.biHeight = height;
  bmi.biPlanes = 1;
  bmi.biBitCount = bitCount;
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  bmi.biSizeImage = static_cast<DWORD>((static_cast<int64_t>(width) * bitCount + 31) / 32 * 4 * rows);
  m_type.lSampleSize = bmi.biSizeImage;
}

BITMAPINFOHEADER& VideoType::header() {
  const size_t offset = m_type.formattype == FORMAT_VideoInfo2 ? offsetof(VIDEOINFOHEADER2, bmiHeader)
                                                               : offsetof(VIDEOINFOHEADER, bmiHeader);
  return *reinterpret_cast<BITMAPINFOHEADER*>(m_format.data() + offset);
}

RECT& VideoType::sourceRectangle() {
  static_assert(offsetof(VIDEOINFOHEADER, rcSource) == 0 && offsetof(VIDEOINFOHEADER2, rcSource) == 0,
                "rcSource opens both video format blocks");
  return *reinterpret_cast<RECT*>(m_format.data());
}

void VideoType::TruncateFormat(uint32_t bytes) {
  m_guardedFormat = std::make_unique<GuardedBuffer>(bytes);
  for (uint32_t i = 0; i < bytes && i < m_format.size(); ++i) m_guardedFormat->data()[i] = m_format[i];
  m_type.cbFormat = bytes;
  m_type.pbFormat = bytes ? m_guardedFormat->data() : nullptr;
}
