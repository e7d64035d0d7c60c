#include "display/interaction/DigitizingSequence.h"

#include <charconv>
#include <cmath>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "display/interaction/PatientSelector.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Stage.h"

namespace {

std::string IdOf(const IXMLPointSequencePoint& point) { return point ? point->GetIdentifier() : std::string(); }

bool IsKind(const IXMLPointSequenceGroup& group, std::string_view kind) {
  return group && group->NodeName() == kind;
}

// The whole text as a decimal integer; false for anything else (blanks, "+", a fraction).
bool ParseInteger(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void TDigitizingSequence::StartInputSequence(const IXMLRegimen& ARegimen) {
  PS.Regimen = ARegimen;
  PS.Group = nullptr;
  PS.Point = PS.PointT1 = PS.PointT2 = nullptr;
  PS.IsTooth = PS.IsGridReference = PS.IsOverlay = PS.EndOfSequence = false;
  FPointSequence = PS.Regimen ? PS.Regimen->GetPointSequence(PS.Prefix() + AnalysisViewName(PS.AnalysisView)) : nullptr;
  FReferenceStage = PS.ReferenceStage;
  FStart = TPointSetState(SequencePointSet());
  FLastRelocation.reset();
  FStartRotation.reset();
  if (IXMLMaindata maindata = PS.Patient ? PS.Patient->Maindata() : nullptr)
    if (IXMLNode rotation = maindata->LateralRotationNode()) FStartRotation = rotation->Text();
  PS.ModeView = EModeView::MVInput;
  PS.SetReferenceIds();
  DetermineNextPoint();
  IXMLPointSequenceGroup first = FPointSequence ? FPointSequence->GetFirstGroup() : nullptr;
  PS.RotationCenter = first ? first->Attribute("RotationCenter") : std::string();
  PS.IsOverlay = false;
}

IXMLPoints TDigitizingSequence::SequencePointSet() const {
  if (!PS.CurrentAnalysis) return nullptr;
  return PS.ImageView == EImageView::IVPhoto ? PS.CurrentAnalysis->PhotoPoints() : PS.CurrentAnalysis->Points();
}

bool TDigitizingSequence::DeleteSequencePoints() {
  const bool changed = FStart.Restore();
  if (changed) ++FDeletions;
  return changed;
}

void TDigitizingSequence::End(TDrawingSettings& Settings) {
  PS.IsOverlay = false;
  PS.RotationCenter.clear();
  PS.Overlay.ResetPosition();
  PS.ModeView = EModeView::MVNormal;
  PS.State = EState::SStage;
  PS.DetermineInputPictures();
  Settings.ShowFill = PS.PreDigitizeShowFill;
}

bool TDigitizingSequence::RestoreLateralRotation() {
  IXMLMaindata maindata = PS.Patient ? PS.Patient->Maindata() : nullptr;
  IXMLNode rotation = maindata ? maindata->LateralRotationNode() : nullptr;
  if (!FStartRotation || !rotation || rotation->Text() == *FStartRotation) return false;
  rotation->SetText(*FStartRotation);
  return true;
}

TPoint2 TRelocation::Apply(TPoint2 P) const {
  TPoint2 r;
  RelokPoint(P.X, P.Y, A1x, A1y, A2x, A2y, B1x, B1y, B2x, B2y, r.X, r.Y);
  return r;
}

TPointSetState TDigitizingSequence::SequencePointsNow() const { return TPointSetState(SequencePointSet()); }

bool TDigitizingSequence::CanOverlayMainReference() const {
  if (!IsKind(PS.Group, "MainReference") || !PS.Group->GetFirst() || !PS.ReferenceAnalysis) return false;
  const bool photo = PS.ImageView == EImageView::IVPhoto;
  // An X-ray is laid over another stage's tracing; a photo may be laid over its own stage's.
  if (!photo && PS.ReferenceAnalysis == PS.CurrentAnalysis) return false;
  const std::string first = IdOf(PS.Group->GetFirst());
  const std::size_t dot = first.find('.');
  return PS.ReferenceAnalysis->IsValid2D(photo && dot != std::string::npos ? first.substr(dot + 1) : first);
}

void TDigitizingSequence::EndOverlayOutsideReference() {
  if (PS.ModeView != EModeView::MVReference || IsKind(PS.Group, "Reference")) return;
  PS.IsOverlay = false;
  PS.ModeView = EModeView::MVInput;
  PS.RotationCenter.clear();
}

void TDigitizingSequence::DetermineNextPoint() {
  if (PS.Point && PS.Group)
    if (IXMLPointSequencePoint next = PS.Group->GetNext(PS.Point)) {
      PS.Point = next;
      return;
    }
  IXMLPointSequenceGroup candidate =
      PS.Group ? NextGroup(PS.Group) : (FPointSequence ? FPointSequence->GetFirstGroup() : nullptr);
  // A group without landmarks has nothing to offer and is passed over like a skipped one.
  while (candidate && (ShouldSkipGroup(candidate) || !candidate->GetFirst())) candidate = NextGroup(candidate);
  PS.Group = candidate;
  if (!PS.Group) {
    PS.EndOfSequence = true;
    PS.Point = nullptr;
    return;
  }
  PS.Point = PS.Group->GetFirst();
  PS.IsTooth = IsKind(PS.Group, "Tooth");
  if (PS.IsTooth) {
    PS.PointT1 = PS.Point;
    PS.PointT2 = PS.Group->GetNext(PS.Point);
    PS.GetOrAddPoint(IdOf(PS.PointT1));
    if (PS.PointT2) PS.GetOrAddPoint(IdOf(PS.PointT2));
  }
  PS.IsGridReference = IsKind(PS.Group, "GridReference");
  if (PS.IsGridReference) {
    PS.PointT1 = PS.Point;
    PS.GetOrAddPoint(IdOf(PS.PointT1));
    if (IXMLPointSequencePoint second = PS.Group->GetNext(PS.Point)) {
      PS.Point = PS.PointT2 = second;
      PS.GetOrAddPoint(IdOf(second));
    }
  }
  if (IsKind(PS.Group, "Reference") && PS.ReferenceAnalysis && PS.ReferenceAnalysis != PS.CurrentAnalysis) {
    PS.IsOverlay = true;
    PS.SelectView = ESelectView::SVAll;
    PS.ModeView = EModeView::MVReference;
    PS.RotationCenter = PS.Group->Attribute("RotationCenter");
  }
}

IXMLPointSequenceGroup TDigitizingSequence::NextGroup(const IXMLPointSequenceGroup& G) const {
  if (!FPointSequence || !G) return nullptr;
  for (IXMLPointSequenceGroup group = FPointSequence->GetNextGroup(G); group;
       group = FPointSequence->GetNextGroup(group)) {
    const std::string condition = group->Attribute("Condition");
    if (condition.empty()) return group;
    // A condition naming no group of the sequence cannot be met.
    IXMLPointSequenceGroup named = FPointSequence->GetGroup(condition);
    IXMLPointSequencePoint first = named ? named->GetFirst() : nullptr;
    if (first && PS.CurrentAnalysis && PS.CurrentAnalysis->IsValid2D(first->GetIdentifier())) return group;
  }
  return nullptr;
}

bool TDigitizingSequence::ShouldSkipGroup(const IXMLPointSequenceGroup& G) const { return G && ShouldSkipByAttr(G); }

bool TDigitizingSequence::ShouldSkipByAttr(const IXMLPointSequenceGroup& G) const {
  const std::string attr = G->Attribute("Attr");
  if (attr == "HwDigitizer" || attr == "DigitizerNever") return true;
  const bool orthoFirst = attr == "Should_skip_if_not_MA_MS" || attr == "Should_skip_if_MA_MS";
  const bool surgical = attr == "Should_skip_if_not_PS_AS" || attr == "Should_skip_if_PS_AS";
  if (!orthoFirst && !surgical) return false;
  std::string type;
  if (IXMLStage stage = PS.CurrentStage()) {
    try {
      type = stage->StageType();
    } catch (const EXMLError&) {
      // A stage without a type is of no type: it meets none of the rules' types.
    }
  }
  const bool isMA = type == "MA" || type == "MS";
  const bool isPS = type == "PS" || type == "AS";
  if (attr == "Should_skip_if_not_MA_MS") return !isMA;
  if (attr == "Should_skip_if_MA_MS") return isMA;
  if (attr == "Should_skip_if_not_PS_AS") return !isPS;
  return isPS;
}

void TDigitizingSequence::InsertPoint(double X, double Y) {
  FLastRelocation.reset();
  if (!PS.Point || !PS.Group || !PS.CurrentAnalysis) return;
  PS.StatusText.clear();
  const std::string id = IdOf(PS.Point);
  // Where the landmark is expected, before the click moves anything.
  double predictedX = 0, predictedY = 0;
  const bool predicted = HasPrediction(predictedX, predictedY);
  if (!PS.IsTooth) {
    if (IXMLPoint p = PS.GetOrAddPoint(id)) p->SetXY(X, Y);
  } else if (!PlaceToothClick(X, Y)) {
    // Refused: the word is in StatusText and the same landmark is expected again.
    if (PS.OnInputEvent) PS.OnInputEvent(PS, PS.CurrentAnalysis->GetPoint(id));
    return;
  }
  const bool lastOfGroup = PS.Group->GetLast() == PS.Point;
  const std::string prefix = PS.Prefix();
  const IXMLPointData& analysis = PS.CurrentAnalysis;
  const std::string& firstRef = PS.FirstRefId();
  if (lastOfGroup && IsKind(PS.Group, "MainReference")) {
    // The click and the first reference landmark define the frame: the click goes to the origin
    // and the first reference landmark onto the negative x axis; the picture moves along.
    IXMLPoint first =
        firstRef.empty() || !analysis->IsValid2D(firstRef) ? nullptr : analysis->GetValidPoint(firstRef);
    if (!first) {
      PS.StatusText = "The main reference was not completed: its first landmark is not digitised.";
    } else {
      const double fx = first->GetX(), fy = first->GetY();
      std::vector<IXMLPoint> moved;
      for (const char* re : {"re1", "re2", "re3"})
        if (IXMLPoint p = analysis->GetValidPoint(prefix + re)) moved.push_back(p);
      moved.push_back(first);
      if (PS.Overlay.RelocateLandmarks(moved, X, Y, fx, fy, 0, 0, -10000, 0, "main reference")) {
        FLastRelocation = TRelocation{X, Y, fx, fy, 0, 0, -10000, 0};
        // The lateral frame puts the face on the left: a film facing right shows its second
        // reference landmark on the far side of the first from where it is expected.
        if (PS.AnalysisView == EAnalysisView::AVLateral && PS.Prefix().empty() && predicted &&
            (X - fx) * (predictedX - fx) + (Y - fy) * (predictedY - fy) < 0)
          PS.StatusText = "The face is expected to look to the left: " + id + " lies on the far side of " +
                          firstRef + ". For a film facing right: Stop, set Mirror in the analysis's Xray row to True, then Start "
                          "again.";
        if (IXMLPoint second = PS.GetOrAddPoint(PS.SecondRefId())) second->SetXY(0, 0);
        if (PS.AnalysisView == EAnalysisView::AVLateral) {
          if (!PS.ThirdRefId().empty())
            if (IXMLPoint third = PS.GetOrAddPoint(PS.ThirdRefId())) third->SetXY(first->GetX(), first->GetY());
          if (!PS.NSLHorizontalCorrection)
            if (IXMLMaindata maindata = PS.Patient ? PS.Patient->Maindata() : nullptr)
              if (maindata->LateralRotationNode())
                maindata->SetLateralRotation(-RadToDegrees(AngleBetweenLines(X, Y, fx, fy, 0, 0, -10000, 0)));
        }
      }
    }
  } else if (lastOfGroup && PS.IsGridReference) {
    IXMLPoint first = firstRef.empty() ? nullptr : analysis->GetValidPoint(firstRef);
    if (!first) {
      PS.StatusText = "The grid reference was not completed: its first landmark is not digitised.";
    } else {
      const double fx = first->GetX(), fy = first->GetY();
      std::vector<IXMLPoint> moved;
      for (const char* re : {"re1", "re2", "re3"})
        if (IXMLPoint p = analysis->GetValidPoint(prefix + re)) moved.push_back(p);
      if (IXMLPoint second = analysis->GetValidPoint(PS.SecondRefId())) moved.push_back(second);
      if (PS.Overlay.RelocateLandmarks(moved, fx, fy, X, Y, 0, 0, 0, -10000, "grid reference")) {
        first->SetXY(0, 0);
        FLastRelocation = TRelocation{fx, fy, X, Y, 0, 0, 0, -10000};
      }
    }
  }
  DetermineNextPoint();
  if (!PS.OnInputEvent) return;
  if (!PS.EndOfSequence && IsKind(PS.Group, "Reference") && PS.Patient && PS.Patient->Stages() &&
      PS.Patient->Stages()->GetFirst() == PS.CurrentStage()) {
    AutoPlaceReferencePoint();
    if (!PS.EndOfSequence && IsKind(PS.Group, "Reference")) AutoPlaceReferencePoint();
  }
  if (PS.EndOfSequence) {
    PS.OnInputEvent(PS, nullptr);
    return;
  }
  PS.OnInputEvent(PS, PS.CurrentAnalysis->GetPoint(IdOf(PS.Point)));
}

bool TDigitizingSequence::PlaceToothClick(double X, double Y) {
  IXMLPoint tip = PS.PointT1 ? PS.GetOrAddPoint(IdOf(PS.PointT1)) : nullptr;
  if (!tip) return true;
  // The tip is where it was clicked, whether or not the pointer's preview got there first.
  if (PS.Point == PS.PointT1) {
    tip->SetXY(X, Y);
    return true;
  }
  if (PS.Point != PS.PointT2) return true;
  IXMLPoint apex = PS.GetOrAddPoint(IdOf(PS.PointT2));
  // The preview draws no axis shorter than this either: such a click gives the tooth no direction.
  constexpr double kShortestAxis = 100;
  if (!tip->IsValid2D() || std::hypot(X - tip->GetX(), Y - tip->GetY()) < kShortestAxis) {
    PS.StatusText = "The tooth was not placed: the second click lies on the first and gives it no direction. Click "
                    "again away from it: " + PS.PointT2->GetName() + ".";
    return false;
  }
  // The standard length keeps the preview's axis; a tooth the pointer never previewed takes the click.
  if (apex && (!PS.StandardTooth || !apex->IsValid2D())) apex->SetXY(X, Y);
  return true;
}

// On the first stage nothing can be laid over, so a reference landmark goes where its
// prediction meets the line of its guide and destination landmarks.
void TDigitizingSequence::AutoPlaceReferencePoint() {
  IXMLPoint point = PS.GetOrAddPoint(IdOf(PS.Point));
  double px = 0, py = 0;
  if (!point || !HasPrediction(px, py)) return;
  IXMLPoint guide = PS.CurrentAnalysis->GetValidPoint(PS.Point->Attribute("ReferenceGuidePoint"));
  IXMLPoint destination = PS.CurrentAnalysis->GetValidPoint(PS.Point->Attribute("ReferenceDestinationPoint"));
  if (!guide || !destination) return;
  const double dx = destination->GetX() - guide->GetX();
  // A vertical guide line meets the prediction's x nowhere (or everywhere): the user clicks it.
  if (dx == 0) return;
  const double y = guide->GetY() + (destination->GetY() - guide->GetY()) * (px - guide->GetX()) / dx;
  if (!std::isfinite(y)) return;
  point->SetXY(px, y);
  DetermineNextPoint();
}

bool TDigitizingSequence::HasPrediction(double& X, double& Y) const {
  if (!PS.Point || !PS.CurrentAnalysis) return false;
  const std::string prediction = PS.Point->Attribute("Prediction");
  if (prediction.empty()) return false;
  const std::string_view text = prediction;
  const std::size_t open = text.find('(');
  const std::string_view id = text.substr(0, open);
  int dx = 0, dy = 0;
  if (open != std::string_view::npos) {
    // "id(dx,dy)": both offsets whole integers and the text closed by ")"; anything else names
    // no position.
    const std::size_t comma = text.find(',', open);
    if (comma == std::string_view::npos || text.back() != ')' || comma + 1 > text.size() - 1) return false;
    if (!ParseInteger(text.substr(open + 1, comma - open - 1), dx)) return false;
    if (!ParseInteger(text.substr(comma + 1, text.size() - 1 - comma - 1), dy)) return false;
  }
  if (id.empty()) return false;
  IXMLPoint landmark = PS.CurrentAnalysis->GetValidPoint(id);
  if (!landmark) return false;
  X = landmark->GetX() + dx;
  Y = landmark->GetY() + dy;
  if (!PS.Prefix().empty()) {
    X += 6000;
    Y -= 3000;
  }
  return true;
}

bool TDigitizingSequence::LayingFrame() const {
  return IsKind(PS.Group, "MainReference") && PS.Point && PS.Point != PS.Group->GetFirst();
}

bool TDigitizingSequence::CanSkip() const {
  return PS.Group && PS.Point && PS.Group->Attribute("Attr") == "Skip" && PS.Point == PS.Group->GetFirst();
}

void TDigitizingSequence::Skip() {
  if (!CanSkip()) return;
  if (PS.IsTooth) {
    PS.DeletePoint(IdOf(PS.PointT1));
    PS.DeletePoint(IdOf(PS.PointT2));
    PS.IsTooth = false;
  }
  PS.Point = PS.Group->GetLast();
  DetermineNextPoint();
  EndOverlayOutsideReference();
}

bool TDigitizingSequence::CanDelete() const {
  if (!PS.Group || !PS.Point) return false;
  const std::string id = IdOf(PS.Point);
  const std::string photo = "photo." + id;
  for (const std::string* ref : {&PS.Re1Id(), &PS.Re2Id(), &PS.FirstRefId(), &PS.SecondRefId(), &PS.ThirdRefId()})
    if (!ref->empty() && (*ref == id || *ref == photo)) return false;
  return true;
}

void TDigitizingSequence::Delete() {
  if (!CanDelete() || !FPointSequence || !PS.CurrentAnalysis) return;
  const bool tooth = IsKind(PS.Group, "Tooth");
  IXMLPointSequenceGroup group = PS.Group;
  IXMLPointSequencePoint point = PS.Point;
  if (tooth) {
    group = FPointSequence->GetPreviousGroup(PS.Group);
    point = group ? group->GetLast() : nullptr;
  }
  // Back to the last landmark that holds a position, passing over the groups this stage skips.
  while (group) {
    if (!ShouldSkipGroup(group))
      for (; point; point = group->GetPrevious(point))
        if (PS.CurrentAnalysis->IsValid2D(IdOf(point))) break;
    if (point && !ShouldSkipGroup(group)) break;
    group = FPointSequence->GetPreviousGroup(group);
    point = group ? group->GetLast() : nullptr;
  }
  if (!group || !point) return;
  if (tooth) {
    IXMLPointSequencePoint first = PS.Group->GetFirst();
    PS.DeletePoint(IdOf(first));
    if (IXMLPointSequencePoint second = PS.Group->GetNext(first)) PS.DeletePoint(IdOf(second));
  }
  PS.Group = group;
  PS.IsGridReference = false;
  EndOverlayOutsideReference();
  if (IsKind(group, "Tooth")) {
    PS.IsTooth = true;
    PS.Point = PS.PointT1 = group->GetFirst();
    PS.PointT2 = group->GetNext(PS.PointT1);
    return;
  }
  PS.IsTooth = false;
  PS.DeletePoint(IdOf(point));
  PS.Point = point;
  if (PS.ModeView == EModeView::MVReference) {
    // Still overlaying: the overlay lays this group again, from its first landmark, as Accept expects.
    PS.Point = group->GetFirst();
    PS.RotationCenter = group->Attribute("RotationCenter");
  }
  if (IsKind(group, "GridReference")) {
    PS.IsGridReference = true;
    PS.PointT1 = group->GetFirst();
    PS.PointT2 = group->GetNext(PS.PointT1);
    if (PS.PointT2) PS.Point = PS.PointT2;
  }
}

std::string TDigitizingSequence::GroupString(const IXMLPointSequenceGroup& Gr) const {
  std::string ids;
  if (Gr)
    for (IXMLPointSequencePoint p = Gr->GetFirst(); p; p = Gr->GetNext(p)) {
      if (!ids.empty()) ids += "-";
      ids += p->GetIdentifier();
    }
  return " (" + ids + ")";
}

std::string TDigitizingSequence::OverlayFacing() const {
  if (!PS.IsOverlay || !IsKind(PS.Group, "MainReference") || PS.AnalysisView != EAnalysisView::AVLateral ||
      PS.ImageView != EImageView::IVXray || !PS.CurrentPicture)
    return {};
  // The tracing laid over faces left; on a film facing right no move or turn matches it.
  const bool mirrored = PS.CurrentPicture->GetMirror();
  if (PS.ReferencePicture && PS.ReferencePicture != PS.CurrentPicture && PS.ReferencePicture->GetMirror() != mirrored)
    return std::string(mirrored ? "This X-ray is mirrored, the reference stage's is not"
                                : "The reference stage's X-ray is mirrored, this one is not") +
           ": if the tracing faces the other way, Stop, set the Xray row's Mirror to " + (mirrored ? "False" : "True") +
           ", then Start again";
  if (mirrored) return {};
  return "A film facing right: Stop, set the Xray row's Mirror to True, then Start again";
}

std::string TDigitizingSequence::PointInfoString() const {
  const IXMLPointSequenceGroup& group = PS.Group;
  if (!group || !PS.Point) return "";
  std::string text;
  const auto name = [](const IXMLPointSequencePoint& p) { return p ? p->GetName() : std::string(); };
  if (PS.IsOverlay) {
    text = "Overlay reference: " + group->Attribute("Id") + GroupString(group);
    // Before the hint, which the definition picture's corner shows as well.
    if (const std::string facing = OverlayFacing(); !facing.empty()) text += "   -   " + facing;
  } else if (PS.IsTooth) {
    text = "Tooth: " + name(PS.PointT1) + " -  " + name(PS.PointT2);
  } else if (PS.IsGridReference) {
    text = "GridReference: " + name(PS.PointT1) + " -  " + name(PS.PointT2);
  } else {
    text = PS.Point->GetName() + " [" + PS.Point->GetIdentifier() + "] in " + group->Attribute("Id") + GroupString(group);
    if (CanSkip()) text += " (skip)";
  }
  const std::string hint = group->Attribute("Hint");
  if (!hint.empty()) text += "   -   " + hint;
  return text;
}

IXMLPointSequenceGroup TDigitizingSequence::GetPointSequenceGroup(std::string_view Point) const {
  if (!PS.Regimen) return nullptr;
  IXMLPointSequence sequence = PS.Regimen->GetPointSequence(PS.Prefix() + AnalysisViewName(PS.AnalysisView));
  if (!sequence) return nullptr;
  for (IXMLPointSequenceGroup group = sequence->GetFirstGroup(); group; group = sequence->GetNextGroup(group))
    for (IXMLPointSequencePoint p = group->GetFirst(); p; p = group->GetNext(p))
      if (p->GetIdentifier() == Point) return group;
  return nullptr;
}

IXMLPointSequencePoint TDigitizingSequence::GetPointSequencePoint(std::string_view Point) const {
  IXMLPointSequenceGroup group = GetPointSequenceGroup(Point);
  if (group)
    for (IXMLPointSequencePoint p = group->GetFirst(); p; p = group->GetNext(p))
      if (p->GetIdentifier() == Point) return p;
  return nullptr;
}

bool TDigitizingSequence::IsFromNormalGroup(std::string_view Point) const {
  return IsKind(GetPointSequenceGroup(Point), "Group");
}
bool TDigitizingSequence::IsFromMainReference(std::string_view Point) const {
  return IsKind(GetPointSequenceGroup(Point), "MainReference");
}
bool TDigitizingSequence::IsFromReference(std::string_view Point) const {
  return IsKind(GetPointSequenceGroup(Point), "Reference");
}
bool TDigitizingSequence::IsFromGridReference(std::string_view Point) const {
  return IsKind(GetPointSequenceGroup(Point), "GridReference");
}
bool TDigitizingSequence::IsFromTooth(std::string_view Point) const {
  return IsKind(GetPointSequenceGroup(Point), "Tooth");
}

bool TDigitizingSequence::IsLastInGroup(std::string_view Point) const {
  IXMLPointSequenceGroup group = GetPointSequenceGroup(Point);
  IXMLPointSequencePoint last = group ? group->GetLast() : nullptr;
  return last && last->GetIdentifier() == Point;
}

void TDigitizingSequence::SetPoint(std::string_view Id) {
  PS.Group = nullptr;
  PS.Point = nullptr;
  if (!FPointSequence) return;
  for (IXMLPointSequenceGroup group = FPointSequence->GetFirstGroup(); group;
       group = FPointSequence->GetNextGroup(group)) {
    if (ShouldSkipGroup(group)) continue;
    for (IXMLPointSequencePoint p = group->GetFirst(); p; p = group->GetNext(p))
      if (p->GetIdentifier() == Id) {
        PS.Group = group;
        PS.Point = p;
        if (PS.OnInputEvent) PS.OnInputEvent(PS, nullptr);
        return;
      }
  }
}

void TDigitizingSequence::SetTooth(std::string_view Id) {
  SetPoint(Id);
  if (!PS.Group) return;
  PS.IsTooth = true;
  PS.PointT1 = PS.Group->GetFirst();
  PS.Point = PS.PointT2 = PS.Group->GetNext(PS.PointT1);
}

void TDigitizingSequence::SetGrid(std::string_view Id) {
  SetPoint(Id);
  if (!PS.Group) return;
  PS.IsGridReference = true;
  PS.PointT1 = PS.Group->GetFirst();
  PS.Point = PS.PointT2 = PS.Group->GetNext(PS.PointT1);
}

std::string TDigitizingSequence::DigitizerSound() const {
  if (PS.EndOfSequence) return "finish";
  return CanSkip() ? "whoosh" : "ding";
}

void TDigitizingSequence::PlayDigitizerSound() {
  if (PS.Sounds) PS.Sounds->PlaySound(DigitizerSound());
}

// --- previews under the pointer ------------------------------------------------------------------

TLandmarkGuides TDigitizingSequence::LandmarkGuides(double X, double Y) const {
  TLandmarkGuides guides;
  if (!PS.Point || !PS.CurrentAnalysis) return guides;
  const std::string ref = PS.Point->Attribute("ReferenceGuidePoint");
  if (IXMLPoint g = ref.empty() ? nullptr : PS.CurrentAnalysis->GetValidPoint(ref)) {
    const double dx = X - g->GetX(), dy = Y - g->GetY(), d = std::hypot(dx, dy);
    if (d > 0)
      guides.Line = std::pair{TPoint2{X + 1000 * dx / d, Y + 1000 * dy / d},
                              TPoint2{g->GetX() - 1000 * dx / d, g->GetY() - 1000 * dy / d}};
  }
  const std::string guide = PS.Point->Attribute("GuidePoint");
  if (IXMLPoint g = guide.empty() ? nullptr : PS.CurrentAnalysis->GetValidPoint(guide))
    guides.Point = TPoint2{g->GetX(), g->GetY()};
  return guides;
}

EPreview TDigitizingSequence::PreviewTooth(double X, double Y, bool Shift, TPoint2 Last,
                                           const IXMLPredefinedStructures& Structures, TReferenceLine& Line) {
  if (!PS.CurrentAnalysis || !PS.PointT1 || !PS.PointT2 || !PS.Group || !Structures) return EPreview::PNone;
  IXMLPredefinedStructure standard = Structures->GetStructure(PS.Group->Attribute("Style"));
  IXMLPoint r = standard ? standard->GetReferencePoint(0) : nullptr;
  if (!r) return EPreview::PNone;
  const double sx = r->GetX() * 2.5, sy = r->GetY() * 2.5;
  IXMLPoint t1 = PS.GetOrAddPoint(PS.PointT1->GetIdentifier());
  IXMLPoint t2 = PS.GetOrAddPoint(PS.PointT2->GetIdentifier());
  if (!t1 || !t2) return EPreview::PNone;
  if (PS.Point == PS.PointT1) {
    t1->SetXY(X, Y);
    t2->SetXY(X + sx, Y + sy);
    return EPreview::PMoved;
  }
  if (Shift) t1->SetXY(t1->GetX() + X - Last.X, t1->GetY() + Y - Last.Y);
  const double dx = X - t1->GetX(), dy = Y - t1->GetY(), d = std::hypot(dx, dy);
  if (d < 100) {
    t2->SetXY(t1->GetX() + sx, t1->GetY() + sy);
    return EPreview::PMoved;
  }
  const double len = 2.5 * std::hypot(r->GetX(), r->GetY());
  t2->SetXY(t1->GetX() + dx * len / d, t1->GetY() + dy * len / d);
  Line.SetVisible(true);
  Line.X1 = t1->GetX();
  Line.Y1 = t1->GetY();
  Line.X2 = X;
  Line.Y2 = Y;
  const double tooth = std::hypot(t2->GetX() - t1->GetX(), t2->GetY() - t1->GetY());
  Line.NHatches = PS.StandardTooth ? 0 : 4;
  for (int i = 0; i < 4; ++i) Line.Hatches[i] = tooth * (i + 1) / 4;
  return EPreview::PGuided;
}

EPreview TDigitizingSequence::PreviewGrid(double X, double Y, bool Shift, TPoint2 Last, TReferenceGrid& Grid) {
  if (!PS.CurrentAnalysis || !PS.Group) return EPreview::PNone;
  IXMLPointSequencePoint first = PS.Group->GetFirst();
  IXMLPointSequencePoint second = first ? PS.Group->GetNext(first) : nullptr;
  if (!second) return EPreview::PNone;
  IXMLPoint t1 = PS.GetOrAddPoint(first->GetIdentifier());
  IXMLPoint t2 = PS.GetOrAddPoint(second->GetIdentifier());
  if (!t1 || !t2) return EPreview::PNone;
  if (!Grid.Visible) {
    Grid.Visible = true;
    Last = {X, Y};
    t1->SetXY(0, 0);
    t2->SetXY(X, Y);
  }
  if (Shift) {
    t1->SetXY(t1->GetX() + X - Last.X, t1->GetY() + Y - Last.Y);
    t2->SetXY(t2->GetX() + X - Last.X, t2->GetY() + Y - Last.Y);
  } else {
    t2->SetXY(X, Y);
  }
  Grid.X1 = t1->GetX();
  Grid.Y1 = t1->GetY();
  Grid.X2 = t2->GetX();
  Grid.Y2 = t2->GetY();
  return EPreview::PGuided;
}
