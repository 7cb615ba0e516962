#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace jtx {

// The box of an error report: the stop icon, the message as plain text, one OK button. To
// assistive technology it is a modal alert named by its caption, and its message reads as text.
class ReportBox : public QMessageBox {
 public:
  ReportBox(const QString& caption, const QString& text, QWidget* parent);
};

}  // namespace jtx
