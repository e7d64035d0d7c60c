/*
 * Turns the numbered stage and simulation commands, and the choice in the data-set list, into a
 * change of the patient's current data set. The commands look the data set up by number or
 * identifier and end in SelectDataSet or HideDataSet, which set its visible mark, the current
 * entry of the two collections and the program state together. Views, editor and list are not
 * drawn here: the code raises change flags through the shared command context. After a patient is
 * loaded, SetDataSets has to run to sort the collections and set the starting selection.
 */
#include "app/commands/NavigationCommands.h"

#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/WindowServices.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/logic/ActionStates.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

// Null without a patient as well as for an unused number, so the commands need no check of their
// own before they pass the result on.
IXMLDataSet StageByNo(const IXMLPatient& Patient, int No) { return Patient ? Patient->GetStageByNo(No) : nullptr; }
IXMLDataSet SimulationByNo(const IXMLPatient& Patient, int No) {
  return Patient ? Patient->GetSimulationByNo(No) : nullptr;
}

// The patient's data sets of the kind in document order.
std::vector<IXMLDataSet> DataSetsOf(const IXMLPatient& Patient, EDataSetKind Kind) {
  // A copy of the list, not a walk over the live collection: the caller sorts that collection for
  // each entry it handles, which would upset GetNext halfway.
  std::vector<IXMLDataSet> all;
  if (Kind == EDataSetKind::Stage) {
    if (IXMLStages stages = Patient ? Patient->Stages() : nullptr)
      for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) all.push_back(stage);
  } else if (IXMLSimulations simulations = Patient ? Patient->Simulations() : nullptr) {
    for (IXMLSimulation sim = simulations->GetFirst(); sim; sim = simulations->GetNext(sim)) all.push_back(sim);
  }
  return all;
}

}  // namespace

void TNavigationCommands::Register(TCommandDispatcher& Dispatcher) {
  for (int i = 0; i < 9; ++i) {
    // The handlers keep the number and look up the data set when they run, so they stay valid
    // after the patient is replaced or a stage is deleted. For i = 0 the names end in 1, as in
    // ForceStage1Action.
    const int no = i + 1;
    Dispatcher.On(StageActions()[i], [this, no] { DataSetActionExecute(StageByNo(FCtx.Patient(), no)); });
    Dispatcher.On(SimulationActions()[i], [this, no] { DataSetActionExecute(SimulationByNo(FCtx.Patient(), no)); });
    Dispatcher.On("ForceStage" + std::to_string(no) + "Action",
                  [this, no] { ForceDataSetActionExecute(StageByNo(FCtx.Patient(), no)); });
    Dispatcher.On("ForceSimulation" + std::to_string(no) + "Action",
                  [this, no] { ForceDataSetActionExecute(SimulationByNo(FCtx.Patient(), no)); });
  }
}

void TNavigationCommands::ClearDataSetCommands() {
  FCtx.Changed(CHDataSetList);
  // The editor lets go of the data set: its document may be freed next.
  FCtx.Panels.DataSetRoot = nullptr;
  FCtx.Panels.DataSetEditorShown = false;
  FWindow.RepaintToolBars();
}

void TNavigationCommands::SetDataSets() {
  ClearDataSetCommands();
  SetDataSetCommands(EDataSetKind::Stage);
  SetDataSetCommands(EDataSetKind::Simulation);
}

void TNavigationCommands::SetDataSetCommands(EDataSetKind Kind) {
  IXMLPatient patient = FCtx.Patient();
  if (Kind == EDataSetKind::Stage) {
    IXMLStages stages = patient ? patient->Stages() : nullptr;
    IXMLStage first = stages ? stages->GetFirst() : nullptr;
    // Without a stage nothing is selected, and SetDataSets goes on to the simulations.
    if (!first) return;
    AddDataSetCommand(first, false);
    // Selecting makes the first stage visible, but the loop below passes it through
    // AddDataSetCommand again, which hides it. It ends up current and hidden.
    SelectDataSet(first, true);
  }
  // Taken after the first command has sorted the stages: every one of them, the first included.
  for (const IXMLDataSet& set : DataSetsOf(patient, Kind)) AddDataSetCommand(set, false);
}

void TNavigationCommands::AddDataSetCommand(const IXMLDataSet& DataSet, bool CopyFromStage1) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !DataSet) return;
  FCtx.Changed(CHDataSetList);
  DataSet->SetVisible(false);
  if (IXMLStage stage = DataSet->TryAs<TXMLStage>()) {
    IXMLStage first = patient->GetStageByNo(1);
    if (CopyFromStage1 && first && first != stage) {
      // A blank anywhere marks a rating not filled in: "F G" is copied without its date, "FFG"
      // with it. The text itself is copied in both cases, even when empty.
      const std::string rus = first->ChildText("RusStages");
      // Their date only with all of them filled in: an unfilled text has no date of its own.
      if (!rus.empty() && rus.find(' ') == std::string::npos)
        stage->SetChildText("DateOfRusStages", first->ChildText("DateOfRusStages"));
      stage->SetChildText("RusStages", rus);
      const std::string teeth = first->ChildText("NoOfTeeth");
      if (!teeth.empty()) stage->SetChildText("DateOfTeeth", first->ChildText("DateOfTeeth"));
      stage->SetChildText("NoOfTeeth", teeth);
    }
    patient->Stages()->Sort();
  } else {
    // Only the simulation branch marks the patient modified here; whoever adds a stage has to see
    // to that itself.
    FCtx.SetModified();
    patient->Simulations()->Sort();
  }
}

