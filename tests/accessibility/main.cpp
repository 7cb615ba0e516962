#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "accessibility/form.h"

int main(int argc, char** argv) {
  // Windows are shown and grabbed without any display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // As the program does, before any window is made.
  jtx::InstallFormAccessibility();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
