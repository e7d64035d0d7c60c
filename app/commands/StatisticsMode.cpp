// Statistics mode, its group's file and the save question that asks about it.
#include "app/commands/StatisticsMode.h"

#include <QWidget>

#include <string>

#include "app/commands/CommandContext.h"
#include "app/commands/OpenPatient.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/StatisticsGroup.h"
#include "exchange/Statistics.h"
#include "model/Environment.h"
#include "model/Patient.h"

TStatisticsMode::TStatisticsMode(TCommandContext& Ctx, TOpenPatient& OpenPatient)
    : FCtx(Ctx), FOpenPatient(OpenPatient) {}

TStatisticsMode::~TStatisticsMode() = default;

void TStatisticsMode::SetEditorsReadOnly(bool ReadOnly) { FCtx.Panels.ReadOnly = ReadOnly; }

void TStatisticsMode::EnterStatisticsMode(std::unique_ptr<TStatistics> Group) {
  FCtx.PS->IsStatistics = true;
  FCtx.Panels.StatisticsShown = true;
  SetEditorsReadOnly(true);
  FGroup = std::move(Group);
  FCtx.PS->Statistics = FGroup.get();
}

void TStatisticsMode::LeaveStatisticsMode() {
  if (!FCtx.PS->IsStatistics && !FGroup) return;
  FCtx.PS->IsStatistics = false;
  FCtx.Panels.StatisticsShown = false;
  SetEditorsReadOnly(false);
  if (!FGroup) return;
  // The window lets go of the mean before the group frees it with the members' documents.
  if (FCtx.PS->Patient && FCtx.PS->Patient == FGroup->MeanPatient) {
    FCtx.PS->Patient->Clean();
    FCtx.PS->Patient = nullptr;
  }
  FCtx.PS->Statistics = nullptr;
  // The tree empties with the group gone.
  FCtx.Changed(CHGroupTree);
  FGroup.reset();
}

bool TStatisticsMode::SaveGroup() {
  if (!FGroup) return false;
  if (FGroup->Filename.empty()) return SaveGroupAs();
  FGroup->WriteFile(FGroup->Filename);
  FCtx.Status.ShowHintText("Statistics file \"" + FGroup->Filename + "\" saved");
  return true;
}

bool TStatisticsMode::SaveGroupAs() {
  if (!FGroup) return false;
  const std::string start =
      FGroup->Filename.empty() ? FCtx.Environment->GetPropertyText("Data.KorviPath") : FGroup->Filename;
  const QString chosen =
      GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Save Statistics File as"), QString::fromStdString(start),
                                QString::fromLatin1(StatisticsFileFilter), {QStringLiteral(".csv")});
  bool saved = false;
  if (!chosen.isEmpty()) {
    const std::string file = chosen.toStdString();
    // The group takes the name only once the file is written.
    FGroup->WriteFile(file);
    FGroup->Filename = file;
    FCtx.Status.ShowHintText("Statistics file \"" + file + "\" saved");
    saved = true;
  }
  FCtx.Changed(CHCaption);
  return saved;
}

bool TStatisticsMode::AskAboutGroup() {
  if (!FCtx.PS->Statistics || !FCtx.PS->Statistics->GroupModified()) return false;
  const std::string& name = FCtx.PS->Statistics->GroupFilename();
  const std::string question =
      name.empty() ? std::string("Save changes to statistics file?") : "Save changes to " + name + "?";
  FCtx.Window.activateWindow();
  switch (FCtx.Prompt.Ask(QString::fromStdString(question), true)) {
    case EPromptAnswer::Cancel: return true;
    case EPromptAnswer::Yes: return !SaveGroup();
    default: return false;
  }
}

bool TStatisticsMode::QuerySaveChanges() {
  return FCtx.PS->IsStatistics ? AskAboutGroup() : FOpenPatient.QuerySaveChanges();
}

bool TStatisticsMode::QuerySaveChangesBeforeStop() {
  // The group's file holds no landmarks of a sequence: nothing is withheld from it.
  return FCtx.PS->IsStatistics ? AskAboutGroup() : FOpenPatient.QuerySaveChangesBeforeStop();
}
