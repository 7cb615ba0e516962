/*
 * Shows one kind of recorded plant data as a chart in a window that can follow the present, and
 * saves the span in view as CSV or as a picture. Picking a span, zooming, dragging and restoring a
 * state change span_ms_, end_ms_ and following_, then call Refresh. Refresh lets Settle turn these
 * and the present time into shown_ms_ and a final end_ms_; FromMs and ToMs derive the visible
 * range from those two, so they must be read after Settle. The measures, the marks, the
 * downsampled rows and both exports take their range from FromMs and ToMs, which keeps them in
 * step with each other.
 */
#include "trends/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "rows/row_writer.h"
#include "series/trend_columns.h"
#include "trends/picture.h"
#include "trends/shown_csv.h"
#include "trends/whole_file.h"

namespace jtx {
namespace {

// Zooming in stops at one minute; SetSpan and Zoom both clamp to it.
constexpr std::uint64_t kShortestSpan = 60 * 1000;
// One notch forward shrinks the span to 0.8 of itself, so 10 min becomes 8 min; one notch back
// divides by 0.8 and restores it.
constexpr double kZoomPerNotch = 0.8;
constexpr std::uint64_t kMinute = 60 * 1000;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;
// The spans a view grows through early in a run.
constexpr std::uint64_t kGrowth[] = {10 * kMinute, 20 * kMinute, 30 * kMinute, kHour,    2 * kHour,
                                     3 * kHour,    6 * kHour,    12 * kHour,   kDay,     2 * kDay,
                                     5 * kDay,     10 * kDay,    20 * kDay,    30 * kDay};
// The cursor moves by a column, with Shift by ten.
constexpr int kCursorLeap = 10;

// The stem serves both as the suggested file name of the save dialogs and as the window's object
// name, so changing one here changes the other.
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

// Qt's own dialog, never a desktop's: the program runs Qt's event loop, not GLib's, and a GTK
// desktop's dialog would either never answer on it or hold the loop, and with it the plant's
// tasks and the operator screen, until it closes.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::DontUseNativeDialog;

// Qt's Czech translation has no texts of the file dialogs' icon provider, which names the type of
// each entry ("Folder"): where the rest of Qt speaks Czech, these do too.
class IconProviderCzech : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // Qt asks the translators one after another, the latest installed first. A null string means
  // "not mine" and passes the question on, so other contexts and unlisted texts still reach Qt's
  // own Czech.
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    static_cast<void>(disambiguation);
    static_cast<void>(n);
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Drive", "Jednotka"}, {"Folder", "Složka"},   {"Shortcut", "Zástupce"},
        {"File", "Soubor"},    {"Unknown", "Neznámý"},
    };
    for (const auto& [english, czech] : kTexts) {
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(czech);
    }
    return {};
  }
  // Nothing is loaded from a file, so the base class would report itself empty, and Qt announces
  // no language change when an empty translator is installed.
  bool isEmpty() const override { return false; }
};

// Once Qt's own Czech is in; the application owns it.
void MendQtCzech() {
  // Each window's constructor calls this, but the translator must go in only once. The flag is set
  // only after the Czech texts are found, so a window opened before they are loaded leaves the
  // next one free to try again.
  static bool mended = false;
  if (mended || QCoreApplication::instance() == nullptr) return;
  // An untranslated text comes back as its source, so getting "Look in:" back means that Qt does
  // not speak Czech here and its icon texts should stay as they are.
  if (QCoreApplication::translate("QFileDialog", "Look in:") == QStringLiteral("Look in:")) return;
  mended = true;
  QCoreApplication::installTranslator(new IconProviderCzech(QCoreApplication::instance()));
}

QString SizeText(const QSize& size) {
  return QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
}

}  // namespace

