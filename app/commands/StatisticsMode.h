#pragma once
// Statistics mode: the statistics group whose mean is the open patient, its heading and tree
// shown and the editors read-only while it lasts; the group's file saved; and the save question,
// which in this mode asks about the group's file rather than the patient. It uses the open
// patient's life cycle, the group declared before it.

#include <memory>

class TOpenPatient;
class TStatistics;
struct TCommandContext;

class TStatisticsMode {
public:
  TStatisticsMode(TCommandContext& Ctx, TOpenPatient& OpenPatient);
  ~TStatisticsMode();
  TStatisticsMode(const TStatisticsMode&) = delete;
  TStatisticsMode& operator=(const TStatisticsMode&) = delete;

  // The statistics group whose mean is the open patient; null outside statistics mode.
  TStatistics* Group() const { return FGroup.get(); }
  // Statistics mode with Group: its heading and tree shown, the editors read-only.
  void EnterStatisticsMode(std::unique_ptr<TStatistics> Group);
  // Leaves the mode and releases the group with its members' documents.
  void LeaveStatisticsMode();
  // Statistics Save (Save As for a group without a file) and Save As: false when nothing was
  // written (no group, or the dialog cancelled).
  bool SaveGroup();
  bool SaveGroupAs();

  // The save question before New, Open, Import, statistics New and Open and closing: in
  // statistics mode "Save changes to statistics file?" (or with its name), whose Yes runs
  // SaveGroup; else the open patient's. True when the calling command must end.
  bool QuerySaveChanges();
  // The same for a command that ends a running sequence once it goes through: the patient's is
  // TOpenPatient::QuerySaveChangesBeforeStop.
  bool QuerySaveChangesBeforeStop();

private:
  // The group's question, in statistics mode.
  bool AskAboutGroup();
  void SetEditorsReadOnly(bool ReadOnly);

  TCommandContext& FCtx;
  TOpenPatient& FOpenPatient;
  std::unique_ptr<TStatistics> FGroup;
};
