#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/hint_display.h"
#include "shell/hint_source.h"
#include "shell/hint_window.h"
#include "tasks/timer.h"

class QEvent;
class QWindow;

namespace jtx {

class QtTimerService;

// The application object: title, icon, main form, hint display, the error report of a failed
// task, and the event loop. Needs a QApplication.
class TApplication : public QObject, public ExceptionHandler, private HintWorld, private HintClock {
 public:
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The title error reports carry as their caption. Kept apart from the main window's caption,
  // which Qt would otherwise have suffixed with it.
  QString Title() const { return title_; }
  void SetTitle(const QString& title);
  // For the taskbar entry and every window without an icon of its own.
  void SetIcon(const QImage& icon);

  // The window whose closing ends the program; its hints are shown when it is a HintSource.
  void SetMainForm(QWidget* form);
  QWidget* MainForm() const { return main_form_; }
  // Whose deliveries start once the main form is visible, and stop at Terminate.
  void SetTimerService(QtTimerService* timers) { timers_ = timers; }

  HintDisplay& Hints() { return hints_; }
  const HintWindow& HintBox() const { return hint_box_; }
  bool ShowHint() const { return hints_.ShowHint(); }
  void SetShowHint(bool on) { hints_.SetShowHint(on); }

  // Shows a modal report: at most one open per task; a further failure of a task whose report
  // is still open is dropped, and so is, for the grace period after the user has closed a task's
  // report, a failure of that task with the same text (the user needs the time to get to the
  // cause). A different text reports at once. Returns once the report is closed.
  void HandleException(TTimer& sender, const std::exception_ptr& error) override;
  // The same report for a failure that escaped the handling of any other event.
  void ReportEventFailure(const std::exception_ptr& error);
  std::size_t OpenReports() const { return open_reports_.size(); }
  // Who hears of each report as it is shown (its text) and as it is closed, such as a journal.
  using ReportHeard = std::function<void(const std::string& text)>;
  void SetReportListeners(ReportHeard shown, std::function<void()> closed) {
    report_shown_ = std::move(shown);
    report_closed_ = std::move(closed);
  }
  std::size_t DroppedReports() const { return dropped_reports_; }
  static constexpr std::chrono::milliseconds kReportGrace{5000};
  void SetReportGrace(std::chrono::milliseconds grace) { report_grace_ = grace; }

  // Shows the main form maximized (once) and activates it.
  void ShowMainForm();
  // Shows the main form, starts the deliveries and runs the event loop until Terminate.
  // Returns at once when Terminate came first.
  void Run();
  // Ends every event loop, nested ones included (open reports close); no tick follows.
  void Terminate();
  bool Terminated() const { return terminated_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // HintWorld
  std::optional<HintTarget> TargetAt(QPoint global_pos) const override;
  QPoint CursorPos() const override;
  bool ProgramActive() const override;
  // HintClock
  void StartWait(int ms) override;
  void StopWait() override;

  void Report(const void* source, const std::exception_ptr& error);
  void CheckMainFormClosed();
  QWindow* MainWindowHandle() const;

  QString title_;
  QPointer<QWidget> main_form_;
  const HintSource* hint_source_ = nullptr;
  QtTimerService* timers_ = nullptr;
  bool terminated_ = false;
  bool quit_on_last_window_closed_ = true;

  HintWindow hint_box_;
  QTimer hint_timer_;
  HintDisplay hints_;
  QPointer<QWindow> pointer_window_;   // the window of ours that the pointer is over
  std::optional<QPoint> pointer_pos_;  // where the last move over it went

  struct ClosedReport {
    std::string text;
    std::chrono::steady_clock::time_point at;
  };
  // Both by task, or this for failures of other events.
  std::set<const void*> open_reports_;
  std::map<const void*, ClosedReport> closed_reports_;
  std::chrono::milliseconds report_grace_ = kReportGrace;
  std::size_t dropped_reports_ = 0;
  ReportHeard report_shown_;
  std::function<void()> report_closed_;
};

}  // namespace jtx
