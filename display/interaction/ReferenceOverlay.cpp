#include "display/interaction/ReferenceOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "display/interaction/PatientSelector.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace {

constexpr std::string_view kPhoto = "photo.";

std::string IdOf(const IXMLPointSequencePoint& point) { return point ? point->GetIdentifier() : std::string(); }

// The part after the first "."; the whole Id when it has none.
std::string_view AfterFirstDot(std::string_view id) {
  const std::size_t dot = id.find('.');
  return dot == std::string_view::npos ? id : id.substr(dot + 1);
}

std::vector<std::string> ListEntries(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) entries.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return entries;
}

std::string StageTypeOf(const IXMLStage& stage) {
  if (!stage) return "";
  try {
    return stage->StageType();
  } catch (const EXMLError&) {
    return "";
  }
}

}  // namespace

bool StorableCoordinate(double V) {
  return std::isfinite(V) && std::fabs(V) <= double(std::numeric_limits<std::int32_t>::max());
}

// A position the document cannot hold would empty the landmark: it keeps its old one instead.
void TReferenceOverlay::Transform(const IXMLPoint& Point, double TranslationX, double TranslationY, double Rotation) {
  if (!Point || !Point->IsValid2D()) return;
  double x, y;
  Transform2(x, y, Point->GetX(), Point->GetY(), TranslationX, TranslationY, Rotation);
  if (StorableCoordinate(x) && StorableCoordinate(y)) Point->SetXY(x, y);
}

void TReferenceOverlay::TransformInv(const IXMLPoint& Point, double TranslationX, double TranslationY,
                                     double Rotation) {
  if (!Point || !Point->IsValid2D()) return;
  double x, y;
  TransformInv2(x, y, Point->GetX(), Point->GetY(), TranslationX, TranslationY, Rotation);
  if (StorableCoordinate(x) && StorableCoordinate(y)) Point->SetXY(x, y);
}

void TReferenceOverlay::Transform2(double& ResX, double& ResY, double X, double Y, double TranslationX,
                                   double TranslationY, double Rotation) {
  RotatePoint(X + TranslationX, Y + TranslationY, 0, 0, Rotation, ResX, ResY);
}

void TReferenceOverlay::TransformInv2(double& ResX, double& ResY, double X, double Y, double TranslationX,
                                      double TranslationY, double Rotation) {
  InverseTransformPoint(X, Y, TranslationX, TranslationY, Rotation, ResX, ResY);
}

std::optional<TPoint2> TReferenceOverlay::RotationCentre() const {
  IXMLPoint c;
  if (PS.ReferenceAnalysis && !PS.RotationCenter.empty()) c = PS.ReferenceAnalysis->GetValidPoint(PS.RotationCenter);
  if (!c) return std::nullopt;
  return TPoint2{c->GetX(), c->GetY()};
}

IXMLPoint TReferenceOverlay::ReferencePointFor(std::string_view Id) const {
  return PS.ReferenceAnalysis ? PS.ReferenceAnalysis->GetValidPoint(Id) : nullptr;
}

