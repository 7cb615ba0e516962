/*
 * Hands out a maker that loads the trend window library at its first request and passes that
 * request and later ones to the function found there.
 */
#include "recording/trend_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <memory>

namespace jtx {

TrendViewMaker TrendViewsFromModule(const QString& path) {
  struct Module {
    QString path;
    MakeTrendViewFunction make = nullptr;
    bool tried = false;
  };
  // Copies of the returned std::function share this one Module, so the load is tried once for all
  // of them.
  auto module = std::make_shared<Module>();
  module->path = path;
  return [module](const TrendViewRequest& request) -> TrendView* {
    if (!module->tried) {
      // Set before the load, so that after a failure later requests return nullptr at once.
      module->tried = true;
      // Kept loaded until the process ends: its windows' code lives there.
      QLibrary library(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(module->path));
      library.setLoadHints(QLibrary::PreventUnloadHint);
      module->make = reinterpret_cast<MakeTrendViewFunction>(library.resolve(kMakeTrendViewSymbol));
      if (module->make == nullptr) {
        std::fprintf(stderr, "jtx-topeni: no trend windows: %s\n",
                     library.errorString().toLocal8Bit().constData());
      }
    }
    return module->make != nullptr ? module->make(&request) : nullptr;
  };
}

}  // namespace jtx
