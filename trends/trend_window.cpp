#include "trends/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "rows/row_writer.h"
#include "series/trend_columns.h"
#include "trends/picture.h"
#include "trends/whole_file.h"

namespace jtx {
namespace {

constexpr std::uint64_t kShortestSpan = 60 * 1000;
constexpr double kZoomPerNotch = 0.8;

QString FileStem(TrendKind kind) {
  switch (kind) {
    case TrendKind::kBranch1:
      return QStringLiteral("prubeh-vetev-1");
    case TrendKind::kBranch2:
      return QStringLiteral("prubeh-vetev-2");
    case TrendKind::kBranch3:
      return QStringLiteral("prubeh-vetev-3");
    case TrendKind::kPumps:
      break;
  }
  return QStringLiteral("prubeh-cerpadla");
}

}  // namespace

TrendWindow::TrendWindow(TrendKind kind, const PlantRecorder& recorder,
                         std::function<std::uint64_t()> present, QWidget* parent)
    // A window of its own; one that belongs to another (the main window) stays above it, which
    // the window system does for a dialog, and keeps its buttons to resize.
    : TrendView(parent, parent != nullptr
                            ? Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
                            : Qt::Window),
      recorder_(recorder),
      present_(std::move(present)),
      chart_(new TrendChart(kind)) {
  setWindowTitle(TrendTitle(kind));
  setObjectName(FileStem(kind));
  // The application's look, not that of the window it belongs to.
  setFont(QApplication::font());
  setPalette(QApplication::palette());

  auto* bar = new QHBoxLayout;
  auto* span_label = new QLabel(QStringLiteral("&Rozsah:"));
  bar->addWidget(span_label);
  spans_ = new QComboBox;
  span_label->setBuddy(spans_);
  for (const char* name : {"10 min", "1 h", "24 h", "30 dní"})
    spans_->addItem(QString::fromUtf8(name));
  spans_->setPlaceholderText(QStringLiteral("vlastní"));
  bar->addWidget(spans_);
  follow_ = new QPushButton(QStringLiteral("&Nyní"));
  follow_->setToolTip(QStringLiteral("zpět k přítomnosti"));
  follow_->setEnabled(false);
  bar->addWidget(follow_);
  bar->addStretch();
  // Alt+C and Alt+O press them.
  auto* save_csv = new QPushButton(QStringLiteral("Uložit &CSV…"));
  auto* save_picture = new QPushButton(QStringLiteral("Uložit &obrázek…"));
  bar->addWidget(save_csv);
  bar->addWidget(save_picture);

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setFocusPolicy(Qt::NoFocus);
  view_->viewport()->installEventFilter(this);
  view_->setToolTip(
      QStringLiteral("kolečko myši: přiblížit nebo oddálit, tažení: posunout v čase"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);
  resize(760, 440);
  setMinimumSize(480, 320);

  connect(spans_, &QComboBox::activated, this, &TrendWindow::SpanChosen);
  connect(follow_, &QPushButton::clicked, this, &TrendWindow::Follow);
  connect(save_csv, &QPushButton::clicked, this, &TrendWindow::AskCsv);
  connect(save_picture, &QPushButton::clicked, this, &TrendWindow::AskPicture);
}

TrendWindow::~TrendWindow() = default;

std::uint64_t TrendWindow::ToMs() const {
  const std::uint64_t end = end_ms_;
  return std::max(end, span_ms_);
}

std::uint64_t TrendWindow::FromMs() const {
  return ToMs() - span_ms_;
}

// Where the span ends. Following the present it moves on by a tenth of the span at a time, so
// that its axis, whose labels are costly to lay out, changes seldom while the lines grow into it.
void TrendWindow::Settle(std::uint64_t now) {
  if (following_ || end_ms_ >= now) {
    const std::uint64_t page = std::max<std::uint64_t>(span_ms_ / kPages, 1000);
    end_ms_ = (now + page - 1) / page * page;
    following_ = true;
  }
  follow_->setEnabled(!following_);
}

void TrendWindow::Refresh() {
  if (!isVisible() || isMinimized()) return;
  Settle(present_());
  chart_->Show(Downsample(recorder_, FromMs(), ToMs(), chart_->PlotColumns()));
}

std::int64_t TrendWindow::RefreshEveryMs() const {
  return std::max<std::int64_t>(1000, std::llround(2 * MsPerPixel()));
}

void TrendWindow::SetSpan(std::uint64_t ms) {
  span_ms_ = std::clamp(ms, kShortestSpan, kSpans[std::size(kSpans) - 1]);
  const auto* preset = std::find(std::begin(kSpans), std::end(kSpans), span_ms_);
  spans_->setCurrentIndex(
      preset == std::end(kSpans) ? -1 : static_cast<int>(preset - std::begin(kSpans)));
  Refresh();
}

void TrendWindow::SpanChosen(int index) {
  if (index >= 0 && index < static_cast<int>(std::size(kSpans))) SetSpan(kSpans[index]);
}

void TrendWindow::Follow() {
  following_ = true;
  Refresh();
}

void TrendWindow::Scroll(std::int64_t ms) {
  const std::uint64_t now = present_();
  const auto end = static_cast<std::int64_t>(ToMs()) + ms;
  end_ms_ = static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0));
  following_ = end_ms_ >= now;
  Refresh();
}

