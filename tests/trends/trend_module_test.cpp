#include "trend_host/trend_module.h"

#include <memory>

#include <gtest/gtest.h>

namespace jtx {
namespace {

// The built module makes the windows, loaded at the first request; a module that is not there
// gives none and says why, at every request.
TEST(TrendModule, LoadsAtTheFirstRequestOrSaysWhyNot) {
  PlantRecorder recorder;
  const TrendViewRequest request{TrendKind::kBranch3, &recorder, [] { return 0; }, nullptr,
                                 std::nullopt,        {}};
  const TrendViewMaker made = TrendViewsFromModule(QStringLiteral(JTX_TREND_MODULE_FILE));
  std::unique_ptr<TrendView> window(made(request));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), TrendTitle(TrendKind::kBranch3));
  std::unique_ptr<TrendView> second(made(request));
  EXPECT_NE(second, nullptr);

  const TrendViewMaker missing = TrendViewsFromModule(QStringLiteral("no-such-module.so"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      missing(request);
      ADD_FAILURE() << "a missing module made a window";
    } catch (const TrendUnavailable& e) {
      const QString why = QString::fromUtf8(e.what());
      EXPECT_TRUE(why.startsWith(QStringLiteral("modul průběhů nelze načíst (")) &&
                  why.contains(QStringLiteral("no-such-module.so")) && why.endsWith(u')'))
          << e.what();
    }
  }
}

}  // namespace
}  // namespace jtx
