#include "command_line.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "capture_formats.h"
#include "console_text.h"
#include "messages.h"
#include "output_names.h"

namespace {

constexpr long kLastFrameNumber = 100000000;
// A size no capture device offers, and no frame the filter could hold, is larger.
constexpr long kLargestSide = 65535;

bool EndsWith(const wchar_t* text, const wchar_t* suffix) {
  const size_t length = wcslen(text);
  const size_t suffixLength = wcslen(suffix);
  return length >= suffixLength && _wcsicmp(text + length - suffixLength, suffix) == 0;
}

// A whole decimal number from `lowest` to `highest`, nothing before or after it.
bool ReadNumber(const wchar_t* text, long lowest, long highest, long* number) {
  if (!std::iswdigit(text[0])) return false;
  wchar_t* end = nullptr;
  *number = wcstol(text, &end, 10);
  return *end == L'\0' && *number >= lowest && *number <= highest;
}

// "640x480" (or 640X480).
bool ReadSize(const wchar_t* text, LONG* width, LONG* height) {
  const wchar_t* cross = wcspbrk(text, L"xX");
  if (!cross) return false;
  const std::wstring first(text, cross);
  long w = 0, h = 0;
  if (!ReadNumber(first.c_str(), 1, kLargestSide, &w) || !ReadNumber(cross + 1, 1, kLargestSide, &h)) return false;
  *width = w;
  *height = h;
  return true;
}

struct ValueOption {
  const wchar_t* name;
  const wchar_t* value;  // what the message says is missing
};

const ValueOption kValueOptions[] = {
    {L"--frame", L"a frame number from 1"},
    {L"--count", L"a number of frames from 1"},
    {L"--format", L"rgb32, bgr24, gray8, yuv420, i420 or nv12"},
    {L"--matrix", L"auto, bt601, bt709 or bt2020"},
    {L"--range", L"auto, limited or full"},
    {L"--out", L"an output file name"},
    {L"--device", L"a device index from 0 or a device name"},
    {L"--size", L"a size like 640x480"},
    {L"--subtype", L"a subtype like YUY2"},
};

// The words of --matrix and --range, in the order of their codes from 0 (auto).
const wchar_t* const kMatrixWords[] = {L"auto", L"bt601", L"bt709", L"bt2020"};
const wchar_t* const kRangeWords[] = {L"auto", L"limited", L"full"};

template <size_t kCount>
bool ReadWord(const wchar_t* value, const wchar_t* const (&words)[kCount], LONG* code) {
  for (size_t i = 0; i < kCount; ++i) {
    if (wcscmp(value, words[i]) == 0) {
      *code = static_cast<LONG>(i);
      return true;
    }
  }
  return false;
}

bool TakesValue(const wchar_t* arg) {
  for (const ValueOption& option : kValueOptions) {
    if (wcscmp(arg, option.name) == 0) return true;
  }
  return false;
}

// What the options alone cannot say: how they fit together.
bool CheckCombination(Options* options, bool formatGiven, bool deviceOptionGiven) {
  if (options->inputPath && deviceOptionGiven) {
    PrintTo(stderr, L"framegrab: --device, --size and --subtype are for a capture device, not for an input file\n");
    return false;
  }
  if (options->count > kLastFrameNumber - options->frame + 1) {
    PrintTo(stderr, L"framegrab: --frame and --count go past frame %ld\n", kLastFrameNumber);
    return false;
  }
  if (!formatGiven && options->outPath && EndsWith(options->outPath, L".yuv")) {
    options->captureFormat = FRAME_CAPTURE_YUV420;
  }
  if (!options->outPath) {
    options->outPath = CaptureFormatOf(options->captureFormat).planar ? L"frame.yuv" : L"frame.png";
  }
  if (EndsWith(options->outPath, L".png")) {
    options->kind = PictureKind::kPng;
  } else if (EndsWith(options->outPath, L".bmp")) {
    options->kind = PictureKind::kBmp;
  } else if (EndsWith(options->outPath, L".yuv")) {
    options->kind = PictureKind::kYuv;
  } else {
    PrintTo(stderr, L"framegrab: the output file must end in .png, .bmp or .yuv\n");
    return false;
  }
  const bool planar = CaptureFormatOf(options->captureFormat).planar;
  if (planar != (options->kind == PictureKind::kYuv)) {
    PrintTo(
        stderr,
        L"framegrab: .png and .bmp take --format rgb32, bgr24 or gray8, .yuv takes --format yuv420, i420 or nv12\n");
    return false;
  }
  if (!IsValidOutputPattern(options->outPath)) {
    PrintTo(stderr, L"framegrab: --out takes at most one counter like %%d or %%04d, and %%%% for a %% sign\n");
    return false;
  }
  return true;
}

}  // namespace