// Builds the widgets and connects them, without loading any rows: the first data comes with
// showEvent. The time starts as time since the start, with its choice disabled, until SetStart
// brings a clock time.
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
  MendQtCzech();
  // The application's look, not that of the window it belongs to.
  setFont(QApplication::font());
  setPalette(QApplication::palette());

  auto* bar = new QHBoxLayout;
  auto* span_label = new QLabel(QStringLiteral("&Rozsah:"));
  bar->addWidget(span_label);
  spans_ = new QComboBox;
  span_label->setBuddy(spans_);
  // The order must match kSpans, because SpanChosen uses the item's index to look up the span
  // there.
  for (const char* name : {"10 min", "1 h", "24 h", "30 dní"})
    spans_->addItem(QString::fromUtf8(name));
  // Shown while the current index is -1, which SetSpan sets for a span that equals none of the
  // presets, such as one reached with the wheel.
  spans_->setPlaceholderText(QStringLiteral("vlastní"));
  bar->addWidget(spans_);
  follow_ = new QPushButton(QStringLiteral("&Nyní"));
  follow_->setToolTip(QStringLiteral("zpět k přítomnosti"));
  follow_->setEnabled(false);
  bar->addWidget(follow_);
  bar->addSpacing(8);
  auto* time_label = new QLabel(QStringLiteral("Ča&s:"));
  bar->addWidget(time_label);
  times_ = new QComboBox;
  time_label->setBuddy(times_);
  // The order matters: index 0 is the clock and 1 is time since the start, both in the handler
  // connected below and in SetTimeMode.
  times_->addItem(QStringLiteral("hodiny"));
  times_->addItem(QStringLiteral("od spuštění"));
  times_->setCurrentIndex(1);
  times_->setEnabled(false);
  bar->addWidget(times_);
  // The pumps get no temperature scale, so scales_ stays null for them and has to be tested before
  // use wherever the kind is not known.
  if (kind != TrendKind::kPumps) {
    bar->addSpacing(8);
    auto* scale_label = new QLabel(QStringLiteral("S&tupnice:"));
    bar->addWidget(scale_label);
    scales_ = new QComboBox;
    scale_label->setBuddy(scales_);
    // The items must stand in the order of TrendChart::TemperatureScale, as the index is cast to
    // the enum and back.
    scales_->addItem(QStringLiteral("automatická"));
    scales_->addItem(QStringLiteral("dosavadní"));
    scales_->addItem(QStringLiteral("vlastní…"));
    scales_->setToolTip(
        QStringLiteral("stupnice °C: podle zobrazeného rozsahu, nejširší dosud zobrazená, nebo "
                       "zadaná"));
    bar->addWidget(scales_);
  }
  bar->addStretch();
  // The numbers read as the cursor's do.
  measures_ = new MeasuresPanel(kind, recorder_, this);
  measures_->setLocale(chart_->locale());

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  // The cursor keys reach the chart; a click there gives it the focus.
  view_->setFocusPolicy(Qt::StrongFocus);
  // Two filters are needed: keys arrive at the view itself, while mouse and wheel events arrive at
  // its viewport. eventFilter tells the two apart by the watched object.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  // Without tracking, moves would be reported only while a button is held, and the cursor could
  // not follow a hovering pointer.
  view_->viewport()->setMouseTracking(true);
  chart_->SetReportLookup(
      [this](std::uint64_t from, std::uint64_t to) { return ReportWithin(from, to); });

  auto* exports = new QHBoxLayout;
  auto* hint = new QLabel(
      QStringLiteral("kurzor: myš nebo šipky, Ctrl+C jej zkopíruje · kolečko: přiblížit · "
                     "tažení: posunout · klik do legendy: skrýt"));
  hint->setWordWrap(true);
  QFont small = hint->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  hint->setFont(small);
  hint->setEnabled(false);  // greyed: a note, not a control
  exports->addWidget(hint, 1);
  // Here, where the note makes room: the view's bar is full at the width a window first gets.
  exports->addWidget(measures_->Toggle());
  // Alt+C and Alt+O press them.
  auto* save_csv = new QPushButton(QStringLiteral("Uložit &CSV…"));
  auto* save_picture = new QPushButton(QStringLiteral("Uložit &obrázek…"));
  exports->addWidget(save_csv);
  exports->addWidget(save_picture);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(bar);
  auto* middle = new QHBoxLayout;
  middle->addWidget(view_, 1);
  middle->addWidget(measures_);
  layout->addLayout(middle, 1);
  layout->addLayout(exports);
  resize(760, 440);
  setMinimumSize(480, 320);
  view_->setFocus();

  // The signal activated comes only from the user's choice, not from setCurrentIndex, so SetSpan,
  // SetTimeMode and SetTemperatureScale can update the boxes without calling themselves again.
  connect(spans_, &QComboBox::activated, this, &TrendWindow::SpanChosen);
  connect(follow_, &QPushButton::clicked, this, &TrendWindow::Follow);
  connect(times_, &QComboBox::activated, this, [this](int index) {
    SetTimeMode(index == 0 ? TrendChart::TimeMode::kClock : TrendChart::TimeMode::kSinceStart);
  });
  if (scales_ != nullptr) connect(scales_, &QComboBox::activated, this, &TrendWindow::ScaleChosen);
  connect(save_csv, &QPushButton::clicked, this, &TrendWindow::AskCsv);
  connect(save_picture, &QPushButton::clicked, this, &TrendWindow::AskPicture);
}

