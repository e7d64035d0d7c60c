// The main window's tools: folder import and patient search, the patient tools, the file manager
// with its deletions, the options dialog and the digitizer structures.
#include "app/commands/ToolCommands.h"

#include <QDialog>

#include <filesystem>

#include "app/commands/CommandContext.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/Recomputation.h"
#include "app/commands/VariableCommands.h"
#include "app/commands/ViewCommands.h"
#include "app/dialogs/DigitizerStructureDialog.h"
#include "app/dialogs/EnvironmentDialog.h"
#include "app/dialogs/ManagerDialog.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/AnalysisDeletion.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/StatusLine.h"
#include "app/workers/FindPatientsDialog.h"
#include "app/workers/ImportFromDirectoryDialog.h"
#include "app/workers/PatientTools.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

void TToolCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("ToolsImportDirectoryAction", [this] { ToolsImportDirectoryActionExecute(); });
  Dispatcher.On("StatisticsFindPatientsAction", [this] { StatisticsFindPatientsActionExecute(); });
  Dispatcher.On("FileConsolidateAction", [this] { ToolsConsolidatePatientActionExecute(); });
  Dispatcher.On("ToolsCreateImageFoldersAction", [this] { CreateImageFoldersActionExecute(); });
  Dispatcher.On("ToolsFileManagerAction", [this] { ManagerActionExecute(); });
  Dispatcher.On("ToolsEnvironmentAction", [this] { EnvironmentActionExecute(); });
  Dispatcher.On("DigitizerStructuresAction", [this] { DigitizerStructuresActionExecute(); });
}

int TToolCommands::ExecToolDialog(QDialog& Dialog) { return ShowToolDialog ? ShowToolDialog(Dialog) : Dialog.exec(); }

// ------------------------------------------------------------------ batch tools

void TToolCommands::ToolsImportDirectoryActionExecute() {
  TImportFromDirectoryDlg dialog(&FCtx.Window, FCtx.Environment, FCtx.PatientReferences(), *FCtx.PatientSchema,
                                 FCtx.Prompt);
  ExecToolDialog(dialog);
}

void TToolCommands::StatisticsFindPatientsActionExecute() {
  TFindPatientsDlg dialog(&FCtx.Window, FCtx.Environment, FCtx.PatientReferences(), FCtx.Prompt);
  ExecToolDialog(dialog);
}

// ------------------------------------------------------------------ patient tools

void TToolCommands::ToolsConsolidatePatientActionExecute() {
  IXMLPatient patient = FCtx.Patient();
  if (FCtx.PS->IsStatistics || !patient) return;
  std::unique_ptr<IConsolidationPrompt> answers = ConsolidationPromptFactory
                                                     ? ConsolidationPromptFactory()
                                                     : std::make_unique<TConsolidationMessagePrompt>(&FCtx.Window);
  // Pictures may move although the patient file is kept; then the patient must stay modified.
  const std::string before = XmlNodeToString(patient);
  // The patient file is not written when the user keeps a file another program changed.
  bool written = false;
  TPatientToolResult result =
      RunConsolidatePatient(patient, DefaultPatientFileName(patient), FCtx.Environment, *answers, FCtx.Prompt,
                            [this, &written](const fs::path& File) {
                              FCtx.Recompute->UpdateAllVariables();
                              written = FOpenPatient.WritePatientFile(File.string());
                            });
  if (!result.PatientFile.empty() && !written) result.Hint = "Pictures consolidated, the patient file not saved";
  if (!result.PatientFile.empty() && written) FCtx.Modified = false;
  else if (XmlNodeToString(patient) != before) FCtx.SetModified();
  if (!result.Hint.empty()) FCtx.Status.ShowHintText(result.Hint);
  FCtx.Changed(CHMainData | CHDataSetEditor | CHMainView | CHCaption);
}

void TToolCommands::CreateImageFoldersActionExecute() {
  IXMLPatient patient = FCtx.Patient();
  if (FCtx.PS->IsStatistics || !patient) return;
  const TPatientToolResult result =
      RunCreateImageFolders(&FCtx.Window, patient, DefaultPatientFileName(patient), FCtx.Environment, FCtx.Prompt,
                            [this](TCreateImageFoldersDlg& Dialog) { return ExecToolDialog(Dialog) == QDialog::Accepted; });
  if (!result.Hint.empty()) FCtx.Status.ShowHintText(result.Hint);
}

