#include "trends/picture.h"

#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <utility>

#include "trends/png_writer.h"
#include "trends/trend_chart.h"

namespace jtx {

struct ChartPage::Scene {
  QGraphicsScene scene;
  QGraphicsSimpleTextItem* heading = nullptr;
};

ChartPage::ChartPage(std::vector<TrendChart*> charts, QSize size, QString heading)
    : charts_(std::move(charts)), size_(size), heading_(std::move(heading)), scene_(new Scene) {
  scene_->scene.setBackgroundBrush(Qt::white);
  for (TrendChart* chart : charts_) scene_->scene.addItem(chart);
  if (!heading_.isEmpty()) {
    scene_->heading = scene_->scene.addSimpleText(heading_);
    QFont font = scene_->heading->font();
    font.setPixelSize(18);
    font.setBold(true);
    scene_->heading->setFont(font);
  }
}

// The scene owns the charts and takes them with it.
ChartPage::~ChartPage() {
  delete scene_;
}

bool ChartPage::IsSvg(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return true;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((name[dot + 1 + i] | 0x20) != "png"[i]) return true;
  }
  return false;
}

void ChartPage::Lay() {
  const qreal width = size_.width();
  qreal top = 0;
  if (scene_->heading != nullptr) {
    const QRectF box = scene_->heading->boundingRect();
    scene_->heading->setPos((width - box.width()) / 2, 8);
    top = box.height() + 16;
  }
  const qreal each = charts_.empty() ? 0 : (size_.height() - top) / charts_.size();
  for (std::size_t i = 0; i < charts_.size(); ++i) {
    charts_[i]->setGeometry(QRectF(0, top + i * each, width, each));
    // The plot area follows from the chart's layout, which would otherwise wait for an event.
    if (QGraphicsLayout* layout = charts_[i]->layout()) layout->activate();
  }
  scene_->scene.setSceneRect(0, 0, width, size_.height());
}

bool ChartPage::Save(const std::string& path, SpecialTargets special, FileError* error) {
  // Series added since the charts were laid out (a target broken into pieces) join the legend
  // only with a new layout.
  QCoreApplication::sendPostedEvents();
  for (TrendChart* chart : charts_) {
    if (QGraphicsLayout* layout = chart->layout()) layout->activate();
  }
  const QRectF page(QPointF(0, 0), QSizeF(size_));
  return WriteWhole(
      path, special,
      [&](QIODevice& file) {
        // Neither writer's own verdict on its writes counts (QSvgGenerator has none): the file's
        // device keeps the first failed write, which WriteWhole reports.
        if (IsSvg(path)) {
          QSvgGenerator svg;
          svg.setOutputDevice(&file);
          svg.setSize(size_);
          svg.setViewBox(page);
          svg.setTitle(heading_.isEmpty() && !charts_.empty() ? charts_.front()->title()
                                                              : heading_);
          QPainter painter;
          if (!painter.begin(&svg)) return false;
          painter.setRenderHint(QPainter::Antialiasing);
          scene_->scene.render(&painter, page, page);
          return painter.end();
        }
        QImage image(size_, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene_->scene.render(&painter, page, page);
        painter.end();
        return WritePng(image, file);
      },
      error);
}

}  // namespace jtx
