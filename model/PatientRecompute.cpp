// The recomputation of a patient document: constructed points, stage consolidation, ages,
// simulations and measured variables, all rebuilt from the stored landmarks.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/SimulationEngine.h"
#include "model/PredefinedStructures.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/VariableEvaluator.h"

namespace {


std::vector<IXMLStage> StageList(const IXMLStages& stages) {
  std::vector<IXMLStage> result;
  if (stages)
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) result.push_back(stage);
  return result;
}

std::vector<IXMLSimulation> SimulationList(const IXMLSimulations& simulations) {
  std::vector<IXMLSimulation> result;
  if (simulations)
    for (IXMLSimulation simulation = simulations->GetFirst(); simulation;
         simulation = simulations->GetNext(simulation))
      result.push_back(simulation);
  return result;
}

bool IsExpanded(const IXMLNode& node) { return node && node->Attribute("Expanded") == "True"; }

bool IsAnalysis(const IXMLNode& Node) {
  const std::string name = Node->NodeName();
  return std::find(AnalysisNames.begin(), AnalysisNames.end(), name) != AnalysisNames.end();
}

// The node objects of Node's children in order, each analysis among them followed by its own
// children and an empty entry.
std::vector<std::weak_ptr<TXMLNode>> ShapeOf(const IXMLNode& Node) {
  std::vector<std::weak_ptr<TXMLNode>> shape;
  for (const IXMLNode& child : Node->Children()) {
    shape.push_back(child);
    if (!IsAnalysis(child)) continue;
    for (const IXMLNode& grandchild : child->Children()) shape.push_back(grandchild);
    shape.emplace_back();
  }
  return shape;
}

bool IsEmptyEntry(const std::weak_ptr<TXMLNode>& Entry) {
  const std::weak_ptr<TXMLNode> none;
  return !Entry.owner_before(none) && !none.owner_before(Entry);
}

// The editor's row state is the one attribute a simulated analysis and its variables may hold
// that the run need not give them: the window gives it back to the analyses a run makes.
bool HoldsOnlyRowState(const IXMLNode& Node) {
  const int count = Node->AttributeCount();
  return count == 0 || (count == 1 && Node->HasAttribute("Expanded"));
}

// Node has the children Shape recorded, the same node objects, and nothing the run reads of
// them changed since At: the analyses' children but their variables, and with Own (the
// simulation's own children) the other children too. What a run does not carry over (an
// attribute of an analysis or of its variables, but the row state) is none.
bool HoldsShape(const IXMLNode& Node, const std::vector<std::weak_ptr<TXMLNode>>& Shape, std::uint64_t At, bool Own) {
  std::size_t i = 0;
  const auto same = [&](const IXMLNode& child) { return i < Shape.size() && Shape[i++].lock() == child; };
  for (const IXMLNode& child : Node->Children()) {
    if (!same(child)) return false;
    if (!IsAnalysis(child)) {
      if (Own && child->ChangeStamp() > At) return false;
      continue;
    }
    if (Own && !HoldsOnlyRowState(child)) return false;
    for (const IXMLNode& grandchild : child->Children()) {
      if (!same(grandchild)) return false;
      if (grandchild->NodeName() == "Variables") {
        if (Own && !HoldsOnlyRowState(grandchild)) return false;
      } else if (grandchild->ChangeStamp() > At) {
        return false;
      }
    }
    if (i >= Shape.size() || !IsEmptyEntry(Shape[i++])) return false;
  }
  return i == Shape.size();
}

template <class T>
bool SameAsAt(const std::weak_ptr<TXMLNode>& Was, bool Had, std::uint64_t Stamp, const std::shared_ptr<T>& Now) {
  if (!Had) return !Now;
  return Now && Was.lock() == IXMLNode(Now) && Now->ChangeStamp() == Stamp;
}

}  // namespace

std::string TXMLPatient::MaindataText(std::string_view Name) const {
  IXMLMaindata maindata = Maindata();
  return maindata ? maindata->ChildText(Name) : std::string();
}

// The stage step compares the whole text, the simulation steps look for the words anywhere, so
// "Statistics Mean 2024" gets its ages but keeps its simulations.
bool TXMLPatient::IsStatisticsMean(bool Exactly) const {
  const std::string keywords = MaindataText("Keywords");
  return Exactly ? keywords == StatisticsMeanKeywords : keywords.find(StatisticsMeanKeywords) != std::string::npos;
}

