/*
 * Turns right clicks and F2 into calls of the handler, through one event filter on the canvas, the
 * three target edits and the flow edit. AtPoint resolves a click on the canvas, OfEdit an event of
 * an edit; where neither finds a trend, the event goes on to its usual receiver. The canvas calls
 * the handler at once, while an edit first opens its standard menu with one entry added.
 */
#include "screen/trend_requests.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <string_view>
#include <utility>

#include "drawing/schematic.h"
#include "screen/edit.h"
#include "screen/form_canvas.h"
#include "screen/image.h"

namespace jtx {
namespace {

// The painted controls that stand for a trend, by their designer names.
struct Spot {
  std::string_view name;
  TrendRequest request;
};
// Each name occurs once, so the order of the rows does not matter.
constexpr Spot kSpots[] = {
    {"Gauge1", TrendRequest::kBranch1}, {"Gauge2", TrendRequest::kBranch2},
    {"Gauge3", TrendRequest::kBranch3}, {"Label1", TrendRequest::kBranch1},
    {"Label2", TrendRequest::kBranch2}, {"Label3", TrendRequest::kBranch3},
    {"Image2", TrendRequest::kPumps},   {"Image3", TrendRequest::kPumps},
    {"Image4", TrendRequest::kPumps},   {"Image5", TrendRequest::kPumps},
    {"Image6", TrendRequest::kPumps},   {"Image7", TrendRequest::kPumps},
    {"Gauge4", TrendRequest::kPumps},   {"Gauge5", TrendRequest::kPumps},
    {"Gauge6", TrendRequest::kPumps},
};

}  // namespace

const char* const TrendRequests::kMenuEntry = "Zobrazit průběh\tF2";

// The canvas, the schematic and the edits are not owned and must outlive the events that arrive
// here.
TrendRequests::TrendRequests(TFormCanvas& canvas, const TImage& schematic,
                             const std::array<TEdit*, 3>& target_edits, TEdit& flow_edit,
                             TrendRequestHandler handler, QObject* parent)
    : QObject(parent),
      canvas_(canvas),
      schematic_(schematic),
      target_edits_(target_edits),
      flow_edit_(flow_edit),
      handler_(std::move(handler)) {
  canvas_.installEventFilter(this);
  for (TEdit* edit : target_edits_) edit->installEventFilter(this);
  flow_edit_.installEventFilter(this);
}

std::optional<TrendRequest> TrendRequests::AtPoint(const QPoint& point) const {
  const TGraphicControl* control = canvas_.ControlAt(point);
  if (control == nullptr) return std::nullopt;
  for (const Spot& spot : kSpots) {
    if (control->Name() == spot.name) return spot.request;
  }
  // The schematic is matched by identity, and the point is made relative to its corner: with the
  // corner at (10, 20), a click at (110, 70) is tested as (100, 50).
  if (control == &schematic_) {
    const QPoint in_picture = point - schematic_.BoundsRect().topLeft();
    for (int branch = 0; branch < 3; ++branch) {
      if (RadiatorBox(branch, schematic_.Picture().size()).contains(in_picture)) {
        // Relies on the three branches being the first enumerators, in order: index 1 gives
        // kBranch2.
        return static_cast<TrendRequest>(branch);
      }
    }
  }
  return std::nullopt;
}

std::optional<TrendRequest> TrendRequests::OfEdit(const QObject* edit) const {
  for (int branch = 0; branch < 3; ++branch) {
    if (edit == target_edits_[static_cast<std::size_t>(branch)]) {
      return static_cast<TrendRequest>(branch);
    }
  }
  if (edit == &flow_edit_) return TrendRequest::kPumps;
  return std::nullopt;
}

bool TrendRequests::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu) {
    auto* menu_event = static_cast<QContextMenuEvent*>(event);
    if (watched == &canvas_) {
      const std::optional<TrendRequest> request = AtPoint(menu_event->pos());
      if (!request) return false;
      event->accept();
      handler_(*request);
      return true;
    }
    const std::optional<TrendRequest> request = OfEdit(watched);
    if (!request) return false;
    // The edit's own menu, as it would show it, with one entry more.
    auto* edit = static_cast<TEdit*>(watched);
    QMenu* menu = edit->createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* show = menu->addAction(QString::fromUtf8(kMenuEntry));
    // The entry is chosen after this function has returned, hence the copy of the request.
    connect(show, &QAction::triggered, this, [this, r = *request] { handler_(r); });
    menu->popup(menu_event->globalPos());
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // F2 with Shift, Ctrl or another modifier stays with the edit.
    if (key->key() != Qt::Key_F2 || key->modifiers() != Qt::NoModifier) return false;
    const std::optional<TrendRequest> request = OfEdit(watched);
    if (!request) return false;
    event->accept();
    handler_(*request);
    return true;
  }
  return false;
}

}  // namespace jtx
