#include "display/interaction/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;

}  // namespace

TOrthoBounds TViewGeometry::Projection() const {
  const double s = Scale();
  return {-Width * s / 2, Width * s / 2, -Height * s / 2, Height * s / 2};
}

void TViewGeometry::WorldMatrix(double M[16]) const {
  const double c = std::cos(Rotation * kDegree), s = std::sin(Rotation * kDegree);
  const double sx = DrawnSignX(), sy = SignY;
  std::fill(M, M + 16, 0.0);
  M[0] = c * sx;
  M[1] = s * sx;
  M[4] = -s * sy;
  M[5] = c * sy;
  M[10] = 1;
  M[12] = TranslationX;
  M[13] = TranslationY;
  M[15] = 1;
}

TPoint2 TViewGeometry::ScreenToWorld(double X, double Y) const {
  const TOrthoBounds p = Projection();
  // Eye coordinates of the pixel; under the orthographic projection depth plays no part.
  const double ex = p.Left + X * Scale() - TranslationX;
  const double ey = p.Bottom + (Height - Y) * Scale() - TranslationY;
  const double c = std::cos(Rotation * kDegree), s = std::sin(Rotation * kDegree);
  const double rx = c * ex + s * ey, ry = -s * ex + c * ey;
  return {rx / DrawnSignX(), ry / SignY};
}

TPoint2 TViewGeometry::WorldToEye(TPoint2 World) const {
  const double c = std::cos(Rotation * kDegree), s = std::sin(Rotation * kDegree);
  const double x = World.X * DrawnSignX(), y = World.Y * SignY;
  return {c * x - s * y + TranslationX, s * x + c * y + TranslationY};
}

TPoint2 TViewGeometry::WorldToScreen(TPoint2 World) const {
  const TPoint2 e = WorldToEye(World);
  const TOrthoBounds p = Projection();
  return {(e.X - p.Left) / Scale(), Height - (e.Y - p.Bottom) / Scale()};
}

TPoint2 TranslationKeeping(const TViewGeometry& Before, TPoint2 Was, const TViewGeometry& View, TPoint2 Now) {
  // Same zoom and size: equal eye coordinates are the same pixel.
  const TPoint2 was = Before.WorldToEye(Was), now = View.WorldToEye(Now);
  return {View.TranslationX + was.X - now.X, View.TranslationY + was.Y - now.Y};
}

TViewGeometry ShowingWhole(const TViewGeometry& View, const std::vector<TPoint2>& Corners) {
  if (Corners.empty() || View.Width <= 0 || View.Height <= 0) return View;
  // The box in eye coordinates without the pan: turned and mirrored as drawn.
  TViewGeometry still = View;
  still.TranslationX = still.TranslationY = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (std::size_t i = 0; i < Corners.size(); ++i) {
    const TPoint2 e = still.WorldToEye(Corners[i]);
    minX = i ? std::min(minX, e.X) : e.X, maxX = i ? std::max(maxX, e.X) : e.X;
    minY = i ? std::min(minY, e.Y) : e.Y, maxY = i ? std::max(maxY, e.Y) : e.Y;
  }
  TViewGeometry r = View;
  const double fit = std::max((maxX - minX) / View.Width, (maxY - minY) / View.Height) / 20 * 1.05;
  if (std::isfinite(fit) && fit > r.ZoomRatio) r.ZoomRatio = fit;
  r.TranslationX = -(minX + maxX) / 2;
  r.TranslationY = -(minY + maxY) / 2;
  return r;
}

TZoomBoxResult ZoomBox(const TViewGeometry& View, double X1, double Y1, double X2, double Y2, double DefaultZoom,
                       TPoint2 DefaultTranslation) {
  const double minX = std::min(X1, X2), maxX = std::max(X1, X2);
  const double minY = std::min(Y1, Y2), maxY = std::max(Y1, Y2);
  const double w = maxX - minX, h = maxY - minY;
  TZoomBoxResult r{View.ZoomRatio, View.TranslationX, View.TranslationY};
  if (w >= 300 || h >= 300) {
    const TPoint2 a = View.ScreenToWorld(0, 0);
    const TPoint2 b = View.ScreenToWorld(View.Width - 1, View.Height - 1);
    // Mirrored or rotated, the visible extent is taken by its size alone.
    const double spanX = std::abs(b.X - a.X), spanY = std::abs(a.Y - b.Y);
    if (spanX > 0 && spanY > 0) {
      const double factor = std::max(w / spanX, h / spanY);
      r.ZoomRatio = View.ZoomRatio * factor;
    }
    // The box centre goes to the middle of the view: translation = -(rotation x signs) of it.
    const double cx = (minX + maxX) / 2 * View.DrawnSignX(), cy = (minY + maxY) / 2 * View.SignY;
    const double c = std::cos(View.Rotation * kDegree), s = std::sin(View.Rotation * kDegree);
    r.TranslationX = -(c * cx - s * cy);
    r.TranslationY = -(s * cx + c * cy);
  } else {
    r.ZoomRatio = View.ZoomRatio != DefaultZoom ? DefaultZoom : DefaultZoom * 1.25;
    r.TranslationX = DefaultTranslation.X;
    r.TranslationY = DefaultTranslation.Y;
  }
  return r;
}

double GestureAngle(double X1, double Y1, double X2, double Y2, bool Mirrored) {
  if (Mirrored) X1 = -X1, X2 = -X2;
  return (std::atan2(Y2, X2) - std::atan2(Y1, X1)) / kDegree;
}
