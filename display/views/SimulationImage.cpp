#include "display/views/SimulationImage.h"

#include <GL/gl.h>

#include <cmath>
#include <exception>
#include <optional>

#include "display/drawing/DrawingSettings.h"
#include "display/interaction/PatientSelector.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

// The profile columns, chin (1) to forehead (27): row 1 takes Front shifted by the offset (in
// millimetres, in front of the face), row 2 takes Profile, row 3 the skeletal Anchor that holds
// the soft tissue between profile and head.
struct TProfileColumn {
  int Column;
  const char* Front;
  double OffsetX, OffsetY;
  const char* Profile;
  const char* Anchor;
};

constexpr TProfileColumn kProfile[] = {
    {27, "photo.ft", -2, 0, "photo.ft", "sa"},     {26, "photo.sgs", -2, 0, "photo.sgs", "sa"},
    {25, "photo.gs", -2, 0, "photo.gs", "sa"},     {24, "photo.ns", -2, 0, "photo.ns", "sa"},
    {23, "photo.dn", -2, 0, "photo.dn", "pfh1"},   {22, "photo.unt", -2, 0, "photo.unt", "pfh1"},
    {21, "photo.prn", -2, 0, "photo.prn", "pfh1"}, {20, "photo.lnt", -2, 0, "photo.lnt", "pfh1"},
    {19, "photo.nst", -2, 0, "photo.nst", "pfh1"}, {18, "photo.sn", -2, 0, "photo.sn", "pfh1"},
    {17, "photo.sss", -2, 0, "photo.sss", "pfh1"}, {16, "photo.pls", -2, 0, "photo.pls", "pfh1"},
    {15, "photo.ls", -2, 0, "photo.ls", "pfh1"},   {14, "photo.lst", -2, 0, "photo.lst", "pfh1"},
    {13, "photo.sto", -2, 0, "photo.sts", "pfh1"}, {12, "photo.sto", -2, 0, "photo.sti", "pfh2"},
    {11, "photo.lit", -2, 0, "photo.lit", "pfh2"}, {10, "photo.li", -2, 0, "photo.li", "pfh2"},
    {9, "photo.pli", -2, 0, "photo.pli", "pfh2"},  {8, "photo.llt", -2, -2, "photo.llt", "pfh2"},
    {7, "photo.sl", 0, -2, "photo.sl", "pfh2"},    {6, "photo.sms", -2, 0, "photo.sms", "pfh2"},
    {5, "photo.pgs", -1, 0, "photo.pgs", "pfh2"},  {4, "photo.ct", -1, -1, "photo.ct", "pfh2"},
    {3, "photo.pns", -1, -1, "photo.pns", "pfh2"}, {2, "photo.gns", 0, -1, "photo.gns", "pfh2"},
    {1, "photo.sme", -1, -1, "photo.sme", "mlp"},
};

using TGrid = TQoglSimulationImage::TGrid;
using TGridPoint = TQoglSimulationImage::TGridPoint;

TGridPoint At(double X, double Y) { return {float(X), float(Y)}; }

// Both grids' point (Row, Column) := the landmark of its own analysis shifted by the offset, only
// when both analyses hold the landmark.
void Tie(TGrid& In, TGrid& Out, int Row, int Column, const IXMLPointData& Stage, const IXMLPointData& Simulation,
         const char* Id, double OffsetX, double OffsetY) {
  IXMLPoint p = Stage->GetValidPoint(Id), q = Simulation->GetValidPoint(Id);
  if (!p || !q) return;
  In[Row][Column] = At(p->GetX() + OffsetX * 100, p->GetY() + OffsetY * 100);
  Out[Row][Column] = At(q->GetX() + OffsetX * 100, q->GetY() + OffsetY * 100);
}

