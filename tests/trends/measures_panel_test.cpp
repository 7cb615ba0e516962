#include "trends/measures_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QTest>

#include <stdio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history/run_recording.h"
#include "measures/measure_program.h"
#include "recorded_run.h"
#include "support/event_loop.h"
#include "support/virtual_plant.h"
#include "trends/trend_window.h"

namespace jtx {
namespace {

using nlohmann::json;
using testing::RecordRun;
using testing::Simulate;

const QLocale& Czech() {
  static const QLocale czech(QLocale::Czech, QLocale::Czechia);
  return czech;
}

// jtx-topeni-measure's JSON report of the simulator's rows (CSV) of [from_ms, to_ms].
json MeasureOf(const std::string& csv, std::uint64_t from_ms, std::uint64_t to_ms,
               std::optional<int> branch, const std::string& separator) {
  std::string rows;
  std::size_t at = 0;
  bool header = true;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    const std::string line = csv.substr(at, end - at + 1);
    at = end == std::string::npos ? csv.size() : end + 1;
    if (!header) {
      const std::uint64_t t = std::stoull(line.substr(0, line.find(',')));
      if (t < from_ms || t > to_ms) continue;
    }
    header = false;
    rows += line;
  }
  std::vector<std::string> args = {"--format", "json", "--decimal-separator", separator};
  if (branch) args.insert(args.end(), {"--branch", std::to_string(*branch)});
  args.push_back("-");
  FILE* in = fmemopen(rows.data(), rows.size(), "r");
  char* out_text = nullptr;
  std::size_t out_size = 0;
  char* err_text = nullptr;
  std::size_t err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  const int status = MeasureMain(args, in, out, err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  const std::string report(out_text, out_size);
  const std::string error(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  EXPECT_EQ(status, 0) << error;
  return status == 0 ? json::parse(report) : json::object();
}

// What the table shows of a value of the report. Numbers are compared as numbers, to the places
// the cell has.
void ExpectCell(const QString& cell, const std::string& key, const json& value,
                const std::string& where) {
  SCOPED_TRACE(where + " " + key + ": " + cell.toStdString() + " for " + value.dump());
  if (value.is_null()) {
    EXPECT_EQ(cell, QStringLiteral("—"));
  } else if (value.is_number()) {
    bool ok = false;
    const double shown = Czech().toDouble(cell, &ok);
    ASSERT_TRUE(ok);
    const qsizetype comma = cell.indexOf(QLatin1Char(','));
    const int places = comma < 0 ? 0 : static_cast<int>(cell.size() - comma - 1);
    const double reference = value.get<double>();
    EXPECT_NEAR(shown, reference, 0.5 * std::pow(10.0, -places) * (1 + 1e-9) + 1e-12);
  } else if (value == "never") {
    EXPECT_EQ(cell, QStringLiteral("nikdy"));
  } else {
    const QString text = QString::fromStdString(value.get<std::string>());
    if (key == "target") {
      EXPECT_EQ(cell, QStringLiteral("„") + text + QStringLiteral("“"));
    } else if (key == "start") {
      EXPECT_EQ(cell, text == "below"   ? QStringLiteral("pod pásmem")
                      : text == "above" ? QStringLiteral("nad pásmem")
                                        : QStringLiteral("v pásmu"));
    } else if (key == "band") {
      EXPECT_EQ(cell, QString(text).replace(QStringLiteral(", "), QStringLiteral("; ")));
    } else {
      EXPECT_EQ(cell, text.isEmpty() ? QStringLiteral("—") : text);
    }
  }
}

// Every cell of the table against the report: for a branch the run's whole in column 0 (its
// span's own measures blank there) and its last span in column 1 where that began at a change of
// the target; for the pumps their section.
void ExpectTable(const MeasuresPanel& panel, const json& report, TrendKind kind) {
  ASSERT_FALSE(report.empty());
  const json& run = report["runs"][0];
  ASSERT_FALSE(panel.Keys().empty());
  if (kind == TrendKind::kPumps) {
    const json& pumps = run["pumps"];
    for (std::string_view key : panel.Keys()) {
      const std::string k(key);
      ASSERT_TRUE(pumps.contains(k)) << k;
      ExpectCell(panel.Cell(key, 0), k, pumps[k], "pumps");
    }
    return;
  }
  const json& branch = run["branches"][0];
  const json& spans = branch["spans"];
  ASSERT_FALSE(spans.empty());
  const json* step = spans.size() >= 2 ? &spans.back() : nullptr;
  for (std::string_view key : panel.Keys()) {
    const std::string k(key);
    ASSERT_TRUE(spans.back().contains(k)) << k;
    if (branch["run"].contains(k)) {
      ExpectCell(panel.Cell(key, 0), k, branch["run"][k], "whole");
    } else {
      EXPECT_EQ(panel.Cell(key, 0), QString()) << k;
    }
    if (step != nullptr) {
      ExpectCell(panel.Cell(key, 1), k, (*step)[k], "step");
    } else {
      EXPECT_EQ(panel.Cell(key, 1), QStringLiteral("—")) << k;
    }
  }
}

std::optional<int> BranchNumber(TrendKind kind) {
  if (kind == TrendKind::kPumps) return std::nullopt;
  return static_cast<int>(kind) + 1;
}

// A panel as a window has it, measuring whenever asked.
std::unique_ptr<MeasuresPanel> OpenPanel(TrendKind kind, const PlantRecorder& recorder,
                                         DecimalSeparator separator = U'.') {
  auto panel = std::make_unique<MeasuresPanel>(kind, recorder);
  panel->setLocale(Czech());
  panel->SetSeparator(separator);
  panel->SetLeastMs(0);
  panel->SetOpen(true);
  return panel;
}

// The table of a recorded run is what jtx-topeni-measure makes of the simulator's rows of the same
// run and span: at one second, or at one minute where the span reaches further back than the
// seconds kept; with targets that are not numbers, a decimal comma, a lesson's faults, no step in
// the span, and the pumps.
TEST(MeasuresPanelTest, TheTableIsWhatTheMeasuresProgramMakesOfTheSameRows) {
  RecorderLimits few_seconds;
  few_seconds.seconds = 1800;
  few_seconds.seconds_per_block = 900;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    TrendKind kind;
    std::uint64_t from_ms;
    std::uint64_t to_ms;
    RecorderLimits limits = {};
    bool by_minutes = false;
    bool faults = false;
    std::string separator = ".";
  };
  const std::vector<std::string> step = {"--duration", "1800", "--at", "600000:1=24"};
  const std::vector<Case> cases = {
      {"a step", step, TrendKind::kBranch1, 300500, 1500000},
      {"no step in the span", step, TrendKind::kBranch1, 700000, 1500000},
      {"the pumps", step, TrendKind::kPumps, 0, 1800000},
      {"a target that is no number",
       {"--duration", "900", "--at", "200000:2=abc", "--at", "500000:2=23"},
       TrendKind::kBranch2,
       0,
       900000},
      {"a step to a text that is no number",
       {"--duration", "600", "--at", "200000:2=23", "--at", "400000:2=abc"},
       TrendKind::kBranch2,
       0,
       600000},
      {"a decimal comma",
       {"--duration", "900", "--decimal-separator", ",", "--target", "3=21,5", "--at",
        "300000:3=19,5"},
       TrendKind::kBranch3,
       0,
       900000,
       {},
       false,
       false,
       ","},
      {"a lesson's faults",
       {"--lesson", JTX_LESSONS "/studena-fronta.toml", "--target", "1=20", "--at", "600000:1=24",
        "--duration", "2400"},
       TrendKind::kBranch1,
       300000,
       2400000,
       {},
       false,
       true,
       ","},
      {"minutes",
       {"--duration", "7200", "--at", "3000000:1=24"},
       TrendKind::kBranch1,
       0,
       7200000,
       few_seconds,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto recorder = RecordRun(c.args, c.limits);
    std::vector<std::string> sim = c.args;
    sim.insert(sim.end(), {"--sample", c.by_minutes ? "60000" : "1000", "--targets"});
    if (c.faults) sim.push_back("--faults");
    const json report =
        MeasureOf(Simulate(sim), c.from_ms, c.to_ms, BranchNumber(c.kind), c.separator);
    const auto panel =
        OpenPanel(c.kind, *recorder, static_cast<DecimalSeparator>(c.separator.front()));
    panel->Update(c.from_ms, c.to_ms);
    EXPECT_EQ(panel->Measured(), 1u);
    ExpectTable(*panel, report, c.kind);
    if (c.faults) {
      EXPECT_EQ(panel->Cell("faults", 1), QStringLiteral("heat_load=-0.05"));
    }
  }
}

// A plant on the virtual clock whose record grows as the test lets time pass, as the simulator
// runs it.
class GrowingRun {
 public:
  explicit GrowingRun(const RecorderLimits& limits = {})
      : recorder_(limits),
        recording_(recorder_, run_.objects, [this] { return run_.clock.Now(); }) {
    run_.plant.format.SetSeparator(U'.');
    for (auto& target : run_.plant.targets) target.SetText("20");
    run_.Timers().AddObserver(&recording_);
  }
  ~GrowingRun() { run_.Timers().RemoveObserver(&recording_); }

  // Branch `branch`'s target becomes `text` at `t_ms`, before the runs of that millisecond.
  void At(std::uint64_t t_ms, std::size_t branch, const char* text) {
    run_.clock.RunUntil(t_ms - 1);
    recording_.Before(t_ms);
    run_.plant.targets[branch].SetText(text);
    args_.insert(args_.end(),
                 {"--at", std::to_string(t_ms) + ":" + std::to_string(branch + 1) + "=" + text});
  }
  void RunTo(std::uint64_t t_ms) {
    run_.clock.RunUntil(t_ms);
    recorder_.RecordThrough(run_.objects, t_ms);
    now_ = t_ms;
  }
  const PlantRecorder& Recorder() const { return recorder_; }
  // The simulator's rows of the run so far, every `sample_ms`.
  std::string Rows(const char* sample_ms) const {
    std::vector<std::string> args = args_;
    args.insert(args.end(),
                {"--duration", std::to_string(now_ / 1000), "--sample", sample_ms, "--targets"});
    return Simulate(args);
  }
  // The rows the record gives of a span now.
  std::size_t RowsOf(std::uint64_t from_ms, std::uint64_t to_ms) const {
    std::size_t n = 0;
    recorder_.Rows(from_ms, to_ms, [&n](const RecordedRow&) { ++n; });
    return n;
  }

 private:
  testing::VirtualPlant run_;
  PlantRecorder recorder_;
  RunRecording recording_;
  std::vector<std::string> args_;
  std::uint64_t now_ = 0;
};

// While the span stays where it is, only the rows the record adds are read; a span that starts
// elsewhere or ends before rows already read is read anew; the table is what the measures make of
// the rows of the span either way.
TEST(MeasuresPanelTest, ReadsOnlyTheRowsAddedWhileTheSpanStays) {
  GrowingRun run;
  run.At(60000, 0, "24");
  run.RunTo(100000);
  const auto panel = OpenPanel(TrendKind::kBranch1, run.Recorder());
  panel->Update(0, 600000);
  EXPECT_EQ(panel->RowsRead(), 101u);  // seconds 0..100
  for (std::uint64_t t = 101000; t <= 300000; t += 1000) {
    run.RunTo(t);
    panel->Update(0, 600000);
  }
  EXPECT_EQ(panel->RowsRead(), 301u);
  EXPECT_EQ(panel->Measured(), 201u);
  ExpectTable(*panel, MeasureOf(run.Rows("1000"), 0, 600000, 1, "."), TrendKind::kBranch1);

  // Nothing new: nothing measured.
  panel->Update(0, 600000);
  EXPECT_EQ(panel->Measured(), 201u);
  // A longer span from the same start goes on from there.
  run.RunTo(310000);
  panel->Update(0, 1200000);
  EXPECT_EQ(panel->RowsRead(), 311u);

  // The start moves on: read anew.
  panel->Update(60000, 660000);
  EXPECT_EQ(panel->RowsRead(), 311u + 251u);
  ExpectTable(*panel, MeasureOf(run.Rows("1000"), 60000, 660000, 1, "."), TrendKind::kBranch1);
  // An end before the rows read: anew too, without them.
  panel->Update(60000, 200000);
  EXPECT_EQ(panel->RowsRead(), 311u + 251u + 141u);
  ExpectTable(*panel, MeasureOf(run.Rows("1000"), 60000, 200000, 1, "."), TrendKind::kBranch1);
}

// A span whose seconds drop out of the record is read anew from its minutes, and one whose
// oldest minutes drop out anew without them.
TEST(MeasuresPanelTest, ReadsAnewWhenTheRecordNoLongerHoldsTheRowsRead) {
  RecorderLimits limits;
  limits.seconds = 600;
  limits.seconds_per_block = 300;
  limits.minutes = 60;
  limits.minutes_per_block = 30;
  GrowingRun run(limits);
  run.At(120000, 0, "24");
  run.RunTo(300000);
  const auto panel = OpenPanel(TrendKind::kBranch1, run.Recorder());
  const std::uint64_t to = 24 * 3600 * 1000;
  panel->Update(0, to);
  EXPECT_EQ(panel->RowsRead(), 301u);
  ASSERT_EQ(run.Recorder().FirstSecond(), 0u);

  // Second 0 goes: the span is read again, minute by minute.
  std::uint64_t t = 300000;
  while (run.Recorder().FirstSecond() == 0) {
    t += 1000;
    run.RunTo(t);
  }
  panel->Update(0, to);
  EXPECT_EQ(panel->RowsRead(), 301 + run.RowsOf(0, to));
  EXPECT_NE(panel->findChild<QLabel*>()->text(), QString());  // says it sees only minutes
  ExpectTable(*panel, MeasureOf(run.Rows("60000"), 0, to, 1, "."), TrendKind::kBranch1);

  // New minutes are read as minutes, one at a time.
  std::size_t before = panel->RowsRead();
  t += 120000;
  run.RunTo(t);
  panel->Update(0, to);
  EXPECT_EQ(panel->RowsRead(), before + 2);

  // Minute 0 goes: again, from the oldest minute kept.
  before = panel->RowsRead();
  while (run.Recorder().FirstMinute() == 0) {
    t += 60000;
    run.RunTo(t);
  }
  panel->Update(0, to);
  EXPECT_EQ(panel->RowsRead(), before + run.RowsOf(0, to));
  const std::uint64_t oldest = run.Recorder().FirstMinute() * 60000;
  ExpectTable(*panel, MeasureOf(run.Rows("60000"), oldest, to, 1, "."), TrendKind::kBranch1);
}

// Closed, the table measures nothing however the window refreshes; opened, it measures the span
// of the last refresh at once, and later only the rows that came while it was closed.
TEST(MeasuresPanelTest, NothingIsMeasuredWhileTheTableIsClosed) {
  GrowingRun run;
  run.RunTo(60000);
  MeasuresPanel panel(TrendKind::kBranch1, run.Recorder());
  panel.SetLeastMs(0);
  for (std::uint64_t t = 61000; t <= 120000; t += 1000) {
    run.RunTo(t);
    panel.Update(0, 600000);
  }
  EXPECT_EQ(panel.Measured(), 0u);
  EXPECT_EQ(panel.RowsRead(), 0u);
  EXPECT_EQ(panel.Cell("duration", 0), QString());

  panel.Toggle()->click();
  EXPECT_TRUE(panel.IsOpen());
  EXPECT_EQ(panel.Measured(), 1u);
  EXPECT_EQ(panel.RowsRead(), 121u);
  EXPECT_EQ(panel.Cell("duration", 0), QStringLiteral("120"));

  panel.Toggle()->click();
  EXPECT_FALSE(panel.IsOpen());
  for (std::uint64_t t = 121000; t <= 150000; t += 1000) {
    run.RunTo(t);
    panel.Update(0, 600000);
  }
  EXPECT_EQ(panel.Measured(), 1u);
  EXPECT_EQ(panel.RowsRead(), 121u);
  panel.SetOpen(true);
  EXPECT_TRUE(panel.Toggle()->isChecked());
  EXPECT_EQ(panel.Measured(), 2u);
  EXPECT_EQ(panel.RowsRead(), 151u);
  EXPECT_EQ(panel.Cell("duration", 0), QStringLiteral("150"));
}

// However often the window asks, the table measures at most once a second; what was asked for
// within the second is measured when it is over.
TEST(MeasuresPanelTest, MeasuresAtMostOnceASecond) {
  GrowingRun run;
  run.RunTo(60000);
  MeasuresPanel panel(TrendKind::kBranch1, run.Recorder());
  panel.SetOpen(true);
  panel.Update(0, 600000);
  EXPECT_EQ(panel.Measured(), 1u);
  for (std::uint64_t t = 61000; t <= 70000; t += 1000) {
    run.RunTo(t);
    panel.Update(0, 600000);
  }
  EXPECT_EQ(panel.Measured(), 1u);
  EXPECT_EQ(panel.Cell("duration", 0), QStringLiteral("60"));
  EXPECT_TRUE(testing::RunUntil([&] { return panel.Measured() == 2; }, 5000));
  EXPECT_EQ(panel.Cell("duration", 0), QStringLiteral("70"));
  EXPECT_EQ(panel.RowsRead(), 71u);
  testing::RunFor(100);
  EXPECT_EQ(panel.Measured(), 2u);
}

// The newest step reads "nikdy" until it reaches the band and until it settles, and the figures
// once it has, as the rows come.
TEST(MeasuresPanelTest, AStepThatHasNotSettledReadsNever) {
  GrowingRun run;
  run.At(600000, 0, "24");
  run.RunTo(620000);
  const auto panel = OpenPanel(TrendKind::kBranch1, run.Recorder());
  struct Stage {
    std::uint64_t t_ms;
    const char* reached;
    const char* settled;
  };
  // The README's worked example: the band after 46 s, settled after 106 s.
  for (const Stage& stage : {Stage{620000, "nikdy", "nikdy"}, Stage{660000, "46", "nikdy"},
                             Stage{800000, "46", "106"}}) {
    SCOPED_TRACE(stage.t_ms);
    run.RunTo(stage.t_ms);
    panel->Update(0, 1200000);
    EXPECT_EQ(panel->Cell("reached", 1), QString::fromUtf8(stage.reached));
    EXPECT_EQ(panel->Cell("settled", 1), QString::fromUtf8(stage.settled));
    EXPECT_EQ(panel->Cell("reached", 0), QString());
    ExpectTable(*panel, MeasureOf(run.Rows("1000"), 0, 1200000, 1, "."), TrendKind::kBranch1);
  }
}

// A trend window with the record of an hour.
class MeasuresWindowTest : public ::testing::Test {
 protected:
  TrendWindow& Open(TrendKind kind) {
    window_ = std::make_unique<TrendWindow>(kind, *recorder_, [] { return 3600000; });
    window_->SetSpan(TrendWindow::kSpans[1]);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    testing::Settle();
    return *window_;
  }

  std::unique_ptr<PlantRecorder> recorder_ =
      RecordRun({"--duration", "3600", "--at", "600000:1=24"});
  std::unique_ptr<TrendWindow> window_;
};

// "Ukazatele" (Alt+U, no other control of the window has it) opens the table beside the chart
// and closes it; it reads the span the window shows, the README's worked example in Czech: fixed
// places, the decimal separator of the chart, numbers to the right; a window opened again opens
// it as it was left.
TEST_F(MeasuresWindowTest, AltUOpensTheMeasuresOfTheShownSpan) {
  TrendWindow& window = Open(TrendKind::kBranch1);
  ASSERT_EQ(window.FromMs(), 0u);
  ASSERT_EQ(window.ToMs(), 3600000u);
  MeasuresPanel& panel = *window.Measures();
  QAbstractButton* toggle = panel.Toggle();
  EXPECT_EQ(toggle->window(), &window);
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_EQ(toggle->text(), QStringLiteral("&Ukazatele"));
  const QKeySequence alt_u(Qt::ALT | Qt::Key_U);
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button != toggle) {
      EXPECT_NE(QKeySequence::mnemonic(button->text()), alt_u) << button->text().toStdString();
    }
  }
  for (QLabel* label : window.findChildren<QLabel*>()) {
    EXPECT_NE(QKeySequence::mnemonic(label->text()), alt_u) << label->text().toStdString();
  }
  EXPECT_FALSE(panel.isVisible());
  window.Refresh();
  EXPECT_EQ(panel.Measured(), 0u);

