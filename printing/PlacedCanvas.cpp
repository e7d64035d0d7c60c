#include "printing/PlacedCanvas.h"

#include <algorithm>
#include <cmath>

void TPageRect::Add(TCanvasPoint P) {
  Left = std::min(Left, P.X);
  Right = std::max(Right, P.X);
  Top = std::min(Top, P.Y);
  Bottom = std::max(Bottom, P.Y);
}

namespace {

// Liang-Barsky: the segment cut to the rectangle; false when it misses it.
bool CutSegment(double& x0, double& y0, double& x1, double& y1, const TPageRect& r) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.Left, r.Right - x0, y0 - r.Top, r.Bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = ax, y0 = ay, x1 = bx, y1 = by;
  return true;
}

std::vector<TCanvasPoint> Shifted(const std::vector<TCanvasPoint>& points, int dx, int dy) {
  std::vector<TCanvasPoint> moved(points);
  for (TCanvasPoint& p : moved) p = {p.X + dx, p.Y + dy};
  return moved;
}

}  // namespace

TPageGeometry::TPageGeometry(const TRecordingCanvas& Canvas, int Dx, int Dy) {
  using EOp = TRecordingCanvas::EOp;
  const auto moved = [&](TCanvasPoint p) { return TCanvasPoint{p.X + Dx, p.Y + Dy}; };
  TCanvasPoint at;
  for (const TRecordingCanvas::TCall& c : Canvas.Calls) {
    if (c.Op == EOp::MoveTo) {
      at = moved(c.Points[0]);
      Bounds.Add(at);
    } else if (c.Op == EOp::LineTo) {
      const TCanvasPoint to = moved(c.Points[0]);
      Segments.emplace_back(at, to);
      Bounds.Add(to);
      at = to;
    } else if (c.Op == EOp::Polyline || c.Op == EOp::Polygon) {
      const std::size_t n = c.Points.size();
      for (std::size_t i = 0; i < n; ++i) {
        Bounds.Add(moved(c.Points[i]));
        if (i + 1 < n) Segments.emplace_back(moved(c.Points[i]), moved(c.Points[i + 1]));
      }
      if (c.Op == EOp::Polygon && n > 2) Segments.emplace_back(moved(c.Points[n - 1]), moved(c.Points[0]));
    }
  }
}

bool TPageGeometry::Crosses(const TPageRect& R) const {
  if (!Bounds.Intersects(R)) return false;
  for (const auto& [a, b] : Segments) {
    double x0 = a.X, y0 = a.Y, x1 = b.X, y1 = b.Y;
    if (CutSegment(x0, y0, x1, y1, R)) return true;
  }
  return false;
}

bool TPlacedCanvas::Cut(TCanvasPoint& A, TCanvasPoint& B) const {
  double x0 = A.X + FDx, y0 = A.Y + FDy, x1 = B.X + FDx, y1 = B.Y + FDy;
  if (!Unclipped() && !CutSegment(x0, y0, x1, y1, FClip)) return false;
  A = {int(std::lround(x0)), int(std::lround(y0))};
  B = {int(std::lround(x1)), int(std::lround(y1))};
  return true;
}

void TPlacedCanvas::MoveTo(int X, int Y) {
  FAt = {X, Y};
  if (Unclipped()) FPage.MoveTo(X + FDx, Y + FDy);
}

void TPlacedCanvas::LineTo(int X, int Y) {
  TCanvasPoint a = FAt, b{X, Y};
  FAt = b;
  if (Unclipped()) {
    FPage.LineTo(X + FDx, Y + FDy);
    return;
  }
  if (!Cut(a, b)) return;
  FPage.MoveTo(a.X, a.Y);
  FPage.LineTo(b.X, b.Y);
}

void TPlacedCanvas::Polyline(const std::vector<TCanvasPoint>& Points) {
  if (Unclipped()) {
    FPage.Polyline(Shifted(Points, FDx, FDy));
    return;
  }
  // The runs inside the clip, each its own polyline.
  std::vector<TCanvasPoint> run;
  for (std::size_t i = 0; i + 1 < Points.size(); ++i) {
    TCanvasPoint a = Points[i], b = Points[i + 1];
    if (!Cut(a, b)) {
      if (run.size() > 1) FPage.Polyline(run);
      run.clear();
      continue;
    }
    if (!run.empty() && !(run.back() == a)) {
      if (run.size() > 1) FPage.Polyline(run);
      run.clear();
    }
    if (run.empty()) run.push_back(a);
    run.push_back(b);
  }
  if (run.size() > 1) FPage.Polyline(run);
}

void TPlacedCanvas::Polygon(const std::vector<TCanvasPoint>& Points) {
  if (Unclipped()) {
    FPage.Polygon(Shifted(Points, FDx, FDy));
    return;
  }
  // Sutherland-Hodgman against the clip's four edges.
  std::vector<std::pair<double, double>> poly;
  for (const TCanvasPoint& p : Points) poly.emplace_back(p.X + FDx, p.Y + FDy);
  const auto clipEdge = [&](auto inside, auto cross) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cross(a, b));
      }
    }
    poly.swap(out);
  };
  using P = std::pair<double, double>;
  const auto atX = [](const P& a, const P& b, double x) {
    return P{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)};
  };
  const auto atY = [](const P& a, const P& b, double y) {
    return P{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y};
  };
  const double l = FClip.Left, r = FClip.Right, t = FClip.Top, bo = FClip.Bottom;
  clipEdge([&](const P& p) { return p.first >= l; }, [&](const P& a, const P& b) { return atX(a, b, l); });
  clipEdge([&](const P& p) { return p.first <= r; }, [&](const P& a, const P& b) { return atX(a, b, r); });
  clipEdge([&](const P& p) { return p.second >= t; }, [&](const P& a, const P& b) { return atY(a, b, t); });
  clipEdge([&](const P& p) { return p.second <= bo; }, [&](const P& a, const P& b) { return atY(a, b, bo); });
  if (poly.size() < 3) return;
  std::vector<TCanvasPoint> out;
  for (const auto& [x, y] : poly) out.push_back({int(std::lround(x)), int(std::lround(y))});
  FPage.Polygon(out);
}

TPageFit FitInto(const TPageRect& Drawn, const TPageRect& Room) {
  TPageFit fit;
  if (Drawn.Empty()) return fit;
  const auto shift = [](int low, int high, int from, int to, bool keepHigh) {
    if (high - low > to - from) return keepHigh ? to - high : from - low;
    if (low < from) return from - low;
    return high > to ? to - high : 0;
  };
  fit.Dx = shift(Drawn.Left, Drawn.Right, Room.Left, Room.Right, false);
  fit.Dy = shift(Drawn.Top, Drawn.Bottom, Room.Top, Room.Bottom, true);
  fit.Box = {std::max(Drawn.Left + fit.Dx, Room.Left), std::max(Drawn.Top + fit.Dy, Room.Top),
             std::min(Drawn.Right + fit.Dx, Room.Right), std::min(Drawn.Bottom + fit.Dy, Room.Bottom)};
  return fit;
}
