// The test camera's pictures: colour bars below the frame-number band of
// camera_stamp.h, in the memory layout of one of the camera's modes. The bars
// are drawn once; each frame copies them and draws only its band.
#pragma once

#include <cstdint>
#include <vector>

#include "camera_modes.h"

class CameraPicture {
 public:
  explicit CameraPicture(const CameraMode& mode);

  const CameraMode& Mode() const { return m_mode; }
  // Writes the picture of frame `number` into `frame`, CameraFrameBytes(Mode()) bytes.
  void Draw(uint32_t number, uint8_t* frame) const;

 private:
  struct Rgb {
    uint8_t r, g, b;
  };
  // Writes row `row`, counted from the top of the picture, with the colour
  // `colourAt(x)` gives each column; chroma planes take the even rows.
  template <typename ColourAt>
  void WriteRow(uint8_t* frame, int32_t row, ColourAt colourAt) const;
  uint8_t* RowAddress(uint8_t* frame, int32_t row) const;

  CameraMode m_mode;
  std::vector<uint8_t> m_background;
};
