/*
 * Turns timed bench results into Markdown text. Each result's form name is matched to a column,
 * neighbouring results of one route and size are gathered into a row of seconds, and the rows are
 * then printed in microseconds with the overhead worked out from the first two columns. A second,
 * simpler table prints deliveries with and without the filter and their difference.
 */
#include "filter_table.h"

#include <cstdio>
#include <cstring>

namespace {

// The order here fixes each column's index in Row::seconds, and FilterTable reads those by number:
// 0 is the filter, 1 the converter, 2 memcpy.
constexpr FilterColumn kColumns[] = {FilterColumn::kFilter,          FilterColumn::kConverter,
                                     FilterColumn::kMemcpy,          FilterColumn::kUntimed,
                                     FilterColumn::kOutputAllocator, FilterColumn::kPlatformAllocator};
constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

struct Row {
  RouteId route;
  NominalSize size;
  double seconds[kColumnCount] = {};
};

size_t ColumnOf(const BenchEntry& entry) {
  for (size_t k = 0; k < kColumnCount; ++k) {
    if (entry.form == FilterColumnName(kColumns[k])) return k;
  }
  // One past the last column means no match; FilterTable leaves such a result out.
  return kColumnCount;
}

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

const char* FilterColumnName(FilterColumn column) {
  switch (column) {
    case FilterColumn::kFilter: return "whole filter";
    case FilterColumn::kConverter: return "converter";
    case FilterColumn::kMemcpy: return "memcpy";
    case FilterColumn::kUntimed: return "untimed sample";
    case FilterColumn::kOutputAllocator: return "output allocator";
    case FilterColumn::kPlatformAllocator: return "platform allocator";
  }
  return "?";
}

std::string FilterTable(const std::vector<BenchResult>& results) {
  std::vector<Row> rows;
  for (const BenchResult& result : results) {
    const BenchEntry& entry = *result.entry;
    const size_t column = ColumnOf(entry);
    if (column == kColumnCount) continue;
    // Only the last row is compared, so results of one route and size must stand together; a split
    // group would give two rows.
    if (rows.empty() || rows.back().route != entry.route || !(rows.back().size == entry.size)) {
      rows.push_back({entry.route, entry.size});
    }
    // A repeated column overwrites the earlier figure, and a column without a result stays 0.
    rows.back().seconds[column] = result.medianSeconds;
  }

  std::string table =
      "| route | size | filter µs/frame | converter µs/frame | memcpy µs/frame | overhead µs/frame | overhead share | "
      "untimed sample µs/frame | output allocator µs/frame | platform allocator µs/frame |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const Row& row : rows) {
    const double filter = row.seconds[0] * 1e6;
    const double converter = row.seconds[1] * 1e6;
    // With 50 µs for the filter and 40 for the converter the overhead is 10.0 and its share 20.0%;
    // a filter time of 0 prints a share of 0 rather than dividing by it.
    table += "| " + std::string(RouteName(row.route)) + " | " + std::to_string(row.size.width) + "×" +
             std::to_string(row.size.height) + " | " + Format("%.1f", filter) + " | " + Format("%.1f", converter) +
             " | " + Format("%.1f", row.seconds[2] * 1e6) + " | " + Format("%.1f", filter - converter) + " | " +
             Format("%.1f%%", filter > 0 ? 100 * (filter - converter) / filter : 0) + " | " +
             Format("%.1f", row.seconds[3] * 1e6) + " | " + Format("%.1f", row.seconds[4] * 1e6) + " | " +
             Format("%.1f", row.seconds[5] * 1e6) + " |\n";
  }
  return table;
}

std::string DeliveryTable(const std::vector<DeliveryRow>& rows) {
  std::string table = "| the source's allocator | delivery | µs/frame |\n|---|---|---:|\n";
  for (const DeliveryRow& row : rows) {
    const double straight = row.straightSeconds * 1e6;
    const double through = row.throughSeconds * 1e6;
    const std::string label = "| " + std::string(row.sourceAllocator) + " | ";
    table += label + "straight to the Null Renderer | " + Format("%.1f", straight) + " |\n";
    table += label + "through the filter | " + Format("%.1f", through) + " |\n";
    table += label + "the filter's cost | " + Format("%.1f", through - straight) + " |\n";
  }
  return table;
}
