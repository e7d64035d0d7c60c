#include "app/commands/Recomputation.h"

#include "app/commands/CommandContext.h"
#include "app/editors/VariableGrid.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/StatusLine.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/EditRecompute.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/VariableDefinition.h"

void TRecomputation::GiveMeasurementSwitches(const IXMLPatient& Patient) const {
  if (Patient) Patient->SetVariableStage1AsReference(FCtx.Measurement.Stage1AsReference);
}

IXMLPatient TRecomputation::MeasuredPatient() const {
  IXMLPatient patient = FCtx.Patient();
  GiveMeasurementSwitches(patient);
  return patient;
}

void TRecomputation::UpdateAll() {
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    patient->UpdateAll(FCtx.VariableDefinitions, FCtx.SimulationConstants, FCtx.PredefinedStructures);
    expansion.Restore(patient);
  }
}

void TRecomputation::UpdateAllVariables() {
  if (IXMLPatient patient = MeasuredPatient()) {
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

void TRecomputation::UpdateAfterStageEdit(const IXMLStage& Stage) {
  ++FStageEdits;
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    RecomputeAfterStageEdit(*patient, Stage, FCtx.VariableDefinitions, FCtx.SimulationConstants,
                            FCtx.PredefinedStructures);
    expansion.Restore(patient);
    RefreshVariableView(false);
  }
}

void TRecomputation::UpdateAfterSimulationEdit(const IXMLSimulation& Simulation) {
  if (IXMLPatient patient = MeasuredPatient()) {
    const TSimulationExpansion expansion(patient);
    RecomputeAfterSimulationEdit(*patient, Simulation, FCtx.VariableDefinitions, FCtx.SimulationConstants,
                                 FCtx.PredefinedStructures);
    expansion.Restore(patient);
    RefreshVariableView(false);
  }
}

void TRecomputation::ApplyLateralRotation() {
  IXMLPatient patient = FCtx.Patient();
  if (FCtx.PS->AnalysisView != EAnalysisView::AVLateral || !patient || !patient->Maindata()) return;
  try {
    FCtx.MainView->SetRotation(patient->Maindata()->LateralRotation());
  } catch (const EQuarnError& error) {
    FCtx.Status.ShowErrorText(error.what());
  }
  FCtx.Changed(CHMainView);
}

void TRecomputation::RefreshVariableView(bool Rebuild) {
  const bool rebuild = Rebuild || (FCtx.PS && FCtx.PS->State == EState::SDigitize);
  if (FCtx.Deferring())
    FCtx.VariableView->RequestRefresh(rebuild);
  else
    ShowVariables(rebuild);
}

void TRecomputation::ShowPendingRefresh() {
  if (!FCtx.VariableView) return;
  // After every command the grid's labels are the window's designation, refilled or not.
  FCtx.VariableView->SetDesignation(FCtx.Measurement.Designation);
  bool rebuild = false;
  if (FCtx.VariableView->TakeRefreshRequest(rebuild)) ShowVariables(rebuild);
}

void TRecomputation::ShowVariables(bool Rebuild) {
  FCtx.VariableView->SetDesignation(FCtx.Measurement.Designation);
  FCtx.VariableView->RefreshVariableView(FCtx.Patient(), FCtx.CurrentAnalysisName(), Rebuild);
}
