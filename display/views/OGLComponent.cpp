#include "display/views/OGLComponent.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>

#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

constexpr TColor32 kMeasureColor = 0xFFFF0000;
constexpr TColor32 kGuideColor = 0xFF0000FF;

TColor32 WithAlpha(TColor32 Color, std::uint8_t Alpha) { return (Color & 0x00FFFFFF) | (TColor32(Alpha) << 24); }

void Line(double X1, double Y1, double X2, double Y2) {
  glBegin(GL_LINES);
  glVertex2d(X1, Y1);
  glVertex2d(X2, Y2);
  glEnd();
}

}  // namespace

// The native window the frames are shown in.
class TQOGLComponent::TViewWindow : public QWindow {
public:
  explicit TViewWindow(TQOGLComponent& View) : FView(View) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(ViewFormat());
    setFlag(Qt::WindowTransparentForInput);
  }

protected:
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed()) return;
    // Shown again as it was, unless a paint is due; a frame that only the window held is painted again.
    if (FView.FFramePainted && !FView.FFrameDue && !FView.FFrameStale) {
      FView.PresentFrame();
      return;
    }
    if (FView.FFramePainted && !FView.FFrameDue) FView.RepaintFast();
    FView.PaintFrame(true);
  }
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::UpdateRequest) return QWindow::event(Event);
    FView.FFramePosted = false;
    if (FView.FFrameDue) FView.PaintFrame(true);
    return true;
  }

private:
  TQOGLComponent& FView;
};

TQOGLComponent::TQOGLComponent(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  FWindow = new TViewWindow(*this);
  FContainer = QWidget::createWindowContainer(FWindow, this);
  FContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
  FContainer->setFocusPolicy(Qt::NoFocus);
  resize(300, 300);
  setMouseTracking(true);
  FView.Width = 300;
  FView.Height = 300;
  ResetWorld();
}

TQOGLComponent::~TQOGLComponent() {
  if (!FContext) return;
  makeCurrent();
  FFont.reset();
  FFrame.reset();
  doneCurrent();
}

QSurfaceFormat TQOGLComponent::ViewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(16);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

bool TQOGLComponent::MakeCurrentContext() {
  makeCurrent();
  return FContext && FFrame;
}

