// The module of the trend windows: everything that draws charts, loaded by the window program
// only when its user first asks for a trend.
#include <QtGlobal>

#include "trend_host/trend_module.h"
#include "trends/trend_window.h"

extern "C" Q_DECL_EXPORT jtx::TrendView* jtx_make_trend_view(const jtx::TrendViewRequest* request) {
  return new jtx::TrendWindow(*request);
}

// The module and the program agree on the entry's name and type.
static_assert(std::is_same_v<decltype(&jtx_make_trend_view), jtx::MakeTrendViewFunction>);
