/*
 * Gives a patient's data sets their typed XML children and carries landmarks between coordinate
 * frames. AfterConstruction ties element names to node classes, and the accessors look the child
 * up by name on every call, so no pointer to a child is cached here. Each analysis setter runs
 * through AppendAnalysis, which appends first and then restores the document order. The three
 * relocations share one path: test the points, copy their coordinates as plain values, then let
 * StoreRelocated compute and write each result.
 */
#include "model/Stage.h"

#include <cmath>
#include <cstdint>

#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Date.h"
#include "model/MathLib.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Variable.h"

namespace {

// Coordinates copied out of a point, so that writing to the point later does not change the values
// a relocation is working with.
struct TXY {
  double X = 0, Y = 0;
};

// The result of GetValidPoint is used at once, so callers must have found IsValid2D true for this
// id first.
TXY XYOf(TXMLPointData& analysis, std::string_view id) {
  IXMLPoint point = analysis.GetValidPoint(id);
  return {point->GetX(), point->GetY()};
}

// Tells whether a computed coordinate fits a 32-bit integer once rounded. NaN and infinity are
// turned down before the rounding.
bool Storable(double v) {
  if (!std::isfinite(v)) return false;
  // The range test is made on the rounded value: 2147483647.4 rounds to 2147483647 and passes,
  // 2147483647.6 rounds to 2147483648 and does not.
  const double r = RoundHalfEven(v);
  return r >= static_cast<double>(INT32_MIN) && r <= static_cast<double>(INT32_MAX);
}

// P carried by the motion that maps line From onto line To, written as the calculated point Id.
// A result beyond what a coordinate holds leaves the point cleared, never half-written.
void StoreRelocated(TXMLPointData& res, std::string_view id, TXY p, TXY from1, TXY from2, TXY to1,
                    TXY to2) {
  // All coordinates arrive by value, so the point written here may be the very one that p was read
  // from.
  double x = 0, y = 0;
  RelokPoint(p.X, p.Y, from1.X, from1.Y, from2.X, from2.Y, to1.X, to1.Y, to2.X, to2.Y, x, y);
  IXMLPoint point = res.GetOrAddCalculatedPoint(id);
  if (!point) return;
  if (Storable(x) && Storable(y))
    point->SetXY(x, y);
  else
    point->Clear();
}

// A segment of no length has no direction, so it defines no motion.
bool HasLength(TXY from, TXY to) { return from.X != to.X || from.Y != to.Y; }

}  // namespace

// ---------------------------------------------------------------- TXMLDataSet

void TXMLDataSet::AfterConstruction() {
  // The classes named here must match those the accessors ask ChildAs for. "No" is left out
  // because it is only read and written as text.
  RegisterChildNode<TXMLPointData>("Lateral");
  RegisterChildNode<TXMLPointData>("Frontal");
  RegisterChildNode<TXMLPointData>("UpperArch");
  RegisterChildNode<TXMLPointData>("LowerArch");
  RegisterChildNode<TXMLArticulatorData>("Articulator");
  RegisterChildNode<TXMLDate>("Date");
}

// A data set whose "No" is "3" answers "DataSet3", one without the element "DataSet0".
std::string TXMLDataSet::Identifier() const { return "DataSet" + No(); }

std::string TXMLDataSet::No() const {
  IXMLNode child = FindChild("No");
  return child ? child->Text() : "0";
}

void TXMLDataSet::SetNo(std::string_view Value) { SetChildText("No", Value); }

IXMLDate TXMLDataSet::GetDate() const { return ChildAs<TXMLDate>("Date"); }

IXMLPointData TXMLDataSet::Lateral() const { return ChildAs<TXMLPointData>("Lateral"); }
IXMLPointData TXMLDataSet::Frontal() const { return ChildAs<TXMLPointData>("Frontal"); }
IXMLPointData TXMLDataSet::UpperArch() const { return ChildAs<TXMLPointData>("UpperArch"); }
IXMLPointData TXMLDataSet::LowerArch() const { return ChildAs<TXMLPointData>("LowerArch"); }
IXMLArticulatorData TXMLDataSet::Articulator() const {
  return ChildAs<TXMLArticulatorData>("Articulator");
}

