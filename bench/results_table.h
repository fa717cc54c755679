// The Markdown table of a bench run: per route, form and size, the time per frame
// and its ratio to libyuv and to memcpy for each case.
#pragma once

#include <string>
#include <vector>

#include "bench_runner.h"

std::string MarkdownTable(const std::vector<BenchResult>& results, const std::vector<BenchCase>& cases);
