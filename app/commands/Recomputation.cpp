#include "app/commands/Recomputation.h"

#include "app/commands/CommandContext.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/StatusLine.h"
#include "model/Collections.h"
#include "model/EditRecompute.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"

void TRecomputation::GiveMeasurementSwitches(const IXMLPatient& Patient) const {
  if (Patient) Patient->SetVariableStage1AsReference(FCtx.Measurement.Stage1AsReference);
}

IXMLPatient TRecomputation::MeasuredPatient(bool Whole) {
  IXMLPatient patient = FCtx.Patient();
  GiveMeasurementSwitches(patient);
  if (patient) {
    ++FRecomputations;
    if (Whole) ++FWholeMeasurements;
  }
  return patient;
}

void TRecomputation::UpdateAll() {
  if (IXMLPatient patient = MeasuredPatient(true)) {
    const TSimulationExpansion expansion(patient);
    patient->UpdateAll(FCtx.VariableDefinitions, FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
  }
}

void TRecomputation::UpdateAfterMaindataEdit() {
  if (IXMLPatient patient = MeasuredPatient(true)) {
    const TSimulationExpansion expansion(patient);
    RecomputeAfterMaindataEdit(*patient, FCtx.VariableDefinitions, FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
  }
}

void TRecomputation::UpdateAllUnmeasured() {
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    patient->UpdateAll(nullptr, FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
  }
}

void TRecomputation::UpdateAllVariables() {
  if (IXMLPatient patient = MeasuredPatient(true)) {
    patient->UpdateAllVariables(FCtx.VariableDefinitions, FCtx.PredefinedStructures);
    RefreshVariableView(false);
  }
}

void TRecomputation::UpdateCurrentVariables() {
  if (IXMLPatient patient = MeasuredPatient()) {
    patient->UpdateCurrentVariables(FCtx.VariableDefinitions, FCtx.PredefinedStructures, FCtx.CurrentAnalysisName());
    RefreshVariableView(false);
  }
}

void TRecomputation::UpdateSimulation(const IXMLSimulation& Simulation) {
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    patient->UpdateSimulation(Simulation, FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
  }
}

void TRecomputation::UpdateAfterDataSetEdit(const IXMLDataSet& DataSet) {
  ++FDataSetEdits;
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    if (IXMLSimulation simulation = DataSet ? DataSet->TryAs<TXMLSimulation>() : nullptr)
      RecomputeAfterSimulationEdit(*patient, simulation, FCtx.VariableDefinitions, FCtx.SimulationConstants,
                                   FCtx.PredefinedStructures);
    else
      RecomputeAfterStageEdit(*patient, DataSet ? DataSet->TryAs<TXMLStage>() : nullptr, FCtx.VariableDefinitions,
                              FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
    RefreshVariableView(false);
  }
}

void TRecomputation::ApplyLateralRotation() {
  IXMLPatient patient = FCtx.Patient();
  if (FCtx.PS->AnalysisView != EAnalysisView::AVLateral || !patient || !patient->Maindata()) return;
  try {
    SetMainRotation(*FCtx.PS, patient->Maindata()->LateralRotation());
  } catch (const EQuarnError& error) {
    FCtx.Status.ShowErrorText(error.what());
  }
  FCtx.Changed(CHMainView);
}

void TRecomputation::RefreshVariableView(bool Rebuild) {
  const bool rebuild = Rebuild || (FCtx.PS && FCtx.PS->State == EState::SDigitize);
  // Outside a command its own scope brings the grid in line at once.
  const TCommandContext::TCommandScope scope(FCtx);
  FCtx.Changed(CHVariables | (rebuild ? CHVariableColumns : CHNone));
}