void PrintUsage(FILE* stream) { PrintTo(stream, L"%ls", kUsage); }

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  bool formatGiven = false;
  bool deviceOptionGiven = false;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if (wcscmp(arg, L"--help") == 0 || wcscmp(arg, L"-h") == 0 || wcscmp(arg, L"/?") == 0) {
      options->help = true;
      return true;
    }
    if (wcscmp(arg, L"--version") == 0) {
      options->version = true;
      return true;
    }
    if (wcscmp(arg, L"--list-devices") == 0) {
      options->listDevices = true;
      continue;
    }
    if (wcscmp(arg, L"--info") == 0) {
      options->info = true;
      continue;
    }
    const wchar_t* value = nullptr;
    if (TakesValue(arg)) {
      if (i + 1 >= argc) {
        for (const ValueOption& option : kValueOptions) {
          if (wcscmp(arg, option.name) == 0) PrintTo(stderr, L"framegrab: %ls needs a value: %ls\n", arg, option.value);
        }
        return false;
      }
      value = argv[++i];
    }
    if (wcscmp(arg, L"--frame") == 0) {
      if (!ReadNumber(value, 1, kLastFrameNumber, &options->frame)) {
        PrintTo(stderr, L"framegrab: --frame takes a number from 1 to %ld, not '%ls'\n", kLastFrameNumber, value);
        return false;
      }
    } else if (wcscmp(arg, L"--count") == 0) {
      if (!ReadNumber(value, 1, kLastFrameNumber, &options->count)) {
        PrintTo(stderr, L"framegrab: --count takes a number from 1 to %ld, not '%ls'\n", kLastFrameNumber, value);
        return false;
      }
    } else if (wcscmp(arg, L"--format") == 0) {
      const CaptureFormatName* format = CaptureFormatNamed(value);
      if (!format) {
        PrintTo(stderr, L"framegrab: --format takes rgb32, bgr24, gray8, yuv420, i420 or nv12, not '%ls'\n", value);
        return false;
      }
      options->captureFormat = format->code;
      formatGiven = true;
    } else if (wcscmp(arg, L"--matrix") == 0) {
      if (!ReadWord(value, kMatrixWords, &options->matrix)) {
        PrintTo(stderr, L"framegrab: --matrix takes auto, bt601, bt709 or bt2020, not '%ls'\n", value);
        return false;
      }
    } else if (wcscmp(arg, L"--range") == 0) {
      if (!ReadWord(value, kRangeWords, &options->range)) {
        PrintTo(stderr, L"framegrab: --range takes auto, limited or full, not '%ls'\n", value);
        return false;
      }
    } else if (wcscmp(arg, L"--out") == 0) {
      options->outPath = value;
    } else if (wcscmp(arg, L"--device") == 0) {
      if (value[0] == L'\0') {
        PrintTo(stderr, L"framegrab: --device takes a device index from 0 or a device name, not ''\n");
        return false;
      }
      options->device = value;
      deviceOptionGiven = true;
    } else if (wcscmp(arg, L"--size") == 0) {
      if (!ReadSize(value, &options->width, &options->height)) {
        PrintTo(stderr, L"framegrab: --size takes WIDTHxHEIGHT like 640x480, not '%ls'\n", value);
        return false;
      }
      deviceOptionGiven = true;
    } else if (wcscmp(arg, L"--subtype") == 0) {
      if (value[0] == L'\0') {
        PrintTo(stderr, L"framegrab: --subtype takes a subtype name like YUY2, not ''\n");
        return false;
      }
      options->subtype = value;
      deviceOptionGiven = true;
    } else if (arg[0] == L'-' || options->inputPath) {
      PrintTo(stderr, L"framegrab: unexpected argument '%ls'\n", arg);
      return false;
    } else {
      options->inputPath = arg;
    }
  }
  return CheckCombination(options, formatGiven, deviceOptionGiven);
}