void TReferenceOverlay::AcceptReference(double TranslationX, double TranslationY, double Rotation) {
  const IXMLPointData analysis = PS.CurrentAnalysis;
  if (!PS.Group || !analysis) return;
  PS.StatusText.clear();
  // Beyond a kilometre the overlay lies off any picture: a view fault, not a position.
  constexpr double kFar = 1e8;
  if (!std::isfinite(TranslationX) || !std::isfinite(TranslationY) || !std::isfinite(Rotation) ||
      std::fabs(TranslationX) > kFar || std::fabs(TranslationY) > kFar) {
    PS.StatusText = "The reference was not accepted: the overlay has no usable position.";
    return;
  }
  const std::string f = IdOf(PS.Group->GetFirst());
  const std::string l = IdOf(PS.Group->GetLast());
  const bool photo = PS.ImageView == EImageView::IVPhoto;
  // In the photo view the frame comes from the X-ray tracing: the reference landmark of "photo.cbr1"
  // is "cbr1". The main-reference fixer takes the same landmark as the first overlay did, so
  // fixing a photo again never changes which tracing it is laid on.
  const std::string referenceF = photo ? std::string(AfterFirstDot(f)) : f;
  const auto leave = [&](EModeView mode) {
    PS.IsOverlay = false;
    PS.ModeView = mode;
    PS.RotationCenter.clear();
  };
  switch (PS.ModeView) {
    case EModeView::MVMainReference: {
      IXMLPoint first = analysis->AddPoint(f);
      IXMLPoint last = analysis->AddPoint(l);
      if (IXMLPoint ref = ReferencePointFor(referenceF); ref && first) first->SetXY(ref->GetX(), ref->GetY());
      if (last) last->SetXY(0, 0);
      leave(EModeView::MVInput);
      PS.Sequence.DetermineNextPoint();
      PS.Sequence.DetermineNextPoint();
      for (const char* re : {"re1", "re2", "re3"})
        Transform(analysis->GetValidPoint(PS.Prefix() + re), TranslationX, TranslationY, Rotation);
      break;
    }
    case EModeView::MVReference: {
      for (const std::string& id : {f, l}) {
        IXMLPoint point = analysis->AddPoint(id);
        if (IXMLPoint ref = ReferencePointFor(id); ref && point) {
          point->SetXY(ref->GetX(), ref->GetY());
          TransformInv(point, TranslationX, TranslationY, Rotation);
        }
      }
      RelokListedPoints(TranslationX, TranslationY, Rotation);
      CopyReferenceLandmarks();
      DeleteListedReferences();
      leave(EModeView::MVInput);
      PS.Sequence.DetermineNextPoint();
      PS.Sequence.DetermineNextPoint();
      break;
    }
    case EModeView::MVMainReferenceFixer: {
      if (IXMLPoint ref = ReferencePointFor(referenceF))
        if (IXMLPoint first = PS.GetOrAddPoint(f)) first->SetXY(ref->GetX(), ref->GetY());
      if (IXMLPoint last = PS.GetOrAddPoint(l)) last->SetXY(0, 0);
      leave(EModeView::MVNormal);
      const std::string_view localF = photo ? AfterFirstDot(f) : std::string_view(f);
      const std::string_view localL = photo ? AfterFirstDot(l) : std::string_view(l);
      for (const IXMLPoint& point : PointSetPoints(photo))
        if (point->GetId() != localF && point->GetId() != localL)
          Transform(point, TranslationX, TranslationY, Rotation);
      break;
    }
    case EModeView::MVReferenceFixer: {
      for (const std::string& id : {f, l})
        if (IXMLPoint ref = ReferencePointFor(id))
          if (IXMLPoint point = PS.GetOrAddPoint(id)) {
            point->SetXY(ref->GetX(), ref->GetY());
            TransformInv(point, TranslationX, TranslationY, Rotation);
          }
      RelokListedPoints(TranslationX, TranslationY, Rotation);
      CopyReferenceLandmarks();
      DeleteListedReferences();
      leave(EModeView::MVNormal);
      break;
    }
    default:
      break;
  }
}

void TReferenceOverlay::AcceptReference() {
  const bool keep = PS.Group && PS.Group->Attribute("KeepLocation") == "true";
  const bool fixer = PS.ModeView == EModeView::MVReferenceFixer || PS.ModeView == EModeView::MVMainReferenceFixer;
  AcceptReference(Position.TranslationX, Position.TranslationY, Position.Rotation);
  if (fixer) EndJawOverlay();
  if (!keep) Position = {};
}

void TReferenceOverlay::StartJawOverlay(EJawOverlay Jaw) {
  JawOverlay = Jaw;
  JawBase = Jaw == EJawOverlay::JONone ? TOverlayTransform{} : Position;
}

void TReferenceOverlay::EndJawOverlay() { StartJawOverlay(EJawOverlay::JONone); }

TOverlayTransform TReferenceOverlay::JawTransform() const {
  TOverlayTransform t;
  GetCurrentReferenceRelok(t.TranslationX, t.TranslationY, t.Rotation, JawBase.TranslationX, JawBase.TranslationY,
                           JawBase.Rotation, Position.TranslationX, Position.TranslationY, Position.Rotation);
  return t;
}

