#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "history/recorder.h"
#include "plant/faults.h"
#include "trend_host/trend_marks.h"

namespace jtx {

// A fault or disturbance as the trend windows name it, with its magnitude where it has one
// ("tepelná zátěž −0,05 °C/s", "zaseknutý ventil", "čerpadlo 2 nenaběhne"); none: a valve driven
// from outside ("vnější řízení").
QString FaultMarkLabel(std::optional<FaultKind> kind, std::size_t index, double magnitude);
// A fault switched, as a lesson's event: "posun čidla 2 °C – začátek", "posun čidla – konec".
QString FaultSwitchLabel(const FaultSwitch& change);
// A target's text set by a lesson: "žádaná větve 2: 23".
QString TargetChangeLabel(std::size_t branch, const std::string& text);

// What the trend windows mark of the record within [from_ms, to_ms]: each fault's and each
// outside control's span as a band of its branch (the pumps' on every chart), the events noted
// in it, and, while a sensor fault makes it differ, the temperature each controller saw.
TrendMarks MarksOfRecord(const PlantRecorder& recorder, std::uint64_t from_ms, std::uint64_t to_ms);

}  // namespace jtx
