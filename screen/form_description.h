#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "screen/bevel.h"
#include "screen/colors.h"

namespace jtx {

// The main window's description as data: the window's own settings, then every control in
// creation order (which is also the painting order of the controls that draw on the window).
// Texts are UTF-8. Positions are client pixels at the design resolution. The timers are the
// plant's tasks (tasks/plant_tasks.h), started once the controls are there.

enum class ControlClass { kImage, kGauge, kBevel, kLabel, kMaskEdit, kEdit };

enum class PictureKind { kNone, kSchematic, kPumpRunning, kPumpStopped, kConverter };

struct ControlRecord {
  std::string_view name{};
  ControlClass kind{};
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view text{};  // caption of a label, text of an edit
  std::string_view hint{};  // a control with a hint shows it
  PictureKind picture = PictureKind::kNone;
  bool visible = true;
  int tab_order = -1;  // edits only
  TBevelShape bevel_shape = TBevelShape::kBottomLine;
  TBevelStyle bevel_style = TBevelStyle::kRaised;
  std::optional<TColor> own_font_color{};  // a font of its own, like the window's but this colour
};

struct FormRecord {
  std::string_view caption;
  int left, top, width, height;  // outer frame when not maximized, screen pixels
  bool maximized;
  TColor color;
  std::string_view font_family;  // stands in for the design font, with its metrics
  int font_pixels;               // at the design resolution
  TColor font_color;
  int pixels_per_inch;  // the resolution the layout was made for
  int text_height;      // height of "0" in the window font at that resolution
};

// Settings every bar gauge of the window shares.
struct GaugeRecord {
  TColor back_color;
  TColor fore_color;
  std::int32_t min_value;
  std::int32_t max_value;
};

extern const FormRecord kForm1;
extern const GaugeRecord kForm1Gauges;
std::span<const ControlRecord> Form1Controls();

}  // namespace jtx
