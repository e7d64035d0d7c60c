// Adding and deleting stages, simulations, analyses and photos: the commands of the Stage and
// Simulation menus. The deletions themselves are DeleteDataSet (DeleteStage, DeleteSimulation)
// and DeleteAnalysis of the tool group.
#include "app/commands/DataSetStructureCommands.h"

#include <memory>

#include "app/commands/CommandContext.h"
#include "app/commands/DataSetEditorCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ToolCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/PropertyRows.h"
#include "app/logic/StatusLine.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLTSchema.h"

// ------------------------------------------------------------------ the document side

namespace {

// A data set of the schema's form appended to List and numbered No.
template <class T>
std::shared_ptr<T> AppendNumbered(const IXMLNode& List, const char* Name, const TXMLTSchemaDoc& Schema, int No) {
  IXMLNode node = List->AddChild(Name);
  Schema.CreateChildTree(node);
  std::shared_ptr<T> dataSet = node->As<T>();
  dataSet->SetNo(std::to_string(No));
  return dataSet;
}

}  // namespace

IXMLStage AppendNewStage(const IXMLPatient& Patient, const TXMLTSchemaDoc& Schema, int No) {
  return AppendNumbered<TXMLStage>(Patient->Stages(), "Stage", Schema, No);
}

IXMLSimulation AppendNewSimulation(const IXMLPatient& Patient, const TXMLTSchemaDoc& Schema, int No) {
  return AppendNumbered<TXMLSimulation>(Patient->Simulations(), "Simulation", Schema, No);
}

IXMLPointData InsertNewAnalysis(const IXMLStage& Stage, const std::string& Name, const TXMLTSchemaDoc& Schema,
                                const IXMLEnvironment& Environment) {
  if (!Stage) throw EQuarnError("There is no current stage");
  if (Stage->HasChild(Name)) throw EQuarnError(Name + " analysis already exists");
  // The articulator's landmarks are laid out after the lateral tracing's molars.
  IXMLPointData lateral = Stage->Lateral();
  if (Name == "Articulator" && !lateral)
    throw EQuarnError("The Articulator analysis needs the stage's Lateral analysis");
  // The settings are read first: a missing one leaves the stage as it was.
  double enlargement = 0;
  if (Name == "Lateral") enlargement = Environment->GetReal("Stage.LateralEnlargement");
  else if (Name == "Frontal") enlargement = Environment->GetReal("Stage.FrontalEnlargement");
  else if (Name == "UpperArch" || Name == "LowerArch") enlargement = Environment->GetReal("Stage.ArchEnlargement");

  IXMLNode node = Schema.InsertNode(Stage, Name);
  Schema.CreateChildTree(node);
  IXMLPointData analysis = node->As<TXMLPointData>();
  if (IXMLDate date = Stage->Date(); date && date->Date() != -1)
    if (IXMLDate own = analysis->Date()) own->SetText(date->Text());
  MarkExpanded(analysis);
  if (Name == "Lateral" || Name == "Frontal") {
    if (IXMLPicture xray = analysis->Xray()) xray->SetEnlargement(enlargement);
  } else if (Name == "UpperArch" || Name == "LowerArch") {
    if (IXMLPicture model = analysis->Model()) model->SetEnlargement(enlargement);
  } else if (Name == "Articulator") {
    analysis->As<TXMLArticulatorData>()->Init(lateral);
  }
  return analysis;
}

// ------------------------------------------------------------------ the commands

void TDataSetStructureCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("StageAddAction", [this] { DataSetAddActionExecute(EDataSetKind::Stage); });
  Dispatcher.On("SimulationAddAction", [this] { DataSetAddActionExecute(EDataSetKind::Simulation); });
  Dispatcher.On("AnalysisAddAction", [this] { AnalysisAddActionExecute(); });
  Dispatcher.On("PhotoDeleteAction", [this] { PhotoDeleteActionExecute(); });
  Dispatcher.On("StageDeleteAction", [this] {
    if (IXMLPatient patient = FCtx.Patient()) FTools.DeleteDataSet(patient->Stages()->Current());
  });
  Dispatcher.On("SimulationDeleteAction", [this] {
    if (IXMLPatient patient = FCtx.Patient()) FTools.DeleteDataSet(patient->Simulations()->Current());
  });
  Dispatcher.On("AnalysisDeleteAction", [this] {
    IXMLPatient patient = FCtx.Patient();
    if (IXMLStage stage = patient ? patient->Stages()->Current() : nullptr)
      FTools.DeleteAnalysis(stage, stage->GetAnalysis(FCtx.CurrentAnalysisName()));
  });
}

