#include "decoded_files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// ffmpeg's 4:2:0 planes: chroma of half the width and the height, rounded up.
size_t ChromaWidth(int32_t width) { return (static_cast<size_t>(width) + 1) / 2; }
size_t ChromaHeight(int32_t height) { return (static_cast<size_t>(height) + 1) / 2; }

size_t FrameBytes(const DecodedFile& file) {
  const size_t luma = static_cast<size_t>(file.width) * static_cast<size_t>(file.height);
  return luma + 2 * ChromaWidth(file.width) * ChromaHeight(file.height);
}

uint8_t RoundToByte(double value) {
  const double rounded = std::floor(value + 0.5);
  return static_cast<uint8_t>(std::min(255.0, std::max(0.0, rounded)));
}

}  // namespace

std::vector<DecodedFile> ListDecodedFiles(const std::string& directory) {
  std::vector<DecodedFile> files;
  FILE* list = std::fopen((directory + "/files.txt").c_str(), "r");
  if (!list) return files;
  char name[256];
  DecodedFile file;
  while (std::fscanf(list, "%255s %d %d %d", name, &file.width, &file.height, &file.frames) == 4) {
    file.name = name;
    files.push_back(file);
  }
  std::fclose(list);
  return files;
}

std::vector<DecodedFile> ListColourFiles(const std::string& directory) {
  std::vector<DecodedFile> files;
  FILE* list = std::fopen((directory + "/colours.txt").c_str(), "r");
  if (!list) return files;
  char name[256];
  DecodedFile file;
  file.frames = 1;
  while (std::fscanf(list, "%255s %d %d %d %d", name, &file.width, &file.height, &file.matrix, &file.range) == 5) {
    file.name = name;
    files.push_back(file);
  }
  std::fclose(list);
  return files;
}

std::vector<uint8_t> ReadBgra(const std::string& directory, const DecodedFile& file, const char* suffix) {
  const std::string path = directory + "/" + file.name.substr(0, file.name.rfind('.')) + suffix;
  std::vector<uint8_t> pixels(static_cast<size_t>(file.width) * static_cast<size_t>(file.height) * 4);
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return {};
  const bool read = std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size();
  std::fclose(in);
  if (!read) pixels.clear();
  return pixels;
}

std::vector<uint8_t> ReferenceFrame(const std::string& directory, const DecodedFile& file, int32_t frame) {
  const std::string path = directory + "/" + file.name.substr(0, file.name.rfind('.')) + ".yuv";
  std::vector<uint8_t> planes(FrameBytes(file));
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return {};
  const bool read = std::fseek(in, static_cast<long>(planes.size() * static_cast<size_t>(frame - 1)), SEEK_SET) == 0 &&
                    std::fread(planes.data(), 1, planes.size(), in) == planes.size();
  std::fclose(in);
  if (!read) planes.clear();
  return planes;
}

std::vector<uint8_t> ReferenceCapture(const std::string& directory, const DecodedFile& file, int32_t frame,
                                      ReferenceLayout layout, bool everyRow) {
  const std::vector<uint8_t> planes = ReferenceFrame(directory, file, frame);
  if (planes.empty()) return planes;
  const size_t width = static_cast<size_t>(file.width), height = static_cast<size_t>(file.height);
  const size_t rows = everyRow ? height : height & ~size_t{1};
  const size_t sourceWidth = ChromaWidth(file.width), sourceHeight = ChromaHeight(file.height);
  std::vector<uint8_t> captured(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(width * rows));
  if (layout == ReferenceLayout::kLuma) return captured;
  const uint8_t* u = planes.data() + width * height;
  const uint8_t* v = u + sourceWidth * sourceHeight;
  if (layout == ReferenceLayout::kNv12) {
    for (size_t row = 0; row < rows / 2; ++row) {
      for (size_t column = 0; column < width / 2; ++column) {
        captured.push_back(u[row * sourceWidth + column]);
        captured.push_back(v[row * sourceWidth + column]);
      }
    }
    return captured;
  }
  const bool vFirst = layout == ReferenceLayout::kYvu;
  for (const uint8_t* plane : {vFirst ? v : u, vFirst ? u : v}) {
    for (size_t row = 0; row < height / 2; ++row) {
      captured.insert(captured.end(), plane + row * sourceWidth, plane + row * sourceWidth + width / 2);
    }
  }
  if (everyRow) captured.resize(width * height * 3 / 2, 0);
  return captured;
}

std::vector<uint8_t> ReferenceFrameYvu(const std::string& directory, const DecodedFile& file, int32_t frame) {
  return ReferenceCapture(directory, file, frame, ReferenceLayout::kYvu, true);
}

std::vector<uint8_t> ReferenceRgb32(const std::vector<uint8_t>& yuv, int32_t width, int32_t height,
                                    const ReferenceColour& colour) {
  const double kr = colour.kr, kb = colour.kb, kg = 1.0 - kr - kb;
  const double lumaScale = colour.fullRange ? 1.0 : 255.0 / 219.0;
  const double lumaFloor = colour.fullRange ? 0.0 : 16.0;
  const double chromaScale = colour.fullRange ? 1.0 : 255.0 / 224.0;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  const size_t chromaWidth = ChromaWidth(width);
  const uint8_t* y = yuv.data();
  const uint8_t* u = y + static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* v = u + chromaWidth * ChromaHeight(height);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const size_t chroma = static_cast<size_t>(row / 2) * chromaWidth + static_cast<size_t>(column / 2);
      const double luma = lumaScale * (y[static_cast<size_t>(row) * static_cast<size_t>(width) + column] - lumaFloor);
      const double cb = chromaScale * (u[chroma] - 128);
      const double cr = chromaScale * (v[chroma] - 128);
      uint8_t* pixel = &pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + column) * 4];
      pixel[0] = RoundToByte(luma + 2.0 * (1.0 - kb) * cb);
      pixel[1] = RoundToByte(luma - 2.0 * kb * (1.0 - kb) / kg * cb - 2.0 * kr * (1.0 - kr) / kg * cr);
      pixel[2] = RoundToByte(luma + 2.0 * (1.0 - kr) * cr);
    }
  }
  return pixels;
}

Difference CompareBytes(const uint8_t* a, const uint8_t* b, size_t count, size_t pixelBytes, size_t usedBytes) {
  double squares = 0;
  size_t compared = 0;
  int largest = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i % pixelBytes >= usedBytes) continue;
    const int difference = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    largest = std::max(largest, difference);
    squares += static_cast<double>(difference) * difference;
    ++compared;
  }
  if (squares == 0 || compared == 0) return {99.0, largest};
  return {10.0 * std::log10(255.0 * 255.0 * static_cast<double>(compared) / squares), largest};
}
