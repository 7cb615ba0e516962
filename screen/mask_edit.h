#pragma once

#include <memory>
#include <string>

#include "plant/target.h"
#include "screen/edit.h"

namespace jtx {

// An edit box with no input mask: it behaves exactly like TEdit. Its value is a target's text,
// read once for every reader.
class TMaskEdit : public TEdit {
  Q_OBJECT

 public:
  TMaskEdit(std::string name, const QString& text, std::shared_ptr<FocusRecord> focus,
            QWidget* parent = nullptr)
      : TEdit(std::move(name), std::make_unique<TargetText>(text.toStdString()), std::move(focus),
              parent) {}

  TargetText& Value() { return static_cast<TargetText&>(TEdit::Value()); }
  const TargetText& Value() const { return static_cast<const TargetText&>(TEdit::Value()); }
};

}  // namespace jtx
