/*
 * Makes trend windows through a function found in a library that is loaded at the first request.
 * Each request checks memory, loads the module if need be, secures the painting threads and only
 * then calls the module; a step that fails throws, so no window is begun.
 */
#include "trend_host/trend_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QThreadPool>

#include <cstddef>
#include <memory>
#include <new>
#include <optional>

#include "trend_host/trend_resources.h"

namespace jtx {

TrendViewMaker TrendViewsFromModule(const QString& path) {
  struct Module {
    QString path;
    MakeTrendViewFunction make = nullptr;
  };
  // Shared, so that copies of the returned maker use one loaded function.
  auto module = std::make_shared<Module>();
  module->path = path;
  return [module](const TrendViewRequest& request) -> TrendView* {
    QThreadPool& painting = *QThreadPool::globalInstance();
    // The module's share counts only until it is loaded, and the threads' share drops to 0 once
    // the pool keeps them.
    const std::size_t needed = (module->make == nullptr ? kTrendModuleMemory : 0) +
                               PaintingThreadsMemory(painting, kPaintingThreads) +
                               kTrendWindowMemory;
    if (!MemoryLeft(needed)) throw std::bad_alloc();
    if (module->make == nullptr) {
      // Kept loaded until the process ends: its windows' code lives there. Where it cannot be
      // loaded, the next request tries again.
      QLibrary library(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(module->path));
      library.setLoadHints(QLibrary::PreventUnloadHint);
      // Stays null on failure, which is what makes the next request load again.
      module->make = reinterpret_cast<MakeTrendViewFunction>(library.resolve(kMakeTrendViewSymbol));
      if (module->make == nullptr) {
        throw TrendUnavailable(QStringLiteral("modul průběhů nelze načíst (%1)")
                                   .arg(library.errorString())
                                   .toStdString());
      }
    }
    if (const std::optional<QString> refused = KeepPaintingThreads(painting, kPaintingThreads)) {
      throw TrendUnavailable(refused->toStdString());
    }
    return module->make(&request);
  };
}

}  // namespace jtx
