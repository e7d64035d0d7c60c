/*
 * Turns a drawing's structures into flat lists of primitives for views to paint, one pass for
 * outlines and one for fills. A structure is first read into plain strings, then its points are
 * resolved against the landmarks, by slot when the source keeps a slot table and by Id otherwise,
 * and TBuild then emits segments, strips, curves, labels or polygons for its kind. The tracing
 * passes turn a structure's failure into a problem text and go on with the next one. Fits,
 * outlines, visibility and readings are kept in small static caches, each behind its own mutex and
 * keyed so that changed or expired input misses.
 */
#include "display/drawing/TracingGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "display/drawing/ConditionExpression.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/StringLib.h"

namespace {

using TConditions = std::vector<std::string>;

// Depths in the views: line-like outlines just in front of the curves, tooth fills behind all.
constexpr double kOutlineZ = 0.00002;
constexpr double kToothFillZ = -0.2;

// The answer becomes one step of Lighten in TBuild::Emitter. A style of "Shadow" passes both the
// prefix rule and the exact rule, while "ShaPyrad" passes only the prefix rule.
bool Shades(EShading rule, const std::string& style) {
  switch (rule) {
    case EShading::ShaPrefix: return StartsWith("Sha", style);
    case EShading::ExactShadow: return style == "Shadow";
    case EShading::Never: return false;
  }
  return false;
}

double Length(TPoint2 v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// A "Point" child of a structure as read of the drawing: its landmark Id, the slot of that Id in
// a source's table (when read for one), and a curve point's attributes.
struct TPointRead {
  std::string Id;
  // kNoSlot means either that no table was given when reading or that the table lacks this Id.
  // ResolvePoints by slot treats both as an invalid point, so a structure read without slots must
  // be resolved by Id.
  std::size_t Slot = TLandmarkSource::kNoSlot;
  // Presence is kept apart from the text because an empty Angle still counts as given:
  // CurveTangents then leaves its default rule and takes the attribute branch.
  bool HasAngle = false, HasPrescale = false, HasPostscale = false;
  std::string Angle, Prescale, Postscale;
};

// What a structure's outline and fill read of it besides the landmarks: the same for every
// tracing of the drawing, so read once for all the sources of one table of slots.
struct TStructureRead {
  // Held because the Id, Style and weight are not copied here: TBuild refers to *S and asks for
  // them while building.
  IXMLStructure S;
  std::string Kind, DrawingStyle;
  std::vector<TPointRead> Points;
};

// With slots given, the result fits only sources that share that table. Angle, Prescale and
// Postscale are read for the kind "Curve" alone, so other kinds keep these fields empty.
TStructureRead ReadStructure(const IXMLStructure& structure, const TLandmarkSource* slots) {
  TStructureRead r;
  r.S = structure;
  r.Kind = structure->Name();
  r.DrawingStyle = structure->Attribute("DrawingStyle");
  const bool curve = r.Kind == "Curve";
  for (IXMLNode node = structure->GetFirstPoint(); node; node = structure->GetNextPoint(node)) {
    TPointRead& p = r.Points.emplace_back();
    p.Id = node->Text();
    if (slots && !p.Id.empty()) p.Slot = slots->Slot(p.Id);
    if (!curve) continue;
    if ((p.HasAngle = node->HasAttribute("Angle"))) p.Angle = node->Attribute("Angle");
    if ((p.HasPrescale = node->HasAttribute("Prescale"))) p.Prescale = node->Attribute("Prescale");
    if ((p.HasPostscale = node->HasAttribute("Postscale"))) p.Postscale = node->Attribute("Postscale");
  }
  return r;
}

// The structure's "Point" children resolved against the landmarks once.
struct TStructurePoint {
  // Points into the TStructureRead it was resolved from, which must outlive the resolved points.
  const TPointRead* Read = nullptr;
  bool Valid = false;
  TPoint2 P;
  const std::string& Id() const { return Read->Id; }
};

// By slot where the structure was read for the landmarks' table, else by Id.
std::vector<TStructurePoint> ResolvePoints(const TStructureRead& structure, const TLandmarkSource& landmarks,
                                           bool bySlot) {
  // Invalid points keep their place in the list, so Points[0] and Points[1] are always the first
  // and second child, whatever is missing.
  std::vector<TStructurePoint> points(structure.Points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    TStructurePoint& p = points[i];
    const TPointRead& read = structure.Points[i];
    p.Read = &read;
    if (bySlot) {
      p.Valid = read.Slot != TLandmarkSource::kNoSlot;
      // A known slot is taken as proof of a valid landmark; the source is not asked again.
      if (p.Valid) p.P = landmarks.SlotPoint(read.Slot);
    } else {
      p.Valid = !read.Id.empty() && landmarks.ValidPoint(read.Id, p.P);
      // Clears whatever a refusing source may have written to P.
      if (!p.Valid) p.P = {};
    }
  }
  return points;
}

// True for an empty list too, so callers that need points also test the count.
bool AllValid(const std::vector<TStructurePoint>& points) {
  for (const TStructurePoint& p : points)
    if (!p.Valid) return false;
  return true;
}

// Adds primitives of one structure in one colour.
class TEmitter {
public:
  TEmitter(std::vector<TPrimitive>& out, int lighten) : Out(out), Lighten(lighten) {}

  std::vector<TPrimitive>& Out;
  int Lighten;
  EPrimitiveColor Color = EPrimitiveColor::Outline;

  // The returned reference holds only until the next primitive is added, since the vector may then
  // move its elements. Label uses it at once to set the text.
  TPrimitive& Add(EPrimitiveKind kind, EPrimitiveRole role, double z, std::vector<TPoint2> points) {
    TPrimitive& p = Out.emplace_back();
    p.Kind = kind;
    p.Role = role;
    p.Color = Color;
    p.Lighten = Lighten;
    p.Z = z;
    p.Points = std::move(points);
    return p;
  }
  void Segment(EPrimitiveRole role, double z, TPoint2 a, TPoint2 b) { Add(EPrimitiveKind::Segment, role, z, {a, b}); }
  void Label(const TStructurePoint& p) { Add(EPrimitiveKind::Label, EPrimitiveRole::Label, 0, {p.P}).Text = p.Id(); }
  // A line through P across the direction Dir, L to either side.
  void Tick(TPoint2 p, TPoint2 dir, double l) {
    const double d = Length(dir);
    if (d == 0) return;
    // Turns the direction a quarter and scales it to l. For Dir (3, 4) and l 10, d is 5 and the
    // ends lie at P + (8, -6) and P - (8, -6), so the whole tick is 20 long.
    const double kx = l * dir.Y / d, ky = l * dir.X / d;
    Segment(EPrimitiveRole::Tick, 0, {p.X + kx, p.Y - ky}, {p.X - kx, p.Y + ky});
  }
};

// An attribute of a curve point split at ":" into its kind and three more fields.
struct TCurveAttribute {
  std::string Kind, F1, F2, F3;
};

// "P:10:A:B" gives Kind "P", F1 "10", F2 "A" and F3 "B". F1 is the turning angle; what F2 and F3
// mean depends on the kind.
TCurveAttribute SplitCurveAttribute(const std::string& text) {
  TCurveAttribute a;
  std::string rest, rest2;
  SplitAtCharOrTail(':', text, a.Kind, rest);
  SplitAtCharOrTail(':', rest, a.F1, rest2);
  SplitAtCharOrTail(':', rest2, a.F2, a.F3);
  return a;
}

// The tangents and the arm scales of every point of a curve whose points are all valid.
void CurveTangents(const std::vector<TStructurePoint>& pts, const TLandmarkSource& landmarks, std::vector<TPoint2>& t,
                   std::vector<double>& pre, std::vector<double>& post) {
  // Needs at least three points: the "S" rule at the ends reads P(2) and P(n - 3). Callers with
  // fewer points must not come here.
  const std::size_t n = pts.size();
  t.assign(n, {});
  pre.assign(n, 1.0);
  post.assign(n, 1.0);
  auto P = [&](std::size_t i) { return pts[i].P; };
  auto diff = [](TPoint2 a, TPoint2 b, double f) { return TPoint2{(a.X - b.X) * f, (a.Y - b.Y) * f}; };
  for (std::size_t i = 0; i < n; ++i) {
    const TPointRead& read = *pts[i].Read;
    // Without an Angle an end takes a third of its only chord and an inner point a sixth of the
    // chord between its neighbours. For (0,0), (3,0), (6,6) the tangents are (1,0), (1,1) and
    // (1,2).
    if (!read.HasAngle) {
      if (i == 0)
        t[i] = diff(P(1), P(0), 1.0 / 3);
      else if (i == n - 1)
        t[i] = diff(P(n - 1), P(n - 2), 1.0 / 3);
      else
        t[i] = diff(P(i + 1), P(i - 1), 1.0 / 6);
    } else {
      // An Angle replaces the default tangent by a vector chosen by its kind, then turns it. A
      // kind other than "P" or "S" leaves the vector at zero, and so the tangent too.
      const TCurveAttribute a = SplitCurveAttribute(read.Angle);
      const double angle = StrToFloatDot(a.F1);
      TPoint2 v;
      if (a.Kind == "P") {
        TPoint2 pa, pb;
        // Takes a third of the vector between two named landmarks, which need not belong to the
        // curve. If either is missing the tangent is zero and both handles fall on the point
        // itself.
        if (!a.F2.empty() && !a.F3.empty() && landmarks.ValidPoint(a.F2, pa) && landmarks.ValidPoint(a.F3, pb))
          v = {(pb.X - pa.X) / 3, (pb.Y - pa.Y) / 3};
      } else if (a.Kind == "S") {
        // F2 and F3 weigh the two neighbouring chords in percent. At an inner point 100 and 100
        // add up to the default tangent; at an end 100 and 0 do the same.
        const double u = StrToFloatDot(a.F2) / 100, w = StrToFloatDot(a.F3) / 100;
        TPoint2 d1, d2;
        if (i == 0) {
          d1 = diff(P(1), P(0), u / 3), d2 = diff(P(1), P(2), w / 6);
        } else if (i == n - 1) {
          d1 = diff(P(n - 1), P(n - 2), u / 3), d2 = diff(P(n - 3), P(n - 2), w / 6);
        } else {
          d1 = diff(P(i), P(i - 1), u / 6), d2 = diff(P(i + 1), P(i), w / 6);
        }
        v = {d1.X + d2.X, d1.Y + d2.Y};
      }
      // Turned about the origin because v is a direction, not a place.
      RotatePoint(v.X, v.Y, 0, 0, angle, t[i].X, t[i].Y);
    }
  }
  // "S:p:m": the arm is p % of the tangent, but at most m % of its chord.
  auto scale = [&](bool has, const std::string& text, std::size_t i, std::size_t neighbour) {
    if (!has) return 1.0;
    std::string kind, rest, p, m;
    SplitAtCharOrTail(':', text, kind, rest);
    if (kind != "S") return 1.0;
    SplitAtCharOrTail(':', rest, p, m);
    const double s = StrToFloatDot(p) / 100;
    // Take "S:100:40" with a chord of 10 and a tangent of 6: the wanted arm is 6 but the limit is
    // 4, so the scale is 4 / 6 and the arm ends up 4 long.
    const double limit = StrToFloatDot(m) / 100;
    const double c = Distance(P(i).X, P(i).Y, P(neighbour).X, P(neighbour).Y);
    // For a zero tangent and a limit that is not negative, the comparison below holds and s is
    // returned, so the division by s * len is not reached.
    const double len = Length(t[i]);
    return limit * c >= s * len ? s : (limit * c) / (s * len);
  };
  for (std::size_t i = 0; i < n; ++i) {
    // The first point has no incoming arm and the last no outgoing one. Their scales stay 1, and
    // ControlPoints does not read them.
    if (i > 0) pre[i] = scale(pts[i].Read->HasPrescale, pts[i].Read->Prescale, i, i - 1);
    if (i + 1 < n) post[i] = scale(pts[i].Read->HasPostscale, pts[i].Read->Postscale, i, i + 1);
  }
}

// Gives four points per stretch between neighbours: start, two handles, end. Inner points are
// repeated as the end of one stretch and the start of the next, so n points give 4 * (n - 1) and
// callers step through by four.
std::vector<TPoint2> ControlPoints(const std::vector<TStructurePoint>& pts, const std::vector<TPoint2>& t,
                                   const std::vector<double>& pre, const std::vector<double>& post) {
  std::vector<TPoint2> control;
  // The size is unsigned, so subtracting 1 from an empty list would wrap to a huge number.
  control.reserve(pts.size() > 1 ? 4 * (pts.size() - 1) : 0);
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const TPoint2 a = pts[k].P, b = pts[k + 1].P;
    control.push_back(a);
    control.push_back({a.X + post[k] * t[k].X, a.Y + post[k] * t[k].Y});
    // The tangent points along the curve, so the handle before a point is found by going back
    // along it.
    control.push_back({b.X - pre[k + 1] * t[k + 1].X, b.Y - pre[k + 1] * t[k + 1].Y});
    control.push_back(b);
  }
  return control;
}

// FitCatenary searches a grid of ten thousand curves; a view rebuilds its lists at every full
// repaint with landmarks that rarely change, so the fits of recent arches are kept.
void FittedCatenary(double xa, double ya, double xb, double yb, double& c, double& b) {
  struct TFit {
    double XA, YA, XB, YB, C, B;
  };
  static std::mutex mutex;
  static std::vector<TFit> fits;
  {
    std::lock_guard lock(mutex);
    // Exact equality is meant: unchanged landmarks give identical differences, and the slightest
    // move must lead to a new fit.
    for (const TFit& f : fits)
      if (f.XA == xa && f.YA == ya && f.XB == xb && f.YB == yb) {
        c = f.C, b = f.B;
        return;
      }
  }
  // Runs outside the lock so that a slow fit does not hold up other threads. Two threads may fit
  // the same arch at once and both store it, which only costs an entry.
  FitCatenary(xa, ya, xb, yb, c, b);
  std::lock_guard lock(mutex);
  // Emptying the list at 256 entries bounds both the memory and the linear scan above.
  if (fits.size() >= 256) fits.clear();
  fits.push_back({xa, ya, xb, yb, c, b});
}

// The outline of that Id. The outlines are read-only reference data, looked up by a scan of
// every outline; the teeth of each data set ask for the same few, so the answers are kept.
IXMLPredefinedStructure FindOutline(const IXMLPredefinedStructures& outlines, const std::string& style) {
  if (!outlines) return nullptr;
  struct TFound {
    // Weak pointers keep the cache from prolonging the life of the outlines. An expired owner
    // locks to null and so cannot match a new object that happens to reuse its address.
    std::weak_ptr<TXMLPredefinedStructures> Owner;
    std::string Style;
    std::weak_ptr<TXMLPredefinedStructure> Outline;
    bool Exists;
  };
  static std::mutex mutex;
  static std::vector<TFound> found;
  {
    std::lock_guard lock(mutex);
    for (const TFound& f : found)
      if (f.Style == style && f.Owner.lock() == outlines) {
        IXMLPredefinedStructure outline = f.Outline.lock();
        // A remembered miss is answered with null at once. An outline that was found but has since
        // expired is looked up again.
        if (outline || !f.Exists) return outline;
      }
  }
  IXMLPredefinedStructure outline = outlines->GetStructure(style);
  std::lock_guard lock(mutex);
  if (found.size() >= 256) found.clear();
  found.push_back({outlines, style, outline, outline != nullptr});
  return outline;
}

// An outline's points read once: every tooth of every data set drawn from it walks the same
// children and parses the same coordinates otherwise. Kept while the outline lives unchanged.
struct TOutlineShape {
  // Also the index of the first child that is an outline point, since the walk below starts there.
  int ReferencePoints = 0;
  // The first reference point, when there is one; then the outline's points.
  TPoint2 Reference;
  std::vector<TPoint2> Points;
  // What reading the points raised, raised where they are placed.
  std::exception_ptr PointsError;
};

std::shared_ptr<const TOutlineShape> OutlineShape(const IXMLPredefinedStructure& outline) {
  struct TKept {
    std::weak_ptr<TXMLPredefinedStructure> Outline;
    std::uint64_t Stamp;
    std::shared_ptr<const TOutlineShape> Shape;
  };
  static std::mutex mutex;
  static std::vector<TKept> kept;
  // Taken before reading, so that points read before a change are not filed under the stamp that
  // follows it.
  const std::uint64_t stamp = outline->ChangeStamp();
  {
    std::lock_guard lock(mutex);
    for (const TKept& k : kept)
      if (k.Stamp == stamp && k.Outline.lock() == outline) return k.Shape;
  }
  auto shape = std::make_shared<TOutlineShape>();
  // Stands outside the try: a failure in the reference point leaves the function at once and
  // nothing is kept, unlike a failure in the outline's points.
  shape->ReferencePoints = outline->ReferencePointCount();
  if (shape->ReferencePoints >= 1) {
    IXMLPoint ref = outline->GetReferencePoint(0);
    shape->Reference = {ref->GetX(), ref->GetY()};
  }
  try {
    // A negative count would turn into an enormous size_t, so it is raised to 0 first.
    shape->Points.reserve(std::size_t(std::max(outline->PointCount(), 0)));
    // Walked child by child: indexing each point would scan the outline once per point.
    for (IXMLNode node = outline->Child(shape->ReferencePoints); node; node = node->NextSibling()) {
      IXMLPoint q = node->As<TXMLPoint>();
      shape->Points.push_back({q->GetX(), q->GetY()});
    }
  } catch (...) {
    // Points read before the failure are dropped, so a kept shape has either its whole outline or
    // an error. PlacedOutline raises that error again for each tooth that uses the shape.
    shape->Points.clear();
    shape->PointsError = std::current_exception();
  }
  std::lock_guard lock(mutex);
  if (kept.size() >= 256) kept.clear();
  kept.push_back({outline, stamp, shape});
  return shape;
}

// ---------------------------------------------------------------- kinds

struct TBuild {
  // Holds references to the structure, outlines, conditions, rules and output, so it must not
  // outlive the call that fills it. It is initialised by position up to Ids; a field added or
  // moved among these must be matched in StructureOutline and StructureFill.
  const TXMLStructure& S;
  const IXMLPredefinedStructures& Outlines;
  const TConditions& C;
  const TPassRules& R;
  std::vector<TPrimitive>& Out;
  std::string Style;
  std::vector<TStructurePoint> Points;
  bool Ids;

