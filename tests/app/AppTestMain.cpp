// Runs the application tests inside one QApplication, on the offscreen platform when no
// display is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/Application.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  PrepareApplication();
  return RUN_ALL_TESTS();
}
