#include "app/commands/VariableCommands.h"

#include <QAction>
#include <QMenu>
#include <utility>

#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/PrintingCommands.h"
#include "app/commands/Recomputation.h"
#include "app/commands/VariableMenu.h"
#include "app/logic/ActionStates.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/VariableDefinition.h"
#include "printing/QuarnPrinter.h"

void TVariableCommands::SetMenu(QMenu& Menu, std::function<void(QAction*)> Execute) {
  FMenu = &Menu;
  FExecute = std::move(Execute);
}

void TVariableCommands::SelectVariableDefinitionSet(const std::string& Id) {
  IXMLVariableDefsSet set = FCtx.VariableDefsSets->GetVariableDefsSet(Id);
  if (!set)
    throw EQuarnError("the measurement-definition set \"" + Id + "\" that \"Variable.CephalometricAnalysis\" of \"" +
                      FCtx.EnvironmentFilename.string() + "\" names is not in \"" +
                      (std::filesystem::path(FCtx.ProgramFolder) / "System" / "Quarn").string() + "\".");
  FCtx.Measurement.VariableDefinitions = set;
  // SetVariableDefs: the grid's rows those of the new set.
  FCtx.Changed(CHVariableRows);
  if (IXMLPatient patient = FCtx.Patient()) {
    patient->DeleteAllVariables();
    FCtx.Recompute->UpdateAllVariables();
    FCtx.Changed(CHViews);
  }
}

void TVariableCommands::SelectDesignation(const std::string& Designation) {
  FCtx.Measurement.Designation = Designation;
  // The grid takes it as the command ends; the printer is given it here and again before it
  // prints.
  if (FPrinting.Printer()) FPrinting.Printer()->Designation = Designation;
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Changed(CHViews);
}

void TVariableCommands::SetStage1AsReference(bool On) {
  FCtx.Measurement.Stage1AsReference = On;
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Changed(CHViews);
}

void TVariableCommands::BuildVariableMenu() {
  const std::string designation = FCtx.Environment->GetPropertyText("Variable.Designation");
  FCommands = new TVariableMenu(*FMenu, *FCtx.VariableDefsSets,
                                FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis"), designation, {});
  // Made after the groups were registered, the menu's commands are still this group's.
  const ECommandGroup registering = FCtx.Dispatcher.RegisteringGroup();
  FCtx.Dispatcher.RegisteringGroup(ECommandGroup::Variables);
  const auto command = [this](QAction* action, std::function<void()> handler) {
    FCtx.Actions.Add(action);
    FCtx.Dispatcher.On(action->objectName().toStdString(), std::move(handler));
    QObject::connect(action, &QAction::triggered, FMenu, [this, action] { FExecute(action); });
  };
  command(FCommands->DesignationDefinitionAction(), [this] { SelectDesignation("Definition"); });
  command(FCommands->DesignationNameAction(), [this] { SelectDesignation("Name"); });
  // The command turns the switch; its own check mark is not read.
  command(FCommands->Stage1AsReferenceAction(), [this] { SetStage1AsReference(!FCtx.Measurement.Stage1AsReference); });
  for (QAction* set : FCommands->SetActions())
    command(set, [this, set] { SelectVariableDefinitionSet(set->text().mid(10).toStdString()); });
  FCtx.Dispatcher.RegisteringGroup(registering);
  SelectDesignation(designation);
}

void TVariableCommands::AddSwitches(std::vector<TSwitchState>& Switches) const {
  if (!FCommands) return;
  const TMeasurementSwitches& switches = FCtx.Measurement;
  Switches.push_back({"VariableDesignationDefinitionAction", switches.Designation == "Definition"});
  Switches.push_back({"VariableDesignationNameAction", switches.Designation != "Definition"});
  Switches.push_back({"VariableStage1AsReferenceAction", switches.Stage1AsReference});
  const std::vector<std::string>& names = FCtx.VariableDefsSets->VariableDefsSetNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    Switches.push_back({"Variable" + names[i] + "Action",
                        FCtx.VariableDefsSets->GetVariableDefsSetAt(int(i)) == switches.VariableDefinitions});
}
