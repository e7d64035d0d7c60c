#include "model/EditRecompute.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/VariableEvaluator.h"

namespace {

std::vector<IXMLSimulation> SimulationList(const TXMLPatient& Patient) {
  std::vector<IXMLSimulation> result;
  if (IXMLSimulations simulations = Patient.Simulations())
    for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation))
      result.push_back(simulation);
  return result;
}

// A data set the recomputation measures again: whole when its own analyses changed, else only
// where it reads the data sets measured again.
struct TReached {
  IXMLDataSet DataSet;
  bool Whole = false;
  // Its variables are those the measurement before gave (a simulation emptied holds none).
  bool Held = true;
};

// A measurement reads what was measured before it (a variable operand, a partner), so the
// analyses measured again start from no variables and are measured in UpdateAll's order: by
// analysis name, and for each the stages, then the simulations, in document order. A data set
// reached only through another one's measurements is measured again only in the analyses whose
// definitions read another data set, and in each analysis of its own that one of those reads or
// that reads one of them: the rest read what they read before and would write what they hold.
// Where an analysis stands alone (no other analysis of its data set reads it or is read by it) it
// is measured over the variables it holds, those of a data set reached through others only in
// those definitions.
void Remeasure(TXMLPatient& Patient, const TVariableEvaluator& Evaluator, const std::vector<TReached>& Reached,
               const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS) {
  constexpr std::size_t count = AnalysisNames.size();
  std::array<IXMLVariableDefs, count> defs;
  // Which analyses of a data set reached through others are measured again.
  std::array<bool, count> reads{};
  for (std::size_t i = 0; i < count; ++i) {
    defs[i] = VDefSet ? VDefSet->GetVariableDefs(AnalysisNames[i]) : nullptr;
    reads[i] = !defs[i] || defs[i]->MeasurementPlan().ReadsOtherDataSets;
  }
  const auto index = [](std::string_view name) {
    return static_cast<std::size_t>(std::find(AnalysisNames.begin(), AnalysisNames.end(), name) - AnalysisNames.begin());
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < count; ++i)
      if (defs[i])
        for (const std::string& other : defs[i]->MeasurementPlan().OtherAnalyses)
          if (const std::size_t j = index(other); j < count && reads[i] != reads[j]) {
            reads[i] = reads[j] = true;
            grew = true;
          }
  }
  // An analysis no other analysis of its data set reads, and that reads none, has only its
  // definitions that read other data sets evaluated again where nothing else it reads changed.
  std::array<bool, count> alone{};
  for (std::size_t i = 0; i < count; ++i) alone[i] = defs[i] && defs[i]->MeasurementPlan().OtherAnalyses.empty();
  for (std::size_t i = 0; i < count; ++i)
    if (defs[i])
      for (const std::string& other : defs[i]->MeasurementPlan().OtherAnalyses)
        if (const std::size_t j = index(other); j < count) alone[j] = false;
  const auto again = [&](const TReached& reached, std::size_t analysis) { return reached.Whole || reads[analysis]; };
  // A simulation emptied holds no variables to measure over.
  const auto fromNone = [&](const TReached& reached, std::size_t analysis) {
    return again(reached, analysis) && (!alone[analysis] || (reached.Whole && !reached.Held));
  };
  for (const TReached& reached : Reached)
    for (std::size_t i = 0; i < count; ++i)
      if (fromNone(reached, i))
        if (IXMLPointData analysis = reached.DataSet->GetAnalysis(AnalysisNames[i])) analysis->DeleteAllVariables();
  if (!VDefSet) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (!defs[i]) continue;
    for (const TReached& reached : Reached) {
      if (!again(reached, i)) continue;
      IXMLPointData analysis = reached.DataSet->GetAnalysis(AnalysisNames[i]);
      if (!analysis) continue;
      std::string type;
      if (IXMLSimulation simulation = reached.DataSet->TryAs<TXMLSimulation>()) {
        if (IXMLStage reference = Patient.SimulationReference(simulation)) type = reference->StageType();
      } else {
        type = reached.DataSet->As<TXMLStage>()->StageType();
      }
      if (!fromNone(reached, i)) {
        if (Evaluator.UpdateVariablesOverHeld(analysis, defs[i], PSS, type, !reached.Whole)) continue;
        analysis->DeleteAllVariables();
      }
      Evaluator.UpdatePointDataVariables(analysis, defs[i], PSS, type);
    }
  }
}

TVariableEvaluator EvaluatorOf(const TXMLPatient& Patient) {
  IXMLMaindata maindata = Patient.Maindata();
  return TVariableEvaluator(TVariableEvaluator::StagesOf(Patient.Stages()),
                            maindata ? maindata->ChildText("Sex") : std::string(),
                            Patient.GetVariableStage1AsReference());
}

}  // namespace

