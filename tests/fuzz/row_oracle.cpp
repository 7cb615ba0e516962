/*
 * Checks the row reader against itself, against ReadRows and against RowWriter. Read turns input
 * into a Reading of owned rows, the error and the form; RowDisagreement takes the reading in one
 * piece as the reference and compares it with readings in small chunks and with the table.
 * Accepted input then goes through Write and Read again, which must give equal rows, and a second
 * Write must give the same bytes.
 */
#include "row_oracle.h"

#include <array>
#include <bit>
#include <cstdint>
#include <sstream>
#include <vector>

#include "rows/row_reader.h"
#include "rows/row_writer.h"

namespace jtx::oracle {
namespace {

// A row as read, its texts kept; offsets by their bits, so that the sign of zero counts.
struct Kept {
  std::uint64_t t_ms = 0;
  std::string task;
  std::array<std::int32_t, 3> openings{};
  std::array<std::uint64_t, 3> offsets{};
  std::array<std::string, 3> readouts;
  std::array<std::uint32_t, 3> intervals{};
  std::array<std::int32_t, 3> pumps{};
  std::array<bool, 3> stopped{};
  std::string flow;
  std::string report;
  std::array<std::string, 3> targets;
  std::size_t line = 0;
  bool operator==(const Kept&) const = default;

  // The line number has no place in a PlantRow and is left behind; Read sets it afresh from the
  // reader when the written text is read again.
  PlantRow View() const {
    PlantRow row;
    row.t_ms = t_ms;
    row.task = task;
    row.openings = openings;
    for (std::size_t i = 0; i < 3; ++i) {
      row.offsets[i] = std::bit_cast<double>(offsets[i]);
      row.readouts[i] = readouts[i];
      row.targets[i] = targets[i];
    }
    row.intervals = intervals;
    row.pumps = pumps;
    row.stopped = stopped;
    row.flow = flow;
    row.report = report;
    return row;
  }
};

// Copies the texts into strings of its own, so the result stays usable after the reader's callback
// has returned.
Kept Keep(const PlantRow& row, std::size_t line) {
  Kept k;
  k.t_ms = row.t_ms;
  k.task = row.task;
  k.openings = row.openings;
  for (std::size_t i = 0; i < 3; ++i) {
    k.offsets[i] = std::bit_cast<std::uint64_t>(row.offsets[i]);
    k.readouts[i] = row.readouts[i];
    k.targets[i] = row.targets[i];
  }
  k.intervals = row.intervals;
  k.pumps = row.pumps;
  k.stopped = row.stopped;
  k.flow = row.flow;
  k.report = row.report;
  k.line = line;
  return k;
}

struct Reading {
  std::vector<Kept> rows;
  std::string error;
  OutputFormat format = OutputFormat::kCsv;
  bool with_targets = false;
};

// The chunk must not be 0, or the loop would not advance. Chunks of 3 split 7 bytes at 0, 3 and 6,
// the last holding one byte. With npos the first substr takes everything and the step carries `at`
// past the end, so there is a single Feed.
Reading Read(std::string_view input, std::size_t chunk) {
  Reading r;
  RowReader reader([&](const PlantRow& row, std::size_t line) {
    r.rows.push_back(Keep(row, line));
    return true;
  });
  bool ok = true;
  for (std::size_t at = 0; ok && at < input.size(); at += chunk) {
    ok = reader.Feed(input.substr(at, chunk));
  }
  // Finish is skipped once Feed has refused; empty input gets no Feed but is still finished.
  if (ok) reader.Finish();
  r.error = reader.Error();
  if (reader.Format()) r.format = *reader.Format();
  r.with_targets = reader.WithTargets();
  return r;
}

std::string Write(const Reading& read) {
  std::string out;
  RowWriter writer(read.format, read.with_targets, [&](std::string_view chunk) {
    out += chunk;
    return true;
  });
  writer.Header();
  for (const Kept& row : read.rows) writer.Row(row.View());
  writer.Flush();
  return out;
}

// The first difference between two readings, if any.
std::optional<std::string> Differs(const Reading& a, const Reading& b) {
  // Rows are compared even when both readings failed with the same error, so those delivered
  // before the error must agree too.
  if (a.error != b.error) return "error '" + a.error + "' against '" + b.error + "'";
  if (a.rows.size() != b.rows.size()) {
    return std::to_string(a.rows.size()) + " rows against " + std::to_string(b.rows.size());
  }
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    if (a.rows[i] != b.rows[i]) return "row " + std::to_string(i) + " differs";
  }
  // The form counts only for accepted input; after an error it may still be the Reading's default.
  if (a.error.empty() && (a.format != b.format || a.with_targets != b.with_targets)) {
    return "the form differs";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RowDisagreement(std::string_view input) {
  const Reading whole = Read(input, std::string_view::npos);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    if (const auto d = Differs(whole, Read(input, chunk))) {
      return "in chunks of " + std::to_string(chunk) + ": " + *d;
    }
  }
  // A table must exist exactly when the reader reports no error, with the same error text and as
  // many rows.
  const ReadRowsResult table = ReadRows(input, '.');
  if (table.table.has_value() != whole.error.empty() || table.error != whole.error ||
      (table.table && table.table->Size() != whole.rows.size())) {
    return "the table disagrees with the reader: '" + table.error + "'";
  }
  if (!whole.error.empty()) return std::nullopt;
  const std::string written = Write(whole);
  Reading again = Read(written, std::string_view::npos);
  if (const auto d = Differs(whole, again)) return "written again: " + *d;
  // The input may be spelled differently from what RowWriter produces, so bytes are compared only
  // between two written texts.
  if (Write(again) != written) return "written a second time, the rows differ in their bytes";
  return std::nullopt;
}

bool RowsAccepted(std::string_view input) {
  return Read(input, std::string_view::npos).error.empty();
}

}  // namespace jtx::oracle
