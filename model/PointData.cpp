#include "model/PointData.h"

#include "model/Date.h"
#include "model/MathLib.h"
#include "model/Picture.h"
#include "model/RecomputeShortcuts.h"
#include "model/Variable.h"

namespace {

// "photo.li" -> ("photo", "li"); an Id without "." has an empty head and is all rest.
void SplitHead(std::string_view id, std::string_view& head, std::string_view& rest) {
  const auto dot = id.find('.');
  if (dot == std::string_view::npos) {
    head = {};
    rest = id;
  } else {
    head = id.substr(0, dot);
    rest = id.substr(dot + 1);
  }
}

}  // namespace

void TXMLPointData::AfterConstruction() {
  RegisterChildNode<TXMLDate>("Date");
  RegisterChildNode<TXMLPicture>("Xray");
  RegisterChildNode<TXMLPicture>("Photo");
  RegisterChildNode<TXMLPicture>("Model");
  RegisterChildNode<TXMLPoints>("Points");
  RegisterChildNode<TXMLPoints>("PhotoPoints");
  RegisterChildNode<TXMLPoints>("CalculatedPoints");
  RegisterChildNode<TXMLPoints>("BackupPoints");
  RegisterChildNode<TXMLPoints>("BackupCalculatedPoints");
  RegisterChildNode<TXMLVariables>("Variables");
}

IXMLPoints TXMLPointData::PointSet(std::string_view Name) const {
  IXMLNode child = FindChild(Name);
  return child ? child->As<TXMLPoints>() : nullptr;
}

IXMLPoints TXMLPointData::Points() { return PointSet("Points"); }
IXMLPoints TXMLPointData::PhotoPoints() { return PointSet("PhotoPoints"); }
IXMLPoints TXMLPointData::CalculatedPoints() { return PointSet("CalculatedPoints"); }

IXMLDate TXMLPointData::Date() {
  IXMLNode child = FindChild("Date");
  return child ? child->As<TXMLDate>() : nullptr;
}

IXMLPicture TXMLPointData::GetPicture(std::string_view Name) {
  IXMLNode child = FindChild(Name);
  return child ? child->As<TXMLPicture>() : nullptr;
}

IXMLPicture TXMLPointData::Xray() { return GetPicture("Xray"); }
IXMLPicture TXMLPointData::Photo() { return GetPicture("Photo"); }
IXMLPicture TXMLPointData::Model() { return GetPicture("Model"); }

IXMLVariables TXMLPointData::GetVariables() {
  IXMLNode child = FindChild("Variables");
  return child ? child->As<TXMLVariables>() : nullptr;
}

void TXMLPointData::Clean() {
  for (const char* name : {"Xray", "Photo", "Model"})
    if (IXMLPicture picture = GetPicture(name)) picture->Clean();
  for (const char* name : {"PhotoPoints", "Points", "CalculatedPoints"})
    if (IXMLPoints set = PointSet(name)) set->Clean();
}

// ---------------------------------------------------------------- look-ups

IXMLPoint TXMLPointData::GetPoint(std::string_view Id) {
  if (IXMLPoints set = Points())
    if (IXMLPoint point = set->GetPoint(Id)) return point;
  if (IXMLPoints set = CalculatedPoints())
    if (IXMLPoint point = set->GetPoint(Id)) return point;
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  if (head == "photo")
    if (IXMLPoints set = PhotoPoints()) return set->GetPoint(rest);
  return nullptr;
}

IXMLPoint TXMLPointData::GetValidPoint(std::string_view Id) {
  if (IXMLPoints set = Points())
    if (IXMLPoint point = set->GetPoint(Id); point && point->IsValid2D()) return point;
  if (IXMLPoints set = CalculatedPoints())
    if (IXMLPoint point = set->GetPoint(Id); point && point->IsValid2D()) return point;
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  if (head == "photo")
    if (IXMLPoints set = PhotoPoints())
      if (IXMLPoint point = set->GetPoint(rest); point && point->IsValid2D()) return point;
  return nullptr;
}

bool TXMLPointData::IsValid2D(std::string_view Id) { return GetValidPoint(Id) != nullptr; }

bool TXMLPointData::IsValid3D(std::string_view Id) {
  if (IXMLPoints set = Points(); set && set->IsValid3D(Id)) return true;
  IXMLPoints set = CalculatedPoints();
  return set && set->IsValid3D(Id);
}

bool TXMLPointData::Exists(std::string_view Id) { return GetPoint(Id) != nullptr; }

bool TXMLPointData::IsMirrored() {
  if (NodeName() != "Lateral") return false;
  IXMLPoint re1 = GetValidPoint("re1");
  return re1 && re1->GetX() > 0;
}

IXMLPoint TXMLPointData::GetCalculatedPoint(std::string_view Id) {
  IXMLPoints set = CalculatedPoints();
  return set ? set->GetPoint(Id) : nullptr;
}

IXMLPoint TXMLPointData::GetOrAddCalculatedPoint(std::string_view Id) {
  IXMLPoints set = CalculatedPoints();
  if (!set) return nullptr;
  IXMLPoint point = set->GetPoint(Id);
  return point ? point : set->AddPoint(Id);
}

void TXMLPointData::ClearCalculationPoint(std::string_view Id) {
  if (IXMLPoint point = GetCalculatedPoint(Id)) point->Clear();
}

