#pragma once

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "screen/top.h"
#include "support/event_loop.h"
#include "support/recording_errors.h"
#include "support/recording_timers.h"

namespace jtx::testing {

// The main window on recording timers and errors.
class FormFixture : public ::testing::Test {
 protected:
  TForm1& Make(int dpi = 96) {
    form_ = std::make_unique<TForm1>(timers_, errors_, format_, dpi);
    return *form_;
  }
  // Shown restored at its designed bounds and active.
  TForm1& MakeShown() {
    TForm1& form = Make();
    form.setWindowState(Qt::WindowNoState);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    Settle();
    return form;
  }

  RecordingTimers timers_;
  RecordingErrors errors_;
  FormatSettings format_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace jtx::testing
