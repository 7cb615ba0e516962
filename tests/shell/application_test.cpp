#include "shell/application.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plant/exceptions.h"
#include "shell/qt_timers.h"
#include "support/event_loop.h"
#include "support/modal_watcher.h"
#include "support/stand_in_form.h"

namespace jtx {
namespace {

using testing::ClearQuit;
using testing::ModalWatcher;
using testing::PressOk;
using testing::RunFor;
using testing::RunUntil;
using testing::StandInForm;

const QString kTitle = QStringLiteral("JTX-topení");

// Keys as the window system delivers them: to the window, which may be blocked by a modal box.
void TypeInto(QWidget& window, const char* keys) {
  // A widget has no windowHandle() until its native window exists, so the form must have been
  // shown first, as SetUp does.
  for (const char* c = keys; *c != 0; ++c) QTest::keyClick(window.windowHandle(), *c);
}

// Packs the exception without throwing it, so a test can hand a failure to HandleException
// directly instead of waiting for a timer's callback to throw.
std::exception_ptr Failure(const std::string& message) {
  return std::make_exception_ptr(EConvertError(message));
}

// Gives each test a fresh application with a shown, active main window. Timers made in a test body
// are gone before TearDown runs.
class TApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.SetTitle(kTitle);
    app.SetMainForm(&form);
    form.show();
    form.activateWindow();
    // Focus, typing and hints depend on the form being the active window. A failed assertion here
    // keeps the test body from running at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    timers.SetDelivering(true);
  }
  void TearDown() override {
    // The application holds a plain pointer to the form, so it lets go of it before the form is
    // hidden and, later, destroyed.
    app.SetMainForm(nullptr);
    form.hide();
    ClearQuit();
  }

  // Members are destroyed in reverse order: the form first, then the application, and last the
  // timer service that the tests' timers were made with.
  QtTimerService timers;
  TApplication app;
  StandInForm form;
};

// The message as the exception carries it, and the text the box must show for it.
struct ReportCase {
  const char* message;
  const char* text;
};

// Each case runs with its own application, so no report of an earlier case can hold back a later
// one.
class ReportTextTest : public TApplicationTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTextTest, ShowsAStopBoxWithTheTextTheTitleAndOneOk) {
  TTimer timer(timers, app);
  bool checked = false;
  ModalWatcher watcher([&](QMessageBox& box) {
    EXPECT_EQ(box.text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(box.windowTitle(), kTitle);
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    // Counts the buttons of every kind, since one added with its own caption would not show up in
    // standardButtons().
    EXPECT_EQ(box.buttons().size(), 1);
    // Markup in a message must be shown as typed: "<b>bold</b>" keeps its tags.
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(app.OpenReports(), 1u);
    checked = true;
    return true;
  });
  app.HandleException(timer, Failure(GetParam().message));
  // The expectations in the callback count only if it ran; without this check a box that never
  // opened would pass.
  EXPECT_TRUE(checked);
  EXPECT_EQ(app.OpenReports(), 0u);
}

// A full stop is added unless the message is empty or already ends in ".", "!" or ")". A question
// mark does not count as an ending, so "what?" becomes "what?.", and neither does ">" or a quote.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReportTextTest,
    ::testing::Values(ReportCase{"'abc' is not a valid floating point value",
                                 "'abc' is not a valid floating point value."},
                      ReportCase{"'' is not a valid floating point value",
                                 "'' is not a valid floating point value."},
                      ReportCase{"Not enough timers available", "Not enough timers available."},
                      ReportCase{"ends.", "ends."}, ReportCase{"wow!", "wow!"},
                      ReportCase{"(x)", "(x)"}, ReportCase{"what?", "what?."},
                      ReportCase{"<b>bold</b>", "<b>bold</b>."}, ReportCase{"", ""}));

