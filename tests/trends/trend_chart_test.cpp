#include "trends/trend_chart.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "trends/picture.h"

namespace jtx {
namespace {

// Columns of a span 0..10 s, one a second, all empty; each test fills what it needs.
TrendColumns Empty(std::size_t count = 10) {
  TrendColumns columns;
  columns.from_ms = 0;
  columns.to_ms = 10000;
  columns.columns.resize(count);
  columns.before.fill(kNoValue);
  return columns;
}

void Set(TrendColumns& columns, std::size_t c, TrendValue v, double min, double max, double last) {
  columns.columns[c].sampled = true;
  columns.columns[c].values[v] = {min, max, min, last};
}
void Set(TrendColumns& columns, std::size_t c, TrendValue v, double value) {
  Set(columns, c, v, value, value, value);
}

TEST(TrendChart, TitlesAreTheTrendsNames) {
  EXPECT_EQ(TrendTitle(TrendKind::kBranch1), QString::fromUtf8("Průběh – větev 1"));
  EXPECT_EQ(TrendTitle(TrendKind::kBranch2), QString::fromUtf8("Průběh – větev 2"));
  EXPECT_EQ(TrendTitle(TrendKind::kBranch3), QString::fromUtf8("Průběh – větev 3"));
  EXPECT_EQ(TrendTitle(TrendKind::kPumps), QString::fromUtf8("Průběh – čerpadla"));
  TrendChart chart(TrendKind::kBranch2);
  EXPECT_EQ(chart.title(), TrendTitle(TrendKind::kBranch2));
  EXPECT_EQ(chart.TimeAxis()->titleText(), QString::fromUtf8("čas od spuštění"));
  EXPECT_EQ(chart.LeftAxis()->titleText(), QString::fromUtf8("teplota [°C]"));
  QStringList legend;
  for (QLegendMarker* marker : chart.legend()->markers()) legend << marker->label();
  EXPECT_EQ(legend, (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                 QString::fromUtf8("hlášení chyby")}));
  TrendChart pumps(TrendKind::kPumps);
  legend.clear();
  for (QLegendMarker* marker : pumps.legend()->markers()) legend << marker->label();
  EXPECT_EQ(legend, (QStringList{"čerpadlo 1 – otáčky", "čerpadlo 2 – zapnuto",
                                 "čerpadlo 3 – zapnuto", "průtok", "ventily celkem / 3"}));
}

// A branch's own values are drawn, and no other branch's: the temperature through each column's
// swing (its extremes in the order that joins the line best, then its last value), the valve as a
// step line entering from the value before the span, the failures as markers.
TEST(TrendChart, ABranchDrawsItsOwnValues) {
  TrendChart chart(TrendKind::kBranch2);
  TrendColumns columns = Empty();
  columns.before[kOpening2] = 10;
  Set(columns, 0, kTemperature2, 20);
  Set(columns, 1, kTemperature2, 19, 23, 22);
  Set(columns, 2, kTemperature2, 21);
  Set(columns, 0, kOpening2, 30);
  Set(columns, 2, kOpening2, 40);
  Set(columns, 4, kFailed2, 1);
  Set(columns, 5, kFailed1, 1);
  Set(columns, 5, kTemperature1, 99);
  chart.Show(columns);
  EXPECT_EQ(chart.Line(kTemperature2)->points(),
            (QList<QPointF>{{0.5, 20}, {1.5, 19}, {1.5, 23}, {1.5, 22}, {2.5, 21}}));
  EXPECT_EQ(chart.Line(kOpening2)->points(),
            (QList<QPointF>{{0, 10}, {0.5, 10}, {0.5, 30}, {2.5, 30}, {2.5, 40}}));
  EXPECT_EQ(chart.Failures()->points().size(), 1);
  EXPECT_EQ(chart.Failures()->points()[0].x(), 4.5);
  EXPECT_EQ(chart.Line(kTemperature1), nullptr);
  // The °C axis holds the temperature with a margin, in round numbers.
  EXPECT_LE(chart.LeftAxis()->min(), 19);
  EXPECT_GE(chart.LeftAxis()->max(), 23);
  EXPECT_LT(chart.LeftAxis()->max() - chart.LeftAxis()->min(), 10);
}

// The target is a step line broken where the sampled columns hold no number; a column with no
// sample at all does not break it. A target far off the temperature stays off the axis.
TEST(TrendChart, TheTargetBreaksWhereItIsNotANumber) {
  auto& chart = *new TrendChart(TrendKind::kBranch1);
  QChartView view(&chart);  // a legend shows its entries once its chart is seen
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  TrendColumns columns = Empty();
  for (std::size_t c = 0; c < 10; ++c) Set(columns, c, kTemperature1, 20);
  columns.columns[2].sampled = false;
  for (std::size_t c : {0, 1, 3}) Set(columns, c, kTarget1, 22);
  Set(columns, 6, kTarget1, 21);
  Set(columns, 7, kTarget1, 1e30);
  chart.Show(columns);
  std::vector<QList<QPointF>> drawn;
  for (QLineSeries* piece : chart.TargetPieces()) {
    if (!piece->points().isEmpty()) drawn.push_back(piece->points());
  }
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], (QList<QPointF>{{0.5, 22}, {3.5, 22}}));
  EXPECT_EQ(drawn[1], (QList<QPointF>{{6.5, 21}, {7.5, 21}, {7.5, 1e30}}));
  EXPECT_LT(chart.LeftAxis()->max(), 100);
  // One legend entry for all the pieces.
  QTest::qWait(50);
  QStringList shown;
  for (QLegendMarker* marker : chart.legend()->markers()) {
    if (marker->isVisible()) shown << marker->label();
  }
  EXPECT_EQ(shown, (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                QString::fromUtf8("hlášení chyby")}));

  // Fewer pieces later: the spare ones are emptied.
  TrendColumns plain = Empty();
  Set(plain, 0, kTarget1, 20);
  chart.Show(plain);
  int nonempty = 0;
  for (QLineSeries* piece : chart.TargetPieces()) nonempty += piece->points().isEmpty() ? 0 : 1;
  EXPECT_EQ(nonempty, 1);
}

