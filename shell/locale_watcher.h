#pragma once

#include <QObject>

#include <functional>

#include "plant/regional.h"

class QEvent;

namespace jtx {

// Keeps the decimal separator in step with the user's regional setting: `read` is asked again
// whenever the application hears of a locale change. Needs a QApplication.
class LocaleWatcher : public QObject {
 public:
  LocaleWatcher(FormatSettings& format, std::function<DecimalSeparator()> read);
  ~LocaleWatcher() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FormatSettings& format_;
  std::function<DecimalSeparator()> read_;
};

}  // namespace jtx
