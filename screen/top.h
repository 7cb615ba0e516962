#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "plant/plant.h"
#include "plant/regional.h"
#include "screen/bevel.h"
#include "screen/edit.h"
#include "screen/field_binding.h"
#include "screen/form_builder.h"
#include "screen/form_canvas.h"
#include "screen/gauge.h"
#include "screen/image.h"
#include "screen/label.h"
#include "screen/mask_edit.h"
#include "screen/trend_requests.h"
#include "shell/hint_source.h"
#include "tasks/plant_tasks.h"
#include "tasks/timer.h"

class QScrollArea;

namespace jtx {

// The operator screen of the heating plant: every control of the form description, the five
// timers that drive the plant, and the plant state the controls do not hold.
class TForm1 : public QWidget, public HintSource {
  Q_OBJECT

 public:
  // Builds the window from its description, hidden, in the maximized state. The timers start
  // counting at once; a timer the service refuses makes this throw EOutOfResources.
  TForm1(SystemTimerService& timers, ExceptionHandler& errors, const FormatSettings& format,
         int logical_dpi, QWidget* parent = nullptr);
  ~TForm1() override;

  // The handlers of Timer1..Timer5: each runs its task's plant rule.
  void Timer1Timer(TTimer& Sender);
  void Timer2Timer(TTimer& Sender);
  void Timer3Timer(TTimer& Sender);
  void Timer4Timer(TTimer& Sender);
  void Timer5Timer(TTimer& Sender);

  // The client area the controls are laid out on (inside the scrolling frame).
  TFormCanvas* ClientArea() const { return canvas_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  // Makes the first control in tab order the one that holds the window's focus. The window's
  // first focus selects its text; the constructor has already done this.
  void FocusFirstControl();

  std::optional<HintTarget> HintTargetAt(QPoint global_pos) const override;

  // Every control in creation order.
  const std::vector<TControl*>& Controls() const { return built_.controls; }
  // The controls by what they show in the plant.
  const std::array<TImage*, 3>& RunningPictures() const { return running_pictures_; }
  const std::array<TImage*, 3>& StoppedPictures() const { return stopped_pictures_; }
  const std::array<TGauge*, 3>& ValveGauges() const { return valve_gauges_; }
  const std::array<TGauge*, 3>& PumpGauges() const { return pump_gauges_; }
  TImage* Converter() const { return converter_; }
  const std::array<TMaskEdit*, 3>& TargetEdits() const { return target_edits_; }
  const std::array<TLabel*, 3>& UnitLabels() const { return unit_labels_; }
  TEdit* FlowEdit() const { return flow_edit_; }
  TLabel* FlowUnitLabel() const { return flow_unit_label_; }
  const std::array<TLabel*, 5>& SchematicLabels() const { return schematic_labels_; }
  // The control or timer of that designer name when it is a T, else nullptr.
  template <class T>
  T* Find(std::string_view name) const {
    if constexpr (std::is_same_v<T, TTimer>) {
      return timers_ != nullptr ? timers_->Find(name) : nullptr;
    } else {
      return dynamic_cast<T*>(FindControl(built_.controls, name));
    }
  }
  // The edits that can take the focus, in tab order.
  std::vector<TEdit*> TabOrder() const;

  // The objects the five handlers work on.
  const PlantObjects& Plant() const { return plant_; }
  // The target edits' texts, for whoever sets them as if typed (a lesson, a Modbus client).
  std::array<TextValue*, 3> TargetTexts() const;
  // From now on the plant carries these faults and these valves may be driven from outside
  // (nullptr: none); they stay the caller's. The screen shows only what they do to the plant.
  void SetFaults(PlantFaults* faults) { plant_.faults = faults; }
  void SetOutside(const OutsideControl* outside) { plant_.outside = outside; }
  // Who is told of the tasks' runs besides those added before (a recording of the plant, the
  // fieldbus), until removed. A failure is told before it is reported, while the report may be
  // open for long.
  void AddRunObserver(RunObserver* observer) { timers_->AddObserver(observer); }
  void RemoveRunObserver(RunObserver* observer) { timers_->RemoveObserver(observer); }
  // Who hears the user ask for a trend (TrendRequests); until one is set the screen offers none.
  void SetTrendRequestHandler(TrendRequestHandler handler);
  const TrendRequests* TrendGestures() const { return trend_requests_; }

  int PixelsPerInch() const { return pixels_per_inch_; }
  // The height of "0" in the window font, which decided whether the layout was scaled.
  int TextHeight() const { return text_height_; }
  const QFont& FormFont() const { return form_font_; }
  // Where the window's outer frame lies when it is not maximized, in screen pixels.
  static QRect DesignedFrame();

 private:
  void BindControls();
  void BindPlant();

  const FormatSettings& format_;
  int pixels_per_inch_;
  QFont form_font_;
  int text_height_ = 0;
  QScrollArea* scroll_ = nullptr;
  TFormCanvas* canvas_ = nullptr;
  std::shared_ptr<FocusRecord> focus_ = std::make_shared<FocusRecord>();
  BuiltControls built_;

  // The controls by role; each is named in the form description by its designer name.
  TImage* schematic_ = nullptr;                // Image1
  std::array<TImage*, 3> running_pictures_{};  // Image2..Image4
  std::array<TImage*, 3> stopped_pictures_{};  // Image5..Image7
  std::array<TGauge*, 3> valve_gauges_{};      // Gauge1..Gauge3
  TImage* converter_ = nullptr;                // Image8
  std::array<TBevel*, 3> bevels_{};            // Bevel1..Bevel3
  std::array<TLabel*, 3> unit_labels_{};       // Label1..Label3, "stC" after the targets
  std::array<TMaskEdit*, 3> target_edits_{};   // MaskEdit1..MaskEdit3
  std::array<TEdit*, 3> readout_edits_{};      // Edit1..Edit3
  std::array<TGauge*, 3> pump_gauges_{};       // Gauge4..Gauge6
  TEdit* flow_edit_ = nullptr;                 // Edit4
  TLabel* flow_unit_label_ = nullptr;          // label4, "%"
  std::array<TLabel*, 5> schematic_labels_{};  // Label5..Label9, names of schematic elements

  double TempOffset1 = 0.0;
  double TempOffset2 = 0.0;
  double TempOffset3 = 0.0;
  std::int32_t ValveTotal = 0;
  // The periods the valve controllers request; Timer1..Timer3 follow them.
  std::array<Period, 3> periods_{Period(kBranchPeriods[0].fast_ms),
                                 Period(kBranchPeriods[1].fast_ms),
                                 Period(kBranchPeriods[2].fast_ms)};

  PlantObjects plant_;
  std::unique_ptr<PlantTimers> timers_;
  TrendRequests* trend_requests_ = nullptr;
};

}  // namespace jtx