  // Makes a fresh emitter per use, because different parts of one structure may follow different
  // shading rules.
  TEmitter Emitter(EShading shading) { return TEmitter(Out, Shades(shading, Style) ? 1 : 0); }

  void Labels(TEmitter& e, bool wanted) {
    if (!wanted || !Ids) return;
    for (const TStructurePoint& p : Points)
      if (p.Valid) e.Label(p);
  }

  void ReferenceLine() {
    if (Points.size() < 2 || !AllValid(Points)) return;
    const TPoint2 p1 = Points[0].P, p2 = Points[1].P;
    const TPoint2 dir{p2.X - p1.X, p2.Y - p1.Y};
    const bool hasLength = Length(dir) > 0;
    // When the rules allow a line of no length, its labels and a degenerate segment are still
    // added, but Tick draws nothing for want of a direction.
    if (!hasLength && !R.ReferenceLineOfNoLength) return;
    TEmitter e = Emitter(R.ReferenceLineShading);
    if (Ids) {
      e.Label(Points[0]);
      e.Label(Points[1]);
    }
    e.Segment(EPrimitiveRole::Line, kOutlineZ, p1, p2);
    e.Tick(p1, dir, R.ReferenceTick);
    e.Tick(p2, dir, R.ReferenceTick);
  }

