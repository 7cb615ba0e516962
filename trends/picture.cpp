#include "trends/picture.h"

#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <utility>

#include "trends/png_writer.h"
#include "trends/trend_chart.h"

namespace jtx {
namespace {

// The default page: four charts of this size.
constexpr double kChartWidth = 1200;
constexpr double kChartHeight = 400;
// The heading's text and the room above and below it, at scale 1.
constexpr double kHeadingPixels = 18;
constexpr double kHeadingRoom = 34;

}  // namespace

struct ChartPage::Scene {
  QGraphicsScene scene;
  // Owned by the scene; stays null without a heading, which is how Lay knows to reserve no room.
  QGraphicsSimpleTextItem* heading = nullptr;
};

std::optional<PictureFormat> FormatNamed(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "png") return PictureFormat::kPng;
  if (lower == "svg") return PictureFormat::kSvg;
  if (lower == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

std::optional<PictureFormat> FormatOfName(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // A hidden file's leading dot starts its name, not an extension.
  if (dot == std::string::npos || dot == 0) return PictureFormat::kSvg;
  return FormatNamed(name.substr(dot + 1));
}

ChartPage::ChartPage(std::vector<TrendChart*> charts, QSize size, QString heading, double scale,
                     int dpi)
    : charts_(std::move(charts)),
      size_(size),
      heading_(std::move(heading)),
      scale_(scale),
      dpi_(dpi),
      scene_(new Scene) {
  scene_->scene.setBackgroundBrush(Qt::white);
  for (TrendChart* chart : charts_) {
    chart->SetScale(scale_);
    scene_->scene.addItem(chart);
  }
  if (!heading_.isEmpty()) {
    scene_->heading = scene_->scene.addSimpleText(heading_);
    QFont font = scene_->heading->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(kHeadingPixels * scale_))));
    font.setBold(true);
    scene_->heading->setFont(font);
  }
}

// The scene owns the charts and takes them with it.
ChartPage::~ChartPage() {
  delete scene_;
}

double ChartPage::ScaleFor(QSize size, std::size_t charts, bool heading) {
  const double n = static_cast<double>(std::max<std::size_t>(charts, 1));
  return std::min(size.width() / kChartWidth,
                  size.height() / (n * kChartHeight + (heading ? kHeadingRoom : 0)));
}

QSize ChartPage::SmallestSize(std::size_t charts, bool heading) {
  const double n = static_cast<double>(std::max<std::size_t>(charts, 1));
  return QSize(static_cast<int>(std::ceil(kChartWidth * kSmallestScale)),
               static_cast<int>(
                   std::ceil((n * kChartHeight + (heading ? kHeadingRoom : 0)) * kSmallestScale)));
}

void ChartPage::Lay() {
  const qreal width = size_.width();
  qreal top = 0;
  if (scene_->heading != nullptr) {
    const QRectF box = scene_->heading->boundingRect();
    scene_->heading->setPos((width - box.width()) / 2, 8 * scale_);
    top = box.height() + 16 * scale_;
  }
  const qreal each = charts_.empty() ? 0 : (size_.height() - top) / charts_.size();
  for (std::size_t i = 0; i < charts_.size(); ++i) {
    charts_[i]->setGeometry(QRectF(0, top + i * each, width, each));
    // The plot area follows from the chart's layout, which would otherwise wait for an event.
    if (QGraphicsLayout* layout = charts_[i]->layout()) layout->activate();
  }
  // One time scale for the page: every plot area from the rightmost left edge to the leftmost
  // right edge, the room each chart's own axes need.
  if (charts_.size() > 1) {
    qreal left = 0;
    qreal right = width;
    for (TrendChart* chart : charts_) {
      left = std::max(left, chart->plotArea().left());
      right = std::min(right, chart->plotArea().right());
    }
    for (TrendChart* chart : charts_) {
      const QRectF own = chart->plotArea();
      chart->setPlotArea(QRectF(left, own.top(), right - left, own.height()));
      if (QGraphicsLayout* layout = chart->layout()) layout->activate();
    }
  }
  scene_->scene.setSceneRect(0, 0, width, size_.height());
}

FileContent ChartPage::Content(PictureFormat format) {
  // Series added since the charts were laid out (a target broken into pieces) join the legend
  // only with a new layout.
  QCoreApplication::sendPostedEvents();
  for (TrendChart* chart : charts_) {
    if (QGraphicsLayout* layout = chart->layout()) layout->activate();
  }
  return [this, format](QIODevice& file) {
    const QRectF page(QPointF(0, 0), QSizeF(size_));
    const QString title =
        heading_.isEmpty() && !charts_.empty() ? charts_.front()->title() : heading_;
    // Neither writer's own verdict on its writes counts (QSvgGenerator has none): the file's
    // device keeps the first failed write, which WriteWhole reports.
    switch (format) {
      case PictureFormat::kSvg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size_);
        svg.setViewBox(page);
        svg.setResolution(dpi_);
        svg.setTitle(title);
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        painter.setRenderHint(QPainter::Antialiasing);
        scene_->scene.render(&painter, page, page);
        return painter.end();
      }
      case PictureFormat::kPdf: {
        QPdfWriter pdf(&file);
        pdf.setResolution(dpi_);
        pdf.setPageSize(QPageSize(QSizeF(size_.width() * 72.0 / dpi_, size_.height() * 72.0 / dpi_),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("jtx-topeni"));
        QPainter painter;
        if (!painter.begin(&pdf)) return false;
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect device = painter.viewport();
        scene_->scene.render(&painter, QRectF(device), page);
        return painter.end();
      }
      case PictureFormat::kPng:
        break;
    }
    QImage image(size_, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene_->scene.render(&painter, page, page);
    painter.end();
    return WritePng(image, dpi_, file);
  };
}

bool ChartPage::Save(const std::string& path, PictureFormat format, SpecialTargets special,
                     FileError* error) {
  return WriteWhole(path, special, Content(format), error);
}

}  // namespace jtx
