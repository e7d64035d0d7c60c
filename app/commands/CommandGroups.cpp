#include "app/commands/CommandGroups.h"

#include <utility>

#include "app/commands/CommandContext.h"
#include "exchange/Statistics.h"

TCommandGroups::TCommandGroups(TCommandContext& Ctx, IWindowServices& Window, std::unique_ptr<IDigitizerDevices> Devices)
    : FCtx(Ctx),
      FView(Ctx),
      FPrinting(Ctx),
      FVariables(Ctx, FPrinting),
      FNavigation(Ctx, Window, FView),
      FDataSetStructure(Ctx, FNavigation, FTools, FDataSetEditor),
      FTools(Ctx, FView, FNavigation, FEditing, FFiles, FVariables),
      FDigitize(Ctx, FView, FNavigation, FFiles, std::move(Devices)),
      FDataSetEditor(Ctx, FTools, FDigitize),
      FEditing(Ctx, FDigitize),
      FExchange(Ctx, FDigitize, FFiles),
      FStatistics(Ctx, FDigitize, FFiles),
      FFiles(Ctx, FView, FVariables, FNavigation, FDigitize, FEditing, FStatistics) {}

void TCommandGroups::Register(TCommandDispatcher& Dispatcher) {
  FFiles.Register(Dispatcher);
  FEditing.Register(Dispatcher);
  FDataSetEditor.Register(Dispatcher);
  FView.Register(Dispatcher);
  FPrinting.Register(Dispatcher);
  FNavigation.Register(Dispatcher);
  FDigitize.Register(Dispatcher);
  FExchange.Register(Dispatcher);
  FStatistics.Register(Dispatcher);
  FTools.Register(Dispatcher);
  FDataSetStructure.Register(Dispatcher);
}

TActionSituation TCommandGroups::Situation(bool PrinterAvailable) {
  TActionSituation s = SelectorSituation(*FCtx.PS);
  s.OverlayCommands = FCtx.OverlayCommands;
  s.OverlayPair = FCtx.OverlayPair;
  const TStatistics* group = FStatistics.Statistics();
  s.GroupOpen = group != nullptr;
  s.GroupSaveable = group && (!group->Patients.empty() || !group->Filename.empty());
  s.PrinterAvailable = PrinterAvailable;
  s.DigitizerCursor = FDigitize.DigitizerCursor();
  // Asked only where it counts: it determines the selector's input pictures anew.
  s.CanDigitizePicture = FCtx.Patient() && s.State == EState::SStage && FDigitize.CanDigitizePicture();
  FView.AddSwitches(s.Switches);
  FDigitize.AddSwitches(s.Switches);
  FDataSetEditor.AddSwitches(s.Switches);
  FStatistics.AddSwitches(s.Switches);
  FVariables.AddSwitches(s.Switches);
  return s;
}
