/*
 * Holds the main window as constant data: its settings, the shared gauge settings and a table of
 * 33 control records, which BuildControls turns into controls in table order. That order matters
 * where boxes coincide: Image2 and Image5 share the box at 88, 184, and the later one paints on
 * top while both are visible. Names are the keys that FindControl compares exactly, so "label4"
 * must keep its small letter. The array's size is fixed at 33: an extra record fails to compile,
 * while a removed one would leave a nameless default image at the end.
 */
#include "screen/form_description.h"

namespace jtx {
namespace {

// The hints are named because several controls share them. Image2 and Image5, which lie on the
// same spot, both carry this one, so the hint is the same whichever picture is showing. The
// literals must stay UTF-8, as BuildControls decodes them that way.
constexpr std::string_view kHintPump1 = "čerpadlo č.1 - ovládání frekvenčním měničem 0 - 100%";
constexpr std::string_view kHintPump2 = "čerpadlo č.2 - ovládání zapnuto/vypnuto";
constexpr std::string_view kHintPump3 = "čerpadlo č.3 - ovládání zapnuto/vypnuto";
constexpr std::string_view kHintValve = "regulační ventil topné větve";
constexpr std::string_view kHintConverter = "frekvenční měnič čerpadla č.1";
// The range of 15 to 25 is only told to the user here; the table enforces nothing. The three mask
// edits that carry this hint start at "20", inside that range.
constexpr std::string_view kHintTarget = "zadej teplotu v rozmezí 15 až 25stC";
constexpr std::string_view kHintFlow = "průtok";

using enum ControlClass;
using enum PictureKind;
using enum TBevelShape;

// clang-format off
constexpr std::array<ControlRecord, 33> kControls{{
    {.name = "Image1", .kind = kImage, .left = 64, .top = 104, .width = 633, .height = 393,
     .picture = kSchematic},
    {.name = "Image2", .kind = kImage, .left = 88, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump1, .picture = kPumpRunning},
    {.name = "Image3", .kind = kImage, .left = 144, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump2, .picture = kPumpRunning},
    {.name = "Image4", .kind = kImage, .left = 200, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump3, .picture = kPumpRunning},
    {.name = "Image5", .kind = kImage, .left = 88, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump1, .picture = kPumpStopped},
    {.name = "Image6", .kind = kImage, .left = 144, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump2, .picture = kPumpStopped},
    {.name = "Image7", .kind = kImage, .left = 200, .top = 184, .width = 25, .height = 25,
     .hint = kHintPump3, .picture = kPumpStopped},
    {.name = "Gauge1", .kind = kGauge, .left = 288, .top = 168, .width = 25, .height = 25,
     .hint = kHintValve},
    {.name = "Gauge2", .kind = kGauge, .left = 408, .top = 168, .width = 25, .height = 25,
     .hint = kHintValve},
    {.name = "Gauge3", .kind = kGauge, .left = 528, .top = 168, .width = 25, .height = 25,
     .hint = kHintValve},
    {.name = "Image8", .kind = kImage, .left = 8, .top = 240, .width = 65, .height = 65,
     .hint = kHintConverter, .picture = kConverter},
    {.name = "Bevel1", .kind = kBevel, .left = 40, .top = 192, .width = 9, .height = 49,
     .bevel_shape = kLeftLine},
    {.name = "Bevel2", .kind = kBevel, .left = 40, .top = 184, .width = 49, .height = 9,
     .bevel_shape = kBottomLine},
    {.name = "Bevel3", .kind = kBevel, .left = 64, .top = 256, .width = 193, .height = 9,
     .bevel_shape = kBottomLine},
    {.name = "Label1", .kind = kLabel, .left = 392, .top = 248, .width = 15, .height = 13,
     .text = "stC"},
    {.name = "Label2", .kind = kLabel, .left = 512, .top = 248, .width = 15, .height = 13,
     .text = "stC"},
    {.name = "Label3", .kind = kLabel, .left = 632, .top = 248, .width = 15, .height = 13,
     .text = "stC"},
    {.name = "Gauge4", .kind = kGauge, .left = 112, .top = 184, .width = 25, .height = 25},
    {.name = "Gauge5", .kind = kGauge, .left = 168, .top = 184, .width = 25, .height = 25,
     .own_font_color = clActiveCaption},
    {.name = "Gauge6", .kind = kGauge, .left = 224, .top = 184, .width = 25, .height = 25,
     .own_font_color = clWhite},
    {.name = "label4", .kind = kLabel, .left = 208, .top = 128, .width = 8, .height = 13,
     .text = "%"},
    {.name = "Label5", .kind = kLabel, .left = 64, .top = 352, .width = 29, .height = 13,
     .text = "PÁRA"},
    {.name = "Label6", .kind = kLabel, .left = 64, .top = 464, .width = 67, .height = 13,
     .text = "KONDENZÁT"},
    {.name = "Label7", .kind = kLabel, .left = 168, .top = 272, .width = 43, .height = 13,
     .text = "VÝSTUP"},
    {.name = "Label8", .kind = kLabel, .left = 200, .top = 344, .width = 36, .height = 13,
     .text = "VSTUP"},
    {.name = "Label9", .kind = kLabel, .left = 272, .top = 256, .width = 41, .height = 13,
     .text = "SNÍMAČ"},
    {.name = "MaskEdit1", .kind = kMaskEdit, .left = 360, .top = 240, .width = 25, .height = 21,
     .text = "20", .hint = kHintTarget, .tab_order = 0},
    {.name = "MaskEdit2", .kind = kMaskEdit, .left = 480, .top = 240, .width = 25, .height = 21,
     .text = "20", .hint = kHintTarget, .tab_order = 1},
    {.name = "MaskEdit3", .kind = kMaskEdit, .left = 600, .top = 240, .width = 25, .height = 21,
     .text = "20", .hint = kHintTarget, .tab_order = 2},
    {.name = "Edit1", .kind = kEdit, .left = 360, .top = 296, .width = 25, .height = 21,
     .text = " ", .visible = false, .tab_order = 3},
    {.name = "Edit2", .kind = kEdit, .left = 480, .top = 296, .width = 25, .height = 21,
     .text = " ", .visible = false, .tab_order = 4},
    {.name = "Edit3", .kind = kEdit, .left = 600, .top = 296, .width = 25, .height = 21,
     .text = " ", .visible = false, .tab_order = 5},
    {.name = "Edit4", .kind = kEdit, .left = 176, .top = 120, .width = 25, .height = 21,
     .text = " ", .hint = kHintFlow, .tab_order = 6},
}};
// clang-format on

}  // namespace

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace scope would be local to this source. Image1 reaches x = 64 + 633 = 697, one pixel more
// than the whole frame's width of 696, so the unmaximized window cannot show the layout in full at
// the design size.
const FormRecord kForm1{
    .caption = "JTX - topení  DEMO",
    .left = 192,
    .top = 107,
    .width = 696,
    .height = 562,
    .maximized = true,
    .color = clBtnFace,
    .font_family = "DejaVu Sans",
    .font_pixels = 11,
    .font_color = clWindowText,
    .pixels_per_inch = 96,
    .text_height = 13,
};

// BuildControls passes the limits to each gauge's constructor and sets the colours afterwards.
// With limits of 0 and 100 a gauge's value is also its percentage, so 35 stands for 35 %.
const GaugeRecord kForm1Gauges{
    .back_color = RgbColor(255, 128, 0),
    .fore_color = clLime,
    .min_value = 0,
    .max_value = 100,
};

// The span refers to the constexpr table itself, without a copy. Both the table and the literals
// its string views point to have static storage, so the records stay valid for the whole run of
// the program.
std::span<const ControlRecord> Form1Controls() {
  return kControls;
}

}  // namespace jtx
