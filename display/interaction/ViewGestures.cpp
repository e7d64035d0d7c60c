/*
 * Turns presses, moves and releases, given in world coordinates, into changes of the world or
 * overlay transform passed in. Press stores the mode and the drag point, Move and Release act by
 * that mode, and Release ends it. Track keeps a separate flag for buttons held, so a gesture whose
 * release got lost can be noticed.
 */
#include "display/interaction/ViewGestures.h"

#include <cmath>

#include "display/interaction/ReferenceOverlay.h"

// Overlay gestures answer false here, although Mode() still reports them.
bool TViewGestures::Dragging() const {
  using enum ETransformationMode;
  return FMode == TSMove || FMode == TSRotate || FMode == TSZoom || FMode == TSMeasure;
}

ETransformationMode TViewGestures::Press(ETransformationMode Mode, double X, double Y) {
  using enum ETransformationMode;
  FMode = Mode;
  // Both corners start at the press, so a zoom box without any move has no size.
  FDrag = FCorner = {X, Y};
  // The caller still gets the pressed mode back; only the stored one is cleared, so later moves do
  // nothing.
  if (Mode == TSFixer || Mode == TSToothFixer || Mode == TSGridReferenceFixer || Mode == TSInput) FMode = TSNone;
  return Mode;
}

bool TViewGestures::Track(bool ButtonsHeld) {
  if (ButtonsHeld) {
    FInProgress = true;
    return false;
  }
  // Clearing the flag makes the end reported once; Release clears it too, so a normal release is
  // not reported here.
  const bool ended = FInProgress;
  FInProgress = false;
  return ended;
}

void TViewGestures::MoveOverlay(TOverlayTransform& Overlay, double X, double Y) {
  Overlay.TranslationX += X - FDrag.X;
  Overlay.TranslationY += Y - FDrag.Y;
  // The next step counts from here; otherwise the distance already covered would be added again.
  FDrag = {X, Y};
}

TGestureStep TViewGestures::Move(TViewWorld& World, double X, double Y, bool Mirrored, TOverlayTransform* Overlay,
                                 std::optional<TPoint2> Centre) {
  using enum ETransformationMode;
  TGestureStep step;
  step.Repaint = true;
  switch (FMode) {
    case TSMeasure: step.Measured = true; break;
    case TSMove:
      World.TranslationX += World.SignX * (Mirrored ? FDrag.X - X : X - FDrag.X);
      World.TranslationY += World.SignY * (Y - FDrag.Y);
      break;
    case TSRotate: World.Rotation += GestureAngle(FDrag.X, FDrag.Y, X, Y, Mirrored); break;
    case TSZoom: FCorner = {X, Y}; break;
    case TSOverlayMove:
      if (!Overlay) break;
      MoveOverlay(*Overlay, X, Y);
      step.OverlayMoved = true;
      break;
    case TSOverlayRotate:
      // Without an overlay the step still asks for a repaint, but reports no overlay move.
      if (!Overlay) break;
      if (Centre) {
        // Turned about the centre: the overlay's translation makes up for the turn about the origin.
        const double cx = Centre->X, cy = Centre->Y;
        double bx, by, ax, ay;
        TOverlayTransform& o = *Overlay;
        // The tracing point now under the centre, taken before the rotation changes; the same
        // inverse afterwards gives the shift that keeps it there. From a zero overlay with centre
        // (100, 0), a turn of 90 gives (100, 0) before and (0, -100) after, so the translation
        // becomes (-100, -100).
        TReferenceOverlay::TransformInv2(bx, by, cx, cy, o.TranslationX, o.TranslationY, o.Rotation);
        o.Rotation += std::atan2(Y - cy, X - cx) * 180 / M_PI - std::atan2(FDrag.Y - cy, FDrag.X - cx) * 180 / M_PI;
        TReferenceOverlay::TransformInv2(ax, ay, cx, cy, o.TranslationX, o.TranslationY, o.Rotation);
        o.TranslationX += ax - bx;
        o.TranslationY += ay - by;
      } else {
        Overlay->Rotation += GestureAngle(FDrag.X, FDrag.Y, X, Y, false);
      }
      FDrag = {X, Y};
      step.OverlayMoved = true;
      break;
    default: step.Repaint = false; break;
  }
  return step;
}

TGestureStep TViewGestures::Release(TViewWorld& World, double X, double Y, bool Mirrored, double DefaultZoom,
                                    TPoint2 DefaultTranslation, TOverlayTransform* Overlay) {
  using enum ETransformationMode;
  FInProgress = false;
  TGestureStep step;
  step.Repaint = true;
  switch (FMode) {
    case TSMove:
      // The last step of a pan counts as in an unmirrored view.
      World.TranslationX += World.SignX * (X - FDrag.X);
      World.TranslationY += World.SignY * (Y - FDrag.Y);
      FDrag = {X, Y};
      break;
    case TSOverlayMove:
      if (!Overlay) break;
      MoveOverlay(*Overlay, X, Y);
      step.OverlayMoved = true;
      break;
    case TSZoom: {
      // Uses the corner of the last move, not the release point, and the world's geometry before
      // the lines below change it.
      const TZoomBoxResult r = ZoomBox(World.Geometry(Mirrored), FDrag.X, FDrag.Y, FCorner.X, FCorner.Y, DefaultZoom, DefaultTranslation);
      World.ZoomRatio = r.ZoomRatio;
      World.TranslationX = r.TranslationX;
      World.TranslationY = r.TranslationY;
      step.ZoomChanged = true;
      break;
    }
    case TSMeasure: step.MeasureEnded = true; break;
    // Turns take no last step on release.
    default: break;
  }
  FMode = TSNone;
  return step;
}
