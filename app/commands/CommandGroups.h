#pragma once
// The command groups, built in the order they are declared (a group may hold one declared later:
// it uses it only once the window is built) and registered on the dispatcher together; and the
// situation the action states follow, read from the context and the groups.

#include <memory>

#include "app/commands/DataSetEditorCommands.h"
#include "app/commands/DataSetStructureCommands.h"
#include "app/commands/DigitizeCommands.h"
#include "app/commands/EditingCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/PrintingCommands.h"
#include "app/commands/StatisticsCommands.h"
#include "app/commands/ToolCommands.h"
#include "app/commands/VariableCommands.h"
#include "app/commands/ViewCommands.h"
#include "app/logic/ActionStates.h"

class IWindowServices;
class TCommandDispatcher;
struct TCommandContext;

class TCommandGroups {
public:
  TCommandGroups(TCommandContext& Ctx, IWindowServices& Window, std::unique_ptr<IDigitizerDevices> Devices);
  // Every group's handlers; a later group's handler of the same name wins.
  void Register(TCommandDispatcher& Dispatcher);

  // The situation now; PrinterAvailable is the window's to tell.
  TActionSituation Situation(bool PrinterAvailable);

  TViewCommands& View() { return FView; }
  TPrintingCommands& Printing() { return FPrinting; }
  TVariableCommands& Variables() { return FVariables; }
  TNavigationCommands& Navigation() { return FNavigation; }
  TDataSetStructureCommands& DataSetStructure() { return FDataSetStructure; }
  TToolCommands& Tools() { return FTools; }
  TDigitizeCommands& Digitize() { return FDigitize; }
  TDataSetEditorCommands& DataSetEditor() { return FDataSetEditor; }
  TEditingCommands& Editing() { return FEditing; }
  TExchangeCommands& Exchange() { return FExchange; }
  TStatisticsCommands& Statistics() { return FStatistics; }
  TFileCommands& Files() { return FFiles; }

private:
  TCommandContext& FCtx;
  TViewCommands FView;
  TPrintingCommands FPrinting;
  TVariableCommands FVariables;
  TNavigationCommands FNavigation;
  TDataSetStructureCommands FDataSetStructure;
  TToolCommands FTools;
  TDigitizeCommands FDigitize;
  TDataSetEditorCommands FDataSetEditor;
  TEditingCommands FEditing;
  TExchangeCommands FExchange;
  TStatisticsCommands FStatistics;
  TFileCommands FFiles;
};