  // The mnemonic is the active window's.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // A mnemonic clicks its button as a click looks, a moment later.
  QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
  ASSERT_TRUE(testing::RunUntil([&] { return panel.IsOpen(); }, 2000));
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.Measured(), 1u);
  EXPECT_GT(panel.geometry().left(), window.View()->geometry().left());
  const QString nbsp(QChar(0x00A0));
  const std::vector<std::pair<std::string_view, QString>> step = {
      {"target", QStringLiteral("„24“")},
      {"band", QStringLiteral("[24; 25)")},
      {"start", QStringLiteral("pod pásmem")},
      {"reached", QStringLiteral("46")},
      {"settled", QStringLiteral("106")},
      {"overshoot", QStringLiteral("0,65")},
      {"peak", QStringLiteral("25,65")},
      {"peak_at", QStringLiteral("60")},
      {"swing_low", QStringLiteral("23,90")},
      {"swing_high", QStringLiteral("25,07")},
      {"swing", QStringLiteral("1,17")},
      {"period", QStringLiteral("200,4")},
      {"duration", QStringLiteral("3") + nbsp + QStringLiteral("000")},
      {"no_target", QStringLiteral("0")},
      {"iae", QStringLiteral("1") + nbsp + QStringLiteral("631,4")},
      {"mae", QStringLiteral("0,544")},
      {"band_iae", QStringLiteral("129,8")},
      {"band_ise", QStringLiteral("341,9")},
      {"band_mae", QStringLiteral("0,043")},
      {"travel", QStringLiteral("227")},
      {"reversals", QStringLiteral("31")},
      {"runs", QStringLiteral("3") + nbsp + QStringLiteral("001")},
      {"failed", QStringLiteral("0")},
      {"failed_share", QStringLiteral("0,0")},
      {"faults", QStringLiteral("—")},
  };
  for (const auto& [key, text] : step) {
    EXPECT_EQ(panel.Cell(key, 1), text) << key;
  }
  EXPECT_EQ(panel.Cell("duration", 0), QStringLiteral("3") + nbsp + QStringLiteral("600"));
  QTableWidget* table = panel.Table();
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("rozsah"));
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("krok"));
  QStringList captions;
  for (int r = 0; r < table->rowCount(); ++r) {
    captions << table->verticalHeaderItem(r)->text();
    for (int c = 0; c < table->columnCount(); ++c) {
      EXPECT_EQ(table->item(r, c)->textAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  for (const char* caption : {"překmit [°C]", "ustáleno po [s]", "IAE [°C·s]", "ISE pásma [°C²·s]",
                              "dráha ventilu [%]", "obraty ventilu"}) {
    EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
  }

  // Closed by the same key; a window opened again has it open, as it was left.
  const QVariant state = window.State();
  QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
  EXPECT_TRUE(testing::RunUntil([&] { return !panel.IsOpen(); }, 2000));
  EXPECT_FALSE(panel.isVisible());
  TrendWindow again(TrendKind::kBranch1, *recorder_, [] { return 3600000; });
  again.Restore(state);
  EXPECT_TRUE(again.Measures()->IsOpen());
}

// The pumps' window: one column of their starts, running times and mean flow, as the measures
// program has them over the same rows.
TEST_F(MeasuresWindowTest, ThePumpsWindowShowsThePumps) {
  TrendWindow& window = Open(TrendKind::kPumps);
  MeasuresPanel& panel = *window.Measures();
  panel.SetOpen(true);
  EXPECT_EQ(panel.Table()->columnCount(), 1);
  QStringList captions;
  for (int r = 0; r < panel.Table()->rowCount(); ++r) {
    captions << panel.Table()->verticalHeaderItem(r)->text();
  }
  EXPECT_TRUE(captions.contains(QStringLiteral("čerpadlo 2 – spuštění")));
  EXPECT_TRUE(captions.contains(QStringLiteral("čerpadlo 1 – v chodu [s]")));
  EXPECT_TRUE(captions.contains(QStringLiteral("průměrný průtok [%]")));
  const json report = MeasureOf(
      Simulate({"--duration", "3600", "--at", "600000:1=24", "--sample", "1000", "--targets"}),
      window.FromMs(), window.ToMs(), std::nullopt, ".");
  ExpectTable(panel, report, TrendKind::kPumps);
  EXPECT_NE(panel.Cell("mean_flow", 0).indexOf(QLatin1Char(',')), -1);
}

}  // namespace
}  // namespace jtx
