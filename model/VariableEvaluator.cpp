#include "model/VariableEvaluator.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "model/CDS.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// Below this the two deviations are too close to the norm to call the pattern.
constexpr double kInterpretationThreshold = 0.25;

struct TOperandPoint {
  double X, Y, Z;
  bool Valid3D;
};

bool Coincide(const TOperandPoint& A, const TOperandPoint& B) { return A.X == B.X && A.Y == B.Y; }

// The text before the first "." and the rest; no prefix (and no rest) without a ".".
bool SplitPrefix(std::string_view Text, std::string_view& Prefix, std::string_view& Rest) {
  const auto dot = Text.find('.');
  if (dot == std::string_view::npos) return false;
  Prefix = Text.substr(0, dot);
  Rest = Text.substr(dot + 1);
  return true;
}

IXMLPointData AnalysisOf(const IXMLNode& DataSet, std::string_view Name) {
  IXMLNode child = DataSet ? DataSet->FindChild(Name) : nullptr;
  return child ? child->TryAs<TXMLPointData>() : nullptr;
}

bool IsStage(const IXMLDataSet& DS) { return DS && DS->NodeName() == "Stage"; }

// The stage numbered No, the last of several; null when none is.
IXMLStage StageByNo(const std::vector<IXMLStage>& Stages, int No) {
  const std::string text = std::to_string(No);
  IXMLStage result;
  for (const IXMLStage& stage : Stages)
    if (stage->No() == text) result = stage;
  return result;
}

// The value of Method for the resolved operands: nullopt stores nothing (a method the evaluator
// does not know, "linear" with more than four variables); NaN leaves the value empty (the
// definition lists fewer operands than the method reads, or the value cannot be computed).
std::optional<double> MethodValue(const std::string& Method, const std::vector<TOperandPoint>& P,
                                  const std::vector<double>& V, const TDefinitionPlan& Calc) {
  auto has = [&](std::size_t points, std::size_t variables) {
    return P.size() >= points && V.size() >= variables;
  };
  if (Method == "angle") {
    // A line of zero length has no direction.
    if (!has(4, 0) || Coincide(P[0], P[1]) || Coincide(P[2], P[3])) return kNoValue;
    return RadToDegrees(
        AngleBetweenLines(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y, P[3].X, P[3].Y));
  }
  if (Method == "length") {
    if (!has(2, 0)) return kNoValue;
    return Distance(P[0].X, P[0].Y, P[1].X, P[1].Y) / 100;
  }
  if (Method == "proplength") {
    if (!has(4, 0)) return kNoValue;
    const double denominator = Distance(P[2].X, P[2].Y, P[3].X, P[3].Y);
    if (denominator == 0) return kNoValue;
    return Distance(P[0].X, P[0].Y, P[1].X, P[1].Y) / denominator;
  }
  if (Method == "signedlength") {
    if (!has(3, 0)) return kNoValue;
    return SignedLength(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y) / 100;
  }
  if (Method == "archlength") {
    if (!has(3, 0)) return kNoValue;
    return CatenaryLength(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y) / 100;
  }
  if (Method == "refcoordx" || Method == "refcoordy") {
    // Coinciding origin and axis point give no frame.
    if (!has(3, 0) || Coincide(P[1], P[2])) return kNoValue;
    const double value = Method == "refcoordx"
                             ? RefCoordX(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y)
                             : RefCoordY(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y);
    return value / 100;
  }
  if (Method == "refcoordz") {
    // A point without a readable Z would measure as 0.
    if (!has(1, 0) || !P[0].Valid3D) return kNoValue;
    return P[0].Z / 100;
  }
  if (Method == "diff") return has(0, 2) ? V[1] - V[0] : kNoValue;
  if (Method == "sum") return has(0, 2) ? V[0] + V[1] : kNoValue;
  if (Method == "div") return has(0, 2) && V[0] != 0 ? V[1] / V[0] : kNoValue;
  if (Method == "linear") {
    if (Calc.Variables.size() > 4) return std::nullopt;
    if (V.empty()) return kNoValue;
    double A[5] = {0, 0, 0, 0, 0};
    double X[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i <= V.size(); ++i) A[i] = StrToFloatDot(Calc.Constant(i));
    for (std::size_t i = 0; i < V.size(); ++i) X[i] = V[i];
    return LinearCombination(A[1], A[2], A[3], A[4], A[0], X[0], X[1], X[2], X[3]);
  }
  return std::nullopt;
}

}  // namespace

