// The simulation run: preparation of the copied analyses, the age span and growth amounts, and
// the steps in their fixed order.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Variable.h"
#include "simulation/SimulationEngine.h"
#include "simulation/SimulationRun.h"

namespace {

double AgeDays(const IXMLAge& age) { return age ? age->Age() : -1; }

}  // namespace

void ComputeGrowthAmounts(SimulationRun& Run, double Period, const std::string& GrowthType) {
  TXMLSimulationConstants& sc = *Run.Constants;
  Run.EndAge = Period / 12 + Run.StartAge;
  Run.GrowthIncrement = sc.LinearTableValueAsReal("VT", Run.Sex, Run.Ethnic, Run.EndAge) -
                        sc.LinearTableValueAsReal("VT", Run.Sex, Run.Ethnic, Run.StartAge);
  const auto C = [&](const char* id) { return sc.Constant(id, Run.Sex, Run.Ethnic); };
  const auto T = [&](const char* id) { return sc.TableValue(id, Run.Sex, Run.Ethnic, GrowthType); };
  const double g = Run.GrowthIncrement;
  Run.AntCbGrowthAmount = C("AntCbGrowth") * g;
  Run.MedCbGrowthAmount = C("MedCbGrowth") * g;
  Run.BaseFlexBaChangeAmount = C("BaseFlexBaChange") * g;
  Run.FaxeGrowthChangeAmount = C("FaxeGrowthChange") * g;
  Run.FaxeIncliChangeAmount = C("FaxeIncliChange") * g * T("FaxeIncliChange");
  Run.MandRotChangeAmount = C("MandRotChange") * g * T("MandRotChange");
  Run.MaxRotChangeAmount = C("MaxRotChange") * g * T("MaxRotChange");
  Run.NasalFloorRemodelling = C("NasalFloorRemodelling");
  Run.LoIncPosValue = T("LoIncPos");
  Run.LoIncMmlValue = T("LoIncMml");
  Run.UpIncMmlValue = T("UpIncMml");
}

namespace {

struct TCopyShape;
// An analysis of an earlier run kept for the copy; with Shape, the points it was matched against,
// which take the copy's values without looking them up again.
struct TTakenOver {
  bool Kept = false;
  std::unique_ptr<TCopyShape> Shape;
};
void CopyAnalysis(TXMLSimulation& S, const IXMLPointData& Source, const TTakenOver& Taken);
void CopyArticulatorAnalysis(TXMLSimulation& S, const IXMLArticulatorData& Source, const TTakenOver& Taken);
std::vector<TTakenOver> TakeOverEarlierAnalyses(TXMLSimulation& S, const std::vector<IXMLPointData>& Sources);

// Whether a step reads the figures that follow the main data: the growth amounts and rate (by
// the sex and the reference stage's ages) and the incisor values of the sex's tables.
enum class EReads { Landmarks, Maindata };

void Step(TXMLSimulation& S, const std::string& Name, SimulationRun& Run, void (*Body)(SimulationRun&),
          EReads Reads = EReads::Landmarks) {
  if (S.OnSimulationStep) S.OnSimulationStep(Name, Run);
  if (Reads == EReads::Maindata) Run.ReadMaindata = true;
  Body(Run);
}


void PrepareSimulation(TXMLSimulation& S, SimulationRun& Run, bool FromEarlierRun) {
  const IXMLStage& stage = Run.Reference;
  // The analyses in the order they are copied, which is the order AnalysisNames lists them in.
  std::vector<IXMLPointData> sources;
  for (const IXMLPointData& analysis :
       {stage->Lateral(), stage->Frontal(), stage->UpperArch(), stage->LowerArch()})
    if (analysis) sources.push_back(analysis);
  const IXMLArticulatorData articulator = stage->Articulator();
  if (articulator) sources.push_back(articulator);
  const std::vector<TTakenOver> takenOver =
      FromEarlierRun ? TakeOverEarlierAnalyses(S, sources) : std::vector<TTakenOver>(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i] == articulator)
      CopyArticulatorAnalysis(S, articulator, takenOver[i]);
    else
      CopyAnalysis(S, sources[i], takenOver[i]);
  }

  PrepareFigures(S, Run);
}

}  // namespace