  // A polyline that breaks at every point that is not valid.
  void Line() {
    TEmitter e = Emitter(R.Shading);
    Labels(e, true);
    std::vector<TPoint2> run;
    auto flush = [&] {
      // A run of one point draws nothing. With valid, valid, invalid, valid points only the first
      // two make a strip. The run is copied because it is cleared and used again.
      if (run.size() >= 2) e.Add(EPrimitiveKind::Strip, EPrimitiveRole::Line, kOutlineZ, run);
      run.clear();
    };
    for (const TStructurePoint& p : Points) {
      if (p.Valid)
        run.push_back(p.P);
      else
        flush();
    }
    flush();
  }

  void GuideLine() {
    // Only the first three points matter; later ones may be missing.
    if (Points.size() < 3 || !Points[0].Valid || !Points[1].Valid || !Points[2].Valid) return;
    TEmitter e = Emitter(R.GuideLineShading);
    const TPoint2 p1 = Points[0].P, p2 = Points[1].P, p3 = Points[2].P;
    TPoint2 foot;
    ProjectPointOnLine(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, foot.X, foot.Y);
    e.Segment(EPrimitiveRole::Line, kOutlineZ, p1, foot);
  }

  void Curve() {
    // A curve that lacks a landmark, has fewer than three points or is not asked for as a curve is
    // drawn as a polyline. The tests on points must agree with those in StructureOutline, which
    // fills Tangents and the scales only then; ControlPoints would otherwise index empty vectors.
    if (!(AllValid(Points) && Points.size() > 2 && ConditionsContain(C, "Curves"))) {
      Line();
      return;
    }
    const std::vector<TPoint2> control = ControlPoints(Points, Tangents, PreScales, PostScales);
    TEmitter e = Emitter(R.Shading);
    const bool hatches = ConditionsContain(C, "CurveHatches");
    switch (R.CurveLabels) {
      case ECurveLabels::EveryPoint: Labels(e, true); break;
      case ECurveLabels::WithHatches: Labels(e, hatches); break;
      case ECurveLabels::Never: break;
    }
    for (std::size_t k = 0; k + 3 < control.size(); k += 4)
      e.Add(EPrimitiveKind::Bezier, EPrimitiveRole::Curve, 0, {control[k], control[k + 1], control[k + 2], control[k + 3]});
    if (R.DefinitionLines && ConditionsContain(C, "CurveDefinitionLines")) {
      // A separate emitter, so that the blue does not carry over to the hatches that e adds
      // further down.
      TEmitter arms = Emitter(R.Shading);
      arms.Color = EPrimitiveColor::Blue;
      for (std::size_t k = 0; k + 3 < control.size(); k += 4) {
        arms.Segment(EPrimitiveRole::DefinitionArm, 0, control[k], control[k + 1]);
        arms.Segment(EPrimitiveRole::DefinitionArm, 0, control[k + 2], control[k + 3]);
      }
    }
    if (hatches) {
      for (std::size_t i = 1; i + 1 < Points.size(); ++i) {
        const TPoint2 t = Tangents[i];
        const double len = Length(t);
        // A zero tangent gives no direction to cross and would divide by zero.
        if (len == 0) continue;
        // Scales the tangent to 37.5, so the hatch is 75 long in all, whatever the tangent's
        // length. The end points of the curve get no hatch.
        const double k = 37.5 / len;
        const TPoint2 p = Points[i].P;
        e.Segment(EPrimitiveRole::CurveHatch, 0, {p.X - k * t.Y, p.Y + k * t.X}, {p.X + k * t.Y, p.Y - k * t.X});
      }
    }
  }