// The request's recorder is dereferenced at once, so it must not be null. SetStart and SetMarks
// come after the delegated constructor because they need the chart and boxes it builds.
TrendWindow::TrendWindow(const TrendViewRequest& request)
    : TrendWindow(request.kind, *request.recorder, request.present, request.owner) {
  SetStart(request.start_epoch_ms);
  SetMarks(request.marks);
}

TrendWindow::~TrendWindow() = default;

// With a known start the clock becomes available and is chosen; without one the axis returns to
// time since the start and the choice is disabled. Either way a mode picked earlier is replaced.
void TrendWindow::SetStart(std::optional<std::int64_t> start_epoch_ms) {
  chart_->SetStart(start_epoch_ms);
  times_->setEnabled(start_epoch_ms.has_value());
  SetTimeMode(start_epoch_ms ? TrendChart::TimeMode::kClock : TrendChart::TimeMode::kSinceStart);
}

void TrendWindow::SetTimeMode(TrendChart::TimeMode mode) {
  chart_->SetTimeMode(mode);
  // The box follows the mode the chart reports after the call, not the one asked for, so the two
  // cannot disagree.
  times_->setCurrentIndex(chart_->Mode() == TrendChart::TimeMode::kClock ? 0 : 1);
}

void TrendWindow::SetTemperatureScale(TrendChart::TemperatureScale scale, double low, double high) {
  chart_->SetTemperatureScale(scale, low, high);
  if (scales_ != nullptr) scales_->setCurrentIndex(static_cast<int>(scale));
}

std::uint64_t TrendWindow::ShownSpanMs() const {
  return shown_ms_;
}

// The end is never less than the span, so a view near the start of a run begins at zero. With
// 600000 ms shown and end_ms_ at 480000, the range is 0 to 600000.
std::uint64_t TrendWindow::ToMs() const {
  return std::max(end_ms_, shown_ms_);
}

std::uint64_t TrendWindow::FromMs() const {
  // Cannot wrap below zero, because ToMs is at least shown_ms_.
  return ToMs() - shown_ms_;
}

// Where the span ends, and how long it is. Following the present it moves on by a tenth of the
// span at a time, so that its axis, whose labels are costly to lay out, changes seldom while the
// lines grow into it; early in a run the span shown grows in the same few steps.
void TrendWindow::Settle(std::uint64_t now) {
  // Example: a 24 h span 50 min into the run. The wanted length is 50 min plus a tenth, 55 min,
  // and the first step of kGrowth that holds it is 1 h, so 1 h is shown. Once the wanted length
  // reaches the chosen span, the whole span is shown.
  shown_ms_ = span_ms_;
  const std::uint64_t wanted = now + now / 10;
  if (wanted < span_ms_) {
    const auto* grown = std::find_if(std::begin(kGrowth), std::end(kGrowth),
                                     [wanted](std::uint64_t g) { return g >= wanted; });
    // The growth steps may exceed the chosen span: 5 min into a run with an 8 min span, the step
    // is 10 min, and the smaller 8 min is taken.
    if (grown != std::end(kGrowth)) shown_ms_ = std::min(span_ms_, *grown);
  }
  // A view whose end touches or passes the present starts following again, even if it was dragged
  // or zoomed there. An end in the past is left alone, so the picture stands still while the run
  // goes on.
  if (following_ || end_ms_ >= now) {
    following_ = true;
    // The lower bound of one second also keeps the divisor below from being zero.
    const std::uint64_t page = std::max<std::uint64_t>(shown_ms_ / kPages, 1000);
    // Rounds the present up to a whole page. With pages of 60000 ms, a present of 3010000 gives an
    // end of 3060000, which then holds until the present passes it.
    end_ms_ = (now + page - 1) / page * page;
  }
  follow_->setEnabled(!following_);
}

