#include "display/views/GLFrameWidget.h"

#include <GL/gl.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QWindow>

#include <algorithm>

// The native window the frames are shown in.
class TGLFrameWidget::TFrameWindow : public QWindow {
public:
  explicit TFrameWindow(TGLFrameWidget& Widget) : FWidget(Widget) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(ViewFormat());
    setFlag(Qt::WindowTransparentForInput);
  }

protected:
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed()) return;
    // Shown again as it was, unless a paint is due; a frame that only the window held is painted again.
    if (FWidget.FFramePainted && !FWidget.FFrameDue && !FWidget.FFrameStale) {
      FWidget.PresentFrame();
      return;
    }
    if (FWidget.FFramePainted && !FWidget.FFrameDue) FWidget.ReplayFrame();
    FWidget.PaintFrame(true);
  }
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::UpdateRequest) return QWindow::event(Event);
    FWidget.FFramePosted = false;
    if (FWidget.FFrameDue) FWidget.PaintDueFrame();
    return true;
  }

private:
  TGLFrameWidget& FWidget;
};

TGLFrameWidget::TGLFrameWidget(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  FWindow = new TFrameWindow(*this);
  FContainer = QWidget::createWindowContainer(FWindow, this);
  FContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
  FContainer->setFocusPolicy(Qt::NoFocus);
  resize(300, 300);
}

TGLFrameWidget::~TGLFrameWidget() {
  if (!FContext) return;
  makeCurrent();
  FFrame.reset();
  doneCurrent();
}

QSurfaceFormat TGLFrameWidget::ViewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(16);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

bool TGLFrameWidget::MakeCurrentContext() {
  makeCurrent();
  return FContext && FFrame;
}

bool TGLFrameWidget::EnsureContextCurrent() {
  if (FContext && FFrame && QOpenGLContext::currentContext() == FContext.get()) return true;
  return MakeCurrentContext();
}

void TGLFrameWidget::makeCurrent() {
  if (!FContext) {
    if (FContextFailed) return;
    FOffscreen = std::make_unique<QOffscreenSurface>();
    FOffscreen->setFormat(ViewFormat());
    FOffscreen->create();
    FContext = std::make_unique<QOpenGLContext>();
    FContext->setFormat(ViewFormat());
    if (!FOffscreen->isValid() || !FContext->create()) {
      FContext.reset();
      FContextFailed = true;
      return;
    }
  }
  QSurface* surface = FWindow->handle() ? static_cast<QSurface*>(FWindow) : FOffscreen.get();
  if (!FContext->makeCurrent(surface)) return;
  const QSize size = (QSizeF(std::max(width(), 1), std::max(height(), 1)) * devicePixelRatioF()).toSize();
  if (!FFrame || FFrame->size() != size) {
    FFrame = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil,
                                                        GL_TEXTURE_2D, GL_RGB8);
    FFramePainted = false;
    FFrameStale = false;
  }
  if (FToWindow)
    FContext->functions()->glBindFramebuffer(GL_FRAMEBUFFER, FContext->defaultFramebufferObject());
  else
    FFrame->bind();
  if (!FInitialized) {
    FInitialized = true;
    initializeGL();
  }
}

void TGLFrameWidget::doneCurrent() {
  if (FContext) FContext->doneCurrent();
}

unsigned TGLFrameWidget::defaultFramebufferObject() const {
  if (FToWindow && FContext) return FContext->defaultFramebufferObject();
  return FFrame ? FFrame->handle() : 0;
}

QImage TGLFrameWidget::grabFramebuffer() {
  // In its window the frame is read from the back buffer just before it goes to the screen, so
  // that the grab is the very frame the screen shows.
  if (FWindow->handle() && FWindow->isExposed()) {
    QImage image;
    PaintFrame(true, &image);
    if (!image.isNull()) return image;
  }
  PaintFrame();
  if (!MakeCurrentContext()) return {};
  return FFrame->toImage();
}

QImage TGLFrameWidget::SettledFrame() {
  QImage frame = grabFramebuffer();
  if (SettleNow()) frame = grabFramebuffer();
  return frame;
}

void TGLFrameWidget::PaintNow() {
  PaintFrame();
  if (MakeCurrentContext()) glFinish();
}

// The window shows the frames: a repaint of the widgets around it needs no paint of this one,
// only one asked for or a first one does. Drawn anywhere but into the window's backing store (a
// grab of the window around it), the frame is painted in there.
void TGLFrameWidget::paintEvent(QPaintEvent*) {
  const QBackingStore* store = window()->backingStore();
  if (!store || redirected(nullptr) != const_cast<QBackingStore*>(store)->paintDevice()) {
    const QImage frame = grabFramebuffer();
    QPainter(this).drawImage(rect(), frame);
    return;
  }
  if (FFrameDue && FFramePainted)
    PaintDueFrame();
  else if (!FFramePainted)
    PaintFrame(true);
}

void TGLFrameWidget::resizeEvent(QResizeEvent*) {
  FContainer->setGeometry(rect());
  if (FFramePainted)
    ReplayFrame();
  else
    ScheduleFrame();
}

void TGLFrameWidget::ScheduleFrame() {
  FFrameDue = true;
  if (!FWindow->handle() || !FWindow->isExposed()) {
    update();
    return;
  }
  // Posted as a widget's update is, not through requestUpdate's timer: a paint run from a timer
  // holds back every other timer that falls due while it runs (a fixer's pause among them) until
  // the event loop's next pass.
  if (FFramePosted) return;
  FFramePosted = true;
  QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void TGLFrameWidget::PaintDueFrame() {
  // A new size makes a new frame object, and the frame shown is lost.
  if (!FPainting && FFramePainted && MakeCurrentContext() && FFramePainted && FrameHolds()) {
    FFrameDue = false;
    return;
  }
  PaintFrame(true);
}

void TGLFrameWidget::PaintFrame(bool ToWindow, QImage* Grab) {
  if (FPainting) return;
  // Painted straight into the window's back buffer a frame is not copied there from the frame
  // object, which then no longer holds it.
  FToWindow = ToWindow && FWindow->handle() && FWindow->isExposed();
  if (!MakeCurrentContext()) {
    FToWindow = false;
    return;
  }
  FPainting = true;
  FFrameDue = false;
  paintGL();
  FPainting = false;
  FFramePainted = true;
  if (!FToWindow) {
    FFrameStale = false;
    PresentFrame();
    return;
  }
  if (Grab) *Grab = ReadBackBuffer();
  FFrameStale = true;
  FContext->swapBuffers(FWindow);
  FToWindow = false;
  FFrame->bind();
  if (OnFrameSwapped) OnFrameSwapped();
}

QImage TGLFrameWidget::ReadBackBuffer() {
  const QSize size = FFrame->size();
  QImage image(size, QImage::Format_RGBX8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  // Rows come bottom first.
  return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

void TGLFrameWidget::PresentFrame() {
  if (!FWindow->handle() || !FWindow->isExposed() || !MakeCurrentContext()) return;
  const QRect all(QPoint(), FFrame->size());
  QOpenGLFramebufferObject::blitFramebuffer(nullptr, all, FFrame.get(), all, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  FContext->swapBuffers(FWindow);
  FFrame->bind();
  if (OnFrameSwapped) OnFrameSwapped();
}