  void Arch() {
    if (Points.size() < 4) return;
    for (int i = 0; i < 4; ++i)
      if (!Points[i].Valid) return;
    const TPoint2 p1 = Points[0].P, p2 = Points[1].P, p3 = Points[2].P, p4 = Points[3].P;
    double c = 0, b = 0;
    // The curve is fitted in coordinates relative to P1, so P1 is added back wherever it is
    // evaluated below.
    FittedCatenary(p2.X - p1.X, p2.Y - p1.Y, p3.X - p1.X, p3.Y - p1.Y, c, b);
    TEmitter e = Emitter(R.Shading);
    // P4 sets how far the arch is drawn: its side of P1 gives the sign and its height difference
    // from P1 the extent. If m comes out 0 no strip is drawn, but the ticks at P2 and P3 still
    // are.
    const double m = CatenaryInverse(c, b, p4.X - p1.X < 0 ? -1 : 1, std::abs(p4.Y - p1.Y));
    if (m != 0) {
      std::vector<TPoint2> strip;
      strip.reserve(26);
      // Samples 26 points at even steps from P1. For m = 50 the step is 2 and the last x is
      // exactly 50; a negative m walks the other way.
      for (int i = 0; i <= 25; ++i) {
        const double x = m * i / 25;
        strip.push_back({p1.X + x, p1.Y - CatenaryValue(c, b, x)});
      }
      e.Add(EPrimitiveKind::Strip, EPrimitiveRole::Line, 0, std::move(strip));
    }
    TEmitter ticks = Emitter(R.ArchTickShading);
    for (const TPoint2 p : {p2, p3}) {
      // Looks at the curve 100 units further along X than the landmark. The line from the landmark
      // to that place serves as the direction, and the tick crosses it.
      const double x = (p.X - p1.X) + 100;
      const TPoint2 on{p1.X + x, p1.Y - CatenaryValue(c, b, x)};
      ticks.Tick(p, {on.X - p.X, on.Y - p.Y}, 75);
    }
  }

