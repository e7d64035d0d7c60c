#pragma once
// The patient's recomputation as the commands ask for it: the model recomputes, the variable
// grid shows the new values, and a simulation keeps the frame rows the user had opened. It is the
// only road by which the window measures its patient, and it measures it with the window's
// switches (the context's Measurement), whichever road the patient came into the window by.

#include "model/XMLForward.h"

struct TCommandContext;

class TRecomputation {
public:
  explicit TRecomputation(TCommandContext& Ctx) : FCtx(Ctx) {}

  // Everything: the stages' constructed points and variables, the simulations, the articulators.
  void UpdateAll();
  void UpdateAllVariables();
  // The variables of the analysis shown.
  void UpdateCurrentVariables();
  void UpdateSimulation(const IXMLSimulation& Simulation);
  // What UpdateAll gives after an edit of the stage's landmarks (the stage, the simulations from
  // it, the variables that read it), or of the simulation's values; the grid shows the values.
  void UpdateAfterStageEdit(const IXMLStage& Stage);
  void UpdateAfterSimulationEdit(const IXMLSimulation& Simulation);
  // The main view turned by the patient's lateral rotation (in the lateral analysis only).
  void ApplyLateralRotation();
  // The variable grid refilled from the visible data sets (Rebuild: new columns in any case).
  // While a command runs it is refilled once, as the command ends, whatever the call sites.
  void RefreshVariableView(bool Rebuild);
  // The window's measurement switches given to Patient (null: nothing): before every measurement,
  // and as a patient becomes the window's.
  void GiveMeasurementSwitches(const IXMLPatient& Patient) const;
  // The refill a running command asked for, now, and the rows labelled with the window's
  // designation; the window runs it before it repaints, after every command.
  void ShowPendingRefresh();
  // How many times UpdateAfterStageEdit ran since start-up, for tests.
  int StageEdits() const { return FStageEdits; }

private:
  // The window's patient, given the window's measurement switches; null without one.
  IXMLPatient MeasuredPatient() const;
  // The grid refilled now, its rows labelled with the window's designation.
  void ShowVariables(bool Rebuild);

  TCommandContext& FCtx;
  int FStageEdits = 0;
};