TEST_F(TApplicationTest, AReportReadsAsAModalAlertWhoseMessageIsText) {
  TTimer timer(timers, app);
  const QString message = QStringLiteral("'abc' is not a valid floating point value.");
  bool checked = false;
  ModalWatcher watcher([&](QMessageBox& box) {
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_TRUE(alert->state().modal);
    EXPECT_EQ(alert->text(QAccessible::Name), kTitle);
    std::vector<QAccessibleInterface*> texts;
    // Collects the children that offer a text interface. The button and the icon must not be among
    // them, or a reader could not tell which one is the message.
    for (int i = 0; i < alert->childCount(); ++i) {
      if (alert->child(i)->textInterface() != nullptr) texts.push_back(alert->child(i));
    }
    EXPECT_EQ(texts.size(), 1u) << "the message, and nothing else, reads as text";
    if (!texts.empty()) {
      QAccessibleTextInterface* text = texts[0]->textInterface();
      EXPECT_EQ(text->text(0, text->characterCount()), message);
      EXPECT_EQ(texts[0]->text(QAccessible::Name), message);
      EXPECT_EQ(texts[0]->role(), QAccessible::StaticText);
      // Selects offsets 1 up to but not including 4. Offset 0 is the opening quote, so the
      // selection is "abc"; reading it back shows that part of the message can be selected.
      text->setSelection(0, 1, 4);
      // Starts from values no selection has, so an interface that reports nothing cannot pass.
      int start = -1;
      int end = -1;
      text->selection(0, &start, &end);
      EXPECT_EQ(text->text(start, end), QStringLiteral("abc"));
    }
    checked = true;
    return true;
  });
  app.HandleException(timer, Failure("'abc' is not a valid floating point value"));
  EXPECT_TRUE(checked);
}

TEST_F(TApplicationTest, AReportOfAMegabyteTextFitsOnTheScreen) {
  TTimer timer(timers, app);
  // A quote, 1048576 sevens and the rest of the message, with no space among the digits where a
  // line could break.
  const std::string huge =
      "'" + std::string(1 << 20, '7') + "x' is not a valid floating point value";
  bool checked = false;
  ModalWatcher watcher([&](QMessageBox& box) {
    const QRect screen = box.screen()->availableGeometry();
    // Measures the size the box asks for, since the window system might shrink the real one and
    // hide a box that is too large.
    EXPECT_LE(box.sizeHint().width(), screen.width());
    EXPECT_LE(box.sizeHint().height(), screen.height());
    // The end of the message, with its full stop added, must still be in the box's text despite
    // the limited size.
    EXPECT_TRUE(box.text().endsWith(QStringLiteral("x' is not a valid floating point value.")));
    checked = true;
    return true;
  });
  app.HandleException(timer, Failure(huge));
  EXPECT_TRUE(checked);
}

TEST_F(TApplicationTest, TheCaptionIsTheTitleAsItIsAtThatMoment) {
  TTimer timer(timers, app);
  std::vector<QString> captions;
  ModalWatcher watcher([&](QMessageBox& box) {
    captions.push_back(box.windowTitle());
    return true;
  });
  app.SetTitle(QStringLiteral("Jiný titul"));
  app.HandleException(timer, Failure("x"));
  // The caption is cut at 255 characters: of these 300, the second box shows the first 255.
  app.SetTitle(QString(300, QChar(u'é')));
  app.HandleException(timer, Failure("y"));  // another text: not held back after the first
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], QStringLiteral("Jiný titul"));
  EXPECT_EQ(captions[1], QString(255, QChar(u'é')));
}

