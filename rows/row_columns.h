#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace jtx {

// What a column of the plant's rows holds, as it is written and read back.
enum class ColumnKind {
  kTime,    // t_ms: whole milliseconds, unsigned 64 bits
  kTask,    // the timer whose run the row follows, or "sample"
  kWhole,   // an opening or a pump gauge: a whole percent, signed 32 bits
  kOffset,  // a temperature offset: the shortest decimal of a double
  kText,    // a readout, the flow, the report or a target: text as it stands
  kPeriod,  // a controller's period: whole milliseconds, unsigned 32 bits
  kFlag,    // a pump's stopped picture shown: 0/1 in CSV, false/true in JSON lines
  kSeen,    // a temperature a controller saw: the shortest decimal of a double, or none (empty
            // in CSV, null in JSON lines)
};

struct RowColumn {
  std::string_view name;  // the CSV header's name and the JSON lines' key
  ColumnKind kind;
};

// The simulator's columns in its order. Two groups come only when asked for, so that the output
// without them stays what tools rely on: the target texts, then the faults and disturbances with
// what each controller saw.
inline constexpr std::array<RowColumn, 32> kRowColumns{{
    {"t_ms", ColumnKind::kTime},        {"task", ColumnKind::kTask},
    {"opening1", ColumnKind::kWhole},   {"opening2", ColumnKind::kWhole},
    {"opening3", ColumnKind::kWhole},   {"offset1", ColumnKind::kOffset},
    {"offset2", ColumnKind::kOffset},   {"offset3", ColumnKind::kOffset},
    {"readout1", ColumnKind::kText},    {"readout2", ColumnKind::kText},
    {"readout3", ColumnKind::kText},    {"interval1", ColumnKind::kPeriod},
    {"interval2", ColumnKind::kPeriod}, {"interval3", ColumnKind::kPeriod},
    {"pump1", ColumnKind::kWhole},      {"pump2", ColumnKind::kWhole},
    {"pump3", ColumnKind::kWhole},      {"stopped1", ColumnKind::kFlag},
    {"stopped2", ColumnKind::kFlag},    {"stopped3", ColumnKind::kFlag},
    {"flow", ColumnKind::kText},        {"report", ColumnKind::kText},
    {"target1", ColumnKind::kText},     {"target2", ColumnKind::kText},
    {"target3", ColumnKind::kText},     {"faults1", ColumnKind::kText},
    {"faults2", ColumnKind::kText},     {"faults3", ColumnKind::kText},
    {"pump_faults", ColumnKind::kText}, {"seen1", ColumnKind::kSeen},
    {"seen2", ColumnKind::kSeen},       {"seen3", ColumnKind::kSeen},
}};

// The first column of each group; a group of three is branches 1, 2, 3.
enum RowColumnIndex : std::size_t {
  kTimeColumn = 0,
  kTaskColumn = 1,
  kOpeningColumn = 2,
  kOffsetColumn = 5,
  kReadoutColumn = 8,
  kIntervalColumn = 11,
  kPumpColumn = 14,
  kStoppedColumn = 17,
  kFlowColumn = 20,
  kReportColumn = 21,
  kTargetColumn = 22,  // the optional target columns begin here
  kFaultsColumn = 25,  // the optional fault columns begin here
  kPumpFaultsColumn = 28,
  kSeenColumn = 29,
};

inline constexpr std::size_t kPlainColumnCount = kTargetColumn;
inline constexpr std::size_t kTargetColumnCount = kFaultsColumn - kTargetColumn;
inline constexpr std::size_t kFaultColumnCount = kRowColumns.size() - kFaultsColumn;

// Which of the optional groups a file of rows has.
struct RowGroups {
  bool targets = false;
  bool faults = false;
  bool operator==(const RowGroups&) const = default;
};

constexpr std::size_t ColumnCount(RowGroups groups) {
  return kPlainColumnCount + (groups.targets ? kTargetColumnCount : 0) +
         (groups.faults ? kFaultColumnCount : 0);
}
// The column of the k-th field of a row with these groups.
constexpr std::size_t ColumnAt(RowGroups groups, std::size_t k) {
  if (k < kPlainColumnCount || groups.targets) return k;
  return k + kTargetColumnCount;
}
// Whether a row with these groups has that column.
constexpr bool HasColumn(RowGroups groups, std::size_t column) {
  if (column < kTargetColumn) return true;
  if (column < kFaultsColumn) return groups.targets;
  return groups.faults;
}

// The values of the task column.
inline constexpr std::array<std::string_view, 6> kRowTasks{"Timer1", "Timer2", "Timer3",
                                                           "Timer4", "Timer5", "sample"};
inline constexpr std::size_t kSampleTask = 5;

static_assert(kRowColumns[kTimeColumn].name == "t_ms");
static_assert(kRowColumns[kTaskColumn].name == "task");
static_assert(kRowColumns[kOpeningColumn].name == "opening1");
static_assert(kRowColumns[kOffsetColumn].name == "offset1");
static_assert(kRowColumns[kReadoutColumn].name == "readout1");
static_assert(kRowColumns[kIntervalColumn].name == "interval1");
static_assert(kRowColumns[kPumpColumn].name == "pump1");
static_assert(kRowColumns[kStoppedColumn].name == "stopped1");
static_assert(kRowColumns[kFlowColumn].name == "flow");
static_assert(kRowColumns[kReportColumn].name == "report");
static_assert(kRowColumns[kTargetColumn].name == "target1");
static_assert(kRowColumns[kFaultsColumn].name == "faults1");
static_assert(kRowColumns[kPumpFaultsColumn].name == "pump_faults");
static_assert(kRowColumns[kSeenColumn].name == "seen1");
static_assert(kRowTasks[kSampleTask] == "sample");

}  // namespace jtx
