#include "trends/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QValueAxis>
#include <QWheelEvent>

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "rows/row_reader.h"
#include "rows/row_writer.h"
#include "small_disk.h"
#include "startup/program.h"
#include "support/event_loop.h"
#include "trend_host/trend_host.h"
#include "trends/whole_file.h"

namespace jtx {
namespace {

using testing::Settle;

// A plant whose branch 1 warms by a tenth of a degree a second, recorded up to a settable now.
class TrendWindowTest : public ::testing::Test {
 protected:
  void RunTo(std::uint64_t t_ms) {
    for (; recorder_.NextSecond() * 1000 <= t_ms;) {
      plant_.offsets[0] = recorder_.NextSecond() / 10.0;
      plant_.valves[0].SetProgress(static_cast<std::int32_t>(recorder_.NextSecond() % 100));
      recorder_.RecordThrough(objects_, recorder_.NextSecond() * 1000);
    }
    now_ = t_ms;
  }
  TrendWindow& Open(TrendKind kind = TrendKind::kBranch1) {
    window_ = std::make_unique<TrendWindow>(kind, recorder_, [this] { return now_; });
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Settle();
    return *window_;
  }
  QList<QPointF> Temperature() const { return window_->Chart()->Line(kTemperature1)->points(); }
  void Wheel(int delta, QPointF at) {
    QWidget* viewport = window_->View()->viewport();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
  }

  PlainPlant plant_;
  const PlantObjects& objects_ = plant_.Objects();
  PlantRecorder recorder_;
  std::uint64_t now_ = 0;
  std::unique_ptr<TrendWindow> window_;
};

// From the start the window shows the first ten minutes, filling from the left; later the ten
// minutes before now. It draws the history from the program's start.
TEST_F(TrendWindowTest, FollowsThePresentFromTheStart) {
  RunTo(30000);
  TrendWindow& window = Open();
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Průběh – větev 1"));
  EXPECT_TRUE(window.Following());
  EXPECT_EQ(window.FromMs(), 0u);
  EXPECT_EQ(window.ToMs(), 600000u);
  const QList<QPointF> early = Temperature();
  ASSERT_FALSE(early.isEmpty());
  EXPECT_NEAR(early.front().x(), 0, 1);
  EXPECT_NEAR(early.front().y(), 20, 0.01);
  EXPECT_NEAR(early.back().x(), 30, 1);
  EXPECT_NEAR(early.back().y(), 23, 0.01);

  // Later the span moves on a minute (a tenth of it) at a time: now 700 s, the span ends at 720 s.
  RunTo(700000);
  window.Refresh();
  EXPECT_EQ(window.FromMs(), 120000u);
  EXPECT_EQ(window.ToMs(), 720000u);
  EXPECT_NEAR(Temperature().back().y(), 20 + 70.0, 0.01);
  EXPECT_NEAR(Temperature().back().x(), 700, 1);
}

TEST_F(TrendWindowTest, SpansScrollingAndZoom) {
  RunTo(7200000);
  TrendWindow& window = Open();
  QComboBox* spans = window.findChild<QComboBox*>();
  ASSERT_NE(spans, nullptr);
  QStringList offered;
  for (int i = 0; i < spans->count(); ++i) offered << spans->itemText(i);
  EXPECT_EQ(offered, (QStringList{"10 min", "1 h", "24 h", QString::fromUtf8("30 dní")}));
  window.SetSpan(TrendWindow::kSpans[1]);
  EXPECT_EQ(window.ToMs() - window.FromMs(), 3600000u);
  EXPECT_EQ(window.ToMs(), 7200000u);

  // Back by ten minutes: the span stays there as time goes on, until "Nyní".
  window.Scroll(-600000);
  EXPECT_FALSE(window.Following());
  RunTo(7260000);
  window.Refresh();
  EXPECT_EQ(window.ToMs(), 6600000u);
  window.Follow();
  EXPECT_EQ(window.ToMs(), 7560000u);  // the next tenth of an hour
  EXPECT_TRUE(window.Following());

  // The wheel zooms about the pointer: the time under it stays where it is.
  const QRectF plot = window.Chart()->plotArea();
  const QPointF middle = plot.center();
  const double before = window.Chart()->mapToValue(middle).x();
  Wheel(120, middle);
  EXPECT_EQ(window.SpanMs(), 2880000u);
  EXPECT_NEAR(window.Chart()->mapToValue(middle).x(), before, 2);
  EXPECT_FALSE(window.Following());
  EXPECT_EQ(spans->currentIndex(), -1);
  // A drag to the right looks further back.
  const std::uint64_t end = window.ToMs();
  QWidget* viewport = window.View()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, middle.toPoint());
  QTest::mouseMove(viewport, (middle + QPointF(100, 0)).toPoint());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, (middle + QPointF(100, 0)).toPoint());
  EXPECT_LT(window.ToMs(), end);
  // Scrolling into the future only comes back to the present.
  window.Scroll(100000000);
  EXPECT_TRUE(window.Following());
  EXPECT_GE(window.ToMs(), 7260000u);
  EXPECT_LT(window.ToMs() - 7260000u, window.SpanMs() / TrendWindow::kPages);
}

