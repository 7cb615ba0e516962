#include "shell/application.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QThread>
#include <QWindow>

#include "shell/legacy_title.h"
#include "shell/qt_timers.h"
#include "shell/report_box.h"
#include "shell/shown_report_text.h"
#include "tasks/report.h"

namespace jtx {

namespace {

// A window title is read back through a buffer of this many characters.
constexpr int kTitleLength = 255;

bool CancelsHint(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::ApplicationStateChange:
      return true;
    default:
      return false;
  }
}

// Releases the mouse grab and closes popups, ending a mouse operation in progress.
void CancelMouseOperation() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace

TApplication::TApplication() : hints_(*this, *this, hint_box_) {
  hint_timer_.setSingleShot(true);
  // The pauses are lower bounds; a coarse timer may end up to a twentieth early.
  hint_timer_.setTimerType(Qt::PreciseTimer);
  connect(&hint_timer_, &QTimer::timeout, this, [this] { hints_.WaitElapsed(); });
  // Closing the main form ends the program, whatever else is open; nothing else does.
  quit_on_last_window_closed_ = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
}

TApplication::~TApplication() {
  qApp->removeEventFilter(this);
  QGuiApplication::setQuitOnLastWindowClosed(quit_on_last_window_closed_);
}

void TApplication::SetTitle(const QString& title) {
  title_ = title;
  if (main_form_ != nullptr && main_form_->isVisible()) main_form_->setWindowIconText(title_);
}

void TApplication::SetIcon(const QImage& icon) {
  QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

void TApplication::SetMainForm(QWidget* form) {
  if (main_form_ != nullptr) main_form_->removeEventFilter(this);
  hints_.Cancel();
  main_form_ = form;
  hint_source_ = dynamic_cast<const HintSource*>(form);
  if (form != nullptr) form->installEventFilter(this);
}

void TApplication::HandleException(TTimer& sender, const std::exception_ptr& error) {
  Report(&sender, error);
}

void TApplication::ReportEventFailure(const std::exception_ptr& error) {
  Report(this, error);
}

void TApplication::Report(const void* source, const std::exception_ptr& error) {
  if (terminated_) return;
  if (open_reports_.count(source) != 0) {
    ++dropped_reports_;
    return;
  }
  std::string report = error ? ReportText(error) : std::string();
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(closed_reports_,
                [&](const auto& closed) { return now - closed.second.at >= report_grace_; });
  if (const auto closed = closed_reports_.find(source); closed != closed_reports_.end()) {
    if (closed->second.text == report) {
      ++dropped_reports_;
      return;
    }
    closed_reports_.erase(closed);
  }
  open_reports_.insert(source);
  CancelMouseOperation();
  hints_.Cancel();

  const QString text = ShownReportText(QString::fromStdString(report));
  const QPointer<QWidget> was_active = QApplication::activeWindow();
  QWidget* owner = was_active != nullptr ? was_active.data() : main_form_.data();
  // Owned by its window so that it stays above it; the pointer guards against that window
  // taking the box with it.
  const QPointer<QMessageBox> box = new ReportBox(title_.left(kTitleLength), text, owner);
  box->setWindowModality(Qt::ApplicationModal);
  if (report_shown_) report_shown_(report);
  box->exec();
  delete box.data();
  if (report_closed_) report_closed_();

  open_reports_.erase(source);
  if (terminated_) return;
  closed_reports_[source] = {std::move(report), std::chrono::steady_clock::now()};
  if (was_active != nullptr && was_active->isVisible()) was_active->activateWindow();
}

void TApplication::ShowMainForm() {
  if (main_form_ == nullptr || terminated_ || main_form_->isVisible()) return;
  // The icon name, which the window system shows for the program where it has no room for the
  // caption, carries the application title.
  main_form_->setWindowIconText(title_);
  main_form_->showMaximized();
  WriteLegacyWindowName(*main_form_);
  main_form_->activateWindow();
}

void TApplication::Run() {
  ShowMainForm();
  if (timers_ != nullptr && !terminated_) timers_->SetDelivering(true);
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (timers_ != nullptr) timers_->SetDelivering(false);
  hints_.Cancel();
  // Outside any loop exit() would only make the next loop end before it started.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void TApplication::CheckMainFormClosed() {
  if (main_form_ != nullptr && !main_form_->isVisible()) Terminate();
}

QWindow* TApplication::MainWindowHandle() const {
  return main_form_ != nullptr ? main_form_->windowHandle() : nullptr;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove) {
    // Taken once per pointer event, at its window: moves over every child count, tracking or
    // not, and a window of ours other than the main form has no hints.
    if (watched->isWindowType()) {
      pointer_window_ = static_cast<QWindow*>(watched);
      pointer_pos_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      hints_.MouseMoved(*pointer_pos_);
    }
  } else if (type == QEvent::Leave) {
    if (watched->isWindowType() && watched == pointer_window_) {
      pointer_window_ = nullptr;
      pointer_pos_.reset();
      hints_.Cancel();
    }
  } else if (CancelsHint(type)) {
    hints_.Cancel();
  } else if (type == QEvent::ToolTip) {
    return true;  // the hint display is ours; no second pop-up from the toolkit
  } else if ((type == QEvent::WindowTitleChange || type == QEvent::WinIdChange) &&
             watched == main_form_) {
    // Qt has just written the legacy title in the locale's encoding.
    WriteLegacyWindowName(*main_form_);
  } else if (type == QEvent::Close && watched == main_form_) {
    // Decided once the close has run: the form ends the program only if it really went away.
    QMetaObject::invokeMethod(
        this, [this] { CheckMainFormClosed(); }, Qt::QueuedConnection);
  }
  return false;
}

std::optional<HintTarget> TApplication::TargetAt(QPoint global_pos) const {
  QWindow* main_window = MainWindowHandle();
  if (hint_source_ == nullptr || main_window == nullptr || pointer_window_ != main_window) {
    return std::nullopt;
  }
  return hint_source_->HintTargetAt(global_pos);
}

// Every move over our windows comes by, so the last one is where the pointer is; once it has
// left, the hint is cancelled anyway.
QPoint TApplication::CursorPos() const {
  return pointer_pos_.value_or(QCursor::pos());
}

bool TApplication::ProgramActive() const {
  return QApplication::activeWindow() != nullptr;
}

void TApplication::StartWait(int ms) {
  hint_timer_.start(ms);
}

void TApplication::StopWait() {
  hint_timer_.stop();
}

}  // namespace jtx
