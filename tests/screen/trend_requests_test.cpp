#include "screen/trend_requests.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "screen/top.h"
#include "support/event_loop.h"
#include "support/recording_errors.h"
#include "support/recording_timers.h"

namespace jtx {
namespace {

using testing::Settle;

class TrendRequestsTest : public ::testing::Test {
 protected:
  TForm1& Make(bool with_handler = true) {
    form_ = std::make_unique<TForm1>(timers_, errors_, format_, 96);
    if (with_handler) {
      form_->SetTrendRequestHandler([this](TrendRequest r) { requests_.push_back(r); });
    }
    form_->setWindowState(Qt::WindowNoState);
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Settle();
    return *form_;
  }
  // A right click's menu request at a point of the client area; whether it was taken.
  bool RightClick(QWidget& widget, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
  }
  bool Key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
  }
  // The edit menu that pops up on a right click into `edit`, as its entries' texts.
  QStringList MenuOf(TEdit& edit) {
    RightClick(edit, QPoint(3, 3));
    Settle();
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return {};
    menu_ = menu;
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "|" : action->text());
    return texts;
  }

  testing::RecordingTimers timers_;
  testing::RecordingErrors errors_;
  FormatSettings format_;
  std::unique_ptr<TForm1> form_;
  std::vector<TrendRequest> requests_;
  QMenu* menu_ = nullptr;
};

// A right click on a branch's valve gauge, its "stC" label or its radiator asks for the branch;
// on a pump picture (running or stopped) or a pump gauge for the pumps; elsewhere for nothing,
// and the click is left alone.
TEST_F(TrendRequestsTest, ARightClickOnAPlaceAsksForItsTrend) {
  TForm1& form = Make();
  using R = TrendRequest;
  struct Case {
    QPoint at;
    std::optional<TrendRequest> request;
  };
  const Case cases[] = {
      {{300, 180}, R::kBranch1},
      {{420, 180}, R::kBranch2},
      {{540, 180}, R::kBranch3},
      {{394, 252}, R::kBranch1},
      {{514, 252}, R::kBranch2},
      {{634, 252}, R::kBranch3},
      // The radiators, where the hidden readouts lie over them too, and at their corners.
      {{377, 306}, R::kBranch1},
      {{498, 306}, R::kBranch2},
      {{619, 306}, R::kBranch3},
      {{341, 270}, R::kBranch1},
      {{412, 341}, R::kBranch1},
      {{654, 341}, R::kBranch3},
      {{100, 196}, R::kPumps},
      {{156, 196}, R::kPumps},
      {{212, 196}, R::kPumps},
      {{125, 196}, R::kPumps},
      {{180, 196}, R::kPumps},
      {{236, 196}, R::kPumps},
      {{340, 269}, std::nullopt},
      {{413, 306}, std::nullopt},
      {{70, 356}, std::nullopt},
      {{400, 110}, std::nullopt},
      {{30, 260}, std::nullopt},
      {{680, 480}, std::nullopt},
      {{100, 263}, std::nullopt},
      {{261, 266}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at.x()) + "," + ::testing::PrintToString(c.at.y()));
    requests_.clear();
    const bool taken = RightClick(*form.ClientArea(), c.at);
    EXPECT_EQ(taken, c.request.has_value());
    if (c.request) {
      EXPECT_EQ(requests_, std::vector<TrendRequest>{*c.request});
    } else {
      EXPECT_TRUE(requests_.empty());
    }
  }
  // With pump 1 running its running picture shows, and asks the same.
  form.Find<TImage>("Image5")->SetVisible(false);
  requests_.clear();
  EXPECT_TRUE(RightClick(*form.ClientArea(), {100, 196}));
  EXPECT_EQ(requests_, std::vector<TrendRequest>{R::kPumps});
}

// F2 in a target edit or in the flow box asks for its trend and types nothing; other keys, and
// F2 with a modifier, go to the edit as before.
TEST_F(TrendRequestsTest, F2InAnEditAsksForItsTrend) {
  TForm1& form = Make();
  auto* edit2 = form.Find<TMaskEdit>("MaskEdit2");
  EXPECT_TRUE(Key(*edit2, Qt::Key_F2));
  EXPECT_TRUE(Key(*form.Find<TEdit>("Edit4"), Qt::Key_F2));
  EXPECT_TRUE(Key(*form.Find<TMaskEdit>("MaskEdit3"), Qt::Key_F2));
  EXPECT_EQ(requests_, (std::vector<TrendRequest>{TrendRequest::kBranch2, TrendRequest::kPumps,
                                                  TrendRequest::kBranch3}));
  requests_.clear();
  Key(*edit2, Qt::Key_F2, Qt::ShiftModifier);
  QTest::keyClick(edit2, Qt::Key_End);
  QTest::keyClicks(edit2, "5");
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(edit2->Value().Text(), "205");
}

// The edits keep their own menu, entries and order alike, and gain one entry at its end, which
// asks for the trend.
TEST_F(TrendRequestsTest, TheEditMenuGainsOneEntry) {
  TForm1& form = Make();
  auto* edit = form.Find<TMaskEdit>("MaskEdit1");
  std::unique_ptr<QMenu> standard(edit->createStandardContextMenu());
  QStringList expected;
  for (QAction* action : standard->actions()) {
    expected << (action->isSeparator() ? "|" : action->text());
  }
  expected << "|" << QString::fromUtf8(TrendRequests::kMenuEntry);
  EXPECT_EQ(MenuOf(*edit), expected);
  ASSERT_NE(menu_, nullptr);
  menu_->actions().back()->trigger();
  menu_->close();
  EXPECT_EQ(requests_, std::vector<TrendRequest>{TrendRequest::kBranch1});

  requests_.clear();
  const QStringList flow = MenuOf(*form.Find<TEdit>("Edit4"));
  ASSERT_NE(menu_, nullptr);
  EXPECT_EQ(flow.back(), QString::fromUtf8(TrendRequests::kMenuEntry));
  menu_->actions().back()->trigger();
  menu_->close();
  EXPECT_EQ(requests_, std::vector<TrendRequest>{TrendRequest::kPumps});
}

// Without a handler the screen offers no trend: no entry, nothing taken.
TEST_F(TrendRequestsTest, WithoutAHandlerNothingChanges) {
  TForm1& form = Make(false);
  EXPECT_EQ(form.TrendGestures(), nullptr);
  EXPECT_FALSE(RightClick(*form.ClientArea(), {300, 180}));
  EXPECT_FALSE(Key(*form.Find<TMaskEdit>("MaskEdit2"), Qt::Key_F2));
  const QStringList menu = MenuOf(*form.Find<TMaskEdit>("MaskEdit1"));
  ASSERT_FALSE(menu.isEmpty());
  EXPECT_NE(menu.back(), QString::fromUtf8(TrendRequests::kMenuEntry));
  if (menu_ != nullptr) menu_->close();
}

}  // namespace
}  // namespace jtx
