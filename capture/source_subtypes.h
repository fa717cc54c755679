// How the dispatch reads each input subtype it converts.
#pragma once

#include "platform_types.h"

enum class SourceLayout { kNone, kYv12, kI420, kNv12, kGrey, kYuy2, kUyvy, kRgb32, kRgb24, kRgb555, kRgb565 };

// What a subtype itself says about its colours, where its media type says nothing.
enum class SubtypeConvention { kNone, kBt709 };

struct SourceSubtype {
  const GUID* subtype;
  SourceLayout layout;
  SubtypeConvention convention;
};

// The subtype's row, or a row of layout kNone for a subtype no route reads.
const SourceSubtype& SourceSubtypeOf(const GUID& subtype);