IXMLStage TXMLPatient::SimulationReference(const IXMLSimulation& Simulation) const {
  const std::optional<int> no = Simulation->Reference1No();
  return no ? GetStageByNo(*no) : nullptr;
}

std::string TXMLPatient::SimulationStageType(const IXMLSimulation& Simulation) const {
  IXMLStage reference = SimulationReference(Simulation);
  return reference ? reference->StageType() : std::string();
}

void TXMLPatient::UpdateAll(const IXMLVariableDefsSet& VDefSet, const IXMLSimulationConstants& SimulationConstants,
                            const IXMLPredefinedStructures& PSS) {
  const bool keepAges = IsStatisticsMean(true);
  IXMLMaindata maindata = Maindata();
  for (const IXMLStage& stage : StageList(Stages())) {
    const std::string type = stage->StageType();
    for (const char* name : AnalysisNames)
      if (IXMLPointData analysis = stage->GetAnalysis(name)) analysis->Update(PSS, type);
    stage->Update(PSS);
    if (keepAges) continue;
    if (IXMLCDS cds = stage->CDS())
      cds->Update(maindata ? maindata->BirthDateNode() : nullptr, MaindataText("Sex"), MaindataText("EthnicGroup"),
                  SimulationConstants);
  }
  for (const IXMLSimulation& simulation : SimulationList(Simulations()))
    UpdateSimulationAfresh(simulation, SimulationConstants, PSS);
  if (VDefSet && RecomputeShortcuts().MeasureAfreshOverHeld) {
    MeasureAllAfresh(VDefSet, PSS);
    return;
  }
  DeleteAllVariables();
  if (VDefSet) {
    UpdateAllVariables(VDefSet, PSS);
    return;
  }
  // Measured later, once it is shown: every age the norms would be read at is read now, so that
  // a file with an unreadable one is refused by its loader, before it replaces anything.
  const std::vector<IXMLStage> stages = StageList(Stages());
  const TVariableEvaluator evaluator(stages, MaindataText("Sex"), GetVariableStage1AsReference());
  const auto hasAnalysis = [](const auto& set) {
    for (const char* name : AnalysisNames)
      if (set->GetAnalysis(name)) return true;
    return false;
  };
  for (const IXMLStage& stage : stages)
    if (hasAnalysis(stage)) evaluator.NormAge(stage);
  for (const IXMLSimulation& simulation : SimulationList(Simulations()))
    if (hasAnalysis(simulation)) evaluator.NormAge(simulation);
}

void TXMLPatient::UpdateSimulationAfresh(const IXMLSimulation& Simulation,
                                         const IXMLSimulationConstants& SimulationConstants,
                                         const IXMLPredefinedStructures& PredefinedStructures) {
  if (IsStatisticsMean(false)) {
    UpdateSimulation(Simulation, SimulationConstants, PredefinedStructures);
    return;
  }
  // Where the run goes ahead, its old analyses go to the engine, which rebuilds on those it can
  // as from none; elsewhere, and where a reference cannot be read, they go first as they always did.
  bool handOver = false;
  if (RecomputeShortcuts().BuildOverEarlierSimulation && Simulation && SimulationConstants) {
    try {
      const std::optional<int> no1 = Simulation->Reference1No();
      Simulation->Reference2No();
      const IXMLStage reference1 = no1 ? GetStageByNo(*no1) : nullptr;
      handOver = reference1 && reference1->Lateral();
    } catch (const EConvertError&) {
    }
  }
  if (!handOver)
    for (const char* name : AnalysisNames)
      if (IXMLPointData analysis = Simulation->GetAnalysis(name)) Simulation->RemoveChild(analysis);
  SimulateOver(Simulation, SimulationConstants, PredefinedStructures, handOver);
}

void TXMLPatient::UpdateAllSimulations(const IXMLSimulationConstants& SimulationConstants,
                                       const IXMLPredefinedStructures& PredefinedStructures) {
  for (const IXMLSimulation& simulation : SimulationList(Simulations()))
    UpdateSimulation(simulation, SimulationConstants, PredefinedStructures);
}