  // The outline's points placed on P1 and P2, mirrored; empty when the tooth is not drawn.
  std::vector<TPoint2> PlacedOutline(bool contourOnly) {
    // Comes before the checks that throw, so a tooth whose landmarks are missing is skipped
    // silently instead of being reported as a problem.
    if (Points.size() < 2 || !AllValid(Points)) return {};
    const std::string style = S.Attribute("Style");
    // BuildInto turns this and the exceptions below into a problem text. Through
    // BuildStructureOutline or BuildStructureFill they reach the caller.
    if (!S.HasAttribute("Style")) throw EXMLError("the tooth \"" + S.Attribute("Id") + "\" has no Style");
    IXMLPredefinedStructure outline = FindOutline(Outlines, style);
    if (!outline) throw EXMLError("the tooth \"" + S.Attribute("Id") + "\" names the outline \"" + style +
                                  "\", which does not exist");
    const std::shared_ptr<const TOutlineShape> shape = OutlineShape(outline);
    if (shape->ReferencePoints < 1) throw EXMLError("the outline \"" + style + "\" has no reference point");
    // X is negated here and again for each point below, which mirrors the outline. Both places
    // must use the same sign, or the reference point would no longer lead to P2.
    const double rx = -shape->Reference.X, ry = shape->Reference.Y;
    const TPoint2 p1 = Points[0].P, p2 = Points[1].P;
    const double rl = Length({rx, ry});
    if (rl == 0) throw EXMLError("the outline \"" + style + "\" has its reference point at its origin");
    // If the reference point lies 10 from the origin and P1 and P2 are 50 apart, the outline is
    // enlarged five times. rl was tested above, so this cannot divide by zero.
    const double s = Distance(p1.X, p1.Y, p2.X, p2.Y) / rl;
    const double u = AngleBetweenLines(0, 0, rx, ry, p1.X, p1.Y, p2.X, p2.Y);
    const double cu = std::cos(u), su = std::sin(u);
    std::vector<TPoint2> placed;
    // Raised only after the reference point has been checked, so an outline with both faults
    // reports the reference point.
    if (shape->PointsError) std::rethrow_exception(shape->PointsError);
    placed.reserve(shape->Points.size());
    double fx = 0, fy = 0;
    for (const auto& [x, y] : shape->Points) {
      // Mirrors, turns by u, scales by s and moves to P1 in one step. With no turn, s = 2 and P1
      // at (100, 100), the outline point (3, 4) lands at (94, 108).
      placed.push_back({p1.X - s * (cu * x + su * y), p1.Y - s * (su * x - cu * y)});
      // The fill's contour ends at the first later point that repeats the first one.
      if (placed.size() == 1) {
        // The outline's own coordinates are compared, not the placed ones, so rounding plays no
        // part. For A, B, C, A, D the contour is A, B, C, A, while the full outline also keeps D.
        fx = x;
        fy = y;
      } else if (contourOnly && x == fx && y == fy) {
        break;
      }
    }
    return placed;
  }

  void Tooth() {
    std::vector<TPoint2> placed = PlacedOutline(false);
    if (placed.empty()) return;
    TEmitter e = Emitter(R.Shading);
    // Both points can be labelled without a test, because a non-empty placed outline implies at
    // least two points, all valid.
    if (R.LabelTeeth && Ids) {
      e.Label(Points[0]);
      e.Label(Points[1]);
    }
    if (placed.size() >= 2) e.Add(EPrimitiveKind::Strip, EPrimitiveRole::Line, kOutlineZ, std::move(placed));
  }

  void Point() {
    TEmitter e = Emitter(R.PointShading);
    for (const TStructurePoint& p : Points) {
      // Stops by position, not by validity: if only the first point gets a symbol and it is
      // invalid, nothing is drawn, even when a later point is valid.
      if (!R.SymbolAtEveryPoint && &p != &Points.front()) break;
      if (!p.Valid) continue;
      if (Ids) e.Label(p);
      Symbol(e, R.CrossOnly ? std::string() : Style, p.P);
    }
  }

  // An empty style draws a plain cross, which is also how CrossOnly is carried out. A style that
  // no branch names adds no strokes, though its label has already been added. In the Pyrad and
  // Antipyrad families the Left forms leave out the middle stroke.
  static void Symbol(TEmitter& e, const std::string& style, TPoint2 p) {
    const double X = p.X, Y = p.Y;
    auto seg = [&](double x1, double y1, double x2, double y2) {
      e.Segment(EPrimitiveRole::Symbol, 0, {x1, y1}, {x2, y2});
    };
    if (style.empty()) {
      seg(X - 150, Y, X + 150, Y);
      seg(X, Y - 150, X, Y + 150);
    } else if (style == "TPyrad") {
      seg(X, Y, X + 150, Y - 105), seg(X + 150, Y + 105, X, Y), seg(X, Y, X + 255, Y);
    } else if (style == "TPyradLeft") {
      seg(X, Y, X - 150, Y - 105), seg(X - 150, Y + 105, X, Y), seg(X, Y, X - 255, Y);
    } else if (style == "VPyrad" || style == "ShaVPyrad") {
      seg(X, Y, X - 105, Y - 150), seg(X + 105, Y - 150, X, Y), seg(X, Y, X, Y - 255);
    } else if (style == "Pyrad" || style == "ShaPyrad" || style == "PyradLeft" || style == "ShaPyradLeft") {
      seg(X, Y, X - 105, Y - 150), seg(X - 105, Y - 150, X + 105, Y - 150), seg(X + 105, Y - 150, X, Y);
      if (!style.ends_with("Left")) seg(X, Y, X, Y - 150);
    } else if (style == "Antipyrad" || style == "ShaAntipyrad" || style == "AntipyradLeft" ||
               style == "ShaAntipyradLeft") {
      seg(X, Y, X - 105, Y + 150), seg(X - 105, Y + 150, X + 105, Y + 150), seg(X + 105, Y + 150, X, Y);
      if (!style.ends_with("Left")) seg(X, Y, X, Y + 150);
    }
  }

  // The valid points in order, when exactly four are.
  bool CutPoints(TPoint2 (&p)[4]) const {
    // Counts valid points only, so five children with one missing landmark still pass. On false
    // the array may be partly filled and must not be used.
    int n = 0;
    for (const TStructurePoint& q : Points) {
      if (!q.Valid) continue;
      if (n == 4) return false;
      p[n++] = q.P;
    }
    return n == 4;
  }

  void SurgicalCut() {
    TPoint2 p[4];
    if (!CutPoints(p)) return;
    TEmitter e = Emitter(R.SurgicalCutShading);
    Labels(e, R.LabelSurgicalCuts);
    // The last two points are taken in swapped order, so the outline runs along one cut, across to
    // P4, back to P3 and closes at P1.
    e.Add(EPrimitiveKind::Strip, EPrimitiveRole::Line, 0, {p[0], p[1], p[3], p[2], p[0]});
  }

