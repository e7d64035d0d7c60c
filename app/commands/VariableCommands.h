#pragma once
// The Variable menu: the active measurement-definition set, the designation the grid and the
// printer show, and "Use Stage1 As DiffRef". The switches themselves are the context's
// (TMeasurementSwitches); this group changes them, brings what shows them in line, and derives
// the menu's marks from them. The menu is the window's; its commands are made in it from the
// settings and run through the dispatcher like every other command.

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

  // The measurement-definition set made active, the patient measured with it; an Id the settings
  // do not hold raises.
  void SelectVariableDefinitionSet(const std::string& Id);
  // The menu's commands made from the settings' sets, and the settings' designation selected.
  // "Use Stage1 As DiffRef" keeps its state.
  void BuildVariableMenu();
  // "Definition" or "Name", for the grid and the printer; the setting is not written.
  void SelectDesignation(const std::string& Designation);
  // "Use Stage1 As DiffRef" turned on or off, the patient measured again.
  void SetStage1AsReference(bool On);
  // The menu's commands with the marks of the switches: the designation, "Use Stage1 As DiffRef"
  // and the active set.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

private:
  TCommandContext& FCtx;
  TPrintingCommands& FPrinting;
  QMenu* FMenu = nullptr;
  std::function<void(QAction*)> FExecute;
  TVariableMenu* FCommands = nullptr;
};