void PrepareFigures(TXMLSimulation& S, SimulationRun& Run) {
  const IXMLStage& stage = Run.Reference;
  IXMLCDS cds = stage->CDS();
  IXMLAge skeletal = cds ? cds->SkeletalAge() : nullptr;
  if (skeletal && skeletal->Adult())
    Run.StartAge = 18.9;
  else if (const double days = AgeDays(skeletal); days != -1)
    Run.StartAge = days / 365.25;
  else
    Run.StartAge = AgeDays(cds ? cds->ChronologicalAge() : nullptr) / 365.25;

  const std::string text = S.GeneralDataText("Period");
  double period = 0;
  try {
    period = StrToFloatDot(text);
  } catch (const EConvertError&) {
    throw EConvertError("the field \"Period\" of \"GeneralData\" of " + S.Identifier() + " holds \"" +
                        text + "\", which is not a number");
  }
  ComputeGrowthAmounts(Run, period, S.GeneralData()->GetGrowthType());
}

namespace {

// The soft-tissue step writes these into the reference stage on every run, and every run
// rebuilds them before reading them. Copying them would make a simulation's points depend on
// which simulations ran before it, so a reloaded file would no longer recompute to itself.
bool IsReferenceWorkingPoint(const std::string& Id) {
  return Id == "tp3" || Id == "photo.colp";
}

// Clears every point of Set, nested sets included, but those in Kept.
void ClearPointsExcept(const IXMLPoints& Set, const std::unordered_set<const TXMLNode*>& Kept) {
  for (IXMLNode child = Set->LastChild(); child; child = child->PreviousSibling()) {
    if (auto point = child->TryAs<TXMLPoint>()) {
      if (!Kept.contains(point.get())) point->Clear();
    } else if (auto set = child->TryAs<TXMLPoints>()) {
      ClearPointsExcept(set, Kept);
    }
  }
}

// Whether a simulated analysis is copied over as it is (the points not copied cleared after),
// which leaves what it held where the stage did not move, instead of being cleared first.
bool CopiesOver(const IXMLPointData& Target) { return Target && RecomputeShortcuts().CopyOverSimulatedPoints; }

// Calls Copy(point, Id) for each point of Source the copy into a simulation takes, in order, with
// the Id it takes there.
template <class F>
void ForEachCopiedPoint(const IXMLPoints& Source, const std::string& Prefix, F&& Copy) {
  for (IXMLNode child = Source->FirstChild(); child; child = child->NextSibling()) {
    if (!child->NameIs("Point")) continue;
    IXMLPoint point = child->TryAs<TXMLPoint>();
    if (!point || !point->IsValid2D()) continue;
    const std::string id = Prefix + point->GetId();
    if (IsReferenceWorkingPoint(id)) continue;
    Copy(point, id);
  }
}

void CopyPoints(const IXMLPoints& Dest, const IXMLPoints& Source, const std::string& Prefix,
                std::unordered_set<const TXMLNode*>* Copied = nullptr) {
  if (!Dest || !Source) return;
  ForEachCopiedPoint(Source, Prefix, [&](const IXMLPoint& point, const std::string& id) {
    IXMLPoint target = Dest->GetPoint(id);
    if (!target) target = Dest->AddPoint(id);
    if (!target) return;
    if (Copied) {
      // A cleared point would get no "Z" from a copy without prefix.
      if (Prefix.empty() && target->HasChild("Z")) target->Clear();
      Copied->insert(target.get());
    }
    target->SetX(point->GetX());
    target->SetY(point->GetY());
    if (!Prefix.empty()) target->SetZ(point->GetZ());
  });
}

// Appends to Copies what CopyPoints of Source with Prefix stores, in order.
void CollectCopies(const IXMLPoints& Source, const std::string& Prefix, std::vector<TXMLPoints::TCopiedPoint>& Copies) {
  if (!Source) return;
  const bool withZ = !Prefix.empty();
  ForEachCopiedPoint(Source, Prefix, [&](const IXMLPoint& point, const std::string& id) {
    Copies.push_back({id, point->GetX(), point->GetY(), withZ ? point->GetZ() : 0.0, withZ});
  });
}

// What CopyPoints of each (set, prefix) of Sources in turn makes of Dest, made at once where
// Dest has no points yet; false, changing nothing, where it is left to CopyPoints.
bool CopyPointsAsBlock(const IXMLPoints& Dest, const std::vector<std::pair<IXMLPoints, std::string>>& Sources) {
  if (!Dest || !RecomputeShortcuts().CopySimulatedPointsAsBlock) return false;
  std::vector<TXMLPoints::TCopiedPoint> copies;
  for (const auto& [set, prefix] : Sources) CollectCopies(set, prefix, copies);
  return Dest->AppendCopiedPoints(copies);
}

// ---------------------------------------------------------------- an earlier run taken over

// The points and nested sets the copy makes in a new simulated analysis, in the order it places
// them (TXMLPoints::AddPoint): a point where its Id is first copied, a nested set where the first
// point of its prefix is, first of all for "photo". A point copied with a prefix gets a "Z".
struct TCopyShape {
  struct TItem {
    std::string Id;
    std::unique_ptr<TCopyShape> Set;  // null for a point
    bool WithZ = false;
    // Where the shape is made from the copies: the copy whose X and Y the point ends with, and
    // the one whose Z (null: none); and the point HoldsShape matched it with.
    const TXMLPoints::TCopiedPoint* Last = nullptr;
    const TXMLPoints::TCopiedPoint* LastZ = nullptr;
    IXMLPoint Node;
  };
  std::vector<TItem> Items;
  // Of the outermost shape made from the copies: what Last and LastZ point into.
  std::vector<TXMLPoints::TCopiedPoint> Copies;
  std::unordered_map<std::string, std::size_t> Points;  // Id -> position in Items
  std::unordered_map<std::string, TCopyShape*> Sets;

