#include "trends/trend_chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trends/chart_items.h"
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

// The legend entries that show.
QStringList Listed(const QChart& chart) {
  QStringList listed;
  for (QLegendMarker* marker : chart.legend()->markers()) {
    if (marker->isVisible()) listed << marker->label();
  }
  return listed;
}

// A chart of the size given, laid out, in a scene of its own.
struct Laid {
  explicit Laid(TrendKind kind, QSizeF size = QSizeF(800, 400)) : chart(new TrendChart(kind)) {
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    chart->layout()->activate();
  }
  QImage Render() {
    QCoreApplication::sendPostedEvents();
    chart->layout()->activate();
    QImage image(chart->size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), chart->size()), chart->geometry());
    return image;
  }
  QGraphicsScene scene;
  TrendChart* chart;  // the scene's
};

// How many pixels of the rectangle lie within `tolerance` of the colour in each channel.
int CountNear(const QImage& image, const QRect& area, QColor color, int tolerance = 40) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) <= tolerance &&
          std::abs(c.green() - color.green()) <= tolerance &&
          std::abs(c.blue() - color.blue()) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

TEST(TrendChart, TitlesAreTheTrendsNames) {
  EXPECT_EQ(TrendTitle(TrendKind::kBranch1), QString::fromUtf8("Průběh – větev 1"));
  EXPECT_EQ(TrendTitle(TrendKind::kBranch2), QString::fromUtf8("Průběh – větev 2"));
  EXPECT_EQ(TrendTitle(TrendKind::kBranch3), QString::fromUtf8("Průběh – větev 3"));
  EXPECT_EQ(TrendTitle(TrendKind::kPumps), QString::fromUtf8("Průběh – čerpadla"));
  Laid laid(TrendKind::kBranch2);
  TrendChart& chart = *laid.chart;
  EXPECT_EQ(chart.title(), TrendTitle(TrendKind::kBranch2));
  EXPECT_EQ(chart.TimeAxis()->titleText(), QString::fromUtf8("čas od spuštění"));
  EXPECT_EQ(chart.LeftAxis()->titleText(), QString::fromUtf8("teplota [°C]"));
  EXPECT_EQ(Listed(chart), (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                        QString::fromUtf8("hlášení chyby")}));
  Laid laid_pumps(TrendKind::kPumps);
  TrendChart& pumps = *laid_pumps.chart;
  // Drawn wide to narrow, so that lines on one another all show: the legend in that order.
  EXPECT_EQ(Listed(pumps), (QStringList{"průtok", "čerpadlo 2 – zapnuto", "čerpadlo 1 – otáčky",
                                        "čerpadlo 3 – zapnuto", "ventily celkem / 3"}));
}

