#include "app/commands/NavigationCommands.h"

#include "app/commands/CommandContext.h"
#include "app/commands/WindowServices.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/logic/ActionStates.h"
#include "display/drawing/Regimen.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

IXMLDataSet StageByNo(const IXMLPatient& Patient, int No) { return Patient ? Patient->GetStageByNo(No) : nullptr; }
IXMLDataSet SimulationByNo(const IXMLPatient& Patient, int No) {
  return Patient ? Patient->GetSimulationByNo(No) : nullptr;
}

}  // namespace

void TNavigationCommands::Register(TCommandDispatcher& Dispatcher) {
  for (int i = 0; i < 9; ++i) {
    const int no = i + 1;
    Dispatcher.On(StageActions()[i], [this, no] { DataSetActionExecute(StageByNo(FCtx.Patient(), no)); });
    Dispatcher.On(SimulationActions()[i], [this, no] { DataSetActionExecute(SimulationByNo(FCtx.Patient(), no)); });
    Dispatcher.On("ForceStage" + std::to_string(no) + "Action", [this, no] { ForceStageActionExecute(no); });
    Dispatcher.On("ForceSimulation" + std::to_string(no) + "Action", [this, no] { ForceSimulationActionExecute(no); });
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
  SetStageCommands();
  SetSimulationCommands();
}

void TNavigationCommands::SetStageCommands() {
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  IXMLStage first = stages ? stages->GetFirst() : nullptr;
  if (!first) return;
  AddStageCommand(first, false);
  SelectStage(first, true);
  std::vector<IXMLStage> all;
  for (IXMLStage stage = first; stage; stage = stages->GetNext(stage)) all.push_back(stage);
  for (const IXMLStage& stage : all) AddStageCommand(stage, false);
}

void TNavigationCommands::SetSimulationCommands() {
  IXMLPatient patient = FCtx.Patient();
  IXMLSimulations simulations = patient ? patient->Simulations() : nullptr;
  std::vector<IXMLSimulation> all;
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    all.push_back(sim);
  for (const IXMLSimulation& sim : all) AddSimulationCommand(sim);
}

void TNavigationCommands::AddStageCommand(const IXMLStage& Stage, bool CopyFromStage1) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Stage) return;
  FCtx.Changed(CHDataSetList);
  Stage->SetVisible(false);
  IXMLStage first = patient->GetStageByNo(1);
  if (CopyFromStage1 && first && first != Stage) {
    const std::string rus = first->ChildText("RusStages");
    // Their date only with all of them filled in: an unfilled text has no date of its own.
    if (!rus.empty() && rus.find(' ') == std::string::npos)
      Stage->SetChildText("DateOfRusStages", first->ChildText("DateOfRusStages"));
    Stage->SetChildText("RusStages", rus);
    const std::string teeth = first->ChildText("NoOfTeeth");
    if (!teeth.empty()) Stage->SetChildText("DateOfTeeth", first->ChildText("DateOfTeeth"));
    Stage->SetChildText("NoOfTeeth", teeth);
  }
  patient->Stages()->Sort();
}

void TNavigationCommands::AddSimulationCommand(const IXMLSimulation& Simulation) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Simulation) return;
  FCtx.Changed(CHDataSetList);
  Simulation->SetVisible(false);
  FCtx.SetModified();
  patient->Simulations()->Sort();
}

void TNavigationCommands::BindDataSetEditor(const IXMLNode& DataSet) {
  FCtx.Panels.DataSetEditorShown = true;
  // Listed again also when it is the data set listed now.
  FCtx.Panels.DataSetRoot = DataSet;
  FCtx.Changed(CHDataSetEditor);
}

void TNavigationCommands::SelectStage(const IXMLStage& Stage, bool Refresh) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Stage) return;
  patient->Stages()->SetCurrent(Stage);
  FCtx.PS->DetermineInputPictures();
  if (IXMLRegimen regimen = FCtx.Regimens->GetRegimen(Stage->RegimenName())) FCtx.PS->Regimen = regimen;
  patient->Simulations()->SetCurrent(nullptr);
  FCtx.PS->State = EState::SStage;
  FCtx.PS->DetermineInputPictures();
  FCtx.Panels.DataSetEditorShown = true;
  if (Refresh) BindDataSetEditor(Stage);
  Stage->SetVisible(true);
  FCtx.Changed(CHDataSetList);
  if (Refresh) {
    FCtx.Recompute->UpdateCurrentVariables();
    FCtx.Changed(CHViews);
  }
  // The "No" row is chosen where the editor can take it; the selection stands either way.
  try {
    FCtx.Panels.Focus = TEditorPanels::EFocus::DataSetEditor;
    if (IXMLNode no = Stage->FindChild("No")) FCtx.SelectDataSetRow(no);
  } catch (const std::exception&) {
  }
}