// ------------------------------------------------------------------ file manager and deletions

void TToolCommands::ManagerActionExecute() {
  TManagerDlg dialog(FCtx.Prompt, &FCtx.Window);
  dialog.Patient = FCtx.Patient();
  // A failed deletion shows its error and leaves the dialog open; it re-checks what is left.
  dialog.OnDeleteStage = [this](const IXMLStage& Stage) { FCtx.RunCommand([&] { DeleteDataSet(Stage); }); };
  dialog.OnDeleteAnalysis = [this](const IXMLStage& Stage, const IXMLPointData& Analysis) {
    FCtx.RunCommand([&] { DeleteAnalysis(Stage, Analysis); });
  };
  dialog.OnDeleteSimulation = [this](const IXMLSimulation& Simulation) {
    FCtx.RunCommand([&] { DeleteDataSet(Simulation); });
  };
  ExecToolDialog(dialog);
}

namespace {

// The running sequence writes into the current analysis: nothing of the patient may go under it.
bool RefusedWhileDigitizing(const TPatientSelector& PS, IPrompt& Prompt) {
  if (PS.State != EState::SDigitize) return false;
  Prompt.ShowInformation(QStringLiteral("You have to stop the digitizer session before deleting"));
  return true;
}

}  // namespace

void TToolCommands::ShowDataSetAfterDeletion() {
  IXMLPatient patient = FCtx.Patient();
  // The current data set stays when it is still there (the file manager may delete another
  // one); otherwise the first visible one takes its place. The other data sets stay shown.
  IXMLDataSet current = CurrentDataSetAfterDeletion(patient);
  if (IXMLStage stage = current ? current->TryAs<TXMLStage>() : nullptr) {
    FNavigation.SelectDataSet(stage, true);
  } else if (IXMLSimulation simulation = current ? current->TryAs<TXMLSimulation>() : nullptr) {
    FNavigation.SelectDataSet(simulation, true);
    FCtx.Recompute->UpdateCurrentVariables();
  } else {
    FNavigation.SelectFirstVisibleDataSet();
    // A stage selected has done both; a simulation or no data set has not.
    if (!patient->Stages()->Current()) {
      FCtx.PS->DetermineInputPictures();
      FCtx.Recompute->UpdateCurrentVariables();
    }
  }
  FCtx.Changed(CHViews | CHDataSetList);
}

void TToolCommands::DeleteDataSet(const IXMLDataSet& DataSet) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = DataSet ? DataSet->TryAs<TXMLStage>() : nullptr;
  if (!patient || !DataSet) return;
  // Of the two only the stage asks its rule again: one that a simulation starts from stays.
  if (stage && !patient->CanDeleteStage(stage)) return;
  if (RefusedWhileDigitizing(*FCtx.PS, FCtx.Prompt)) return;
  const std::string name = (stage ? "stage " : "simulation ") + DataSet->No();
  // Return answers No: a stray key deletes nothing.
  if (FCtx.Prompt.AskDefault(QString::fromStdString("Do you want to remove " + name), true, EPromptAnswer::No) !=
      EPromptAnswer::Yes)
    return;
  if (stage) {
    patient->RemoveStage(stage);
    // The last lateral X-ray's rotation may have gone with it.
    FCtx.Changed(CHMainData);
    FCtx.Recompute->ApplyLateralRotation();
  } else {
    DataSet->Clean();
    patient->Simulations()->RemoveChild(DataSet);
  }
  FCtx.Recompute->UpdateAllVariables();
  FCtx.SetModified();
  ShowDataSetAfterDeletion();
}

void TToolCommands::DeleteAnalysis(const IXMLStage& Stage, const IXMLPointData& Analysis) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !Stage || !Analysis) return;
  if (RefusedWhileDigitizing(*FCtx.PS, FCtx.Prompt)) return;
  const std::string name = Analysis->NodeName();
  const std::string question = "Do you want to remove " + name + " analysis from stage " + Stage->No();
  if (FCtx.Prompt.AskDefault(QString::fromStdString(question), true, EPromptAnswer::No) != EPromptAnswer::Yes)
    return;
  DeleteStageAnalysis(patient, Stage, name, FCtx.PatientReferences());
  // The last lateral X-ray's rotation may have gone with it.
  FCtx.Changed(CHMainData);
  FCtx.Recompute->ApplyLateralRotation();
  FCtx.Recompute->UpdateAllVariables();
  // The analysis is gone from the patient file: closing must ask to save.
  FCtx.SetModified();
  // A simulation may be current: it stays so, rather than the stage state being entered for it.
  ShowDataSetAfterDeletion();
}