// A branch's own values are drawn, and no other branch's: the temperature through each column's
// swing (its extremes in the order that joins the line best, then its last value), the valve as a
// step line entering from the value before the span, the failures as markers.
TEST(TrendChart, ABranchDrawsItsOwnValues) {
  Laid laid(TrendKind::kBranch2);
  TrendChart& chart = *laid.chart;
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
  EXPECT_EQ(chart.Line(kTemperature2)->points(), (QList<QPointF>{{0.5, 20}, {1.5, 22}, {2.5, 21}}));
  // The swing of column 1 as a band behind the line, from its lowest to its highest.
  EXPECT_EQ(chart.Band(kTemperature2)->upperSeries()->points(),
            (QList<QPointF>{{0.5, 20}, {1.5, 23}, {2.5, 21}}));
  EXPECT_EQ(chart.Band(kTemperature2)->lowerSeries()->points(),
            (QList<QPointF>{{0.5, 20}, {1.5, 19}, {2.5, 21}}));
  EXPECT_EQ(chart.Line(kOpening2)->points(),
            (QList<QPointF>{{0, 10}, {0.5, 10}, {0.5, 30}, {2.5, 30}, {2.5, 40}}));
  EXPECT_TRUE(chart.Band(kOpening2)->upperSeries()->points().isEmpty());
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
  EXPECT_TRUE(labels.contains("1 h")) << labels.join(' ').toStdString();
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
      {kTop - 20000, kTop, "213503982334 d 14 h 25 min "},
      {86400000ull * 1000000000, 86400000ull * 1000000000 + 9000, "1000000000 d"},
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

// A chart with something of every kind it draws: a line with a swing wide enough for a band, the
// target with a break, the valve's step line, a failure, the seen temperature, a fault's band and a
// moment.
struct Content {
  TrendColumns columns = Empty(20);
  TrendMarks marks;
};
Content Everything() {
  Content content;
  for (std::size_t c = 0; c < 20; ++c) {
    const double t = 20 + 0.05 * static_cast<double>(c);
    Set(content.columns, c, kTemperature1, t - 0.5, t + (c == 7 ? 1.5 : 0), t);
    if (c != 12) Set(content.columns, c, kTarget1, 20);
  }
  for (std::size_t c = 3; c < 20; c += 4) Set(content.columns, c, kOpening1, 10.0 * c);
  Set(content.columns, 5, kFailed1, 1);
  content.marks.spans.push_back({2000, 4000, "porucha čidla", TrendSpanKind::kFault, 0});
  content.marks.instants.push_back({6000, "změna zadání", kWholePlant});
  content.marks.seen[0] = {{1000, 20.2}, {5000, 20.4}};
  return content;
}

// A chart in a view, as a trend window shows it, that counts what a refresh changes: the series
// whose points were replaced and the scene's changed area.
struct Watched {
  Watched() : chart(*new TrendChart(TrendKind::kBranch1)), view(&chart) {
    view.resize(700, 400);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void Refresh(const Content& content) {
    chart.SetMarks(content.marks);
    chart.Show(content.columns);
    QTest::qWait(30);
  }
  void StartCounting() {
    std::vector<QXYSeries*> all;
    for (QAbstractSeries* series : chart.series()) {
      if (auto* band = qobject_cast<QAreaSeries*>(series)) {
        all.push_back(band->upperSeries());
        all.push_back(band->lowerSeries());
      } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
        all.push_back(xy);
      }
    }
    for (QXYSeries* series : all) {
      QObject::connect(series, &QXYSeries::pointsReplaced, &view,
                       [this, series] { replaced.insert(series); });
    }
    QObject::connect(chart.scene(), &QGraphicsScene::changed, &view,
                     [this](const QList<QRectF>& regions) {
                       for (const QRectF& r : regions) changed = changed.united(r);
                     });
  }
  QImage Picture() { return view.grab().toImage(); }

  TrendChart& chart;
  QChartView view;
  std::set<QXYSeries*> replaced;
  QRectF changed;
};

// A refresh that shows the very columns and marks shown already (a span in the past, or nothing
// new recorded) replaces no series and repaints nothing, and the picture stays as it was.
TEST(TrendChart, ShowingTheSameAgainRepaintsNothing) {
  const Content content = Everything();
  Watched watched;
  watched.Refresh(content);
  ASSERT_FALSE(watched.chart.MarkedShapes().Empty());
  ASSERT_FALSE(watched.chart.Band(kTemperature1)->upperSeries()->points().isEmpty());
  const QImage before = watched.Picture();
  watched.StartCounting();
  watched.Refresh(content);
  EXPECT_TRUE(watched.replaced.empty()) << watched.replaced.size();
  EXPECT_TRUE(watched.changed.isEmpty())
      << watched.changed.width() << "x" << watched.changed.height();
  EXPECT_EQ(watched.Picture(), before);
}

// Whatever a new second changes is drawn: each change below repaints, and the chart then looks
// exactly as one that showed the new content from the start; the series that did not change are
// left as they were.
TEST(TrendChart, ARefreshRedrawsWhatChanged) {
  struct Case {
    const char* what;
    void (*change)(Content&);
    TrendValue replaced;  // a series that must be replaced, or kTrendValueCount for none
  };
  const Case cases[] = {
      {"the newest temperature, as many points",
       [](Content& c) { c.columns.columns[19].values[kTemperature1].last = 21.3; }, kTemperature1},
      {"the span moved on",
       [](Content& c) {
         c.columns.from_ms += 1000;
         c.columns.to_ms += 1000;
       },
       kTemperature1},
      {"the swing", [](Content& c) { c.columns.columns[7].values[kTemperature1].max = 22.5; },
       kTrendValueCount},
      {"an opening", [](Content& c) { c.columns.columns[11].values[kOpening1].last = 60; },
       kOpening1},
      {"the target", [](Content& c) { c.columns.columns[19].values[kTarget1].last = 20.5; },
       kTrendValueCount},
      {"a failure more", [](Content& c) { Set(c.columns, 15, kFailed1, 1); }, kTrendValueCount},
      {"the seen temperature", [](Content& c) { c.marks.seen[0].back().celsius = 20.6; },
       kTrendValueCount},
      {"a moment moved", [](Content& c) { c.marks.instants[0].t_ms = 7000; }, kTrendValueCount},
      {"a fault's end", [](Content& c) { c.marks.spans[0].to_ms = 5000; }, kTrendValueCount},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Content content = Everything();
    Watched watched;
    watched.Refresh(content);
    const QImage before = watched.Picture();
    watched.StartCounting();
    test.change(content);
    watched.Refresh(content);
    EXPECT_FALSE(watched.changed.isEmpty());
    if (test.replaced != kTrendValueCount) {
      EXPECT_TRUE(watched.replaced.count(watched.chart.Line(test.replaced)));
    }
    // The temperature's line is left alone where only something else changed.
    if (test.replaced != kTemperature1) {
      EXPECT_FALSE(watched.replaced.count(watched.chart.Line(kTemperature1)));
    }
    const QImage after = watched.Picture();
    EXPECT_NE(after, before);
    Watched fresh;
    fresh.Refresh(content);
    EXPECT_EQ(after, fresh.Picture());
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
  ASSERT_TRUE(page_of(QSize(700, 900))
                  ->Save(at("a.png"), PictureFormat::kPng, SpecialTargets::kRefuse, &error))
      << error.English();
  const QImage png(dir.filePath("a.png"));
  EXPECT_EQ(png.size(), QSize(700, 900));

  ASSERT_TRUE(page_of(QSize(800, 1000))
                  ->Save(at("a.svg"), PictureFormat::kSvg, SpecialTargets::kRefuse, &error));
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

  EXPECT_FALSE(page_of(QSize(300, 300))
                   ->Save(at("none/b.png"), PictureFormat::kPng, SpecialTargets::kRefuse, &error));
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
  ASSERT_TRUE(broken.Save(at("c.png"), PictureFormat::kPng, SpecialTargets::kRefuse, &error));
  EXPECT_EQ(Listed(*chart), (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                         QString::fromUtf8("hlášení chyby")}));
}

// Neither writer can pass a short file off as whole: the PNG writer, which checks its writes,
// nor the SVG generator, which does not. A write that fails anywhere leaves the old picture.
TEST(ChartPage, AFailedWriteLeavesTheOldPicture) {
  for (const char* name : {"p.png", "p.svg", "p.pdf"}) {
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
    const PictureFormat format = *FormatOfName(name);
    ASSERT_TRUE(page.Save(path, format, SpecialTargets::kRefuse, &error)) << error.English();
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
      EXPECT_FALSE(page.Save(path, format, SpecialTargets::kRefuse, &error));
      EXPECT_EQ(error.English(), "No space left on device");
      QFile old(dir.filePath(name));
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(old.readAll(), "old");
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{name});
    }
  }
}

// --- the look ---