  void Add(std::string_view Id, bool WithZ, const TXMLPoints::TCopiedPoint* Copy = nullptr) {
    const std::size_t dot = Id.find('.');
    if (dot == std::string_view::npos) {
      const auto [it, added] = Points.try_emplace(std::string(Id), Items.size());
      if (added) Items.emplace_back().Id = std::string(Id);
      TItem& item = Items[it->second];
      item.WithZ = item.WithZ || WithZ;
      if (Copy) item.Last = Copy;
      if (Copy && WithZ) item.LastZ = Copy;
      return;
    }
    const std::string prefix(Id.substr(0, dot));
    auto found = Sets.find(prefix);
    if (found == Sets.end()) {
      TItem item;
      item.Id = prefix;
      item.Set = std::make_unique<TCopyShape>();
      TCopyShape* set = item.Set.get();
      if (prefix == "photo") {
        Items.insert(Items.begin(), std::move(item));
        for (auto& entry : Points) ++entry.second;
      } else {
        Items.push_back(std::move(item));
      }
      found = Sets.emplace(prefix, set).first;
    }
    found->second->Add(Id.substr(dot + 1), WithZ, Copy);
  }

  // Stores each point's copied values into the point matched with it, as CopyPoints stores them.
  void StoreCopies() const {
    for (const TItem& item : Items) {
      if (item.Set) {
        item.Set->StoreCopies();
        continue;
      }
      item.Node->SetX(item.Last->X);
      item.Node->SetY(item.Last->Y);
      if (item.LastZ) item.Node->SetZ(item.LastZ->Z);
    }
  }
};

// Whether Earlier, a set of an earlier run, holds what the copy makes of Shape but for the
// coordinates' texts and for the children the copy does not make, which are added to Removed.
bool HoldsShape(const IXMLPoints& Earlier, TCopyShape& Shape,
                std::vector<std::pair<IXMLPoints, IXMLNode>>& Removed) {
  std::size_t next = 0;
  for (IXMLNode child = Earlier->FirstChild(); child; child = child->NextSibling()) {
    const bool isSet = child->NameIs("Points");
    const bool named = (isSet || child->NameIs("Point")) && child->HasAttribute("Id");
    const std::string id = named ? child->Attribute("Id") : std::string();
    const bool made = named && (isSet ? Shape.Sets.contains(id) : Shape.Points.contains(id));
    // A new analysis has none of what the copy does not make.
    if (!made) {
      Removed.emplace_back(Earlier, child);
      continue;
    }
    if (next == Shape.Items.size() || child->AttributeCount() != 1) return false;
    TCopyShape::TItem& item = Shape.Items[next++];
    if (item.Id != id || (item.Set != nullptr) != isSet) return false;
    if (isSet) {
      const IXMLPoints set = child->TryAs<TXMLPoints>();
      if (!set || !HoldsShape(set, *item.Set, Removed)) return false;
    } else if (!(item.Node = child->TryAs<TXMLPoint>()) ||
               !(child->ChildElementsAre({"X", "Y"}, true) ||
                 (item.WithZ && child->ChildElementsAre({"X", "Y", "Z"}, true)))) {
      return false;
    }
  }
  return next == Shape.Items.size();
}

TCopyShape ShapeOfCopy(const IXMLPointData& Source) {
  TCopyShape shape;
  const auto add = [&](const IXMLPoints& set, const std::string& prefix) {
    if (set)
      ForEachCopiedPoint(set, prefix, [&](const IXMLPoint&, const std::string& id) { shape.Add(id, !prefix.empty()); });
  };
  if (Source->NodeName() == "Articulator") {
    for (const IXMLPoints& set : {Source->Points(), Source->CalculatedPoints()}) {
      if (!set) continue;
      for (IXMLNode group = set->FirstChild(); group; group = group->NextSibling())
        if (group->NodeName() == "Points") add(group->As<TXMLPoints>(), group->Attribute("Id") + ".");
    }
  } else {
    add(Source->Points(), "");
    add(Source->CalculatedPoints(), "");
    add(Source->PhotoPoints(), "photo.");
  }
  return shape;
}

// The copies CopyAnalysis or CopyArticulatorAnalysis stores from Source, in order.
std::vector<TXMLPoints::TCopiedPoint> CopiesOf(const IXMLPointData& Source) {
  std::vector<TXMLPoints::TCopiedPoint> copies;
  if (Source->NodeName() == "Articulator") {
    for (const IXMLPoints& set : {Source->Points(), Source->CalculatedPoints()}) {
      if (!set) continue;
      for (IXMLNode group = set->FirstChild(); group; group = group->NextSibling())
        if (group->NodeName() == "Points") CollectCopies(group->As<TXMLPoints>(), group->Attribute("Id") + ".", copies);
    }
  } else {
    CollectCopies(Source->Points(), "", copies);
    CollectCopies(Source->CalculatedPoints(), "", copies);
    CollectCopies(Source->PhotoPoints(), "photo.", copies);
  }
  return copies;
}

// Makes Earlier, the analysis of an earlier run, what the copy of Source finds in a new one but
// for its coordinates' texts: its variables and the points the copy does not make go. False,
// changing nothing, where its shape differs from a new one's in what would be written, and for
// an analysis read from a file and not built since. Where kept, Taken says so, with the shape
// matched where the copy stores into it.
bool TakeOver(const IXMLNode& Earlier, const IXMLPointData& Source, TTakenOver& Taken) {
  const IXMLPointData target = Earlier->TryAs<TXMLPointData>();
  // One not built since it was read has no index of its points yet, and indexing and checking
  // them costs more than making them anew.
  if (!target || !target->PointsCurrent() || Earlier->AttributeCount() != 0) return false;
  if (Source->NodeName() == "Articulator") {
    // Both settings are written whole by the copy.
    if (!Earlier->ChildElementsAre({"ArticulatorType", "PinHeight", "CalculatedPoints", "Variables"}, false)) return false;
    for (const char* setting : {"ArticulatorType", "PinHeight"})
      if (Earlier->FindChild(setting)->AttributeCount() != 0) return false;
  } else if (!Earlier->ChildElementsAre({"CalculatedPoints", "Variables"}, false)) {
    return false;
  }
  const IXMLPoints points = target->CalculatedPoints();
  const IXMLVariables variables = target->GetVariables();
  if (!points || !variables || points->AttributeCount() != 0 || variables->AttributeCount() != 0) return false;
  std::vector<std::pair<IXMLPoints, IXMLNode>> removed;
  const bool matched = RecomputeShortcuts().StoreCopiesIntoMatchedPoints;
  auto shape = std::make_unique<TCopyShape>();
  if (matched) {
    shape->Copies = CopiesOf(Source);
    shape->Points.reserve(shape->Copies.size());
    for (const TXMLPoints::TCopiedPoint& copy : shape->Copies) shape->Add(copy.Id, copy.WithZ, &copy);
  } else {
    *shape = ShapeOfCopy(Source);
  }
  if (!HoldsShape(points, *shape, removed)) return false;
  for (const auto& [set, child] : removed) set->RemoveChild(child);
  if (!removed.empty()) points->Rehash();
  variables->DeleteAllVariables();
  target->Measured().At = 0;
  Taken.Kept = true;
  if (matched) Taken.Shape = std::move(shape);
  return true;
}

// The analyses an earlier run left in S, of the stage's analyses Sources in the order they are
// copied: each that TakeOver can make what a new one holds, in order, is kept (true), the rest
// are removed as every one was before, so the copy appends new ones where it appended them all.
std::vector<TTakenOver> TakeOverEarlierAnalyses(TXMLSimulation& S, const std::vector<IXMLPointData>& Sources) {
  std::vector<TTakenOver> takenOver(Sources.size());
  std::vector<IXMLNode> earlier;
  bool closing = true;
  for (IXMLNode child = S.FirstChild(); child; child = child->NextSibling()) {
    const std::string name = child->NodeName();
    if (std::find(AnalysisNames.begin(), AnalysisNames.end(), name) != AnalysisNames.end())
      earlier.push_back(child);
    else if (!earlier.empty())
      closing = false;
  }
  // A copy that raises on the articulator's settings does so from no earlier analyses.
  bool usable = closing && earlier.size() <= Sources.size();
  for (const IXMLPointData& source : Sources)
    if (auto articulator = source->TryAs<TXMLArticulatorData>(); usable && articulator) {
      try {
        articulator->GetArticulatorType();
        articulator->GetPinHeight();
      } catch (const EXMLError&) {
        usable = false;
      } catch (const EConvertError&) {
        usable = false;
      }
    }
  std::size_t kept = 0;
  while (usable && kept < earlier.size() && earlier[kept]->NodeName() == Sources[kept]->NodeName() &&
         TakeOver(earlier[kept], Sources[kept], takenOver[kept]))
    ++kept;
  for (std::size_t i = kept; i < earlier.size(); ++i) S.RemoveChild(earlier[i]);
  return takenOver;
}

void CopyAnalysis(TXMLSimulation& S, const IXMLPointData& Source, const TTakenOver& Taken) {
  const bool TakenOver = Taken.Kept;
  const std::string name = Source->NodeName();
  IXMLPointData target = S.GetAnalysis(name);
  // A taken-over analysis holds what a new one would hold but for its coordinates' texts.
  const bool over = !TakenOver && CopiesOver(target);
  if (target) {
    if (IXMLPoints calculated = target->CalculatedPoints(); calculated && !over && !TakenOver)
      calculated->ClearAllPoints();
  } else {
    IXMLNode element = S.AddChild(name);
    element->AddChild("CalculatedPoints");
    element->AddChild("Variables");
    target = element->As<TXMLPointData>();
  }
  if (Taken.Shape) {
    Taken.Shape->StoreCopies();
    return;
  }
  IXMLPoints dest = target->CalculatedPoints();
  if (!over && !TakenOver &&
      CopyPointsAsBlock(dest, {{Source->Points(), ""}, {Source->CalculatedPoints(), ""}, {Source->PhotoPoints(), "photo."}}))
    return;
  std::unordered_set<const TXMLNode*> copied;
  std::unordered_set<const TXMLNode*>* track = over ? &copied : nullptr;
  CopyPoints(dest, Source->Points(), "", track);
  if (Source->CalculatedPoints()) CopyPoints(dest, Source->CalculatedPoints(), "", track);
  if (Source->PhotoPoints()) CopyPoints(dest, Source->PhotoPoints(), "photo.", track);
  if (over && dest) ClearPointsExcept(dest, copied);
}

void CopyArticulatorAnalysis(TXMLSimulation& S, const IXMLArticulatorData& Source, const TTakenOver& Taken) {
  const bool TakenOver = Taken.Kept;
  IXMLArticulatorData target = S.Articulator();
  const bool over = !TakenOver && CopiesOver(target);
  if (target) {
    if (IXMLPoints calculated = target->CalculatedPoints(); calculated && !over && !TakenOver)
      calculated->ClearAllPoints();
  } else {
    IXMLNode element = S.AddChild(Source->NodeName());
    target = element->As<TXMLArticulatorData>();
    target->EnsureChild("ArticulatorType");
    target->SetArticulatorType(Source->GetArticulatorType());
    target->EnsureChild("PinHeight")->SetText("0");
    element->AddChild("CalculatedPoints");
    element->AddChild("Variables");
  }
  target->SetArticulatorType(Source->GetArticulatorType());
  target->SetPinHeight(Source->GetPinHeight());
  if (Taken.Shape) {
    Taken.Shape->StoreCopies();
    return;
  }
  IXMLPoints dest = target->CalculatedPoints();
  if (!over && !TakenOver) {
    std::vector<std::pair<IXMLPoints, std::string>> groups;
    bool sets = true;  // else the copy below raises where it raises
    for (const IXMLPoints& set : {Source->Points(), Source->CalculatedPoints()}) {
      if (!set) continue;
      for (IXMLNode group = set->FirstChild(); group; group = group->NextSibling())
        if (group->NodeName() == "Points") {
          groups.emplace_back(group->TryAs<TXMLPoints>(), group->Attribute("Id") + ".");
          sets = sets && groups.back().first;
        }
    }
    if (sets && CopyPointsAsBlock(dest, groups)) return;
  }
  std::unordered_set<const TXMLNode*> copied;
  for (const IXMLPoints& set : {Source->Points(), Source->CalculatedPoints()}) {
    if (!set) continue;
    for (IXMLNode group = set->FirstChild(); group; group = group->NextSibling())
      if (group->NodeName() == "Points")
        CopyPoints(dest, group->As<TXMLPoints>(), group->Attribute("Id") + ".", over ? &copied : nullptr);
  }
  if (over && dest) ClearPointsExcept(dest, copied);
}

void SetMaxillaryReference(TXMLSimulation& S, SimulationRun& Run) {
  IXMLPointData simulated = S.Lateral();
  simulated->AssignPoint("bmx1", "mx1");
  IXMLPointData reference = Run.Reference->Lateral();
  reference->CalculateProjection("acr", "sa", "n", "spg");
  if (reference->IsValid2D("laspg")) reference->CalculateProjection("acr", "sa", "n", "laspg");
  simulated->CalculateProjection("acr", "sa", "n", "spg");
}

void RecalculateAnalyses(TXMLSimulation& S, SimulationRun& Run) {
  if (IXMLPointData lateral = S.Lateral()) {
    lateral->Update(Run.Structures, Run.Reference->StageType());
    lateral->CalculateSimulationPoints();
  }
  for (const IXMLPointData& analysis : {S.Frontal(), S.UpperArch(), S.LowerArch()})
    if (analysis) analysis->CalculateSimulationPoints();
  if (IXMLArticulatorData articulator = S.Articulator()) articulator->CalculateSimulationPoints();
}

void AutoArticulatorCorrection(TXMLSimulation& S) {
  IXMLPointData lateral = S.Lateral();
  if (!lateral) return;
  if (lateral->IsValid2D("idr")) {
    lateral->AssignPoint("tp2", "idr");
    lateral->AssignPoint("tp1", "laidr");
  } else {
    lateral->AssignPoint("tp2", "cim");
    lateral->AssignPoint("tp1", "lacim");
  }
  static const std::vector<std::string> mandible = {
      "ar", "ara", "cds", "cd", "cdp", "rls", "rli", "go", "mlp", "ag", "arl", "aral", "cdsl",
      "cdl", "cdpl", "rlsl", "rlil", "gol", "mlpl", "agl", "omcs", "omci", "mccs", "mcms", "mcci",
      "mcmi", "omcsl", "omcil", "mccsl", "mcmsl", "mccil", "mcmil", "ma1", "ma2", "mla", "ma1l",
      "ma2l", "mlal", "omds", "omdi", "mdds", "mdms", "mddi", "mdmi", "omdsl", "omdil", "mddsl",
      "mdmsl", "mddil", "mdmil", "gn", "pgn", "pg", "spg", "sm", "sym", "oscs", "osds", "osci",
      "osdi", "iip", "mip", "oim", "miml", "riml", "mipl", "ciml", "oiml", "opa", "opp", "pop",
      "mop", "opc", "cp", "popl", "mopl", "opcl"};
  TXMLDataSet::RelokMXY(lateral, mandible, "laiii", "tp1", "iii", "tp2");
  for (const char* id : {"iii", "aii", "idr", "idrl", "cim", "mim", "rim", "sdr", "sdrl", "csm",
                         "msm", "rsm", "csc", "csp", "cscl", "cspl"})
    lateral->AssignPoint(id, std::string("la") + id);
}

}  // namespace