void TReferenceOverlay::ResetPosition() {
  Position = {};
  EndJawOverlay();
}

void TReferenceOverlay::AlignReferenceOverlay(std::string_view PointName) {
  IXMLPointSequenceGroup group = PS.Sequence.GetPointSequenceGroup(PointName);
  if (!group || !group->GetFirst() || !group->GetLast() || !PS.ReferenceAnalysis || !PS.CurrentAnalysis) return;
  const std::string f = PS.Prefix() + group->GetFirst()->GetIdentifier();
  const std::string l = PS.Prefix() + group->GetLast()->GetIdentifier();
  IXMLPoint rf = PS.ReferenceAnalysis->GetValidPoint(f), rl = PS.ReferenceAnalysis->GetValidPoint(l);
  IXMLPoint cf = PS.CurrentAnalysis->GetValidPoint(f), cl = PS.CurrentAnalysis->GetValidPoint(l);
  if (!rf || !rl || !cf || !cl) return;
  const double r = RadToDegrees(
      AngleBetweenLines(cf->GetX(), cf->GetY(), cl->GetX(), cl->GetY(), rf->GetX(), rf->GetY(), rl->GetX(), rl->GetY()));
  double qx, qy;
  RotatePoint(rf->GetX(), rf->GetY(), 0, 0, -r, qx, qy);
  Position = {qx - cf->GetX(), qy - cf->GetY(), r};
}

EFixerStart TReferenceOverlay::StartFixerMode(std::string_view PointName, EModeView Type) {
  FixerPointName = PointName;
  FixerType = Type;
  // A statistics group's mean is computed from its members: none of its landmarks is placed.
  IXMLStage stage = PS.CurrentStage();
  if (!PS.Patient || !stage || PS.IsStatistics) return EFixerStart::FSNone;
  FFixerAnalysis = PS.CurrentAnalysis;
  FHasFixer = true;
  const auto ordinary = [&] {
    PS.ModeView = EModeView::MVFixer;
    PS.Point = PS.Sequence.GetPointSequencePoint(PointName);
    return EFixerStart::FSPoint;
  };
  // A reference is laid over another stage's tracing, or a photo over its own stage's X-ray
  // tracing; the only stage's X-ray has none to be laid on and is fixed landmark by landmark.
  const bool overlay = stage->No() != "1" || PS.ImageView == EImageView::IVPhoto;
  const bool onlyStage = stage->No() == "1" && PS.ImageView == EImageView::IVXray && PS.Patient->Stages() &&
                         PS.Patient->Stages()->Count() == 1;
  const bool group = bool(PS.Sequence.GetPointSequenceGroup(PointName));
  switch (Type) {
    case EModeView::MVFixer: return ordinary();
    case EModeView::MVToothFixer:
    case EModeView::MVGridReferenceFixer:
      if (!group) return EFixerStart::FSNone;
      if (Type == EModeView::MVToothFixer) StartToothFixer(PointName);
      else StartGridReferenceFixer(PointName);
      return EFixerStart::FSLandmarks;
    case EModeView::MVMainReferenceFixer:
      if (overlay && group) {
        StartMainReferenceFixer(PointName);
        return EFixerStart::FSOverlay;
      }
      return onlyStage ? ordinary() : EFixerStart::FSNone;
    case EModeView::MVReferenceFixer:
      if (overlay && group) {
        StartReferenceFixer(PointName);
        AlignReferenceOverlay(PointName);
        if (PS.ImageView == EImageView::IVXray) {
          if (PointName == "ma1" || PointName == "ma2") StartJawOverlay(EJawOverlay::JOLower);
          else if (PointName == "mx1" || PointName == "mx2") StartJawOverlay(EJawOverlay::JOUpper);
        }
        return EFixerStart::FSOverlay;
      }
      return onlyStage ? ordinary() : EFixerStart::FSNone;
    default: return EFixerStart::FSNone;
  }
}

bool TReferenceOverlay::ClickFixer(double X, double Y) {
  const EModeView mode = PS.ModeView;
  if (!PS.PlaceFixer(FixerPointName, X, Y)) return false;
  if (OnFixerPlaced) OnFixerPlaced(mode);
  return true;
}