// CIE L*a*b* of an sRGB colour as a reader sees it with normal vision or with one of the three
// dichromacies (Machado, Oliveira and Fernandes 2009, severity 1).
std::array<double, 3> SeenAs(const QColor& color, int vision) {
  static const double kMatrices[4][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                            {{0.152286, 1.052583, -0.204868},
                                             {0.114503, 0.786281, 0.099216},
                                             {-0.003882, -0.048116, 1.051998}},
                                            {{0.367322, 0.860646, -0.227968},
                                             {0.280085, 0.672501, 0.047413},
                                             {-0.011820, 0.042940, 0.968881}},
                                            {{1.255528, -0.076749, -0.178779},
                                             {-0.078411, 0.930809, 0.147602},
                                             {0.004733, 0.691367, 0.303900}}};
  auto linear = [](double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double in[3] = {linear(color.red()), linear(color.green()), linear(color.blue())};
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    for (int j = 0; j < 3; ++j) v += kMatrices[vision][i][j] * in[j];
    rgb[i] = std::clamp(v, 0.0, 1.0);
  }
  const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Every entry of a chart has a colour of Okabe and Ito's palette, and any two of them differ
// clearly (ΔE of at least 15) for a reader with normal vision, protanopia, deuteranopia or
// tritanopia: the temperature and the failure markers are no longer two reds.
TEST(TrendChart, ColoursAreTheColourBlindSafePaletteAndTellApart) {
  const std::set<QRgb> palette = {0x000000, 0xE69F00, 0x56B4E9, 0x009E73,
                                  0xF0E442, 0x0072B2, 0xD55E00, 0xCC79A7};
  for (TrendKind kind : kTrendKinds) {
    SCOPED_TRACE(TrendTitle(kind).toStdString());
    TrendChart chart(kind);
    std::vector<std::pair<QString, QColor>> colours;
    for (std::size_t entry : chart.Entries()) {
      if (entry == TrendChart::kSeenEntry) {
        colours.emplace_back("viděná", chart.Seen()->pen().color());
      } else if (entry >= kFailed1 && entry <= kFailed3) {
        colours.emplace_back("chyby", chart.Failures()->color());
      } else if (entry >= kTarget1 && entry <= kTarget3) {
        colours.emplace_back("zadaná", chart.TargetPieces().front()->pen().color());
      } else {
        colours.emplace_back(chart.Line(static_cast<TrendValue>(entry))->name(),
                             chart.Line(static_cast<TrendValue>(entry))->pen().color());
      }
    }
    for (const auto& [name, colour] : colours) {
      EXPECT_TRUE(palette.count(colour.rgb() & 0xFFFFFF)) << name.toStdString();
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        for (int vision = 0; vision < 4; ++vision) {
          const auto a = SeenAs(colours[i].second, vision);
          const auto b = SeenAs(colours[j].second, vision);
          const double distance = std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) +
                                            std::pow(a[2] - b[2], 2));
          EXPECT_GE(distance, 15) << colours[i].first.toStdString() << " and "
                                  << colours[j].first.toStdString() << ", vision " << vision;
        }
      }
    }
  }
}

// --- runs over one another ---

// How far apart two colours are (ΔE) for the reader who tells them apart worst.
double LeastDifference(const QColor& a, const QColor& b) {
  double least = std::numeric_limits<double>::infinity();
  for (int vision = 0; vision < 4; ++vision) {
    const auto x = SeenAs(a, vision);
    const auto y = SeenAs(b, vision);
    least = std::min(least, std::sqrt(std::pow(x[0] - y[0], 2) + std::pow(x[1] - y[1], 2) +
                                      std::pow(x[2] - y[2], 2)));
  }
  return least;
}

// Two and three runs over one another, each level at values of its own: each run's line of each
// value runs through its own columns; any two runs differ in the colour of every line, for every
// kind of vision, and in the shape of the markers along their lines, which lie on those lines;
// within a run each value has a line style of its own; the legend names each value once and each
// run once, by its label; the °C axis holds every run.
TEST(TrendChart, RunsOverOneAnotherAreToldApart) {
  for (std::size_t n : {2, 3}) {
    for (TrendKind kind : {TrendKind::kBranch2, TrendKind::kPumps}) {
      SCOPED_TRACE(std::to_string(n) + " runs, " + TrendTitle(kind).toStdString());
      Laid laid(kind);
      TrendChart& chart = *laid.chart;
      const bool branch = kind != TrendKind::kPumps;
      const std::vector<TrendValue> values =
          branch ? std::vector<TrendValue>{kTemperature2, kOpening2, kTarget2}
                 : std::vector<TrendValue>{kFlow, kPump1, kPump2, kPump3, kValveThird};
      // Run r's value v: distinct in every run but the target, which they share.
      auto level = [](std::size_t r, TrendValue v) {
        return v == kTarget2 ? 22.0 : 20.0 + 10.0 * static_cast<double>(r) + v % 3;
      };
      std::vector<TrendChart::Run> runs;
      const QStringList labels = {"bez fronty", QString::fromUtf8("studená fronta"), "třetí"};
      for (std::size_t r = 0; r < n; ++r) {
        TrendColumns columns = Empty(chart.PlotColumns());
        for (std::size_t c = 0; c < columns.columns.size(); ++c) {
          for (TrendValue v : values) Set(columns, c, v, level(r, v));
        }
        Set(columns, 3 + r, kFailed2, 1);
        runs.push_back({labels[static_cast<qsizetype>(r)], columns});
      }
      chart.ShowRuns(runs);
      ASSERT_EQ(chart.RunCount(), n);

      auto line_of = [&](std::size_t r, TrendValue v) -> QLineSeries* {
        return v == kTarget2 ? chart.RunTargetPieces(r).front() : chart.RunLine(r, v);
      };
      for (std::size_t r = 0; r < n; ++r) {
        for (TrendValue v : values) {
          QLineSeries* line = line_of(r, v);
          ASSERT_NE(line, nullptr) << r << " " << v;
          ASSERT_FALSE(line->points().isEmpty()) << r << " " << v;
          EXPECT_EQ(line->points().back().y(), level(r, v)) << r << " " << v;
          EXPECT_TRUE(line->isVisible());
        }
        if (branch) {
          ASSERT_EQ(chart.RunFailures(r)->points().size(), 1);
          EXPECT_EQ(chart.RunFailures(r)->points()[0].x(), chart.Shown().CenterMs(3 + r) / 1000);
        }
        // Its markers stand on its own lines.
        ASSERT_NE(chart.RunMarkers(r), nullptr);
        std::set<double> levels;
        for (TrendValue v : values) levels.insert(level(r, v));
        QList<QPointF> markers = chart.RunMarkers(r)->points();
        if (branch) markers += chart.RunMarkers(r, true)->points();
        EXPECT_GE(markers.size(), 4);
        for (const QPointF& at : markers) EXPECT_EQ(levels.count(at.y()), 1u) << at.y();
        // A value's line style is its own within the run.
        for (std::size_t i = 0; i < values.size(); ++i) {
          for (std::size_t j = i + 1; j < values.size(); ++j) {
            const QPen a = line_of(r, values[i])->pen();
            const QPen b = line_of(r, values[j])->pen();
            EXPECT_TRUE(a.style() != b.style() || a.widthF() != b.widthF())
                << values[i] << " and " << values[j];
          }
        }
      }
      for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t s = r + 1; s < n; ++s) {
          EXPECT_NE(chart.RunMarkers(r)->markerShape(), chart.RunMarkers(s)->markerShape());
          for (TrendValue v : values) {
            EXPECT_GE(LeastDifference(line_of(r, v)->pen().color(), line_of(s, v)->pen().color()),
                      15)
                << "runs " << r << " and " << s << ", value " << v;
            EXPECT_EQ(line_of(r, v)->pen().style(), line_of(s, v)->pen().style());
          }
          if (branch) {
            EXPECT_GE(LeastDifference(chart.RunFailures(r)->color(), chart.RunFailures(s)->color()),
                      15);
          }
        }
      }

      QStringList listed =
          branch ? QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                               QString::fromUtf8("hlášení chyby")}
                 : QStringList{"průtok", "čerpadlo 2 – zapnuto", "čerpadlo 1 – otáčky",
                               "čerpadlo 3 – zapnuto", "ventily celkem / 3"};
      listed += labels.mid(0, static_cast<qsizetype>(n));
      QCoreApplication::sendPostedEvents();  // new series join the legend
      EXPECT_EQ(Listed(chart), listed);
      if (branch) {
        EXPECT_LE(chart.LeftAxis()->min(), 20);
        EXPECT_GE(chart.LeftAxis()->max(), level(n - 1, kTemperature2));
      }
    }
  }
}

