// A media type with a video format block of its own, for tests that hand the
// core or the filter an input type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "guarded_buffer.h"

#include "platform_types.h"

class VideoType {
 public:
  // A VIDEOINFOHEADER (or VIDEOINFOHEADER2) type; biSizeImage defaults to the
  // bitmap's size with rows padded to 32-bit words.
  VideoType(const GUID& subtype, int32_t width, int32_t height, uint16_t bitCount, bool videoInfo2 = false);

  AM_MEDIA_TYPE* get() { return &m_type; }
  const AM_MEDIA_TYPE* get() const { return &m_type; }
  BITMAPINFOHEADER& header();
  // rcSource, where a decoder that states its row stride as biWidth says which
  // part of the bitmap is picture.
  RECT& sourceRectangle();

  // Keeps only the first `bytes` of the format block (cbFormat follows), moved to
  // memory that ends at a guard page so that reading past them faults.
  void TruncateFormat(uint32_t bytes);

 private:
  AM_MEDIA_TYPE m_type{};
  std::vector<BYTE> m_format;
  std::unique_ptr<GuardedBuffer> m_guardedFormat;
};
