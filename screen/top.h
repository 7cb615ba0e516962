#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "plant/plant.h"
#include "plant/regional.h"
#include "screen/controls.h"
#include "screen/edits.h"
#include "shell/hint_source.h"
#include "tasks/timer.h"

class QScrollArea;
class QTimer;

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

  // The controls, in the order of the form description's fields. The window owns them all.
  TImage* Image1 = nullptr;
  TImage* Image2 = nullptr;
  TImage* Image3 = nullptr;
  TImage* Image4 = nullptr;
  TImage* Image5 = nullptr;
  TImage* Image6 = nullptr;
  TImage* Image7 = nullptr;
  TGauge* Gauge1 = nullptr;
  TGauge* Gauge2 = nullptr;
  TGauge* Gauge3 = nullptr;
  TImage* Image8 = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TBevel* Bevel3 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;
  TTimer* Timer3 = nullptr;
  TTimer* Timer4 = nullptr;
  TLabel* Label1 = nullptr;
  TMaskEdit* MaskEdit1 = nullptr;
  TMaskEdit* MaskEdit2 = nullptr;
  TMaskEdit* MaskEdit3 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TEdit* Edit3 = nullptr;
  TTimer* Timer5 = nullptr;
  TGauge* Gauge4 = nullptr;
  TGauge* Gauge5 = nullptr;
  TGauge* Gauge6 = nullptr;
  TEdit* Edit4 = nullptr;
  TLabel* label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* Label9 = nullptr;

 private:
  double TempOffset1 = 0.0;
  double TempOffset2 = 0.0;
  double TempOffset3 = 0.0;
  std::int32_t ValveTotal = 0;

 public:
  void Timer1Timer(TTimer& Sender);
  void Timer4Timer(TTimer& Sender);
  void Timer2Timer(TTimer& Sender);
  void Timer3Timer(TTimer& Sender);
  void Timer5Timer(TTimer& Sender);

  // The client area the controls are laid out on (inside the scrolling frame).
  TFormCanvas* ClientArea() const { return canvas_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  // Makes the first control in tab order the one that holds the window's focus. The window's
  // first focus selects its text; the constructor has already done this.
  void FocusFirstControl();

  std::optional<HintTarget> HintTargetAt(QPoint global_pos) const override;

  // Every control in creation order, and one by its designer name (nullptr if there is none).
  const std::vector<TControl*>& Controls() const { return controls_; }
  TControl* FindControl(std::string_view name) const;
  // The edits that can take the focus, in tab order.
  std::vector<TEdit*> TabOrder() const;

  // The objects the five handlers work on.
  const PlantObjects& Plant() const { return plant_; }

  int PixelsPerInch() const { return pixels_per_inch_; }
  // The height of "0" in the window font, which decided whether the layout was scaled.
  int TextHeight() const { return text_height_; }
  const QFont& FormFont() const { return form_font_; }
  // Where the window's outer frame lies when it is not maximized, in screen pixels.
  static QRect DesignedFrame();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void CreateTimers();
  void BindFields();
  void BindPlant();
  void ScheduleFit();
  void FitDesignedFrame();

  SystemTimerService& timer_service_;
  ExceptionHandler& errors_;
  const FormatSettings& format_;
  int pixels_per_inch_;
  QFont form_font_;
  int text_height_ = 0;
  QScrollArea* scroll_ = nullptr;
  TFormCanvas* canvas_ = nullptr;
  std::shared_ptr<FocusRecord> focus_ = std::make_shared<FocusRecord>();
  std::vector<TControl*> controls_;
  std::vector<TEdit*> edits_;
  std::vector<std::unique_ptr<TTimer>> timers_;
  PlantObjects plant_;
  bool frame_fitted_ = false;
  QTimer* fit_timer_ = nullptr;
};

// The main window, set by whoever creates it.
extern TForm1* Form1;

}  // namespace jtx