  void Hatch() {
    if (Points.size() < 2 || !AllValid(Points)) return;
    const int weight = S.Weight();
    TEmitter e = Emitter(R.Shading);
    // Comes on top of the step from R.Shading, so where that rule also covers "Shadow" the hatch
    // is lightened by 2.
    if (R.HatchShadowLightensTwice && Style == "Shadow") ++e.Lighten;
    const TPoint2 p1 = Points[0].P, p2 = Points[1].P;
    // The weight is a percentage of the way from P1 to P2: 25 between (0, 0) and (200, 0) gives
    // (50, 0). Should the mark fall exactly on P2, no direction is left and Tick draws nothing.
    const TPoint2 q{p1.X + weight / 100.0 * (p2.X - p1.X), p1.Y + weight / 100.0 * (p2.Y - p1.Y)};
    e.Tick(q, {p2.X - q.X, p2.Y - q.Y}, 150);
  }

  void ToothFill() {
    // Tested before the outline is placed, so a shadow tooth raises no problem in the fill pass.
    if (Style == "Shadow") return;
    std::vector<TPoint2> contour = PlacedOutline(true);
    if (contour.size() < 3) return;
    TEmitter e(Out, 0);
    e.Color = EPrimitiveColor::Fill;
    e.Add(EPrimitiveKind::Polygon, EPrimitiveRole::ToothFill, kToothFillZ, std::move(contour));
  }

  void CutFill() {
    TPoint2 p[4];
    if (!CutPoints(p)) return;
    const TPoint2 p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3];
    // When the second pair repeats the first, there is no area between them.
    if (p3 == p1 && p4 == p2) return;
    if (R.CutCollinearityTest && !CompareCutSlopes(p1, p2, p4, p3)) return;
    const double k = LineSlope(p1.X, p1.Y, p2.X, p2.Y);
    const bool reversed = p2.X < p1.X;
    // Tells on which side of the line P1-P2 a point lies, seen in the direction from P1 to P2. For
    // P1 (0, 0), P2 (10, 0) and q (5, 3) it is true; with P1 and P2 exchanged the same q gives
    // false. True is filled black.
    auto flag = [&](TPoint2 q) { return (q.Y > k * q.X + (p1.Y - k * p1.X)) != reversed; };
    TEmitter e(Out, 0);
    auto fill = [&](bool black, std::vector<TPoint2> polygon) {
      e.Color = black ? EPrimitiveColor::Black : EPrimitiveColor::Fill;
      e.Add(EPrimitiveKind::Polygon, EPrimitiveRole::CutFill, 0, std::move(polygon));
    };
    const bool f3 = flag(p3), f4 = flag(p4);
    if (f3 == f4) {
      // Both points lie on the same side, so one quadrilateral in one colour covers the area.
      fill(f3, {p1, p2, p4, p3});
      return;
    }
    TPoint2 i;
    // P3 and P4 lie on opposite sides, so the area is two triangles meeting where the lines cross.
    // For P1 (0,0), P2 (10,0), P3 (0,2), P4 (10,-2) they meet at (5,0), the one at P3 black and
    // the one at P4 in the fill colour.
    LineIntersection(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y, i.X, i.Y);
    fill(f3, {i, p1, p3});
    fill(f4, {i, p2, p4});
  }

  // A curve's construction, made before Dispatch for a curve that is drawn as one.
  std::vector<TPoint2> Tangents = {};
  // These come last and have defaults, so the positional initialisers can stop at Ids.
  std::vector<double> PreScales = {}, PostScales = {};
};

bool Finite(const TPrimitive& p) {
  for (const TPoint2& q : p.Points)
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) return false;
  return true;
}

// Primitives that are not finite are dropped without a problem text. Those that pass are moved
// out, so the source list is spent afterwards.
void AppendFinite(std::vector<TPrimitive>& from, std::vector<TPrimitive>& to) {
  for (TPrimitive& p : from)
    if (Finite(p)) to.push_back(std::move(p));
}

// A kind not named here draws nothing and raises no problem. For "Curve" the tangents and scales
// must already be in place.
void Dispatch(TBuild& b, const std::string& kind) {
  if (kind == "ReferenceLine")
    b.ReferenceLine();
  else if (kind == "Line")
    b.Line();
  else if (kind == "GuideLine")
    b.GuideLine();
  else if (kind == "Curve")
    b.Curve();
  else if (kind == "Arch")
    b.Arch();
  else if (kind == "Tooth")
    b.Tooth();
  else if (kind == "Point")
    b.Point();
  else if (kind == "SurgicalCut")
    b.SurgicalCut();
  else if (kind == "Hatch")
    b.Hatch();
  // "Text" draws nothing in any pass.
}

std::string ProblemText(const TXMLStructure& s, const std::exception& e) {
  // The Id is added only when there is one, as in: The structure "Tooth" "U1" is not drawn:
  // followed by the reason.
  std::string id = s.Attribute("Id");
  return "The structure \"" + s.Name() + (id.empty() ? "" : "\" \"" + id) + "\" is not drawn: " + e.what();
}

// Which of a drawing's structures, in its order, are drawn under the conditions: every data set
// of a kind asks the same, and the answer reads each structure's attributes and parses its
// condition. Kept while the drawing lives unchanged.
std::shared_ptr<const std::vector<bool>> VisibleStructures(const IXMLDrawing& drawing, const TConditions& conditions) {
  struct TKept {
    std::weak_ptr<TXMLDrawing> Drawing;
    std::uint64_t Stamp;
    TConditions Conditions;
    std::shared_ptr<const std::vector<bool>> Visible;
  };
  static std::mutex mutex;
  static std::vector<TKept> kept;
  const std::uint64_t stamp = drawing->ChangeStamp();
  {
    std::lock_guard lock(mutex);
    // The conditions are compared as an ordered list; the same ones in another order miss and get
    // an entry of their own.
    for (const TKept& k : kept)
      if (k.Stamp == stamp && k.Conditions == conditions && k.Drawing.lock() == drawing) return k.Visible;
  }
  auto visible = std::make_shared<std::vector<bool>>();
  // The answers are stored by position, so readers must walk the drawing with the same
  // GetFirstStructure and GetNextStructure order.
  for (IXMLStructure s = drawing->GetFirstStructure(); s; s = drawing->GetNextStructure(s))
    visible->push_back(TXMLDrawing::IsStructureVisible(s, conditions));
  std::lock_guard lock(mutex);
  if (kept.size() >= 64) kept.clear();
  kept.push_back({drawing, stamp, conditions, visible});
  return visible;
}