TEST(TrendChart, TheTimeAxisIsLabelledInPlantTime) {
  TrendChart chart(TrendKind::kPumps);
  chart.resize(800, 400);
  TrendColumns columns = Empty(100);
  columns.from_ms = 3000000;
  columns.to_ms = 3600000 + 600000;
  chart.Show(columns);
  const QStringList labels = chart.TimeAxis()->categoriesLabels();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_TRUE(labels.contains("1:00")) << labels.join(' ').toStdString();
  EXPECT_EQ(chart.TimeAxis()->min(), 3000);
  EXPECT_EQ(chart.TimeAxis()->max(), 4200);
}

// A span of seconds far out on the clock, at its very end too: its columns still apart on the
// axis, and its long labels as few as leave each the room it takes.
TEST(TrendChart, ASpanFarOutKeepsItsColumnsAndLabels) {
  auto& chart = *new TrendChart(TrendKind::kPumps);
  QChartView view(&chart);
  view.resize(1000, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t from, to;
    const char* label;
  };
  const Case cases[] = {
      {kTop - 20000, kTop, "213503982334 d 14:25:"},
      {86400000ull * 1000000000, 86400000ull * 1000000000 + 9000, "1000000000 d 00:00:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TrendColumns columns = Empty(chart.PlotColumns());
    columns.from_ms = c.from;
    columns.to_ms = c.to;
    for (std::size_t i = 0; i < columns.columns.size(); ++i) {
      Set(columns, i, kPump1, i % 2 == 0 ? 10 : 90);
    }
    chart.Show(columns);
    QCoreApplication::processEvents();
    const double min = chart.TimeAxis()->min();
    const double max = chart.TimeAxis()->max();
    EXPECT_DOUBLE_EQ(max - min, static_cast<double>(c.to - c.from) / 1000);
    std::set<double> xs;
    for (const QPointF& point : chart.Line(kPump1)->points()) {
      EXPECT_GE(point.x(), min);
      EXPECT_LE(point.x(), max);
      xs.insert(point.x());
    }
    EXPECT_EQ(xs.size(), columns.columns.size());
    const QStringList labels = chart.TimeAxis()->categoriesLabels();
    ASSERT_FALSE(labels.isEmpty());
    const QFontMetricsF metrics(chart.TimeAxis()->labelsFont());
    const double pixels_per_second = chart.plotArea().width() / (max - min);
    for (qsizetype i = 0; i < labels.size(); ++i) {
      EXPECT_TRUE(labels[i].startsWith(c.label)) << labels[i].toStdString();
      if (i == 0) continue;
      const double apart =
          (chart.TimeAxis()->endValue(labels[i]) - chart.TimeAxis()->endValue(labels[i - 1])) *
          pixels_per_second;
      EXPECT_GE(apart, metrics.horizontalAdvance(labels[i])) << labels.join(' ').toStdString();
    }
  }
}

std::vector<QList<QPointF>> DrawnPieces(const TrendChart& chart) {
  std::vector<QList<QPointF>> drawn;
  for (QLineSeries* piece : chart.TargetPieces()) {
    if (!piece->points().isEmpty()) drawn.push_back(piece->points());
  }
  return drawn;
}

// A target that is a number and not one by turns, column by column, would break into a series
// for every other column: beyond a few dozen pieces the narrowest breaks are bridged, the line
// running on at the value before each, and a wide break still breaks it. Fewer breaks all stay.
TEST(TrendChart, AFlickeringTargetKeepsOnlyItsWideBreaks) {
  TrendChart chart(TrendKind::kBranch1);
  TrendColumns columns = Empty(1000);
  for (std::size_t c = 0; c < 400; ++c) {
    if (c % 2 == 0) {
      Set(columns, c, kTarget1, 22);
    } else {
      columns.columns[c].sampled = true;  // not a number
    }
  }
  for (std::size_t c = 400; c < 500; ++c) Set(columns, c, kTarget1, 23);
  for (std::size_t c = 500; c < 550; ++c) columns.columns[c].sampled = true;
  for (std::size_t c = 550; c < 1000; ++c) Set(columns, c, kTarget1, 21);
  chart.Show(columns);
  EXPECT_LE(chart.TargetPieces().size(), 64u);
  const std::vector<QList<QPointF>> drawn = DrawnPieces(chart);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].front(), QPointF(columns.CenterMs(0) / 1000, 22));
  EXPECT_EQ(drawn[0].back(), QPointF(columns.CenterMs(499) / 1000, 23));
  EXPECT_EQ(drawn[1].front(), QPointF(columns.CenterMs(550) / 1000, 21));

  TrendColumns few = Empty(1000);
  for (std::size_t c = 0; c <= 40; ++c) {
    if (c % 2 == 0) {
      Set(few, c, kTarget1, 22);
    } else {
      few.columns[c].sampled = true;
    }
  }
  chart.Show(few);
  EXPECT_EQ(DrawnPieces(chart).size(), 21u);
}

