#pragma once
// The one application and main window of a window benchmark, made on first use as the program
// makes them, and the check that they can be measured at all.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "app/window/Application.h"
#include "tests/app/TempFolder.h"

namespace bench {

// TWindow is made once, after the application; the history journal goes to a state folder of its
// own. Name is the program's name in its argument list.
template <class TWindow>
TWindow& WindowOf(const char* Name) {
  static TempFolder state;
  static std::string name = Name;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* app = [] {
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    auto* a = new QApplication(argc, argv);
    PrepareApplication();
    return a;
  }();
  static TWindow window;
  (void)app;
  return window;
}

// False, the benchmark skipped, without a display or when the window's frames cannot be timed.
// Window makes the window; it is not made without a display.
template <class TGetWindow>
bool Ready(benchmark::State& State, TGetWindow Window) {
  if (!std::getenv("DISPLAY")) {
    State.SkipWithError("no display: run under xvfb-run");
    return false;
  }
  if (!Window().Frames->Connected()) {
    State.SkipWithError("the main view reports no frames");
    return false;
  }
  return true;
}

}  // namespace bench
