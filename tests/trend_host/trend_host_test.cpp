#include "trend_host/trend_host.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The cells beside and below the operator screen: as many as fit at about the window's size, none
// smaller than the smallest it may be, right of it first, top to bottom, then below it.
TEST(TrendCells, BesideAndBelowTheClearArea) {
  const QSize preferred(792, 472);
  const QSize least(512, 352);
  // The e2e checks' screen, the operator screen at the top left under a title bar.
  EXPECT_EQ(TrendCells(QRect(0, 0, 1280, 1024), QRect(0, 20, 697, 497), preferred, least),
            (std::vector<QRect>{QRect(697, 0, 583, 512), QRect(697, 512, 583, 512),
                                QRect(0, 517, 697, 507)}));
  // Full HD: two columns of two beside it, one below.
  EXPECT_EQ(TrendCells(QRect(0, 0, 1920, 1080), QRect(0, 20, 697, 497), preferred, least),
            (std::vector<QRect>{QRect(697, 0, 611, 540), QRect(1308, 0, 611, 540),
                                QRect(697, 540, 611, 540), QRect(1308, 540, 611, 540),
                                QRect(0, 517, 697, 563)}));
  // No room beside or below.
  EXPECT_TRUE(TrendCells(QRect(0, 0, 800, 600), QRect(0, 20, 697, 497), preferred, least).empty());
  // A screen that does not start at 0 (the second of two).
  EXPECT_EQ(
      TrendCells(QRect(1280, 0, 1280, 1024), QRect(1280, 20, 697, 497), preferred, least).front(),
      QRect(1977, 0, 583, 512));
}

// A trend window that keeps what it is given back.
class KeepingView : public TrendView {
 public:
  using TrendView::TrendView;
  void Refresh() override {}
  QVariant State() const override { return state; }
  void Restore(const QVariant& s) override { restored = s; }
  QVariant state;
  QVariant restored;
};

class TrendHostPlacesTest : public ::testing::Test {
 protected:
  TrendHostPlacesTest()
      : host_(objects_, [this](const TrendViewRequest& request) -> TrendView* {
          auto* view = new KeepingView(request.owner);
          view->resize(300, 200);
          view->setMinimumSize(200, 150);
          ++made_;
          last_ = view;
          start_ = request.start_epoch_ms;
          return view;
        }) {
    clear_.setGeometry(0, 0, 100, 100);
    clear_.show();
    host_.SetClearArea(&clear_);
  }

  PlainPlant plant_;
  const PlantObjects& objects_ = plant_.Objects();
  QWidget clear_;
  TrendHost host_;
  int made_ = 0;
  KeepingView* last_ = nullptr;
  std::optional<std::int64_t> start_;
};

// Windows open side by side in the free cells, clear of the operator screen and of one another,
// and know when plant time 0 was.
TEST_F(TrendHostPlacesTest, WindowsOpenSideBySide) {
  const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
  std::vector<QRect> frames;
  for (TrendKind kind : {TrendKind::kBranch1, TrendKind::kBranch2, TrendKind::kPumps}) {
    host_.Open(kind);
    TrendView* window = host_.Window(kind);
    ASSERT_NE(window, nullptr);
    frames.push_back(window->frameGeometry());
  }
  ASSERT_TRUE(start_.has_value());
  EXPECT_LE(*start_, before);
  EXPECT_GT(*start_, before - 60000);
  const QRect clear(clear_.mapToGlobal(QPoint(0, 0)), clear_.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FALSE(frames[i].intersects(clear)) << i;
    for (std::size_t j = i + 1; j < frames.size(); ++j) {
      EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " and " << j;
    }
  }
}

// Closed and opened again within the run, a window comes back where it was, at its size, with the
// view its user left.
TEST_F(TrendHostPlacesTest, AReopenedWindowComesBackAsItWasLeft) {
  host_.Open(TrendKind::kBranch3);
  auto* first = static_cast<KeepingView*>(host_.Window(TrendKind::kBranch3));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->restored.isValid());
  first->move(420, 260);
  first->resize(333, 222);
  first->state = QStringLiteral("1 h, posunuto");
  const QPoint position = first->pos();
  const QPointer<TrendView> gone(first);
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(host_.Window(TrendKind::kBranch3), nullptr);

  host_.Open(TrendKind::kBranch3);
  auto* second = static_cast<KeepingView*>(host_.Window(TrendKind::kBranch3));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(made_, 2);
  EXPECT_EQ(second->restored, QVariant(QStringLiteral("1 h, posunuto")));
  EXPECT_EQ(second->pos(), position);
  EXPECT_EQ(second->size(), QSize(333, 222));
  // Another kind knows nothing of it.
  host_.Open(TrendKind::kBranch1);
  EXPECT_FALSE(static_cast<KeepingView*>(host_.Window(TrendKind::kBranch1))->restored.isValid());
}

}  // namespace
}  // namespace jtx
