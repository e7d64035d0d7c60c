// The main window's tools: folder import and patient search, the patient tools, the file manager
// with its deletions, the options dialog and the digitizer structures.
#include <QComboBox>
#include <QDialog>

#include <filesystem>

#include "app/commands/FileCommands.h"
#include "app/dialogs/DigitizerStructureDialog.h"
#include "app/dialogs/EnvironmentDialog.h"
#include "app/dialogs/ManagerDialog.h"
#include "app/dialogs/Prompt.h"
#include "app/dialogs/ReplacePrompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/AnalysisDeletion.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/window/MainWindow.h"
#include "app/workers/FindPatientsDialog.h"
#include "app/workers/ImportFromDirectoryDialog.h"
#include "app/workers/PatientTools.h"
#include "display/drawing/Regimen.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

void TQuarnForm::ConnectToolHandlers() {
  FDispatcher.On(ActionKey(QStringLiteral("ToolsImportDirectoryAction")), [this] { ToolsImportDirectoryActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsFindPatientsAction")), [this] { StatisticsFindPatientsActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("FileConsolidateAction")), [this] { ToolsConsolidatePatientActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("ToolsCreateImageFoldersAction")), [this] { CreateImageFoldersActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("ToolsDumpMainWindowAction")), [this] { ToolsDumpActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("ToolsFileManagerAction")), [this] { ManagerActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("ToolsEnvironmentAction")), [this] { EnvironmentActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("DigitizerStructuresAction")), [this] { DigitizerStructuresActionExecute(); });
  if (!ReplacePromptFactory) ReplacePromptFactory = [this] { return std::make_unique<TReplacePrompt>(this); };
}

int TQuarnForm::ExecToolDialog(QDialog& Dialog) { return ShowToolDialog ? ShowToolDialog(Dialog) : Dialog.exec(); }

// ------------------------------------------------------------------ batch tools

void TQuarnForm::ToolsImportDirectoryActionExecute() {
  TImportFromDirectoryDlg dialog(this, FCtx.Environment, PatientReferences(), *FCtx.PatientSchema, FPrompt);
  ExecToolDialog(dialog);
}

void TQuarnForm::StatisticsFindPatientsActionExecute() {
  TFindPatientsDlg dialog(this, FCtx.Environment, PatientReferences(), FPrompt);
  ExecToolDialog(dialog);
}

// ------------------------------------------------------------------ patient tools

void TQuarnForm::ToolsConsolidatePatientActionExecute() {
  IXMLPatient patient = Patient();
  if (FCtx.PS->IsStatistics || !patient) return;
  std::unique_ptr<IConsolidationPrompt> answers =
      ConsolidationPromptFactory ? ConsolidationPromptFactory() : std::make_unique<TConsolidationMessagePrompt>(this);
  // Pictures may move although the patient file is kept; then the patient must stay modified.
  const std::string before = XmlNodeToString(patient);
  const TPatientToolResult result =
      RunConsolidatePatient(patient, DefaultPatientFileName(patient), FCtx.Environment, *answers, FPrompt,
                            [this](const fs::path& File) {
                              FCtx.Recompute->UpdateAllVariables();
                              FFiles.WritePatientFile(File.string());
                            });
  if (!result.PatientFile.empty()) FCtx.Modified = false;
  else if (XmlNodeToString(patient) != before) SetModified();
  if (!result.Hint.empty()) ShowHintText(result.Hint);
  ShowMainData();
  RefreshDataSetEditor();
  FCtx.Changed(CHMainView);
  FFiles.UpdateCaption();
}

void TQuarnForm::CreateImageFoldersActionExecute() {
  IXMLPatient patient = Patient();
  if (FCtx.PS->IsStatistics || !patient) return;
  const TPatientToolResult result =
      RunCreateImageFolders(this, patient, DefaultPatientFileName(patient), FCtx.Environment, FPrompt,
                            [this](TCreateImageFoldersDlg& Dialog) { return ExecToolDialog(Dialog) == QDialog::Accepted; });
  if (!result.Hint.empty()) ShowHintText(result.Hint);
}

void TQuarnForm::ToolsDumpActionExecute() {
  RunDumpMainWindow(*FCtx.MainView, DefaultPatientFileName(Patient()), FCtx.Environment, FPrompt, CurrentAnalysisName(),
                    FCtx.MainView->ZoomRatio());
}

// ------------------------------------------------------------------ file manager and deletions

void TQuarnForm::ManagerActionExecute() {
  TManagerDlg dialog(FPrompt, this);
  dialog.Patient = Patient();
  // A failed deletion shows its error and leaves the dialog open; it re-checks what is left.
  dialog.OnDeleteStage = [this](const IXMLStage& Stage) { FCtx.RunCommand([&] { DeleteStage(Stage); }); };
  dialog.OnDeleteAnalysis = [this](const IXMLStage& Stage, const IXMLPointData& Analysis) {
    FCtx.RunCommand([&] { DeleteAnalysis(Stage, Analysis); });
  };
  dialog.OnDeleteSimulation = [this](const IXMLSimulation& Simulation) {
    FCtx.RunCommand([&] { DeleteSimulation(Simulation); });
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

void TQuarnForm::ShowDataSetAfterDeletion() {
  IXMLPatient patient = Patient();
  // The current data set stays when it is still there (the file manager may delete another
  // one); otherwise the first visible one takes its place. The other data sets stay shown.
  IXMLDataSet current = CurrentDataSetAfterDeletion(patient);
  if (IXMLStage stage = current ? current->TryAs<TXMLStage>() : nullptr) {
    FNavigation.SelectStage(stage, true);
  } else if (IXMLSimulation simulation = current ? current->TryAs<TXMLSimulation>() : nullptr) {
    FNavigation.SelectSimulation(simulation, true);
    FCtx.Recompute->UpdateCurrentVariables();
  } else {
    FNavigation.SelectFirstVisibleDataSet();
    // A stage selected has done both; a simulation or no data set has not.
    if (!patient->Stages()->Current()) {
      FCtx.PS->DetermineInputPictures();
      FCtx.Recompute->UpdateCurrentVariables();
    }
  }
  FCtx.Changed(CHViews);
  FCtx.ActiveDatasetCombo->update();
}

void TQuarnForm::DeleteStage(const IXMLStage& Stage) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = Patient();
  if (!patient || !Stage || !patient->CanDeleteStage(Stage)) return;
  if (RefusedWhileDigitizing(*FCtx.PS, FPrompt)) return;
  // Return answers No: a stray key deletes nothing.
  if (FPrompt.AskDefault(QString::fromStdString("Do you want to remove stage " + Stage->No()), true,
                         EPromptAnswer::No) != EPromptAnswer::Yes)
    return;
  FCtx.MainView->MakeCurrentContext();
  const std::string identifier = Stage->Identifier();
  Stage->Clean();
  patient->Stages()->RemoveChild(Stage);
  FDataSetStructure.RemoveDataSetCommand(identifier);
  FCtx.Recompute->UpdateAllVariables();
  SetModified();
  ShowDataSetAfterDeletion();
}

void TQuarnForm::DeleteAnalysis(const IXMLStage& Stage, const IXMLPointData& Analysis) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = Patient();
  if (!patient || !Stage || !Analysis) return;
  if (RefusedWhileDigitizing(*FCtx.PS, FPrompt)) return;
  const std::string name = Analysis->NodeName();
  if (FPrompt.AskDefault(QString::fromStdString("Do you want to remove " + name + " analysis from stage " + Stage->No()),
                         true, EPromptAnswer::No) != EPromptAnswer::Yes)
    return;
  FCtx.MainView->MakeCurrentContext();
  DeleteStageAnalysis(patient, Stage, name, PatientReferences());
  FCtx.Recompute->UpdateAllVariables();
  // The analysis is gone from the patient file: closing must ask to save.
  SetModified();
  // A simulation may be current: it stays so, rather than the stage state being entered for it.
  ShowDataSetAfterDeletion();
}

void TQuarnForm::DeleteSimulation(const IXMLSimulation& Simulation) {
  const TCommandContext::TCommandScope scope(FCtx);
  IXMLPatient patient = Patient();
  if (!patient || !Simulation) return;
  if (RefusedWhileDigitizing(*FCtx.PS, FPrompt)) return;
  if (FPrompt.AskDefault(QString::fromStdString("Do you want to remove simulation " + Simulation->No()), true,
                         EPromptAnswer::No) != EPromptAnswer::Yes)
    return;
  FCtx.MainView->MakeCurrentContext();
  const std::string identifier = Simulation->Identifier();
  Simulation->Clean();
  patient->Simulations()->RemoveChild(Simulation);
  FDataSetStructure.RemoveDataSetCommand(identifier);
  FCtx.Recompute->UpdateAllVariables();
  SetModified();
  ShowDataSetAfterDeletion();
}

// ------------------------------------------------------------------ options

void TQuarnForm::EnvironmentGetPickList(const std::string& KeyName, std::vector<std::string>& Values) {
  const auto dot = KeyName.rfind('.');
  const std::string element = dot == std::string::npos ? KeyName : KeyName.substr(dot + 1);
  if (element == "DefaultRegimen") Values = FCtx.Regimens->RegimenNames();
  else if (element == "CephalometricAnalysis") Values = FCtx.VariableDefsSets->VariableDefsSetNames();
}

void TQuarnForm::EnvironmentActionExecute() {
  TEnvironmentDlg dialog(FPrompt, this);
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
      FPrompt.ShowError(QString::fromStdString("The measurement-definition set \"" + set + "\" does not exist; \"" +
                                               active + "\" stays active."));
    }
    WriteEnvironmentFile(FCtx.Environment, FCtx.EnvironmentFilename, FPrompt);
    ApplyEnvironmentOptions();
  }
  const double zoom = FCtx.DefaultZoomRatio();
  FCtx.MainView->DefaultZoom = zoom;
  FCtx.JawView->DefaultZoom = zoom;
  FCtx.Changed(CHViews);
}

