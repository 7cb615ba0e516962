#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <optional>

class QEvent;
class QPoint;

namespace jtx {

class TEdit;
class TFormCanvas;
class TImage;

// Which trend the user asked for: a heating branch's, or the pump group's.
enum class TrendRequest { kBranch1, kBranch2, kBranch3, kPumps };
using TrendRequestHandler = std::function<void(TrendRequest)>;

// Turns the user's gestures on the operator screen into trend requests: a right click on a
// branch's valve gauge, its "stC" label or its radiator in the schematic asks for the branch,
// one on a pump picture or a pump gauge for the pumps; the target edits and the flow box keep
// their edit menu, which gains one entry for their trend, and F2 in them asks for it at once.
// Nothing else of the screen changes.
class TrendRequests : public QObject {
 public:
  TrendRequests(TFormCanvas& canvas, const TImage& schematic,
                const std::array<TEdit*, 3>& target_edits, TEdit& flow_edit,
                TrendRequestHandler handler, QObject* parent = nullptr);

  // The request of a right click at `point` of the client area, if any.
  std::optional<TrendRequest> AtPoint(const QPoint& point) const;

  // The text of the entry the edit menus gain.
  static const char* const kMenuEntry;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<TrendRequest> OfEdit(const QObject* edit) const;

  TFormCanvas& canvas_;
  const TImage& schematic_;
  std::array<TEdit*, 3> target_edits_;
  TEdit& flow_edit_;
  TrendRequestHandler handler_;
};

}  // namespace jtx
