#pragma once

#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "history/recorder.h"
#include "trend_host/trend_kind.h"
#include "trend_host/trend_marks.h"

namespace jtx {

// A window that shows a trend of the record; what the host knows of the trend windows.
class TrendView : public QWidget {
 public:
  using QWidget::QWidget;
  // Draws anew from the record, when the window can be seen.
  virtual void Refresh() = 0;
  // How long the window may wait between two redraws: as long as what it shows hardly moves.
  virtual std::int64_t RefreshEveryMs() const { return 1000; }
  // How the user left the view (its span, scales, what it hides), for the next window of its
  // kind within the program's run; Restore takes it back before the window shows.
  virtual QVariant State() const { return {}; }
  virtual void Restore(const QVariant&) {}
};

// What a trend window is made from: its kind, the record and the present plant time (with the
// record caught up to it), the window it belongs to, the moment plant time 0 was on the wall
// clock (milliseconds since 1970 UTC) and what it marks besides the values.
struct TrendViewRequest {
  TrendKind kind;
  const PlantRecorder* recorder;
  std::function<std::uint64_t()> present;
  QWidget* owner;
  std::optional<std::int64_t> start_epoch_ms;
  TrendMarksSource marks;
};
// Makes the window, or throws TrendUnavailable (or std::bad_alloc) where it cannot.
using TrendViewMaker = std::function<TrendView*(const TrendViewRequest&)>;

// Why a trend window cannot be made, in the words its report gives the user (UTF-8).
class TrendUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace jtx
