#include "avi_writer.h"

#include <cstdlib>
#include <fstream>

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kBitmapHeaderBytes = 40;

// RIFF is little-endian whatever the host is; every field goes through these.
class RiffBytes {
 public:
  void U16(uint32_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Fourcc(const char (&code)[5]) { U32(AviFourcc(code)); }
  void Bytes(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  void PadToEven() {
    if (m_bytes.size() % 2 != 0) m_bytes.push_back(0);
  }

  // Opens a chunk (or a LIST/RIFF with its form type); Close() fills in the size.
  size_t Open(const char (&code)[5]) {
    Fourcc(code);
    const size_t sizeAt = m_bytes.size();
    U32(0);
    return sizeAt;
  }
  void Close(size_t sizeAt) {
    const uint32_t size = static_cast<uint32_t>(m_bytes.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) m_bytes[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
    PadToEven();
  }

  size_t Position() const { return m_bytes.size(); }
  std::vector<uint8_t>& Result() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

void WriteMainHeader(RiffBytes& riff, const AviVideoFormat& format, uint32_t frameCount) {
  const size_t chunk = riff.Open("avih");
  const uint32_t frameSize = AviFrameSize(format);
  const uint64_t bytesPerSecond =
      format.microSecondsPerFrame ? uint64_t{frameSize} * 1000000u / format.microSecondsPerFrame : 0;
  riff.U32(format.microSecondsPerFrame);
  riff.U32(static_cast<uint32_t>(bytesPerSecond));
  riff.U32(0);  // padding granularity
  riff.U32(kAvifHasIndex);
  riff.U32(frameCount);
  riff.U32(0);  // initial frames
  riff.U32(1);  // streams
  riff.U32(frameSize);
  riff.U32(static_cast<uint32_t>(format.width));
  riff.U32(static_cast<uint32_t>(std::abs(format.height)));
  for (int i = 0; i < 4; ++i) riff.U32(0);
  riff.Close(chunk);
}

void WriteStreamHeader(RiffBytes& riff, const AviVideoFormat& format, uint32_t frameCount) {
  const size_t chunk = riff.Open("strh");
  riff.Fourcc("vids");
  riff.U32(format.compression);           // handler: the same code as the format's compression
  riff.U32(0);                            // flags
  riff.U16(0);                            // priority
  riff.U16(0);                            // language
  riff.U32(0);                            // initial frames
  riff.U32(format.microSecondsPerFrame);  // scale / rate = seconds per frame
  riff.U32(1000000);
  riff.U32(0);  // start
  riff.U32(frameCount);
  riff.U32(AviFrameSize(format));
  riff.U32(0xFFFFFFFFu);  // quality: default
  riff.U32(0);            // sample size: varies per chunk
  riff.U16(0);            // frame rectangle left, top, right, bottom
  riff.U16(0);
  riff.U16(static_cast<uint32_t>(format.width));
  riff.U16(static_cast<uint32_t>(std::abs(format.height)));
  riff.Close(chunk);
}

void WriteStreamFormat(RiffBytes& riff, const AviVideoFormat& format) {
  const size_t chunk = riff.Open("strf");
  riff.U32(kBitmapHeaderBytes);
  riff.U32(static_cast<uint32_t>(format.width));
  riff.U32(static_cast<uint32_t>(format.height));
  riff.U16(1);  // planes
  riff.U16(format.bitCount);
  riff.U32(format.compression);
  riff.U32(AviFrameSize(format));
  for (int i = 0; i < 4; ++i) riff.U32(0);  // pels per metre, colours used and important
  riff.Close(chunk);
}

}  // namespace

uint32_t AviFrameStride(const AviVideoFormat& format) {
  return (static_cast<uint32_t>(format.width) * format.bitCount + 31) / 32 * 4;
}

uint32_t AviFrameSize(const AviVideoFormat& format) {
  return AviFrameStride(format) * static_cast<uint32_t>(std::abs(format.height));
}

std::vector<uint8_t> BuildAvi(const AviVideoFormat& format, const std::vector<std::vector<uint8_t>>& frames) {
  if (format.width <= 0 || format.height == 0 || format.bitCount == 0) return {};
  const uint32_t frameSize = AviFrameSize(format);
  for (const std::vector<uint8_t>& frame : frames) {
    if (frame.size() != frameSize) return {};
  }
  const uint32_t frameCount = static_cast<uint32_t>(frames.size());

  RiffBytes riff;
  const size_t file = riff.Open("RIFF");
  riff.Fourcc("AVI ");

  const size_t headers = riff.Open("LIST");
  riff.Fourcc("hdrl");
  WriteMainHeader(riff, format, frameCount);
  const size_t stream = riff.Open("LIST");
  riff.Fourcc("strl");
  WriteStreamHeader(riff, format, frameCount);
  WriteStreamFormat(riff, format);
  riff.Close(stream);
  riff.Close(headers);

  const size_t movie = riff.Open("LIST");
  const size_t movieStart = riff.Position();  // index offsets count from the 'movi' code
  riff.Fourcc("movi");
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& frame : frames) {
    offsets.push_back(static_cast<uint32_t>(riff.Position() - movieStart));
    const size_t chunk = riff.Open("00db");
    riff.Bytes(frame);
    riff.Close(chunk);
  }
  riff.Close(movie);

  const size_t index = riff.Open("idx1");
  for (uint32_t offset : offsets) {
    riff.Fourcc("00db");
    riff.U32(kAviifKeyFrame);
    riff.U32(offset);
    riff.U32(frameSize);
  }
  riff.Close(index);

  riff.Close(file);
  return std::move(riff.Result());
}

bool WriteAviFile(const std::string& path, const AviVideoFormat& format,
                  const std::vector<std::vector<uint8_t>>& frames) {
  const std::vector<uint8_t> bytes = BuildAvi(format, frames);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}
