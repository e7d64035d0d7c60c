// The main window's two property editors (main data and the current data set), the variable grid
// with the Variable menu, and the print command: how they are built, bound to the patient and
// wired to the commands.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/commands/FileCommands.h"
#include "app/commands/PrintCommand.h"
#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/window/MainWindow.h"
#include "display/interaction/History.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "printing/QuarnPrinter.h"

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
  FCtx.Maindata = PropertyEditor(FPrompt, "Maindata", Parent);
  FCtx.DataSetEditor = PropertyEditor(FPrompt, "SndValueListEditor", Parent);
  FCtx.DataSetEditor->hide();
}

void TQuarnForm::ConnectEditors() {
  for (TValueListEditorExt* editor : {FCtx.Maindata, FCtx.DataSetEditor}) {
    editor->Rows().OnGetElementDef = [this](const IXMLNode& Node) -> IXMLElementDef {
      return FCtx.PatientSchema ? FCtx.PatientSchema->DetermineNodeElementDef(Node) : nullptr;
    };
    // Ctrl+Z in an editor is the window's Undo.
    editor->OnUndoEvent = [this] {
      if (QAction* undo = Action("EditUndoAction")) ActionManagerExecute(undo);
    };
  }
  // The text a main-data commit replaces is noted for its undo entry, as stored: a date's shown
  // two-digit year would put it back in another century.
  FCtx.Maindata->Rows().OnCheckValue = [this](const std::string& Key, const std::string& Value) {
    FMaindataBefore = FCtx.Maindata->Rows().StoredText(FCtx.Maindata->Rows().FindKey(Key));
    return MaindataCheckValue(Key, Value);
  };
  // A commit is an event of its own when the user leaves the cell.
  FCtx.Maindata->Rows().OnValueChanged = [this](const std::string& Key, const std::string&) {
    const TCommandContext::TCommandScope scope(FCtx);
    OnMaindataValueChanged(Key, FMaindataBefore, FCtx.Maindata->Rows().StoredText(FCtx.Maindata->Rows().FindKey(Key)));
  };
  FCtx.Maindata->OnSelectCell = [this](int Row) { FCtx.RunCommand([&] { MaindataSelectCell(Row); }); };
  // Undo follows the history from its first entry on; there is never anything to redo.
  for (const char* name : {"EditUndoAction", "EditRedoAction"})
    if (QAction* action = Action(name)) action->setEnabled(false);
  FCtx.DataSetEditor->Rows().OnValueChanged = [this](const std::string& Key, const std::string& Value) {
    const TCommandContext::TCommandScope scope(FCtx);
    SndValueListEditorValueChanged(Key, Value);
  };
  FCtx.DataSetEditor->OnSelectCell = [this](int Row) { FCtx.RunCommand([&] { SndValueListEditorSelectCell(Row); }); };
  FCtx.DataSetEditor->Rows().OnGetPickList = [this](const std::string& Key, std::vector<std::string>& Values) {
    SndValueListEditorGetPickList(Key, Values);
  };
  FCtx.DataSetEditor->Rows().OnCheckValue = [this](const std::string& Key, const std::string& Value) {
    return SndValueListEditorCheckValue(Key, Value);
  };
  FCtx.DataSetEditor->OnEditButtonClick = [this](const std::string& Key) {
    FCtx.RunCommand([&] { SndValueListEditorEditButtonClick(Key); });
  };
  // Before every command both editors commit their current row.
  AddCommitHook([this] {
    FCtx.Maindata->CheckContent();
    FCtx.DataSetEditor->CheckContent();
  });
}

void TQuarnForm::ApplyTreatmentScenario(const IXMLSimulation& Simulation) {
  if (!ApplyScenarioDefaults(Simulation, ScenarioSettings(FCtx.Environment))) return;
  ExpandScenarioFrames(Simulation);
  if (FCtx.DataSetEditor->RootNode() == Simulation) RefreshDataSetEditor();
}

bool TQuarnForm::MaindataCheckValue(const std::string& KeyName, const std::string& Value) {
  if (KeyName != "CPR") return true;
  IXMLPatient patient = Patient();
  IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
  IXMLNode sex = maindata ? maindata->SexNode() : nullptr;
  // An undo puts back the number the document held, with the sex it held.
  if (FCtx.PS->History.IsUndoing) return true;
  FSexBeforeCPR = sex ? std::optional<std::string>(sex->Text()) : std::nullopt;
  if (Value.empty() || IsBlankCPR(Value)) return true;
  if (!CheckCPRNumber(Value, true)) {
    FPrompt.ShowError(QString::fromStdString("Invalid CPR: " + Value));
    return false;
  }
  // The serial follows the separator, which may be any one character.
  std::size_t serial = 7;
  if (static_cast<unsigned char>(Value[6]) >= 0xC0)
    while (serial < Value.size() && (static_cast<unsigned char>(Value[serial]) & 0xC0) == 0x80) ++serial;
  if (sex && Value.compare(serial, 3, "000") != 0) {
    sex->SetText((Value[serial + 3] - '0') % 2 ? "Male" : "Female");
    // The number itself is written by the commit (the command line has stored it already).
    FCtx.Maindata->ForcedUpdate();
  }
  return true;
}