// The edges that the photo's border gives up to let the face move: row 0 (in front of the face)
// under the chin and the lips, row 4 (behind the head) along most of its length.
void MergeBorder(TGrid& G) {
  G[0][1] = G[0][0];
  for (int c = 5; c <= 8; ++c) G[0][c] = G[0][4];
  for (int c = 25; c <= 27; ++c) G[4][c] = G[4][24];
  for (int c = 14; c <= 23; ++c) G[4][c] = G[4][13];
  for (int c = 2; c <= 12; ++c)
    if (c != 7) G[4][c] = G[4][7];
}

bool Finite(const TWarpVertex& V) {
  return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.U) && std::isfinite(V.V);
}

// Twice the signed area of the quad A, B, C, D (shoelace).
double DoubleArea(const TWarpVertex (&Q)[4]) {
  double a = 0;
  for (int k = 0; k < 4; ++k) {
    const TWarpVertex &p = Q[k], &n = Q[(k + 1) % 4];
    a += p.X * n.Y - n.X * p.Y;
  }
  return a;
}

// A quad with no area draws nothing but can still carry rounding from a collapse.
constexpr double kNoArea = 1e-6;

}  // namespace

void TQoglSimulationImage::SetAnalyses(const IXMLPointData& Stage, const IXMLPointData& Sim, bool Mirror) {
  StageAnalysis = Stage;
  SimulationAnalysis = Sim;
  FMirror = Mirror;
}

bool TQoglSimulationImage::Update() {
  if (!StageAnalysis || !SimulationAnalysis) return false;
  IXMLPoint p1 = StageAnalysis->GetValidPoint("photo.re1"), p2 = StageAnalysis->GetValidPoint("photo.re2"),
            p3 = StageAnalysis->GetValidPoint("photo.re3");
  if (!p1 || !p2 || !p3) return false;
  const double r1x = p1->GetX(), r1y = p1->GetY(), r2x = p2->GetX(), r2y = p2->GetY(), r3x = p3->GetX(),
               r3y = p3->GetY();
  const double sx = (r3x - r1x) / 4, sy = (r3y - r1y) / 4;
  const double tx = (r1x - r2x) / 28, ty = (r1y - r2y) / 28;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      FOutputWorldGrid[r][c] = FInputWorldGrid[r][c] = At(r2x + r * sx + c * tx, r2y + r * sy + c * ty);

  TGrid &in = FInputWorldGrid, &out = FOutputWorldGrid;
  for (const TProfileColumn& p : kProfile) {
    Tie(in, out, 1, p.Column, StageAnalysis, SimulationAnalysis, p.Front, p.OffsetX, p.OffsetY);
    Tie(in, out, 2, p.Column, StageAnalysis, SimulationAnalysis, p.Profile, 0, 0);
    Tie(in, out, 3, p.Column, StageAnalysis, SimulationAnalysis, p.Anchor, 0, 0);
  }
  // Row 0 follows row 1 along the photo's left edge, so the border keeps its straight line.
  for (TGrid* g : {&FInputWorldGrid, &FOutputWorldGrid}) {
    const TGridPoint e1 = (*g)[0][0], e2 = (*g)[0][28];
    for (int c = 1; c <= 27; ++c) {
      double x, y;
      ProjectPointOnLine((*g)[1][c].X, (*g)[1][c].Y, e1.X, e1.Y, e2.X, e2.Y, x, y);
      (*g)[0][c] = At(x, y);
    }
    MergeBorder(*g);
  }

  // Photo coordinates of the input points: across along re1 -> re3, up along re2 -> re1.
  const double alpha = RadToDegrees(LineAngle(r1x, r1y, r3x, r3y));
  const double width = Distance(r1x, r1y, r3x, r3y), height = Distance(r1x, r1y, r2x, r2y);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      double x, y;
      RotatePoint(FInputWorldGrid[r][c].X - r2x, FInputWorldGrid[r][c].Y - r2y, 0, 0, -alpha, x, y);
      const double u = x / width;
      FInputTextureGrid[r][c] = At(FMirror ? 1 - u : u, y / height);
    }
  return true;
}

