/*
 * Turns Qt's paint, resize and mouse events into world coordinates, gesture steps and paint
 * requests. Mouse events and paints first bring the view's size and guide state up to date, then
 * work on a geometry computed afresh from the current world. A pointer event passes through the
 * gestures, which change the world or the overlay and answer with what has to be repainted or
 * raised as an event. Repaint requests gather until a frame is scheduled; the paint then takes
 * them and runs full or fast, unless the frame already shown still holds.
 */
#include "display/views/OGLComponent.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QMouseEvent>

#include <cmath>

#include "display/interaction/PatientSelector.h"
#include "display/render/GLGuides.h"
#include "display/render/GLTracing.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

constexpr TColor32 kMeasureColor = 0xFFFF0000;
constexpr TColor32 kGuideColor = 0xFF0000FF;

}  // namespace

TQOGLComponent::TQOGLComponent(QWidget* Parent) : TGLFrameWidget(Parent) {
  setMouseTracking(true);
  // DefaultTranslation is virtual, but during this constructor the base version runs, so the own
  // world starts at (0, 0) whatever a derived view returns; an override counts from the first
  // ResetWorld.
  FOwnWorld.Reset(DefaultTranslation());
}

TQOGLComponent::~TQOGLComponent() {
  // The font can only be released in the context it was made in, so that context is made current
  // first. When no context was made there is nothing to release.
  if (!ContextMade()) return;
  makeCurrent();
  FDrawer.ReleaseFont();
}

TColor32 TQOGLComponent::BackgroundColor() const { return PS ? PS->View.BackgroundColor : 0xFFFFFFFF; }

double TQOGLComponent::DefaultZoom() const { return PS ? PS->View.DefaultZoom : 1.0; }

TViewWorld& TQOGLComponent::World() { return PS ? WorldIn(*PS) : FOwnWorld; }

const TViewWorld& TQOGLComponent::World() const { return PS ? WorldIn(*PS) : FOwnWorld; }

TViewGeometry TQOGLComponent::Geometry() const {
  // Mirrored for every face orientation but FOLeft; without a selector the view is never mirrored.
  TViewGeometry g = World().Geometry(PS && PS->FaceOrientation != EFaceOrientation::FOLeft);
  g.Width = width();
  g.Height = height();
  return g;
}

void TQOGLComponent::ResetWorld() {
  // The gestures go first, so a drag in progress does not carry on from the old world. No repaint
  // is asked for here; the caller does that.
  FGestures.Reset();
  World().Reset(DefaultTranslation());
}

void TQOGLComponent::ReadState() {
  TViewWorld& w = World();
  w.Width = width();
  w.Height = height();
  // The view remembers the last count it saw and compares for inequality, so one command that
  // drops the guides clears them once here and leaves other views to notice it for themselves.
  if (PS && PS->View.GuidesDropped != FGuidesDropped) {
    FGuidesDropped = PS->View.GuidesDropped;
    ClearGuideReferences();
  }
}

void TQOGLComponent::resizeEvent(QResizeEvent* Event) {
  TGLFrameWidget::resizeEvent(Event);
  ReadState();
}

void TQOGLComponent::Repaint() {
  FPaints.AskFull();
  ScheduleFrame();
}

void TQOGLComponent::RepaintChanged() {
  FPaints.AskChanged();
  ScheduleFrame();
}

void TQOGLComponent::RepaintStages(const std::vector<IXMLStage>& Stages, std::vector<IXMLDataSet> Sets) {
  for (const IXMLStage& stage : Stages) {
    // Null stages are passed over. Sets is a copy owned by this call, so the stages and their
    // simulations are simply appended to what the caller gave.
    if (!stage) continue;
    Sets.push_back(stage);
    if (PS && PS->Patient)
      for (const IXMLSimulation& s : PS->Patient->SimulationsFromStage(stage)) Sets.push_back(s);
  }
  RepaintDataSets(Sets);
}

void TQOGLComponent::ReleasePatient() {
  MakeCurrentContext();
  Repaint();
}

void TQOGLComponent::RepaintFast() {
  FPaints.AskFast();
  ScheduleFrame();
}

void TQOGLComponent::ClearGuideReferences() {
  ReferenceLine.SetVisible(false);
  ReferencePoint.Visible = false;
  ReferenceGrid.Visible = false;
}

void TQOGLComponent::ZoomIn() {
  World().ZoomIn();
  RepaintFast();
}

void TQOGLComponent::ZoomOut() {
  World().ZoomOut();
  RepaintFast();
}

void TQOGLComponent::CenterAt(double X, double Y) {
  World().CenterAt(X, Y);
  RepaintFast();
}

void TQOGLComponent::Notify(const std::string& Text, ENotification Kind) {
  if (OnNotification) OnNotification(*this, Text, Kind);
}

// --- projection, painting ---------------------------------------------------------------------------

void TQOGLComponent::initializeGL() {
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  SetupProjection();
}

