// The constructions and motions of a landmark analysis.

#include <cmath>

#include "model/MathLib.h"
#include "model/PointData.h"

namespace {

// A tooth outline laid onto its axis P1->P2: the structure's origin falls on P1, and its first
// reference point R0, mirrored in x, on the ray towards P2 at the distance |P1 P2|.
struct TToothPlacement {
  double OX = 0, OY = 0, K = 0, Cos = 1, Sin = 0;

  void Place(double x, double y, double& rx, double& ry) const {
    rx = OX + K * (Cos * -x - Sin * y);
    ry = OY + K * (Sin * -x + Cos * y);
  }
};

// False when the structure has no reference point or its first one lies at the origin.
bool MakePlacement(TXMLPredefinedStructure& structure, double p1x, double p1y, double p2x,
                   double p2y, TToothPlacement& placement) {
  if (structure.ReferencePointCount() < 1) return false;
  IXMLPoint r0 = structure.GetReferencePoint(0);
  const double rx = r0->GetX(), ry = r0->GetY();
  const double r = Distance(0, 0, rx, ry);
  if (!(r > 0)) return false;
  const double a = AngleBetweenLines(0, 0, -rx, ry, p1x, p1y, p2x, p2y);
  placement.OX = p1x;
  placement.OY = p1y;
  placement.K = Distance(p1x, p1y, p2x, p2y) / r;
  placement.Cos = std::cos(a);
  placement.Sin = std::sin(a);
  return true;
}

IXMLPredefinedStructure FindStructure(const IXMLPredefinedStructures& pss, std::string_view style) {
  return pss ? pss->GetStructure(style) : nullptr;
}

// A moved point that cannot hold its new value is cleared entirely rather than left half-written.
void MoveXY(const IXMLPoint& point, double x, double y) {
  point->SetXY(x, y);
  if (!point->IsValid2D()) point->Clear();
}

void MoveXYZ(const IXMLPoint& point, double x, double y, double z) {
  point->SetXY(x, y);
  point->SetZ(z);
  if (!point->IsValid3D()) point->Clear();
}

// The points turned by Angle about Center in the plane of the axes u and v (0 X, 1 Y, 2 Z); the
// third coordinate stays.
void RotateInPlane(const std::vector<IXMLPoint>& points, const IXMLPoint& center, double angle, int u, int v) {
  const double c[3] = {center->GetX(), center->GetY(), center->GetZ()};
  for (const IXMLPoint& point : points) {
    double p[3] = {point->GetX(), point->GetY(), point->GetZ()};
    RotatePoint(p[u], p[v], c[u], c[v], angle, p[u], p[v]);
    MoveXYZ(point, p[0], p[1], p[2]);
  }
}

}  // namespace

std::vector<IXMLPoint> TXMLPointData::ValidPoints(const std::vector<std::string>& Pts) {
  std::vector<IXMLPoint> result;
  result.reserve(Pts.size());
  for (const std::string& id : Pts)
    if (IXMLPoint point = GetValidPoint(id)) result.push_back(std::move(point));
  return result;
}

// ---------------------------------------------------------------- constructions

void TXMLPointData::CalculateTrans(std::string_view PRes, std::string_view P1,
                                   std::string_view P2, double L1, double L2) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return ClearCalculationPoint(PRes);
  const double dx = x2 - x1, dy = y2 - y1;
  SetResult(PRes, x1 + L2 * dx + L1 * dy, y1 + L2 * dy - L1 * dx);
}

void TXMLPointData::CalculateMean(std::string_view PRes, std::string_view P1,
                                  std::string_view P2) {
  CalculatePropMean(PRes, P1, P2, 0.5);
}

void TXMLPointData::CalculatePropMean(std::string_view PRes, std::string_view P1,
                                      std::string_view P2, double Prop) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return ClearCalculationPoint(PRes);
  SetResult(PRes, x1 + Prop * (x2 - x1), y1 + Prop * (y2 - y1));
}

bool TXMLPointData::CrossLines(std::string_view Pl1, std::string_view Pl2, std::string_view Pk1,
                              std::string_view Pk2, TLineCrossing& Lines) {
  if (!ValidXY(Pl1, Lines.l1x, Lines.l1y) || !ValidXY(Pl2, Lines.l2x, Lines.l2y) ||
      !ValidXY(Pk1, Lines.k1x, Lines.k1y) || !ValidXY(Pk2, Lines.k2x, Lines.k2y))
    return false;
  LineIntersection(Lines.l1x, Lines.l1y, Lines.l2x, Lines.l2y, Lines.k1x, Lines.k1y, Lines.k2x,
                   Lines.k2y, Lines.rx, Lines.ry);
  return true;
}

