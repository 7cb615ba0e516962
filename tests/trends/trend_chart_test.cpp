#include "trends/trend_chart.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <cmath>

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
  QString error;
  ASSERT_TRUE(page_of(QSize(700, 900))->Save(dir.filePath("a.png"), &error)) << error.toStdString();
  const QImage png(dir.filePath("a.png"));
  EXPECT_EQ(png.size(), QSize(700, 900));

  ASSERT_TRUE(page_of(QSize(800, 1000))->Save(dir.filePath("a.svg"), &error));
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

  EXPECT_FALSE(page_of(QSize(300, 300))->Save(dir.filePath("none/b.png"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("none")));

  // A target broken into pieces after the page was laid out: the legend is still drawn whole.
  auto* chart = new TrendChart(TrendKind::kBranch1);
  ChartPage broken({chart}, QSize(600, 300), QString());
  broken.Lay();
  TrendColumns columns = Empty();
  for (std::size_t c : {0, 1, 5, 6}) Set(columns, c, kTarget1, 22);
  Set(columns, 3, kTemperature1, 20);
  chart->Show(columns);
  ASSERT_TRUE(broken.Save(dir.filePath("c.png"), &error));
  QStringList legend;
  for (QLegendMarker* marker : chart->legend()->markers()) {
    if (marker->isVisible()) legend << marker->label();
  }
  EXPECT_EQ(legend, (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                 QString::fromUtf8("hlášení chyby")}));
}

}  // namespace
}  // namespace jtx