// A failure in every column still has every column under a marker, but a marker every few
// pixels, not one a pixel; a failure on its own keeps a marker of its own.
TEST(TrendChart, FailuresEverywhereTakeAFewMarkers) {
  auto& chart = *new TrendChart(TrendKind::kBranch2);
  QChartView view(&chart);
  view.resize(1000, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const std::size_t n = chart.PlotColumns();
  TrendColumns columns = Empty(n);
  for (std::size_t c = 0; c < n / 2; ++c) Set(columns, c, kFailed2, 1);
  Set(columns, n - 10, kFailed2, 1);
  chart.Show(columns);
  QCoreApplication::processEvents();
  const QList<QPointF> marks = chart.Failures()->points();
  EXPECT_LE(static_cast<std::size_t>(marks.size()), n / 2 / 4 + 2);
  ASSERT_FALSE(marks.isEmpty());
  EXPECT_EQ(marks.back().x(), columns.CenterMs(n - 10) / 1000);
  auto pixel = [&](double x) { return chart.mapToPosition(QPointF(x, 0), chart.Failures()).x(); };
  for (std::size_t c = 0; c < n / 2; ++c) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const QPointF& mark : marks) {
      nearest = std::min(nearest, std::fabs(pixel(mark.x()) - pixel(columns.CenterMs(c) / 1000)));
    }
    EXPECT_LE(nearest, 4.5 + 1e-6) << c;
  }
}

// Counts the layout requests that reach a chart: each lays the chart out anew, its axis labels
// typeset again, the most costly part of a refresh.
class LayoutRequests : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
};

