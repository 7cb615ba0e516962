#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "history/recorder.h"
#include "history/run_recording.h"
#include "plant/plant.h"
#include "tasks/plant_tasks.h"
#include "trend_host/trend_kind.h"
#include "trend_host/trend_view.h"

namespace jtx {

// The trends of the window program: the recorder of the plant, kept up by the runs of its tasks
// (plant time is the time since the host came up, with the tasks), and the trend windows, one of
// each kind at most, which belong to the host's parent widget (the main window) and stay above
// it. Open windows are redrawn after a run while they can be seen, at most once a second and no
// more often than they ask (RefreshEveryMs), so the record and its windows add no wake-up of
// their own. A window opens without taking the focus from the operator screen. Each kind keeps
// its place, size and view (TrendView::State) when it is closed, for the next time it opens in
// the program's run; nothing is kept beyond it. The windows go with the host.
class TrendHost : public QObject, public RunObserver {
 public:
  // Comes up as the tasks start: that is plant time 0. `make` makes the trend windows.
  TrendHost(const PlantObjects& plant, TrendViewMaker make, QObject* parent = nullptr);
  ~TrendHost() override;

  void BeforeRun(std::size_t task) override;
  void RunFailed(std::size_t task, const std::exception_ptr& error) override;

  // Opens the trend's window, or brings it to the front where it is open already, in either case
  // without activating it: the focus stays where the user has it. A window opens where it was
  // when it was last closed, else in the first free cell of the screen beside or below `clear`
  // (SetClearArea, TrendCells), else cascaded over them. A window that cannot be made or shown
  // is reported ("Průběh nelze otevřít: <why>.") and whatever was made of it goes; the plant and
  // its record go on, and the next request tries again.
  void Open(TrendKind kind);
  // Shows the report of a trend that cannot be opened; without one it goes to stderr.
  void SetReport(std::function<void(const QString&)> report) { report_ = std::move(report); }
  void SetClearArea(QWidget* clear) { clear_ = clear; }
  // What the windows mark besides the values (faults, events, the seen temperature).
  void SetMarks(TrendMarksSource marks) { marks_ = std::move(marks); }
  TrendView* Window(TrendKind kind) const;

  const PlantRecorder& Recorder() const { return recorder_; }
  // The recording, for whoever changes the plant from outside the runs (a lesson, a bus, a
  // journal that keeps the same moments).
  RunRecording& Recording() { return recording_; }
  std::uint64_t Now() const { return static_cast<std::uint64_t>(clock_.elapsed()); }
  // The moment plant time 0 was on the wall clock, in milliseconds since 1970 UTC.
  std::int64_t StartEpochMs() const { return start_epoch_ms_; }

  // How often the open windows have been redrawn for the runs.
  std::size_t RefreshCount() const { return refreshes_; }

  // The least time between two redraws of a window.
  static constexpr qint64 kRefreshMs = 1000;
  // The room a window manager's frame takes, at most, around a window.
  static constexpr int kFrame = 32;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a window of a kind was when it was last closed, and how its user left it.
  struct Kept {
    QPoint position;
    QSize size;
    QVariant state;
  };
  TrendView* Make(TrendKind kind);
  void Report(const QString& why) const;
  void Place(TrendView& window, TrendKind kind) const;
  bool Due(std::size_t kind, qint64 now) const;
  void RefreshSoon();
  void RefreshWindows();

  TrendViewMaker make_;
  std::function<void(const QString&)> report_;
  TrendMarksSource marks_;
  std::int64_t start_epoch_ms_ = 0;
  std::array<std::optional<Kept>, 4> kept_;
  PlantRecorder recorder_;
  QElapsedTimer clock_;
  RunRecording recording_;
  std::array<QPointer<TrendView>, 4> windows_;
  QPointer<QWidget> clear_;
  std::array<qint64, 4> last_refresh_{};  // when each window was last redrawn
  bool refresh_posted_ = false;
  std::size_t refreshes_ = 0;
};

// The cells a new trend window may take, frame included, in the order they are taken: the part of
// `screen` right of `clear` (its whole height) and the part below it, each cut into a grid of
// cells as near `preferred` as the room allows and none smaller than `least` (sizes with the
// frame).
std::vector<QRect> TrendCells(const QRect& screen, const QRect& clear, QSize preferred,
                              QSize least);

}  // namespace jtx
