#pragma once
// The Variable menu: the active measurement-definition set, the designation the grid and the
// printer show, and "Use Stage1 As DiffRef". The menu is the window's; its commands are made in it
// from the settings and run through the dispatcher like every other command.

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TPrintingCommands;
class TVariableMenu;
struct TCommandContext;
struct TSwitchState;

class TVariableCommands {
public:
  TVariableCommands(TCommandContext& Ctx, TPrintingCommands& Printing) : FCtx(Ctx), FPrinting(Printing) {}
  // The menu the commands are made in, and how the window runs one of them (its action manager).
  void SetMenu(QMenu& Menu, std::function<void(QAction*)> Execute);

  // The measurement-definition set made active; an Id the settings do not hold raises.
  void SelectVariableDefinitionSet(const std::string& Id);
  // The menu's commands made from the settings' set and designation.
  void BuildVariableMenu();
  // "Definition" or "Name", for the grid and the printer; the setting is not written.
  void SelectDesignation(const std::string& Designation);
  // The designation the menu marks: the one chosen last, or the settings' (at start-up and after
  // the options dialog, which leave the grid's as it is).
  void MarkDesignation(const std::string& Designation) { FDesignation = Designation; }
  // "Use Stage1 As DiffRef": what a new patient takes, and what the command last gave the patient.
  bool Stage1AsReference() const { return FStage1AsReference; }
  // The designation's and "Use Stage1 As DiffRef"'s commands with their states.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

private:
  TCommandContext& FCtx;
  TPrintingCommands& FPrinting;
  QMenu* FMenu = nullptr;
  std::function<void(QAction*)> FExecute;
  TVariableMenu* FCommands = nullptr;
  std::string FDesignation;
  bool FStage1AsReference = false;
};