void TDataSetStructureCommands::DataSetAddActionExecute(EDataSetKind Kind) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  IXMLStage stage;
  IXMLSimulation simulation;
  if (Kind == EDataSetKind::Stage) {
    const int no = LowestFreeStageNo(patient);
    // Read before anything changes: a missing setting leaves the patient as it was.
    const std::string regimen = FCtx.Environment->GetPropertyText("Stage.DefaultRegimen");
    stage = AppendNewStage(patient, *FCtx.PatientSchema, no);
    FNavigation.AddDataSetCommand(stage, true);
    stage->SetStageType(NewStageType(PreviousStageType(patient, no)));
    stage->SetRegimenName(regimen);
  } else {
    simulation = AppendNewSimulation(patient, *FCtx.PatientSchema, LowestFreeSimulationNo(patient));
    // Made from a stage, the simulation starts from it; else from the schema's stage.
    if (IXMLStage current = patient->Stages()->Current())
      if (IXMLNode reference = simulation->Reference1Node()) reference->SetText(current->No());
    FNavigation.AddDataSetCommand(simulation, false);
  }
  const IXMLDataSet added = stage ? IXMLDataSet(stage) : IXMLDataSet(simulation);
  FNavigation.SelectDataSet(added, true);
  FCtx.SetModified();
  FCtx.Panels.Focus = TEditorPanels::EFocus::DataSetEditor;
  if (stage) {
    const std::string taken = TakenFromStage1(patient, stage);
    if (!taken.empty()) FCtx.Status.ShowHintText(taken);
    return;
  }
  FDataSetEditor.ApplyTreatmentScenario(simulation);
  FCtx.Recompute->UpdateSimulation(simulation);
  FNavigation.SelectDataSet(simulation, true);
  FCtx.Changed(CHViews);
  FCtx.Recompute->UpdateCurrentVariables();
}

std::string TDataSetStructureCommands::TakenFromStage1(const IXMLPatient& Patient, const IXMLStage& Stage) const {
  IXMLStage first = Patient->GetStageByNo(1);
  if (!first || first == Stage) return {};
  // What the stage shows as its own came from stage 1, dated when stage 1 assessed it, as the
  // editor shows dates.
  TPropertyRows rows;
  rows.DateFormat = FCtx.Panels.DateFormat;
  const auto part = [&](const char* What, const char* Value, const IXMLDate& Date) -> std::string {
    if (Stage->ChildText(Value).empty()) return {};
    const std::string date =
        Date ? Date->GetDateString(rows.DateFormat, rows.DateSeparator, rows.TwoDigitYearCenturyWindow) : std::string();
    return std::string(What) + (date.empty() ? "" : " of " + date);
  };
  const std::string rus = part("RUS stages", "RusStages", Stage->DateOfRusStages());
  const std::string teeth = part("number of teeth", "NoOfTeeth", Stage->DateOfTeeth());
  if (rus.empty() && teeth.empty()) return {};
  return "Stage " + Stage->No() + " takes stage 1's " + rus + (rus.empty() || teeth.empty() ? "" : " and ") + teeth +
         "; type its own when they are assessed again";
}

void TDataSetStructureCommands::AnalysisAddActionExecute() {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = patient ? patient->Stages()->Current() : nullptr;
  if (!stage) return;
  const std::string name = FCtx.CurrentAnalysisName();
  if (stage->HasChild(name)) {
    FCtx.Prompt.ShowError(QString::fromStdString(name + " analysis already exists"));
    return;
  }
  IXMLPointData analysis = InsertNewAnalysis(stage, name, *FCtx.PatientSchema, FCtx.Environment);
  // A new analysis is part of the patient file: closing must ask to save it.
  FCtx.SetModified();
  FNavigation.SelectDataSet(stage, true);
  if (IXMLNode date = analysis->FindChild("Date")) FCtx.SelectDataSetRow(date);
  FCtx.Recompute->UpdateCurrentVariables();
  FCtx.Changed(CHViews | CHDataSetEditor);
}

void TDataSetStructureCommands::PhotoDeleteActionExecute() {
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!analysis) return;
  FCtx.PS->DeletePhoto(analysis);
  // Cannot be undone: the patient is modified even while a file is being loaded.
  FCtx.Modified = true;
  FCtx.Recompute->UpdateAll();
  FCtx.Recompute->RefreshVariableView(false);
  FCtx.Changed(CHDataSetValues);
  FCtx.Changed(CHViews);
}