// A hidden or minimized window does no work; showEvent calls this again when the window is shown.
// Settle has to run first, since the calls after it read the range it sets.
void TrendWindow::Refresh() {
  if (!isVisible() || isMinimized()) return;
  Settle(present_());
  measures_->Update(FromMs(), ToMs());
  if (marks_) chart_->SetMarks(marks_(FromMs(), ToMs()));
  chart_->Show(Downsample(recorder_, FromMs(), ToMs(), chart_->PlotColumns()));
}

// About two pixels' worth of time, as a redraw sooner would hardly move the lines, but at least a
// second. 10 min over 600 pixels is 1000 ms a pixel, giving 2000 ms; 24 h over the same width
// gives 288 s.
std::int64_t TrendWindow::RefreshEveryMs() const {
  return std::max<std::int64_t>(1000, std::llround(2 * MsPerPixel()));
}

void TrendWindow::SetSpan(std::uint64_t ms) {
  // The last entry of kSpans is the longest span allowed, so the presets must stay in ascending
  // order.
  span_ms_ = std::clamp(ms, kShortestSpan, kSpans[std::size(kSpans) - 1]);
  // Set here as well as in Settle because Refresh returns early for a hidden window, and FromMs
  // and ToMs should already reflect the new span.
  shown_ms_ = span_ms_;
  const auto* preset = std::find(std::begin(kSpans), std::end(kSpans), span_ms_);
  spans_->setCurrentIndex(
      preset == std::end(kSpans) ? -1 : static_cast<int>(preset - std::begin(kSpans)));
  Refresh();
}

void TrendWindow::SpanChosen(int index) {
  if (index >= 0 && index < static_cast<int>(std::size(kSpans))) SetSpan(kSpans[index]);
}

// A scale of one's own is asked for in a small dialog; cancelled, the scale stays as it was.
void TrendWindow::ScaleChosen(int index) {
  // Only the fixed scale needs numbers from the user; the other choices apply at once.
  if (index != static_cast<int>(TrendChart::TemperatureScale::kFixed)) {
    SetTemperatureScale(static_cast<TrendChart::TemperatureScale>(index));
    return;
  }
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Stupnice teploty"));
  auto* form = new QFormLayout(&dialog);
  auto* low = new QDoubleSpinBox;
  auto* high = new QDoubleSpinBox;
  low->setObjectName(QStringLiteral("scaleLow"));
  high->setObjectName(QStringLiteral("scaleHigh"));
  for (QDoubleSpinBox* box : {low, high}) {
    box->setLocale(QLocale(QLocale::Czech, QLocale::Czechia));
    box->setDecimals(1);
    // The range must precede setValue: a spin box starts with 0 to 99.99 and would cut off values
    // outside it, such as frost temperatures.
    box->setRange(-100, 200);
    box->setSuffix(QStringLiteral(" °C"));
  }
  // Starts from the range now on the axis, so the user adjusts what is in view.
  low->setValue(chart_->LeftAxis()->min());
  high->setValue(chart_->LeftAxis()->max());
  form->addRow(QStringLiteral("&Od:"), low);
  form->addRow(QStringLiteral("&Do:"), high);
  form->addRow(new QLabel(QStringLiteral("Zaokrouhlí se na sedm celých dílků.")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  // Ok is available only while the upper bound is above the lower one, so a reversed or empty
  // range cannot be accepted.
  auto valid = [low, high, buttons] {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(high->value() > low->value());
  };
  connect(low, &QDoubleSpinBox::valueChanged, &dialog, valid);
  connect(high, &QDoubleSpinBox::valueChanged, &dialog, valid);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The signals come only on a change, so the starting values need a check of their own.
  valid();
  if (dialog.exec() == QDialog::Accepted) {
    SetTemperatureScale(TrendChart::TemperatureScale::kFixed, low->value(), high->value());
  } else {
    // Picking the item has already moved the box to the fixed scale, so on cancel it is set back
    // to the scale the chart still uses.
    scales_->setCurrentIndex(static_cast<int>(chart_->Scaling()));
  }
}

void TrendWindow::Follow() {
  following_ = true;
  Refresh();
}

// Moves the view by ms, negative towards the past. The sum is signed so that a long drag back can
// fall below zero and be cut there: an end of 1800000 moved by -2400000 becomes 0, and ToMs then
// shows the first span of the run.
void TrendWindow::Scroll(std::int64_t ms) {
  const std::uint64_t now = present_();
  const auto end = static_cast<std::int64_t>(ToMs()) + ms;
  end_ms_ = static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0));
  // Reaching the present resumes following, and Settle then puts the end on its page, so the view
  // cannot be dragged far into the future.
  following_ = end_ms_ >= now;
  Refresh();
}

