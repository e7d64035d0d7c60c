#pragma once
// The command groups, built in the order they are declared: each holds only those declared before
// it (the layering check keeps their includes to that order). The open patient's life cycle is
// first and holds none.
// They are registered on the dispatcher together; and the situation the action states follow is
// read from the context and the groups.

#include <memory>

#include "app/commands/DataSetEditorCommands.h"
#include "app/commands/DataSetStructureCommands.h"
#include "app/commands/DigitizeCommands.h"
#include "app/commands/EditingCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/PatientPreparation.h"
#include "app/commands/PrintingCommands.h"
#include "app/commands/StatisticsCommands.h"
#include "app/commands/StatisticsMode.h"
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

  TOpenPatient& OpenPatient() { return FOpenPatient; }
  TStatisticsMode& StatisticsMode() { return FStatisticsMode; }
  TViewCommands& View() { return FView; }
  TPrintingCommands& Printing() { return FPrinting; }
  TVariableCommands& Variables() { return FVariables; }
  TNavigationCommands& Navigation() { return FNavigation; }
  TPatientPreparation& PatientPreparation() { return FPatientPreparation; }
  TDigitizeCommands& Digitize() { return FDigitize; }
  TEditingCommands& Editing() { return FEditing; }
  TToolCommands& Tools() { return FTools; }
  TDataSetEditorCommands& DataSetEditor() { return FDataSetEditor; }
  TDataSetStructureCommands& DataSetStructure() { return FDataSetStructure; }
  TExchangeCommands& Exchange() { return FExchange; }
  TStatisticsCommands& Statistics() { return FStatistics; }
  TFileCommands& Files() { return FFiles; }

private:
  TCommandContext& FCtx;
  TOpenPatient FOpenPatient;
  TStatisticsMode FStatisticsMode;
  TViewCommands FView;
  TPrintingCommands FPrinting;
  TVariableCommands FVariables;
  TNavigationCommands FNavigation;
  TPatientPreparation FPatientPreparation;
  TDigitizeCommands FDigitize;
  TEditingCommands FEditing;
  TToolCommands FTools;
  TDataSetEditorCommands FDataSetEditor;
  TDataSetStructureCommands FDataSetStructure;
  TExchangeCommands FExchange;
  TStatisticsCommands FStatistics;
  TFileCommands FFiles;
};
