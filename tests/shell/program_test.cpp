#include "shell/program.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "plant/exceptions.h"
#include "shell/application.h"
#include "shell/qt_timers.h"
#include "support/event_loop.h"
#include "support/modal_watcher.h"
#include "support/stand_in_form.h"

namespace jtx {
namespace {

using testing::ModalWatcher;
using testing::RunFor;
using testing::StandInForm;

// Refuses every start after the first `allowed`.
class RefusingTimers : public SystemTimerService {
 public:
  RefusingTimers(SystemTimerService& inner, int allowed) : inner_(inner), allowed_(allowed) {}
  Handle Start(std::uint32_t interval_ms, TTimer& target) override {
    // A handle of 0 tells the caller that no timer could be started.
    if (allowed_ == 0) return 0;
    --allowed_;
    return inner_.Start(interval_ms, target);
  }
  // Stopping does not raise the allowance: allowed_ counts starts, not timers that are running.
  void Stop(Handle handle) override { inner_.Stop(handle); }

 private:
  SystemTimerService& inner_;
  int allowed_;
};

// The window's state copied at the moment of a tick, so that it can be checked after RunProgram
// has returned.
struct TickSeen {
  bool visible;
  bool maximized;
  QString icon_text;
};

TEST(RunProgramTest, ShowsTheFormMaximizedTicksOnlyOnceItIsVisibleAndEndsWithZeroOnClose) {
  std::vector<TickSeen> ticks;
  QString title;
  QString language;
  int dpi = 0;
  ProgramParts parts;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    // The handlers need the form after the unique_ptr has been returned. The form itself stays at
    // the same address, so the plain pointer remains good while it lives.
    StandInForm* f = form.get();
    dpi = context.logical_dpi;
    title = dynamic_cast<TApplication&>(context.errors).Title();
    language = QLocale().name();
    f->timer->SetInterval(10);
    f->timer->SetOnTimer([&ticks, f](TTimer&) {
      ticks.push_back({f->isVisible(), f->isMaximized(), f->windowIconText()});
      // Testing for exactly 5 schedules the close once. The timer goes on ticking for the 50 ms
      // until then, so the checks below allow more than five entries.
      if (ticks.size() == 5) QTimer::singleShot(50, f, [f] { f->close(); });
    });
    // A start-up that gives the loop a pass while the timer is overdue.
    RunFor(50);
    // At an interval of 10 ms, the 50 ms pass leaves room for several ticks, so an empty list
    // means that they were held back and not merely late.
    EXPECT_TRUE(ticks.empty()) << "a tick ran before the window was shown";
    return form;
  };
  // Clears an icon left by an earlier test, so that the one found at the end must come from this
  // run.
  QGuiApplication::setWindowIcon(QIcon());
  parts.icon = QImage(32, 32, QImage::Format_ARGB32);
  parts.icon.fill(Qt::red);
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  ASSERT_GE(ticks.size(), 5u);
  for (const TickSeen& t : ticks) {
    EXPECT_TRUE(t.visible);
    EXPECT_TRUE(t.maximized);
    EXPECT_EQ(t.icon_text, QStringLiteral("JTX-topení"));
  }
  EXPECT_EQ(title, QStringLiteral("JTX-topení"));
  EXPECT_EQ(language, QStringLiteral("cs_CZ")) << "the language assistive technology is told";
  EXPECT_EQ(dpi, qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("jtx-topeni"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("jtx-topeni"));
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

TEST(LogicalDpiTest, OfTheScreenRoundedAndUnknownWithoutOne) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(LogicalDpi(screen), qRound(screen->logicalDotsPerInchY()));
  EXPECT_EQ(LogicalDpi(nullptr), 0) << "the form applies its own design resolution";
}

TEST(RunProgramTest, AFailedStartShowsTheLastResortReportAndEndsWithOne) {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  ModalWatcher watcher([&](QMessageBox& box) {
    text = box.text();
    caption = box.windowTitle();
    icon = box.icon();
    buttons = static_cast<int>(box.buttons().size());
    return true;
  });
  ProgramParts parts;
  // Declared outside create_form so that it is still there while the form and tasks built on it
  // are destroyed by the exception.
  std::unique_ptr<RefusingTimers> refusing;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    // The system runs out of timers while the window's tasks start.
    refusing = std::make_unique<RefusingTimers>(context.timers, 2);
    // Only the timer service is exchanged; errors, format and resolution are those of the program.
    const FormContext starved{*refusing, context.errors, context.format, context.logical_dpi};
    auto form = std::make_unique<StandInForm>(starved);
    std::vector<std::unique_ptr<TTimer>> tasks;
    // With two starts allowed, the third task is refused at the latest, even if the form itself
    // uses none. The exception then leaves create_form, and no form reaches RunProgram.
    for (int i = 0; i < 5; ++i) {
      tasks.push_back(std::make_unique<TTimer>(*refusing, context.errors));
      tasks.back()->SetOnTimer([](TTimer&) {});
    }
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 1);
  EXPECT_EQ(caption, QStringLiteral("Application Error"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
  const QRegularExpression expected(
      QStringLiteral("^Exception EOutOfResources in module jtx_shell_tests at [0-9A-F]{8}\\.\\n"
                     "Not enough timers available\\.$"));
  EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct StartFailure {
  const char* name;
  // Makes the part of the start-up it names throw.
  std::function<void(ProgramParts&)> break_part;
};

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailureTest, RunningOutOfMemoryAnywhereInTheStartUpReachesTheLastResort) {
  QString text;
  ModalWatcher watcher([&](QMessageBox& box) {
    text = box.text();
    return true;
  });
  ProgramParts parts;
  parts.create_form = [](const FormContext& context) -> std::unique_ptr<QWidget> {
    return std::make_unique<StandInForm>(context);
  };
  // Replaces one member of parts that otherwise work, so the failure comes from the step named by
  // the case.
  GetParam().break_part(parts);
  EXPECT_EQ(RunProgram(std::move(parts)), 1);
  const QRegularExpression expected(
      QStringLiteral("^Exception EOutOfMemory in module jtx_shell_tests at [0-9A-F]{8}\\.\\n"
                     "Out of memory\\.$"));
  EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Qt lists hidden top-level widgets as well, so both visibility and type are tested.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && dynamic_cast<StandInForm*>(w) != nullptr) << "a form is left";
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, StartFailureTest,
                         ::testing::Values(StartFailure{"ReadingTheRegionalSetting",
                                                        [](ProgramParts& parts) {
                                                          parts.read_separator =
                                                              []() -> DecimalSeparator {
                                                            throw std::bad_alloc();
                                                          };
                                                        }},
                                           StartFailure{"BuildingTheForm",
                                                        [](ProgramParts& parts) {
                                                          parts.create_form = [](const FormContext&)
                                                              -> std::unique_ptr<QWidget> {
                                                            throw std::bad_alloc();
                                                          };
                                                        }}),
                         [](const ::testing::TestParamInfo<StartFailure>& info) {
                           return std::string(info.param.name);
                         });

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, DuringTheStartUpEndsTheProgramAtOnceWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The signal is raised while create_form is still running. If the start-up went on and
  // RunProgram returned, even with 0, the child would end with 3, so a quit merely put off until
  // the event loop fails the test.
  EXPECT_EXIT(
      {
        ProgramParts parts;
        parts.create_form = [](const FormContext& context) -> std::unique_ptr<QWidget> {
          auto form = std::make_unique<StandInForm>(context);
          std::raise(GetParam());
          std::fputs("the start-up went on\n", stderr);
          return form;
        };
        RunProgram(std::move(parts));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(QuitSignalTest, EndsWithZero) {
  ProgramParts parts;
  parts.create_form = [](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    const int signal = GetParam();
    // The delay lets create_form return, so the signal arrives in the running event loop. The
    // lambda keeps its own copy of the number because the local is gone by then.
    QTimer::singleShot(100, form.get(), [signal] { std::raise(signal); });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
}

TEST_P(QuitSignalTest, EndsWithZeroWhileReportsAreOpen) {
  // Nobody clicks; the signal comes once both tasks' reports are open.
  int boxes = 0;
  // Polls from outside the form. Qt timers also fire in the nested loop of a modal box, so the
  // count goes on while reports are open.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      open += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    // At this point boxes still holds the highest count of the earlier polls. The first poll to
    // see two reports finds it below 2 and raises the signal; the next line then makes it 2, so
    // later polls do not raise it again.
    if (open == 2 && boxes < 2) std::raise(GetParam());
    boxes = std::max(boxes, open);
  });
  poll.start(20);
  ProgramParts parts;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    for (int i = 0; i < 2; ++i) {
      // The form owns the tasks, so they stay alive after create_form returns and go when the form
      // does.
      auto& task =
          form->more.emplace_back(std::make_unique<TTimer>(context.timers, context.errors));
      task->SetInterval(30);
      task->SetOnTimer([](TTimer&) { throw EConvertError("'x' is not a number"); });
    }
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Any value other than SIGTERM and SIGHUP is named INT. A signal added
                           // to the list needs a branch of its own here, since test names must be
                           // unique.
                           return std::string(info.param == SIGTERM  ? "TERM"
                                              : info.param == SIGHUP ? "HUP"
                                                                     : "INT");
                         });

TEST(RunProgramTest, ALocaleChangeRereadsTheDecimalSeparator) {
  DecimalSeparator user = U'.';
  std::vector<DecimalSeparator> seen;
  ProgramParts parts;
  parts.read_separator = [&user] { return user; };
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    // Points to the program's settings instead of copying them, so the second reading sees the
    // change. The reference to the context itself may not outlast create_form.
    const FormatSettings* format = &context.format;
    seen.push_back(format->Separator());
    QTimer::singleShot(50, form.get(), [&user, &seen, format, f = form.get()] {
      user = U',';
      QEvent change(QEvent::LocaleChange);
      // sendEvent returns after the event has been handled, so the separator can be read on the
      // next line without waiting for the loop.
      QCoreApplication::sendEvent(qApp, &change);
      seen.push_back(format->Separator());
      f->close();
    });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  EXPECT_EQ(seen, (std::vector<DecimalSeparator>{U'.', U','}));
}

// Throws from its event handler.
class Thrower : public QObject {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("kaputt");
    return QObject::event(e);
  }
};

TEST(RunProgramTest, AFailureOfAnyOtherEventIsReportedAndTheLoopGoesOn) {
  QString text;
  QString caption;
  ModalWatcher watcher([&](QMessageBox& box) {
    text = box.text();
    caption = box.windowTitle();
    return true;
  });
  bool went_on = false;
  ProgramParts parts;
  Thrower thrower;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    // Posted rather than sent, so that the exception arises in the event loop. Thrown inside
    // create_form, it would count as a failed start and end the run with 1.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // This timer fires 300 ms later, after the failure has been reported, and can set went_on only
    // if the loop is still delivering events.
    QTimer::singleShot(300, form.get(), [&went_on, f = form.get()] {
      went_on = true;
      f->close();
    });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  // The report adds a period to the message "kaputt". Its caption is the program's title, where a
  // failed start shows "Application Error".
  EXPECT_EQ(text, QStringLiteral("kaputt."));
  EXPECT_EQ(caption, QStringLiteral("JTX-topení"));
  EXPECT_TRUE(went_on);
}

}  // namespace
}  // namespace jtx