// Keeps the moment under the pointer at the same place on screen. A 10 min view from 600000 with
// its anchor at 900000 has the anchor halfway, so at is 0.5. A factor of 0.8 gives a span of
// 480000, a new start of 660000 and an end of 1140000, with the anchor still halfway.
void TrendWindow::Zoom(double factor, double anchor_ms) {
  const double from = static_cast<double>(FromMs());
  const double span = static_cast<double>(shown_ms_);
  const double at = std::clamp((anchor_ms - from) / span, 0.0, 1.0);
  const auto wanted = static_cast<std::uint64_t>(std::llround(span * factor));
  const std::uint64_t new_span = std::clamp(wanted, kShortestSpan, kSpans[std::size(kSpans) - 1]);
  // Time does not go below zero, so when zooming out near the start of a run the anchor gives way
  // and shifts.
  const double new_from = std::max(0.0, anchor_ms - at * static_cast<double>(new_span));
  const std::uint64_t now = present_();
  span_ms_ = new_span;
  end_ms_ = static_cast<std::uint64_t>(std::llround(new_from)) + new_span;
  // Following has to end when the new end lies before the present; otherwise Settle would pull the
  // view back to the present and away from the anchor.
  following_ = following_ && end_ms_ >= now;
  // Goes last, as it refreshes the chart with the end and the following state set above.
  SetSpan(new_span);
}

double TrendWindow::MsPerPixel() const {
  // The lower bound of one pixel avoids a division by zero while the plot has no width.
  return static_cast<double>(shown_ms_) / std::max<double>(1.0, chart_->plotArea().width());
}

// Holds what Restore needs to rebuild the view. The chosen span is stored, not the shorter one
// shown early in a run. Both methods use the same keys, so they must be changed together.
QVariant TrendWindow::State() const {
  QVariantMap state;
  state[QStringLiteral("span")] = QVariant::fromValue<qulonglong>(span_ms_);
  state[QStringLiteral("end")] = QVariant::fromValue<qulonglong>(end_ms_);
  state[QStringLiteral("following")] = following_;
  state[QStringLiteral("time")] = static_cast<int>(chart_->Mode());
  state[QStringLiteral("scale")] = static_cast<int>(chart_->Scaling());
  state[QStringLiteral("low")] = chart_->LeftAxis()->min();
  state[QStringLiteral("high")] = chart_->LeftAxis()->max();
  QVariantList hidden;
  for (std::size_t entry : chart_->Entries()) {
    if (!chart_->IsShown(entry)) hidden << QVariant::fromValue<qulonglong>(entry);
  }
  state[QStringLiteral("hidden")] = hidden;
  state[QStringLiteral("measures")] = measures_->IsOpen();
  return state;
}

