#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "startup/program_application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The program's own application class, so that its event-failure path runs here too.
  jtx::ProgramApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
