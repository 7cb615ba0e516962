#pragma once

#include <QLineEdit>

#include <memory>
#include <string>

#include "plant/values.h"
#include "screen/control.h"
#include "screen/font.h"

namespace jtx {

// Whether a window has given any of its edit boxes the focus yet; shared by the window's edits
// so the window's first focus selects the text like a Tab into the box does.
struct FocusRecord {
  bool given = false;
};

// A one-line edit box, a window of its own above everything painted on the client area. The
// text is kept in a TextValue both ways: typing updates the value, and writing a different value
// replaces the box's text (an equal write leaves the caret and the selection alone). Any
// character may be typed and there is no length limit. Entering the box by Tab, Shift+Tab or as
// the window's first focus selects the whole text; a click places the caret. The box has the
// classic sunken border; Up and Down move the caret like Left and Right, and no key of the box
// scrolls the layout around it. A hidden box takes a written value into its text only when it is
// shown again.
class TEdit : public QLineEdit, public TControl {
  Q_OBJECT

 public:
  TEdit(std::string name, const QString& text, std::shared_ptr<FocusRecord> focus,
        QWidget* parent = nullptr);
  // A box whose value is `value`, with its text.
  TEdit(std::string name, std::unique_ptr<TextValue> value, std::shared_ptr<FocusRecord> focus,
        QWidget* parent = nullptr);
  ~TEdit() override;

  TextValue& Value() { return *value_; }
  const TextValue& Value() const { return *value_; }

  // Left, top and width as given; the height follows the font (text height + 8).
  void SetBounds(const QRect& box);
  void SetControlFont(const TFont& font);
  const TFont& ControlFont() const { return font_; }

  QRect BoundsRect() const override { return geometry(); }
  bool IsShown() const override { return !isHidden(); }
  QAccessible::Role AccessibleRole() const override { return QAccessible::EditableText; }

  // The box's height for a font: the text height plus the room for the 3-D border.
  static int HeightFor(const QFont& font);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void HintChanged() override;

 private:
  void ShowValue();
  void ApplyColours();

  // A box's own value, or the one its kind of box holds (a target's).
  std::unique_ptr<TextValue> value_;
  ChangeNotice::Subscription shown_;
  TFont font_;
  std::shared_ptr<FocusRecord> focus_;
};

}  // namespace jtx