void TrendWindow::Restore(const QVariant& state) {
  const QVariantMap map = state.toMap();
  // An empty or invalid state leaves the window as it was built.
  if (map.isEmpty()) return;
  following_ = map.value(QStringLiteral("following")).toBool();
  end_ms_ = map.value(QStringLiteral("end")).toULongLong();
  SetTimeMode(static_cast<TrendChart::TimeMode>(map.value(QStringLiteral("time")).toInt()));
  // A held scale goes on from the range it had reached.
  SetTemperatureScale(
      static_cast<TrendChart::TemperatureScale>(map.value(QStringLiteral("scale")).toInt()),
      map.value(QStringLiteral("low")).toDouble(), map.value(QStringLiteral("high")).toDouble());
  // Only hides entries: one that is already hidden but missing from the list stays hidden, so this
  // suits a newly built window.
  for (const QVariant& entry : map.value(QStringLiteral("hidden")).toList()) {
    chart_->SetShown(static_cast<std::size_t>(entry.toULongLong()), false);
  }
  measures_->SetOpen(map.value(QStringLiteral("measures")).toBool());
  // Last, because SetSpan refreshes and must find the end, following and scale already restored.
  SetSpan(map.value(QStringLiteral("span")).toULongLong());
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  // Shift is allowed as the longer step, and the keypad flag is ignored because arrows on the
  // numeric pad carry it. With Ctrl or Alt the arrows are not taken here.
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
      (event->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == Qt::NoModifier) {
    const int step = event->modifiers() & Qt::ShiftModifier ? kCursorLeap : 1;
    // The cursor now belongs to the keyboard, so the pointer leaving the plot will not hide it.
    cursor_by_pointer_ = false;
    chart_->MoveCursor(event->key() == Qt::Key_Left ? -step : step);
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopyCursor();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void TrendWindow::CopyCursor() const {
  // Without a cursor the clipboard keeps what it held.
  if (chart_->CursorShown()) QApplication::clipboard()->setText(chart_->CursorText());
}

// Finds the report for one stretch of the chart; where several rows carry one, the last visited
// wins, and where none does the result is empty.
QString TrendWindow::ReportWithin(std::uint64_t from_ms, std::uint64_t to_ms) const {
  QString report;
  // The end is passed one millisecond short to leave to_ms itself out, so neighbouring stretches
  // do not share a row: 1000 to 2000 asks for 1000 to 1999. An end not above the start is passed
  // unchanged, which also avoids wrapping below zero.
  recorder_.Rows(from_ms, to_ms > from_ms ? to_ms - 1 : to_ms, [&report](const RecordedRow& row) {
    if (!row.row.report.empty()) {
      report =
          QString::fromUtf8(row.row.report.data(), static_cast<qsizetype>(row.row.report.size()));
    }
  });
  return report;
}

bool TrendWindow::OverLegend(const QPointF& at) const {
  // The pointer's position goes from the viewport to the scene and on to the chart, whose
  // coordinates the legend's geometry uses.
  const QPointF in_chart = chart_->mapFromScene(view_->mapToScene(at.toPoint()));
  return chart_->legend()->geometry().contains(in_chart);
}

// Returning true keeps the event from Qt's own handling, and false lets it through. Both results
// matter: the view must not scroll by itself, yet the legend still needs its clicks.
bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    // The keys of the chart: the cursor, its copy, Esc; the view would scroll with them.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
          key->matches(QKeySequence::Copy) || key->key() == Qt::Key_Escape) {
        keyPressEvent(key);
        return true;
      }
    }
    return false;
  }
  if (watched != view_->viewport()) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // A wheel notch is 120 units. Finer devices send parts of it, so 60 units are half a notch
      // and scale the span by about 0.89.
      const double notches = wheel->angleDelta().y() / 120.0;
      // A sideways scroll has no vertical part; it is swallowed without a zoom.
      if (notches == 0) return true;
      const QPointF at = chart_->mapToValue(wheel->position());
      // The chart's axis is in seconds, while Zoom expects milliseconds.
      Zoom(std::pow(kZoomPerNotch, notches), at.x() * 1000.0);
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Other buttons and clicks on the legend pass through, so the legend can hide a series
      // instead of starting a drag.
      if (mouse->button() != Qt::LeftButton || OverLegend(mouse->position())) return false;
      view_->setFocus(Qt::MouseFocusReason);
      dragging_ = true;
      drag_x_ = mouse->position().x();
      return true;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging_) {
        const QPointF in_chart =
            chart_->mapFromScene(view_->mapToScene(mouse->position().toPoint()));
        if (chart_->plotArea().contains(in_chart)) {
          cursor_by_pointer_ = true;
          chart_->SetCursorAt(in_chart.x());
        } else if (cursor_by_pointer_) {
          chart_->HideCursor();
        }
        return false;
      }
      const double dx = mouse->position().x() - drag_x_;
      // Dragging right brings in earlier time, hence the minus: at 1000 ms a pixel, 5 pixels to
      // the right scroll by -5000 ms.
      const auto ms = static_cast<std::int64_t>(std::llround(-dx * MsPerPixel()));
      // A move that rounds to nothing keeps the old drag_x_, so small moves add up instead of
      // being lost.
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
    case QEvent::Leave:
      if (cursor_by_pointer_) chart_->HideCursor();
      return false;
    default:
      return false;
  }
}

