// Runs the application tests inside one QApplication, on the offscreen platform when no
// display is given, with the user's home and state folders in temporary folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/app/TempFolder.h"
#include "app/window/Application.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The history journal goes to the state folder: never the real one of whoever runs the tests.
  TempFolder state;
  setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  // A start makes the data folders of the shipped settings below the home folder.
  TempFolder home;
  setenv("HOME", home.Path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Never deleted: deleting it unloads Qt's plugins (the OpenGL integration among them), and what
  // they keep for the process would be reported as leaks of unloaded code nobody can name.
  new QApplication(argc, argv);
  PrepareApplication();
  return RUN_ALL_TESTS();
}

// The session bus and font configuration libraries keep buffers for the life of the process; Qt
// opens them. Not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig\n"; }