void TReferenceOverlay::RelokListedPoints(double TranslationX, double TranslationY, double Rotation) {
  std::string list = PS.Group->Attribute("Relok");
  const std::string type = StageTypeOf(PS.CurrentStage());
  const bool surgical = type == "PS" || type == "AS";
  if (PS.ModeView == EModeView::MVReferenceFixer && PS.Group->Attribute("Id") == "MaxillaryReferenceLine" && surgical)
    list = "pm,nl2";
  for (const std::string& id : ListEntries(list)) {
    IXMLPoint ref = ReferencePointFor(id);
    if (!ref) continue;
    IXMLPoint point = PS.CurrentAnalysis->AddPoint(id);
    if (!point) continue;
    point->SetXY(ref->GetX(), ref->GetY());
    TransformInv(point, TranslationX, TranslationY, Rotation);
  }
}

void TReferenceOverlay::CopyReferenceLandmarks() {
  std::string list = PS.Group->Attribute("RelokRefs");
  const std::string type = StageTypeOf(PS.CurrentStage());
  if (PS.ModeView == EModeView::MVReferenceFixer && PS.Group->Attribute("Id") == "MandibularReferenceLine" &&
      (type == "PS" || type == "AS"))
    list.clear();
  for (const std::string& entry : ListEntries(list)) {
    const std::size_t underscore = entry.find('_');
    if (underscore == std::string::npos || entry.substr(0, underscore) != "ref") continue;
    IXMLPoint ref = ReferencePointFor(entry.substr(underscore + 1));
    if (!ref) continue;
    if (IXMLPoint point = PS.CurrentAnalysis->AddPoint(entry)) point->SetXY(ref->GetX(), ref->GetY());
  }
  PredictMaxillaryReference();
}

// The maxilla's reference line of the earlier stage, carried forward by the growth expected
// between the stages: less the more the patient has grown up.
void TReferenceOverlay::PredictMaxillaryReference() {
  IXMLPointData cur = PS.CurrentAnalysis;
  for (const char* id : {"ref_mx1", "ref_mx2", "ref_mxrp", "ref_mxcr"})
    if (!cur->IsValid2D(id)) return;
  IXMLPointData ref = PS.ReferenceAnalysis;
  if (!ref) return;
  double a = -1 / 365.25;
  if (IXMLStage stage = PS.CurrentStage())
    if (IXMLCDS cds = stage->CDS()) {
      IXMLAge skeletal = cds->SkeletalAge();
      IXMLAge chronological = cds->ChronologicalAge();
      if (skeletal && skeletal->Adult())
        a = 18.9;
      else if (skeletal && skeletal->Age() != -1)
        a = skeletal->Age() / 365.25;
      else if (chronological)
        a = chronological->Age() / 365.25;
    }
  double dN = ref->GetChangeLength("n", "sa", "s") - cur->GetChangeLength("n", "sa", "s");
  const double dP = ref->GetChangeLength("spg", "n", "pg") - cur->GetChangeLength("spg", "n", "pg");
  const double dA1 = ref->GetAngleFromLineLToK("n", "spg", "n", "sa") - cur->GetAngleFromLineLToK("n", "spg", "n", "sa");
  const double dA2 =
      ref->GetAngleFromLineLToK("ma2", "ma1", "sa", "n") - cur->GetAngleFromLineLToK("ma2", "ma1", "sa", "n");
  std::string sex;
  if (PS.Patient)
    if (IXMLMaindata maindata = PS.Patient->Maindata())
      if (IXMLNode node = maindata->SexNode()) sex = node->Text();
  double g, w;
  if (sex == "Female") {
    a = std::clamp(a, 6.5, 15.5);
    g = std::sqrt((81 - (a - 6.5) * (a - 6.5)) * 49 / 81) / 5;
    w = 0.3;
  } else {
    a = std::clamp(a, 6.5, 17.0);
    g = std::sqrt((100 - (a - 7) * (a - 7)) * 49 / 100) / 5;
    w = 0.28;
  }
  const double gP = g * w * dP;
  const double r1 = g * w * dA1;
  double r2 = 0.5 * dA2 - r1;
  if (g == 0) {
    r2 = 0;
    dN = 0;
  }
  cur->AssignPoint("tp1", "n");
  cur->Grow({"tp1", "ref_mxrp", "ref_mxcr", "ref_mx1", "ref_mx2", "ref_mx1l", "ref_mx2l"}, "sa", -dN);
  cur->Rotate({"ref_mx1", "ref_mx2", "ref_mx1l", "ref_mx2l", "ref_mxrp", "ref_mxcr"}, "n", r1);
  cur->Grow({"ref_mxrp", "ref_mxcr", "ref_mx1", "ref_mx2", "ref_mx1l", "ref_mx2l"}, "n", gP);
  cur->Rotate({"ref_mx1", "ref_mx2"}, "ref_mxcr", r2);
  cur->Rotate({"ref_mx1l", "ref_mx2l"}, "ref_mxcr", r2);
}