// A FIFO or a device is refused: writing into one could hold the window, and with it the plant's
// tasks, until something reads it. The reason is the Czech one.
bool TrendWindow::SaveCsv(const QString& path, CsvKind kind, QString* error) const {
  FileError failed;
  // The range is what the window last settled on, so the file covers the span in view.
  const std::uint64_t from = FromMs();
  const std::uint64_t to = ToMs();
  const bool saved = WriteWhole(
      QFile::encodeName(path).toStdString(), SpecialTargets::kRefuse,
      [&](QIODevice& file) {
        auto sink = [&file](std::string_view chunk) {
          // A short write counts as a failure, so a full disk is reported to the writer.
          return file.write(chunk.data(), static_cast<qint64>(chunk.size())) ==
                 static_cast<qint64>(chunk.size());
        };
        if (kind != CsvKind::kFull) {
          return WriteShownCsv(recorder_, Kind(), from, to, chart_->Start(),
                               kind == CsvKind::kCzech ? CsvDialect::kCzech : CsvDialect::kPlain,
                               sink);
        }
        // The fault columns too where the record has them, as `jtx-topeni-sim --faults`.
        RowWriter writer(OutputFormat::kCsv, RowGroups{true, recorder_.CarriesFaults()}, sink);
        writer.Header();
        recorder_.Rows(from, to, [&writer](const RecordedRow& row) { writer.Row(row.row); });
        // The result of the flush decides whether the save succeeded, so it has to come after the
        // last row.
        return writer.Flush();
      },
      &failed);
  if (!saved && error != nullptr) *error = failed.Czech();
  return saved;
}

TrendWindow::PictureSize TrendWindow::WindowPicture() const {
  // The view can be smaller than the window's minimum size, so the picture is widened to at least
  // 480 by 320.
  return {view_->size().expandedTo(QSize(480, 320)), 1, 96};
}

TrendWindow::PictureSize TrendWindow::DoublePicture() const {
  const PictureSize screen = WindowPicture();
  // Pixels, scale and dpi double together, so the picture keeps its layout and printed size and
  // only gains sharpness.
  return {screen.pixels * 2, 2, 192};
}

// An A4 page across at 300 dpi.
TrendWindow::PictureSize TrendWindow::PrintPicture() {
  // 297 mm at 300 dpi is 3508 pixels and 210 mm is 2480.
  const QSize a4(3508, 2480);
  return {a4, ChartPage::ScaleFor(a4, 1, false), 300};
}

// The chart as the window shows it: its span, time axis, scale, hidden series and marks.
bool TrendWindow::SavePicture(const QString& path, const PictureSize& size, QString* error) const {
  // The file name decides the format; an unsupported one is refused before a chart is built or the
  // file is touched.
  const std::optional<PictureFormat> format = FormatOfName(QFile::encodeName(path).toStdString());
  if (!format) {
    if (error != nullptr) *error = QStringLiteral("obrázek lze uložit jen jako PNG, SVG nebo PDF");
    return false;
  }
  // A second chart is drawn so that the picture can have its own size without disturbing the one
  // on screen.
  auto* chart = new TrendChart(Kind());
  chart->SetStart(chart_->Start());
  chart->SetTimeMode(chart_->Mode());
  // A new chart has not seen the ranges that the widest-so-far scale has gathered, so any scale
  // but the automatic one is copied as a fixed range.
  if (chart_->Scaling() != TrendChart::TemperatureScale::kAutomatic) {
    chart->SetTemperatureScale(TrendChart::TemperatureScale::kFixed, chart_->LeftAxis()->min(),
                               chart_->LeftAxis()->max());
  }
  for (std::size_t entry : chart_->Entries()) chart->SetShown(entry, chart_->IsShown(entry));
  if (marks_) chart->SetMarks(marks_(FromMs(), ToMs()));
  ChartPage page({chart}, size.pixels, QString(), size.scale, size.dpi);
  // The layout comes before Show, because PlotColumns on the next line should reflect the
  // picture's plot, not an unlaid one.
  page.Lay();
  chart->Show(Downsample(recorder_, FromMs(), ToMs(), chart->PlotColumns()));
  FileError failed;
  const bool saved =
      page.Save(QFile::encodeName(path).toStdString(), *format, SpecialTargets::kRefuse, &failed);
  if (!saved && error != nullptr) *error = failed.Czech();
  return saved;
}

