#include "display/render/GLGuides.h"

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <utility>

#include "display/render/GLTracing.h"

namespace {

void Segment(double X1, double Y1, double X2, double Y2) {
  glBegin(GL_LINES);
  glVertex2d(X1, Y1);
  glVertex2d(X2, Y2);
  glEnd();
}

}  // namespace

void GLDrawGuides(const TReferencePoint& Point, const TReferenceLine& Line, const TReferenceGrid& Grid) {
  glLineWidth(1);
  if (Point.Visible) {
    GLSetColor(Point.Color);
    Segment(Point.X - 100, Point.Y, Point.X + 100, Point.Y);
    Segment(Point.X, Point.Y - 100, Point.X, Point.Y + 100);
  }
  const TReferenceLine& l = Line;
  if (l.Visible()) {
    GLSetColor(l.Color);
    Segment(l.X1, l.Y1, l.X2, l.Y2);
    const double len = std::hypot(l.X2 - l.X1, l.Y2 - l.Y1);
    if (len > 0)
      for (int i = 0; i < l.NHatches; ++i) {
        const double ux = (l.X2 - l.X1) / len, uy = (l.Y2 - l.Y1) / len;
        const double px = l.X1 + ux * l.Hatches[i], py = l.Y1 + uy * l.Hatches[i];
        Segment(px + 100 * uy, py - 100 * ux, px - 100 * uy, py + 100 * ux);
      }
  }
  const TReferenceGrid& g = Grid;
  if (g.Visible) {
    GLSetColor(g.Color);
    double x2 = g.X2, y2 = g.Y2;
    if (x2 == g.X1 && y2 == g.Y1) y2 = g.Y1 + 100;
    Segment(g.X1, g.Y1, x2, y2);
    const double len = std::hypot(x2 - g.X1, y2 - g.Y1);
    const double ux = (x2 - g.X1) / len * 1000, uy = (y2 - g.Y1) / len * 1000;
    const double vx = uy, vy = -ux;
    for (const auto& [step, color] : {std::pair{0.2, TColor32(0xFF7F7F7F)}, std::pair{1.0, TColor32(0xFF000000)}}) {
      GLSetColor(color);
      const int n = int(std::lround(g.XL / step));
      for (int i = -n; i <= n; ++i) {
        const double ox = g.X1 + vx * i * step, oy = g.Y1 + vy * i * step;
        Segment(ox, oy, ox + ux * g.YL, oy + uy * g.YL);
      }
      const int m = int(std::lround(g.YL / step));
      for (int j = 0; j <= m; ++j) {
        const double ox = g.X1 + ux * j * step, oy = g.Y1 + uy * j * step;
        Segment(ox - vx * g.XL, oy - vy * g.XL, ox + vx * g.XL, oy + vy * g.XL);
      }
    }
  }
}

void GLDrawZoomBox(TPoint2 A, TPoint2 B) {
  glColor4d(0.5, 0.5, 1, 0.1);
  glRectd(A.X, A.Y, B.X, B.Y);
  glColor4d(0, 0, 1, 0.5);
  glBegin(GL_LINE_LOOP);
  glVertex2d(A.X, A.Y);
  glVertex2d(B.X, A.Y);
  glVertex2d(B.X, B.Y);
  glVertex2d(A.X, B.Y);
  glEnd();
}

void GLDrawPlaceholder(unsigned FontBase) {
  glColor4d(0, 0, 1, 1);
  glBegin(GL_QUADS);
  glVertex2d(-1000, -1000);
  glVertex2d(1000, -1000);
  glVertex2d(1000, 1000);
  glVertex2d(-1000, 1000);
  glEnd();
  glColor4d(1, 0, 1, 1);
  if (!FontBase) return;
  static const std::string text = "Hello!";
  glRasterPos2d(0, 0);
  glListBase(FontBase - 32);
  glCallLists(GLsizei(text.size()), GL_UNSIGNED_BYTE, text.data());
}