// The pumps' lines lie on one another whenever the pumps run alike and the flow is what the valves
// ask for: drawn wide under narrow, each still shows.
TEST(TrendChart, LinesOnOneAnotherAllShow) {
  Laid laid(TrendKind::kPumps);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty(chart.PlotColumns());
  for (std::size_t c = 0; c < columns.columns.size(); ++c) {
    Set(columns, c, kFlow, 50);
    Set(columns, c, kValveThird, 50);
    Set(columns, c, kPump1, 100);
    Set(columns, c, kPump2, 100);
    Set(columns, c, kPump3, 100);
  }
  chart.Show(columns);
  const QImage image = laid.Render();
  const QRect plot = chart.plotArea().toRect().adjusted(4, 4, -4, -4);
  const int width = plot.width();
  for (TrendValue v : {kFlow, kValveThird, kPump1, kPump2, kPump3}) {
    SCOPED_TRACE(chart.Line(v)->name().toStdString() + ": " +
                 std::to_string(CountNear(image, plot, chart.Line(v)->pen().color(), 30)));
    // A good part of a pixel row along the line; the dotted one's dots.
    const bool dotted = chart.Line(v)->pen().style() == Qt::DotLine;
    EXPECT_GE(CountNear(image, plot, chart.Line(v)->pen().color(), 30), width / (dotted ? 8 : 3));
  }
}

// A span of days cut into columns of an hour: the temperature swings within each, the valve's
// line runs through the middle of that swing. The swing is a translucent band behind the lines,
// and the valve's line shows through it.
TEST(TrendChart, SwingsAreTranslucentBandsBehindTheLines) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty(chart.PlotColumns());
  columns.to_ms = 30ull * 86400000;
  for (std::size_t c = 0; c < columns.columns.size(); ++c) {
    Set(columns, c, kTemperature1, 18, 26, 22);
    Set(columns, c, kOpening1, 50);
  }
  chart.Show(columns);
  QAreaSeries* band = chart.Band(kTemperature1);
  ASSERT_FALSE(band->upperSeries()->points().isEmpty());
  EXPECT_LT(band->brush().color().alpha(), 128);
  const QImage image = laid.Render();
  const QRect plot = chart.plotArea().toRect().adjusted(2, 2, -2, -2);
  EXPECT_GE(CountNear(image, plot, chart.Line(kOpening1)->pen().color(), 30), plot.width() / 2);
  EXPECT_GE(CountNear(image, plot, chart.Line(kTemperature1)->pen().color(), 30), plot.width() / 2);
}

// --- the scales ---

// Whatever the temperature, the °C axis has seven round steps and the % axis' ticks (0 to 100,
// and the ends) lie exactly on its grid lines.
TEST(TrendChart, TheRightAxisTicksLieOnTheLeftAxisGridLines) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  struct Case {
    double low, high;
  };
  for (const Case& c : {Case{20, 20}, Case{18, 26}, Case{15, 40}, Case{-5, 5}, Case{20.01, 20.4}}) {
    SCOPED_TRACE(c.low);
    TrendColumns columns = Empty();
    Set(columns, 0, kTemperature1, c.low);
    Set(columns, 9, kTemperature1, c.high);
    Set(columns, 9, kOpening1, 50);
    chart.Show(columns);
    const QValueAxis* left = chart.LeftAxis();
    const double step = left->tickInterval();
    EXPECT_NEAR((left->max() - left->min()) / step, 7, 1e-9);
    EXPECT_LE(left->min(), c.low);
    EXPECT_GE(left->max(), c.high);
    EXPECT_NEAR(std::remainder(left->min(), step), 0, 1e-9);
    std::vector<double> right{chart.RightAxis()->startValue()};
    for (const QString& label : chart.RightAxis()->categoriesLabels()) {
      right.push_back(chart.RightAxis()->endValue(label));
    }
    ASSERT_EQ(right.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
      const double at_left =
          chart.mapToPosition(QPointF(0, left->min() + k * step), chart.Line(kTemperature1)).y();
      const double at_right = chart.mapToPosition(QPointF(0, right[k]), chart.Line(kOpening1)).y();
      EXPECT_NEAR(at_left, at_right, 0.01) << k;
    }
  }
}