void TXMLPointData::CalculateIntersection(std::string_view PRes, std::string_view Pl1,
                                          std::string_view Pl2, std::string_view Pk1,
                                          std::string_view Pk2) {
  TLineCrossing lines;
  if (!CrossLines(Pl1, Pl2, Pk1, Pk2, lines)) return ClearCalculationPoint(PRes);
  SetResult(PRes, lines.rx, lines.ry);
}

void TXMLPointData::CalculateToothIntersection(std::string_view PRes, std::string_view Pl1,
                                               std::string_view Pl2, std::string_view Pk1,
                                               std::string_view Pk2, std::string_view Style,
                                               const IXMLPredefinedStructures& PSS,
                                               const std::vector<int>& Indices) {
  TLineCrossing lines;
  if (!CrossLines(Pl1, Pl2, Pk1, Pk2, lines)) return ClearCalculationPoint(PRes);
  const auto [l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y, crossX, crossY] = lines;
  double rx = crossX, ry = crossY;
  if (IsBetween(ry, l1y, l2y)) {
    IXMLPredefinedStructure structure = FindStructure(PSS, Style);
    TToothPlacement placement;
    if (structure && MakePlacement(*structure, l1x, l1y, l2x, l2y, placement)) {
      const int count = structure->PointCount();
      double px = 0, py = 0;
      bool first = true;
      for (int index : Indices) {
        if (index < 0 || index >= count) break;  // an outline shorter than listed ends the search
        IXMLPoint outline = structure->GetPoint(index);
        double cx, cy;
        placement.Place(outline->GetX(), outline->GetY(), cx, cy);
        if (!first) {
          double sx, sy;
          LineIntersection(k1x, k1y, k2x, k2y, px, py, cx, cy, sx, sy);
          if (IsBetween(sy, py, cy)) {
            rx = sx;
            ry = sy;
            break;
          }
        }
        first = false;
        px = cx;
        py = cy;
      }
    }
  }
  SetResult(PRes, rx, ry);
}

void TXMLPointData::ProjectOnLine(TLineProjection Projection, std::string_view PRes, std::string_view P,
                                  std::string_view Pl1, std::string_view Pl2) {
  double px, py, l1x, l1y, l2x, l2y;
  if (!ValidXY(P, px, py) || !ValidXY(Pl1, l1x, l1y) || !ValidXY(Pl2, l2x, l2y))
    return ClearCalculationPoint(PRes);
  double rx, ry;
  Projection(px, py, l1x, l1y, l2x, l2y, rx, ry);
  SetResult(PRes, rx, ry);
}

void TXMLPointData::CalculateProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
    std::string_view Pl2) {
  ProjectOnLine(&ProjectPointOnLine, PRes, P, Pl1, Pl2);
}

void TXMLPointData::CalculateVertProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
    std::string_view Pl2) {
  ProjectOnLine(&VertProjectPointOnLine, PRes, P, Pl1, Pl2);
}

void TXMLPointData::CalculateHoriProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
    std::string_view Pl2) {
  ProjectOnLine(&HoriProjectPointOnLine, PRes, P, Pl1, Pl2);
}

void TXMLPointData::CalculateToothCoord(std::string_view PRes, std::string_view Coord,
                                        std::string_view P1, std::string_view P2,
                                        std::string_view Style,
                                        const IXMLPredefinedStructures& PSS) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return ClearCalculationPoint(PRes);
  IXMLPredefinedStructure structure = FindStructure(PSS, Style);
  TToothPlacement placement;
  IXMLPoint coord = structure ? structure->GetPointById(Coord) : nullptr;
  if (!coord || !MakePlacement(*structure, x1, y1, x2, y2, placement))
    return ClearCalculationPoint(PRes);
  double rx, ry;
  placement.Place(coord->GetX(), coord->GetY(), rx, ry);
  SetResult(PRes, rx, ry);
}

void TXMLPointData::InverseProjection(std::string_view ResP, std::string_view RefP1,
                                      std::string_view RefP2, double Len, double Side) {
  double x1, y1, x2, y2;
  if (!ValidXY(RefP1, x1, y1) || !ValidXY(RefP2, x2, y2)) return;
  const double ex = x2 - x1, ey = y2 - y1;
  const double n = std::sqrt(ex * ex + ey * ey);
  double ox = 0, oy = 0;
  if (n != 0) {
    ox = Len * -ey / n;
    oy = Len * ex / n;
  }
  SetResult(ResP, x1 + Side * ox, y1 + Side * oy);
}