void TReferenceOverlay::DeleteListedReferences() {
  for (const char* id : {"ref_mx1", "ref_mx2", "ref_mxrp"})
    if (!PS.CurrentAnalysis->IsValid2D(id)) return;
  IXMLPoints points = PS.CurrentAnalysis->Points();
  if (!points) return;
  for (const std::string& id : ListEntries(PS.Group->Attribute("DeleteRefs"))) points->DeletePoint(id);
}

void TReferenceOverlay::GetCurrentReferenceRelok(double& NewTranslationX, double& NewTranslationY,
                                                 double& NewRotation, double BaseTranslationX,
                                                 double BaseTranslationY, double BaseRotation, double TranslationX,
                                                 double TranslationY, double Rotation) const {
  if (!PS.Group || !PS.ReferenceAnalysis) return;
  IXMLPoint f = ReferencePointFor(IdOf(PS.Group->GetFirst()));
  IXMLPoint l = ReferencePointFor(IdOf(PS.Group->GetLast()));
  if (!f || !l) return;
  double fbx, fby, lbx, lby, fcx, fcy, lcx, lcy;
  TransformInv2(fbx, fby, f->GetX(), f->GetY(), BaseTranslationX, BaseTranslationY, BaseRotation);
  TransformInv2(lbx, lby, l->GetX(), l->GetY(), BaseTranslationX, BaseTranslationY, BaseRotation);
  TransformInv2(fcx, fcy, f->GetX(), f->GetY(), TranslationX, TranslationY, Rotation);
  TransformInv2(lcx, lcy, l->GetX(), l->GetY(), TranslationX, TranslationY, Rotation);
  // Coincident landmarks give no direction: the jaw overlay stays where it is.
  if (Distance(lbx, lby, fbx, fby) == 0 || Distance(lcx, lcy, fcx, fcy) == 0) return;
  NewRotation = -RadToDegrees(AngleBetweenLines(lbx, lby, fbx, fby, lcx, lcy, fcx, fcy));
  double x, y;
  RelokPoint(lcx, lcy, lbx, lby, fbx, fby, 0, 0, -1000, 0, x, y);
  NewTranslationX = -x;
  NewTranslationY = -y;
}

std::vector<IXMLPoint> TReferenceOverlay::PointSetPoints(bool Photo) const {
  std::vector<IXMLPoint> points;
  if (!PS.CurrentAnalysis) return points;
  IXMLPoints set = Photo ? PS.CurrentAnalysis->PhotoPoints() : PS.CurrentAnalysis->Points();
  if (!set) return points;
  for (const IXMLNode& child : set->Children())
    if (IXMLPoint point = child->TryAs<TXMLPoint>()) points.push_back(point);
  return points;
}

