#pragma once
// The patient's recomputation as the commands ask for it: the model recomputes, the variable
// grid is reported to show the new values (CHVariables), and a simulation keeps the frame rows the user had opened. It is the
// only road by which the window measures its patient, and it measures it with the window's
// switches (the context's Measurement), whichever road the patient came into the window by.

#include "model/XMLForward.h"

struct TCommandContext;

class TRecomputation {
public:
  explicit TRecomputation(TCommandContext& Ctx) : FCtx(Ctx) {}

  // Everything: the stages' constructed points and variables, the simulations, the articulators.
  void UpdateAll();
  // UpdateAll with every variable deleted and none measured: for a patient that is measured once
  // it is shown (TPatientPreparation::PreparePatient), with every data set it shows.
  void UpdateAllUnmeasured();
  void UpdateAllVariables();
  // The variables of the analysis shown.
  void UpdateCurrentVariables();
  void UpdateSimulation(const IXMLSimulation& Simulation);
  // UpdateAfterStageEdit and UpdateAfterSimulationEdit: what UpdateAll gives after an edit of a
  // stage's landmarks (the stage, the simulations from it, the variables that read it), or of a
  // simulation's values; the grid shows the values.
  void UpdateAfterDataSetEdit(const IXMLDataSet& DataSet);
  // What UpdateAll gives after a change of the main data (the ages, the simulations and every
  // variable), the stages' constructed points left as they are; counted as UpdateAll is.
  void UpdateAfterMaindataEdit();
  // The main view turned by the patient's lateral rotation (in the lateral analysis only).
  void ApplyLateralRotation();
  // The variable grid refilled from the visible data sets (Rebuild, and always while digitizing:
  // new columns in any case), reported as CHVariables: the window refills it once, as the command
  // ends, whatever the call sites; called outside a command it is refilled at once.
  void RefreshVariableView(bool Rebuild);
  // The window's measurement switches given to Patient (null: nothing): before every measurement,
  // and as a patient becomes the window's.
  void GiveMeasurementSwitches(const IXMLPatient& Patient) const;
  // How many times UpdateAfterDataSetEdit ran since start-up, for tests.
  int DataSetEdits() const { return FDataSetEdits; }
  // How many recomputations of the window's patient ran since start-up (each call above but
  // ApplyLateralRotation and RefreshVariableView, with a patient), and how many of them measured
  // every variable of it (UpdateAll, UpdateAllVariables); for tests.
  int Recomputations() const { return FRecomputations; }
  int WholeMeasurements() const { return FWholeMeasurements; }

private:
  // The window's patient, given the window's measurement switches and counted as recomputed
  // (Whole: and measured whole); null without one.
  IXMLPatient MeasuredPatient(bool Whole = false);

  TCommandContext& FCtx;
  int FDataSetEdits = 0;
  int FRecomputations = 0;
  int FWholeMeasurements = 0;
};