// What the evaluation of one analysis reads besides the definition, found once per analysis.
struct TVariableEvaluator::TScope {
  IXMLPointData PD;
  IXMLVariables Variables;
  IXMLDataSet DataSet;
  IXMLPointData Reference;
  IXMLPointData Base;
  std::unordered_map<std::string, IXMLPointData> Sisters;
  std::optional<TNormAge> Age;
  // The definitions are evaluated over the variables held, not from none: a value that cannot
  // be computed is cleared as a new variable would hold it.
  bool OverHeld = false;

  // The analysis Name of the same data set; null when there is none.
  IXMLPointData Sister(std::string_view Name) {
    auto [it, added] = Sisters.try_emplace(std::string(Name));
    if (added) it->second = AnalysisOf(DataSet, Name);
    return it->second;
  }

  // The valid point an operand names; null when it is not there.
  IXMLPoint Point(std::string_view Text) {
    std::string_view prefix, rest;
    if (!SplitPrefix(Text, prefix, rest) || prefix == "photo") return PD->GetValidPoint(Text);
    if (prefix == "base") return Base ? Base->GetValidPoint(rest) : nullptr;
    if (prefix == "ref") return Reference ? Reference->GetValidPoint(rest) : nullptr;
    if (IXMLPointData sister = Sister(prefix)) return sister->GetValidPoint(rest);
    // Nested groups ("LowerMain.ciii") carry their prefix in the analysis itself.
    return PD->GetValidPoint(Text);
  }

  // The variable an operand names; null when it is not there.
  IXMLVariable Variable(std::string_view Text) {
    std::string_view prefix, rest = Text;
    IXMLPointData owner = PD;
    if (SplitPrefix(Text, prefix, rest))
      owner = prefix == "base" ? Base : prefix == "ref" ? Reference : Sister(prefix);
    IXMLVariables variables = owner ? owner->GetVariables() : nullptr;
    return variables ? variables->GetVariable(rest) : nullptr;
  }
};

TVariableEvaluator::TVariableEvaluator(std::vector<IXMLStage> Stages, std::string Sex,
                                       bool Stage1AsReference)
    : FStages(std::move(Stages)), FSex(std::move(Sex)), FStage1AsReference(Stage1AsReference) {}

std::vector<IXMLStage> TVariableEvaluator::StagesOf(const IXMLNode& Stages) {
  std::vector<IXMLStage> result;
  if (!Stages) return result;
  for (IXMLNode child = Stages->FirstChild(); child; child = child->NextSibling())
    if (child->NodeName() == "Stage")
      if (IXMLStage stage = child->TryAs<TXMLStage>()) result.push_back(stage);
  return result;
}

