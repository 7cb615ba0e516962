/*
 * Runs the whole program through RunProgram, with the form and some services replaced through
 * ProgramParts, and checks its exit code, its message boxes and its application-wide settings. A
 * test sets up its scene inside create_form, which RunProgram calls with a FormContext during the
 * start-up, and queues what is to happen later on the event loop. Message boxes are modal, so they
 * are read and answered by a ModalWatcher made before RunProgram is called. What the callbacks see
 * goes into locals of the test, which are checked after RunProgram has returned.
 */
#include "startup/program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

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
  // The inner service is held by reference and must outlive this object.
  RefusingTimers(SystemTimerService& inner, int allowed) : inner_(inner), allowed_(allowed) {}
  Handle Start(std::uint32_t interval_ms, TTimer& target) override {
    // A handle of 0 is how a start is refused. With allowed = 2 the first two starts reach the
    // inner service and the third returns 0, as does every later one, since the count is never
    // raised again.
    if (allowed_ == 0) return 0;
    --allowed_;
    return inner_.Start(interval_ms, target);
  }
  // Stops are not counted and give no start back. The handles came from the inner service, so it
  // can take them unchanged.
  void Stop(Handle handle) override { inner_.Stop(handle); }

 private:
  SystemTimerService& inner_;
  int allowed_;
};

// The state of the form at the moment of one tick. It is copied there because the form no longer
// exists when the test checks it.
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
  // The application's title, language and resolution are read in here, which proves that they are
  // set before the form is built and not merely by the time the loop runs.
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    StandInForm* f = form.get();
    dpi = context.logical_dpi;
    // The cast is to a reference, so an error sink that is not the TApplication throws
    // std::bad_cast instead of giving a null pointer.
    title = dynamic_cast<TApplication&>(context.errors).Title();
    language = QLocale().name();
    f->timer->SetInterval(10);
    f->timer->SetOnTimer([&ticks, f](TTimer&) {
      ticks.push_back({f->isVisible(), f->isMaximized(), f->windowIconText()});
      // The size equals 5 only once, so one close is queued. Ticks may still come in the 50 ms
      // before it, which is why the test asks for at least five and not for exactly five.
      if (ticks.size() == 5) QTimer::singleShot(50, f, [f] { f->close(); });
    });
    // A start-up that gives the loop a pass while the timer is overdue.
    RunFor(50);
    // With an interval of 10 ms the timer has been due several times over in those 50 ms, so an
    // empty list shows that ticks are held back and not just late.
    EXPECT_TRUE(ticks.empty()) << "a tick ran before the window was shown";
    return form;
  };
  // Clears the application-wide icon an earlier test may have left, so that the check at the end
  // can succeed only through the icon handed over in the parts.
  QGuiApplication::setWindowIcon(QIcon());
  parts.icon = QImage(32, 32, QImage::Format_ARGB32);
  parts.icon.fill(Qt::red);
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  // This has to stop the test: with no ticks at all the loop below would check nothing and pass.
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

// The vertical resolution is the one that counts. Without a screen the result is 0, which callers
// must take as unknown and not as a resolution.
TEST(LogicalDpiTest, OfTheScreenRoundedAndUnknownWithoutOne) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(LogicalDpi(screen), qRound(screen->logicalDotsPerInchY()));
  EXPECT_EQ(LogicalDpi(nullptr), 0) << "the form applies its own design resolution";
}

// The form's factory throws half-way, after the form and some tasks exist. RunProgram has to
// unwind them, show one box and return 1 instead of letting the exception out.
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
  // Declared outside the factory because the timers made there refer to it: it has to be alive
  // while they are destroyed during the unwinding.
  std::unique_ptr<RefusingTimers> refusing;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    // The system runs out of timers while the window's tasks start.
    refusing = std::make_unique<RefusingTimers>(context.timers, 2);
    // Same context as the program's own except for the timers, so errors still go to the real
    // application.
    const FormContext starved{*refusing, context.errors, context.format, context.logical_dpi,
                              context.report};
    auto form = std::make_unique<StandInForm>(starved);
    std::vector<std::unique_ptr<TTimer>> tasks;
    // Five tasks are more than the two starts allowed, so the refusal comes inside this loop at
    // the latest and the factory does not reach its return.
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
  // The address differs from run to run, so only its form is checked: eight upper-case hexadecimal
  // digits. The anchors make sure that nothing else is in the text.
  const QRegularExpression expected(
      QStringLiteral("^Exception EOutOfResources in module jtx_startup_tests at [0-9A-F]{8}\\.\\n"
                     "Not enough timers available\\.$"));
  EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// One case of the suite below. The name becomes the end of the test's name, so it may hold only
// letters and digits.
struct StartFailure {
  const char* name;
  // Makes the part of the start-up it names throw.
  std::function<void(ProgramParts&)> break_part;
};

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

