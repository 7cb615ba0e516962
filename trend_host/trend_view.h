#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "history/recorder.h"
#include "trend_host/trend_kind.h"

namespace jtx {

// A window that shows a trend of the record; what the host knows of the trend windows.
class TrendView : public QWidget {
 public:
  using QWidget::QWidget;
  // Draws anew from the record, when the window can be seen.
  virtual void Refresh() = 0;
  // How long the window may wait between two redraws: as long as what it shows hardly moves.
  virtual std::int64_t RefreshEveryMs() const { return 1000; }
};

// What a trend window is made from: its kind, the record and the present plant time (with the
// record caught up to it), and the window it belongs to.
struct TrendViewRequest {
  TrendKind kind;
  const PlantRecorder* recorder;
  std::function<std::uint64_t()> present;
  QWidget* owner;
};
// Makes the window, or throws TrendUnavailable (or std::bad_alloc) where it cannot.
using TrendViewMaker = std::function<TrendView*(const TrendViewRequest&)>;

// Why a trend window cannot be made, in the words its report gives the user (UTF-8).
class TrendUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace jtx