IXMLStage TVariableEvaluator::ReferenceStage(const IXMLDataSet& DS) const {
  if (!DS || FStages.empty()) return nullptr;
  if (IsStage(DS)) {
    if (FStage1AsReference) return FStages.front();
    std::size_t position = FStages.size();
    for (std::size_t i = 0; i < FStages.size(); ++i)
      if (static_cast<const TXMLDataSet*>(FStages[i].get()) == DS.get()) position = i;
    if (position < FStages.size())
      for (std::size_t i = position; i-- > 0;)
        if (FStages[i]->Visible()) return FStages[i];
    return FStages.front();
  }
  auto simulation = DS->TryAs<TXMLSimulation>();
  if (!simulation) return nullptr;
  const std::optional<int> no = simulation->Reference1No();
  if (!no) return nullptr;
  IXMLStage numbered = StageByNo(FStages, *no);
  if (numbered && numbered->Visible()) return numbered;
  for (auto it = FStages.rbegin(); it != FStages.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

TVariableEvaluator::TNormAge TVariableEvaluator::NormAge(const IXMLDataSet& DS) const {
  TNormAge result;
  IXMLCDS cds;
  IXMLSimulation simulation;
  if (IsStage(DS)) {
    if (auto stage = DS->TryAs<TXMLStage>()) cds = stage->CDS();
  } else if (DS && (simulation = DS->TryAs<TXMLSimulation>())) {
    // The age is that of the stage the simulation starts from, visible or not.
    if (const std::optional<int> no = simulation->Reference1No())
      if (IXMLStage numbered = StageByNo(FStages, *no)) cds = numbered->CDS();
  }
  if (!cds) return result;
  const IXMLAge skeletal = cds->SkeletalAge();
  const IXMLAge chronological = cds->ChronologicalAge();
  double days = -1;
  if (skeletal && skeletal->Age() != -1)
    days = skeletal->Age();
  else if (chronological && chronological->Age() != -1)
    days = chronological->Age();
  if (days != -1) {
    result.Years = days / 365.25;
    // The simulated treatment time (months) is added to the reference stage's age.
    if (simulation)
      if (IXMLGeneralDataFrame general = simulation->GeneralData())
        result.Years += general->GetPeriod() / 12;
  } else {
    result.Adult = (skeletal && skeletal->Adult()) || (chronological && chronological->Adult());
  }
  return result;
}

TVariableEvaluator::TScope TVariableEvaluator::ScopeOf(const IXMLPointData& PD) const {
  TScope scope;
  scope.PD = PD;
  scope.Variables = PD->GetVariables();
  IXMLNode parent = PD->ParentNode();
  scope.DataSet = parent ? parent->TryAs<TXMLDataSet>() : nullptr;
  if (scope.DataSet) {
    const std::string name = PD->NodeName();
    scope.Reference = AnalysisOf(ReferenceStage(scope.DataSet), name);
    // Simulations have no base analysis.
    if (IsStage(scope.DataSet) && !FStages.empty()) scope.Base = AnalysisOf(FStages.front(), name);
  }
  return scope;
}

namespace {

bool SameNode(const std::weak_ptr<TXMLNode>& Was, bool Had, const IXMLNode& Now) {
  return Had ? Now && Was.lock() == Now : !Now;
}

bool Unchanged(const IXMLNode& Node, std::uint64_t At) { return !Node || Node->ChangeStamp() <= At; }

}  // namespace

void TVariableEvaluator::UpdatePointDataVariables(const IXMLPointData& PD, const IXMLVariableDefs& VDefs,
                                                  const IXMLPredefinedStructures& PSS,
                                                  const std::string& StageType) const {
  Measure(PD, VDefs, PSS, StageType, false, 0);
}

bool TVariableEvaluator::Measure(const IXMLPointData& PD, const IXMLVariableDefs& VDefs,
                                 const IXMLPredefinedStructures& PSS, const std::string& StageType, bool OverHeld,
                                 std::size_t AddsFrom) const {
  if (!PD) return true;
  PD->Update(PSS, StageType);
  if (!VDefs) return true;
  TScope scope = ScopeOf(PD);
  scope.OverHeld = OverHeld;
  const TMeasurementPlan& plan = VDefs->MeasurementPlan();
  TXMLPointData::TMeasured& measured = PD->Measured();

  // A measurement reads the analysis' data set (its analyses, ages and general data), the
  // reference and base analyses, the definitions, the sex and the age of the norms. The age is
  // taken here only to compare; where it cannot be taken the measurement raises as it would.
  bool sameOwnInputs = false, sameOthers = false;
  std::optional<TNormAge> age;
  const IXMLNode dataSet = scope.DataSet ? IXMLNode(scope.DataSet) : IXMLNode(PD);
  if (RecomputeShortcuts().MeasureOnlyChangedAnalyses && !plan.OrderMatters && measured.At != 0 &&
      PD->NodeName() == VDefs->Attribute("Id")) {
    try {
      age = NormAge(scope.DataSet);
    } catch (...) {
    }
    sameOwnInputs = age && age->Years == measured.AgeYears && age->Adult == measured.Adult && measured.Sex == FSex &&
                    measured.Definitions.lock() == VDefs && Unchanged(VDefs, measured.At) &&
                    measured.DataSet.lock() == dataSet && Unchanged(dataSet, measured.At) &&
                    SameNode(measured.Reference, measured.HadReference, scope.Reference) &&
                    SameNode(measured.Base, measured.HadBase, scope.Base);
    sameOthers = sameOwnInputs && Unchanged(scope.Reference, measured.At) && Unchanged(scope.Base, measured.At);
    if (age) scope.Age = age;
  }
  if (sameOthers) return true;
  measured.At = 0;
  for (std::size_t i = 0; i < plan.Definitions.size(); ++i) {
    const TDefinitionPlan& def = plan.Definitions[i];
    // The other measurements read what they read the last time and would write what they wrote.
    if (sameOwnInputs && !def.ReadsOtherDataSets) continue;
    // A variable measured from none takes its place among the others; over those held it would
    // go after them.
    if (OverHeld && i < AddsFrom && scope.Variables && !scope.Variables->GetVariable(def.Id)) {
      Evaluate(scope, def);
      if (scope.Variables->GetVariable(def.Id)) return false;
      continue;
    }
    Evaluate(scope, def);
    // Nothing a definition reads changes between its three evaluations unless it reads its
    // own variable, so the second and third write what the first wrote.
    if (RecomputeShortcuts().EvaluateOnceUnlessSelfReading && !def.ReadsItself) continue;
    Evaluate(scope, def);
    Evaluate(scope, def);
  }
  // The evaluation wrote the variables only.
  PD->OnlyVariablesChanged();
  if (!RecomputeShortcuts().MeasureOnlyChangedAnalyses) return true;
  if (!scope.Age) {
    try {
      scope.Age = NormAge(scope.DataSet);
    } catch (...) {
      return true;
    }
  }
  measured.Definitions = VDefs;
  measured.DataSet = dataSet;
  measured.Reference = scope.Reference;
  measured.HadReference = scope.Reference != nullptr;
  measured.Base = scope.Base;
  measured.HadBase = scope.Base != nullptr;
  measured.Sex = FSex;
  measured.AgeYears = scope.Age->Years;
  measured.Adult = scope.Age->Adult;
  measured.At = TXMLNode::TakeChangeEpoch();
  return true;
}

namespace {

// The plan position after the last variable PD holds, where every variable it holds is what a
// measurement from none would leave there: each a "Variable" of a definition that measures,
// in the plan's order, with the attributes and the four texts AddVariable and the evaluation
// give it and nothing else; nothing else among them. None where they are not.
std::optional<std::size_t> HeldAsFromNone(TXMLVariables& Variables, const TMeasurementPlan& Plan) {
  if (!Variables.HoldsElementsOnly()) return std::nullopt;
  std::size_t next = 0;
  for (IXMLNode child = Variables.FirstChild(); child; child = child->NextSibling()) {
    if (!child->NameIs("Variable") || !child->TryAs<TXMLVariable>()) return std::nullopt;
    const std::string_view id = child->AttributeView("Id");
    while (next < Plan.Definitions.size() && Plan.Definitions[next].Id != id) ++next;
    if (next == Plan.Definitions.size()) return std::nullopt;
    const TDefinitionPlan& def = Plan.Definitions[next++];
    // Only a measurement of points sets the visibility, and one of points and variables may
    // make its variable without it.
    const bool points = !def.Points.empty(), variables = !def.Variables.empty();
    if (!def.HasCalculation || points == variables) return std::nullopt;
    const bool shaped = points ? child->IsShapedAs({"Id", "Visible"}, {"Value", "Mean", "Deviation", "Interpretation"})
                               : child->IsShapedAs({"Id"}, {"Value", "Mean", "Deviation", "Interpretation"});
    if (!shaped) return std::nullopt;
  }
  return next;
}

std::size_t AnalysisIndex(std::string_view Name) {
  std::size_t i = 0;
  while (i < AnalysisNames.size() && Name != AnalysisNames[i]) ++i;
  return i;
}

}  // namespace

void TVariableEvaluator::MeasureAfresh(const std::vector<TStep>& Steps, const IXMLPredefinedStructures& PSS) const {
  const auto fromNone = [&] {
    for (const TStep& step : Steps)
      if (step.Analysis) step.Analysis->DeleteAllVariables();
    for (const TStep& step : Steps)
      if (step.Defs) UpdatePointDataVariables(step.Analysis, step.Defs, PSS, step.StageType);
  };
  if (!RecomputeShortcuts().MeasureAfreshOverHeld) return fromNone();
  // Which steps may be measured over what they hold, and from where a variable may be added.
  std::vector<std::optional<std::size_t>> over(Steps.size());
  try {
    std::unordered_map<const TXMLPointData*, std::size_t> position;
    for (std::size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].Analysis) position.emplace(Steps[i].Analysis.get(), i);
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      const TStep& step = Steps[i];
      if (!step.Analysis || !step.Defs || !step.Analysis->NameIs(step.Defs->AttributeView("Id"))) continue;
      const TMeasurementPlan& plan = step.Defs->MeasurementPlan();
      IXMLVariables variables = step.Analysis->GetVariables();
      if (plan.OrderMatters || !variables) continue;
      over[i] = HeldAsFromNone(*variables, plan);
    }
    // What a measurement reads of an analysis not measured before it is what the deletion left.
    const auto readBefore = [&](const IXMLPointData& read, std::size_t reader) {
      if (!read) return;
      if (auto it = position.find(read.get()); it != position.end() && it->second >= reader) over[it->second].reset();
    };
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      const TStep& step = Steps[i];
      if (!step.Analysis || !step.Defs) continue;
      const TMeasurementPlan& plan = step.Defs->MeasurementPlan();
      const std::size_t own = AnalysisIndex(step.Analysis->NodeName());
      TScope scope = ScopeOf(step.Analysis);
      if (plan.ReadsOtherDataSets) {
        if (scope.Reference != step.Analysis) readBefore(scope.Reference, i);
        if (scope.Base != step.Analysis) readBefore(scope.Base, i);
        if (plan.OrderMattersAsItsOwnReference && (scope.Reference == step.Analysis || scope.Base == step.Analysis))
          over[i].reset();
      }
      for (const TDefinitionPlan& def : plan.Definitions)
        for (const std::string& operand : def.Variables) {
          std::string_view prefix, rest;
          if (!SplitPrefix(operand, prefix, rest) || prefix == "base" || prefix == "ref") continue;
          if (AnalysisIndex(prefix) >= own)
            if (IXMLPointData sister = scope.Sister(prefix)) readBefore(sister, i);
        }
    }
  } catch (...) {
    return fromNone();
  }
  try {
    for (std::size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].Analysis && !over[i]) Steps[i].Analysis->DeleteAllVariables();
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      const TStep& step = Steps[i];
      if (!step.Defs) continue;
      if (over[i]) {
        if (Measure(step.Analysis, step.Defs, PSS, step.StageType, true, *over[i])) continue;
        step.Analysis->DeleteAllVariables();
      }
      UpdatePointDataVariables(step.Analysis, step.Defs, PSS, step.StageType);
    }
  } catch (...) {
    // From none it raises again where it always raised, and leaves what it always left.
    fromNone();
  }
}

