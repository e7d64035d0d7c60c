#pragma once
// The patient shown in the window: New's empty patient with its views, a patient read whole with
// the displays reset around it, a statistics group's mean, each prepared with its editors, data
// sets, views and pictures; and the start-up pictures. It uses the open patient's life cycle,
// statistics mode and the view and navigation groups, all declared before it.

#include <memory>
#include <string>

#include "model/XMLForward.h"

struct TFileStamp;

class TNavigationCommands;
class TOpenPatient;
class TStatisticsMode;
class TViewCommands;
struct TCommandContext;

class TPatientPreparation {
public:
  TPatientPreparation(TCommandContext& Ctx, TViewCommands& View, TNavigationCommands& Navigation,
                      TOpenPatient& OpenPatient, TStatisticsMode& StatisticsMode);

  // The empty patient of New (TOpenPatient::NewPatientDocument) shown: statistics mode left, the
  // data-set editor emptied, the data sets' commands set, the lateral X-ray views.
  void ShowNewPatient();
  // A patient read whole takes the window's place (TOpenPatient::ReplacePatientDocument): a
  // running sequence ended, the displays reset, statistics mode left. PreparePatient follows.
  void ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                              const TFileStamp* Read = nullptr);
  // The statistics group's mean made the window's patient, stamped and prepared (New, Open and
  // Add Patients of a group); nothing without a mean.
  void ShowGroupMean(const std::string& Text);
  // The patient just put in the window shown: editors, data sets, views and pictures; Recomputed
  // when the loader has recomputed it already. Text is the status message shown at the end.
  void PreparePatient(const std::string& Text, bool Recomputed);
  // Text (the patient loaded) as a hint; when a picture the patient names was not found (or
  // could not be read), as a warning that stays, naming each by stage, analysis and kind.
  void ShowLoadedText(const std::string& Text);
  // The start-up timer's loading: every stage's pictures; one found elsewhere by the folder
  // search keeps its bitmap, one loaded before the view had its context gets its texture.
  void LoadStartupImages();

private:
  // Every stage's pictures loaded, the first stage shown while the others load.
  void LoadStageImages();
  // The picture its file name names, loaded unless KeepLoaded and it has its bitmap; an error is
  // shown in the status line. True when it was loaded and has a picture now.
  bool LoadPicture(const IXMLPicture& Picture, bool KeepLoaded);

  TCommandContext& FCtx;
  TViewCommands& FView;
  TNavigationCommands& FNavigation;
  TOpenPatient& FOpenPatient;
  TStatisticsMode& FStatisticsMode;
};