// Memory runs out in a different part for each case, yet the report must be the same, so a single
// expected text serves them all.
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
  // Comes after the working factory is set, so a case replaces just the part it names:
  // BuildingTheForm overwrites this factory, while ReadingTheRegionalSetting leaves it in place.
  GetParam().break_part(parts);
  EXPECT_EQ(RunProgram(std::move(parts)), 1);
  const QRegularExpression expected(
      QStringLiteral("^Exception EOutOfMemory in module jtx_startup_tests at [0-9A-F]{8}\\.\\n"
                     "Out of memory\\.$"));
  EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Other top-level widgets may exist in the test process, so only a visible StandInForm counts as
  // left behind.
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
                         [](const ::testing::TestParamInfo<StartFailure>& test) {
                           return std::string(test.param.name);
                         });

// The parameter is the number of the signal to raise.
class QuitSignalTest : public ::testing::TestWithParam<int> {};

// The process itself ends here, so the program runs in a child. The threadsafe style starts the
// test binary anew for it instead of going on in a fork of a process that may have threads.
TEST_P(QuitSignalTest, DuringTheStartUpEndsTheProgramAtOnceWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProgramParts parts;
        parts.create_form = [](const FormContext& context) -> std::unique_ptr<QWidget> {
          auto form = std::make_unique<StandInForm>(context);
          std::raise(GetParam());
          // std::raise returns only after the handler has, so this line is reached only if the
          // signal did not end the process. Should RunProgram then return, exit code 3 fails the
          // test even where the program itself would have ended with 0.
          std::fputs("the start-up went on\n", stderr);
          return form;
        };
        RunProgram(std::move(parts));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// Here the loop is already running when the signal comes, so RunProgram returns normally and no
// child process is needed.
TEST_P(QuitSignalTest, EndsWithZero) {
  ProgramParts parts;
  parts.create_form = [](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    const int signal = GetParam();
    // The form is the timer's context object, so the signal is not raised if the form has gone
    // before the 100 ms are over.
    QTimer::singleShot(100, form.get(), [signal] { std::raise(signal); });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
}

// Each open report runs a loop of its own inside the main one, so the signal has to end all of
// them before RunProgram can return.
TEST_P(QuitSignalTest, EndsWithZeroWhileReportsAreOpen) {
  // Nobody clicks; the signal comes once both tasks' reports are open.
  int boxes = 0;
  // Timers also fire in the nested loop of a modal box, so the polling goes on while the reports
  // are open.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      open += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    // Raises the signal once only: boxes still holds the maximum of the earlier polls here. At the
    // first poll that finds two open it is below 2 and the signal is raised; it then becomes 2,
    // which bars any later poll.
    if (open == 2 && boxes < 2) std::raise(GetParam());
    boxes = std::max(boxes, open);
  });
  poll.start(20);
  ProgramParts parts;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    for (int i = 0; i < 2; ++i) {
      // The form owns the tasks, so they live on after the factory returns and go with the form.
      auto& task =
          form->more.emplace_back(std::make_unique<TTimer>(context.timers, context.errors));
      task->SetInterval(30);
      // Each task throws at its first tick after 30 ms and so opens a report of its own.
      task->SetOnTimer([](TTimer&) { throw EConvertError("'x' is not a number"); });
    }
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return std::string(test.param == SIGTERM  ? "TERM"
                                              : test.param == SIGHUP ? "HUP"
                                                                     : "INT");
                         });

// The separator is read once for the start and again on a LocaleChange event. The source changes
// without notice to the program, so only the event can bring the new value in.
TEST(RunProgramTest, ALocaleChangeRereadsTheDecimalSeparator) {
  DecimalSeparator user = U'.';
  std::vector<DecimalSeparator> seen;
  ProgramParts parts;
  // Captures by reference, so each call gives the value of that moment.
  parts.read_separator = [&user] { return user; };
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    // Points at the settings object itself, so that the later read sees changes to it. The context
    // is not captured, as nothing here says that it outlives the factory.
    const FormatSettings* format = &context.format;
    seen.push_back(format->Separator());
    QTimer::singleShot(50, form.get(), [&user, &seen, format, f = form.get()] {
      user = U',';
      QEvent change(QEvent::LocaleChange);
      // sendEvent delivers before it returns, so the separator can be read on the next line
      // without a pass of the loop.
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
    // Only the User event fails. All others go to QObject, so the object can be created and
    // destroyed as usual.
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
    // Posted and not sent: the exception must come out of the loop's dispatch. Sent from here it
    // would be a failed start instead. Qt takes ownership of the event.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Fires well after the report has been answered. If the failure had ended the loop, went_on
    // would stay false.
    QTimer::singleShot(300, form.get(), [&went_on, f = form.get()] {
      went_on = true;
      f->close();
    });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  // The report adds the full stop: the exception says "kaputt".
  EXPECT_EQ(text, QStringLiteral("kaputt."));
  EXPECT_EQ(caption, QStringLiteral("JTX-topení"));
  EXPECT_TRUE(went_on);
}

// The texts of Qt's own that the program shows: an edit's menu without the shortcuts, the labels
// and buttons of a save dialog, its overwrite question and a report's button.
struct QtTexts {
  QStringList menu;
  QStringList dialog;
  QString question;
  QString ok;
};
// Builds the widgets anew at each call, because they take their texts when they are made. Calls
// before and after a translator comes or goes can therefore be compared.
QtTexts ReadQtTexts() {
  QtTexts texts;
  QLineEdit edit;
  // The caller owns the menu that the line edit creates.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  for (const QAction* action : menu->actions()) {
    // A menu text carries its shortcut after a tab, so "&Undo\tCtrl+Z" gives "&Undo". The shortcut
    // may differ between platforms and is cut off.
    if (!action->isSeparator()) texts.menu << action->text().section(u'\t', 0, 0);
  }
  QFileDialog dialog;
  // A native dialog would have no child widgets to read the labels and buttons from.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.dialog << label->text();
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    texts.dialog << button->text();
  }
  // translate returns the source text itself when no translator knows it, so the English text here
  // is both the key and the result without a translation.
  texts.question =
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok);
  texts.ok = box.button(QMessageBox::Ok)->text();
  return texts;
}

