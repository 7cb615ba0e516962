/*
 * Filters the whole application's events and, on a locale change, stores a freshly read separator
 * in the shared FormatSettings, which must outlive the watcher; each event still reaches its
 * receiver.
 */
#include "shell/locale_watcher.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace jtx {

LocaleWatcher::LocaleWatcher(FormatSettings& format, std::function<DecimalSeparator()> read)
    : format_(format), read_(std::move(read)) {
  qApp->installEventFilter(this);
}

LocaleWatcher::~LocaleWatcher() {
  qApp->removeEventFilter(this);
}

bool LocaleWatcher::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::LocaleChange) format_.SetSeparator(read_());
  return false;
}

}  // namespace jtx
