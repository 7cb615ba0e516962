#include "screen/top.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "drawing/pictures.h"
#include "drawing/schematic.h"
#include "screen/form_description.h"
#include "screen/scaling.h"

namespace jtx {

TForm1* Form1 = nullptr;

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The handlers a timer's OnTimer can name.
struct HandlerEntry {
  std::string_view name;
  void (TForm1::*handler)(TTimer&);
};
constexpr std::array<HandlerEntry, 5> kHandlers{{
    {"Timer1Timer", &TForm1::Timer1Timer},
    {"Timer4Timer", &TForm1::Timer4Timer},
    {"Timer2Timer", &TForm1::Timer2Timer},
    {"Timer3Timer", &TForm1::Timer3Timer},
    {"Timer5Timer", &TForm1::Timer5Timer},
}};

[[noreturn]] void BadDescription(std::string_view what, std::string_view name) {
  throw std::logic_error("form description: " + std::string(what) + " " + std::string(name));
}

}  // namespace

TForm1::TForm1(SystemTimerService& timers, ExceptionHandler& errors, const FormatSettings& format,
               int logical_dpi, QWidget* parent)
    : QWidget(parent),
      timer_service_(timers),
      errors_(errors),
      format_(format),
      pixels_per_inch_(logical_dpi > 0 ? logical_dpi : kForm1.pixels_per_inch) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Utf8(kForm1.caption));

  form_font_ = QFont(Utf8(kForm1.font_family));
  form_font_.setPixelSize(
      static_cast<int>(MulDivRound(kForm1.font_pixels, pixels_per_inch_, kForm1.pixels_per_inch)));
  form_font_.setStyleStrategy(QFont::NoAntialias);
  setFont(form_font_);
  text_height_ = QFontMetrics(form_font_).height();

  QPalette colours = palette();
  colours.setColor(QPalette::Window, ResolveColor(kForm1.color, colours));
  setPalette(colours);
  setAutoFillBackground(true);

  // The layout never stretches: a client area smaller than the layout scrolls it.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
  scroll_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scroll_);

  canvas_ = new TFormCanvas;
  canvas_->setObjectName(QStringLiteral("ClientArea"));
  canvas_->setFocusPolicy(Qt::NoFocus);
  canvas_->SetColor(kForm1.color);
  scroll_->setWidget(canvas_);

  CreateControls();
  BindFields();
  BindPlant();

  move(kForm1.left, kForm1.top);
  resize(kForm1.width, kForm1.height);
  if (kForm1.maximized) setWindowState(Qt::WindowMaximized);
  FocusFirstControl();

  CreateTimers();
}