IXMLPoint TXMLPointData::AddPoint(std::string_view Id) {
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  IXMLPoints set = head == "photo" ? PhotoPoints() : Points();
  return set ? set->AddPoint(rest) : nullptr;
}

void TXMLPointData::DeletePoint(std::string_view Id) {
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  if (IXMLPoints set = head == "photo" ? PhotoPoints() : Points()) set->DeletePoint(rest);
}

void TXMLPointData::Update(const IXMLPredefinedStructures& PSS, const std::string& StageType) {
  const bool shortcut = RecomputeShortcuts().UpdateOnlyChangedAnalyses;
  // The scripts read nothing but the analysis, its parent's name, PSS and the stage type, and
  // they build the same points again from the points they built.
  if (shortcut && PointsCurrent() && StageType == FBuiltFor && FBuiltWith.lock() == PSS &&
      (!PSS || PSS->ChangeStamp() == FBuiltWithStamp))
    return;
  CalculatePoints(PSS, StageType);
  if (IXMLPoints set = CalculatedPoints()) set->RehashWhenStale();
  FBuiltWith = PSS;
  FBuiltWithStamp = PSS ? PSS->ChangeStamp() : 0;
  FBuiltFor = StageType;
  FBuiltAt = TakeChangeEpoch();
}

bool TXMLPointData::PointsCurrent() const { return FBuiltAt != 0 && IsBound() && ChangeStamp() <= FBuiltAt; }

void TXMLPointData::OnlyVariablesChanged() {
  if (FBuiltAt != 0) FBuiltAt = TakeChangeEpoch();
}

// ---------------------------------------------------------------- coordinates

bool TXMLPointData::ValidXY(std::string_view Id, double& X, double& Y) {
  IXMLPoint point = GetValidPoint(Id);
  if (!point) return false;
  X = point->GetX();
  Y = point->GetY();
  return true;
}

void TXMLPointData::AnyXY(std::string_view Id, double& X, double& Y) {
  IXMLPoint point = GetValidPoint(Id);
  if (!point) point = GetPoint(Id);
  X = point ? point->GetX() : 0;
  Y = point ? point->GetY() : 0;
}

void TXMLPointData::SetResult(std::string_view PRes, double X, double Y) {
  IXMLPoint point = GetOrAddCalculatedPoint(PRes);
  if (!point) return;
  point->SetXY(X, Y);
  if (!point->IsValid2D()) point->Clear();
}

// ---------------------------------------------------------------- measurements

double TXMLPointData::GetLength(std::string_view P1, std::string_view P2) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return 0;
  return Distance(x1, y1, x2, y2);
}

double TXMLPointData::GetChangeLength(std::string_view P1, std::string_view P2,
                                      std::string_view RefP) {
  if (!IsValid2D(P1) || !IsValid2D(P2) || !IsValid2D(RefP)) return 0;
  const double length = GetLength(P1, P2);
  return GetLength(P2, RefP) >= GetLength(P1, RefP) ? -length : length;
}

double TXMLPointData::GetAngleFromLineLToK(std::string_view Pl1, std::string_view Pl2,
                                           std::string_view Pk1, std::string_view Pk2) {
  double l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y;
  AnyXY(Pl1, l1x, l1y);
  AnyXY(Pl2, l2x, l2y);
  AnyXY(Pk1, k1x, k1y);
  AnyXY(Pk2, k2x, k2y);
  return RadToDegrees(AngleBetweenLines(l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y));
}

double TXMLPointData::GetAngleFromHorizontal(std::string_view Pl1, std::string_view Pl2) {
  double x1, y1, x2, y2;
  AnyXY(Pl1, x1, y1);
  AnyXY(Pl2, x2, y2);
  return RadToDegrees(LineAngle(x1, y1, x2, y2));
}

// ---------------------------------------------------------------- assignments

void TXMLPointData::AssignPoint(std::string_view Dest, std::string_view Source) {
  double x, y;
  if (ValidXY(Source, x, y))
    SetResult(Dest, x, y);
  else
    ClearCalculationPoint(Dest);
}

void TXMLPointData::Assign3DPoint(std::string_view Dest, std::string_view Source) {
  IXMLPoint source = GetValidPoint(Source);
  if (!source) {
    ClearCalculationPoint(Dest);
    return;
  }
  IXMLPoint dest = GetOrAddCalculatedPoint(Dest);
  if (!dest) return;
  dest->SetXY(source->GetX(), source->GetY());
  dest->SetZ(source->GetZ());
  if (!dest->IsValid3D()) dest->Clear();
}

void TXMLPointData::Assign3DInputPoint(std::string_view Dest, std::string_view Source) {
  IXMLPoint source = GetValidPoint(Source);
  IXMLPoint dest = GetPoint(Dest);
  if (!source || !dest) return;
  // Read first: Dest and Source may be one point.
  const double x = source->GetX(), y = source->GetY(), z = source->GetZ();
  dest->SetXY(x, y);
  dest->SetZ(z);
}

void TXMLPointData::AssignFArtPoint(std::string_view Dest, std::string_view Source) {
  IXMLPoint source = GetValidPoint(Source);
  if (source)
    SetResult(Dest, source->GetZ() - 3500, source->GetY());
  else
    ClearCalculationPoint(Dest);
}