// ------------------------------------------------------------------ options

void TToolCommands::EnvironmentGetPickList(const std::string& KeyName, std::vector<std::string>& Values) {
  const auto dot = KeyName.rfind('.');
  const std::string element = dot == std::string::npos ? KeyName : KeyName.substr(dot + 1);
  if (element == "DefaultRegimen") Values = FCtx.Regimens->RegimenNames();
  else if (element == "CephalometricAnalysis") Values = FCtx.VariableDefsSets->VariableDefsSetNames();
}

void TToolCommands::EnvironmentActionExecute() {
  TEnvironmentDlg dialog(FCtx.Prompt, &FCtx.Window);
  dialog.SetSchema(FCtx.EnvironmentSchema.get());
  dialog.OnGetPickList = [this](const std::string& KeyName, std::vector<std::string>& Values) {
    EnvironmentGetPickList(KeyName, Values);
  };
  dialog.SetEnvironment(FCtx.Environment);
  // Cancel has put the document back as it was: the file and the views stay as they are.
  if (ExecToolDialog(dialog) == QDialog::Accepted) {
    // A definition set that does not exist would stop the next start-up: the active one stays.
    const std::string set = FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis");
    if (!FCtx.VariableDefsSets->GetVariableDefsSet(set)) {
      const std::string active = FCtx.VariableDefinitions->Attribute("Id");
      FCtx.Environment->SetPropertyText("Variable.CephalometricAnalysis", active);
      FCtx.Prompt.ShowError(QString::fromStdString("The measurement-definition set \"" + set + "\" does not exist; \"" +
                                               active + "\" stays active."));
    }
    WriteEnvironmentFile(FCtx.Environment, FCtx.EnvironmentFilename, FCtx.Prompt);
    ApplyEnvironmentOptions();
  }
  FCtx.PS->View.DefaultZoom = FCtx.DefaultZoomRatio();
  FCtx.Changed(CHViews);
}

void TToolCommands::ApplyEnvironmentOptions() {
  FCtx.PS->NSLHorizontalCorrection = FCtx.Environment->GetPropertyText("View.NSLHorizontalCorrection") == "True";
  FView.SelectImageView(FCtx.PS->ImageView);
  // As the Variable menu's commands apply them; "Use Stage1 As DiffRef" is no setting and stays.
  FVariables.SelectDesignation(FCtx.Environment->GetPropertyText("Variable.Designation"));
  const std::string set = FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis");
  if (FCtx.VariableDefsSets->GetVariableDefsSet(set) != FCtx.VariableDefinitions)
    FVariables.SelectVariableDefinitionSet(set);
  FView.RefreshVariableGrid();
  FView.ApplyViewSettings();
  FOpenPatient.ApplyIdentifierMask();
  FCtx.Changed(CHMainDataValues);
  FCtx.Changed(CHViews);
}

// ------------------------------------------------------------------ digitizer structures

void TToolCommands::SortCurrentStructurePoints() {
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = FCtx.PS->CurrentStage();
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!patient || !stage || !analysis) return;
  if (SortAnalysisPoints(*patient, analysis, FCtx.Regimens->GetRegimen(stage->RegimenName())))
    FCtx.Changed(CHDataSetEditor);
}

void TToolCommands::DigitizerStructuresActionExecute() {
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = patient && patient->Stages() ? patient->Stages()->Current() : nullptr;
  if (!stage) return;
  TDigitizerStructureDlg dialog(FCtx.Prompt, &FCtx.Window);
  dialog.Regimen = FCtx.Regimens->GetRegimen(stage->RegimenName());
  dialog.Analysis = stage->GetAnalysis(FCtx.CurrentAnalysisName());
  dialog.SImage = ImageViewName(FCtx.PS->ImageView);
  if (ExecToolDialog(dialog) != QDialog::Accepted) return;
  FCtx.Status.ShowMessageText("Updating patient...");
  FCtx.Recompute->UpdateAll();
  SortCurrentStructurePoints();
  FCtx.Changed(CHDataSetEditor | CHViews);
  FCtx.Status.ShowMessageText("");
  FCtx.SetModified();
}
