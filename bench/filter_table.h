// The Markdown table of the filter bench: per route and size, the whole filter,
// the converter alone, memcpy, the filter's overhead beyond the converter, and
// a sample the filter passes on without capturing it, and one turn of the
// output pin's allocator beside one of a platform memory allocator.
#pragma once

#include <string>
#include <vector>

#include "bench_runner.h"

enum class FilterColumn { kFilter, kConverter, kMemcpy, kUntimed, kOutputAllocator, kPlatformAllocator };

// The form name an entry of that column carries.
const char* FilterColumnName(FilterColumn column);

// `results` holds one entry of each column for every route and size.
std::string FilterTable(const std::vector<BenchResult>& results);

// A 2 x 2 frame's whole delivery, straight to the renderer and through the
// filter, per frame in seconds, with one kind of source allocator.
struct DeliveryRow {
  const char* sourceAllocator;
  double straightSeconds;
  double throughSeconds;
};

std::string DeliveryTable(const std::vector<DeliveryRow>& rows);