// One structure built straight into the tracing: what a structure that cannot be read added is
// taken off again, and a primitive with a coordinate that is not finite dropped.
template <class F>
void BuildInto(TTracing& out, const TXMLStructure& s, F&& build) {
  std::vector<TPrimitive>& all = out.Primitives;
  // An index rather than an iterator, because building may move the vector's elements.
  const std::size_t before = all.size();
  try {
    build(all);
  } catch (const std::exception& e) {
    // Cuts back to the size before this structure, so earlier structures stay and no half-built
    // one remains.
    all.erase(all.begin() + std::ptrdiff_t(before), all.end());
    out.Problems.push_back(ProblemText(s, e));
    return;
  }
  all.erase(std::remove_if(all.begin() + std::ptrdiff_t(before), all.end(),
                           [](const TPrimitive& p) { return !Finite(p); }),
            all.end());
}

template <class F>
void ForEachVisible(const IXMLDrawing& drawing, const TConditions& conditions, TTracing& out, F&& build) {
  const std::shared_ptr<const std::vector<bool>> visible = VisibleStructures(drawing, conditions);
  std::size_t index = 0;
  for (IXMLStructure s = drawing->GetFirstStructure(); s; s = drawing->GetNextStructure(s), ++index) {
    // A structure beyond the end of the kept answers is asked directly instead of being read out
    // of range.
    if (index < visible->size() ? !(*visible)[index] : !TXMLDrawing::IsStructureVisible(s, conditions)) continue;
    BuildInto(out, *s, [&](std::vector<TPrimitive>& own) { build(s, own); });
  }
}

// Guards both gReported and gSink.
std::mutex gProblemMutex;
// Never cleared here, so a text is reported once for as long as the program runs.
std::set<std::string> gReported;
std::function<void(const std::string&)> gSink;

}  // namespace

// P is left untouched when the landmark is not valid.
bool TAnalysisLandmarks::ValidPoint(std::string_view Id, TPoint2& P) const {
  IXMLPoint point = FAnalysis.GetValidPoint(Id);
  if (!point) return false;
  P = {point->GetX(), point->GetY()};
  return true;
}

namespace {

// Empty when the structure is null, has fewer than two points or lacks any landmark. The display
// conditions play no part here, unlike in TBuild::Curve.
std::vector<TPoint2> ControlPointsOf(const IXMLStructure& Curve, const TLandmarkSource& Landmarks) {
  if (!Curve) return {};
  const TStructureRead read = ReadStructure(Curve, nullptr);
  const std::vector<TStructurePoint> pts = ResolvePoints(read, Landmarks, false);
  if (pts.size() < 2 || !AllValid(pts)) return {};
  // Two points have no inner tangent to turn: the general rules still hold for both ends.
  if (pts.size() == 2) {
    // Both ends take a third of the chord, which gives a straight stretch: (0,0) and (9,0) have
    // their handles at 3 and 6. Angle and scale attributes are not applied, and CurveTangents is
    // avoided because it may read a third point.
    std::vector<TPoint2> t(2, TPoint2{(pts[1].P.X - pts[0].P.X) / 3, (pts[1].P.Y - pts[0].P.Y) / 3});
    return ControlPoints(pts, t, {1, 1}, {1, 1});
  }
  std::vector<TPoint2> t;
  std::vector<double> pre, post;
  CurveTangents(pts, Landmarks, t, pre, post);
  return ControlPoints(pts, t, pre, post);
}

void StructureOutline(const TStructureRead& Read, const TLandmarkSource& Landmarks, bool BySlot,
                      const IXMLPredefinedStructures& Outlines, const TConditions& Conditions,
                      const TPassRules& Rules, std::vector<TPrimitive>& Out) {
  TBuild b{*Read.S, Outlines, Conditions, Rules, Out, Read.DrawingStyle,
           ResolvePoints(Read, Landmarks, BySlot), ConditionsContain(Conditions, "Ids")};
  // Done whether or not "Curves" is among the conditions; when it is not, Curve falls back to Line
  // and leaves the tangents unused.
  if (Read.Kind == "Curve" && b.Points.size() > 2 && AllValid(b.Points))
    CurveTangents(b.Points, Landmarks, b.Tangents, b.PreScales, b.PostScales);
  Dispatch(b, Read.Kind);
}

// Must list the kinds that StructureFill handles, because ForEachRead also uses it to skip reading
// the points of other structures.
bool HasFill(const std::string& Kind) { return Kind == "Tooth" || Kind == "SurgicalCut"; }

void StructureFill(const TStructureRead& Read, const TLandmarkSource& Landmarks, bool BySlot,
                   const IXMLPredefinedStructures& Outlines, const TPassRules& Rules, std::vector<TPrimitive>& Out) {
  if (!HasFill(Read.Kind)) return;
  // TBuild needs a list to refer to, but neither fill method tests a condition.
  static const TConditions kNone;
  TBuild b{*Read.S, Outlines, kNone, Rules, Out, Read.DrawingStyle, ResolvePoints(Read, Landmarks, BySlot), false};
  if (Read.Kind == "Tooth")
    b.ToothFill();
  else
    b.CutFill();
}

// A drawing's visible structures under some conditions read for the sources of one table of
// slots: every member of a group whose analysis keeps the same Ids draws from the same reading,
// its landmarks taken by slot. Kept while the drawing lives unchanged and the table lives.
struct TTracingPlan {
  std::vector<TStructureRead> Visible;
};

std::shared_ptr<const TTracingPlan> PlanFor(const IXMLDrawing& drawing, const TConditions& conditions,
                                            const TLandmarkSource& landmarks,
                                            const std::shared_ptr<const void>& table) {
  struct TKept {
    std::weak_ptr<TXMLDrawing> Drawing;
    std::uint64_t Stamp;
    TConditions Conditions;
    // Identifies the table by address without keeping it alive. An expired table locks to null,
    // which cannot equal the non-null table that ForEachRead passes.
    std::weak_ptr<const void> Table;
    std::shared_ptr<const TTracingPlan> Plan;
  };
  static std::mutex mutex;
  static std::vector<TKept> kept;
  const std::uint64_t stamp = drawing->ChangeStamp();
  {
    std::lock_guard lock(mutex);
    for (const TKept& k : kept)
      if (k.Stamp == stamp && k.Table.lock() == table && k.Conditions == conditions && k.Drawing.lock() == drawing)
        return k.Plan;
  }
  auto plan = std::make_shared<TTracingPlan>();
  // Called while this function's mutex is free, so the two cache locks are not held together.
  const std::shared_ptr<const std::vector<bool>> visible = VisibleStructures(drawing, conditions);
  std::size_t index = 0;
  for (IXMLStructure s = drawing->GetFirstStructure(); s; s = drawing->GetNextStructure(s), ++index)
    if (index < visible->size() ? (*visible)[index] : TXMLDrawing::IsStructureVisible(s, conditions))
      plan->Visible.push_back(ReadStructure(s, &landmarks));
  std::lock_guard lock(mutex);
  if (kept.size() >= 64) kept.clear();
  kept.push_back({drawing, stamp, conditions, table, plan});
  return plan;
}

// Each visible structure read and built, in the drawing's order: from the plan of the landmarks'
// table where they keep one, else read anew.
template <class F>
void ForEachRead(const IXMLDrawing& drawing, const TConditions& conditions, const TLandmarkSource& landmarks,
                 TTracing& out, F&& build, bool fillsOnly = false) {
  if (const std::shared_ptr<const void> table = landmarks.SlotTable()) {
    // Holding the plan here keeps its readings alive through the loop, even if another thread
    // empties the cache meanwhile.
    const std::shared_ptr<const TTracingPlan> plan = PlanFor(drawing, conditions, landmarks, table);
    // fillsOnly is not needed here: the points are already read, and StructureFill returns at once
    // for kinds without a fill.
    for (const TStructureRead& read : plan->Visible)
      BuildInto(out, *read.S, [&](std::vector<TPrimitive>& own) { build(read, true, own); });
    return;
  }
  ForEachVisible(drawing, conditions, out, [&](const IXMLStructure& s, std::vector<TPrimitive>& own) {
    // The fills read no other kind's points.
    if (!fillsOnly || HasFill(s->Name())) build(ReadStructure(s, nullptr), false, own);
  });
}

}  // namespace