void TXMLDataSet::AppendAnalysis(const IXMLNode& Analysis) {
  if (!Analysis) return;
  // The analysis lands behind all other children, which is wrong for all but the Articulator until
  // OrderAnalyses has moved the later ones behind it.
  AppendNode(Analysis);
  OrderAnalyses();
}

void TXMLDataSet::SetLateral(const IXMLPointData& Analysis) { AppendAnalysis(Analysis); }
void TXMLDataSet::SetFrontal(const IXMLPointData& Analysis) { AppendAnalysis(Analysis); }
void TXMLDataSet::SetUpperArch(const IXMLPointData& Analysis) { AppendAnalysis(Analysis); }
void TXMLDataSet::SetLowerArch(const IXMLPointData& Analysis) { AppendAnalysis(Analysis); }
void TXMLDataSet::SetArticulator(const IXMLArticulatorData& Analysis) { AppendAnalysis(Analysis); }

void TXMLDataSet::OrderAnalyses() {
  // Looked up before any move, so each is moved once.
  const IXMLNode moved[] = {FindChild("Frontal"), FindChild("UpperArch"), FindChild("LowerArch"),
                            FindChild("Articulator")};
  // Each append puts its node behind the previous one, so the array order becomes the document
  // order. Lateral, UpperArch, Articulator, Frontal turns into Lateral, Frontal, UpperArch,
  // Articulator.
  for (const IXMLNode& analysis : moved)
    if (analysis) AppendNode(analysis);
}

void TXMLDataSet::DeleteAllVariables() {
  for (const char* name : AnalysisNames)
    if (IXMLPointData analysis = GetAnalysis(name)) analysis->DeleteAllVariables();
}

IXMLPointData TXMLDataSet::GetAnalysis(std::string_view Name) const {
  return ChildAs<TXMLPointData>(Name);
}

void TXMLDataSet::Clean() {
  // The names are spelled out instead of taken from AnalysisNames, which DeleteAllVariables uses
  // and which takes in the Articulator as well.
  for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"})
    if (IXMLPointData analysis = GetAnalysis(name)) analysis->Clean();
}

void TXMLDataSet::RelokXY(const IXMLPointData& Res, const IXMLPointData& Ref, std::string_view P,
                          std::string_view PBase, std::string_view PDir) {
  if (!Res || !Ref) return;
  // P has to be valid in Ref only; in Res it is the result and may not exist yet.
  if (!Ref->IsValid2D(P) || !Ref->IsValid2D(PBase) || !Ref->IsValid2D(PDir)) return;
  if (!Res->IsValid2D(PBase) || !Res->IsValid2D(PDir)) return;
  // With Ref's line (0,0)->(10,0), P at (5,2) and Res's line (100,100)->(100,110), the quarter
  // turn takes P to (-2,5) and the shift to (98,105). A longer line in Res would give the same
  // point, since nothing is scaled.
  StoreRelocated(*Res, P, XYOf(*Ref, P), XYOf(*Ref, PBase), XYOf(*Ref, PDir), XYOf(*Res, PBase),
                 XYOf(*Res, PDir));
}

void TXMLDataSet::RelokMXY(const IXMLPointData& Analysis, const std::vector<std::string>& Ids,
                           std::string_view A, std::string_view B, std::string_view C,
                           std::string_view D) {
  if (!Analysis) return;
  for (std::string_view id : {C, D, A, B})
    if (!Analysis->IsValid2D(id)) return;
  // Both lines are read before the loop because Ids may contain their end points; reading them
  // later would change the motion halfway through the list. The target line A->B comes first in
  // the parameters but last in StoreRelocated, and exchanging the two would turn the motion round.
  const TXY c = XYOf(*Analysis, C), d = XYOf(*Analysis, D);
  const TXY a = XYOf(*Analysis, A), b = XYOf(*Analysis, B);
  if (!HasLength(c, d) || !HasLength(a, b)) return;
  for (const std::string& id : Ids)
    if (Analysis->IsValid2D(id)) StoreRelocated(*Analysis, id, XYOf(*Analysis, id), c, d, a, b);
}

