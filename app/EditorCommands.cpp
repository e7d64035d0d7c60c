// The main window's two property editors (main data and the current data set), the variable grid
// with the Variable menu, and the print command: how they are built, bound to the patient and
// wired to the commands.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/MainWindow.h"
#include "app/PrintCommand.h"
#include "app/PrintDialog.h"
#include "app/Prompt.h"
#include "app/PropertyEditor.h"
#include "app/PropertyRowsExpansion.h"
#include "app/VariableGrid.h"
#include "display/History.h"
#include "display/JawView.h"
#include "display/MainView.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "printing/QuarnPrinter.h"
#include "simulation/Simulation.h"

namespace {

TValueListEditorExt* PropertyEditor(IPrompt& Prompt, const char* Name, QWidget* Parent) {
  auto* editor = new TValueListEditorExt(Prompt, Parent);
  editor->setObjectName(QString::fromLatin1(Name));
  // The keys of the deepest rows ("ForcedSkeletalAge", "CalculatedPoints") and the values of
  // the longest ("GF-GFF-GGG-GG-GGG") both fit the 257 pixels of the left panel.
  QFont font = editor->font();
  font.setPointSizeF(8);
  editor->setFont(font);
  editor->setColumnWidth(0, 128);
  return editor;
}

// The settings' "Simulation"/"TreatmentScenarios"; null when the settings lack it.
IXMLNode ScenarioSettings(const IXMLEnvironment& Environment) {
  IXMLNode simulation = Environment ? Environment->FindChild("Simulation") : nullptr;
  return simulation ? simulation->FindChild("TreatmentScenarios") : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ the editors

void TQuarnForm::CreateEditors(QWidget* Parent) {
  FMaindata = PropertyEditor(FPrompt, "Maindata", Parent);
  FSndValueListEditor = PropertyEditor(FPrompt, "SndValueListEditor", Parent);
  FSndValueListEditor->hide();
}

void TQuarnForm::ConnectEditors() {
  for (TValueListEditorExt* editor : {FMaindata, FSndValueListEditor}) {
    editor->Rows().OnGetElementDef = [this](const IXMLNode& Node) -> IXMLElementDef {
      return FPatientSchema ? FPatientSchema->DetermineNodeElementDef(Node) : nullptr;
    };
    // Ctrl+Z in an editor is the window's Undo.
    editor->OnUndoEvent = [this] {
      if (QAction* undo = Action("EditUndoAction")) ActionManagerExecute(undo);
    };
  }
  // The value a main-data commit replaces is noted for its undo entry.
  FMaindata->Rows().OnCheckValue = [this](const std::string& Key, const std::string&) {
    const int row = FMaindata->Rows().FindKey(Key);
    FMaindataBefore = row >= 0 ? FMaindata->Rows().Row(row).Value : std::string();
    return true;
  };
  FMaindata->Rows().OnValueChanged = [this](const std::string& Key, const std::string& Value) {
    OnMaindataValueChanged(Key, FMaindataBefore, Value);
  };
  FMaindata->OnSelectCell = [this](int Row) { RunCommand([&] { MaindataSelectCell(Row); }); };
  FSndValueListEditor->Rows().OnValueChanged = [this](const std::string& Key, const std::string& Value) {
    OnDataSetValueChanged(Key, Value);
  };
  FSndValueListEditor->OnSelectCell = [this](int Row) { RunCommand([&] { SndValueListEditorSelectCell(Row); }); };
  FSndValueListEditor->Rows().OnGetPickList = [this](const std::string& Key, std::vector<std::string>& Values) {
    SndValueListEditorGetPickList(Key, Values);
  };
  FSndValueListEditor->Rows().OnCheckValue = [this](const std::string& Key, const std::string& Value) {
    return SndValueListEditorCheckValue(Key, Value);
  };
  FSndValueListEditor->OnEditButtonClick = [this](const std::string& Key) {
    RunCommand([&] { SndValueListEditorEditButtonClick(Key); });
  };
  // Before every command both editors commit their current row.
  AddCommitHook([this] {
    FMaindata->CheckContent();
    FSndValueListEditor->CheckContent();
  });
}

void TQuarnForm::OnDataSetValueChanged(const std::string& Key, const std::string& /*Value*/) {
  IXMLPatient patient = Patient();
  if (!patient) return;
  SetModified();
  // A landmark coordinate takes effect once its point has read it back. The row is found by its
  // key: a row left for another is committed after the current row has moved on.
  const int row = FSndValueListEditor->Rows().FindKey(Key);
  if (IXMLNode node = FSndValueListEditor->GetRowNode(row))
    if (IXMLNode parent = node->ParentNode())
      if (IXMLPoint point = parent->TryAs<TXMLPoint>()) point->Update();
  if (IXMLStage stage = patient->Stages() ? patient->Stages()->Current() : nullptr) {
    UpdateAll();
    UpdateCurrentVariables();
    BindDataSetEditor(stage);
  } else if (IXMLSimulation sim = patient->Simulations() ? patient->Simulations()->Current() : nullptr) {
    UpdateSimulation(sim);
    UpdateCurrentVariables();
    BindDataSetEditor(sim);
  }
  RepaintMainView();
  RepaintJawView();
}

void TQuarnForm::ApplyTreatmentScenario(const IXMLSimulation& Simulation) {
  if (!ApplyScenarioDefaults(Simulation, ScenarioSettings(FEnvironment))) return;
  ExpandScenarioFrames(Simulation);
  if (FSndValueListEditor->RootNode() == Simulation) RefreshDataSetEditor();
}

void TQuarnForm::OnMaindataValueChanged(const std::string& Key, const std::string& Before, const std::string& Value) {
  SetModified();
  FPS->History.PushHistoryEntryValueChange(EHistoryEntryType::HETMaindataChange, Key, Before, Value);
  if (Key == "Sex") {
    // The norms and the ages depend on the sex.
    UpdateAll();
    RefreshVariableView(false);
    if (FSndValueListEditor->RootNode()) FSndValueListEditor->ForcedUpdate();
    RepaintMainView();
    RepaintJawView();
  } else if (Key == "LateralRotation") {
    ApplyLateralRotation();
  }
}

void TQuarnForm::EditUndoActionExecute() {
  FMaindata->CheckContent();
  FSndValueListEditor->CheckContent();
  THistory& history = FPS->History;
  if (history.EntryType() == EHistoryEntryType::HETMaindataChange) {
    const int row = FMaindata->Rows().FindKey(history.Id());
    history.IsUndoing = true;
    try {
      // The old value is committed like a typed one, so the document, the modified flag and the
      // change's effects all return to the state before the change.
      if (row >= 0) {
        const TCommitResult result = FMaindata->Rows().Commit(row, history.Before());
        if (!result.Message.empty()) FPrompt.ShowError(QString::fromStdString(result.Message));
        FMaindata->ForcedUpdate();
        FMaindata->SelectNode(FMaindata->GetRowNode(row));
      }
    } catch (...) {
      history.IsUndoing = false;
      throw;
    }
    history.IsUndoing = false;
    FMaindata->setFocus();
    history.PopHistoryEntry();
  }
  HistoryChanged();
}

void TQuarnForm::RefreshDataSetEditor() {
  if (IXMLNode root = FSndValueListEditor->RootNode()) FSndValueListEditor->SetRootNode(root);
}

void TQuarnForm::MaindataSelectCell(int Row) {
  if (FMaindata->GetRowElementDef(Row)) ShowHintText(FMaindata->Rows().Hint(Row));
  LeaveFixerMode();
}

// ------------------------------------------------------------------ the variable grid and menu

void TQuarnForm::RefreshVariableGrid() {
  FVariableView->SetVariableDefs(FVariableDefinitions ? FVariableDefinitions->GetVariableDefs(CurrentAnalysisName())
                                                      : nullptr);
  RefreshVariableView(true);
}

void TQuarnForm::RefreshVariableView(bool Rebuild) {
  FVariableView->RefreshVariableView(Patient(), CurrentAnalysisName(),
                                     Rebuild || (FPS && FPS->State == EState::SDigitize));
}

void TQuarnForm::SelectVariableDefinitionSet(const std::string& Id) {
  IXMLVariableDefsSet set = FVariableDefsSets->GetVariableDefsSet(Id);
  if (!set)
    throw EQuarnError("the measurement-definition set \"" + Id + "\" that \"Variable.CephalometricAnalysis\" of \"" +
                      FEnvironmentFilename.string() + "\" names is not in \"" +
                      (FSettings.ProgramFolder / "System" / "Quarn").string() + "\".");
  FVariableDefinitions = set;
  FVariableView->SetVariableDefs(set->GetVariableDefs(CurrentAnalysisName()));
  if (IXMLPatient patient = Patient()) {
    patient->DeleteAllVariables();
    UpdateAllVariables();
    RepaintMainView();
    RepaintJawView();
  }
  if (FVariableMenuCommands) FVariableMenuCommands->CheckSet(Id);
}

void TQuarnForm::SelectDesignation(const std::string& Designation) {
  FVariableView->SetDesignation(Designation);
  if (FQuarnPrinter) FQuarnPrinter->Designation = Designation;
  UpdateAllVariables();
  RepaintMainView();
  RepaintJawView();
}

void TQuarnForm::BuildVariableMenu() {
  const std::string designation = FEnvironment->GetPropertyText("Variable.Designation");
  FVariableMenuCommands = new TVariableMenu(*FVariableMenu, *FVariableDefsSets,
                                            FEnvironment->GetPropertyText("Variable.CephalometricAnalysis"),
                                            designation, {});
  // The menu's commands run through the dispatcher like every other command.
  const auto command = [this](QAction* action, std::function<void()> handler) {
    FActionTable[action->objectName()] = action;
    FHandlers[action->objectName()] = std::move(handler);
    connect(action, &QAction::triggered, this, [this, action] { ActionManagerExecute(action); });
  };
  command(FVariableMenuCommands->DesignationDefinitionAction(), [this] { SelectDesignation("Definition"); });
  command(FVariableMenuCommands->DesignationNameAction(), [this] { SelectDesignation("Name"); });
  QAction* stage1 = FVariableMenuCommands->Stage1AsReferenceAction();
  command(stage1, [this, stage1] {
    if (IXMLPatient patient = Patient()) patient->SetVariableStage1AsReference(stage1->isChecked());
    UpdateAllVariables();
    RepaintMainView();
    RepaintJawView();
  });
  for (QAction* set : FVariableMenuCommands->SetActions())
    command(set, [this, set] { SelectVariableDefinitionSet(set->text().mid(10).toStdString()); });
  FVariableMenuCommands->CheckDesignationAction(designation);
  FVariableView->SetDesignation(designation);
}

// ------------------------------------------------------------------ printing

void TQuarnForm::CreatePrinter() {
  FQuarnPrinter = std::make_unique<TQuarnPrinter>();
  FQuarnPrinter->Regimens = FRegimens.get();
  FQuarnPrinter->LoadLogo(ProgramFolder() + "System/QuarnLogo.bmp");
  FQuarnPrinter->Designation = FEnvironment->GetPropertyText("Variable.Designation");
  FQuarnPrinter->LetterFolder = ProgramFolder() + "System/Letter/";
  FPrintDialog = new TQuarnPrintDialog(FPrompt, this);
  FPrintDialog->setObjectName(QStringLiteral("QuarnPrintDialog"));
}

TPrintReport TQuarnForm::FilePrintActionExecute() {
  TPrintSources sources;
  sources.Patient = Patient();
  sources.Environment = FEnvironment;
  sources.DS = &FStandardDrawingSettings;
  sources.VariableDefinitions = FVariableDefinitions;
  sources.AnalysisView = FPS->AnalysisView;
  TPrintCommand command(*FPrintDialog, *FQuarnPrinter, FPrompt);
  return command.Execute(sources);
}