namespace {

// A row of our own under the dialog's own, with its mnemonic.
void AddRow(QFileDialog& dialog, const QString& text, QWidget* field) {
  // Relies on the grid layout of Qt's own dialog, which kDialogOptions ensures is used. With
  // another layout no row is added, and the first item of the box remains the choice.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return;
  auto* label = new QLabel(text);
  label->setBuddy(field);
  const int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(field, row, 1);
}

}  // namespace

// Qt's own save dialog with one row more: which CSV.
void TrendWindow::AskCsv() {
  QFileDialog dialog(this, QStringLiteral("Uložit CSV"), FileStem(Kind()) + QStringLiteral(".csv"),
                     QStringLiteral("CSV (*.csv)"));
  dialog.setOptions(kDialogOptions);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto* kinds = new QComboBox;
  kinds->setObjectName(QStringLiteral("csvKind"));
  kinds->addItem(QStringLiteral("pro tabulkový procesor – středník, desetinná čárka"));
  kinds->addItem(QStringLiteral("pro skripty – čárka, desetinná tečka"));
  kinds->addItem(QStringLiteral("všechny veličiny zařízení, jako jtx-topeni-sim"));
  AddRow(dialog, QStringLiteral("&Formát:"), kinds);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  // The indexes follow the order of the items added above; anything but 1 or 2 means the Czech
  // form.
  const CsvKind kind = kinds->currentIndex() == 2   ? CsvKind::kFull
                       : kinds->currentIndex() == 1 ? CsvKind::kPlain
                                                    : CsvKind::kCzech;
  QString why;
  if (!SaveCsv(path, kind, &why)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, why));
  }
}

// Qt's own save dialog with one row more: the picture's size.
void TrendWindow::AskPicture() {
  const QString png = QStringLiteral("Obrázek PNG (*.png)");
  const QString svg = QStringLiteral("Obrázek SVG (*.svg)");
  const QString pdf = QStringLiteral("Dokument PDF (*.pdf)");
  QFileDialog dialog(this, QStringLiteral("Uložit obrázek"),
                     FileStem(Kind()) + QStringLiteral(".png"));
  dialog.setOptions(kDialogOptions);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({png, svg, pdf});
  // Measured once before the dialog opens, so the sizes offered in the list are the ones saved.
  const PictureSize sizes[] = {WindowPicture(), DoublePicture(), PrintPicture()};
  auto* chooser = new QComboBox;
  chooser->setObjectName(QStringLiteral("pictureSize"));
  chooser->addItem(QStringLiteral("jako v okně (%1)").arg(SizeText(sizes[0].pixels)));
  chooser->addItem(QStringLiteral("dvojnásobná (%1)").arg(SizeText(sizes[1].pixels)));
  chooser->addItem(
      QStringLiteral("pro tisk, A4 na šířku, 300 dpi (%1)").arg(SizeText(sizes[2].pixels)));
  AddRow(dialog, QStringLiteral("&Velikost:"), chooser);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString path = dialog.selectedFiles().front();
  const QString filter = dialog.selectedNameFilter();
  // A typed suffix takes precedence over the chosen filter; only a bare name gets one, so "graf"
  // with the SVG filter becomes "graf.svg".
  if (QFileInfo(path).suffix().isEmpty()) {
    path += filter == svg   ? QStringLiteral(".svg")
            : filter == pdf ? QStringLiteral(".pdf")
                            : QStringLiteral(".png");
  }
  QString why;
  // The clamp keeps the index within sizes even when the box has no current item, whose index of
  // -1 becomes the window's size.
  if (!SavePicture(path, sizes[std::clamp(chooser->currentIndex(), 0, 2)], &why)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, why));
  }
}

}  // namespace jtx