std::vector<IXMLSimulation> TXMLPatient::SimulationsFromStage(const IXMLStage& Stage) const {
  std::vector<IXMLSimulation> result;
  if (!Stage) return result;
  for (const IXMLSimulation& simulation : SimulationList(Simulations())) {
    bool from = true;
    try {
      from = SimulationReference(simulation) == Stage;
    } catch (const EConvertError&) {
    }
    if (from) result.push_back(simulation);
  }
  return result;
}

void TXMLPatient::UpdateSimulation(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                                   const IXMLPredefinedStructures& PredefinedStructures) {
  SimulateOver(Simulation, SimulationConstants, PredefinedStructures, false);
}

void TXMLPatient::SimulateOver(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                               const IXMLPredefinedStructures& PredefinedStructures, bool FromEarlierRun) {
  if (!Simulation) return;
  // Both texts are read first, so an unreadable Reference2 is reported even without a reference 1.
  const std::optional<int> no1 = Simulation->Reference1No();
  const std::optional<int> no2 = Simulation->Reference2No();
  IXMLStage reference1 = no1 ? GetStageByNo(*no1) : nullptr;
  IXMLStage reference2 = no2 ? GetStageByNo(*no2) : nullptr;
  Simulation->LastRun = {};
  if (!reference1 || !reference1->Lateral() || IsStatisticsMean(false)) return;
  Simulation->Simulate(reference1, reference2, MaindataText("Sex"), MaindataText("EthnicGroup"), SimulationConstants,
                       PredefinedStructures, FromEarlierRun);
  const std::string type = reference1->StageType();
  for (const char* name : {"Lateral", "Frontal", "LowerArch", "UpperArch", "Articulator"})
    if (IXMLPointData analysis = Simulation->GetAnalysis(name)) analysis->Update(PredefinedStructures, type);
  TXMLSimulation::TRunRecord record;
  record.Reference = reference1;
  record.ReferenceType = type;
  record.Constants = SimulationConstants;
  record.ConstantsStamp = SimulationConstants ? SimulationConstants->ChangeStamp() : 0;
  record.Structures = PredefinedStructures;
  record.HadStructures = PredefinedStructures != nullptr;
  record.StructuresStamp = PredefinedStructures ? PredefinedStructures->ChangeStamp() : 0;
  record.Simulation = ShapeOf(Simulation);
  record.ReferenceStage = ShapeOf(reference1);
  record.At = record.OwnAt = TXMLNode::TakeChangeEpoch();
  Simulation->LastRun = std::move(record);
}

void TXMLPatient::ChangeRowStates(const std::function<void()>& Change) {
  std::vector<IXMLSimulation> held;
  for (const IXMLSimulation& simulation : SimulationList(Simulations())) {
    const TXMLSimulation::TRunRecord& record = simulation->LastRun;
    if (record.At != 0 && HoldsShape(simulation, record.Simulation, record.OwnAt, true)) held.push_back(simulation);
  }
  Change();
  const std::uint64_t at = TXMLNode::TakeChangeEpoch();
  for (const IXMLSimulation& simulation : held) simulation->LastRun.OwnAt = at;
}

bool TXMLPatient::LastRunHolds(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                               const IXMLPredefinedStructures& PredefinedStructures) const {
  if (!Simulation || IsStatisticsMean(false)) return false;
  const TXMLSimulation::TRunRecord& record = Simulation->LastRun;
  if (record.At == 0 || !SimulationConstants) return false;
  IXMLStage reference1;
  try {
    reference1 = SimulationReference(Simulation);
    Simulation->Reference2No();
  } catch (const EConvertError&) {
    return false;
  }
  if (!reference1 || record.Reference.lock() != IXMLNode(reference1) || !reference1->Lateral()) return false;
  if (!SameAsAt(record.Constants, true, record.ConstantsStamp, SimulationConstants) ||
      !SameAsAt(record.Structures, record.HadStructures, record.StructuresStamp, PredefinedStructures))
    return false;
  if (reference1->StageType() != record.ReferenceType) return false;
  if (!HoldsShape(Simulation, record.Simulation, record.OwnAt, true) ||
      !HoldsShape(reference1, record.ReferenceStage, record.At, false))
    return false;
  return SimulationEngine().ReadsMaindataAlike(*Simulation, reference1, MaindataText("Sex"),
                                               MaindataText("EthnicGroup"), SimulationConstants);
}