void TQOGLComponent::makeCurrent() {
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

void TQOGLComponent::doneCurrent() {
  if (FContext) FContext->doneCurrent();
}

unsigned TQOGLComponent::defaultFramebufferObject() const {
  if (FToWindow && FContext) return FContext->defaultFramebufferObject();
  return FFrame ? FFrame->handle() : 0;
}

QImage TQOGLComponent::grabFramebuffer() {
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

QImage TQOGLComponent::SettledFrame() {
  QImage frame = grabFramebuffer();
  if (SettleNow()) frame = grabFramebuffer();
  return frame;
}

// The window shows the view's frames: a repaint of the widgets around it needs no paint of the
// view, only one asked for or a first one does. Drawn anywhere but into the window's backing store
// (a grab of the window around the view), the frame is painted in there.
void TQOGLComponent::paintEvent(QPaintEvent*) {
  const QBackingStore* store = window()->backingStore();
  if (!store || redirected(nullptr) != const_cast<QBackingStore*>(store)->paintDevice()) {
    const QImage frame = grabFramebuffer();
    QPainter(this).drawImage(rect(), frame);
    return;
  }
  if (FFrameDue || !FFramePainted) PaintFrame(true);
}

void TQOGLComponent::resizeEvent(QResizeEvent*) {
  FContainer->setGeometry(rect());
  // The lists hold no size: they are replayed into the new one.
  if (FFramePainted)
    RepaintFast();
  else
    ScheduleFrame();
}

void TQOGLComponent::ScheduleFrame() {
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

void TQOGLComponent::PaintFrame(bool ToWindow, QImage* Grab) {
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

QImage TQOGLComponent::ReadBackBuffer() {
  const QSize size = FFrame->size();
  QImage image(size, QImage::Format_RGBX8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  // Rows come bottom first.
  return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

void TQOGLComponent::PresentFrame() {
  if (!FWindow->handle() || !FWindow->isExposed() || !MakeCurrentContext()) return;
  const QRect all(QPoint(), FFrame->size());
  QOpenGLFramebufferObject::blitFramebuffer(nullptr, all, FFrame.get(), all, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  FContext->swapBuffers(FWindow);
  FFrame->bind();
  if (OnFrameSwapped) OnFrameSwapped();
}

void TQOGLComponent::SetBackgroundColor(TColor32 Color) {
  FBackgroundColor = Color;
  if (MakeCurrentContext())
    glClearColor(RedComponent(Color) / 256.0f, GreenComponent(Color) / 256.0f, BlueComponent(Color) / 256.0f, 1);
}

void TQOGLComponent::SetMasterAlpha(int Value) {
  FMasterAlpha = Value;
  RepaintFast();
}

void TQOGLComponent::SetZoomRatio(double Value) {
  FView.ZoomRatio = Value;
  if (MakeCurrentContext()) SetupProjection();
}

TViewGeometry TQOGLComponent::Geometry() const {
  TViewGeometry g = FView;
  g.Width = width();
  g.Height = height();
  g.Mirrored = PS && PS->FaceOrientation != EFaceOrientation::FOLeft;
  return g;
}

void TQOGLComponent::ResetWorld() {
  FView.Rotation = 0;
  const TPoint2 t = DefaultTranslation();
  FView.TranslationX = t.X;
  FView.TranslationY = t.Y;
  FCurrentRotation = FCurrentTranslationX = FCurrentTranslationY = 0;
  FTransformationMode = ETransformationMode::TSNone;
}

void TQOGLComponent::ScreenToAbsoluteTransform(double& ResX, double& ResY, double X, double Y) const {
  const TPoint2 w = Geometry().ScreenToWorld(X, Y);
  ResX = w.X;
  ResY = w.Y;
}

void TQOGLComponent::Repaint() {
  FFullPending = true;
  FChangedOnly = false;
  FFastRepaint = false;
  ScheduleFrame();
}

void TQOGLComponent::RepaintChanged() {
  if (!FFullPending) FChangedOnly = true;
  FFullPending = true;
  FFastRepaint = false;
  ScheduleFrame();
}

void TQOGLComponent::ReleasePatient() {
  MakeCurrentContext();
  Repaint();
}

void TQOGLComponent::RepaintFast() {
  if (!FFullPending) FFastRepaint = true;
  ScheduleFrame();
}

void TQOGLComponent::ClearGuideReferences() {
  ReferenceLine.SetVisible(false);
  ReferencePoint.Visible = false;
  ReferenceGrid.Visible = false;
}

void TQOGLComponent::ZoomIn() {
  SetZoomRatio(FView.ZoomRatio / 1.25);
  RepaintFast();
}

void TQOGLComponent::ZoomOut() {
  SetZoomRatio(FView.ZoomRatio * 1.25);
  RepaintFast();
}

void TQOGLComponent::CenterAt(double X, double Y) {
  FView.TranslationX = -X;
  FView.TranslationY = -Y;
  RepaintFast();
}

void TQOGLComponent::Notify(const std::string& Text, ENotification Kind) {
  if (OnNotification) OnNotification(*this, Text, Kind);
}

std::string TQOGLComponent::PointPrefix() const {
  return PS && PS->ImageView == EImageView::IVPhoto ? "photo." : "";
}

void TQOGLComponent::DrawText(const std::string& Text, double X, double Y) {
  if (!FontBase || Text.empty()) return;
  glRasterPos2d(X, Y);
  glListBase(FontBase - 32);
  glCallLists(GLsizei(Text.size()), GL_UNSIGNED_BYTE, Text.data());
}

// --- context, projection, painting ------------------------------------------------------------

void TQOGLComponent::initializeGL() {
  SetBackgroundColor(FBackgroundColor);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  SetupProjection();
}

void TQOGLComponent::SetupProjection() {
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  glViewport(0, 0, GLsizei(std::lround(g.Width * ratio)), GLsizei(std::lround(g.Height * ratio)));
  const TOrthoBounds p = g.Projection();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(p.Left, p.Right, p.Bottom, p.Top, -100, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void TQOGLComponent::ApplyWorldTransform() {
  double m[16];
  Geometry().WorldMatrix(m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m);
}

void TQOGLComponent::ApplyOverlayTransform() {
  ApplyWorldTransform();
  glRotated(FCurrentRotation, 0, 0, 1);
  glTranslated(FCurrentTranslationX, FCurrentTranslationY, 0);
}

void TQOGLComponent::paintGL() {
  // Qt may have touched the viewport and matrices since the last paint.
  SetupProjection();
  const bool fast = FFastRepaint && !FFullPending;
  FRebuildAll = !(FFullPending && FChangedOnly);
  FAskedFor = FFullPending;
  FFastRepaint = FFullPending = FChangedOnly = false;
  if (fast)
    PaintFast();
  else
    PaintFull();
}

void TQOGLComponent::PaintNow() {
  PaintFrame();
  if (MakeCurrentContext()) glFinish();
}

void TQOGLComponent::PaintFull() {
  ++FFullPaints;
  if (!FFont) {
    FFont = std::make_unique<TGLLabelFont>();
    FontBase = FFont->Create() ? FFont->Base() : 0;
  }
  // Within one full paint a data set's outline and fill lists share one rebuild of its points.
  FRebuilt.clear();
  FRebuiltValid = true;
  PaintScene(OnRender);
  FRebuiltValid = false;
  FRebuilt.clear();
}

void TQOGLComponent::PaintFast() {
  ++FFastPaints;
  PaintScene(OnRenderFast);
}

void TQOGLComponent::EnableLineSmoothing() {
  if (FGesture || FDraft)
    glDisable(GL_LINE_SMOOTH);
  else
    glEnable(GL_LINE_SMOOTH);
}

void TQOGLComponent::PaintScene(const TOnRenderEvent& Render) {
  FLastPaintSmoothed = !FGesture;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyWorldTransform();
  if (Render)
    Render();
  else
    DrawPlaceholderScene();
  DrawGuides();
}

void TQOGLComponent::DrawPlaceholderScene() {
  glColor4d(0, 0, 1, 1);
  glBegin(GL_QUADS);
  glVertex2d(-1000, -1000);
  glVertex2d(1000, -1000);
  glVertex2d(1000, 1000);
  glVertex2d(-1000, 1000);
  glEnd();
  glColor4d(1, 0, 1, 1);
  DrawText("Hello!", 0, 0);
}

void TQOGLComponent::DrawGuides() {
  glBindTexture(GL_TEXTURE_2D, 0);
  ApplyWorldTransform();
  glLineWidth(1);
  if (ReferencePoint.Visible) {
    GLSetColor(ReferencePoint.Color);
    Line(ReferencePoint.X - 100, ReferencePoint.Y, ReferencePoint.X + 100, ReferencePoint.Y);
    Line(ReferencePoint.X, ReferencePoint.Y - 100, ReferencePoint.X, ReferencePoint.Y + 100);
  }
  const TReferenceLine& l = ReferenceLine;
  if (l.Visible()) {
    GLSetColor(l.Color);
    Line(l.X1, l.Y1, l.X2, l.Y2);
    const double len = std::hypot(l.X2 - l.X1, l.Y2 - l.Y1);
    if (len > 0)
      for (int i = 0; i < l.NHatches; ++i) {
        const double ux = (l.X2 - l.X1) / len, uy = (l.Y2 - l.Y1) / len;
        const double px = l.X1 + ux * l.Hatches[i], py = l.Y1 + uy * l.Hatches[i];
        Line(px + 100 * uy, py - 100 * ux, px - 100 * uy, py + 100 * ux);
      }
  }
  const TReferenceGrid& g = ReferenceGrid;
  if (g.Visible) {
    GLSetColor(g.Color);
    double x2 = g.X2, y2 = g.Y2;
    if (x2 == g.X1 && y2 == g.Y1) y2 = g.Y1 + 100;
    Line(g.X1, g.Y1, x2, y2);
    const double len = std::hypot(x2 - g.X1, y2 - g.Y1);
    const double ux = (x2 - g.X1) / len * 1000, uy = (y2 - g.Y1) / len * 1000;
    const double vx = uy, vy = -ux;
    for (const auto& [step, color] : {std::pair{0.2, TColor32(0xFF7F7F7F)}, std::pair{1.0, TColor32(0xFF000000)}}) {
      GLSetColor(color);
      const int n = int(std::lround(g.XL / step));
      for (int i = -n; i <= n; ++i) {
        const double ox = g.X1 + vx * i * step, oy = g.Y1 + vy * i * step;
        Line(ox, oy, ox + ux * g.YL, oy + uy * g.YL);
      }
      const int m = int(std::lround(g.YL / step));
      for (int j = 0; j <= m; ++j) {
        const double ox = g.X1 + ux * j * step, oy = g.Y1 + uy * j * step;
        Line(ox - vx * g.XL, oy - vy * g.XL, ox + vx * g.XL, oy + vy * g.XL);
      }
    }
  }
  if (FTransformationMode == ETransformationMode::TSZoom) {
    glColor4d(0.5, 0.5, 1, 0.1);
    glRectd(FDragX1, FDragY1, FDragX2, FDragY2);
    glColor4d(0, 0, 1, 0.5);
    glBegin(GL_LINE_LOOP);
    glVertex2d(FDragX1, FDragY1);
    glVertex2d(FDragX2, FDragY1);
    glVertex2d(FDragX2, FDragY2);
    glVertex2d(FDragX1, FDragY2);
    glEnd();
  }
}

// --- mouse ------------------------------------------------------------------------------------------

void TQOGLComponent::mousePressEvent(QMouseEvent* Event) {
  FTransformationMode = ModeFromShift(Event->button(), Event->modifiers());
  double x, y;
  ScreenToAbsoluteTransform(x, y, Event->position().x(), Event->position().y());
  FDragX1 = FDragX2 = x;
  FDragY1 = FDragY2 = y;
  using enum ETransformationMode;
  switch (FTransformationMode) {
    case TSFixer:
    case TSToothFixer:
    case TSGridReferenceFixer:
      FTransformationMode = TSNone;
      if (OnFixer) OnFixer(*this, x, y);
      break;
    case TSInput: {
      FTransformationMode = TSNone;
      if (!PS) break;
      PS->Sequence.InsertPoint(x, y);
      if (PS->AnalysisView == EAnalysisView::AVLateral && PS->Patient && PS->Patient->Maindata()) {
        try {
          FView.Rotation = PS->Patient->Maindata()->LateralRotation();
        } catch (const std::exception& e) {
          Notify(e.what(), ENotification::NError);
        }
      }
      double px, py;
      if (AutoFocusLandmark && PS->Sequence.HasPrediction(px, py))
        CenterAt(PS->FaceOrientation == EFaceOrientation::FOLeft ? px : -px, py);
      // The landmark changed the tracing: the lists are rebuilt.
      Repaint();
      break;
    }
    case TSMeasure:
      ReferenceLine.SetVisible(true);
      ReferenceLine.Color = kMeasureColor;
      ReferenceLine.X1 = ReferenceLine.X2 = x;
      ReferenceLine.Y1 = ReferenceLine.Y2 = y;
      break;
    default: break;
  }
}

void TQOGLComponent::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() != Qt::NoButton) {
    FGesture = true;
  } else if (FGesture) {
    // The release went elsewhere: the gesture is over all the same, and the view comes to rest.
    FGesture = false;
    RepaintFast();
  }
  const double sx = Event->position().x(), sy = Event->position().y();
  if (sx < 0 || sy < 0 || sx >= width() || sy >= height()) return;
  double x, y;
  ScreenToAbsoluteTransform(x, y, sx, sy);
  using enum ETransformationMode;
  const ETransformationMode mode = FTransformationMode;
  if (mode != TSMove && mode != TSRotate && mode != TSZoom && mode != TSMeasure && PS) {
    switch (PS->ModeView) {
      case EModeView::MVInput:
        if (PS->IsTooth)
          ShowToothGuides(x, y, Event->modifiers());
        else if (PS->IsGridReference)
          ShowGridGuides(x, y, Event->modifiers());
        else
          ShowLandmarkGuides(x, y);
        break;
      case EModeView::MVFixer: ShowLandmarkGuides(x, y); break;
      case EModeView::MVToothFixer: ShowToothGuides(x, y, Event->modifiers()); break;
      case EModeView::MVGridReferenceFixer: ShowGridGuides(x, y, Event->modifiers()); break;
      default: break;
    }
  }
  const bool left = !PS || PS->FaceOrientation == EFaceOrientation::FOLeft;
  switch (mode) {
    case TSMeasure: {
      ReferenceLine.X2 = x;
      ReferenceLine.Y2 = y;
      if (OnMeasureLength) OnMeasureLength(*this, FDragX1, FDragY1, x, y, std::hypot(x - FDragX1, y - FDragY1));
      RepaintFast();
      break;
    }
    case TSMove:
      FView.TranslationX += FView.SignX * (left ? x - FDragX1 : FDragX1 - x);
      FView.TranslationY += FView.SignY * (y - FDragY1);
      RepaintFast();
      break;
    case TSRotate:
      FView.Rotation += GestureAngle(FDragX1, FDragY1, x, y, !left);
      RepaintFast();
      break;
    case TSZoom:
      FDragX2 = x;
      FDragY2 = y;
      RepaintFast();
      break;
    case TSOverlayMove:
      MoveOverlay(x, y);
      RepaintFast();
      RaiseWorldChange();
      break;
    case TSOverlayRotate:
      RotateOverlay(x, y);
      FDragX1 = x;
      FDragY1 = y;
      RepaintFast();
      break;
    default: break;
  }
}

void TQOGLComponent::mouseReleaseEvent(QMouseEvent* Event) {
  // The paint the release asks for is the one at rest.
  FGesture = false;
  double x, y;
  ScreenToAbsoluteTransform(x, y, Event->position().x(), Event->position().y());
  ClearGuideReferences();
  using enum ETransformationMode;
  switch (FTransformationMode) {
    case TSMove:
      FView.TranslationX += FView.SignX * (x - FDragX1);
      FView.TranslationY += FView.SignY * (y - FDragY1);
      FDragX1 = x;
      FDragY1 = y;
      break;
    case TSOverlayMove:
      MoveOverlay(x, y);
      FTransformationMode = TSNone;
      RaiseWorldChange();
      break;
    case TSZoom: {
      const TZoomBoxResult r =
          ZoomBox(Geometry(), FDragX1, FDragY1, FDragX2, FDragY2, DefaultZoom, DefaultTranslation());
      FView.ZoomRatio = r.ZoomRatio;
      FView.TranslationX = r.TranslationX;
      FView.TranslationY = r.TranslationY;
      if (MakeCurrentContext()) SetupProjection();
      break;
    }
    case TSMeasure: Notify("", ENotification::NMessage); break;
    default: break;
  }
  FTransformationMode = TSNone;
  RepaintFast();
}

void TQOGLComponent::RaiseWorldChange() {
  if (OnCurrentWorldChange) OnCurrentWorldChange(*this, FCurrentTranslationX, FCurrentTranslationY, FCurrentRotation);
}

void TQOGLComponent::MoveOverlay(double X, double Y) {
  FCurrentTranslationX += X - FDragX1;
  FCurrentTranslationY += Y - FDragY1;
  FDragX1 = X;
  FDragY1 = Y;
}

void TQOGLComponent::RotateOverlay(double X, double Y) {
  IXMLPoint c;
  if (PS && PS->ReferenceAnalysis && !PS->RotationCenter.empty()) c = PS->ReferenceAnalysis->GetValidPoint(PS->RotationCenter);
  if (c) {
    const double cx = c->GetX(), cy = c->GetY();
    double bx, by, ax, ay;
    TReferenceOverlay::TransformInv2(bx, by, cx, cy, FCurrentTranslationX, FCurrentTranslationY, FCurrentRotation);
    FCurrentRotation += std::atan2(Y - cy, X - cx) * 180 / M_PI - std::atan2(FDragY1 - cy, FDragX1 - cx) * 180 / M_PI;
    TReferenceOverlay::TransformInv2(ax, ay, cx, cy, FCurrentTranslationX, FCurrentTranslationY, FCurrentRotation);
    FCurrentTranslationX += ax - bx;
    FCurrentTranslationY += ay - by;
  } else {
    FCurrentRotation += GestureAngle(FDragX1, FDragY1, X, Y, false);
  }
  RaiseWorldChange();
}

void TQOGLComponent::ShowLandmarkGuides(double X, double Y) {
  if (!PS || !PS->Point || !PS->CurrentAnalysis) return;
  bool shown = false;
  const std::string ref = PS->Point->Attribute("ReferenceGuidePoint");
  if (IXMLPoint g = ref.empty() ? nullptr : PS->CurrentAnalysis->GetValidPoint(ref)) {
    const double dx = X - g->GetX(), dy = Y - g->GetY(), d = std::hypot(dx, dy);
    if (d > 0) {
      ReferenceLine.SetVisible(true);
      ReferenceLine.Color = kGuideColor;
      ReferenceLine.X1 = X + 1000 * dx / d;
      ReferenceLine.Y1 = Y + 1000 * dy / d;
      ReferenceLine.X2 = g->GetX() - 1000 * dx / d;
      ReferenceLine.Y2 = g->GetY() - 1000 * dy / d;
      shown = true;
    }
  }
  const std::string guide = PS->Point->Attribute("GuidePoint");
  if (IXMLPoint g = guide.empty() ? nullptr : PS->CurrentAnalysis->GetValidPoint(guide)) {
    ReferencePoint.Visible = true;
    ReferencePoint.Color = kGuideColor;
    ReferencePoint.X = g->GetX();
    ReferencePoint.Y = g->GetY();
    shown = true;
  }
  if (shown) RepaintFast();
}

void TQOGLComponent::ShowToothGuides(double X, double Y, Qt::KeyboardModifiers Modifiers) {
  // The tooth is previewed on its own landmarks; the tracing follows through a full repaint.
  if (!PS || !PS->CurrentAnalysis || !PS->PointT1 || !PS->PointT2 || !PS->Group || !PredefinedStructures) return;
  IXMLPredefinedStructure standard = PredefinedStructures->GetStructure(PS->Group->Attribute("Style"));
  IXMLPoint r = standard ? standard->GetReferencePoint(0) : nullptr;
  if (!r) return;
  const double sx = r->GetX() * 2.5, sy = r->GetY() * 2.5;
  IXMLPoint t1 = PS->GetOrAddPoint(PS->PointT1->GetIdentifier());
  IXMLPoint t2 = PS->GetOrAddPoint(PS->PointT2->GetIdentifier());
  if (!t1 || !t2) return;
  if (PS->Point == PS->PointT1) {
    t1->SetXY(X, Y);
    t2->SetXY(X + sx, Y + sy);
  } else {
    if ((Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
      t1->SetXY(t1->GetX() + X - FDragX1, t1->GetY() + Y - FDragY1);
    const double dx = X - t1->GetX(), dy = Y - t1->GetY(), d = std::hypot(dx, dy);
    if (d >= 100) {
      const double len = 2.5 * std::hypot(r->GetX(), r->GetY());
      t2->SetXY(t1->GetX() + dx * len / d, t1->GetY() + dy * len / d);
      ReferenceLine.SetVisible(true);
      ReferenceLine.Color = PS->CurrentStage() ? SettingsColor("Stage.Colors." + PS->CurrentStage()->StageType()) : 0xFF000000;
      ReferenceLine.X1 = t1->GetX();
      ReferenceLine.Y1 = t1->GetY();
      ReferenceLine.X2 = X;
      ReferenceLine.Y2 = Y;
      const double tooth = std::hypot(t2->GetX() - t1->GetX(), t2->GetY() - t1->GetY());
      ReferenceLine.NHatches = PS->StandardTooth ? 0 : 4;
      for (int i = 0; i < 4; ++i) ReferenceLine.Hatches[i] = tooth * (i + 1) / 4;
    } else {
      t2->SetXY(t1->GetX() + sx, t1->GetY() + sy);
    }
  }
  FDragX1 = X;
  FDragY1 = Y;
  Repaint();
}

void TQOGLComponent::ShowGridGuides(double X, double Y, Qt::KeyboardModifiers Modifiers) {
  if (!PS || !PS->CurrentAnalysis || !PS->Group) return;
  IXMLPointSequencePoint first = PS->Group->GetFirst();
  IXMLPointSequencePoint second = first ? PS->Group->GetNext(first) : nullptr;
  if (!second) return;
  IXMLPoint t1 = PS->GetOrAddPoint(first->GetIdentifier());
  IXMLPoint t2 = PS->GetOrAddPoint(second->GetIdentifier());
  if (!t1 || !t2) return;
  if (!ReferenceGrid.Visible) {
    ReferenceGrid.Visible = true;
    FDragX1 = X;
    FDragY1 = Y;
    t1->SetXY(0, 0);
    t2->SetXY(X, Y);
  }
  if ((Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
    t1->SetXY(t1->GetX() + X - FDragX1, t1->GetY() + Y - FDragY1);
    t2->SetXY(t2->GetX() + X - FDragX1, t2->GetY() + Y - FDragY1);
  } else {
    t2->SetXY(X, Y);
  }
  ReferenceGrid.Color = PS->CurrentStage() ? SettingsColor("Stage.Colors." + PS->CurrentStage()->StageType()) : 0xFF000000;
  ReferenceGrid.X1 = t1->GetX();
  ReferenceGrid.Y1 = t1->GetY();
  ReferenceGrid.X2 = t2->GetX();
  ReferenceGrid.Y2 = t2->GetY();
  FDragX1 = X;
  FDragY1 = Y;
  Repaint();
}

// --- per-data-set drawing ------------------------------------------------------------------------

TColor32 TQOGLComponent::SettingsColor(const std::string& Key) const {
  if (!Environment) return 0xFF000000;
  try {
    return Color32FromWindowsColor(Environment->GetColor(Key));
  } catch (const std::exception&) {
    return 0xFF000000;
  }
}

void TQOGLComponent::CompileList(unsigned& Handle, const std::function<void()>& Record) {
  DeleteList(Handle);
  Handle = glGenLists(1);
  if (!Handle) return;
  CountGLLists(1);
  glNewList(Handle, GL_COMPILE);
  Record();
  glEndList();
}

void TQOGLComponent::DeleteList(unsigned& Handle) {
  if (Handle) {
    glDeleteLists(Handle, 1);
    CountGLLists(-1);
  }
  Handle = 0;
}

void TQOGLComponent::DrawData(const IXMLDrawing& Drawing, const IXMLPointData& Analysis,
                              std::vector<std::string>& Conditions, TColor32 Color, bool Faded, bool Fill) {
  if (DS) DS->AddConditions(Conditions);
  Drawing->SetColor(Faded ? WithAlpha(Color, 0x3F) : Color);
  Drawing->SetFillColor(WithAlpha(Color, 0x3F));
  if (Fill)
    GLDrawFill(Drawing, Analysis, Conditions);
  else
    GLDraw(Drawing, Analysis, Conditions, FontBase);
}

namespace {

// Runs one data set's recording; a construction or condition that cannot be computed drops that
// data set from the list and is reported, it never escapes a display list being compiled.
template <class F, class R>
void Guarded(F&& Body, R&& Report) {
  try {
    Body();
  } catch (const std::exception& e) {
    Report(e.what());
  }
}

}  // namespace

void TQOGLComponent::DrawStageOutline(const IXMLStage& Stage, const IXMLDrawing& Drawing, bool Faded,
                                      const IXMLPointData& Analysis) {
  if (!Stage) return;
  DrawDataSet([&] { return Stage->StageType(); }, "Stage.Colors.", [&](std::vector<std::string>& c) {
    PS->Patient->DetermineDrawingConditionsFromStage(Stage, c);
  }, Drawing, Analysis, Faded, false);
}

void TQOGLComponent::DrawStageFill(const IXMLStage& Stage, const IXMLDrawing& Drawing, const IXMLPointData& Analysis) {
  if (!Stage) return;
  DrawDataSet([&] { return Stage->StageType(); }, "Stage.Colors.", [&](std::vector<std::string>& c) {
    PS->Patient->DetermineDrawingConditionsFromStage(Stage, c);
  }, Drawing, Analysis, false, true);
}

void TQOGLComponent::DrawSimulationOutline(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing, bool Faded,
                                           const IXMLPointData& Analysis) {
  if (!Simulation) return;
  DrawDataSet([&] { return Simulation->SimulationType(); }, "Simulation.Colors.", [&](std::vector<std::string>& c) {
    PS->Patient->DetermineDrawingConditionsFromSimulation(Simulation, c);
  }, Drawing, Analysis, Faded, false);
}

void TQOGLComponent::DrawSimulationFill(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing,
                                        const IXMLPointData& Analysis) {
  if (!Simulation) return;
  DrawDataSet([&] { return Simulation->SimulationType(); }, "Simulation.Colors.", [&](std::vector<std::string>& c) {
    PS->Patient->DetermineDrawingConditionsFromSimulation(Simulation, c);
  }, Drawing, Analysis, false, true);
}

void TQOGLComponent::DrawDataSet(const std::function<std::string()>& TypeOf, const char* ColorKey,
                                 const std::function<void(std::vector<std::string>&)>& Conditions,
                                 const IXMLDrawing& Drawing, const IXMLPointData& Analysis, bool Faded, bool Fill) {
  if (!Drawing || !Analysis || !PS || !PS->Patient) return;
  Guarded([&] {
    const std::string Type = TypeOf();
    const TXMLPointData* key = Analysis.get();
    if (!FRebuiltValid || std::find(FRebuilt.begin(), FRebuilt.end(), key) == FRebuilt.end()) {
      Analysis->Update(PredefinedStructures, Type);
      if (FRebuiltValid) FRebuilt.push_back(key);
    }
    std::vector<std::string> c;
    Conditions(c);
    DrawData(Drawing, Analysis, c, SettingsColor(ColorKey + Type), Faded, Fill);
  }, [&](const std::string& t) { Notify(t, ENotification::NError); });
}
