#pragma once
// A widget whose OpenGL frames are shown in a native window of its own over it (a compatibility-
// profile context: OpenGL 1.1 fixed pipeline, display lists, GLU). It paints into a framebuffer
// object of its size, as a QOpenGLWidget does, and each frame is copied to that window and swapped
// there, so the main window around it is not composed again for a frame of its own; where the
// window is on the screen a paint may go straight into its back buffer. The window takes no input:
// the mouse, the keys and the cursor are the widget's.

#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class TGLFrameWidget : public QWidget {
public:
  using TOnFrameEvent = std::function<void()>;

  explicit TGLFrameWidget(QWidget* Parent = nullptr);
  ~TGLFrameWidget() override;

  // The surface format of every frame widget: compatibility profile, double buffered, depth.
  static QSurfaceFormat ViewFormat();

  // The context is made on first use; false where none can be made (no OpenGL display).
  bool MakeCurrentContext();
  // As MakeCurrentContext, but a context already current stays as it is, with whatever
  // framebuffer a paint has bound.
  bool EnsureContextCurrent();
  // As a QOpenGLWidget has them: making the context current with the widget's framebuffer object
  // bound, that object's name, and a paint into it read back.
  void makeCurrent();
  void doneCurrent();
  unsigned defaultFramebufferObject() const;
  QImage grabFramebuffer();
  // The frame at rest: a paint pending is run, and the paint a pause would bring after it (the
  // main view's smoothed tracings) at once; what a saved picture of the widget holds.
  QImage SettledFrame();
  // Runs the pending paint now into the framebuffer object, shows it in the window and waits for
  // OpenGL to finish (for benchmarks).
  void PaintNow();

  // A frame has been swapped onto the screen.
  TOnFrameEvent OnFrameSwapped;

protected:
  // Run with the context current: once before the first paint, then for every frame.
  virtual void initializeGL() {}
  virtual void paintGL() = 0;
  // The frame shown was lost (an expose, a resize): the paint that draws it again is asked for.
  virtual void ReplayFrame() = 0;
  // Asks now for the paint a pause after the last one would bring; false when none is waiting.
  virtual bool SettleNow() { return false; }
  // Asked with the context current before a paint the event loop brings (not an expose's, nor a
  // grab's) while the window shows the last frame painted: true when that paint would draw the
  // same frame again, which then is left out.
  virtual bool FrameHolds() { return false; }
  // A frame is due: painted from the event loop, into the window when it is on the screen.
  void ScheduleFrame();
  // A frame is asked for and not yet painted.
  bool FrameDue() const { return FFrameDue; }
  // A context has been made (the destructors of what lives in it make it current again).
  bool ContextMade() const { return FContext != nullptr; }

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  class TFrameWindow;
  // Paints into the framebuffer object, then shows it in the window where it is on the screen;
  // ToWindow paints straight into the window's back buffer where it is on the screen, and Grab, if
  // given, receives that frame as it goes to the screen.
  void PaintFrame(bool ToWindow = false, QImage* Grab = nullptr);
  // The frame due: left out where it holds, else painted into the window.
  void PaintDueFrame();
  QImage ReadBackBuffer();
  void PresentFrame();

  TFrameWindow* FWindow = nullptr;  // owned by its container, a child widget
  QWidget* FContainer = nullptr;
  // Where the context is current before the window is on the screen.
  std::unique_ptr<QOffscreenSurface> FOffscreen;
  std::unique_ptr<QOpenGLContext> FContext;
  std::unique_ptr<QOpenGLFramebufferObject> FFrame;
  bool FContextFailed = false, FInitialized = false, FPainting = false, FFramePainted = false, FFrameDue = false;
  bool FFramePosted = false;
  // A paint goes into the window's back buffer; the frame object does not hold the frame shown.
  bool FToWindow = false, FFrameStale = false;
};
