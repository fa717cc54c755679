#include "camera_picture.h"

#include <cstring>

#include "camera_stamp.h"

namespace {

// BT.601 with studio range, as cameras deliver it.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
uint8_t BlueDifference(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t RedDifference(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// BT.709 with studio range, as HDYC capture cards deliver it.
uint8_t Luma709(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16);
}
uint8_t BlueDifference709(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((-26 * r - 87 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t RedDifference709(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(((112 * r - 102 * g - 10 * b + 128) >> 8) + 128);
}

}  // namespace

CameraPicture::CameraPicture(const CameraMode& mode) : m_mode(mode), m_background(CameraFrameBytes(mode)) {
  // Seven bars at 75% and a black one, as a test chart has them.
  static const Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                              {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
  const int32_t band = CameraStampRows(mode.height);
  for (int32_t row = 0; row < mode.height; ++row) {
    WriteRow(m_background.data(), row, [&](int32_t x) {
      return row < band ? Rgb{0, 0, 0} : kBars[static_cast<int64_t>(x) * 8 / mode.width];
    });
  }
}

uint8_t* CameraPicture::RowAddress(uint8_t* frame, int32_t row) const {
  const int32_t stored = m_mode.layout == CameraLayout::kRgb24 ? m_mode.height - 1 - row : row;
  return frame + static_cast<size_t>(stored) * static_cast<size_t>(CameraRowBytes(m_mode));
}

template <typename ColourAt>
void CameraPicture::WriteRow(uint8_t* frame, int32_t row, ColourAt colourAt) const {
  uint8_t* out = RowAddress(frame, row);
  switch (m_mode.layout) {
    case CameraLayout::kRgb24:
      for (int32_t x = 0; x < m_mode.width; ++x) {
        const Rgb c = colourAt(x);
        out[3 * x] = c.b;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.r;
      }
      break;
    case CameraLayout::kYuy2:
      for (int32_t x = 0; x + 1 < m_mode.width; x += 2) {
        const Rgb c = colourAt(x);
        const Rgb d = colourAt(x + 1);
        out[2 * x] = Luma(c.r, c.g, c.b);
        out[2 * x + 1] = BlueDifference(c.r, c.g, c.b);
        out[2 * x + 2] = Luma(d.r, d.g, d.b);
        out[2 * x + 3] = RedDifference(c.r, c.g, c.b);
      }
      break;
    case CameraLayout::kHdyc:
      for (int32_t x = 0; x + 1 < m_mode.width; x += 2) {
        const Rgb c = colourAt(x);
        const Rgb d = colourAt(x + 1);
        out[2 * x] = BlueDifference709(c.r, c.g, c.b);
        out[2 * x + 1] = Luma709(c.r, c.g, c.b);
        out[2 * x + 2] = RedDifference709(c.r, c.g, c.b);
        out[2 * x + 3] = Luma709(d.r, d.g, d.b);
      }
      break;
    case CameraLayout::kY800:
      for (int32_t x = 0; x < m_mode.width; ++x) {
        const Rgb c = colourAt(x);
        out[x] = Luma(c.r, c.g, c.b);
      }
      break;
    case CameraLayout::kYv12:
    case CameraLayout::kNv12: {
      for (int32_t x = 0; x < m_mode.width; ++x) {
        const Rgb c = colourAt(x);
        out[x] = Luma(c.r, c.g, c.b);
      }
      if (row % 2 != 0) break;
      const size_t lumaBytes = static_cast<size_t>(m_mode.width) * static_cast<size_t>(m_mode.height);
      const size_t chromaWidth = static_cast<size_t>(m_mode.width) / 2;
      const bool nv12 = m_mode.layout == CameraLayout::kNv12;
      // NV12: one plane of U, V pairs; YV12: the V plane, then the U plane.
      uint8_t* chromaRow = frame + lumaBytes + (nv12 ? 2 : 1) * chromaWidth * static_cast<size_t>(row / 2);
      for (size_t x = 0; x < chromaWidth; ++x) {
        const Rgb c = colourAt(static_cast<int32_t>(2 * x));
        if (nv12) {
          chromaRow[2 * x] = BlueDifference(c.r, c.g, c.b);
          chromaRow[2 * x + 1] = RedDifference(c.r, c.g, c.b);
        } else {
          chromaRow[x] = RedDifference(c.r, c.g, c.b);
          chromaRow[x + lumaBytes / 4] = BlueDifference(c.r, c.g, c.b);
        }
      }
      break;
    }
  }
}

void CameraPicture::Draw(uint32_t number, uint8_t* frame) const {
  std::memcpy(frame, m_background.data(), m_background.size());
  // The band's colours depend on the column alone, and its chroma is neutral in
  // the background already: one row drawn, the others copied from it.
  const int32_t band = CameraStampRows(m_mode.height);
  if (band == 0) return;
  WriteRow(frame, 0, [&](int32_t x) {
    return CameraStampBitAt(number, x, m_mode.width) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  });
  const uint8_t* first = RowAddress(frame, 0);
  const size_t rowBytes = static_cast<size_t>(CameraRowBytes(m_mode));
  for (int32_t row = 1; row < band; ++row) std::memcpy(RowAddress(frame, row), first, rowBytes);
}
