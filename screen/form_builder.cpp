/*
 * Turns a table of control records into live controls in one pass, then sizes the canvas and links
 * the tab order. Each record gets its box, scaled if the font heights differ, and its font before
 * the switch creates the control. Graphic controls are handed to the canvas as unique_ptr, while
 * edits are child widgets of it; the returned lists hold plain pointers to both. Sizing has to
 * follow the loop, since it reads the bounds and visibility of the finished controls.
 */
#include "screen/form_builder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "screen/bevel.h"
#include "screen/gauge.h"
#include "screen/image.h"
#include "screen/label.h"
#include "screen/mask_edit.h"
#include "screen/scaling.h"

namespace jtx {
namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QImage FormPictures::Of(PictureKind kind) const {
  switch (kind) {
    case PictureKind::kSchematic:
      return schematic;
    case PictureKind::kPumpRunning:
      return pump_running;
    case PictureKind::kPumpStopped:
      return pump_stopped;
    case PictureKind::kConverter:
      return converter;
    case PictureKind::kNone:
      break;
  }
  return {};
}

BuiltControls BuildControls(std::span<const ControlRecord> records,
                            const FormBuildContext& context) {
  TFormCanvas& canvas = context.canvas;
  const bool scaled = context.text_height != context.design_text_height;
  BuiltControls built;
  std::vector<std::pair<int, TEdit*>> tab_stops;

  for (const ControlRecord& record : records) {
    const QRect designed(record.left, record.top, record.width, record.height);
    const QRect box =
        scaled ? ScaleBox(designed, context.text_height, context.design_text_height) : designed;
    const std::string name(record.name);
    // An own colour replaces only the colour; face, size and style stay those of the window font.
    const TFont font =
        record.own_font_color ? TFont{context.font.font, *record.own_font_color} : context.font;
    // Each ControlClass value has a case that sets this pointer, and it is dereferenced after the
    // switch, so a new class needs a case too.
    TControl* control = nullptr;
    switch (record.kind) {
      case ControlClass::kImage: {
        auto& image = canvas.Add(std::make_unique<TImage>(name, box));
        if (record.picture != PictureKind::kNone) {
          image.SetPicture(context.pictures.Of(record.picture));
        }
        image.SetVisible(record.visible);
        control = &image;
        break;
      }
      case ControlClass::kGauge: {
        auto& gauge = canvas.Add(std::make_unique<TGauge>(name, box, font, context.gauges.min_value,
                                                          context.gauges.max_value));
        gauge.SetBackColor(context.gauges.back_color);
        gauge.SetForeColor(context.gauges.fore_color);
        gauge.SetVisible(record.visible);
        control = &gauge;
        break;
      }
      case ControlClass::kBevel: {
        auto& bevel =
            canvas.Add(std::make_unique<TBevel>(name, box, record.bevel_shape, record.bevel_style));
        bevel.SetVisible(record.visible);
        control = &bevel;
        break;
      }
      case ControlClass::kLabel: {
        // Only the box's corner is passed on; the record's width and height are not used for a
        // label.
        auto& label =
            canvas.Add(std::make_unique<TLabel>(name, box.topLeft(), Utf8(record.text), font));
        label.SetColor(context.color);
        label.SetVisible(record.visible);
        control = &label;
        break;
      }
      case ControlClass::kMaskEdit:
      case ControlClass::kEdit: {
        TEdit* edit = record.kind == ControlClass::kMaskEdit
                          ? new TMaskEdit(name, Utf8(record.text), context.focus, &canvas)
                          : new TEdit(name, Utf8(record.text), context.focus, &canvas);
        edit->SetControlFont(font);
        edit->SetBounds(box);
        edit->setVisible(record.visible);
        // A negative order, the default, keeps an edit out of the tab chain but not out of
        // built.edits.
        if (record.tab_order >= 0) tab_stops.emplace_back(record.tab_order, edit);
        built.edits.push_back(edit);
        control = edit;
        break;
      }
    }
    control->SetHint(Utf8(record.hint));
    control->SetShowHint(!record.hint.empty());
    built.controls.push_back(control);
  }

  // The client area reaches to the outermost visible control; beyond it the window scrolls.
  QRect extent;
  for (const TControl* control : built.controls) {
    if (control->IsShown()) extent = extent.united(control->BoundsRect());
  }
  // QRect::right() is left + width - 1, hence the + 1: a box at 64 that is 633 wide gives 697.
  // With nothing shown the null rectangle's right() is -1, which gives 0.
  canvas.setFixedSize(std::max(extent.right() + 1, 0), std::max(extent.bottom() + 1, 0));

  // A stable sort keeps edits with equal orders in record order.
  std::stable_sort(tab_stops.begin(), tab_stops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, edit] : tab_stops) built.tab_stops.push_back(edit);
  // Qt links tab stops in pairs, so the chain is built front to back; fewer than two edits need no
  // link.
  for (std::size_t i = 1; i < built.tab_stops.size(); ++i) {
    QWidget::setTabOrder(built.tab_stops[i - 1], built.tab_stops[i]);
  }
  return built;
}

}  // namespace jtx
