// The patient shown in the window with its pictures.
#include "app/commands/PatientPreparation.h"

#include <string>

#include "app/commands/CommandContext.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/Recomputation.h"
#include "app/commands/StatisticsMode.h"
#include "app/commands/ViewCommands.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/RaisedFlag.h"
#include "app/logic/StatusLine.h"
#include "exchange/Statistics.h"
#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"

TPatientPreparation::TPatientPreparation(TCommandContext& Ctx, TViewCommands& View, TNavigationCommands& Navigation,
                                         TOpenPatient& OpenPatient, TStatisticsMode& StatisticsMode)
    : FCtx(Ctx), FView(View), FNavigation(Navigation), FOpenPatient(OpenPatient), FStatisticsMode(StatisticsMode) {}

void TPatientPreparation::ShowNewPatient() {
  FStatisticsMode.LeaveStatisticsMode();
  // The editor lets go of the data set before the old patient's document is freed.
  FNavigation.ClearDataSetCommands();
  FOpenPatient.NewPatientDocument();
  FNavigation.SetDataSets();
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Modified = false;
}

void TPatientPreparation::ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                                                 const TFileStamp* Read) {
  // The sequence ends while its analysis is still current, before the displays are reset.
  if (FCtx.PS->State == EState::SDigitize) FOpenPatient.ForceDigitizeStop();
  FNavigation.ResetDisplays();
  FStatisticsMode.LeaveStatisticsMode();
  FOpenPatient.ReplacePatientDocument(std::move(Document), FileName, Read);
}

void TPatientPreparation::ShowGroupMean(const std::string& Text) {
  TStatistics* group = FStatisticsMode.Group();
  if (!group || !group->MeanPatient) return;
  FOpenPatient.TakePatient(group->MeanPatient, nullptr, std::string());
  StampDocumentVersion(FCtx.PS->Patient);
  PreparePatient(Text, false);
}

void TPatientPreparation::PreparePatient(const std::string& Text, bool Recomputed) {
  const TRaisedFlag loading(FCtx.Loading);
  IXMLPatient patient = FCtx.Patient();
  FOpenPatient.ApplyIdentifierMask();
  // The stages open on their lateral pictures, whatever expansion the file was saved with.
  ExpandDataNodes(patient);
  // The loader has upgraded and recomputed a file it read; a patient brought in otherwise is
  // recomputed here. Neither is measured before its data sets are shown, below.
  if (!Recomputed) FCtx.Recompute->UpdateAllUnmeasured();
  FCtx.Changed(CHCaption);
  FCtx.PS->DetermineInputPictures();
  FOpenPatient.ShowMainData();
  FNavigation.SetDataSets();
  SetMainRotation(*FCtx.PS, 0);
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    FNavigation.SelectDataSet(sim, false);
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages ? stages->GetLast() : nullptr; stage; stage = stages->GetPrevious(stage)) {
    if (IXMLArticulatorData articulator = stage->Articulator())
      if (articulator->HasChild("PinHeight") && articulator->ChildText("PinHeight").empty())
        articulator->SetChildText("PinHeight", "0");
    FNavigation.SelectDataSet(stage, false);
  }
  if (IXMLStage first = stages ? stages->GetFirst() : nullptr) FNavigation.SelectDataSet(first, true);
  else if (stages) stages->SetCurrent(nullptr);
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Modified = false;
  // The one measurement: the window's switches, every data set shown, in their order.
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Status.ShowMessageText("Loading images ...");
  LoadStageImages();
  FCtx.Status.ShowMessageText(Text);
  FCtx.Changed(CHViews);
}

bool TPatientPreparation::LoadPicture(const IXMLPicture& Picture, bool KeepLoaded) {
  if (!Picture || Picture->GetFilename().empty() || (KeepLoaded && Picture->HasPicture())) return false;
  try {
    Picture->LoadEx(FCtx.Environment, FCtx.ProgramFolder);
  } catch (const EQuarnError& error) {
    FCtx.Status.ShowErrorText(error.what());
  }
  return Picture->HasPicture();
}

void TPatientPreparation::LoadStageImages() {
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  const auto load = [this](const IXMLPicture& Picture) { LoadPicture(Picture, false); };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    const auto message = [&](const char* analysis) {
      FCtx.Status.ShowMessageText("Loading images (Stage" + stage->No() + " " + analysis + ")...");
    };
    if (IXMLPointData lateral = stage->Lateral()) {
      message("Lateral");
      load(lateral->Xray());
      load(lateral->Photo());
      // The first stage is seen while the others load.
      if (stage == stages->GetFirst()) FCtx.Changed(CHMainView);
    }
    if (IXMLPointData frontal = stage->Frontal()) {
      message("Frontal");
      load(frontal->Xray());
      load(frontal->Photo());
    }
    if (IXMLPointData upper = stage->UpperArch()) {
      message("UpperArch");
      load(upper->Model());
    }
    if (IXMLPointData lower = stage->LowerArch()) {
      message("LowerArch");
      load(lower->Model());
    }
  }
}

void TPatientPreparation::ShowLoadedText(const std::string& Text) {
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  std::string list;
  int count = 0;
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage))
    for (IXMLPointData analysis : {stage->Lateral(), stage->Frontal(), stage->UpperArch(), stage->LowerArch()}) {
      if (!analysis) continue;
      for (IXMLPicture picture : {analysis->Xray(), analysis->Photo(), analysis->Model()}) {
        if (!picture || picture->GetFilename().empty() || picture->HasPicture()) continue;
        list += std::string(count++ ? "; " : "") + "Stage" + stage->No() + " " + analysis->NodeName() + " " +
                picture->NodeName() + " \"" + picture->GetFilename() + "\"";
      }
    }
  if (count) FCtx.Status.ShowWarningText(Text + (count == 1 ? "; picture not found: " : "; pictures not found: ") + list);
  else FCtx.Status.ShowHintText(Text);
}

void TPatientPreparation::LoadStartupImages() {
  const auto busy = FCtx.BusyCursor();
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  // A picture the preparation found elsewhere by the folder search keeps it; the others are
  // searched the same way rather than only at their stored path. Either is decoded, and gets its
  // texture, when it is first drawn.
  bool loaded = false;
  const auto load = [&](const IXMLPicture& Picture) { loaded = LoadPicture(Picture, true) || loaded; };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    for (IXMLPointData analysis : {stage->Lateral(), stage->Frontal()}) {
      if (!analysis) continue;
      load(analysis->Xray());
      load(analysis->Photo());
    }
    for (IXMLPointData analysis : {stage->LowerArch(), stage->UpperArch()})
      if (analysis) load(analysis->Model());
  }
  // Unless a picture is there that was not, the view shows what it showed: a repaint would only
  // draw the same frame again.
  if (loaded) FCtx.Changed(CHMainView);
}