void RecomputeAfterStageEdit(TXMLPatient& Patient, const IXMLStage& Stage, const IXMLVariableDefsSet& VDefSet,
                             const IXMLSimulationConstants& SimulationConstants, const IXMLPredefinedStructures& PSS) {
  if (!Stage) return;
  // The stage's own steps of UpdateAll first: the engine copies the points they build.
  const std::string type = Stage->StageType();
  for (const char* name : AnalysisNames)
    if (IXMLPointData analysis = Stage->GetAnalysis(name)) analysis->Update(PSS, type);
  Stage->Update(PSS);
  for (const IXMLSimulation& simulation : Patient.SimulationsFromStage(Stage))
    Patient.UpdateSimulationAfresh(simulation, SimulationConstants, PSS);
  // Beside its own analyses a stage's measurements read its reference stage and the first stage,
  // a simulation's its reference stage; what reads a data set measured again is measured again.
  const TVariableEvaluator evaluator = EvaluatorOf(Patient);
  const std::vector<IXMLStage> stages = TVariableEvaluator::StagesOf(Patient.Stages());
  std::vector<TReached> reached;
  const auto isReached = [&](const IXMLStage& stage) {
    return stage && std::find_if(reached.begin(), reached.end(), [&](const TReached& r) {
                      return r.DataSet == IXMLDataSet(stage);
                    }) != reached.end();
  };
  for (const IXMLStage& stage : stages)
    if (stage == Stage || isReached(evaluator.ReferenceStage(stage)) || isReached(stages.front()))
      reached.push_back({stage, stage == Stage});
  const std::vector<IXMLSimulation> simulated = Patient.SimulationsFromStage(Stage);
  for (const IXMLSimulation& simulation : SimulationList(Patient)) {
    const bool own = std::find(simulated.begin(), simulated.end(), simulation) != simulated.end();
    if (own || isReached(evaluator.ReferenceStage(simulation))) reached.push_back({simulation, own, !own});
  }
  Remeasure(Patient, evaluator, reached, VDefSet, PSS);
}

void RecomputeAfterSimulationEdit(TXMLPatient& Patient, const IXMLSimulation& Simulation,
                                  const IXMLVariableDefsSet& VDefSet, const IXMLSimulationConstants& SimulationConstants,
                                  const IXMLPredefinedStructures& PSS) {
  if (!Simulation) return;
  Patient.UpdateSimulationAfresh(Simulation, SimulationConstants, PSS);
  Remeasure(Patient, EvaluatorOf(Patient), {{Simulation, true, false}}, VDefSet, PSS);
}

void RecomputeAfterMaindataEdit(TXMLPatient& Patient, const IXMLVariableDefsSet& VDefSet,
                                const IXMLSimulationConstants& SimulationConstants, const IXMLPredefinedStructures& PSS) {
  if (!RecomputeShortcuts().RecomputeOnlyWhatMaindataReaches || !VDefSet) {
    Patient.UpdateAll(VDefSet, SimulationConstants, PSS);
    return;
  }
  // UpdateAll's steps in its order, those the main data cannot reach left out.
  const bool keepAges = Patient.IsStatisticsMean(true);
  IXMLMaindata maindata = Patient.Maindata();
  const std::string sex = maindata ? maindata->ChildText("Sex") : std::string();
  const std::string ethnic = maindata ? maindata->ChildText("EthnicGroup") : std::string();
  const std::vector<IXMLStage> stages = TVariableEvaluator::StagesOf(Patient.Stages());
  for (const IXMLStage& stage : stages) {
    const std::string type = stage->StageType();
    bool built = true;
    for (const char* name : AnalysisNames)
      if (IXMLPointData analysis = stage->GetAnalysis(name)) built = built && analysis->BuiltFor(PSS) == type;
    if (!built) {
      for (const char* name : AnalysisNames)
        if (IXMLPointData analysis = stage->GetAnalysis(name)) analysis->Update(PSS, type);
      stage->Update(PSS);
    }
    if (keepAges) continue;
    if (IXMLCDS cds = stage->CDS())
      cds->Update(maindata ? maindata->BirthDateNode() : nullptr, sex, ethnic, SimulationConstants);
  }
  // A simulation that a run would build again as it stands keeps its analyses and variables.
  const bool keepRuns = RecomputeShortcuts().RunAgainOnlySimulationsReadingMaindata;
  std::vector<TReached> reached;
  for (const IXMLStage& stage : stages) reached.push_back({stage, true, true});
  for (const IXMLSimulation& simulation : SimulationList(Patient)) {
    const bool holds = keepRuns && Patient.LastRunHolds(simulation, SimulationConstants, PSS);
    if (!holds) Patient.UpdateSimulationAfresh(simulation, SimulationConstants, PSS);
    // The norms and the ages read by every measurement changed; a stage's variables and those of
    // a simulation kept are still those a measurement from none gave, one emptied holds none.
    reached.push_back({simulation, true, holds});
  }
  Remeasure(Patient, EvaluatorOf(Patient), reached, VDefSet, PSS);
}