void TXMLPointData::CalculateInverseProjection1(std::string_view ResP, std::string_view RefP1,
                                                std::string_view RefP2, double Len) {
  InverseProjection(ResP, RefP1, RefP2, Len, 1);
}

void TXMLPointData::CalculateInverseProjection2(std::string_view ResP, std::string_view RefP1,
                                                std::string_view RefP2, double Len) {
  InverseProjection(ResP, RefP1, RefP2, Len, -1);
}

void TXMLPointData::CalculateParProjection(std::string_view PRes, std::string_view P,
                                           std::string_view Pl1, std::string_view Pl2,
                                           std::string_view Pk1, std::string_view Pk2) {
  double px, py, l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y;
  if (!ValidXY(P, px, py) || !ValidXY(Pl1, l1x, l1y) || !ValidXY(Pl2, l2x, l2y) ||
      !ValidXY(Pk1, k1x, k1y) || !ValidXY(Pk2, k2x, k2y))
    return ClearCalculationPoint(PRes);
  double rx, ry;
  ParProjectPointOnLine(px, py, l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y, rx, ry);
  SetResult(PRes, rx, ry);  // parallel lines divide by zero: the result is cleared
}

void TXMLPointData::CalculateRotation(std::string_view PRes, std::string_view P1,
                                      std::string_view P2, double Angle) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return ClearCalculationPoint(PRes);
  double rx, ry;
  RotatePoint(x2, y2, x1, y1, Angle, rx, ry);
  SetResult(PRes, rx, ry);
}

// ---------------------------------------------------------------- motions

void TXMLPointData::Grow(const std::vector<std::string>& Pts, std::string_view RefP, double Len) {
  double rx, ry, fx, fy;
  if (Pts.empty() || !ValidXY(RefP, rx, ry) || !ValidXY(Pts.front(), fx, fy)) return;
  const double d = Distance(rx, ry, fx, fy);
  if (d == 0) return;
  const double ux = (fx - rx) / d, uy = (fy - ry) / d;
  for (const IXMLPoint& point : ValidPoints(Pts))
    MoveXY(point, point->GetX() + Len * ux, point->GetY() + Len * uy);
}

void TXMLPointData::Rotate(const std::vector<std::string>& Pts, std::string_view Center,
                           double Angle) {
  double cx, cy;
  if (!ValidXY(Center, cx, cy)) return;
  for (const IXMLPoint& point : ValidPoints(Pts)) {
    double rx, ry;
    RotatePoint(point->GetX(), point->GetY(), cx, cy, Angle, rx, ry);
    MoveXY(point, rx, ry);
  }
}

void TXMLPointData::RotateHoriz(const std::vector<std::string>& Pts, std::string_view Center,
                                double Angle) {
  if (IXMLPoint center = GetValidPoint(Center)) RotateInPlane(ValidPoints(Pts), center, Angle, 0, 2);
}

void TXMLPointData::RotateVert(const std::vector<std::string>& Pts, std::string_view Center,
                               double Angle) {
  if (IXMLPoint center = GetValidPoint(Center)) RotateInPlane(ValidPoints(Pts), center, Angle, 1, 2);
}

void TXMLPointData::Rotate3D(const std::vector<std::string>& Pts, std::string_view A,
                             std::string_view B, double Angle) {
  IXMLPoint a = GetValidPoint(A), b = GetValidPoint(B);
  if (!a || !b) return;
  const double ax = a->GetX(), ay = a->GetY(), az = a->GetZ();
  const double bx = b->GetX(), by = b->GetY(), bz = b->GetZ();
  for (const IXMLPoint& point : ValidPoints(Pts)) {
    double rx, ry, rz;
    RotatePoint3D(point->GetX(), point->GetY(), point->GetZ(), ax, ay, az, bx, by, bz, Angle, rx,
                  ry, rz);
    MoveXYZ(point, rx, ry, rz);
  }
}

void TXMLPointData::Translate(const std::vector<std::string>& Pts, double DX, double DY) {
  for (const IXMLPoint& point : ValidPoints(Pts))
    MoveXY(point, point->GetX() + DX, point->GetY() + DY);
}