void TrendWindow::Zoom(double factor, double anchor_ms) {
  const double from = static_cast<double>(FromMs());
  const double span = static_cast<double>(span_ms_);
  const double at = std::clamp((anchor_ms - from) / span, 0.0, 1.0);
  const auto wanted = static_cast<std::uint64_t>(std::llround(span * factor));
  const std::uint64_t new_span = std::clamp(wanted, kShortestSpan, kSpans[std::size(kSpans) - 1]);
  const double new_from = std::max(0.0, anchor_ms - at * static_cast<double>(new_span));
  const std::uint64_t now = present_();
  span_ms_ = new_span;
  end_ms_ = static_cast<std::uint64_t>(std::llround(new_from)) + new_span;
  following_ = following_ && end_ms_ >= now;
  SetSpan(new_span);
}

double TrendWindow::MsPerPixel() const {
  return static_cast<double>(span_ms_) / std::max<double>(1.0, chart_->plotArea().width());
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_->viewport()) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const double notches = wheel->angleDelta().y() / 120.0;
      if (notches == 0) return true;
      const QPointF at = chart_->mapToValue(wheel->position());
      Zoom(std::pow(kZoomPerNotch, notches), at.x() * 1000.0);
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      drag_x_ = mouse->position().x();
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const double dx = mouse->position().x() - drag_x_;
      const auto ms = static_cast<std::int64_t>(std::llround(-dx * MsPerPixel()));
      if (ms != 0) {
        drag_x_ = mouse->position().x();
        Scroll(ms);
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

// A FIFO or a device is refused: writing into one could hold the window, and with it the plant's
// tasks, until something reads it. The reason is the Czech one.
bool TrendWindow::SaveCsv(const QString& path, QString* error) const {
  FileError failed;
  const bool saved = WriteWhole(
      QFile::encodeName(path).toStdString(), SpecialTargets::kRefuse,
      [this](QIODevice& file) {
        RowWriter writer(OutputFormat::kCsv, true, [&file](std::string_view chunk) {
          return file.write(chunk.data(), static_cast<qint64>(chunk.size())) ==
                 static_cast<qint64>(chunk.size());
        });
        writer.Header();
        recorder_.Rows(FromMs(), ToMs(),
                       [&writer](const RecordedRow& row) { writer.Row(row.row); });
        return writer.Flush();
      },
      &failed);
  if (!saved && error != nullptr) *error = failed.Czech();
  return saved;
}

bool TrendWindow::SavePicture(const QString& path, QString* error) const {
  auto* chart = new TrendChart(Kind());
  const QSize size = view_->size().expandedTo(QSize(480, 320));
  ChartPage page({chart}, size, QString());
  page.Lay();
  chart->Show(Downsample(recorder_, FromMs(), ToMs(), chart->PlotColumns()));
  FileError failed;
  const bool saved =
      page.Save(QFile::encodeName(path).toStdString(), SpecialTargets::kRefuse, &failed);
  if (!saved && error != nullptr) *error = failed.Czech();
  return saved;
}

namespace {

// Qt's own dialog, never a desktop's: the program runs Qt's event loop, not GLib's, and a GTK
// desktop's dialog would either never answer on it or hold the loop, and with it the plant's
// tasks and the operator screen, until it closes.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::DontUseNativeDialog;

}  // namespace

void TrendWindow::AskCsv() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Uložit CSV"), FileStem(Kind()) + QStringLiteral(".csv"),
      QStringLiteral("CSV (*.csv)"), nullptr, kDialogOptions);
  if (path.isEmpty()) return;
  QString why;
  if (!SaveCsv(path, &why)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, why));
  }
}

void TrendWindow::AskPicture() {
  const QString png = QStringLiteral("Obrázek PNG (*.png)");
  const QString svg = QStringLiteral("Obrázek SVG (*.svg)");
  QString filter = png;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Uložit obrázek"), FileStem(Kind()) + QStringLiteral(".png"),
      png + QStringLiteral(";;") + svg, &filter, kDialogOptions);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += filter == svg ? ".svg" : ".png";
  QString why;
  if (!SavePicture(path, &why)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, why));
  }
}

}  // namespace jtx