bool TReferenceOverlay::RelocateLandmarks(const std::vector<IXMLPoint>& Points, double A1x, double A1y, double A2x,
                                          double A2y, double B1x, double B1y, double B2x, double B2y,
                                          std::string_view What) {
  const std::string refused = "The " + std::string(What) + " was not relocated: ";
  if (Distance(A1x, A1y, A2x, A2y) == 0 || Distance(B1x, B1y, B2x, B2y) == 0) {
    PS.StatusText = refused + "its two landmarks lie on the same spot.";
    return false;
  }
  // Everything is computed before anything is stored, so a failure leaves every landmark as it was.
  std::vector<std::pair<double, double>> moved;
  moved.reserve(Points.size());
  for (const IXMLPoint& point : Points) {
    if (!point->IsValid2D()) {
      moved.emplace_back(0, 0);
      continue;
    }
    double x, y;
    RelokPoint(point->GetX(), point->GetY(), A1x, A1y, A2x, A2y, B1x, B1y, B2x, B2y, x, y);
    if (!StorableCoordinate(x) || !StorableCoordinate(y)) {
      PS.StatusText = refused + "a landmark would leave the picture's range.";
      return false;
    }
    moved.emplace_back(x, y);
  }
  for (std::size_t i = 0; i < Points.size(); ++i)
    if (Points[i]->IsValid2D()) Points[i]->SetXY(moved[i].first, moved[i].second);
  return true;
}

void TReferenceOverlay::RelokMainReference(const IXMLPointSequenceGroup& G) {
  if (!G || !PS.CurrentAnalysis) return;
  PS.StatusText.clear();
  IXMLPoint f = PS.CurrentAnalysis->GetValidPoint(IdOf(G->GetFirst()));
  IXMLPoint l = PS.CurrentAnalysis->GetValidPoint(IdOf(G->GetLast()));
  if (!f || !l) {
    PS.StatusText = "The main reference was not relocated: its landmarks are not digitised.";
    return;
  }
  const bool photo = IdOf(G->GetFirst()).starts_with(kPhoto);
  if (!RelocateLandmarks(PointSetPoints(photo), l->GetX(), l->GetY(), f->GetX(), f->GetY(), 0, 0, -10000, 0,
                         "main reference"))
    return;
  PS.SetReferenceIds();
  if (!PS.ThirdRefId().empty())
    if (IXMLPoint third = PS.GetOrAddPoint(PS.ThirdRefId())) third->SetXY(f->GetX(), f->GetY());
}

void TReferenceOverlay::RelokGridReference(const IXMLPointSequenceGroup& G) {
  if (!G || !PS.CurrentAnalysis) return;
  PS.StatusText.clear();
  IXMLPoint f = PS.CurrentAnalysis->GetValidPoint(IdOf(G->GetFirst()));
  IXMLPoint l = PS.CurrentAnalysis->GetValidPoint(IdOf(G->GetLast()));
  if (!f || !l) {
    PS.StatusText = "The grid reference was not relocated: its landmarks are not digitised.";
    return;
  }
  // The grid keeps its place: the tracing and the picture move onto the grid's old position.
  RelocateLandmarks(PointSetPoints(false), f->GetX(), f->GetY(), l->GetX(), l->GetY(), FixerT1X, FixerT1Y, FixerT2X,
                    FixerT2Y, "grid reference");
}

// --- fixers ----------------------------------------------------------------------------------------

void TReferenceOverlay::StartFixer(std::string_view PointName, EModeView Mode, bool Overlay) {
  IXMLPointSequenceGroup group = PS.Sequence.GetPointSequenceGroup(PointName);
  if (!group) return;
  FFixerAnalysis = PS.CurrentAnalysis;
  FHasFixer = true;
  PS.Group = group;
  PS.PointT1 = group->GetFirst();
  PS.PointT2 = PS.Point = group->GetLast();
  StoreFixerPoints();
  PS.ModeView = Mode;
  if (Overlay) {
    PS.RotationCenter = group->Attribute("RotationCenter");
    PS.IsOverlay = true;
  }
}

void TReferenceOverlay::StartToothFixer(std::string_view PointName) {
  StartFixer(PointName, EModeView::MVToothFixer, false);
}
void TReferenceOverlay::StartGridReferenceFixer(std::string_view PointName) {
  StartFixer(PointName, EModeView::MVGridReferenceFixer, false);
}
void TReferenceOverlay::StartReferenceFixer(std::string_view PointName) {
  StartFixer(PointName, EModeView::MVReferenceFixer, true);
}
void TReferenceOverlay::StartMainReferenceFixer(std::string_view PointName) {
  StartFixer(PointName, EModeView::MVMainReferenceFixer, true);
}