void TQOGLComponent::SetupProjection() {
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  // The geometry is in Qt's logical pixels, the viewport in device pixels. A width of 333 at a
  // ratio of 1.5 gives 499.5, rounded to 500 where a plain cast would lose the last column.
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

TOverlayTransform TQOGLComponent::OverlayPosition() const { return PS ? PS->Overlay.Position : TOverlayTransform{}; }

void TQOGLComponent::ApplyOverlayTransform() {
  ApplyWorldTransform();
  // OpenGL applies the last call to a vertex first: the overlay is shifted, then turned about the
  // world's origin, then taken through the world transform. With a rotation of 90 and a
  // translation of (10, 0), the point (0, 0) goes to (10, 0) and then to (0, 10). Swapping the two
  // calls would leave it at (10, 0).
  const TOverlayTransform o = OverlayPosition();
  glRotated(o.Rotation, 0, 0, 1);
  glTranslated(o.TranslationX, o.TranslationY, 0);
}

// PaintFull, or PaintFast after a fast-repaint request (no glyph lists, RenderFast): clears, sets
// the world transform, renders (a placeholder without a scene), then the guides.
void TQOGLComponent::paintGL() {
  ReadState();
  // Qt may have touched the viewport and matrices since the last paint.
  SetupProjection();
  const bool fast = FPaints.Start();
  if (!fast) FDrawer.BeginPaint();
  // Set before the render, so that a render which draws otherwise can still correct it through
  // SetLastPaintSmoothed.
  FLastPaintSmoothed = !FGestures.InProgress();
  const TColor32 background = BackgroundColor();
  glClearColor(RedComponent(background) / 256.0f, GreenComponent(background) / 256.0f,
               BlueComponent(background) / 256.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyWorldTransform();
  if (fast)
    RenderFast();
  else
    RenderStd();
  // The render may leave a texture bound and the matrix changed. Texturing stays enabled from
  // initializeGL on, so the guides need texture 0 to come out in their plain colours, and the
  // world transform loaded again to lie in the right place.
  glBindTexture(GL_TEXTURE_2D, 0);
  ApplyWorldTransform();
  GLDrawGuides(ReferencePoint, ReferenceLine, ReferenceGrid);
  if (FGestures.Mode() == ETransformationMode::TSZoom) GLDrawZoomBox(FGestures.DragPoint(), FGestures.ZoomCorner());
  if (!fast) FDrawer.EndPaint();
  FMarksDrawn = MarksShown();
}

bool TQOGLComponent::FrameHolds() {
  ReadState();
  // Marks on the screen must be wiped and marks now shown must be drawn; either way the frame
  // cannot stay, whatever the scene says.
  if (FMarksDrawn || MarksShown()) return false;
  const bool full = FPaints.FullAsked();
  if (full) FDrawer.BeginPaint();
  // No paint has started yet, so while this is set RebuildingAllLists answers from the request
  // still waiting. A full request is bracketed by BeginPaint and EndPaint as in paintGL, because
  // its lists are brought up to date during the question.
  FAskingHolds = true;
  const bool holds = SceneHolds(full);
  FAskingHolds = false;
  if (full) FDrawer.EndPaint();
  // The request is dropped only when the frame holds; otherwise it stays for the paint that
  // follows.
  if (holds) FPaints.LeaveOut();
  return holds;
}

void TQOGLComponent::RenderStd() { GLDrawPlaceholder(FDrawer.FontBase()); }

void TQOGLComponent::RenderFast() { GLDrawPlaceholder(FDrawer.FontBase()); }

void TQOGLComponent::EnableLineSmoothing() {
  if (FGestures.InProgress() || FDraft)
    glDisable(GL_LINE_SMOOTH);
  else
    glEnable(GL_LINE_SMOOTH);
}

// --- mouse ------------------------------------------------------------------------------------------

TPoint2 TQOGLComponent::ToWorld(const QMouseEvent& Event) const {
  return Geometry().ScreenToWorld(Event.position().x(), Event.position().y());
}

void TQOGLComponent::mousePressEvent(QMouseEvent* Event) {
  ReadState();
  const TPoint2 p = ToWorld(*Event);
  using enum ETransformationMode;
  switch (const ETransformationMode mode = FGestures.Press(ModeFromShift(Event->button(), Event->modifiers()), p.X, p.Y)) {
    case TSFixer:
    case TSToothFixer:
    case TSGridReferenceFixer:
    case TSInput: Clicked(mode, p.X, p.Y); break;
    case TSMeasure:
      ReferenceLine.SetVisible(true);
      ReferenceLine.Color = kMeasureColor;
      // Both ends start at the press, a line of no length; mouseMoveEvent then moves only the
      // second end.
      ReferenceLine.X1 = ReferenceLine.X2 = p.X;
      ReferenceLine.Y1 = ReferenceLine.Y2 = p.Y;
      break;
    default: break;
  }
}

void TQOGLComponent::mouseMoveEvent(QMouseEvent* Event) {
  // A release that went elsewhere ends the gesture all the same, and the view comes to rest.
  ReadState();
  if (FGestures.Track(Event->buttons() != Qt::NoButton)) RepaintFast();
  const double sx = Event->position().x(), sy = Event->position().y();
  // Checked after the gesture was tracked, so a lost release is noticed even with the pointer
  // outside. In a view 800 wide, 799.5 is still inside and 800 is not.
  if (sx < 0 || sy < 0 || sx >= width() || sy >= height()) return;
  const TPoint2 p = ToWorld(*Event);
  if (!FGestures.Dragging() && PS)
    ShowGuides(p.X, p.Y, (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                             Qt::ShiftModifier);
  // The mode is read before Move, and the centre of rotation is worked out only for a turn of the
  // overlay.
  const bool turning = FGestures.Mode() == ETransformationMode::TSOverlayRotate;
  const TGestureStep step = FGestures.Move(World(), p.X, p.Y, Geometry().Mirrored, PS ? &PS->Overlay.Position : nullptr,
                                           turning && PS ? PS->Overlay.RotationCentre() : std::nullopt);
  if (step.Measured) {
    ReferenceLine.X2 = p.X;
    ReferenceLine.Y2 = p.Y;
    const TPoint2 start = FGestures.DragPoint();
    if (OnMeasureLength)
      OnMeasureLength(*this, start.X, start.Y, p.X, p.Y, std::hypot(p.X - start.X, p.Y - start.Y));
  }
  if (step.OverlayMoved && OnCurrentWorldChange) OnCurrentWorldChange(*this);
  if (step.Repaint) RepaintFast();
}

void TQOGLComponent::mouseReleaseEvent(QMouseEvent* Event) {
  ReadState();
  const TPoint2 p = ToWorld(*Event);
  const TGestureStep step = FGestures.Release(World(), p.X, p.Y, Geometry().Mirrored, DefaultZoom(),
                                              DefaultTranslation(), PS ? &PS->Overlay.Position : nullptr);
  ClearGuideReferences();
  if (step.OverlayMoved && OnCurrentWorldChange) OnCurrentWorldChange(*this);
  if (step.MeasureEnded) Notify("", ENotification::NMessage);
  // The paint the release asks for is the one at rest.
  RepaintFast();
}

// Needs a selector: PS is used unchecked, and mouseMoveEvent calls this only when it is set and
// nothing is being dragged.
void TQOGLComponent::ShowGuides(double X, double Y, bool Shift) {
  const auto stageColor = [this] {
    const IXMLStage stage = PS->CurrentStage();
    return stage ? FDrawer.SettingsColor(EDataSetKind::Stage, stage->StageType()) : 0xFF000000;
  };
  const auto tooth = [&] {
    // The tooth is previewed on its own landmarks; the tracing follows through a full repaint.
    const EPreview preview =
        PS->Sequence.PreviewTooth(X, Y, Shift, FGestures.DragPoint(), PredefinedStructures, ReferenceLine);
    if (preview == EPreview::PNone) return;
    if (preview == EPreview::PGuided) ReferenceLine.Color = stageColor();
    // The pointer becomes the drag point, so the next preview starts from here: after a preview at
    // (10, 5), a move to (12, 5) hands over both positions. Where nothing was previewed the old
    // point stays.
    FGestures.SetDragPoint({X, Y});
    Repaint();
  };
  const auto grid = [&] {
    if (PS->Sequence.PreviewGrid(X, Y, Shift, FGestures.DragPoint(), ReferenceGrid) == EPreview::PNone) return;
    ReferenceGrid.Color = stageColor();
    FGestures.SetDragPoint({X, Y});
    Repaint();
  };
  const auto landmark = [&] {
    const TLandmarkGuides guides = PS->Sequence.LandmarkGuides(X, Y);
    if (guides.Line) {
      ReferenceLine.SetVisible(true);
      ReferenceLine.Color = kGuideColor;
      ReferenceLine.X1 = guides.Line->first.X;
      ReferenceLine.Y1 = guides.Line->first.Y;
      ReferenceLine.X2 = guides.Line->second.X;
      ReferenceLine.Y2 = guides.Line->second.Y;
    }
    if (guides.Point) {
      ReferencePoint.Visible = true;
      ReferencePoint.Color = kGuideColor;
      ReferencePoint.X = guides.Point->X;
      ReferencePoint.Y = guides.Point->Y;
    }
    // These guides are drawn over the scene and change no landmark, so a fast repaint is enough,
    // unlike the full one for the tooth and the grid.
    if (guides.Line || guides.Point) RepaintFast();
  };
  switch (PS->ModeView) {
    case EModeView::MVInput:
      // The tooth is asked first: were both flags set, the grid would not be previewed. A landmark
      // is what remains.
      if (PS->IsTooth)
        tooth();
      else if (PS->IsGridReference)
        grid();
      else
        landmark();
      break;
    case EModeView::MVFixer: landmark(); break;
    case EModeView::MVToothFixer: tooth(); break;
    case EModeView::MVGridReferenceFixer: grid(); break;
    default: break;
  }
}
