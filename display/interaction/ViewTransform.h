#pragma once
// The arithmetic of a tracing view without a window: the orthographic projection (one pixel spans
// 20 x zoom ratio world units, hundredths of a millimetre), the world transform (pan, rotation,
// left-right mirror), window pixels to world coordinates and back, the zoom box, and the angle of
// a rotate gesture.
//
// Window pixels are logical pixels, x to the right and y down from the top-left corner, as mouse
// events give them; a high-resolution screen's device-pixel ratio only changes the viewport.

#include <vector>

#include "display/drawing/TracingGeometry.h"

struct TOrthoBounds {
  double Left = 0, Right = 0, Bottom = 0, Top = 0;
};

struct TViewGeometry {
  int Width = 300, Height = 300;
  double ZoomRatio = 1;
  double TranslationX = 0, TranslationY = 0;
  double Rotation = 0;  // degrees, counter-clockwise
  double SignX = 1, SignY = 1;
  // The face looks right (not FOLeft): world x is drawn negated.
  bool Mirrored = false;

  double Scale() const { return 20 * ZoomRatio; }
  double DrawnSignX() const { return Mirrored ? -SignX : SignX; }
  TOrthoBounds Projection() const;
  // The 4 x 4 column-major world transform: translate, rotate about z, scale by the signs.
  void WorldMatrix(double M[16]) const;
  // ScreenToAbsoluteTransform: window pixel (X, Y) to world coordinates through the inverse of the
  // projection and the world transform (the window's y is Height - Y).
  TPoint2 ScreenToWorld(double X, double Y) const;
  TPoint2 WorldToScreen(TPoint2 World) const;
  // The world point after the world transform, before the projection (eye coordinates).
  TPoint2 WorldToEye(TPoint2 World) const;
};

// The translation with which View (its own rotation, signs and zoom) shows world point Now where
// Before showed world point Was: the view follows a world that moved under the pointer.
TPoint2 TranslationKeeping(const TViewGeometry& Before, TPoint2 Was, const TViewGeometry& View, TPoint2 Now);

// The view centred on the box around Corners (world coordinates) as View draws them, zoomed out
// just enough to show all of them when they do not fit (a twentieth of the view to spare); the
// zoom stays when they fit. View as it is without corners.
TViewGeometry ShowingWhole(const TViewGeometry& View, const std::vector<TPoint2>& Corners);

// The zoom and translation after a zoom box from (X1, Y1) to (X2, Y2), world coordinates. A box
// at least 300 units wide or high is fitted into the view and centred; a smaller one toggles
// between the default zoom and 1.25 times it and goes back to the default translation.
struct TZoomBoxResult {
  double ZoomRatio = 1, TranslationX = 0, TranslationY = 0;
};
TZoomBoxResult ZoomBox(const TViewGeometry& View, double X1, double Y1, double X2, double Y2, double DefaultZoom,
                       TPoint2 DefaultTranslation);

// The angle in degrees from the line origin -> (X1, Y1) to the line origin -> (X2, Y2), both x
// negated in a mirrored view: what a rotate gesture adds to the view's rotation.
double GestureAngle(double X1, double Y1, double X2, double Y2, bool Mirrored);