void TNavigationCommands::BindDataSetEditor(const IXMLNode& DataSet) {
  FCtx.Panels.DataSetEditorShown = true;
  // Listed again also when it is the data set listed now.
  FCtx.Panels.DataSetRoot = DataSet;
  FCtx.Changed(CHDataSetEditor);
}

void TNavigationCommands::SelectDataSet(const IXMLDataSet& DataSet, bool Refresh) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !DataSet) return;
  IXMLStage stage = DataSet->TryAs<TXMLStage>();
  IXMLSimulation simulation = stage ? nullptr : DataSet->TryAs<TXMLSimulation>();
  // A data set that is neither stage nor simulation leaves selection, state and editor untouched.
  if (!stage && !simulation) return;
  if (stage) {
    patient->Stages()->SetCurrent(stage);
    FCtx.PS->DetermineInputPictures();
    // A stage whose regimen name is not found keeps the regimen in use before.
    if (IXMLRegimen regimen = FCtx.Regimens->GetRegimen(stage->RegimenName())) FCtx.PS->Regimen = regimen;
    // At most one of the two collections has a current entry, so each branch clears the other one.
    // The input pictures are then determined again, now with the simulation gone and the state
    // set.
    patient->Simulations()->SetCurrent(nullptr);
    FCtx.PS->State = EState::SStage;
    FCtx.PS->DetermineInputPictures();
  } else {
    patient->Simulations()->SetCurrent(simulation);
    patient->Stages()->SetCurrent(nullptr);
    FCtx.PS->State = EState::SSimulation;
  }
  FCtx.Panels.DataSetEditorShown = true;
  // Without Refresh the editor is flagged as shown but keeps the data set it was bound to.
  if (Refresh) BindDataSetEditor(DataSet);
  DataSet->SetVisible(true);
  FCtx.Changed(CHDataSetList);
  if (simulation) {
    FCtx.PS->DetermineInputPictures();
    if (FCtx.PS->View.ViewSimulationImage) FCtx.Changed(CHSimulationImage);
  }
  if (Refresh) {
    if (stage) FCtx.Recompute->UpdateCurrentVariables();
    FCtx.Changed(CHViews);
  }
  // The "No" row is chosen where the editor can take it; the selection stands either way.
  try {
    FCtx.Panels.Focus = TEditorPanels::EFocus::DataSetEditor;
    if (IXMLNode no = DataSet->FindChild("No")) FCtx.SelectDataSetRow(no);
  } catch (const std::exception&) {
  }
}

void TNavigationCommands::HideDataSet(const IXMLDataSet& DataSet) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !DataSet) return;
  // Hidden before the search for a successor, which would otherwise find this same data set again.
  DataSet->SetVisible(false);
  if (patient->Stages()->Current() == DataSet || patient->Simulations()->Current() == DataSet)
    SelectFirstVisibleDataSet();
  FCtx.PS->DetermineInputPictures();
  FCtx.Changed(CHViews);
}

// Any visible stage comes before every simulation: with stage 1 hidden, stage 3 and simulation 1
// visible, stage 3 is chosen.
void TNavigationCommands::SelectFirstVisibleDataSet() {
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  // Numbers may have gaps after a delete: a number without a data set is passed over.
  for (int no = 1; no <= 9; ++no)
    if (IXMLStage stage = patient->GetStageByNo(no); stage && stage->Visible()) {
      SelectDataSet(stage, true);
      return;
    }
  for (int no = 1; no <= 9; ++no)
    if (IXMLSimulation sim = patient->GetSimulationByNo(no); sim && sim->Visible()) {
      SelectDataSet(sim, true);
      return;
    }
  // Nothing shown: no data set stays current, a hidden simulation no more than a hidden stage.
  FCtx.Panels.DataSetRoot = nullptr;
  FCtx.Panels.DataSetEditorShown = false;
  FCtx.Changed(CHDataSetList);
  patient->Stages()->SetCurrent(nullptr);
  patient->Simulations()->SetCurrent(nullptr);
  FCtx.PS->State = EState::SData;
}

void TNavigationCommands::DataSetActionExecute(const IXMLDataSet& DataSet) {
  if (!DataSet) return;
  // The mark the command has toggled showed whether the data set is shown.
  if (DataSet->Visible()) HideDataSet(DataSet);
  else SelectDataSet(DataSet, true);
  // Needed after hiding too, and for simulations, whose variables SelectDataSet does not
  // recompute.
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ForceDataSetActionExecute(const IXMLDataSet& DataSet) {
  const TCommandContext::TCommandScope scope(FCtx);
  // A running sequence keeps its stage: the other data-set commands are disabled meanwhile too.
  if (!DataSet || FCtx.PS->State == EState::SDigitize) return;
  // Selecting sets the state to stage or simulation, which would take a running sequence out of
  // its digitizing state; hence the check above.
  SelectDataSet(DataSet, true);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ActiveDatasetComboSelect(const std::string& Identifier) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  const std::string& text = Identifier;
  IXMLStages stages = patient->Stages();
  // The search does not stop at a match: if several data sets share the identifier, each becomes
  // visible and the last one stays current, simulations after stages. Text that matches none
  // leaves the selection as it is.
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage))
    if (stage->Identifier() == text) SelectDataSet(stage, true);
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    if (sim->Identifier() == text) SelectDataSet(sim, true);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ResetDisplays() {
  FCtx.PS->State = EState::SData;
  FCtx.Panels.MaindataRoot = nullptr;
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  ClearDataSetCommands();
  FCtx.PS->DetermineInputPictures();
  ResetMainWorld(*FCtx.PS);
  ResetJawWorld(*FCtx.PS);
  FCtx.Changed(CHVariablesCleared);
  FCtx.Changed(CHViews);
}