std::vector<TPoint2> CurveControlPoints(const IXMLStructure& Curve, TXMLPointData& Analysis) {
  return ControlPointsOf(Curve, TAnalysisLandmarks(Analysis));
}

void BuildStructureOutline(const IXMLStructure& Structure, TXMLPointData& Analysis,
                           const IXMLPredefinedStructures& Outlines, const TConditions& Conditions,
                           const TPassRules& Rules, std::vector<TPrimitive>& Out) {
  if (!Structure) return;
  // Built in a list of its own, so an exception leaves Out as it was. Visibility is not checked
  // here; that is up to the caller.
  std::vector<TPrimitive> own;
  StructureOutline(ReadStructure(Structure, nullptr), TAnalysisLandmarks(Analysis), false, Outlines, Conditions,
                   Rules, own);
  AppendFinite(own, Out);
}

// Works like BuildStructureOutline. It tests neither visibility nor the "Fill" condition, which
// BuildTracingFills does for a whole drawing.
void BuildStructureFill(const IXMLStructure& Structure, TXMLPointData& Analysis,
                        const IXMLPredefinedStructures& Outlines, const TPassRules& Rules,
                        std::vector<TPrimitive>& Out) {
  if (!Structure) return;
  std::vector<TPrimitive> own;
  StructureFill(ReadStructure(Structure, nullptr), TAnalysisLandmarks(Analysis), false, Outlines, Rules, own);
  AppendFinite(own, Out);
}

void BuildTracingOutlines(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks, const TConditions& Conditions,
                          const TPassRules& Rules, TTracing& Out) {
  if (!Drawing) return;
  const IXMLPredefinedStructures& outlines = Drawing->PredefinedStructures();
  ForEachRead(Drawing, Conditions, Landmarks, Out,
              [&](const TStructureRead& read, bool bySlot, std::vector<TPrimitive>& own) {
                StructureOutline(read, Landmarks, bySlot, outlines, Conditions, Rules, own);
              });
}

void BuildTracingFills(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks, const TConditions& Conditions,
                       const TPassRules& Rules, TTracing& Out) {
  // Without "Fill" among the conditions nothing is read. The same list also decides which
  // structures are visible.
  if (!Drawing || !ConditionsContain(Conditions, "Fill")) return;
  const IXMLPredefinedStructures& outlines = Drawing->PredefinedStructures();
  ForEachRead(Drawing, Conditions, Landmarks, Out,
              [&](const TStructureRead& read, bool bySlot, std::vector<TPrimitive>& own) {
                StructureFill(read, Landmarks, bySlot, outlines, Rules, own);
              }, true);
}

void BuildTracingOutlines(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const TConditions& Conditions,
                          const TPassRules& Rules, TTracing& Out) {
  if (!Analysis) return;
  BuildTracingOutlines(Drawing, TAnalysisLandmarks(*Analysis), Conditions, Rules, Out);
}

void BuildTracingFills(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const TConditions& Conditions,
                       const TPassRules& Rules, TTracing& Out) {
  if (!Analysis) return;
  BuildTracingFills(Drawing, TAnalysisLandmarks(*Analysis), Conditions, Rules, Out);
}

// Compares the steepness of the lines from A to B, C and D, with the sign dropped and rounded to
// five decimals. False means all three agree, or one is level and the other two agree: 0.5, 0.5,
// 0.5 and 0, 1, 1 give false, while 0, 0, 1 gives true.
bool CompareCutSlopes(TPoint2 A, TPoint2 B, TPoint2 C, TPoint2 D) {
  const double s1 = RoundToDecimals(5, std::abs(LineSlope(A.X, A.Y, B.X, B.Y)));
  const double s2 = RoundToDecimals(5, std::abs(LineSlope(A.X, A.Y, C.X, C.Y)));
  const double s3 = RoundToDecimals(5, std::abs(LineSlope(A.X, A.Y, D.X, D.Y)));
  if (s1 == s2 && s2 == s3) return false;
  if ((s1 == 0 && s2 == s3) || (s2 == 0 && s1 == s3) || (s3 == 0 && s1 == s2)) return false;
  return true;
}

// An empty function sends later problems back to std::clog. Texts already reported are not
// repeated to a new sink.
void SetTracingProblemSink(std::function<void(const std::string&)> Sink) {
  std::lock_guard lock(gProblemMutex);
  gSink = std::move(Sink);
}

void ReportTracingProblems(const std::vector<std::string>& Problems) {
  // Held while the sink runs, so sinks are called one at a time. A sink must not call this
  // function or SetTracingProblemSink, since the mutex cannot be locked twice by one thread.
  std::lock_guard lock(gProblemMutex);
  for (const std::string& p : Problems) {
    // A text is marked as reported before it is delivered, so it is not offered again even if the
    // sink throws.
    if (!gReported.insert(p).second) continue;
    if (gSink)
      gSink(p);
    else
      std::clog << p << '\n';
  }
}
