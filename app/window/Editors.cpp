// The main window's two property editors (main data and the current data set) and the variable
// grid with the Variable menu: how they are built and wired to the command groups.

#include "app/window/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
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
  FEditing.ConnectEditor();
  FDataSetEditorCommands.ConnectEditor();
}

// ------------------------------------------------------------------ the variable grid and menu

void TQuarnForm::SelectVariableDefinitionSet(const std::string& Id) {
  IXMLVariableDefsSet set = FCtx.VariableDefsSets->GetVariableDefsSet(Id);
  if (!set)
    throw EQuarnError("the measurement-definition set \"" + Id + "\" that \"Variable.CephalometricAnalysis\" of \"" +
                      FCtx.EnvironmentFilename.string() + "\" names is not in \"" +
                      (FSettings.ProgramFolder / "System" / "Quarn").string() + "\".");
  FCtx.VariableDefinitions = set;
  FCtx.VariableView->SetVariableDefs(set->GetVariableDefs(FCtx.CurrentAnalysisName()));
  if (IXMLPatient patient = FCtx.Patient()) {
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
    if (IXMLPatient patient = FCtx.Patient()) patient->SetVariableStage1AsReference(stage1->isChecked());
    FCtx.Recompute->UpdateAllVariables();
    FCtx.Changed(CHViews);
  });
  for (QAction* set : FVariableMenuCommands->SetActions())
    command(set, [this, set] { SelectVariableDefinitionSet(set->text().mid(10).toStdString()); });
  FVariableMenuCommands->CheckDesignationAction(designation);
  FCtx.VariableView->SetDesignation(designation);
}
