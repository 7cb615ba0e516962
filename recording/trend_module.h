#pragma once

#include <QString>

#include "recording/trend_view.h"

namespace jtx {

// The name the module of the trend windows makes them under.
inline constexpr const char* kMakeTrendViewSymbol = "jtx_make_trend_view";
extern "C" {
using MakeTrendViewFunction = TrendView* (*)(const TrendViewRequest*);
}

// Makes trend windows with the module at `path` (relative paths from the program's folder),
// loaded only when the first one is asked for, so that a program whose user opens no trend pays
// nothing for the charts. Where the module cannot be loaded the maker gives no window and says
// why once on the standard error.
TrendViewMaker TrendViewsFromModule(const QString& path);

}  // namespace jtx
