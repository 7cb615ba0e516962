#include "trends/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "rows/row_reader.h"
#include "rows/row_writer.h"
#include "small_disk.h"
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
  ASSERT_TRUE(window.SaveCsv(dir.filePath("t.csv"), &error)) << error.toStdString();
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

  ASSERT_TRUE(window.SavePicture(dir.filePath("t.png"), &error)) << error.toStdString();
  EXPECT_EQ(QImage(dir.filePath("t.png")).size(), window.View()->size().expandedTo({480, 320}));
  ASSERT_TRUE(window.SavePicture(dir.filePath("t.svg"), &error));
  EXPECT_FALSE(window.SaveCsv(dir.filePath("none/t.csv"), &error));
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
        ASSERT_TRUE(QString(name).endsWith(".csv") ? window.SaveCsv(path, nullptr)
                                                   : window.SavePicture(path, nullptr));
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
          EXPECT_FALSE(csv ? window.SaveCsv(path, &error) : window.SavePicture(path, &error));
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

}  // namespace
}  // namespace jtx
