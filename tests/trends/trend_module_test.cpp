#include "recording/trend_module.h"

#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>

#include <gtest/gtest.h>

namespace jtx {
namespace {

// What a call writes to the standard error.
template <class F>
std::string StandardErrorOf(F&& call) {
  QTemporaryFile file;
  EXPECT_TRUE(file.open());
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file.handle(), 2);
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  file.seek(0);
  return file.readAll().toStdString();
}

// The built module makes the windows, loaded at the first request; a module that is not there
// gives none, and says so once.
TEST(TrendModule, LoadsAtTheFirstRequestOrSaysWhyNot) {
  PlantRecorder recorder;
  const TrendViewRequest request{TrendKind::kBranch3, &recorder, [] { return 0; }, nullptr};
  const TrendViewMaker made = TrendViewsFromModule(QStringLiteral(JTX_TREND_MODULE_FILE));
  std::unique_ptr<TrendView> window(made(request));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), TrendTitle(TrendKind::kBranch3));
  std::unique_ptr<TrendView> second(made(request));
  EXPECT_NE(second, nullptr);

  const TrendViewMaker missing = TrendViewsFromModule(QStringLiteral("no-such-module.so"));
  TrendView* none = reinterpret_cast<TrendView*>(1);
  const std::string said = StandardErrorOf([&] {
    none = missing(request);
    EXPECT_EQ(missing(request), nullptr);
  });
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(said.starts_with("jtx-topeni: no trend windows: ")) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace jtx