TEST_F(TrendWindowTest, EscClosesAndAHiddenWindowDrawsNothing) {
  RunTo(5000);
  TrendWindow& window = Open();
  const QList<QPointF> shown = Temperature();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  RunTo(60000);
  window.Refresh();
  EXPECT_EQ(Temperature(), shown);
}

// "Uložit CSV…" writes the shown span as the simulator's sampled rows with targets, which read
// back; "Uložit obrázek…" a picture of the chart, PNG or SVG.
TEST_F(TrendWindowTest, ExportsTheShownSpan) {
  RunTo(1000000);
  TrendWindow& window = Open();
  window.Scroll(-100000);
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(window.SaveCsv(dir.filePath("t.csv"), TrendWindow::CsvKind::kFull, &error))
      << error.toStdString();
  std::string expected;
  RowWriter writer(OutputFormat::kCsv, true, [&](std::string_view c) {
    expected += c;
    return true;
  });
  writer.Header();
  recorder_.Rows(320000, 920000, [&](const RecordedRow& row) { writer.Row(row.row); });
  writer.Flush();
  QFile csv(dir.filePath("t.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const std::string written = csv.readAll().toStdString();
  EXPECT_EQ(written, expected);
  const ReadRowsResult read = ReadRows(written, '.');
  ASSERT_TRUE(read.table) << read.error;
  EXPECT_EQ(read.table->Span(), (std::pair<std::uint64_t, std::uint64_t>(320000, 920000)));

  ASSERT_TRUE(window.SavePicture(dir.filePath("t.png"), window.WindowPicture(), &error))
      << error.toStdString();
  EXPECT_EQ(QImage(dir.filePath("t.png")).size(), window.View()->size().expandedTo({480, 320}));
  ASSERT_TRUE(window.SavePicture(dir.filePath("t.svg"), window.WindowPicture(), &error));
  EXPECT_FALSE(window.SaveCsv(dir.filePath("none/t.csv"), TrendWindow::CsvKind::kFull, &error));
  EXPECT_FALSE(QFile::exists(dir.filePath("none")));
}

// Both save buttons ask with Qt's own dialog, which runs on the program's event loop, so the
// tasks and the operator screen go on while it is open; cancelling it writes nothing.
TEST_F(TrendWindowTest, SavesAskWithQtsOwnDialog) {
  RunTo(10000);
  TrendWindow& window = Open();
  for (const QString& text : {QStringLiteral("Uložit &CSV…"), QStringLiteral("Uložit &obrázek…")}) {
    SCOPED_TRACE(text.toStdString());
    QPushButton* button = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
      if (b->text() == text) button = b;
    }
    ASSERT_NE(button, nullptr);
    bool seen = false;
    bool own = false;
    // Looks for the dialog from inside its modal loop; stopped once the click returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      own = dialog->testOption(QFileDialog::DontUseNativeDialog);
      dialog->reject();
    });
    poll.start(10);
    button->click();
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(own);
  }
}

