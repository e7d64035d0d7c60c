#pragma once
// Which mouse gesture a press starts in each view and the jaw view's levelling. The window-free
// arithmetic of a view (projection, world transform, zoom box), its world and its gestures come
// with it.

#include <Qt>

#include "display/drawing/TracingGeometry.h"
#include "display/interaction/PatientSelector.h"
#include "display/interaction/ViewGestures.h"
#include "display/interaction/ViewTransform.h"
#include "display/interaction/ViewWorld.h"

// The gesture a press starts, by the exact button and modifiers (Shift, Ctrl, Alt, Meta count;
// the keypad flag does not): in the main view also by the selector's mode; the jaw view has one
// table whatever the mode.
ETransformationMode MainViewGesture(EModeView Mode, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
ETransformationMode JawViewGesture(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);

// The jaw view's levelling of one jaw from a lateral analysis: its reference incisor ("uj_isi" or
// "lj_iii") and the direction, in degrees, of the line from it to the reference molar ("uj_csm" or
// "lj_cim"); all 0 unless both are valid.
struct TJawLevelling {
  double X = 0, Y = 0, Angle = 0;
};
TJawLevelling JawLevelling(const IXMLPointData& Lateral, bool Upper);
// Where the jaw view draws a point of that jaw, in world coordinates: the incisor goes 35 mm to the
// left of the middle and Separation above it (upper) or below it (lower), the incisor-molar line
// runs from there to the right.
TPoint2 LevelledJawPoint(const TJawLevelling& Levelling, double Separation, bool Upper, TPoint2 P);
