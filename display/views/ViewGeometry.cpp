/*
 * Maps mouse presses to gestures and places a jaw's points for the jaw view. Both gesture
 * functions first reduce the button and modifiers to an EPress, so they read the keys alike and
 * differ only in the table that follows. For the jaw, JawLevelling derives an origin and an angle
 * from two landmarks, and LevelledJawPoint applies them to a point.
 */
#include "display/views/ViewGeometry.h"

#include "model/MathLib.h"
#include "model/Point.h"
#include "model/PointData.h"

namespace {

enum class EPress { Left, LeftShift, LeftAlt, LeftCtrl, Right, Other };

EPress PressOf(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  const Qt::KeyboardModifiers keys =
      Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // The whole masked set is compared, so Ctrl with Shift matches none of these cases and ends as
  // Other.
  if (Button == Qt::LeftButton) {
    if (keys == Qt::NoModifier) return EPress::Left;
    if (keys == Qt::ShiftModifier) return EPress::LeftShift;
    if (keys == Qt::AltModifier) return EPress::LeftAlt;
    if (keys == Qt::ControlModifier) return EPress::LeftCtrl;
  }
  if (Button == Qt::RightButton && keys == Qt::NoModifier) return EPress::Right;
  return EPress::Other;
}

}  // namespace

ETransformationMode MainViewGesture(EModeView Mode, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  using enum ETransformationMode;
  switch (PressOf(Button, Modifiers)) {
    case EPress::LeftAlt: return TSRotate;
    case EPress::LeftCtrl: return TSMove;
    case EPress::Right: return TSZoom;
    case EPress::Other: return TSNone;
    case EPress::LeftShift:
      switch (Mode) {
        case EModeView::MVReference:
        case EModeView::MVMainReference:
        case EModeView::MVReferenceFixer:
        case EModeView::MVMainReferenceFixer: return TSOverlayMove;
        default: return TSNone;
      }
    case EPress::Left:
      switch (Mode) {
        case EModeView::MVNormal: return TSMeasure;
        case EModeView::MVInput: return TSInput;
        case EModeView::MVReference:
        case EModeView::MVMainReference:
        case EModeView::MVReferenceFixer:
        case EModeView::MVMainReferenceFixer: return TSOverlayRotate;
        case EModeView::MVFixer: return TSFixer;
        case EModeView::MVToothFixer: return TSToothFixer;
        case EModeView::MVGridReferenceFixer: return TSGridReferenceFixer;
        case EModeView::MVGridReference: return TSNone;
      }
  }
  // Reached when a plain left press comes with a mode the inner switch does not list.
  return TSNone;
}

ETransformationMode JawViewGesture(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  using enum ETransformationMode;
  switch (PressOf(Button, Modifiers)) {
    case EPress::Left: return TSMeasure;
    case EPress::LeftAlt: return TSRotate;
    case EPress::LeftCtrl: return TSMove;
    case EPress::Right: return TSZoom;
    default: return TSNone;
  }
}

// Without both landmarks the result is all zeros, and LevelledJawPoint then shifts points without
// turning them.
TJawLevelling JawLevelling(const IXMLPointData& Lateral, bool Upper) {
  if (!Lateral) return {};
  IXMLPoint i = Lateral->GetValidPoint(Upper ? "uj_isi" : "lj_iii");
  IXMLPoint m = Lateral->GetValidPoint(Upper ? "uj_csm" : "lj_cim");
  if (!i || !m) return {};
  return {i->GetX(), i->GetY(), RadToDegrees(LineAngle(i->GetX(), i->GetY(), m->GetX(), m->GetY()))};
}

TPoint2 LevelledJawPoint(const TJawLevelling& L, double Separation, bool Upper, TPoint2 P) {
  double x, y;
  // The incisor is moved to the origin before the turn, so it is the fixed point: for the upper
  // jaw it lands at (-3500, Separation), whatever the angle.
  RotatePoint(P.X - L.X, P.Y - L.Y, 0, 0, -L.Angle, x, y);
  return {x - 3500, y + (Upper ? Separation : -Separation)};
}
