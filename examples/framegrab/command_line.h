// framegrab's command line: what it asks for, read and checked before anything
// is opened.
#pragma once

#include <windows.h>

#include <cstdio>

#include "frame_capture.h"

enum class PictureKind { kPng, kBmp, kYuv };

struct Options {
  long frame = 1;  // file: counted from 1; device: the Nth frame captured after the graph runs
  long count = 1;  // consecutive frames from `frame`
  LONG captureFormat = FRAME_CAPTURE_RGB32;
  LONG matrix = FRAME_CAPTURE_MATRIX_AUTO;  // --matrix
  LONG range = FRAME_CAPTURE_RANGE_AUTO;    // --range
  const wchar_t* outPath = nullptr;         // may hold a printf-style %d counter
  const wchar_t* inputPath = nullptr;
  PictureKind kind = PictureKind::kPng;
  bool help = false;
  bool version = false;
  bool listDevices = false;
  bool info = false;                // --info: each written frame's whole record on stdout
  const wchar_t* device = nullptr;  // --device: an index from 0 or a friendly name; null: the first
  LONG width = 0;                   // --size; 0: whatever the device gives
  LONG height = 0;
  const wchar_t* subtype = nullptr;  // --subtype; null: whatever the device gives
};

// False, with a message on stderr, for anything that is not a valid command line.
bool ParseOptions(int argc, wchar_t** argv, Options* options);

void PrintUsage(FILE* stream);