// A save that fails, on a disk that is really full or at a write that fails part way, returns
// false with the reason in Czech, and leaves an existing file exactly as it was, no new file and
// no temporary one.
TEST_F(TrendWindowTest, AFailedSaveKeepsTheOldFileAndSaysWhyInCzech) {
  struct Disk {
    const char* what;
    std::size_t room;  // left on a real full disk; SIZE_MAX: a failing write instead
  };
  std::string skipped;  // why the real disks could not be had
  // A short export (100 rows, some 7 KB) and a longer one (600 rows).
  for (const std::uint64_t now : {100000, 1000000}) {
    RunTo(now);
    TrendWindow& window = window_ ? *window_ : Open();
    window.Refresh();
    // Each export takes more than the room left, or the fault would not be met.
    {
      QTemporaryDir plain;
      for (const char* name : {"t.csv", "t.png", "t.svg"}) {
        const QString path = plain.filePath(name);
        ASSERT_TRUE(QString(name).endsWith(".csv")
                        ? window.SaveCsv(path, TrendWindow::CsvKind::kFull, nullptr)
                        : window.SavePicture(path, window.WindowPicture(), nullptr));
        ASSERT_GT(QFileInfo(path).size(), 4096) << name;
      }
    }
    for (const Disk& disk : {Disk{"a write fails after 1000 bytes", SIZE_MAX},
                             Disk{"a full disk", 0}, Disk{"4 KiB left on the disk", 4096}}) {
      for (const char* name : {"t.csv", "t.png", "t.svg"}) {
        SCOPED_TRACE(std::string(disk.what) + ", " + name + ", at " + std::to_string(now) + " ms");
        std::optional<SmallDisk> small;
        QTemporaryDir plain;
        std::optional<ScopedFileFaults> faults;
        QString folder = plain.path();
        if (disk.room != SIZE_MAX) {
          small.emplace();
          if (!small->Mounted()) {
            skipped = small->Why();
            continue;
          }
          folder = QString::fromStdString(small->Path());
        }
        const QString old_path = folder + "/old-" + name;
        const QString new_path = folder + "/" + name;
        {
          QFile old(old_path);
          ASSERT_TRUE(old.open(QIODevice::WriteOnly));
          old.write("old, whole");
        }
        if (disk.room == SIZE_MAX) {
          faults.emplace(InjectedFileFaults{1000, ENOSPC, 0, 0});
        } else {
          ASSERT_TRUE(small->Fill(disk.room));
        }
        const bool csv = QString(name).endsWith(".csv");
        for (const QString& path : {old_path, new_path}) {
          QString error;
          EXPECT_FALSE(csv ? window.SaveCsv(path, TrendWindow::CsvKind::kFull, &error)
                           : window.SavePicture(path, window.WindowPicture(), &error));
          EXPECT_EQ(error.toStdString(), "Na zařízení není volné místo");
        }
        QFile old(old_path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        const QByteArray kept = old.readAll();
        EXPECT_TRUE(kept == "old, whole")
            << kept.size() << " bytes: " << kept.left(40).toStdString();
        std::string expected = std::string("old-") + name;
        if (disk.room != SIZE_MAX) expected = "filler " + expected;
        EXPECT_EQ(QDir(folder)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                      .join(' ')
                      .toStdString(),
                  expected);
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "the real full disks: " << skipped;
}

// The window says it in a warning over itself: "Soubor … nelze uložit: " and the Czech reason.
TEST_F(TrendWindowTest, TheSaveButtonsWarnOfAFailureInCzech) {
  RunTo(10000);
  TrendWindow& window = Open();
  QTemporaryDir dir;
  for (const auto& [text, name] : {std::pair{QStringLiteral("Uložit &CSV…"), "t.csv"},
                                   std::pair{QStringLiteral("Uložit &obrázek…"), "t.png"}}) {
    SCOPED_TRACE(text.toStdString());
    QPushButton* button = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
      if (b->text() == text) button = b;
    }
    ASSERT_NE(button, nullptr);
    const QString path = dir.filePath(name);
    QString warning;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // Typed into the name box, as the user does.
        auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(typed, nullptr);
        typed->setText(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own, as its Save button
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        warning = box->text();
        box->accept();
      }
    });
    ScopedFileFaults faults({0, ENOSPC, 0, 0});
    poll.start(10);
    button->click();
    poll.stop();
    EXPECT_EQ(warning.toStdString(),
              QStringLiteral("Soubor %1 nelze uložit: Na zařízení není volné místo")
                  .arg(path)
                  .toStdString());
    EXPECT_FALSE(QFile::exists(path));
  }
}

// The host records before every run, keeps one window of each kind, redraws a window when its
// time has come (at most once a second) and only while it shows, and takes its windows with it.
TEST_F(TrendWindowTest, TheHostKeepsTheRecordAndItsWindows) {
  auto host = std::make_unique<TrendHost>(objects_, [](const TrendViewRequest& r) {
    return new TrendWindow(r.kind, *r.recorder, r.present, r.owner);
  });
  host->BeforeRun(0);
  host->RunFailed(1, std::make_exception_ptr(std::runtime_error("x")));
  QTest::qWait(1100);
  host->BeforeRun(4);
  EXPECT_GE(host->Recorder().NextSecond(), 1u);
  RecordedRow row;
  host->Recorder().ReadSecond(0, row);
  EXPECT_TRUE(row.failed[1]);
  EXPECT_EQ(host->RefreshCount(), 0u);

  host->Open(TrendKind::kPumps);
  TrendView* pumps = host->Window(TrendKind::kPumps);
  ASSERT_NE(pumps, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(pumps));
  host->Open(TrendKind::kPumps);
  EXPECT_EQ(host->Window(TrendKind::kPumps), pumps);
  EXPECT_EQ(host->Window(TrendKind::kBranch1), nullptr);
  // Drawn as it opened; drawn again once its time has come, and only once.
  const std::int64_t every = pumps->RefreshEveryMs();
  EXPECT_GE(every, 1000);
  EXPECT_LT(every, 5000);
  for (int i = 0; i < 20; ++i) host->BeforeRun(0);
  Settle();
  EXPECT_EQ(host->RefreshCount(), 0u);
  QTest::qWait(static_cast<int>(every) + 100);
  for (int i = 0; i < 20; ++i) host->BeforeRun(0);
  Settle();
  EXPECT_EQ(host->RefreshCount(), 1u);
  for (int i = 0; i < 20; ++i) host->BeforeRun(0);
  Settle();
  EXPECT_EQ(host->RefreshCount(), 1u);
  // A hidden window is not drawn.
  pumps->hide();
  QTest::qWait(static_cast<int>(every) + 100);
  host->BeforeRun(2);
  Settle();
  EXPECT_EQ(host->RefreshCount(), 1u);

  const QPointer<TrendView> kept(pumps);
  host.reset();
  EXPECT_TRUE(kept.isNull());
}

// Early in a run a span longer than ten minutes shows the run so far and a tenth more, in a few
// steps, growing to the span chosen; the ten minutes at first stay as they were. Scrolled back,
// the span is what was chosen.
TEST_F(TrendWindowTest, ALongSpanGrowsWithTheRun) {
  RunTo(30000);
  TrendWindow& window = Open();
  EXPECT_EQ(window.ToMs(), 600000u);
  window.SetSpan(TrendWindow::kSpans[1]);  // 1 h
  EXPECT_EQ(window.SpanMs(), 3600000u);
  EXPECT_EQ(window.FromMs(), 0u);
  EXPECT_EQ(window.ToMs(), 600000u);
  EXPECT_NEAR(Temperature().back().x(), 30, 1);
  RunTo(700000);
  window.Refresh();
  EXPECT_EQ(window.ToMs(), 1200000u);  // 20 min
  RunTo(3000000);
  window.Refresh();
  EXPECT_EQ(window.FromMs(), 0u);
  EXPECT_EQ(window.ToMs(), 3600000u);
  window.SetSpan(TrendWindow::kSpans[3]);  // 30 days, at 50 min: an hour
  EXPECT_EQ(window.ShownSpanMs(), 3600000u);
  RunTo(7200000);
  window.Refresh();
  EXPECT_EQ(window.ShownSpanMs(), 3u * 3600000);
  // Scrolled back to the start the run so far still fills the view.
  window.Scroll(-4 * 3600000);
  EXPECT_FALSE(window.Following());
  EXPECT_EQ(window.FromMs(), 0u);
  EXPECT_EQ(window.ShownSpanMs(), 3u * 3600000);
}

// The cursor follows the pointer over the plot and leaves with it; the arrow keys bring it up and
// move it a column at a time, with Shift ten; Ctrl+C copies what it reads.
TEST_F(TrendWindowTest, TheCursorFollowsThePointerAndTheArrowKeys) {
  RunTo(300000);
  TrendWindow& window = Open();
  TrendChart& chart = *window.Chart();
  QWidget* viewport = window.View()->viewport();
  const QRectF plot = chart.plotArea();
  const QPoint inside = window.View()->mapFromScene(chart.mapToScene(plot.center()));
  QMouseEvent move(QEvent::MouseMove, inside, viewport->mapToGlobal(inside), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  ASSERT_TRUE(chart.CursorShown()) << inside.x() << "," << inside.y();
  // At the middle of ten minutes: five minutes in (to the pixel), 20 degrees and a tenth more for
  // each second.
  const QString text = chart.CursorText();
  EXPECT_TRUE((text.startsWith(QStringLiteral("od spuštění 4 min 59 s\n")) &&
               text.contains(QStringLiteral("teplota: 49,90\u00a0°C"))) ||
              (text.startsWith(QStringLiteral("od spuštění 5 min\n")) &&
               text.contains(QStringLiteral("teplota: 50,00\u00a0°C"))))
      << text.toStdString();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(viewport, &leave);
  EXPECT_FALSE(chart.CursorShown());

  window.View()->setFocus();
  QTest::keyClick(window.View(), Qt::Key_Left);
  ASSERT_TRUE(chart.CursorShown());
  EXPECT_TRUE(chart.CursorText().startsWith(QStringLiteral("od spuštění 5 min\n")))
      << chart.CursorText().toStdString();
  const QString newest = chart.CursorText();
  QTest::keyClick(window.View(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(window.View(), Qt::Key_Right);
  EXPECT_NE(chart.CursorText(), newest);
  QTest::keyClick(window.View(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), chart.CursorText());
  // The cursor stays at its moment as the chart is drawn anew.
  const QString before = chart.CursorText();
  RunTo(301000);
  window.Refresh();
  EXPECT_EQ(chart.CursorText().section('\n', 0, 0), before.section('\n', 0, 0));
}

// A click on a legend entry reaches the legend, not the drag of the chart.
TEST_F(TrendWindowTest, AClickOnTheLegendHidesASeries) {
  RunTo(100000);
  TrendWindow& window = Open();
  QGraphicsTextItem* label = nullptr;
  for (QGraphicsItem* item : window.View()->scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (text != nullptr && text->toPlainText() == QStringLiteral("teplota") &&
        window.Chart()->legend()->isAncestorOf(text)) {
      label = text;
    }
  }
  ASSERT_NE(label, nullptr);
  const QPoint at = window.View()->mapFromScene(label->mapToScene(label->boundingRect().center()));
  QTest::mouseClick(window.View()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(window.Chart()->IsShown(kTemperature1));
  EXPECT_TRUE(window.Following());
  QTest::mouseClick(window.View()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(window.Chart()->IsShown(kTemperature1));
}

// How the user left a window comes back in the next one of its kind: the span and where it
// ends, the time axis, the scale, what is hidden.
TEST_F(TrendWindowTest, ItsViewComesBackInTheNextWindow) {
  RunTo(7200000);
  TrendWindow& window = Open();
  window.SetStart(1748980030000);
  window.SetSpan(TrendWindow::kSpans[1]);
  window.Scroll(-600000);
  window.SetTimeMode(TrendChart::TimeMode::kSinceStart);
  window.SetTemperatureScale(TrendChart::TemperatureScale::kFixed, 15, 30);
  window.Chart()->SetShown(kOpening1, false);
  const QVariant state = window.State();
  const std::uint64_t from = window.FromMs();
  const std::uint64_t to = window.ToMs();

  TrendWindow next(TrendKind::kBranch1, recorder_, [this] { return now_; });
  next.SetStart(1748980030000);
  next.Restore(state);
  next.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
  EXPECT_EQ(next.SpanMs(), 3600000u);
  EXPECT_FALSE(next.Following());
  EXPECT_EQ(next.FromMs(), from);
  EXPECT_EQ(next.ToMs(), to);
  EXPECT_EQ(next.Chart()->Mode(), TrendChart::TimeMode::kSinceStart);
  EXPECT_EQ(next.Chart()->LeftAxis()->min(), 15);
  EXPECT_EQ(next.Chart()->LeftAxis()->max(), 32.5);
  EXPECT_FALSE(next.Chart()->IsShown(kOpening1));
  EXPECT_TRUE(next.Chart()->IsShown(kTemperature1));

  // A held scale goes on holding what it had reached.
  window.SetTemperatureScale(TrendChart::TemperatureScale::kHolding, 10, 40);
  TrendWindow held(TrendKind::kBranch1, recorder_, [this] { return now_; });
  held.Restore(window.State());
  held.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&held));
  EXPECT_EQ(held.Chart()->Scaling(), TrendChart::TemperatureScale::kHolding);
  EXPECT_LE(held.Chart()->LeftAxis()->min(), 10);
  EXPECT_GE(held.Chart()->LeftAxis()->max(), 40);
}

class TimeZoneForTest {
 public:
  explicit TimeZoneForTest(const char* tz) {
    if (const char* before = getenv("TZ")) saved_ = before;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZoneForTest() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

QByteArray Contents(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// What the window shows, for a Czech spreadsheet and for scripts: the clock time of each row and
// the time since the start, the temperature, the target (empty while it is not a number) and the
// opening; the pumps' values for the pumps.
TEST_F(TrendWindowTest, ACsvOfWhatItShows) {
  const TimeZoneForTest prague("Europe/Prague");
  RunTo(20000);
  plant_.targets[0].SetText("abc");
  RunTo(21000);
  plant_.targets[0].SetText("21.5");
  RunTo(30000);
  TrendWindow& window = Open();
  window.SetStart(1748980030000);  // 3. 6. 2025 21:47:10
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(window.SaveCsv(dir.filePath("c.csv"), TrendWindow::CsvKind::kCzech, &error))
      << error.toStdString();
  const QList<QByteArray> czech = Contents(dir.filePath("c.csv")).split('\n');
  ASSERT_EQ(czech.size(), 33);  // the header, 31 rows (0 to 30 s) and after the last line's end
  EXPECT_EQ(czech[0].toStdString(),
            "\xEF\xBB\xBF"
            "čas;od spuštění [s];teplota [°C];zadaná teplota [°C];otevření "
            "ventilu [%]\r");
  EXPECT_EQ(czech[1].toStdString(), "2025-06-03 21:47:10;0;20,000;20;0\r");
  EXPECT_EQ(czech[16].toStdString(), "2025-06-03 21:47:25;15;21,500;20;15\r");
  EXPECT_EQ(czech[21].toStdString(), "2025-06-03 21:47:30;20;22,000;20;20\r");
  EXPECT_EQ(czech[22].toStdString(), "2025-06-03 21:47:31;21;22,100;;21\r");
  EXPECT_EQ(czech[23].toStdString(), "2025-06-03 21:47:32;22;22,200;21,5;22\r");
  EXPECT_EQ(czech[31].toStdString(), "2025-06-03 21:47:40;30;23,000;21,5;30\r");
  EXPECT_TRUE(czech[32].isEmpty());

  ASSERT_TRUE(window.SaveCsv(dir.filePath("p.csv"), TrendWindow::CsvKind::kPlain, &error));
  const QList<QByteArray> plain = Contents(dir.filePath("p.csv")).split('\n');
  EXPECT_EQ(plain[0].toStdString(), "time,t_s,temperature_c,target_c,opening_pct");
  EXPECT_EQ(plain[1].toStdString(), "2025-06-03T21:47:10+02:00,0,20,20,0");
  EXPECT_EQ(plain[22].toStdString(), "2025-06-03T21:47:31+02:00,21,22.1,,21");

  TrendWindow pumps(TrendKind::kPumps, recorder_, [this] { return now_; });
  ASSERT_TRUE(pumps.SaveCsv(dir.filePath("u.csv"), TrendWindow::CsvKind::kCzech, &error));
  EXPECT_EQ(Contents(dir.filePath("u.csv")).split('\n')[0].toStdString(),
            "\xEF\xBB\xBF"
            "od spuštění [s];čerpadlo 1 – otáčky [%];čerpadlo 2 – zapnuto;"
            "čerpadlo 3 – zapnuto;průtok [%];ventily celkem / 3 [%]\r");
}

// A picture at the window's size, twice it, or an A4 page across at 300 dpi, as PNG, SVG or PDF;
// a name of another type is refused and nothing is written.
TEST_F(TrendWindowTest, PicturesForTheScreenAndForPrint) {
  RunTo(100000);
  TrendWindow& window = Open();
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(window.SavePicture(dir.filePath("a4.png"), TrendWindow::PrintPicture(), &error))
      << error.toStdString();
  const QImage a4(dir.filePath("a4.png"));
  EXPECT_EQ(a4.size(), QSize(3508, 2480));
  EXPECT_EQ(a4.dotsPerMeterX(), 11811);
  ASSERT_TRUE(window.SavePicture(dir.filePath("twice.png"), window.DoublePicture(), &error));
  EXPECT_EQ(QImage(dir.filePath("twice.png")).size(), window.WindowPicture().pixels * 2);
  ASSERT_TRUE(window.SavePicture(dir.filePath("a4.pdf"), TrendWindow::PrintPicture(), &error));
  const QByteArray pdf = Contents(dir.filePath("a4.pdf"));
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 842.000000 595.000000]"));  // A4 across, in points
  EXPECT_FALSE(window.SavePicture(dir.filePath("a.jpg"), window.WindowPicture(), &error));
  EXPECT_EQ(error, QStringLiteral("obrázek lze uložit jen jako PNG, SVG nebo PDF"));
  EXPECT_FALSE(QFile::exists(dir.filePath("a.jpg")));
}

// "Stupnice": a scale of one's own is asked for in a small dialog; cancelled, the scale stays.
TEST_F(TrendWindowTest, AScaleOfOnesOwn) {
  RunTo(100000);
  TrendWindow& window = Open();
  QComboBox* scales = nullptr;
  for (QComboBox* box : window.findChildren<QComboBox*>()) {
    if (box->itemText(0) == QStringLiteral("automatická")) scales = box;
  }
  ASSERT_NE(scales, nullptr);
  for (bool accept : {true, false}) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* low = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("scaleLow"));
      auto* high = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("scaleHigh"));
      ASSERT_TRUE(low != nullptr && high != nullptr);
      low->setValue(accept ? 15 : 0);
      high->setValue(accept ? 30 : 100);
      accept ? dialog->accept() : dialog->reject();
    });
    poll.start(10);
    scales->setCurrentIndex(2);
    emit scales->activated(2);
    poll.stop();
    EXPECT_EQ(window.Chart()->LeftAxis()->min(), 15);
    EXPECT_EQ(window.Chart()->LeftAxis()->max(), 32.5);
    EXPECT_EQ(scales->currentIndex(), 2);
  }
  scales->setCurrentIndex(1);
  emit scales->activated(1);
  EXPECT_EQ(window.Chart()->Scaling(), TrendChart::TemperatureScale::kHolding);
  // The pumps' % axis has no scale to choose.
  TrendWindow pumps(TrendKind::kPumps, recorder_, [this] { return now_; });
  for (QComboBox* box : pumps.findChildren<QComboBox*>()) {
    EXPECT_NE(box->itemText(0), QStringLiteral("automatická"));
  }
}

// Qt's Czech lacks the file dialogs' names of an entry's type: with the rest of Qt in Czech, a
// folder is "Složka" there too.
TEST_F(TrendWindowTest, TheFileDialogsNameFoldersInCzech) {
  const std::unique_ptr<QTranslator> czech =
      InstallQtCzech(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (czech == nullptr) GTEST_SKIP() << "Qt's Czech translation is not installed";
  RunTo(1000);
  Open();
  const QFileIconProvider icons;
  EXPECT_EQ(icons.type(QFileInfo(QDir::tempPath())), QStringLiteral("Složka"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Hledat v:"));
}

}  // namespace
}  // namespace jtx