// Automatic, the °C axis follows the span shown: 18-26 °C becomes 22-26 °C as the cold part
// scrolls out. Held, it keeps the widest range it has shown; set, the range set, in round steps.
TEST(TrendChart, AScaleThatHoldsOrIsSet) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  TrendColumns wide = Empty();
  Set(wide, 0, kTemperature1, 18);
  Set(wide, 9, kTemperature1, 26);
  TrendColumns narrow = Empty();
  Set(narrow, 0, kTemperature1, 22);
  Set(narrow, 9, kTemperature1, 26);

  chart.Show(wide);
  chart.Show(narrow);
  EXPECT_GT(chart.LeftAxis()->min(), 18);

  chart.SetTemperatureScale(TrendChart::TemperatureScale::kHolding);
  chart.Show(wide);
  chart.Show(narrow);
  EXPECT_LE(chart.LeftAxis()->min(), 18);
  EXPECT_GE(chart.LeftAxis()->max(), 26);

  chart.SetTemperatureScale(TrendChart::TemperatureScale::kFixed, 15, 30);
  EXPECT_EQ(chart.LeftAxis()->min(), 15);
  EXPECT_EQ(chart.LeftAxis()->max(), 32.5);
  EXPECT_EQ(chart.LeftAxis()->tickInterval(), 2.5);
  chart.Show(wide);
  EXPECT_EQ(chart.LeftAxis()->min(), 15);
  EXPECT_EQ(chart.LeftAxis()->max(), 32.5);

  chart.SetTemperatureScale(TrendChart::TemperatureScale::kAutomatic);
  EXPECT_GT(chart.LeftAxis()->min(), 15);
}

// Text, lines and markers at twice the scale are twice the size.
TEST(TrendChart, TextAndLinesGrowWithTheScale) {
  TrendChart chart(TrendKind::kBranch1);
  const int label = chart.LeftAxis()->labelsFont().pixelSize();
  const qreal line = chart.Line(kTemperature1)->pen().widthF();
  const qreal marker = chart.Failures()->markerSize();
  chart.SetScale(2);
  EXPECT_EQ(chart.LeftAxis()->labelsFont().pixelSize(), 2 * label);
  EXPECT_EQ(chart.TimeAxis()->labelsFont().pixelSize(), 2 * label);
  EXPECT_EQ(chart.legend()->font().pixelSize(), 2 * label);
  EXPECT_DOUBLE_EQ(chart.Line(kTemperature1)->pen().widthF(), 2 * line);
  EXPECT_DOUBLE_EQ(chart.Failures()->markerSize(), 2 * marker);
}

// A line of a single point shows it: one row is a dot, not an empty chart.
TEST(TrendChart, ALineOfOnePointShowsAsADot) {
  TrendChart chart(TrendKind::kBranch1);
  TrendColumns columns = Empty(1);
  Set(columns, 0, kTemperature1, 21);
  Set(columns, 0, kTarget1, 22);
  Set(columns, 0, kOpening1, 40);
  chart.Show(columns);
  EXPECT_EQ(chart.Line(kTemperature1)->points().size(), 1);
  EXPECT_EQ(chart.Dots()->points(), (QList<QPointF>{{5, 21}, {5, 22}}));
  EXPECT_EQ(chart.Dots()->pointConfiguration(0).value(QXYSeries::PointConfiguration::Color),
            chart.Line(kTemperature1)->pen().color());
  EXPECT_EQ(chart.Dots(true)->points(), (QList<QPointF>{{5, 40}}));
  // Hidden, its dot goes too; two points are a line again.
  chart.SetShown(kTemperature1, false);
  chart.Show(columns);
  EXPECT_EQ(chart.Dots()->points(), (QList<QPointF>{{5, 22}}));
  TrendColumns two = Empty(2);
  Set(two, 0, kTemperature1, 21);
  Set(two, 1, kTemperature1, 22);
  chart.Show(two);
  EXPECT_TRUE(chart.Dots()->points().isEmpty());
}

// --- the legend ---

QLegendMarker* MarkerOf(const QChart& chart, QAbstractSeries* series) {
  const QList<QLegendMarker*> markers = chart.legend()->markers(series);
  return markers.isEmpty() ? nullptr : markers.front();
}

// A click on an entry hides its series (the band of its swing and, for the target, every piece,
// also those drawn later), strikes the entry out and greys it; the entry stays, and a second
// click brings the series back.
TEST(TrendChart, ALegendClickHidesAndShowsItsSeries) {
  auto& chart = *new TrendChart(TrendKind::kBranch1);
  QChartView view(&chart);
  view.resize(700, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  TrendColumns columns = Empty();
  for (std::size_t c = 0; c < 10; ++c) Set(columns, c, kTemperature1, 20, 22, 21);
  chart.Show(columns);
  QLegendMarker* temperature = MarkerOf(chart, chart.Line(kTemperature1));
  ASSERT_NE(temperature, nullptr);
  emit temperature->clicked();
  QTest::qWait(20);
  EXPECT_FALSE(chart.IsShown(kTemperature1));
  EXPECT_FALSE(chart.Line(kTemperature1)->isVisible());
  EXPECT_FALSE(chart.Band(kTemperature1)->isVisible());
  EXPECT_TRUE(temperature->isVisible());
  EXPECT_TRUE(temperature->font().strikeOut());
  EXPECT_NE(temperature->labelBrush().color(), chart.legend()->labelBrush().color());
  EXPECT_LT(temperature->pen().color().alpha(), 128);
  emit temperature->clicked();
  QTest::qWait(20);
  EXPECT_TRUE(chart.Line(kTemperature1)->isVisible());
  EXPECT_FALSE(temperature->font().strikeOut());

  QLegendMarker* target = MarkerOf(chart, chart.TargetPieces().front());
  ASSERT_NE(target, nullptr);
  emit target->clicked();
  TrendColumns broken = Empty();
  for (std::size_t c : {0, 1, 5, 6}) Set(broken, c, kTarget1, 22);
  for (std::size_t c : {2, 3, 4, 7, 8, 9}) broken.columns[c].sampled = true;
  chart.Show(broken);
  QTest::qWait(20);
  ASSERT_GE(chart.TargetPieces().size(), 2u);
  for (QLineSeries* piece : chart.TargetPieces()) EXPECT_FALSE(piece->isVisible());
  EXPECT_EQ(Listed(chart), (QStringList{"otevření ventilu", "teplota", "zadaná teplota",
                                        QString::fromUtf8("hlášení chyby")}));
}

// --- the cursor ---

class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* before = getenv("TZ")) saved_ = before;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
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

