#include "shell/program.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <dlfcn.h>

#ifdef JTX_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "plant/exceptions.h"
#include "shell/application.h"
#include "shell/qt_timers.h"
#include "shell/signals.h"

namespace jtx {
namespace {

ProgramApplication::FailureHandler& EventFailureHandler() {
  static ProgramApplication::FailureHandler handler;
  return handler;
}

constexpr int kDesignDpi = 96;

int LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : kDesignDpi;
}

// Keeps the decimal separator in step with the user's regional setting.
class LocaleWatcher : public QObject {
 public:
  LocaleWatcher(FormatSettings& format, std::function<DecimalSeparator()> read)
      : format_(format), read_(std::move(read)) {
    qApp->installEventFilter(this);
  }
  ~LocaleWatcher() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LocaleChange) format_.SetSeparator(read_());
    return false;
  }

 private:
  FormatSettings& format_;
  std::function<DecimalSeparator()> read_;
};

// The start-up step that builds and shows the main form; its address stands for the place of a
// failure in the last-resort report, since a C++ exception does not carry the address it was
// raised at.
void CreateMainForm(const ProgramParts& parts, const FormContext& context, TApplication& app,
                    std::unique_ptr<QWidget>& form) {
  form = parts.create_form(context);
  app.SetMainForm(form.get());
  app.ShowMainForm();
}

void ShowLastResort(const std::exception_ptr& error, std::uint32_t address) {
  const std::string text =
      LastResortText(ExceptionClassName(error), ModuleName(), address, ExceptionMessage(error));
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

// Holds back Qt's messages while the QApplication is built: a fatal one (no platform could be
// started) becomes one line and exit code 1 instead of an abort; the rest are passed on after.
class StartupMessages {
 public:
  StartupMessages() {
    platform_ = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? QByteArray("xcb")
                                                               : qgetenv("QT_QPA_PLATFORM");
    instance_ = this;
    previous_ = qInstallMessageHandler(&StartupMessages::Handle);
  }
  ~StartupMessages() { Release(); }

  void Release() {
    if (instance_ != this) return;
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
    for (const Message& m : held_) {
      const QMessageLogger logger(nullptr, 0, nullptr, m.category.c_str());
      switch (m.type) {
        case QtDebugMsg:
          logger.debug("%s", qUtf8Printable(m.text));
          break;
        case QtInfoMsg:
          logger.info("%s", qUtf8Printable(m.text));
          break;
        case QtWarningMsg:
          logger.warning("%s", qUtf8Printable(m.text));
          break;
        default:
          logger.critical("%s", qUtf8Printable(m.text));
          break;
      }
    }
    held_.clear();
  }

 private:
  struct Message {
    QtMsgType type;
    std::string category;
    QString text;
  };

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartupMessages* self = instance_;
    if (type == QtFatalMsg) {
      std::fprintf(stderr,
                   "%s: cannot open a window: the window system (Qt platform \"%s\") "
                   "could not be started\n",
                   kProgramName, self != nullptr ? self->platform_.constData() : "?");
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (self != nullptr) {
      self->held_.push_back(
          {type, context.category != nullptr ? context.category : "default", text});
    }
  }

  static inline StartupMessages* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QByteArray platform_;
  std::vector<Message> held_;
};

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // A copy: the handler may be replaced while its report is open.
    const FailureHandler handler = EventFailureHandler();
    if (!handler) throw;
    handler(std::current_exception());
    return false;
  }
}

void ProgramApplication::SetEventFailureHandler(FailureHandler handler) {
  EventFailureHandler() = std::move(handler);
}

int RunProgram(ProgramParts parts) {
  QCoreApplication::setApplicationName(QString::fromUtf8(kProgramName));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(kProgramName));

  std::unique_ptr<QtTimerService> own_timers;
  QtTimerService* timers = parts.timers;
  if (timers == nullptr) {
    own_timers = std::make_unique<QtTimerService>();
    timers = own_timers.get();
  }
  timers->SetDelivering(false);

  TApplication application;
  application.SetTitle(QString::fromUtf8(kApplicationTitle));
  application.SetIcon(parts.icon);
  application.SetTimerService(timers);

  FormatSettings format;
  format.SetSeparator(parts.read_separator());
  const LocaleWatcher locale_watcher(format, parts.read_separator);

  const QuitSignals quit_signals([&application](int) { application.Terminate(); });

  // Declared last: the form and its timers go first at the end.
  std::unique_ptr<QWidget> form;
  try {
    const FormContext context{*timers, application, format, LogicalDpi()};
    CreateMainForm(parts, context, application, form);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    application.SetMainForm(nullptr);
    if (form != nullptr) form->hide();
    form.reset();
    if (!application.Terminated()) {
      ShowLastResort(error, CodeOffset(reinterpret_cast<const void*>(&CreateMainForm)));
    }
    return 1;
  }

  ProgramApplication::SetEventFailureHandler(
      [&application](const std::exception_ptr& error) { application.ReportEventFailure(error); });
  application.Run();
  ProgramApplication::SetEventFailureHandler(nullptr);

  // Halt: nothing is asked and nothing is saved.
  application.SetShowHint(false);
  if (form != nullptr) form->hide();
  application.SetMainForm(nullptr);
  form.reset();
  return 0;
}

int Main(int argc, char** argv, const std::function<ProgramParts()>& make_parts) {
  if (const std::optional<std::string> problem = DisplayProblem(&std::getenv, &CanOpenXDisplay)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, problem->c_str());
    return 1;
  }
  // The window applies its own resolution rule; Qt must not scale on top of it.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                           "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_USE_PHYSICAL_DPI"}) {
    qunsetenv(name);
  }
  // The program takes no arguments, and Qt gets none to interpret either.
  static std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
  static char* qt_argv[] = {program.data(), nullptr};
  static int qt_argc = 1;

  StartupMessages messages;
  ProgramApplication app(qt_argc, qt_argv);
  messages.Release();
  return RunProgram(make_parts());
}

std::string LastResortText(std::string_view class_name, std::string_view module,
                           std::uint32_t address, std::string_view message) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address));
  std::string text = "Exception ";
  text += class_name;
  text += " in module ";
  text += module;
  text += " at ";
  text += hex;
  text += ".\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

std::string ModuleName() {
  const QString path = QCoreApplication::applicationFilePath();
  if (!path.isEmpty()) return QFileInfo(path).fileName().toStdString();
  return kProgramName;
}

std::uint32_t CodeOffset(const void* code) {
  Dl_info info{};
  if (code == nullptr || dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return 0;
  const auto offset =
      reinterpret_cast<std::uintptr_t>(code) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint32_t>(offset);
}

std::optional<std::string> DisplayProblem(const std::function<const char*(const char*)>& getenv,
                                          const std::function<bool(const char*)>& can_open_x) {
  const auto value = [&getenv](const char* name) {
    const char* v = getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  const std::string platform = value("QT_QPA_PLATFORM");
  // Another platform was asked for by name: Qt decides, and a failure is caught as it starts.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return std::nullopt;
  const std::string display = value("DISPLAY");
  if (display.empty()) {
    if (platform.empty() && !value("WAYLAND_DISPLAY").empty()) return std::nullopt;
    return "cannot open a window: no display (DISPLAY is not set)";
  }
  if (!can_open_x(display.c_str()))
    return "cannot open a window: cannot open display \"" + display + "\"";
  return std::nullopt;
}

bool CanOpenXDisplay(const char* name) {
#ifdef JTX_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return ok;
#else
  // Without libxcb the start of Qt's own platform tells, through StartupMessages.
  (void)name;
  return true;
#endif
}

}  // namespace jtx