void TXMLPatient::DeleteAllVariables() {
  for (const IXMLStage& stage : StageList(Stages())) stage->DeleteAllVariables();
  for (const IXMLSimulation& simulation : SimulationList(Simulations())) simulation->DeleteAllVariables();
}

void TXMLPatient::UpdateAllVariables(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS) {
  if (!VDefSet) return;
  for (const char* name : AnalysisNames) UpdateVariables(VDefSet->GetVariableDefs(name), PSS);
}

void TXMLPatient::UpdateVariables(const IXMLVariableDefs& VDefs, const IXMLPredefinedStructures& PSS) {
  if (!VDefs) return;
  const std::string name = VDefs->Attribute("Id");
  const std::vector<IXMLStage> stages = StageList(Stages());
  const TVariableEvaluator evaluator(stages, MaindataText("Sex"), GetVariableStage1AsReference());
  for (const IXMLStage& stage : stages)
    if (IXMLPointData analysis = stage->GetAnalysis(name))
      evaluator.UpdatePointDataVariables(analysis, VDefs, PSS, stage->StageType());
  for (const IXMLSimulation& simulation : SimulationList(Simulations())) {
    const std::string type = SimulationStageType(simulation);
    if (IXMLPointData analysis = simulation->GetAnalysis(name))
      evaluator.UpdatePointDataVariables(analysis, VDefs, PSS, type);
  }
}

void TXMLPatient::MeasureAllAfresh(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS) {
  const std::vector<IXMLStage> stages = StageList(Stages());
  const std::vector<IXMLSimulation> simulations = SimulationList(Simulations());
  // In the order of DeleteAllVariables and UpdateAllVariables.
  std::vector<TVariableEvaluator::TStep> steps;
  try {
    for (const char* name : AnalysisNames) {
      IXMLVariableDefs defs = VDefSet->GetVariableDefs(name);
      for (const IXMLStage& stage : stages)
        if (IXMLPointData analysis = stage->GetAnalysis(name))
          steps.push_back({analysis, defs, defs ? stage->StageType() : std::string()});
      for (const IXMLSimulation& simulation : simulations) {
        const std::string type = defs ? SimulationStageType(simulation) : std::string();
        if (IXMLPointData analysis = simulation->GetAnalysis(name)) steps.push_back({analysis, defs, type});
      }
    }
  } catch (...) {
    // Raised again where it always was.
    DeleteAllVariables();
    UpdateAllVariables(VDefSet, PSS);
    return;
  }
  const TVariableEvaluator evaluator(stages, MaindataText("Sex"), GetVariableStage1AsReference());
  evaluator.MeasureAfresh(steps, PSS);
}

void TXMLPatient::UpdateCurrentVariables(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS,
                                         std::string_view View) {
  if (!VDefSet) return;
  IXMLStages stages = Stages();
  IXMLSimulations simulations = Simulations();
  IXMLStage currentStage = stages ? stages->Current() : nullptr;
  IXMLSimulation currentSimulation = simulations ? simulations->Current() : nullptr;
  IXMLDataSet current = currentSimulation ? IXMLDataSet(currentSimulation) : IXMLDataSet(currentStage);
  if (!current) return;
  // The data-set editor shows those variables opened, so every one of them must be current.
  for (const char* name : AnalysisNames)
    if (IXMLPointData analysis = current->GetAnalysis(name);
        IsExpanded(analysis) && IsExpanded(analysis->FindChild("Variables"))) {
      UpdateAllVariables(VDefSet, PSS);
      return;
    }

  IXMLVariableDefs vdefs = VDefSet->GetVariableDefs(View);
  const std::vector<IXMLStage> stageList = StageList(stages);
  const TVariableEvaluator evaluator(stageList, MaindataText("Sex"), GetVariableStage1AsReference());
  const auto update = [&](const IXMLDataSet& dataSet, const std::string& type) {
    if (IXMLPointData analysis = dataSet->GetAnalysis(View))
      evaluator.UpdatePointDataVariables(analysis, vdefs, PSS, type);
  };
  if (currentStage) {
    bool reached = false;
    for (const IXMLStage& stage : stageList) {
      reached = reached || stage == currentStage;
      if (reached) update(stage, stage->StageType());
    }
    for (const IXMLSimulation& simulation : SimulationList(simulations))
      update(simulation, SimulationStageType(simulation));
  }
  if (currentSimulation) update(currentSimulation, SimulationStageType(currentSimulation));
}