void TQuarnForm::ApplyEnvironmentOptions() {
  const bool nsl = FCtx.Environment->GetPropertyText("View.NSLHorizontalCorrection") == "True";
  SetActionChecked("NSLHorizontalCorrectionAction", nsl);
  FCtx.PS->NSLHorizontalCorrection = nsl;
  FView.SelectImageView(FCtx.PS->ImageView);
  const bool byDefinition = FCtx.Environment->GetPropertyText("Variable.Designation") == "Definition";
  SetActionChecked("VariableDesignationDefinitionAction", byDefinition);
  SetActionChecked("VariableDesignationNameAction", !byDefinition);
  const std::string set = FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis");
  if (FCtx.VariableDefsSets->GetVariableDefsSet(set) != FCtx.VariableDefinitions) {
    SelectVariableDefinitionSet(set);
    if (IXMLPatient patient = Patient()) patient->DeleteAllVariables();
    FCtx.Recompute->UpdateAllVariables();
    BuildVariableMenu();
  }
  FView.RefreshVariableGrid();
  ApplyViewSettings();
  ApplyIdentifierMask();
  FCtx.Maindata->ForcedUpdate();
  FCtx.Changed(CHViews);
}

// ------------------------------------------------------------------ digitizer structures

void TQuarnForm::SortCurrentStructurePoints() {
  IXMLPatient patient = Patient();
  IXMLStage stage = FCtx.PS->CurrentStage();
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!patient || !stage || !analysis) return;
  if (SortAnalysisPoints(*patient, analysis, FCtx.Regimens->GetRegimen(stage->RegimenName()))) RefreshDataSetEditor();
}

void TQuarnForm::DigitizerStructuresActionExecute() {
  IXMLPatient patient = Patient();
  IXMLStage stage = patient && patient->Stages() ? patient->Stages()->Current() : nullptr;
  if (!stage) return;
  TDigitizerStructureDlg dialog(FPrompt, this);
  dialog.Regimen = FCtx.Regimens->GetRegimen(stage->RegimenName());
  dialog.Analysis = stage->GetAnalysis(CurrentAnalysisName());
  dialog.SImage = ImageViewName(FCtx.PS->ImageView);
  if (ExecToolDialog(dialog) != QDialog::Accepted) return;
  ShowMessageText("Updating patient...");
  FCtx.Recompute->UpdateAll();
  SortCurrentStructurePoints();
  RefreshDataSetEditor();
  FCtx.Changed(CHViews);
  ShowMessageText("");
  SetModified();
}