TForm1::~TForm1() {
  // No tick may reach the controls while they go away.
  timers_.clear();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls() {
  const bool scaled = text_height_ != kForm1.text_height;
  const auto place = [&](const ControlRecord& record) {
    const QRect box(record.left, record.top, record.width, record.height);
    return scaled ? ScaleBox(box, text_height_, kForm1.text_height) : box;
  };
  const TFont window_font{form_font_, kForm1.font_color};

  const QImage schematic = RenderSchematic(pixels_per_inch_);
  const QImage pump_running = PumpPicture(true);
  const QImage pump_stopped = PumpPicture(false);
  const QImage converter = ConverterPicture();

  std::vector<std::pair<int, TEdit*>> tab_stops;
  for (const ControlRecord& record : Form1Controls()) {
    const QRect box = place(record);
    const std::string name(record.name);
    const TFont font =
        record.own_font_color ? TFont{form_font_, *record.own_font_color} : window_font;
    TControl* control = nullptr;
    switch (record.kind) {
      case ControlClass::kImage: {
        auto& image = canvas_->Add(std::make_unique<TImage>(name, box));
        switch (record.picture) {
          case PictureKind::kSchematic:
            image.SetPicture(schematic);
            break;
          case PictureKind::kPumpRunning:
            image.SetPicture(pump_running);
            break;
          case PictureKind::kPumpStopped:
            image.SetPicture(pump_stopped);
            break;
          case PictureKind::kConverter:
            image.SetPicture(converter);
            break;
          case PictureKind::kNone:
            break;
        }
        image.SetVisible(record.visible);
        control = &image;
        break;
      }
      case ControlClass::kGauge: {
        auto& gauge = canvas_->Add(std::make_unique<TGauge>(name, box, font, kForm1Gauges.min_value,
                                                            kForm1Gauges.max_value));
        gauge.SetBackColor(kForm1Gauges.back_color);
        gauge.SetForeColor(kForm1Gauges.fore_color);
        gauge.SetVisible(record.visible);
        control = &gauge;
        break;
      }
      case ControlClass::kBevel: {
        auto& bevel = canvas_->Add(
            std::make_unique<TBevel>(name, box, record.bevel_shape, record.bevel_style));
        bevel.SetVisible(record.visible);
        control = &bevel;
        break;
      }
      case ControlClass::kLabel: {
        auto& label =
            canvas_->Add(std::make_unique<TLabel>(name, box.topLeft(), Utf8(record.text), font));
        label.SetColor(kForm1.color);
        label.SetVisible(record.visible);
        control = &label;
        break;
      }
      case ControlClass::kMaskEdit:
      case ControlClass::kEdit: {
        TEdit* edit = record.kind == ControlClass::kMaskEdit
                          ? new TMaskEdit(name, Utf8(record.text), focus_, canvas_)
                          : new TEdit(name, Utf8(record.text), focus_, canvas_);
        edit->SetControlFont(font);
        edit->SetBounds(box);
        edit->setVisible(record.visible);
        if (record.tab_order >= 0) tab_stops.emplace_back(record.tab_order, edit);
        edits_.push_back(edit);
        control = edit;
        break;
      }
    }
    control->SetHint(Utf8(record.hint));
    control->SetShowHint(!record.hint.empty());
    controls_.push_back(control);
  }

  // The client area reaches to the outermost visible control; beyond it the window scrolls.
  QRect extent;
  for (const TControl* control : controls_) {
    if (control->IsShown()) extent = extent.united(control->BoundsRect());
  }
  canvas_->setFixedSize(std::max(extent.right() + 1, 0), std::max(extent.bottom() + 1, 0));

  std::stable_sort(tab_stops.begin(), tab_stops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tab_stops.size(); ++i) {
    QWidget::setTabOrder(tab_stops[i - 1].second, tab_stops[i].second);
  }
}

void TForm1::CreateTimers() {
  for (const TimerRecord& record : Form1Timers()) {
    const auto entry = std::find_if(kHandlers.begin(), kHandlers.end(), [&](const HandlerEntry& e) {
      return e.name == record.on_timer;
    });
    if (entry == kHandlers.end()) BadDescription("unknown handler", record.on_timer);
    timers_.push_back(std::make_unique<TTimer>(timer_service_, errors_, std::string(record.name)));
    TTimer& timer = *timers_.back();
    if (record.name == "Timer1") Timer1 = &timer;
    if (record.name == "Timer2") Timer2 = &timer;
    if (record.name == "Timer3") Timer3 = &timer;
    if (record.name == "Timer4") Timer4 = &timer;
    if (record.name == "Timer5") Timer5 = &timer;
    plant_.controllers = {Timer1, Timer2, Timer3};
    if (record.interval) timer.SetInterval(*record.interval);
    const auto handler = entry->handler;
    timer.SetOnTimer([this, handler](TTimer& sender) { (this->*handler)(sender); });
  }
}

namespace {

template <class T>
void BindField(const TForm1& form, T*& field, std::string_view name) {
  field = dynamic_cast<T*>(form.FindControl(name));
  if (field == nullptr) BadDescription("missing control", name);
}

}  // namespace

void TForm1::BindFields() {
  BindField(*this, Image1, "Image1");
  BindField(*this, Image2, "Image2");
  BindField(*this, Image3, "Image3");
  BindField(*this, Image4, "Image4");
  BindField(*this, Image5, "Image5");
  BindField(*this, Image6, "Image6");
  BindField(*this, Image7, "Image7");
  BindField(*this, Gauge1, "Gauge1");
  BindField(*this, Gauge2, "Gauge2");
  BindField(*this, Gauge3, "Gauge3");
  BindField(*this, Image8, "Image8");
  BindField(*this, Bevel1, "Bevel1");
  BindField(*this, Bevel2, "Bevel2");
  BindField(*this, Bevel3, "Bevel3");
  BindField(*this, Label1, "Label1");
  BindField(*this, MaskEdit1, "MaskEdit1");
  BindField(*this, MaskEdit2, "MaskEdit2");
  BindField(*this, MaskEdit3, "MaskEdit3");
  BindField(*this, Label2, "Label2");
  BindField(*this, Label3, "Label3");
  BindField(*this, Edit1, "Edit1");
  BindField(*this, Edit2, "Edit2");
  BindField(*this, Edit3, "Edit3");
  BindField(*this, Gauge4, "Gauge4");
  BindField(*this, Gauge5, "Gauge5");
  BindField(*this, Gauge6, "Gauge6");
  BindField(*this, Edit4, "Edit4");
  BindField(*this, label4, "label4");
  BindField(*this, Label5, "Label5");
  BindField(*this, Label6, "Label6");
  BindField(*this, Label7, "Label7");
  BindField(*this, Label8, "Label8");
  BindField(*this, Label9, "Label9");
}

void TForm1::BindPlant() {
  plant_.targets = {&MaskEdit1->Value(), &MaskEdit2->Value(), &MaskEdit3->Value()};
  plant_.valves = {&Gauge1->Value(), &Gauge2->Value(), &Gauge3->Value()};
  plant_.offsets = {&TempOffset1, &TempOffset2, &TempOffset3};
  plant_.readouts = {&Edit1->Value(), &Edit2->Value(), &Edit3->Value()};
  plant_.controllers = {Timer1, Timer2, Timer3};
  plant_.valve_total = &ValveTotal;
  plant_.pumps = {&Gauge4->Value(), &Gauge5->Value(), &Gauge6->Value()};
  plant_.stopped = {&Image5->VisibleValue(), &Image6->VisibleValue(), &Image7->VisibleValue()};
  plant_.flow = &Edit4->Value();
  plant_.format = &format_;
}

void TForm1::Timer1Timer(TTimer& Sender) {
  (void)Sender;
  RunValveController(plant_, 0);
}

void TForm1::Timer4Timer(TTimer& Sender) {
  (void)Sender;
  RunTemperatureModel(plant_);
}

void TForm1::Timer2Timer(TTimer& Sender) {
  (void)Sender;
  RunValveController(plant_, 1);
}

void TForm1::Timer3Timer(TTimer& Sender) {
  (void)Sender;
  RunValveController(plant_, 2);
}

void TForm1::Timer5Timer(TTimer& Sender) {
  (void)Sender;
  RunPumpStaging(plant_);
}

TControl* TForm1::FindControl(std::string_view name) const {
  for (TControl* control : controls_) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

std::vector<TEdit*> TForm1::TabOrder() const {
  std::vector<TEdit*> order;
  if (edits_.empty()) return order;
  // Follow the window's focus chain from the first edit, keeping the boxes that can take the
  // focus, until it comes round again.
  QWidget* start = nullptr;
  for (const ControlRecord& record : Form1Controls()) {
    if (record.tab_order == 0) start = dynamic_cast<TEdit*>(FindControl(record.name));
  }
  if (start == nullptr) return order;
  QWidget* widget = start;
  do {
    if (auto* edit = qobject_cast<TEdit*>(widget); edit != nullptr && edit->isEnabled() &&
                                                   !edit->isHidden() &&
                                                   (edit->focusPolicy() & Qt::TabFocus) != 0) {
      order.push_back(edit);
    }
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget != start);
  return order;
}

void TForm1::FocusFirstControl() {
  const std::vector<TEdit*> order = TabOrder();
  if (!order.empty()) order.front()->setFocus(Qt::ActiveWindowFocusReason);
}

std::optional<HintTarget> TForm1::HintTargetAt(QPoint global_pos) const {
  // Only the visible part of the client area counts; the scroll bars are no control.
  const QWidget* viewport = scroll_->viewport();
  if (!viewport->rect().contains(viewport->mapFromGlobal(global_pos))) return std::nullopt;
  const QPoint point = canvas_->mapFromGlobal(global_pos);

  const TControl* top = nullptr;
  for (const TEdit* edit : edits_) {
    if (!edit->isHidden() && edit->geometry().contains(point)) top = edit;
  }
  if (top == nullptr) top = canvas_->ControlAt(point);
  if (top == nullptr) return std::nullopt;

  const QString text = top->HintText();
  if (text.isEmpty()) return std::nullopt;
  const QRect box = top->BoundsRect();
  return HintTarget{top, text, QRect(canvas_->mapToGlobal(box.topLeft()), box.size())};
}

QRect TForm1::DesignedFrame() {
  return QRect(kForm1.left, kForm1.top, kForm1.width, kForm1.height);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (windowState() == Qt::WindowNoState) ScheduleFit();
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && windowState() == Qt::WindowNoState) {
    ScheduleFit();
  }
}

// The window manager restores a window in several steps of its own; the fit waits until they have
// stopped for a moment, so that it is not undone by the last of them.
void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (fit_timer_ != nullptr && fit_timer_->isActive()) fit_timer_->start();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fit_timer_ != nullptr && fit_timer_->isActive()) fit_timer_->start();
}

void TForm1::ScheduleFit() {
  if (frame_fitted_) return;
  if (fit_timer_ == nullptr) {
    fit_timer_ = new QTimer(this);
    fit_timer_->setSingleShot(true);
    fit_timer_->setInterval(150);
    connect(fit_timer_, &QTimer::timeout, this, [this] { FitDesignedFrame(); });
  }
  fit_timer_->start();
}

// The designed bounds are those of the outer frame. Qt places a window's frame but sizes its
// client area, and the frame's size is known only once the window manager has framed the window;
// the first time the window is seen restored with a frame, it is put at the designed bounds. (A
// window first shown maximized has no restored place the window manager could remember.)
void TForm1::FitDesignedFrame() {
  if (frame_fitted_ || windowState() != Qt::WindowNoState || !isVisible()) return;
  const QWindow* handle = windowHandle();
  if (handle == nullptr) return;
  const QMargins margins = handle->frameMargins();
  if (margins.isNull()) return;
  frame_fitted_ = true;
  const QRect frame = DesignedFrame();
  if (pos() != frame.topLeft()) move(frame.topLeft());
  const QSize client = frame.marginsRemoved(margins).size();
  if (size() != client) resize(client);
}

}  // namespace jtx