bool TVariableEvaluator::UpdateVariablesOverHeld(const IXMLPointData& PD, const IXMLVariableDefs& VDefs,
                                                 const IXMLPredefinedStructures& PSS, const std::string& StageType,
                                                 bool OnlyOtherDataSets) const {
  if (!PD || !VDefs) return true;
  const TMeasurementPlan& plan = VDefs->MeasurementPlan();
  if (plan.OrderMatters) return false;
  TScope scope = ScopeOf(PD);
  // The first stage is its own reference and base: what it reads of itself that way may be
  // measured at or after the definition that reads it.
  if (plan.OrderMattersAsItsOwnReference && (scope.Reference == PD || scope.Base == PD)) return false;
  PD->Update(PSS, StageType);
  if (!scope.Variables) return true;
  scope.OverHeld = true;
  PD->Measured().At = 0;
  for (const TDefinitionPlan& def : plan.Definitions) {
    if (OnlyOtherDataSets && !def.ReadsOtherDataSets) continue;
    const bool had = scope.Variables->GetVariable(def.Id) != nullptr;
    Evaluate(scope, def);
    if (!had && scope.Variables->GetVariable(def.Id)) return false;
  }
  PD->OnlyVariablesChanged();
  return true;
}

void TVariableEvaluator::UpdatePointDataVariable(const IXMLPointData& PD, const IXMLVariableDef& VDef) const {
  if (!PD || !VDef) return;
  const bool current = PD->PointsCurrent();
  TScope scope = ScopeOf(PD);
  Evaluate(scope, MakeDefinitionPlan(VDef));
  if (current) PD->OnlyVariablesChanged();
}