void TXMLDataSet::RelokMCrossXY(const IXMLPointData& Res, const std::vector<std::string>& ResIds,
                                std::string_view A, std::string_view B, const IXMLPointData& Src,
                                const std::vector<std::string>& SrcIds, std::string_view C,
                                std::string_view D) {
  if (!Res || !Src) return;
  if (!Src->IsValid2D(C) || !Src->IsValid2D(D) || !Res->IsValid2D(A) || !Res->IsValid2D(B)) return;
  const TXY c = XYOf(*Src, C), d = XYOf(*Src, D);
  const TXY a = XYOf(*Res, A), b = XYOf(*Res, B);
  if (!HasLength(c, d) || !HasLength(a, b)) return;
  // Surplus ids of the longer list are ignored. A source that is not valid leaves the earlier
  // result standing, and the relocation tables of the stage update rely on this for their fallback
  // rows.
  for (std::size_t i = 0; i < ResIds.size() && i < SrcIds.size(); ++i)
    if (Src->IsValid2D(SrcIds[i])) StoreRelocated(*Res, ResIds[i], XYOf(*Src, SrcIds[i]), c, d, a, b);
}

// ---------------------------------------------------------------- TXMLStage

void TXMLStage::AfterConstruction() {
  // These are the children a stage has beyond a plain data set. The base call at the end is needed
  // for the analyses, which would otherwise have no registered class here.
  RegisterChildNode<TXMLCDS>("CDS");
  RegisterChildNode<TXMLDate>("Date");
  RegisterChildNode<TXMLDate>("DateOfRusStages");
  RegisterChildNode<TXMLDate>("DateOfTeeth");
  RegisterChildNode<TXMLDate>("DateOfHeight");
  RegisterChildNode<TXMLAge>("ForcedSkeletalAge");
  RegisterChildNode<TXMLAge>("ForcedDentalAge");
  TXMLDataSet::AfterConstruction();
}

IXMLCDS TXMLStage::CDS() const { return ChildAs<TXMLCDS>("CDS"); }
IXMLAge TXMLStage::ForcedSkeletalAge() const { return ChildAs<TXMLAge>("ForcedSkeletalAge"); }
IXMLAge TXMLStage::ForcedDentalAge() const { return ChildAs<TXMLAge>("ForcedDentalAge"); }

std::string TXMLStage::Identifier() const { return "Stage" + No(); }

// Never returns null, so the type and regimen accessors can use the result directly. Unlike SetNo,
// their setters therefore raise instead of adding a missing element.
IXMLNode TXMLStage::RequiredChild(std::string_view Name) const {
  IXMLNode child = FindChild(Name);
  // Identifier is virtual and names the stage in the message, as in: Stage3 has no element "Type".
  if (!child)
    throw EXMLError(Identifier() + " has no element \"" + std::string(Name) + "\"");
  return child;
}

std::string TXMLStage::StageType() const { return RequiredChild("Type")->Text(); }
void TXMLStage::SetStageType(std::string_view Value) { RequiredChild("Type")->SetText(Value); }
std::string TXMLStage::RegimenName() const { return RequiredChild("Regimen")->Text(); }
void TXMLStage::SetRegimenName(std::string_view Value) { RequiredChild("Regimen")->SetText(Value); }

IXMLDate TXMLStage::Date() const { return GetDate(); }
IXMLDate TXMLStage::DateOfRusStages() const { return ChildAs<TXMLDate>("DateOfRusStages"); }
IXMLDate TXMLStage::DateOfTeeth() const { return ChildAs<TXMLDate>("DateOfTeeth"); }
IXMLDate TXMLStage::DateOfHeight() const { return ChildAs<TXMLDate>("DateOfHeight"); }

IXMLNode TXMLStage::RusStagesNode() const { return FindChild("RusStages"); }
IXMLNode TXMLStage::NoOfTeethNode() const { return FindChild("NoOfTeeth"); }
IXMLNode TXMLStage::HeightNode() const { return FindChild("Height"); }
