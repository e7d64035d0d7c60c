#pragma once
// One Qt application and one current OpenGL compatibility context (offscreen) for the whole test
// program; the context is null without a display, so GL tests skip there. The application alone
// (fonts, images, PDF) also comes up without a display, on the offscreen platform.

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The program's QGuiApplication, made on first use.
inline QGuiApplication* TestGuiApplication() {
  static QGuiApplication* app = [] {
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return existing;
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!display || !*display) && (!platform || !*platform)) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "display_tests";
    static char* argv[] = {name, nullptr};
    // A widget application, so the tracing views' tests can make real widgets.
    return static_cast<QGuiApplication*>(new QApplication(argc, argv));
  }();
  return app;
}

class TGLTestContext {
public:
  static TGLTestContext* Get() {
    static TGLTestContext* instance = [] {
      const char* display = std::getenv("DISPLAY");
      const char* platform = std::getenv("QT_QPA_PLATFORM");
      if ((!display || !*display) && (!platform || !*platform)) return static_cast<TGLTestContext*>(nullptr);
      auto* c = new TGLTestContext;
      if (!c->Ok) {
        delete c;
        return static_cast<TGLTestContext*>(nullptr);
      }
      return c;
    }();
    if (instance) instance->Context->makeCurrent(instance->Surface.get());
    return instance;
  }

private:
  TGLTestContext() {
    TestGuiApplication();
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    Surface = std::make_unique<QOffscreenSurface>();
    Surface->setFormat(format);
    Surface->create();
    Context = std::make_unique<QOpenGLContext>();
    Context->setFormat(format);
    Ok = Surface->isValid() && Context->create() && Context->makeCurrent(Surface.get());
  }

  std::unique_ptr<QOffscreenSurface> Surface;
  std::unique_ptr<QOpenGLContext> Context;
  bool Ok = false;
};
