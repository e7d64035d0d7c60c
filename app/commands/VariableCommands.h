#pragma once
// The Variable menu: the active measurement-definition set, the designation the grid and the
// printer show, and "Use Stage1 As DiffRef". The menu is the window's; its commands are made in it
// from the settings and run through the dispatcher like every other command.

#include <functional>
#include <string>

class QAction;
class QMenu;
class TPrintingCommands;
class TVariableMenu;
struct TCommandContext;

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

private:
  TCommandContext& FCtx;
  TPrintingCommands& FPrinting;
  QMenu* FMenu = nullptr;
  std::function<void(QAction*)> FExecute;
  TVariableMenu* FCommands = nullptr;
};