// The cursor at a column reads its time and every shown value there, in Czech with units: the last
// value of a column a second wide (where the line runs), a column without a sample as the value
// before it, a target that is not a number as such, a failure by its report; the arrow keys' moves
// go column by column.
TEST(TrendChart, TheCursorReadsEveryShownValue) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty();
  for (std::size_t c = 0; c < 10; ++c) {
    if (c == 2) continue;  // no sample
    Set(columns, c, kTemperature1, 20 + 0.5 * c);
    Set(columns, c, kOpening1, 10.0 * c);
    Set(columns, c, kTarget1, 22);
  }
  Set(columns, 1, kTemperature1, 19, 23, 20.5);
  columns.columns[5].values[kTarget1] = {};  // sampled, not a number
  Set(columns, 4, kFailed1, 1);
  std::pair<std::uint64_t, std::uint64_t> asked{};
  chart.SetReportLookup([&asked](std::uint64_t from, std::uint64_t to) {
    asked = {from, to};
    return QStringLiteral("'abc' is not a valid floating point value.");
  });
  chart.Show(columns);
  EXPECT_FALSE(chart.CursorShown());
  chart.SetCursorAt(chart.XOf(3500));
  ASSERT_TRUE(chart.CursorShown());
  EXPECT_EQ(chart.CursorText().toStdString(),
            "od spuštění 3 s\n"
            "otevření ventilu: 30\u00a0%\n"
            "teplota: 21,50\u00a0°C\n"
            "zadaná teplota: 22\u00a0°C");
  chart.MoveCursor(-1);
  EXPECT_EQ(chart.CursorText().toStdString(),
            "od spuštění 2 s\n"
            "otevření ventilu: 10\u00a0%\n"
            "teplota: 20,50\u00a0°C\n"
            "zadaná teplota: 22\u00a0°C");
  chart.MoveCursor(-1);
  EXPECT_TRUE(chart.CursorText().contains(QStringLiteral("teplota: 20,50\u00a0°C\n")))
      << chart.CursorText().toStdString();
  chart.MoveCursor(3);
  EXPECT_TRUE(chart.CursorText().endsWith(
      QStringLiteral("hlášení chyby: 'abc' is not a valid floating point value.")))
      << chart.CursorText().toStdString();
  EXPECT_EQ(asked, (std::pair<std::uint64_t, std::uint64_t>(4000, 5000)));
  chart.MoveCursor(1);
  EXPECT_TRUE(chart.CursorText().contains(QStringLiteral("zadaná teplota: není číslo")));
  // Hidden, a series is not read.
  chart.SetShown(kOpening1, false);
  EXPECT_FALSE(chart.CursorText().contains(QStringLiteral("ventil")));
  // Beyond the last column it stays at the last; hidden, it reads nothing.
  chart.MoveCursor(100);
  EXPECT_TRUE(chart.CursorShown());
  chart.HideCursor();
  EXPECT_FALSE(chart.CursorShown());
  EXPECT_TRUE(chart.CursorText().isEmpty());
  // On the clock: the moment in full. The arrow keys first bring the cursor up at the newest
  // column with values.
  const TimeZone prague("Europe/Prague");
  chart.SetStart(1748980030000);  // 3. 6. 2025 21:47:10
  chart.SetTimeMode(TrendChart::TimeMode::kClock);
  chart.MoveCursor(-1);
  EXPECT_TRUE(chart.CursorText().startsWith(QStringLiteral("3. 6. 2025 21:47:19\n")))
      << chart.CursorText().toStdString();
}

// Past the newest sample (the rest of a span that follows the present) the cursor reads its time
// and that nothing is recorded yet, not the last values as if they held.
TEST(TrendChart, TheCursorReadsNothingAheadOfTheRecord) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty();
  for (std::size_t c = 0; c <= 5; ++c) Set(columns, c, kTemperature1, 21);
  chart.Show(columns);
  chart.SetCursorAt(chart.XOf(8500));
  EXPECT_EQ(chart.CursorText().toStdString(), "od spuštění 8 s\nzatím bez záznamu");
  chart.SetCursorAt(chart.XOf(5500));
  EXPECT_TRUE(chart.CursorText().contains(QStringLiteral("teplota: 21,00")));
}

// A column an hour wide reads as its stretch of time, each value as its last with its lowest and
// highest within the column.
TEST(TrendChart, AWideColumnReadsAsItsStretch) {
  Laid laid(TrendKind::kPumps);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty(24);
  columns.to_ms = 86400000;
  Set(columns, 5, kPump1, 40, 60, 50);
  Set(columns, 5, kPump2, 0, 100, 100);
  Set(columns, 5, kPump3, 0);
  Set(columns, 5, kFlow, 45);
  Set(columns, 5, kValveThird, 100.0 / 3);
  chart.Show(columns);
  chart.SetCursorAt(chart.XOf(5 * 3600000 + 1800000));
  EXPECT_EQ(chart.CursorText().toStdString(),
            "od spuštění 5 h – 6 h\n"
            "průtok: 45\u00a0%\n"
            "čerpadlo 2: zapnuto i vypnuto\n"
            "čerpadlo 1 – otáčky: 50\u00a0% (40–60)\n"
            "čerpadlo 3: vypnuto\n"
            "ventily celkem / 3: 33,3\u00a0%");
}

