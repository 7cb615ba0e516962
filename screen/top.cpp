/*
 * Assembles the operator window and connects its controls to the plant rules. The constructor
 * builds the controls from the form description, looks them up by name, and gives the plant
 * pointers to the values inside them. From then on each timer tick runs one rule on plant_, and
 * what the rule writes to a gauge or a picture's visibility reaches the screen through that
 * control's change notice. Controls must therefore exist before the plant is bound, and the plant
 * must be bound before the timers start.
 */
#include "screen/top.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

#include "drawing/pictures.h"
#include "drawing/schematic.h"
#include "screen/form_description.h"
#include "screen/hint_targets.h"
#include "screen/restored_frame_fit.h"
#include "screen/scaling.h"

namespace jtx {
namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A logical_dpi of zero or less falls back to the design resolution. The format settings are kept
// by reference, so they must outlive the window.
TForm1::TForm1(SystemTimerService& timers, ExceptionHandler& errors, const FormatSettings& format,
               int logical_dpi, QWidget* parent)
    : QWidget(parent),
      format_(format),
      pixels_per_inch_(logical_dpi > 0 ? logical_dpi : kForm1.pixels_per_inch) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Utf8(kForm1.caption));

  form_font_ = QFont(Utf8(kForm1.font_family));
  form_font_.setPixelSize(FontPixelSizeFor(kForm1, pixels_per_inch_));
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
  // The frame, its scroll bars and the canvas all refuse the focus, so that clicking or tabbing
  // cannot take it from an edit.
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
  // The canvas was created without a parent; the scroll area becomes its owner here.
  scroll_->setWidget(canvas_);

  const FormPictures pictures{
      .schematic = RenderSchematic(pixels_per_inch_),
      .pump_running = PumpPicture(true),
      .pump_stopped = PumpPicture(false),
      .converter = ConverterPicture(),
  };
  const FormBuildContext context{
      .canvas = *canvas_,
      .font = TFont{form_font_, kForm1.font_color},
      .color = kForm1.color,
      .gauges = kForm1Gauges,
      .text_height = text_height_,
      .design_text_height = kForm1.text_height,
      .pictures = pictures,
      .focus = focus_,
  };
  // BindControls searches built_, and BindPlant dereferences the pointers BindControls has set, so
  // these three calls cannot change places.
  built_ = BuildControls(Form1Controls(), context);
  BindControls();
  BindPlant();

  move(kForm1.left, kForm1.top);
  resize(kForm1.width, kForm1.height);
  if (kForm1.maximized) setWindowState(Qt::WindowMaximized);
  // The window owns this object, so no pointer is kept. It is needed because resize above sets the
  // client area, while the designed size is that of the outer frame.
  new RestoredFrameFit(*this, DesignedFrame());
  FocusFirstControl();

  // Created last because the timers start counting at once and their handlers work on plant_,
  // which has to be complete by then.
  timers_ = std::make_unique<PlantTimers>(
      timers, errors, plant_.periods,
      PlantTimers::Handlers{[this](TTimer& sender) { Timer1Timer(sender); },
                            [this](TTimer& sender) { Timer2Timer(sender); },
                            [this](TTimer& sender) { Timer3Timer(sender); },
                            [this](TTimer& sender) { Timer4Timer(sender); },
                            [this](TTimer& sender) { Timer5Timer(sender); }});
}

TForm1::~TForm1() {
  // No tick may reach the controls while they go away.
  timers_.reset();
}

// Array positions matter, since BindPlant joins the groups by index: index 1 ties together
// MaskEdit2, Gauge2, Edit2, Gauge5 and Image6.
void TForm1::BindControls() {
  const std::span<TControl* const> controls = built_.controls;
  schematic_ = BindField<TImage>(controls, "Image1");
  running_pictures_ = BindFields<TImage, 3>(controls, {"Image2", "Image3", "Image4"});
  stopped_pictures_ = BindFields<TImage, 3>(controls, {"Image5", "Image6", "Image7"});
  valve_gauges_ = BindFields<TGauge, 3>(controls, {"Gauge1", "Gauge2", "Gauge3"});
  converter_ = BindField<TImage>(controls, "Image8");
  bevels_ = BindFields<TBevel, 3>(controls, {"Bevel1", "Bevel2", "Bevel3"});
  unit_labels_ = BindFields<TLabel, 3>(controls, {"Label1", "Label2", "Label3"});
  target_edits_ = BindFields<TMaskEdit, 3>(controls, {"MaskEdit1", "MaskEdit2", "MaskEdit3"});
  readout_edits_ = BindFields<TEdit, 3>(controls, {"Edit1", "Edit2", "Edit3"});
  pump_gauges_ = BindFields<TGauge, 3>(controls, {"Gauge4", "Gauge5", "Gauge6"});
  flow_edit_ = BindField<TEdit>(controls, "Edit4");
  flow_unit_label_ = BindField<TLabel>(controls, "label4");
  schematic_labels_ =
      BindFields<TLabel, 5>(controls, {"Label5", "Label6", "Label7", "Label8", "Label9"});
}