TEST_F(TApplicationTest, WhileAReportIsOpenTasksGoOnAndTheWindowTakesNoInput) {
  TTimer failing(timers, app, "failing");
  TTimer counter(timers, app, "counter");
  int failures = 0;
  int counts = 0;
  failing.SetInterval(40);
  // Fails on every tick, so the same text keeps coming while its first report is still open.
  failing.SetOnTimer([&](TTimer&) {
    ++failures;
    throw EConvertError("'abc' is not a valid floating point value");
  });
  counter.SetInterval(30);
  counter.SetOnTimer([&](TTimer&) { ++counts; });
  form.edit->setText(QStringLiteral("20"));
  form.edit->setFocus();
  TypeInto(form, "1");
  // Shows that typing does reach the edit when no box is open; otherwise the unchanged "201" at
  // the end would prove nothing.
  ASSERT_EQ(form.edit->text(), QStringLiteral("201"));

  int counts_at_open = -1;
  int failures_at_open = -1;
  ModalWatcher watcher([&](QMessageBox& box) {
    counts_at_open = counts;
    failures_at_open = failures;
    // Typing into the main window while the box is open reaches nothing.
    TypeInto(form, "xyz");
    // Runs events from inside the open box. In 500 ms the 30 ms timer could tick about 16 times
    // and the 40 ms one about 12; the limits of 5 and 4 leave room for a slow machine.
    RunFor(500);
    EXPECT_GE(counts - counts_at_open, 5) << "other tasks stopped while the report was open";
    EXPECT_GE(failures - failures_at_open, 4) << "the failing task stopped ticking";
    EXPECT_EQ(app.OpenReports(), 1u) << "a further failure of the same task opened a box";
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    // Stopped before the box closes, so that no later tick can open a second report.
    failing.SetEnabled(false);
    return true;
  });
  RunUntil([&] { return watcher.Seen() == 1 && app.OpenReports() == 0; }, 5000);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_EQ(form.edit->text(), QStringLiteral("201"));
  // Each failure that came while the box was open is dropped and counted, and at least 4 were seen
  // above.
  EXPECT_GE(app.DroppedReports(), 4u);
}

TEST_F(TApplicationTest, AfterAReportIsClosedTheSameFailureWaitsOutTheGraceAnotherReportsAtOnce) {
  constexpr std::chrono::milliseconds kGrace{700};
  app.SetReportGrace(kGrace);
  TTimer failing(timers, app, "failing");
  std::string message = "'abc' is not a valid floating point value";
  int failures = 0;
  failing.SetInterval(40);
  // Reads the message at each throw, so the text changed in the watcher is used from the very next
  // tick.
  failing.SetOnTimer([&](TTimer&) {
    ++failures;
    throw EConvertError(message);
  });
  QElapsedTimer clock;
  clock.start();
  struct Opened {
    QString text;
    qint64 at_ms;
    int failures;
  };
  std::vector<Opened> opened;
  int failures_at_second_close = 0;
  ModalWatcher watcher([&](QMessageBox& box) {
    // Notes the time and the failure count at the moment each box opens; the checks below compare
    // these.
    opened.push_back({box.text(), clock.elapsed(), failures});
    if (opened.size() == 2) {
      // From now on the same text would stay quiet for good; another one must still report.
      app.SetReportGrace(std::chrono::hours(1));
      message = "'xyz' is not a valid floating point value";
      // The failure count goes up before the throw. If the new text reports on its first tick, the
      // third box therefore opens at exactly this count plus one.
      failures_at_second_close = failures;
    }
    return true;  // closed with OK, as the user would
  });
  ASSERT_TRUE(RunUntil([&] { return opened.size() == 3; }, 10000)) << opened.size();
  failing.SetEnabled(false);

  EXPECT_EQ(opened[0].text, QStringLiteral("'abc' is not a valid floating point value."));
  EXPECT_EQ(opened[1].text, opened[0].text) << "after the grace the same failure reports again";
  // Measured from opening to opening. The grace runs from the close, which comes after the
  // opening, so the gap can only be longer than 700 ms.
  EXPECT_GE(opened[1].at_ms - opened[0].at_ms, kGrace.count())
      << "the same failure reported again within the grace after the close";
  // At 40 ms a tick about 17 failures fit into the grace; at least 5 shows the silence came from
  // reports held back, not from a stopped timer.
  EXPECT_GE(opened[1].failures - opened[0].failures, 5) << "the task stopped failing meanwhile";
  EXPECT_EQ(opened[2].text, QStringLiteral("'xyz' is not a valid floating point value."));
  EXPECT_EQ(opened[2].failures - failures_at_second_close, 1) << "the new text waited";
  EXPECT_GE(app.DroppedReports(), 5u);
}

