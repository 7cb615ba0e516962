/*
 * Turns what the plant recorder holds into marks for the trend charts, and words the Czech labels
 * they carry. MarksOfRecord first copies the noted events; if the recorder carries faults, it then
 * adds a band for each fault span and the temperatures the controllers saw. The label functions
 * share one switch over the fault kind, so a band on a chart and an event of a lesson name the
 * same fault alike.
 */
#include "trend_host/record_marks.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace jtx {
namespace {

QString Number(double value) {
  // Czech, as the trend windows write their numbers, without needless digits.
  QString text = QLocale(QLocale::Czech, QLocale::Czechia).toString(value, 'g', 6);
  // Only a negative value is touched: -0.05 comes out as "−0,05" with a true minus sign.
  if (value < 0) text.replace(QLatin1Char('-'), QChar(0x2212));
  return text;
}

// The magnitude's text after a name, when there is one to give.
QString Of(const QString& name, std::optional<double> magnitude, const char* unit) {
  // A magnitude of 0 is still a magnitude and is written out; only an empty one leaves the bare
  // name.
  return magnitude
             ? QStringLiteral("%1 %2 %3").arg(name, Number(*magnitude), QString::fromUtf8(unit))
             : name;
}

QString Label(std::optional<FaultKind> kind, std::size_t index, std::optional<double> magnitude) {
  // Without a kind there is nothing to switch on, and index and magnitude are ignored.
  if (!kind) return QStringLiteral("vnější řízení");
  switch (*kind) {
    case FaultKind::kHeatLoad:
      return Of(QStringLiteral("tepelná zátěž"), magnitude, "°C/s");
    case FaultKind::kSensorBias:
      return Of(QStringLiteral("posun čidla"), magnitude, "°C");
    case FaultKind::kSensorNoise:
      return Of(QStringLiteral("šum čidla"), magnitude, "°C");
    case FaultKind::kSensorFrozen:
      return QStringLiteral("zamrzlé čidlo");
    case FaultKind::kValveStuck:
      return QStringLiteral("zaseknutý ventil");
    case FaultKind::kValveSlow:
      return Of(QStringLiteral("pomalý ventil"), magnitude, "%");
    case FaultKind::kPumpFails:
      // Pumps are counted from 0 in the code and from 1 on the screen: index 1 reads "čerpadlo 2
      // nenaběhne".
      return QStringLiteral("čerpadlo %1 nenaběhne").arg(index + 1);
    case FaultKind::kConverterFault:
      return QStringLiteral("porucha měniče čerpadla %1").arg(index + 1);
  }
  // Reached only by a value outside the cases above, which gets an empty label.
  return {};
}

}  // namespace

QString FaultMarkLabel(std::optional<FaultKind> kind, std::size_t index, double magnitude) {
  return Label(kind, index, magnitude);
}

QString FaultSwitchLabel(const FaultSwitch& change) {
  // What ends is the fault, whatever magnitude the switch that ends it carries (a lesson's "off"
  // carries none).
  return change.on
             ? Label(change.kind, change.index, change.magnitude) + QStringLiteral(" – začátek")
             : Label(change.kind, change.index, std::nullopt) + QStringLiteral(" – konec");
}

QString TargetChangeLabel(std::size_t branch, const std::string& text) {
  // The text goes in last, so a "%1" typed in it is not taken for a placeholder. Branch 1 with
  // "23" gives "žádaná větve 2: 23".
  return QStringLiteral("žádaná větve %1: %2").arg(branch + 1).arg(QString::fromStdString(text));
}

TrendMarks MarksOfRecord(const PlantRecorder& recorder, std::uint64_t from_ms,
                         std::uint64_t to_ms) {
  TrendMarks marks;
  recorder.Marks(from_ms, to_ms,
                 [&](std::uint64_t t_ms, std::string_view label, std::optional<std::size_t> b) {
                   // The label arrives as a view, so the mark takes its own copy.
                   marks.instants.push_back(
                       {t_ms, std::string(label), b ? static_cast<int>(*b) : kWholePlant});
                 });
  if (!recorder.CarriesFaults()) return marks;
  // A fault still on lasts up to the newest second recorded, not into what has not come yet.
  const auto held = recorder.Span();
  const std::uint64_t newest = held ? held->second : 0;
  for (const FaultSpan& span : recorder.FaultSpans(from_ms, to_ms)) {
    TrendSpanMark mark;
    mark.from_ms = span.from_ms;
    // With the newest second at 8000, an open fault from 5000 ends at 8000; one from 9000 ends at
    // 9000, so the end never precedes the start.
    mark.to_ms = span.to_ms.value_or(std::max(newest, span.from_ms));
    mark.label = FaultMarkLabel(span.kind, span.index, span.magnitude).toStdString();
    mark.kind = span.External() ? TrendSpanKind::kControl : TrendSpanKind::kFault;
    // The kind is tested first, as an empty one must not be dereferenced.
    const bool pump = span.kind && InfoOf(*span.kind).per_pump;
    // For a pump fault the index is a pump's number, not a branch's.
    mark.branch = pump ? kWholePlant : static_cast<int>(span.index);
    marks.spans.push_back(std::move(mark));
  }
  recorder.Visit(from_ms, to_ms, [&](std::uint64_t t_ms, const TrendEnvelope& values) {
    for (std::size_t b = 0; b < 3; ++b) {
      // Relies on the three seen channels lying next to each other from kSeen1, in branch order.
      const double seen = values.last[kSeen1 + b];
      if (!std::isnan(seen)) marks.seen[b].push_back({t_ms, seen});
    }
  });
  return marks;
}

}  // namespace jtx