// Whatever the locale, Qt's own texts are Czech while the program runs, from the start; a
// report's button stays "OK".
TEST(RunProgramTest, QtsOwnTextsAreCzech) {
  ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                            QStringLiteral("/qtbase_cs.qm")))
      << "Qt's Czech translation is missing (Debian package qt6-translations-l10n)";
  // A default-constructed QLocale is the current default. It is kept to be set again below, as the
  // default is shared by all tests in the process.
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QtTexts texts;
  ProgramParts parts;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    // Read before the form is made, which shows that the translation is in place by the time the
    // first widget is built.
    texts = ReadQtTexts();
    auto form = std::make_unique<StandInForm>(context);
    QTimer::singleShot(0, form.get(), [f = form.get()] { f->close(); });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  QLocale::setDefault(locale);
  EXPECT_EQ(texts.menu, (QStringList{"&Zpět", "&Znovu", "&Vyjmout", "&Kopírovat", "&Vložit",
                                     "Smazat", "Vybrat vše"}));
  // The dialog has other labels and buttons too, and their order is Qt's affair, so these are
  // looked up and not compared as a list.
  for (const char* text : {"Hledat v:", "Název &souboru:", "Soubory typu:", "&Uložit", "Zrušit"}) {
    EXPECT_TRUE(texts.dialog.contains(QString::fromUtf8(text)))
        << text << " not in " << texts.dialog.join(" | ").toStdString();
  }
  EXPECT_EQ(texts.question, QString::fromUtf8("Soubor %1 již existuje.\nChcete jej nahradit?"));
  EXPECT_EQ(texts.ok, QStringLiteral("OK"));
  EXPECT_EQ(ReadQtTexts().menu.front(), QStringLiteral("&Undo")) << "taken back at the end";
}

// Without the translation nothing is installed and the texts stay English; with it, they are
// Czech until it goes.
TEST(InstallQtCzechTest, OnlyWhereTheTranslationIsThere) {
  const QTemporaryDir empty;
  EXPECT_EQ(InstallQtCzech(empty.path()), nullptr);
  EXPECT_EQ(ReadQtTexts().menu.back(), QStringLiteral("Select All"));
  // The caller owns the translator, and destroying it takes it out of the application again.
  // Whoever needs the Czech texts must keep the pointer.
  std::unique_ptr<QTranslator> czech =
      InstallQtCzech(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  ASSERT_NE(czech, nullptr);
  EXPECT_EQ(ReadQtTexts().menu.back(), QString::fromUtf8("Vybrat vše"));
  czech.reset();
  EXPECT_EQ(ReadQtTexts().menu.back(), QStringLiteral("Select All"));
}

// The report of a request that cannot be met: the box of the error reports with the application
// title for its caption, modal, shown every time it is asked for, the same text included.
TEST(RunProgramTest, TheReportOfARequestShowsEveryTime) {
  struct Seen {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    Qt::WindowModality modality;
  };
  std::vector<Seen> seen;
  ModalWatcher watcher([&](QMessageBox& box) {
    seen.push_back({box.windowTitle(), box.text(), box.icon(), box.windowModality()});
    return true;
  });
  ProgramParts parts;
  parts.create_form = [&](const FormContext& context) -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<StandInForm>(context);
    // The report function is copied into the closure, because it is called after the factory has
    // returned.
    QTimer::singleShot(50, form.get(), [report = context.report, f = form.get()] {
      report(QString::fromUtf8("Průběh nelze otevřít: nedostatek paměti."));
      // The same text on purpose: the count of two below fails if repeated reports are merged or
      // suppressed.
      report(QString::fromUtf8("Průběh nelze otevřít: nedostatek paměti."));
      f->close();
    });
    return form;
  };
  EXPECT_EQ(RunProgram(std::move(parts)), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& box : seen) {
    EXPECT_EQ(box.caption, QStringLiteral("JTX-topení"));
    EXPECT_EQ(box.text, QString::fromUtf8("Průběh nelze otevřít: nedostatek paměti."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
  }
}

}  // namespace
}  // namespace jtx
