#include "model/EditRecompute.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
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

// A measurement reads what was measured before it (a variable operand, a partner), so the data
// sets start from no variables and are measured in UpdateAll's order: by analysis name, and for
// each the stages, then the simulations, in document order (as DataSets lists them).
void Remeasure(TXMLPatient& Patient, const TVariableEvaluator& Evaluator, const std::vector<IXMLDataSet>& DataSets,
               const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS) {
  for (const IXMLDataSet& dataSet : DataSets) dataSet->DeleteAllVariables();
  if (!VDefSet) return;
  for (const char* name : AnalysisNames) {
    IXMLVariableDefs vdefs = VDefSet->GetVariableDefs(name);
    if (!vdefs) continue;
    for (const IXMLDataSet& dataSet : DataSets) {
      IXMLPointData analysis = dataSet->GetAnalysis(name);
      if (!analysis) continue;
      std::string type;
      if (IXMLSimulation simulation = dataSet->TryAs<TXMLSimulation>()) {
        if (IXMLStage reference = Patient.SimulationReference(simulation)) type = reference->StageType();
      } else {
        type = dataSet->As<TXMLStage>()->StageType();
      }
      Evaluator.UpdatePointDataVariables(analysis, vdefs, PSS, type);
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
  std::vector<IXMLDataSet> reached;
  const auto isReached = [&](const IXMLStage& stage) {
    return stage && std::find(reached.begin(), reached.end(), IXMLDataSet(stage)) != reached.end();
  };
  for (const IXMLStage& stage : stages)
    if (stage == Stage || isReached(evaluator.ReferenceStage(stage)) || isReached(stages.front()))
      reached.push_back(stage);
  const std::vector<IXMLSimulation> simulated = Patient.SimulationsFromStage(Stage);
  for (const IXMLSimulation& simulation : SimulationList(Patient))
    if (std::find(simulated.begin(), simulated.end(), simulation) != simulated.end() ||
        isReached(evaluator.ReferenceStage(simulation)))
      reached.push_back(simulation);
  Remeasure(Patient, evaluator, reached, VDefSet, PSS);
}

void RecomputeAfterSimulationEdit(TXMLPatient& Patient, const IXMLSimulation& Simulation,
                                  const IXMLVariableDefsSet& VDefSet, const IXMLSimulationConstants& SimulationConstants,
                                  const IXMLPredefinedStructures& PSS) {
  if (!Simulation) return;
  Patient.UpdateSimulationAfresh(Simulation, SimulationConstants, PSS);
  Remeasure(Patient, EvaluatorOf(Patient), {Simulation}, VDefSet, PSS);
}