std::array<TextValue*, 3> TForm1::TargetTexts() const {
  return {&target_edits_[0]->Value(), &target_edits_[1]->Value(), &target_edits_[2]->Value()};
}

// Stores addresses, not copies, so the rules read and write the controls' own values. The controls
// must stay alive as long as a timer can tick.
void TForm1::BindPlant() {
  for (std::size_t i = 0; i < 3; ++i) {
    plant_.targets[i] = &target_edits_[i]->Value();
    plant_.valves[i] = &valve_gauges_[i]->Value();
    plant_.readouts[i] = &readout_edits_[i]->Value();
    plant_.pumps[i] = &pump_gauges_[i]->Value();
    // Only the stopped pictures hand over their visibility; the running pictures get no entry
    // here.
    plant_.stopped[i] = &stopped_pictures_[i]->VisibleValue();
  }
  plant_.offsets = {&TempOffset1, &TempOffset2, &TempOffset3};
  // The constructor passes these same Period objects to the timers, which is how a period
  // requested by a valve controller reaches its timer.
  plant_.periods = {&periods_[0], &periods_[1], &periods_[2]};
  plant_.valve_total = &ValveTotal;
  plant_.flow = &flow_edit_->Value();
  plant_.format = &format_;
}

void TForm1::Timer1Timer(TTimer& Sender) {
  (void)Sender;
  // Timers are numbered from 1 and the plant's arrays from 0, so Timer1 runs index 0 and Timer3
  // index 2.
  RunValveController(plant_, 0);
}

void TForm1::Timer2Timer(TTimer& Sender) {
  (void)Sender;
  RunValveController(plant_, 1);
}

void TForm1::Timer3Timer(TTimer& Sender) {
  (void)Sender;
  RunValveController(plant_, 2);
}

void TForm1::Timer4Timer(TTimer& Sender) {
  (void)Sender;
  RunTemperatureModel(plant_);
}

void TForm1::Timer5Timer(TTimer& Sender) {
  (void)Sender;
  RunPumpStaging(plant_);
}

void TForm1::SetTrendRequestHandler(TrendRequestHandler handler) {
  delete trend_requests_;
  // Cleared before the early return, so that an empty handler leaves TrendGestures returning
  // nullptr and not the deleted object.
  trend_requests_ = nullptr;
  if (!handler) return;
  trend_requests_ = new TrendRequests(*canvas_, *schematic_,
                                      {target_edits_[0], target_edits_[1], target_edits_[2]},
                                      *flow_edit_, std::move(handler), this);
}

std::vector<TEdit*> TForm1::TabOrder() const {
  std::vector<TEdit*> order;
  if (built_.tab_stops.empty()) return order;
  // Follow the window's focus chain from the first edit, keeping the boxes that can take the
  // focus, until it comes round again.
  QWidget* start = built_.tab_stops.front();
  QWidget* widget = start;
  do {
    // Tests isHidden, not isVisible: the constructor comes here before the window is shown, when
    // no child counts as visible yet. The cast skips the other widgets in the chain, such as the
    // canvas.
    if (auto* edit = qobject_cast<TEdit*>(widget); edit != nullptr && edit->isEnabled() &&
                                                   !edit->isHidden() &&
                                                   (edit->focusPolicy() & Qt::TabFocus) != 0) {
      order.push_back(edit);
    }
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget != start);
  // The start widget is tested like the others, so the list is empty when no edit can take the
  // focus.
  return order;
}

void TForm1::FocusFirstControl() {
  const std::vector<TEdit*> order = TabOrder();
  // In a window not yet active, Qt remembers this edit and gives it the focus on activation.
  if (!order.empty()) order.front()->setFocus(Qt::ActiveWindowFocusReason);
}

std::optional<HintTarget> TForm1::HintTargetAt(QPoint global_pos) const {
  return HintTargetOnCanvas(*scroll_->viewport(), *canvas_, built_.edits, global_pos);
}

// The form's numbers are used as they stand, not scaled by pixels_per_inch_.
QRect TForm1::DesignedFrame() {
  return QRect(kForm1.left, kForm1.top, kForm1.width, kForm1.height);
}

}  // namespace jtx