void RunSimulation(TXMLSimulation& S, const IXMLStage& Reference1, const std::string& Sex, const std::string& Ethnic,
                   const IXMLSimulationConstants& SC, const IXMLPredefinedStructures& PSS, bool FromEarlierRun) {
  auto self = std::static_pointer_cast<TXMLSimulation>(S.shared_from_this());
  SimulationRun run;
  run.Simulation = self;
  run.Reference = Reference1;
  run.Sex = Sex;
  run.Ethnic = Ethnic;
  run.Constants = SC;
  run.Structures = PSS;

  const auto period = [&] { return S.GeneralData() ? S.GeneralData()->GetPeriod() : 0.0; };
  const auto trace = [&](const char* name) {
    if (S.OnSimulationStep) S.OnSimulationStep(name, run);
  };

  trace("PrepareSimulation");
  PrepareSimulation(S, run, FromEarlierRun);
  trace("SetMaxillaryReference");
  SetMaxillaryReference(S, run);
  if (!S.Articulator() && (S.SimulationType() != "Surgical" || period() != 0))
    Step(S, "SimulateGrowthAndOrthopaedics", run, &::SimulateGrowthAndOrthopaedics, EReads::Maindata);
  if (S.SimulationType() == "Surgical") {
    trace("RecalculateAnalyses");
    RecalculateAnalyses(S, run);
    if (S.Articulator() && S.TreatmentScenario() == "Surgical" && S.AutoArticCorr()) {
      trace("AutoArticulatorCorrection");
      AutoArticulatorCorrection(S);
    }
    if (S.Articulator() && S.TreatmentScenario() == "Surgical")
      Step(S, "TransferArticulatorPositions", run, &::TransferArticulatorPositions);
    Step(S, "SimulateSurgery", run, &::SimulateSurgery);
  }
  Step(S, "CalculateOcclusalPoints", run, &::CalculateOcclusalPoints);
  if (S.SimulationType() == "Growth")
    Step(S, "SimulateDentalGrowth", run, &::SimulateDentalGrowth, EReads::Maindata);
  else if (period() != 0)
    Step(S, "SimulateDentoalveolar", run, &::SimulateDentoalveolar, EReads::Maindata);
  if (S.SimulationType() == "Surgical")
    Step(S, "SimulateSubnasalSoftTissue", run, &::SimulateSubnasalSoftTissue);
  if (S.TreatmentScenario() != "Surgical" && S.SimulationType() != "Growth")
    Step(S, "AdjustIncisors", run, &::AdjustIncisors, EReads::Maindata);
  Step(S, "SimulateSoftTissue", run, &::SimulateSoftTissue);
  if (S.SimulationType() == "Surgical") {
    Step(S, "SimulateSurgicalSoftTissue", run, &::SimulateSurgicalSoftTissue);
    Step(S, "StoreSurgicalCopies", run, &::StoreSurgicalCopies);
  }
  if (IXMLPointData lateral = S.Lateral()) lateral->Update(PSS, Reference1->StageType());
  // The frontal copy gets no moves.
  const auto archReady = [](const IXMLPointData& arch) {
    return arch && arch->IsValid2D("l6d") && arch->IsValid2D("r6d");
  };
  if (archReady(S.UpperArch())) Step(S, "SimulateUpperArch", run, &::SimulateUpperArch);
  if (archReady(S.LowerArch())) Step(S, "SimulateLowerArch", run, &::SimulateLowerArch);
  if (archReady(S.UpperArch())) Step(S, "PlaceUpperShadowTeeth", run, &::PlaceUpperShadowTeeth);
  if (archReady(S.LowerArch())) Step(S, "PlaceLowerShadowTeeth", run, &::PlaceLowerShadowTeeth);
  if (S.Articulator()) Step(S, "UpdateArticulatorFromLateral", run, &::UpdateArticulatorFromLateral);
  S.LastRunReadMaindata = run.ReadMaindata;
}

bool RunReadsMaindataAlike(TXMLSimulation& S, const IXMLStage& Reference1, const std::string& Sex,
                           const std::string& Ethnic, const IXMLSimulationConstants& SC) {
  if (S.LastRunReadMaindata || !Reference1 || !SC) return false;
  SimulationRun run;
  run.Simulation = std::static_pointer_cast<TXMLSimulation>(S.shared_from_this());
  run.Reference = Reference1;
  run.Sex = Sex;
  run.Ethnic = Ethnic;
  run.Constants = SC;
  // A run for this main data would compute the figures before any step and raise where they
  // cannot be computed; no step of the last run read them.
  try {
    PrepareFigures(S, run);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
