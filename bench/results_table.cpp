#include "results_table.h"

#include <cstdio>
#include <map>
#include <tuple>

namespace {

// When every case covers every size, a row is one size of a route and the
// columns are the cases; otherwise each case names its size in its column.
struct RowKey {
  RouteId route;
  NominalSize size;  // 0 x 0 when the columns carry the size
  EntryRole role;
  std::string form;
  std::string label;
};

using CellKey = std::tuple<int, int, int, int, std::string, const BenchCase*>;

CellKey CellOf(RouteId route, NominalSize size, EntryRole role, const std::string& form, const BenchCase* c) {
  return {static_cast<int>(route), size.width, size.height, static_cast<int>(role), form, c};
}

std::string Format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof(text), pattern, value);
  return text;
}

std::string SizeText(RouteId route, NominalSize size) {
  const RouteFrame frame = FrameOf(route, size);
  return std::to_string(frame.width) + "×" + std::to_string(frame.height);
}

std::string CaseTitle(const BenchCase& c) {
  std::string title = c.temperature == Temperature::kCold ? "cold" : "hot";
  if (!c.everySize) title += " " + std::to_string(c.size.width) + "×" + std::to_string(c.size.height);
  return title;
}

class CTable {
 public:
  CTable(const std::vector<BenchResult>& results, const std::vector<BenchCase>& cases) : m_cases(cases) {
    m_bySize = true;
    for (const BenchCase& c : cases) m_bySize = m_bySize && c.everySize;
    for (const BenchResult& r : results) {
      const BenchEntry& e = *r.entry;
      m_seconds[CellOf(e.route, e.size, e.role, e.form, r.benchCase)] = r.medianSeconds;
      m_hasLibyuv = m_hasLibyuv || e.role == EntryRole::kLibyuv;
      AddRow(e);
    }
  }

  std::string Render() const {
    std::string text = m_bySize ? "| route | size | form |" : "| route | form |";
    std::string rule = m_bySize ? "|---|---|---|" : "|---|---|";
    for (const BenchCase& c : m_cases) {
      const std::string title = CaseTitle(c);
      text += " " + title + " µs/frame |";
      rule += "---:|";
      if (m_hasLibyuv) {
        text += " " + title + " ÷ libyuv |";
        rule += "---:|";
      }
      text += " " + title + " ÷ memcpy |";
      rule += "---:|";
    }
    text += "\n" + rule + "\n";
    const EntryRole roles[] = {EntryRole::kOurs, EntryRole::kLibyuv, EntryRole::kMemcpy};
    for (RouteId route : AllRoutes()) {
      const std::vector<NominalSize> sizes = m_bySize ? NominalSizesOf(route) : std::vector<NominalSize>{{0, 0}};
      for (NominalSize size : sizes) {
        for (EntryRole role : roles) {
          for (const RowKey& row : m_rows) {
            if (row.route == route && row.size == size && row.role == role) text += RenderRow(row);
          }
        }
      }
    }
    return text;
  }

 private:
  void AddRow(const BenchEntry& e) {
    const NominalSize size = m_bySize ? e.size : NominalSize{0, 0};
    for (const RowKey& row : m_rows) {
      if (row.route == e.route && row.size == size && row.role == e.role && row.form == e.form) return;
    }
    // In a row of one size the memcpy peer can say how many bytes it moves.
    const bool sayBytes = e.role == EntryRole::kMemcpy && m_bySize;
    m_rows.push_back(
        {e.route, size, e.role, e.form, sayBytes ? e.form + " " + std::to_string(e.sourceBytes) + " B" : e.form});
  }

  // The time of one row's entry in one case: at the row's size, or at the case's.
  bool Seconds(RouteId route, NominalSize size, EntryRole role, const std::string& form, const BenchCase& c,
               double* seconds) const {
    const auto found = m_seconds.find(CellOf(route, size, role, form, &c));
    if (found == m_seconds.end()) return false;
    *seconds = found->second;
    return true;
  }

  // A colour route's form names its matrix and range in brackets ("[BT.709 full]"),
  // BT.601 limited range in none.
  static std::string ColourOf(const std::string& form) {
    const size_t bracket = form.find(" [");
    return bracket == std::string::npos ? std::string() : form.substr(bracket);
  }

  // The first peer of `role` for the route in the colour `colour` (memcpy has none).
  bool PeerSeconds(RouteId route, NominalSize size, EntryRole role, const BenchCase& c, double* seconds,
                   const std::string& colour = std::string()) const {
    for (const RowKey& row : m_rows) {
      if (row.route == route && row.role == role && ColourOf(row.form) == colour &&
          Seconds(route, size, role, row.form, c, seconds)) {
        return true;
      }
    }
    return false;
  }

  std::string RenderRow(const RowKey& row) const {
    std::string text = "| " + std::string(RouteName(row.route)) + " |";
    if (m_bySize) text += " " + SizeText(row.route, row.size) + " |";
    text += " " + row.label + " |";
    for (const BenchCase& c : m_cases) {
      const NominalSize size = m_bySize ? row.size : c.size;
      double seconds = 0;
      double libyuv = 0;
      double memcpy = 0;
      const bool measured = Seconds(row.route, size, row.role, row.form, c, &seconds);
      const bool ours = row.role == EntryRole::kOurs;
      text += measured ? Format(" %.1f |", seconds * 1e6) : " — |";
      if (m_hasLibyuv) {
        text += measured && ours && PeerSeconds(row.route, size, EntryRole::kLibyuv, c, &libyuv, ColourOf(row.form))
                    ? Format(" %.2f |", seconds / libyuv)
                    : " |";
      }
      text += measured && ours && PeerSeconds(row.route, size, EntryRole::kMemcpy, c, &memcpy)
                  ? Format(" %.2f |", seconds / memcpy)
                  : " |";
    }
    return text + "\n";
  }

  const std::vector<BenchCase>& m_cases;
  bool m_bySize = true;
  bool m_hasLibyuv = false;
  std::map<CellKey, double> m_seconds;
  std::vector<RowKey> m_rows;
};

}  // namespace

std::string MarkdownTable(const std::vector<BenchResult>& results, const std::vector<BenchCase>& cases) {
  return CTable(results, cases).Render();
}
