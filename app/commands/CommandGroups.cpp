/*
 * Wires the command groups together and offers two operations over the whole set. Construction
 * hands each group the shared context and the sibling groups it calls directly. Registration then
 * puts their handlers on one dispatcher, and the situation query gathers what the action states
 * depend on afresh at each call, partly from the context and partly from the groups' own state.
 */
#include "app/commands/CommandGroups.h"

#include <utility>

#include "app/commands/CommandContext.h"
#include "exchange/Statistics.h"

// C++ initialises members in the order the class declares them, whatever this list says, so moving
// a declaration can hand a group a sibling not yet constructed. Devices passes to FDigitize for
// good.
TCommandGroups::TCommandGroups(TCommandContext& Ctx, IWindowServices& Window, std::unique_ptr<IDigitizerDevices> Devices)
    : FCtx(Ctx),
      FOpenPatient(Ctx),
      FStatisticsMode(Ctx, FOpenPatient),
      FView(Ctx),
      FPrinting(Ctx),
      FVariables(Ctx, FPrinting),
      FNavigation(Ctx, Window, FView),
      FPatientPreparation(Ctx, FView, FNavigation, FOpenPatient, FStatisticsMode),
      FDigitize(Ctx, FView, FNavigation, FOpenPatient, std::move(Devices)),
      FEditing(Ctx, FDigitize),
      FTools(Ctx, FView, FVariables, FNavigation, FOpenPatient),
      FDataSetEditor(Ctx, FTools, FDigitize),
      FDataSetStructure(Ctx, FNavigation, FTools, FDataSetEditor),
      FExchange(Ctx, FStatisticsMode, FPatientPreparation),
      FStatistics(Ctx, FOpenPatient, FStatisticsMode, FPatientPreparation),
      FFiles(Ctx, FOpenPatient, FStatisticsMode, FPatientPreparation) {}

void TCommandGroups::Register(TCommandDispatcher& Dispatcher) {
  // Each group's handlers carry its place in the order, which Dispatcher.Run checks.
  const auto group = [&Dispatcher](ECommandGroup Group, auto& Commands) {
    // Must come before the group's own Register, or its handlers would be filed under the group
    // set last.
    Dispatcher.RegisteringGroup(Group);
    Commands.Register(Dispatcher);
  };
  // This order is not the construction order: FFiles is built last yet registers first, so any
  // later group can override its handlers.
  group(ECommandGroup::Files, FFiles);
  group(ECommandGroup::Editing, FEditing);
  group(ECommandGroup::DataSetEditor, FDataSetEditor);
  group(ECommandGroup::View, FView);
  group(ECommandGroup::Printing, FPrinting);
  group(ECommandGroup::Navigation, FNavigation);
  group(ECommandGroup::Digitize, FDigitize);
  group(ECommandGroup::Exchange, FExchange);
  group(ECommandGroup::Statistics, FStatistics);
  group(ECommandGroup::Tools, FTools);
  group(ECommandGroup::DataSetStructure, FDataSetStructure);
  // What the window registers after the groups is its own.
  Dispatcher.RegisteringGroup(ECommandGroup::Window);
}

TActionSituation TCommandGroups::Situation(bool PrinterAvailable) {
  // Fills the whole structure, so it comes first; FCtx.PS must not be null. The State it sets is
  // tested below.
  TActionSituation s = SelectorSituation(*FCtx.PS);
  s.OverlayCommands = FCtx.OverlayCommands;
  s.OverlayPair = FCtx.OverlayPair;
  const TStatistics* group = FStatisticsMode.Group();
  s.GroupOpen = group != nullptr;
  // A group without patients can still be saved once it has a file name; with neither there is
  // nothing to save.
  s.GroupSaveable = group && (!group->Patients.empty() || !group->Filename.empty());
  s.PrinterAvailable = PrinterAvailable;
  s.DigitizerCursor = FDigitize.DigitizerCursor();
  // Asked only where it counts: it determines the selector's input pictures anew.
  s.CanDigitizePicture = FCtx.Patient() && s.State == EState::SStage && FDigitize.CanDigitizePicture();
  // Also reached when no patient is open or the state is not SStage, so the hint is requested then
  // too.
  if (!s.CanDigitizePicture) s.StartRefusal = FDigitize.DigitizedPictureHint();
  // The groups append to one shared list; the data-set editor, for example, adds its aspect-ratio
  // lock.
  FView.AddSwitches(s.Switches);
  FDigitize.AddSwitches(s.Switches);
  FDataSetEditor.AddSwitches(s.Switches);
  FStatistics.AddSwitches(s.Switches);
  FVariables.AddSwitches(s.Switches);
  return s;
}