TEST_F(TApplicationTest, AnotherTaskStacksItsReportOnTopAndTheyCloseNewestFirst) {
  TTimer first(timers, app, "first");
  TTimer second(timers, app, "second");
  first.SetInterval(30);
  first.SetOnTimer([&](TTimer&) { throw EConvertError("first"); });
  std::vector<QString> opened;
  QMessageBox* first_box = nullptr;
  bool back_on_first = false;
  std::size_t open_after_second = 0;
  ModalWatcher watcher([&](QMessageBox& box) {
    opened.push_back(box.text());
    if (box.text() == QStringLiteral("first.")) {
      first_box = &box;
      // Started only now, so that its failure arrives in the first box's event loop and its report
      // is nested inside the first.
      second.SetInterval(30);
      second.SetOnTimer([&](TTimer& t) {
        // Switched off before the throw, so this task fails just once.
        t.SetEnabled(false);
        throw EConvertError("second");
      });
      return false;  // left open while the second one comes
    }
    EXPECT_EQ(app.OpenReports(), 2u);
    EXPECT_EQ(QApplication::activeModalWidget(), &box) << "the newer box is not on top";
    first.SetEnabled(false);
    // Once this one is closed, the loop of the first box runs again.
    QTimer::singleShot(100, &app, [&] {
      back_on_first = QApplication::activeModalWidget() == first_box;
      open_after_second = app.OpenReports();
      PressOk(*first_box);
    });
    return true;
  });
  RunUntil([&] { return opened.size() == 2 && app.OpenReports() == 0; }, 5000);
  EXPECT_EQ(opened, (std::vector<QString>{"first.", "second."}));
  EXPECT_TRUE(back_on_first) << "closing did not return to the box below";
  EXPECT_EQ(open_after_second, 1u);
  EXPECT_EQ(app.OpenReports(), 0u);
}

TEST_F(TApplicationTest, ClosingTheReportReactivatesTheWindowActiveBefore) {
  TTimer timer(timers, app);
  bool box_was_active = false;
  ModalWatcher watcher([&](QMessageBox& box) {
    // If the box never became active, finding the form active afterwards would say nothing about
    // its return.
    box_was_active = QTest::qWaitForWindowActive(&box);
    return true;
  });
  app.HandleException(timer, Failure("x"));
  EXPECT_TRUE(box_was_active);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::activeWindow(), &form);
}

TEST_F(TApplicationTest, AMouseOperationInProgressIsCancelledFirst) {
  TTimer timer(timers, app);
  form.edit->grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), form.edit);
  // Starts as the edit, not null, so the test fails if the watcher never runs.
  QWidget* grabber_in_box = form.edit;
  ModalWatcher watcher([&](QMessageBox&) {
    grabber_in_box = QWidget::mouseGrabber();
    return true;
  });
  app.HandleException(timer, Failure("x"));
  EXPECT_EQ(grabber_in_box, nullptr);
}

TEST_F(TApplicationTest, TerminateClosesEveryOpenReportAndNoneOpensAfter) {
  TTimer first(timers, app, "first");
  TTimer second(timers, app, "second");
  ModalWatcher watcher([&](QMessageBox& box) {
    if (box.text() == QStringLiteral("first.")) {
      // From the first box's loop, as a failing tick would.
      QTimer::singleShot(0, &app, [&] { app.HandleException(second, Failure("second")); });
      return false;
    }
    app.Terminate();
    return false;  // Terminate must close both without a click
  });
  // Returns only when both boxes are closed, as the second one lives inside this call.
  app.HandleException(first, Failure("first"));
  EXPECT_EQ(watcher.Seen(), 2);
  EXPECT_EQ(app.OpenReports(), 0u);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // After Terminate a failure must return at once without a box; the number of boxes seen stays 2.
  app.HandleException(first, Failure("late"));
  EXPECT_EQ(watcher.Seen(), 2);
}

TEST_F(TApplicationTest, ClosingTheMainFormTerminates) {
  form.close();
  // Waits with the event loop running, so the test holds whether the application ends during
  // close() or on a later event.
  RunUntil([&] { return app.Terminated(); }, 2000);
  EXPECT_TRUE(app.Terminated());
}