// Moving the cursor lays nothing out and redraws only the strips it leaves and enters, not the
// chart.
TEST(TrendChart, MovingTheCursorRedrawsOnlyAroundIt) {
  auto& chart = *new TrendChart(TrendKind::kBranch1);
  QChartView view(&chart);
  view.resize(900, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  TrendColumns columns = Empty(chart.PlotColumns());
  for (std::size_t c = 0; c < columns.columns.size(); ++c) {
    Set(columns, c, kTemperature1, 20 + std::sin(c / 20.0));
  }
  chart.Show(columns);
  chart.SetCursorAt(chart.plotArea().left() + 100);
  QTest::qWait(50);
  LayoutRequests requests;
  chart.installEventFilter(&requests);
  QRectF changed;
  QObject::connect(chart.scene(), &QGraphicsScene::changed, [&](const QList<QRectF>& regions) {
    for (const QRectF& r : regions) changed = changed.united(r);
  });
  chart.SetCursorAt(chart.plotArea().left() + 110);
  QTest::qWait(50);
  EXPECT_EQ(requests.count, 0);
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_LT(changed.width(), chart.size().width() / 2) << changed.width();
}

// --- the time axis ---

TEST(TrendChart, TheTimeAxisShowsTheClockOrTheTimeSinceTheStart) {
  const TimeZone prague("Europe/Prague");
  Laid laid(TrendKind::kPumps);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty(100);
  columns.to_ms = 600000;
  chart.Show(columns);
  EXPECT_TRUE(chart.TimeAxis()->categoriesLabels().contains("10 min"));
  // Without a start there is no clock.
  chart.SetTimeMode(TrendChart::TimeMode::kClock);
  EXPECT_EQ(chart.Mode(), TrendChart::TimeMode::kSinceStart);
  chart.SetStart(1748980030000);  // 3. 6. 2025 21:47:10
  chart.SetTimeMode(TrendChart::TimeMode::kClock);
  EXPECT_EQ(chart.TimeAxis()->titleText(), QStringLiteral("čas"));
  const QStringList labels = chart.TimeAxis()->categoriesLabels();
  EXPECT_TRUE(labels.contains("21:50")) << labels.join(' ').toStdString();
  EXPECT_FALSE(labels.contains("10 min"));
  chart.SetTimeMode(TrendChart::TimeMode::kSinceStart);
  EXPECT_TRUE(chart.TimeAxis()->categoriesLabels().contains("10 min"));
  EXPECT_EQ(chart.TimeAxis()->titleText(), QStringLiteral("čas od spuštění"));
}

// --- marks ---

// A fixture of what later lessons mark: a fault while it lasts and one that still does, as
// translucent bands with their names, a moment as a line with its name, the external control of
// another branch (not on this chart), and the temperature the controller saw, a line of its own
// in the legend once there is one.
TEST(TrendChart, MarksShowAsNamedBandsAndLines) {
  Laid laid(TrendKind::kBranch1);
  TrendChart& chart = *laid.chart;
  TrendColumns columns = Empty(chart.PlotColumns());
  for (std::size_t c = 0; c < columns.columns.size(); ++c) Set(columns, c, kTemperature1, 21);
  chart.Show(columns);
  EXPECT_FALSE(Listed(chart).contains(QStringLiteral("viděná teplota")));
  TrendMarks marks;
  marks.spans.push_back({2000, 4000, "porucha čidla", TrendSpanKind::kFault, 0});
  marks.spans.push_back(
      {8500, TrendSpanMark::kOngoing, "zaseknutý ventil", TrendSpanKind::kFault, kWholePlant});
  marks.spans.push_back({1000, 9000, "externí řízení", TrendSpanKind::kControl, 1});
  marks.instants.push_back({6000, "změna zadání", kWholePlant});
  marks.seen[0] = {{0, 20.5}, {5000, 21.5}, {9000, 22}};
  chart.SetMarks(marks);
  QCoreApplication::sendPostedEvents();

  const MarkShapes& shapes = chart.MarkedShapes();
  ASSERT_EQ(shapes.bands.size(), 2u);
  EXPECT_EQ(shapes.bands[0].label, QStringLiteral("porucha čidla"));
  EXPECT_NEAR(shapes.bands[0].left, chart.XOf(2000), 1e-9);
  EXPECT_NEAR(shapes.bands[0].right, chart.XOf(4000), 1e-9);
  EXPECT_NEAR(shapes.bands[1].right, chart.XOf(10000), 1e-9);  // lasts to the span's end
  ASSERT_EQ(shapes.lines.size(), 1u);
  EXPECT_NEAR(shapes.lines[0].x, chart.XOf(6000), 1e-9);
  EXPECT_EQ(shapes.lines[0].label, QStringLiteral("změna zadání"));
  EXPECT_FALSE(chart.Seen()->points().isEmpty());
  EXPECT_TRUE(Listed(chart).contains(QStringLiteral("viděná teplota")));

  const QImage image = laid.Render();
  const QRectF plot = chart.plotArea();
  // Inside the fault's band, below its name and away from the lines: pale yellow.
  const QColor inside = image.pixelColor(
      QPoint(static_cast<int>(chart.XOf(3000)), static_cast<int>(plot.bottom() - 10)));
  EXPECT_GT(inside.red(), 220);
  EXPECT_GT(inside.green(), 215);
  EXPECT_LT(inside.blue(), 215);
  // The temperature shows through it.
  const QRect through(static_cast<int>(chart.XOf(2200)), static_cast<int>(plot.top()),
                      static_cast<int>(chart.XOf(3800) - chart.XOf(2200)),
                      static_cast<int>(plot.height()));
  EXPECT_GT(CountNear(image, through, chart.Line(kTemperature1)->pen().color(), 40), 10);
  // The moment's line, dashed, from top to bottom.
  const QRect line(static_cast<int>(chart.XOf(6000)) - 1, static_cast<int>(plot.top()), 3,
                   static_cast<int>(plot.height()));
  EXPECT_GT(CountNear(image, line, QColor(0xE6, 0x9F, 0x00), 50), plot.height() / 3);

  // The pumps' chart shows what is the whole plant's only.
  Laid pumps(TrendKind::kPumps);
  pumps.chart->Show(Empty(pumps.chart->PlotColumns()));
  pumps.chart->SetMarks(marks);
  EXPECT_EQ(pumps.chart->MarkedShapes().bands.size(), 1u);
  EXPECT_EQ(pumps.chart->MarkedShapes().lines.size(), 1u);
}

// --- the page ---

// The charts of a page share one time scale: their plot areas' left and right edges are the same,
// whatever their axes, so the pumps' time axis lies under the branches'.
TEST(ChartPage, ItsChartsShareOneTimeScale) {
  std::vector<TrendChart*> charts;
  for (TrendKind kind : kTrendKinds) charts.push_back(new TrendChart(kind));
  ChartPage page(charts, QSize(1200, 1600), QStringLiteral("Zkouška"));
  page.Lay();
  for (TrendChart* chart : charts) {
    TrendColumns columns = Empty(chart->PlotColumns());
    Set(columns, 0, kTemperature1, 18.25);
    Set(columns, 0, kPump1, 100);
    chart->Show(columns);
  }
  for (TrendChart* chart : charts) {
    SCOPED_TRACE(chart->title().toStdString());
    EXPECT_DOUBLE_EQ(chart->plotArea().left(), charts.front()->plotArea().left());
    EXPECT_DOUBLE_EQ(chart->plotArea().right(), charts.front()->plotArea().right());
    EXPECT_DOUBLE_EQ(chart->XOf(5000), charts.front()->XOf(5000));
  }
  EXPECT_GT(charts.front()->plotArea().width(), 1000);
}

TEST(ChartPage, FormatsByTheirNames) {
  struct Case {
    const char* name;
    std::optional<PictureFormat> format;
  };
  const Case cases[] = {
      {"run.png", PictureFormat::kPng},   {"RUN.PNG", PictureFormat::kPng},
      {"a/b.svg", PictureFormat::kSvg},   {"run.pdf", PictureFormat::kPdf},
      {"run.Pdf", PictureFormat::kPdf},   {"/dev/stdout", PictureFormat::kSvg},
      {"run", PictureFormat::kSvg},       {".hidden", PictureFormat::kSvg},
      {"run.jpg", std::nullopt},          {"run.png.gz", std::nullopt},
      {"dir.png/run.jpeg", std::nullopt}, {"run.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatOfName(c.name), c.format) << c.name;
  EXPECT_EQ(FormatNamed("PDF"), PictureFormat::kPdf);
  EXPECT_EQ(FormatNamed("jpeg"), std::nullopt);
}

// Text and lines keep their part of the picture: the default page is scale 1, twice its size 2;
// below 0.6 labels no longer fit, and the smallest page that keeps them is known.
TEST(ChartPage, TheScaleFollowsThePicture) {
  EXPECT_DOUBLE_EQ(ChartPage::ScaleFor(QSize(1200, 1600), 4, false), 1);
  EXPECT_DOUBLE_EQ(ChartPage::ScaleFor(QSize(2400, 3200), 4, false), 2);
  EXPECT_DOUBLE_EQ(ChartPage::ScaleFor(QSize(1200, 400), 1, false), 1);
  EXPECT_LT(ChartPage::ScaleFor(QSize(800, 400), 4, false), ChartPage::kSmallestScale);
  EXPECT_GE(ChartPage::ScaleFor(QSize(800, 400), 1, false), ChartPage::kSmallestScale);
  for (std::size_t n : {1, 4}) {
    for (bool heading : {false, true}) {
      const QSize least = ChartPage::SmallestSize(n, heading);
      EXPECT_GE(ChartPage::ScaleFor(least, n, heading), ChartPage::kSmallestScale);
      EXPECT_LT(ChartPage::ScaleFor(least - QSize(0, 2), n, heading), ChartPage::kSmallestScale);
      EXPECT_LT(ChartPage::ScaleFor(least - QSize(2, 0), n, heading), ChartPage::kSmallestScale);
    }
  }
  EXPECT_EQ(ChartPage::SmallestSize(4, false), QSize(720, 960));
}

// A PDF page is the picture's size at its resolution; a PNG says its resolution too.
TEST(ChartPage, APdfPageAndAPngForPrint) {
  QTemporaryDir dir;
  auto save = [&](const char* name, PictureFormat format, QSize size, int dpi) {
    auto* chart = new TrendChart(TrendKind::kBranch1);
    ChartPage page({chart}, size, QString(), ChartPage::ScaleFor(size, 1, false), dpi);
    page.Lay();
    chart->Show(Empty(chart->PlotColumns()));
    FileError error;
    EXPECT_TRUE(
        page.Save(dir.filePath(name).toStdString(), format, SpecialTargets::kRefuse, &error))
        << error.English();
  };
  save("a.pdf", PictureFormat::kPdf, QSize(1200, 400), 96);
  QFile pdf(dir.filePath("a.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  EXPECT_TRUE(bytes.contains("/MediaBox [0 0 900.000000 300.000000]"))
      << bytes.left(2000).toStdString();
  save("a.png", PictureFormat::kPng, QSize(3508, 2480), 300);
  const QImage png(dir.filePath("a.png"));
  EXPECT_EQ(png.size(), QSize(3508, 2480));
  EXPECT_EQ(png.dotsPerMeterX(), 11811);
}

}  // namespace
}  // namespace jtx
