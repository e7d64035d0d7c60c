#pragma once
// The OpenGL control on which tracings and pictures are drawn: an orthographic projection scaled
// by the zoom ratio, the world transform (pan, rotation, mirror), the overlay transform that lays
// the current tracing over another, the guides drawn on top, and the mouse gestures. It draws
// nothing of the patient itself: the main and jaw views record their tracings into display lists
// through the per-data-set drawer and replay them. Where it looks and the overlay are the
// selector's: it reads them there at every paint, and reports only its size.
//
// It translates: a mouse event becomes world coordinates and goes to the gestures (which move the
// selector's world and overlay) or to the patient selector (which decides what a click or a pointer
// over the tracing does to the landmarks); what comes back is painted or raised as an event. The
// frames are shown as a TGLFrameWidget shows them.

#include <functional>
#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "display/drawing/DrawingSettings.h"
#include "display/drawing/ReferenceLine.h"
#include "display/interaction/ViewGestures.h"
#include "display/interaction/ViewNotification.h"
#include "display/views/DataSetDrawer.h"
#include "display/views/GLFrameWidget.h"
#include "display/views/PaintRequests.h"
#include "display/views/ViewGeometry.h"
#include "model/XMLForward.h"

class TPatientSelector;
class TQOGLComponent;
class TRegimenSource;

// The events of the tracing views.
using TOnMeasureLengthEvent =
    std::function<void(TQOGLComponent& Sender, double X1, double Y1, double X2, double Y2, double Length)>;
// The overlay position moved by the view's overlay gestures (the selector's, which every view reads).
using TOnCurrentWorldChange = std::function<void(TQOGLComponent& Sender)>;
using TOnNotificationEvent =
    std::function<void(TQOGLComponent& Sender, const std::string& Text, ENotification Notification)>;

class TQOGLComponent : public TGLFrameWidget {
public:
  explicit TQOGLComponent(QWidget* Parent = nullptr);
  ~TQOGLComponent() override;

  // The selector's (white without one): every paint clears to it.
  TColor32 BackgroundColor() const;
  // Where the view looks: the selector's world of this view (TViewWorlds), which the commands and
  // the view's gestures change; a view without a selector keeps a world of its own. The view
  // reports its size there.
  TViewWorld& World();
  const TViewWorld& World() const;
  // World units per pixel.
  double ScaleX() const { return World().ZoomRatio * 20; }
  // The overlay transform (translation in world units, rotation in degrees): the selector's
  // overlay position; none without a selector.
  TOverlayTransform OverlayPosition() const;
  // The gesture in progress and its drag points.
  const TViewGestures& Gestures() const { return FGestures; }
  // Where the view looks when reset.
  virtual TPoint2 DefaultTranslation() const { return {0, 0}; }
  // The view's geometry as it stands (its size, its world, the mirror by the selector).
  TViewGeometry Geometry() const;
  // The view reports its size to its world and hides its guides when a command dropped them since
  // it last looked: done before every paint and mouse event, and by whoever gives it a selector.
  void ReadState();

  // No gesture; the world unturned and at the default translation.
  void ResetWorld();
  // A full repaint rebuilds the display lists (after data changes); a fast one replays them. A
  // full repaint asked for and not yet done is never turned into a fast one.
  void Repaint();
  void RepaintFast();
  // An edit changed these data sets only: the next paint records their lists anew and calls the
  // others' as recorded (RepaintChanged). Repaint rebuilds every list, as after any other change.
  virtual void RepaintDataSets(const std::vector<IXMLDataSet>& Sets) = 0;
  // The stages and the simulations that start from each, what a change of a stage's landmarks
  // reaches, and Sets besides, as RepaintDataSets.
  void RepaintStages(const std::vector<IXMLStage>& Stages, std::vector<IXMLDataSet> Sets = {});
  void RepaintStage(const IXMLStage& Stage) { RepaintStages({Stage}); }
  // The patient is about to be freed: what the view drew from it (display lists, cached layers,
  // references to its nodes) goes now, in the view's context, and the next paint is a full one.
  // Leaves the view's context current.
  virtual void ReleasePatient();
  void ClearGuideReferences();
  // The world zoomed or moved (TViewWorld), repainted fast.
  void ZoomIn();
  void ZoomOut();
  void CenterAt(double X, double Y);
  void Notify(const std::string& Text, ENotification Kind);
  // How many full and fast paints ran, for tests and benchmarks.
  int FullPaints() const { return FPaints.FullPaints(); }
  int FastPaints() const { return FPaints.FastPaints(); }
  // How many paints asked for were left out: they would have drawn the frame on the screen again.
  int LeftOutPaints() const { return FPaints.LeftOut(); }
  // The last paint drew the tracings with smoothed lines: the paints at rest do; the paints of a
  // gesture in progress and the main view's previews of a zoom step do not.
  bool LastPaintSmoothed() const { return FLastPaintSmoothed; }