void TXMLPointData::Shift(const std::vector<std::string>& Pts, double Dist) {
  for (const IXMLPoint& point : ValidPoints(Pts))
    MoveXYZ(point, point->GetX(), point->GetY(), point->GetZ() + 100 * Dist);
}

void TXMLPointData::ShiftVert(const std::vector<std::string>& Pts, double Dist) {
  for (const IXMLPoint& point : ValidPoints(Pts))
    MoveXY(point, point->GetX(), point->GetY() + 100 * Dist);
}

void TXMLPointData::AssignRelok(const std::vector<std::string>& Dest,
                                const std::vector<std::string>& Source, std::string_view To1,
                                std::string_view To2, std::string_view From1,
                                std::string_view From2) {
  if (Dest.size() != Source.size()) return;
  double t1x, t1y, t2x, t2y, f1x, f1y, f2x, f2y;
  if (!ValidXY(To1, t1x, t1y) || !ValidXY(To2, t2x, t2y) || !ValidXY(From1, f1x, f1y) ||
      !ValidXY(From2, f2x, f2y)) {
    for (const std::string& id : Dest) ClearCalculationPoint(id);
    return;
  }
  for (std::size_t i = 0; i < Dest.size(); ++i) {
    double sx, sy;
    if (!ValidXY(Source[i], sx, sy)) {
      ClearCalculationPoint(Dest[i]);
      continue;
    }
    double rx, ry;
    RelokPoint(sx, sy, f1x, f1y, f2x, f2y, t1x, t1y, t2x, t2y, rx, ry);
    SetResult(Dest[i], rx, ry);
  }
}

void TXMLPointData::AssignRelokPrefix(std::string_view Prefix, const std::vector<std::string>& Ids,
                                      std::string_view To1, std::string_view To2,
                                      std::string_view From1, std::string_view From2) {
  std::vector<std::string> dest;
  dest.reserve(Ids.size());
  for (const std::string& id : Ids) dest.push_back(std::string(Prefix) + id);
  AssignRelok(dest, Ids, To1, To2, From1, From2);
}

// ---------------------------------------------------------------- teeth on the arch

void TXMLPointData::PlaceToothOnArchCross(double& X, double& Y, double S, double A, double B,
                                          double OffsetY, std::string_view p1,
                                          std::string_view p2, std::string_view refp1,
                                          std::string_view refp2) {
  if (!IsValid2D(refp1) || !IsValid2D(refp2)) return;
  SetResult(p1, X, Y);
  const double width = GetLength(refp1, refp2);
  CatenaryPointAtDistance(A, B, OffsetY, S, X, Y, width, X, Y);
  SetResult(p2, X, Y);
}

void TXMLPointData::PlaceShadowToothOnArch(double S, const IXMLPointData& Lateral,
                                           std::string_view lp1, std::string_view lp2,
                                           std::string_view lrp1, std::string_view lrp2,
                                           std::string_view ap1, std::string_view ap2,
                                           std::string_view ap3, std::string_view ap4,
                                           std::string_view ap5, std::string_view res1,
                                           std::string_view res2) {
  if (!Lateral) return;
  double l1x, l1y, l2x, l2y, r1x, r1y, r2x, r2y;
  if (!Lateral->ValidXY(lp1, l1x, l1y) || !Lateral->ValidXY(lp2, l2x, l2y) ||
      !Lateral->ValidXY(lrp1, r1x, r1y) || !Lateral->ValidXY(lrp2, r2x, r2y))
    return;
  double a1x, a1y, a2x, a2y, a3x, a3y;
  if (!ValidXY(ap1, a1x, a1y) || !ValidXY(ap2, a2x, a2y) || !ValidXY(ap3, a3x, a3y) ||
      !IsValid2D(ap4) || !IsValid2D(ap5))
    return;
  const double offsetY = -a1y;
  double f1x, f1y, f2x, f2y;
  ProjectPointOnLine(l1x, l1y, r1x, r1y, r2x, r2y, f1x, f1y);
  ProjectPointOnLine(l2x, l2y, r1x, r1y, r2x, r2y, f2x, f2y);
  const double length = Distance(f1x, f1y, f2x, f2y);
  double c, b;
  FitCatenary(a2x, a2y - a1y, a3x, a3y - a1y, c, b);
  // The curve hangs from ap1, so the molar's mesial point lies the tooth's length below ap1's
  // height, not below the origin.
  double y = a1y - length;
  double x = CatenaryInverse(c, b, S, length);
  PlaceToothOnArchCross(x, y, S, c, b, offsetY, res1, res2, ap4, ap5);
}