void TNavigationCommands::SelectSimulation(const IXMLSimulation& Simulation, bool Refresh) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Simulation) return;
  patient->Simulations()->SetCurrent(Simulation);
  patient->Stages()->SetCurrent(nullptr);
  FCtx.PS->State = EState::SSimulation;
  FCtx.Panels.DataSetEditorShown = true;
  if (Refresh) BindDataSetEditor(Simulation);
  Simulation->SetVisible(true);
  FCtx.Changed(CHDataSetList);
  FCtx.PS->DetermineInputPictures();
  if (FCtx.MainView->ViewSimulationImage) FCtx.MainView->UpdateSimulationImage = true;
  if (Refresh) FCtx.Changed(CHViews);
  try {
    FCtx.Panels.Focus = TEditorPanels::EFocus::DataSetEditor;
    if (IXMLNode no = Simulation->FindChild("No")) FCtx.SelectDataSetRow(no);
  } catch (const std::exception&) {
  }
}

void TNavigationCommands::SelectDataSet(const IXMLDataSet& DataSet, bool Refresh) {
  if (IXMLStage stage = DataSet ? DataSet->TryAs<TXMLStage>() : nullptr) SelectStage(stage, Refresh);
  else if (IXMLSimulation sim = DataSet ? DataSet->TryAs<TXMLSimulation>() : nullptr) SelectSimulation(sim, Refresh);
}

void TNavigationCommands::HideDataSet(const IXMLDataSet& DataSet) {
  if (IXMLStage stage = DataSet ? DataSet->TryAs<TXMLStage>() : nullptr) HideStage(stage);
  else if (IXMLSimulation sim = DataSet ? DataSet->TryAs<TXMLSimulation>() : nullptr) HideSimulation(sim);
}

void TNavigationCommands::HideStage(const IXMLStage& Stage) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Stage) return;
  Stage->SetVisible(false);
  if (patient->Stages()->Current() == Stage) SelectFirstVisibleDataSet();
  FCtx.PS->DetermineInputPictures();
  FCtx.Changed(CHViews);
}

void TNavigationCommands::HideSimulation(const IXMLSimulation& Simulation) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Simulation) return;
  Simulation->SetVisible(false);
  if (patient->Simulations()->Current() == Simulation) SelectFirstVisibleDataSet();
  FCtx.PS->DetermineInputPictures();
  FCtx.Changed(CHViews);
}

void TNavigationCommands::SelectFirstVisibleDataSet() {
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  // Numbers may have gaps after a delete: a number without a data set is passed over.
  for (int no = 1; no <= 9; ++no)
    if (IXMLStage stage = patient->GetStageByNo(no); stage && stage->Visible()) {
      SelectStage(stage, true);
      return;
    }
  for (int no = 1; no <= 9; ++no)
    if (IXMLSimulation sim = patient->GetSimulationByNo(no); sim && sim->Visible()) {
      SelectSimulation(sim, true);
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
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ForceDataSetActionExecute(const IXMLDataSet& DataSet) {
  const TCommandContext::TCommandScope scope(FCtx);
  // A running sequence keeps its stage: the other data-set commands are disabled meanwhile too.
  if (!DataSet || FCtx.PS->State == EState::SDigitize) return;
  SelectDataSet(DataSet, true);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ForceStageActionExecute(int No) { ForceDataSetActionExecute(StageByNo(FCtx.Patient(), No)); }

void TNavigationCommands::ForceSimulationActionExecute(int No) {
  ForceDataSetActionExecute(SimulationByNo(FCtx.Patient(), No));
}

void TNavigationCommands::ActiveDatasetComboSelect(const std::string& Identifier) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  const std::string& text = Identifier;
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage))
    if (stage->Identifier() == text) SelectStage(stage, true);
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    if (sim->Identifier() == text) SelectSimulation(sim, true);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TNavigationCommands::ResetDisplays() {
  FCtx.PS->State = EState::SData;
  FCtx.Panels.MaindataRoot = nullptr;
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  ClearDataSetCommands();
  FCtx.PS->DetermineInputPictures();
  FCtx.MainView->ResetWorld();
  FCtx.JawView->ResetWorld();
  FCtx.Changed(CHVariablesCleared);
  FCtx.Changed(CHViews);
}
