#pragma once
// The one bare application and scene of a view benchmark (a view without the main window), made
// on first use; Name is the program's name in its argument list.

#include <QApplication>
#include <string>

namespace bench {

template <class TScene>
TScene& SceneOf(const char* Name) {
  static std::string name = Name;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static QApplication app(argc, argv);
  static TScene scene;
  return scene;
}

}  // namespace bench