TWarpVertex TQoglSimulationImage::Corner(int Row, int Column) const {
  const TGridPoint& p = FOutputWorldGrid[Row][Column];
  const TGridPoint& t = FInputTextureGrid[Row][Column];
  return {p.X, p.Y, t.X, t.Y};
}

bool TQoglSimulationImage::Drawable(const TWarpVertex (&Q)[4]) {
  for (const TWarpVertex& v : Q)
    if (!Finite(v)) return false;
  return std::abs(DoubleArea(Q)) > kNoArea;
}

TQoglSimulationImage::ECell TQoglSimulationImage::Classify(int Row, int Column) const {
  const int i = Row, j = Column;
  const TWarpVertex q[4] = {Corner(i + 1, j), Corner(i, j), Corner(i, j + 1), Corner(i + 1, j + 1)};
  if (!Drawable(q)) return ECell::Skipped;
  const TGrid& o = FOutputWorldGrid;
  const TGridPoint &a = o[i + 1][j], &b = o[i][j], &c = o[i][j + 1], &d = o[i + 1][j + 1];
  if ((a == b && c == d) || (b == c && d == a)) return ECell::Skipped;
  if (a == b || b == c || c == d || d == a) {
    const TGrid& w = FInputWorldGrid;
    const TGridPoint &ia = w[i + 1][j], &ib = w[i][j], &ic = w[i][j + 1], &id = w[i + 1][j + 1];
    if (!(ia == ib || ib == ic || ic == id || id == ia)) return ECell::Subdivided;
  }
  return ECell::Single;
}

bool TQoglSimulationImage::Render() {
  if (!PS || !PS->Patient || !PS->Patient->Simulations()) return false;
  Simulation = PS->Patient->Simulations()->Current();
  if (!Simulation) return false;
  IXMLStage stage;
  try {
    const std::optional<int> no = Simulation->Reference1No();
    if (no) stage = PS->Patient->GetStageByNo(*no);
  } catch (const std::exception&) {
    // A reference that cannot be read names no stage: nothing to draw.
  }
  if (!stage) return false;
  IXMLPointData sim = Simulation->Lateral(), lateral = stage->Lateral();
  if (!sim || !lateral) return false;
  IXMLPicture photo = lateral->Photo();
  // Decoded when first drawn; raises once for a photo that cannot be decoded.
  if (!photo || !photo->Prepare() || !photo->GetTextureId()) return false;
  SetAnalyses(lateral, sim, photo->GetMirror());
  if (!Update()) return false;

  glBindTexture(GL_TEXTURE_2D, photo->GetTextureId());
  glColor4d(1, 1, 1, 1);
  glBegin(GL_QUADS);
  ForEachQuad([](const TWarpVertex (&q)[4]) {
    for (const TWarpVertex& v : q) {
      glTexCoord2d(v.U, v.V);
      glVertex2d(v.X, v.Y);
    }
  });
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);

  auto edges = [](const TGrid& g) {
    glBegin(GL_LINES);
    for (int i = 0; i < kRows - 1; ++i)
      for (int j = 0; j < kColumns - 1; ++j) {
        const TGridPoint q[4] = {g[i + 1][j], g[i][j], g[i][j + 1], g[i + 1][j + 1]};
        for (int k = 0; k < 4; ++k) {
          const TGridPoint &p = q[k], &n = q[(k + 1) % 4];
          if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(n.X) || !std::isfinite(n.Y)) continue;
          glVertex2f(p.X, p.Y);
          glVertex2f(n.X, n.Y);
        }
      }
    glEnd();
  };
  if (DS && DS->ShowOutputSimulationGrid) {
    glColor4d(1, 1, 1, 0.5);
    edges(FOutputWorldGrid);
  }
  if (DS && DS->ShowInputSimulationGrid) {
    glColor4d(0, 1, 0, 0.5);
    edges(FInputWorldGrid);
  }
  return true;
}
