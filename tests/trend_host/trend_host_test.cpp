#include "trend_host/trend_host.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace jtx {
namespace {

// A trend window without a chart.
class StandInView : public TrendView {
 public:
  using TrendView::TrendView;
  void Refresh() override {}
};

// What the window maker does when asked.
struct MakerCase {
  const char* name;
  std::function<TrendView*(const TrendViewRequest&)> make;
  const char* report;
};

class TrendHostReportTest : public ::testing::TestWithParam<MakerCase> {
 protected:
  PlainPlant plant_;
  const PlantObjects& objects_ = plant_.Objects();
};

// A window that cannot be made is reported, once, with nothing of it left at that moment, and the
// next request that can be met opens the window.
TEST_P(TrendHostReportTest, AWindowThatCannotBeMadeIsReportedAndTheNextRequestTriesAgain) {
  bool failing = true;
  TrendHost host(objects_, [&](const TrendViewRequest& request) -> TrendView* {
    if (failing) return GetParam().make(request);
    return new StandInView(request.owner);
  });
  QStringList reports;
  bool window_left = false;
  host.SetReport([&](const QString& text) {
    reports << text;
    window_left = host.Window(TrendKind::kBranch2) != nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      window_left = window_left || dynamic_cast<TrendView*>(w) != nullptr;
    }
  });

  host.Open(TrendKind::kBranch2);
  EXPECT_EQ(reports, QStringList{QString::fromUtf8(GetParam().report)});
  EXPECT_FALSE(window_left) << "the report came while a window was left";
  EXPECT_EQ(host.Window(TrendKind::kBranch2), nullptr);

  failing = false;
  host.Open(TrendKind::kBranch2);
  ASSERT_NE(host.Window(TrendKind::kBranch2), nullptr);
  EXPECT_TRUE(host.Window(TrendKind::kBranch2)->isVisible());
  EXPECT_EQ(reports.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, TrendHostReportTest,
    ::testing::Values(
        MakerCase{"ModuleMissing",
                  [](const TrendViewRequest&) -> TrendView* {
                    throw TrendUnavailable("modul průběhů nelze načíst (no such file)");
                  },
                  "Průběh nelze otevřít: modul průběhů nelze načíst (no such file)."},
        MakerCase{"OutOfMemory",
                  [](const TrendViewRequest&) -> TrendView* { throw std::bad_alloc(); },
                  "Průběh nelze otevřít: nedostatek paměti."},
        MakerCase{"NoWindow", [](const TrendViewRequest&) -> TrendView* { return nullptr; },
                  "Průběh nelze otevřít: okno průběhu nelze vytvořit."},
        MakerCase{"OtherFailure",
                  [](const TrendViewRequest&) -> TrendView* { throw std::runtime_error("kaputt"); },
                  "Průběh nelze otevřít: kaputt."},
        MakerCase{"SomethingElseThrown", [](const TrendViewRequest&) -> TrendView* { throw 7; },
                  "Průběh nelze otevřít: neznámá chyba."}),
    [](const ::testing::TestParamInfo<MakerCase>& test) { return std::string(test.param.name); });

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

TEST(TrendHostTest, WithoutAReportTheReasonGoesToTheStandardError) {
  PlainPlant plant;
  const PlantObjects& objects = plant.Objects();
  TrendHost host(objects, [](const TrendViewRequest&) -> TrendView* { throw std::bad_alloc(); });
  EXPECT_EQ(StandardErrorOf([&] { host.Open(TrendKind::kPumps); }),
            "jtx-topeni: Průběh nelze otevřít: nedostatek paměti.\n");
}

}  // namespace
}  // namespace jtx
