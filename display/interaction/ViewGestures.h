#pragma once
// The mouse gestures of a tracing view without a window: the gesture in progress and its drag
// points, and what panning, turning and the zoom box do to the view's world and the overlay
// gestures to the overlay transform. The view turns each mouse event into world coordinates and
// passes it on; what comes back says what the view does (repaint, tell whoever follows its
// overlay, report the measured length). It draws nothing. Neither the world nor the overlay
// transform is its own: the gestures move the ones they are given (the selector's).
//
// World coordinates are hundredths of a millimetre; angles are degrees, counter-clockwise.

#include <optional>

#include "display/drawing/TracingGeometry.h"
#include "display/interaction/ReferenceOverlay.h"
#include "display/interaction/ViewTransform.h"
#include "display/interaction/ViewWorld.h"

// The mouse gesture in progress in a view.
enum class ETransformationMode {
  TSNone,
  TSMove,
  TSRotate,
  TSZoom,
  TSMeasure,
  TSInput,
  TSFixer,
  TSTooth1,
  TSTooth2,
  TSToothFixer,
  TSGridReferenceFixer,
  TSOverlayMove,
  TSOverlayRotate
};

// What a move or a release asks of the view.
struct TGestureStep {
  // A fast repaint: the world, the overlay, the zoom box or the measuring line moved.
  bool Repaint = false;
  // The overlay transform changed: whoever follows it is told.
  bool OverlayMoved = false;
  // The measuring line now runs from the drag point to the pointer; the release ends it.
  bool Measured = false, MeasureEnded = false;
  // The zoom box set a new zoom ratio.
  bool ZoomChanged = false;
};

class TViewGestures {
public:
  ETransformationMode Mode() const { return FMode; }
  // A button is held and the pointer has moved since the press.
  bool InProgress() const { return FInProgress; }
  // The press, moved along by the pan, the overlay turn and the previews under the pointer.
  TPoint2 DragPoint() const { return FDrag; }
  void SetDragPoint(TPoint2 Point) { FDrag = Point; }
  // The zoom box's other corner.
  TPoint2 ZoomCorner() const { return FCorner; }
  // A gesture that moves the world or draws a measuring line: no previews under the pointer.
  bool Dragging() const;

  // No gesture.
  void Reset() { FMode = ETransformationMode::TSNone; }
  // A press at world (X, Y) with the gesture the view's table chose for its button. The click of
  // the input or of a fixer starts no gesture (the mode goes back to TSNone at once); answers the
  // gesture pressed, for the view to act on such a click.
  ETransformationMode Press(ETransformationMode Mode, double X, double Y);
  // The pointer moved with buttons held or not. True when a gesture ended without its release
  // reaching the view: the view comes to rest.
  bool Track(bool ButtonsHeld);
  // The pointer at world (X, Y), inside the view: a pan or a turn moves World. Mirrored: the view
  // draws world x negated, so a pan and a turn go the other way. An overlay gesture moves Overlay
  // (none: it moves nothing), turning it about Centre, about its drag point's angle from the
  // origin without one.
  TGestureStep Move(TViewWorld& World, double X, double Y, bool Mirrored, TOverlayTransform* Overlay,
                    std::optional<TPoint2> Centre);
  // The release at world (X, Y): a pan takes its last step, an overlay move too, a zoom box
  // zooms World (its size as the view reported it). The gesture ends; the view repaints.
  TGestureStep Release(TViewWorld& World, double X, double Y, bool Mirrored, double DefaultZoom,
                       TPoint2 DefaultTranslation, TOverlayTransform* Overlay);

private:
  void MoveOverlay(TOverlayTransform& Overlay, double X, double Y);

  ETransformationMode FMode = ETransformationMode::TSNone;
  TPoint2 FDrag, FCorner;
  bool FInProgress = false;
};
