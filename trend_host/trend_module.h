#pragma once

#include <QString>

#include "trend_host/trend_view.h"

namespace jtx {

// The name the module of the trend windows makes them under.
inline constexpr const char* kMakeTrendViewSymbol = "jtx_make_trend_view";
extern "C" {
using MakeTrendViewFunction = TrendView* (*)(const TrendViewRequest*);
}

// Makes trend windows with the module at `path` (relative paths from the program's folder),
// loaded only when the first one is asked for, so that a program whose user opens no trend pays
// nothing for the charts. Before each window it makes sure of what the window needs of the system
// (trend_resources.h). Where the module cannot be loaded or the system refuses what the window
// needs, it throws TrendUnavailable with the reason, or std::bad_alloc.
TrendViewMaker TrendViewsFromModule(const QString& path);

}  // namespace jtx