  TOnNotificationEvent OnNotification;
  TOnCurrentWorldChange OnCurrentWorldChange;
  TOnMeasureLengthEvent OnMeasureLength;
  // The zoom a zoom box returns to: the selector's (1 without one).
  double DefaultZoom() const;
  TDrawingSettings* DS = nullptr;                    // not owned
  IXMLPredefinedStructures PredefinedStructures;
  IXMLEnvironment Environment;
  const TRegimenSource* Regimens = nullptr;          // not owned
  TReferenceLine ReferenceLine;
  TReferenceGrid ReferenceGrid;
  TReferencePoint ReferencePoint;
  TPatientSelector* PS = nullptr;                    // not owned

protected:
  // This view's world in the selector.
  virtual TViewWorld& WorldIn(TPatientSelector& Selector) const = 0;
  virtual ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) = 0;
  // The full and the fast render of the scene under the world transform: a full one records the
  // lists first. Without them a placeholder is drawn.
  virtual void RenderStd();
  virtual void RenderFast();
  // A click whose gesture the view's table chose starts no gesture (the input, the fixers): the
  // view acts on it at world (X, Y).
  virtual void Clicked(ETransformationMode, double, double) {}
  // A full repaint that rebuilds only the display lists the view was told are out of date; one
  // asked for by Repaint before the paint runs still rebuilds them all.
  void RepaintChanged();
  // The full paint under way rebuilds every list: asked for by Repaint, or by Qt (a first show, an
  // expose, a grab), not by RepaintChanged alone. While SceneHolds is asked, of the paint asked for.
  bool RebuildingAllLists() const { return FAskingHolds ? !FPaints.ChangedOnlyAsked() : FPaints.RebuildingAll(); }
  // The full paint under way was asked for by Repaint or RepaintChanged, not by Qt alone.
  bool FullPaintAskedFor() const { return FPaints.AskedFor(); }
  void SetLastPaintSmoothed(bool Value) { FLastPaintSmoothed = Value; }
  TDataSetDrawer& Drawer() { return FDrawer; }

  void initializeGL() override;
  void paintGL() override;
  void ReplayFrame() override { RepaintFast(); }
  bool FrameHolds() override;
  // The paint asked for (a full one when Full, whose lists are brought up to date here) would
  // draw the scene the last paint drew; the guides and gestures are the component's to check.
  virtual bool SceneHolds(bool /*Full*/) { return false; }
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

  void SetupProjection();
  void ApplyWorldTransform();
  void ApplyOverlayTransform();
  // Line smoothing on for the tracings, except while a gesture is in progress or a draft is drawn:
  // the software rasteriser draws smoothed lines several times slower than plain ones, too slow to
  // follow the mouse. The release, or the pause after the draft, paints once more smoothed.
  void EnableLineSmoothing();
  void SetDraft(bool Value) { FDraft = Value; }

private:
  TPoint2 ToWorld(const QMouseEvent& Event) const;
  // The guides of the landmark, the tooth or the grid being placed follow the pointer at (X, Y).
  void ShowGuides(double X, double Y, bool Shift);

  TViewGestures FGestures;
  TViewWorld FOwnWorld;
  unsigned FGuidesDropped = 0;
  TPaintRequests FPaints;
  TDataSetDrawer FDrawer{*this};
  bool FDraft = false;
  bool FLastPaintSmoothed = false;
  // The last paint drew guides or a gesture's marks over the scene.
  bool FMarksDrawn = false;
  // SceneHolds is being asked.
  bool FAskingHolds = false;
  // Guides or a gesture's marks are drawn over the scene now.
  bool MarksShown() const {
    return FGestures.InProgress() || ReferencePoint.Visible || ReferenceLine.Visible() || ReferenceGrid.Visible;
  }
};
