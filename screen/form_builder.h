#pragma once

#include <QImage>

#include <memory>
#include <span>
#include <vector>

#include "screen/colors.h"
#include "screen/control.h"
#include "screen/edit.h"
#include "screen/font.h"
#include "screen/form_canvas.h"
#include "screen/form_description.h"

namespace jtx {

// The pictures a form's picture boxes show, by kind.
struct FormPictures {
  QImage schematic;
  QImage pump_running;
  QImage pump_stopped;
  QImage converter;

  // Null for kNone.
  QImage Of(PictureKind kind) const;
};

// What a form's controls are made with besides their records.
struct FormBuildContext {
  TFormCanvas& canvas;  // paints the graphic controls and is the edits' parent window
  TFont font;           // the window's, already sized for the screen
  TColor color;         // the window's, which labels fill their boxes with
  GaugeRecord gauges;
  // The height of "0" in the window font, and the one the layout was made for: boxes are scaled
  // by their ratio when they differ.
  int text_height;
  int design_text_height;
  const FormPictures& pictures;
  std::shared_ptr<FocusRecord> focus;  // shared by all edits of the window
};

// The controls as made; the canvas and the edits' parent own them.
struct BuiltControls {
  std::vector<TControl*> controls;  // in the records' order
  std::vector<TEdit*> edits;        // in the records' order
  std::vector<TEdit*> tab_stops;    // the edits that have a tab order, in that order
};

// One control per record, in the records' order, which is also the painting order of the
// graphic controls; the edits are linked in their tab order, and the canvas takes the size that
// reaches to the outermost visible control.
BuiltControls BuildControls(std::span<const ControlRecord> records,
                            const FormBuildContext& context);

}  // namespace jtx