void TQuarnForm::OnMaindataValueChanged(const std::string& Key, const std::string& Before, const std::string& Value) {
  SetModified();
  THistory& history = FCtx.PS->History;
  if (!history.IsUndoing) {
    history.PushHistoryEntryValueChange(EHistoryEntryType::HETMaindataChange, Key, Before, Value);
    // The undo of this entry gives the sex back that the number may have replaced.
    if (Key == "CPR" && FSexBeforeCPR) FSexOfCPREntry[history.Count()] = *FSexBeforeCPR;
    else FSexOfCPREntry.erase(history.Count());
  }
  FSexBeforeCPR.reset();
  if (Key == "Sex" || Key == "BirthDate" || Key == "CPR") {
    // The ages read the birth date (the personal number's when there is no "BirthDate") and the
    // sex; the sex also selects the norms and the growth tables the simulations use. The whole
    // patient is recomputed, so ages, simulations and variables all follow.
    FCtx.Recompute->UpdateAll();
    FCtx.Recompute->RefreshVariableView(false);
    // The simulations' analyses are rebuilt: the data-set editor lists the new nodes.
    RefreshDataSetEditor();
    FCtx.Changed(CHViews);
  } else if (Key == "LateralRotation") {
    FCtx.Recompute->ApplyLateralRotation();
  }
}

void TQuarnForm::EditUndoActionExecute() {
  FCtx.Maindata->CheckContent();
  FCtx.DataSetEditor->CheckContent();
  THistory& history = FCtx.PS->History;
  if (history.EntryType() == EHistoryEntryType::HETMaindataChange) {
    const int row = FCtx.Maindata->Rows().FindKey(history.Id());
    struct TUndoing {
      THistory& History;
      ~TUndoing() { History.IsUndoing = false; }
    } undoing{history};
    history.IsUndoing = true;
    // An entry whose row the main data no longer has (another patient's) is dropped unapplied.
    if (row >= 0) {
      FCtx.Maindata->SelectNode(FCtx.Maindata->GetRowNode(row));
      const auto sex = FSexOfCPREntry.find(history.Count());
      if (history.Id() == "CPR" && sex != FSexOfCPREntry.end())
        if (IXMLNode node = Patient()->Maindata()->SexNode()) node->SetText(sex->second);
      // The stored text is put back and reported like a typed one, so the document, the
      // modified flag and the change's effects all return to the state before the change.
      FCtx.Maindata->Rows().Restore(row, history.Before());
      FCtx.Maindata->ForcedUpdate();
    }
    FSexOfCPREntry.erase(history.Count());
    FCtx.Maindata->setFocus();
    history.PopHistoryEntry();
  }
  HistoryChanged();
}

void TQuarnForm::EditRedoActionExecute() {}

void TQuarnForm::RefreshDataSetEditor() {
  if (IXMLNode root = FCtx.DataSetEditor->RootNode()) FCtx.DataSetEditor->SetRootNode(root);
}

void TQuarnForm::MaindataSelectCell(int Row) {
  if (FCtx.Maindata->GetRowElementDef(Row)) ShowHintText(FCtx.Maindata->Rows().Hint(Row));
  FDigitize.LeaveFixerMode();
}

// ------------------------------------------------------------------ the variable grid and menu

void TQuarnForm::SelectVariableDefinitionSet(const std::string& Id) {
  IXMLVariableDefsSet set = FCtx.VariableDefsSets->GetVariableDefsSet(Id);
  if (!set)
    throw EQuarnError("the measurement-definition set \"" + Id + "\" that \"Variable.CephalometricAnalysis\" of \"" +
                      FCtx.EnvironmentFilename.string() + "\" names is not in \"" +
                      (FSettings.ProgramFolder / "System" / "Quarn").string() + "\".");
  FCtx.VariableDefinitions = set;
  FCtx.VariableView->SetVariableDefs(set->GetVariableDefs(CurrentAnalysisName()));
  if (IXMLPatient patient = Patient()) {
    patient->DeleteAllVariables();
    FCtx.Recompute->UpdateAllVariables();
    FCtx.Changed(CHViews);
  }
  if (FVariableMenuCommands) FVariableMenuCommands->CheckSet(Id);
}

void TQuarnForm::SelectDesignation(const std::string& Designation) {
  FCtx.VariableView->SetDesignation(Designation);
  if (FPrinting.Printer()) FPrinting.Printer()->Designation = Designation;
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Changed(CHViews);
}

void TQuarnForm::BuildVariableMenu() {
  const std::string designation = FCtx.Environment->GetPropertyText("Variable.Designation");
  FVariableMenuCommands = new TVariableMenu(*FVariableMenu, *FCtx.VariableDefsSets,
                                            FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis"),
                                            designation, {});
  // The menu's commands run through the dispatcher like every other command.
  const auto command = [this](QAction* action, std::function<void()> handler) {
    FActions.Add(action);
    FDispatcher.On(ActionKey(action->objectName()), std::move(handler));
    connect(action, &QAction::triggered, this, [this, action] { ActionManagerExecute(action); });
  };
  command(FVariableMenuCommands->DesignationDefinitionAction(), [this] { SelectDesignation("Definition"); });
  command(FVariableMenuCommands->DesignationNameAction(), [this] { SelectDesignation("Name"); });
  QAction* stage1 = FVariableMenuCommands->Stage1AsReferenceAction();
  command(stage1, [this, stage1] {
    if (IXMLPatient patient = Patient()) patient->SetVariableStage1AsReference(stage1->isChecked());
    FCtx.Recompute->UpdateAllVariables();
    FCtx.Changed(CHViews);
  });
  for (QAction* set : FVariableMenuCommands->SetActions())
    command(set, [this, set] { SelectVariableDefinitionSet(set->text().mid(10).toStdString()); });
  FVariableMenuCommands->CheckDesignationAction(designation);
  FCtx.VariableView->SetDesignation(designation);
}