// A window following the present shows new columns on the same scale for minutes: showing them
// lays nothing out again, until the scale itself has to change.
TEST(TrendChart, NewColumnsOnTheSameScaleLayNothingOut) {
  for (TrendKind kind : {TrendKind::kBranch3, TrendKind::kPumps}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto& chart = *new TrendChart(kind);
    QChartView view(&chart);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TrendColumns columns = Empty();
    for (std::size_t c = 0; c < 4; ++c) Set(columns, c, kTemperature3, 20 + 0.1 * c);
    chart.Show(columns);
    QTest::qWait(20);
    const double low = chart.LeftAxis()->min();
    const double high = chart.LeftAxis()->max();

    LayoutRequests requests;
    chart.installEventFilter(&requests);
    for (std::size_t c = 4; c < 10; ++c) {
      Set(columns, c, kTemperature3, 20.3 - 0.05 * static_cast<double>(c - 4));
      Set(columns, c, kOpening3, 10.0 * c);
      Set(columns, c, kPump1, 10.0 * c);
      chart.Show(columns);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(chart.LeftAxis()->min(), low);
    EXPECT_EQ(chart.LeftAxis()->max(), high);
    if (kind == TrendKind::kPumps) continue;

    // A temperature far off the scale: the axis follows, laid out anew.
    Set(columns, 9, kTemperature3, 80);
    chart.Show(columns);
    QCoreApplication::processEvents();
    EXPECT_GE(chart.LeftAxis()->max(), 80);
    EXPECT_GT(requests.count, 0);
  }
}

// A page of charts: PNG of its size, or SVG that parses and names each chart; a folder that
// does not exist leaves nothing behind.
TEST(ChartPage, WritesPngOrSvgWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto page_of = [](QSize size) {
    std::vector<TrendChart*> charts;
    for (TrendKind kind : kTrendKinds) charts.push_back(new TrendChart(kind));
    auto page = std::make_unique<ChartPage>(charts, size, QStringLiteral("Zkouška"));
    page->Lay();
    for (TrendChart* chart : charts) {
      TrendColumns columns = Empty(chart->PlotColumns());
      EXPECT_GT(chart->PlotColumns(), static_cast<std::size_t>(size.width() / 2));
      chart->Show(columns);
    }
    return page;
  };
  const auto at = [&dir](const char* name) { return dir.filePath(name).toStdString(); };
  FileError error;
  ASSERT_TRUE(page_of(QSize(700, 900))->Save(at("a.png"), SpecialTargets::kRefuse, &error))
      << error.English();
  const QImage png(dir.filePath("a.png"));
  EXPECT_EQ(png.size(), QSize(700, 900));

  ASSERT_TRUE(page_of(QSize(800, 1000))->Save(at("a.svg"), SpecialTargets::kRefuse, &error));
  QFile svg(dir.filePath("a.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  QString text;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::Characters) text += xml.text();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  for (TrendKind kind : kTrendKinds) EXPECT_TRUE(text.contains(TrendTitle(kind)));
  EXPECT_TRUE(text.contains("Zkouška"));

  EXPECT_FALSE(page_of(QSize(300, 300))->Save(at("none/b.png"), SpecialTargets::kRefuse, &error));
  EXPECT_EQ(error.English(), "No such file or directory");
  EXPECT_FALSE(QFile::exists(dir.filePath("none")));

  // A target broken into pieces after the page was laid out: the legend is still drawn whole.
  auto* chart = new TrendChart(TrendKind::kBranch1);
  ChartPage broken({chart}, QSize(600, 300), QString());
  broken.Lay();
  TrendColumns columns = Empty();
  for (std::size_t c : {0, 1, 5, 6}) Set(columns, c, kTarget1, 22);
  Set(columns, 3, kTemperature1, 20);
  chart->Show(columns);
  ASSERT_TRUE(broken.Save(at("c.png"), SpecialTargets::kRefuse, &error));
  QStringList legend;
  for (QLegendMarker* marker : chart->legend()->markers()) {
    if (marker->isVisible()) legend << marker->label();
  }
  EXPECT_EQ(legend, (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                 QString::fromUtf8("hlášení chyby")}));
}

// Neither writer can pass a short file off as whole: the PNG writer, which checks its writes,
// nor the SVG generator, which does not. A write that fails anywhere leaves the old picture.
TEST(ChartPage, AFailedWriteLeavesTheOldPicture) {
  for (const char* name : {"p.png", "p.svg"}) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(name).toStdString();
    auto* chart = new TrendChart(TrendKind::kBranch1);
    ChartPage page({chart}, QSize(600, 400), QStringLiteral("Zkouška"));
    page.Lay();
    TrendColumns columns = Empty(chart->PlotColumns());
    for (std::size_t c = 0; c < columns.columns.size(); ++c) {
      Set(columns, c, kTemperature1, 20 + std::sin(c / 10.0));
    }
    chart->Show(columns);
    FileError error;
    ASSERT_TRUE(page.Save(path, SpecialTargets::kRefuse, &error)) << error.English();
    const std::size_t whole = QFileInfo(dir.filePath(name)).size();
    for (const std::size_t after : {std::size_t{0}, std::size_t{1000}, whole - 1}) {
      SCOPED_TRACE(std::string(name) + " full after " + std::to_string(after) + " of " +
                   std::to_string(whole) + " bytes");
      {
        QFile old(dir.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
      }
      ScopedFileFaults faults({after, ENOSPC, 0, 0});
      EXPECT_FALSE(page.Save(path, SpecialTargets::kRefuse, &error));
      EXPECT_EQ(error.English(), "No space left on device");
      QFile old(dir.filePath(name));
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(old.readAll(), "old");
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{name});
    }
  }
}

}  // namespace
}  // namespace jtx