void TVariableEvaluator::Evaluate(TScope& Scope, const TDefinitionPlan& Def) const {
  if (!Def.HasCalculation || !Scope.Variables) return;
  const std::size_t pointCount = Def.Points.size();
  const std::size_t variableCount = Def.Variables.size();
  if (pointCount == 0 && variableCount == 0) return;
  const std::string& id = Def.Id;
  const std::string& method = Def.Method;
  const IXMLVariableDef& VDef = Def.Def;
  TXMLVariables& variables = *Scope.Variables;

  // The value text last stored, which the norms read back; none where it was left as it was.
  std::optional<std::string> stored;
  auto store = [&](const IXMLVariable& variable, const std::vector<TOperandPoint>& points,
                   const std::vector<double>& values) {
    stored.reset();
    if (const std::optional<double> value = MethodValue(method, points, values, Def))
      stored = TXMLVariable::RealText(*value);
    else if (Scope.OverHeld)
      stored.emplace();
    if (stored) variable->SetVarValue(*stored);
  };

  bool computable = false;
  IXMLVariable variable;
  std::vector<TOperandPoint> points;
  std::vector<double> values;

  if (pointCount > 0) {
    computable = true;
    for (std::size_t i = 0; i < pointCount && computable; ++i) {
      IXMLPoint point = Scope.Point(Def.Points[i]);
      if (!point) {
        computable = false;
        break;
      }
      // A Z that is not valid reads as 0.
      const bool valid3D = point->IsValid3D();
      points.push_back({point->GetX(), point->GetY(), valid3D ? point->GetZ() : 0, valid3D});
    }
    if (computable) {
      variable = variables.GetVariable(id);
      if (!variable) variable = variables.AddVariable(id);
      variable->SetVisible(Def.Visible);
      store(variable, points, values);
    } else {
      variables.DeleteVariable(id);
    }
  }

  if (variableCount > 0) {
    computable = true;
    for (std::size_t i = 0; i < variableCount && computable; ++i) {
      IXMLVariable operand = Scope.Variable(Def.Variables[i]);
      if (!operand || operand->VarValue().empty()) {
        computable = false;
        break;
      }
      values.push_back(operand->RealValue());
    }
    if (computable && method == "div" && values[0] == 0) computable = false;
    if (computable) {
      variable = variables.GetVariable(id);
      if (!variable) variable = variables.AddVariable(id);
      store(variable, points, values);
    } else {
      variables.DeleteVariable(id);
    }
  }

  if (!computable) return;

  // The norm for the patient's sex at the data set's age, and the interpretation: each text is
  // made first and written once, as it would read after the steps that make it. A definition
  // that raises leaves the variable as those steps would have left it.
  std::string mean, deviation;
  bool normsWritten = false;
  const auto writeNorms = [&] {
    variable->SetMean(mean);
    variable->SetDeviation(deviation);
    normsWritten = true;
  };
  try {
    if (!Scope.Age) Scope.Age = NormAge(Scope.DataSet);
    if (Scope.Age->Adult || Scope.Age->Years != -1) {
      mean = TXMLVariable::RealText(VDef->Mean(FSex, Scope.Age->Years, Scope.Age->Adult));
      if (!mean.empty()) {
        const double realMean = StrToFloatDot(mean);
        if (realMean == TXMLVariableDef::NoNorm) {
          mean.clear();
        } else if (const std::string value = stored ? *stored : variable->VarValue(); !value.empty()) {
          deviation = TXMLVariable::RealText(VDef->Deviation(FSex, realMean, StrToFloatDot(value)));
          if (!deviation.empty() && StrToFloatDot(deviation) == TXMLVariableDef::NoNorm) deviation.clear();
        }
      }
    }
    writeNorms();

    // "D" when both deviate the same way from the norm (after the partner's sign), "C" when
    // they compensate each other.
    std::string_view interpretation;
    const std::string& reference = Def.Reference;
    if (!deviation.empty() && !reference.empty())
      if (IXMLVariable partner = variables.GetVariable(std::string_view(reference).substr(1))) {
        const std::string partnerDeviation = partner->Deviation();
        if (!partnerDeviation.empty()) {
          const double d1 = StrToFloatDot(deviation);
          double d2 = StrToFloatDot(partnerDeviation);
          if (reference[0] == '-') d2 = -d2;
          if (std::abs(d2) > kInterpretationThreshold && std::abs(d1) > kInterpretationThreshold)
            interpretation = d1 * d2 > 0 ? "D" : "C";
        }
      }
    variable->SetInterpretation(interpretation);
  } catch (...) {
    if (normsWritten)
      variable->SetInterpretation("");
    else
      writeNorms();
    throw;
  }
}