// Hints through real events: moves over the child edit, which does not track the mouse.
class ApplicationHintsTest : public TApplicationTest {
 protected:
  void SetUp() override {
    // The base comes first, because MoveTo needs the native window of a shown form.
    TApplicationTest::SetUp();
    app.Hints().SetHintPause(100);
    // Qt drops a move to where the pointer already is; start from bare space.
    MoveTo(QPoint(390, 290));
  }
  QPoint OnEdit() const { return QPoint(30, 30); }  // form coordinates
  // Through the window, as the window system delivers it.
  void MoveTo(QPoint form_pos) { QTest::mouseMove(form.windowHandle(), form_pos); }
  // Runs events until the hint box is visible; 3000 ms is only the limit for giving up, far above
  // the 100 ms pause set here.
  bool HintShown() {
    return RunUntil([&] { return app.HintBox().isVisible(); }, 3000);
  }
};

TEST_F(ApplicationHintsTest, AMoveOverTheEditShowsItsHintAfterThePause) {
  // Qt sends no move to a widget without mouse tracking while no button is down, so the hint of
  // the square has to be found without the widget's own move events.
  ASSERT_FALSE(form.square->hasMouseTracking());
  MoveTo(OnEdit());
  // The control is chosen at the move itself; only the box waits for the pause.
  EXPECT_EQ(app.Hints().HintControl(), form.edit);
  EXPECT_FALSE(app.HintBox().isVisible()) << "shown before the pause";
  ASSERT_TRUE(HintShown());
  EXPECT_EQ(app.HintBox().Text(), QStringLiteral("zadej teplotu"));
  // The box stands one cursor height below the point where the pointer rests, so the pointer does
  // not cover it.
  EXPECT_EQ(app.HintBox().pos(), form.mapToGlobal(OnEdit()) + QPoint(0, kDefaultCursorHeight));

  MoveTo(StandInForm::kSquare.center());
  EXPECT_EQ(app.Hints().HintControl(), form.square);
  EXPECT_EQ(app.HintBox().Text(), QStringLiteral("průtok")) << "the next hint waited";
  MoveTo(QPoint(350, 250));
  EXPECT_FALSE(app.HintBox().isVisible());
  EXPECT_EQ(app.Hints().HintControl(), nullptr);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits
// only.
struct CancelCase {
  const char* name;
  std::function<void(StandInForm&)> act;
};

class HintCancelTest : public ApplicationHintsTest,
                       public ::testing::WithParamInterface<CancelCase> {};

// Checks at once after the event, without running the loop: the cancelling has to happen while the
// event is handled.
TEST_P(HintCancelTest, CancelsTheHint) {
  MoveTo(OnEdit());
  ASSERT_TRUE(HintShown());
  GetParam().act(form);
  EXPECT_FALSE(app.HintBox().isVisible());
  EXPECT_EQ(app.Hints().HintControl(), nullptr);
  EXPECT_FALSE(app.Hints().Active());
}

INSTANTIATE_TEST_SUITE_P(
    Events, HintCancelTest,
    ::testing::Values(
        CancelCase{"KeyPress", [](StandInForm& f) { QTest::keyPress(f.edit, Qt::Key_A); }},
        CancelCase{"KeyRelease", [](StandInForm& f) { QTest::keyRelease(f.edit, Qt::Key_A); }},
        CancelCase{"MousePress", [](StandInForm& f) { QTest::mousePress(f.edit, Qt::LeftButton); }},
        CancelCase{"MouseRelease",
                   [](StandInForm& f) { QTest::mouseRelease(f.edit, Qt::LeftButton); }},
        CancelCase{"DoubleClick",
                   [](StandInForm& f) { QTest::mouseDClick(f.edit, Qt::LeftButton); }},
        CancelCase{"Wheel",
                   [](StandInForm& f) {
                     // An angle delta of 120 is one notch of a usual wheel; the pixel delta is
                     // left empty.
                     QWheelEvent wheel(QPointF(30, 30), f.mapToGlobal(QPointF(30, 30)), {},
                                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                       Qt::NoScrollPhase, false);
                     QCoreApplication::sendEvent(f.windowHandle(), &wheel);
                   }},
        CancelCase{"ApplicationDeactivate",
                   [](StandInForm&) {
                     QEvent e(QEvent::ApplicationDeactivate);
                     QCoreApplication::sendEvent(qApp, &e);
                   }},
        CancelCase{"LeavingTheWindow",
                   [](StandInForm& f) {
                     QEvent e(QEvent::Leave);
                     QCoreApplication::sendEvent(f.windowHandle(), &e);
                   }}),
    [](const ::testing::TestParamInfo<CancelCase>& test) { return std::string(test.param.name); });

// Waits until the monotonic clock stands `phase` to `phase` + 4 ms past a half second. A coarse
// timer rounds its expiry to a half second of that clock within a twentieth of its interval, so
// a wait started there, a whole number of half seconds long, would end that much early.
void WaitForHalfSecondPhase(int phase) {
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Spins instead of sleeping, as a sleep could overshoot the 5 ms window. With phase 10 it ends
  // when the clock's remainder by 500 is 10 to 14, after at most about half a second.
  while ((now() - phase) % 500 > 4) {
  }
}

TEST_F(TApplicationTest, TheHintNeverShowsBeforeItsPauseNorHidesBeforeItsHidePause) {
  // Checks the default pauses, so the test uses the plain fixture; the one for hints shortens the
  // first pause to 100 ms.
  ASSERT_EQ(app.Hints().HintPause(), 500);
  ASSERT_EQ(app.Hints().HintHidePause(), 2500);
  const auto move = [&](QPoint form_pos) { QTest::mouseMove(form.windowHandle(), form_pos); };
  move(QPoint(390, 290));
  QElapsedTimer clock;

  // Ten ms past the half second is within a twentieth of 500 ms, which is 25. A coarse timer would
  // fire at the next half second, after about 490 ms, and fail the check.
  WaitForHalfSecondPhase(10);
  clock.start();
  move(QPoint(30, 30));  // onto the edit
  ASSERT_TRUE(RunUntil([&] { return app.HintBox().isVisible(); }, 3000));
  EXPECT_GE(clock.elapsed(), 500) << "the hint showed before the pointer had rested 500 ms";

  // Onto the square while the hint shows: its hint follows at once, and its own wait to hide.
  WaitForHalfSecondPhase(60);
  // For 2500 ms a twentieth is 125 ms, so at 60 ms past the half second a coarse timer would end
  // after about 2440 ms.
  clock.start();
  move(StandInForm::kSquare.center());
  ASSERT_EQ(app.HintBox().Text(), QStringLiteral("průtok"));
  ASSERT_TRUE(RunUntil([&] { return !app.HintBox().isVisible(); }, 5000));
  EXPECT_GE(clock.elapsed(), 2500) << "the hint hid before it had shown 2500 ms";
  app.Hints().Cancel();
}

TEST_F(ApplicationHintsTest, NoneWhileNoWindowOfTheProgramIsActive) {
  QApplication::setActiveWindow(nullptr);  // another program took the focus
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  MoveTo(OnEdit());
  EXPECT_EQ(app.Hints().HintControl(), form.edit);
  // Four times the pause. The control is chosen at the move, but when the pause runs out with no
  // active window it is dropped and no box shows.
  RunFor(400);
  EXPECT_FALSE(app.HintBox().isVisible());
  EXPECT_EQ(app.Hints().HintControl(), nullptr);
}

TEST_F(ApplicationHintsTest, TheToolkitsOwnTooltipsAreKeptAway) {
  // Without a tooltip text Qt would have nothing to show, and the test would pass for the wrong
  // reason.
  form.edit->setToolTip(QStringLiteral("Qt"));
  QHelpEvent help(QEvent::ToolTip, OnEdit(), form.mapToGlobal(OnEdit()));
  QCoreApplication::sendEvent(form.edit, &help);
  RunFor(100);
  // The class of Qt's tooltip window is private, so it is recognised by its class name among the
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("QTipLabel")) << "a Qt tooltip showed";
  }
}

}  // namespace
}  // namespace jtx