void TReferenceOverlay::StoreFixerPoints() {
  FixerT1X = FixerT1Y = FixerT2X = FixerT2Y = 0;
  if (!PS.CurrentAnalysis) return;
  if (IXMLPoint p = PS.CurrentAnalysis->GetValidPoint(IdOf(PS.PointT1))) FixerT1X = p->GetX(), FixerT1Y = p->GetY();
  if (IXMLPoint p = PS.CurrentAnalysis->GetValidPoint(IdOf(PS.PointT2))) FixerT2X = p->GetX(), FixerT2Y = p->GetY();
}

void TReferenceOverlay::RestoreFixerPoints() {
  // Only into the patient shown: an analysis of a patient let go of is no longer written.
  IXMLPointData analysis = FFixerAnalysis.lock();
  if (!analysis || !PS.Patient || analysis->OwnerDocument() != PS.Patient->OwnerDocument()) return;
  if (IXMLPoint p = GetOrAddPointOf(analysis, IdOf(PS.PointT1))) p->SetXY(FixerT1X, FixerT1Y);
  if (IXMLPoint p = GetOrAddPointOf(analysis, IdOf(PS.PointT2))) p->SetXY(FixerT2X, FixerT2Y);
}

void TReferenceOverlay::LeaveFixer() {
  DisarmFixer();
  FHasFixer = false;
  const EModeView mode = PS.ModeView;
  if (mode < EModeView::MVFixer) {
    FFixerAnalysis.reset();
    return;
  }
  if (mode == EModeView::MVToothFixer || mode == EModeView::MVGridReferenceFixer) RestoreFixerPoints();
  FFixerAnalysis.reset();
  const bool jaw = JawOverlay != EJawOverlay::JONone;
  if (mode == EModeView::MVReferenceFixer || mode == EModeView::MVMainReferenceFixer) {
    PS.IsOverlay = false;
    ResetPosition();
  }
  PS.View.DropGuides();
  PS.ModeView = EModeView::MVNormal;
  if (OnFixerLeft) OnFixerLeft(mode, jaw);
}

void TReferenceOverlay::KeepFixerOnItsAnalysis() {
  if (!FHasFixer && PS.ModeView < EModeView::MVFixer) return;
  IXMLPointData analysis = FFixerAnalysis.lock();
  if (analysis && analysis == PS.CurrentAnalysis) return;
  LeaveFixer();
}

EModeView TReferenceOverlay::FixerTypeOf(std::string_view PointName) const {
  IXMLPointSequenceGroup group = PS.Sequence.GetPointSequenceGroup(PointName);
  if (!group) return EModeView::MVNormal;
  const std::string kind = group->NodeName();
  if (kind == "Group") return EModeView::MVFixer;
  if (kind == "Tooth") return EModeView::MVToothFixer;
  if (kind == "MainReference") return EModeView::MVMainReferenceFixer;
  if (kind == "Reference") return EModeView::MVReferenceFixer;
  if (kind == "GridReference") return EModeView::MVGridReferenceFixer;
  return EModeView::MVNormal;
}

void TReferenceOverlay::ArmFixer(std::string_view PointName) { ArmFixer(PointName, FixerTypeOf(PointName)); }

void TReferenceOverlay::ArmFixer(std::string_view PointName, EModeView Type) {
  DisarmFixer();
  FixerPointName = PointName;
  FixerType = Type;
  PS.ModeView = EModeView::MVNormal;
  if (Type == EModeView::MVNormal || !PS.FixerTimer || PS.IsStatistics) return;
  FFixerAnalysis = PS.CurrentAnalysis;
  FHasFixer = true;
  // The pause lets the user move through the editor's rows without a fixer starting on each.
  PS.FixerTimer->Start(300, [this, name = std::string(PointName), Type] {
    if (PS.OnFixerDue) PS.OnFixerDue(PS, name, Type);
  });
}

void TReferenceOverlay::DisarmFixer() {
  if (PS.FixerTimer) PS.FixerTimer->Stop();
  if (PS.ModeView < EModeView::MVFixer) FHasFixer = false;
}
