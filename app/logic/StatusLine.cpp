#include "app/logic/StatusLine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

TStatusLine::TStatusLine(std::unique_ptr<IOneShotTimer> HintTimer) : FTimerHint(std::move(HintTimer)) {
  FTimerHint->OnTimeout = [this] { TimerHintTimer(); };
}

void TStatusLine::ShowMessageOfType(EStatusType Type, const std::string& Text) {
  FStatusType = Type;
  FTimerHint->Stop();
  FMessage = Text;
  FHint.clear();
  FHelp.clear();
  UpdateStatusBar();
}

void TStatusLine::ShowMessageText(const std::string& Text) { ShowMessageOfType(EStatusType::STMessage, Text); }
void TStatusLine::ShowErrorText(const std::string& Text) { ShowMessageOfType(EStatusType::STError, Text); }
void TStatusLine::ShowWarningText(const std::string& Text) { ShowMessageOfType(EStatusType::STWarning, Text); }

void TStatusLine::ShowTimed(EStatusType Type, const std::string& Text) {
  FOldStatusType = FStatusType;
  FStatusType = Type;
  FHint = Type == EStatusType::STHint ? Text : std::string();
  FHelp = Type == EStatusType::STHelp ? Text : std::string();
  if (!FTimerHint->IsActive()) FTimerHint->Start(HintMilliseconds);
  UpdateStatusBar();
}

void TStatusLine::ShowHintText(const std::string& Text) { ShowTimed(EStatusType::STHint, Text); }
void TStatusLine::ShowHelpText(const std::string& Text) { ShowTimed(EStatusType::STHelp, Text); }

void TStatusLine::RouteViewNotification(const std::string& Text, ENotification Kind) {
  switch (Kind) {
    case ENotification::NError: ShowErrorText(Text); break;
    case ENotification::NWarning: ShowWarningText(Text); break;
    case ENotification::NMessage: ShowMessageText(Text); break;
    case ENotification::NHint: ShowHintText(Text); break;
    case ENotification::NHelp: ShowHelpText(Text); break;
  }
}

void TStatusLine::TimerHintTimer() {
  FStatusType = FOldStatusType;
  FTimerHint->Stop();
  FHint.clear();
  FHelp.clear();
  UpdateStatusBar();
}

const std::string& TStatusLine::Caption() const {
  if (!FHint.empty()) return FHint;
  if (!FHelp.empty()) return FHelp;
  return FMessage;
}

void TStatusLine::UpdateStatusBar() {
  if (OnUpdate) OnUpdate();
}

std::string PictureScaleWarning(const IXMLPointData& Analysis, const IXMLPicture& Picture) {
  if (!Analysis || !Picture || !Picture->HasPicture()) return {};
  TResolution resolution;
  try {
    resolution = {Picture->GetResolutionX(), Picture->GetResolutionY()};
  } catch (const std::exception&) {
    return {};
  }
  if (!TXMLPicture::IsCameraDefaultResolution(resolution)) return {};
  const std::string kind = Picture->IsPhoto() ? "photo" : Picture->IsModel() ? "model" : "X-ray";
  return "The " + Analysis->NodeName() + " " + kind + " is scaled at 72 dpi, the default of cameras and programs, "
         "not its own scale: set its true resolution (dots per inch) in the data-set editor's row " +
         Analysis->NodeName() + " > " + Picture->NodeName() + " > ResolutionX.";
}

ECurrentDataSet CurrentDataSet(const IXMLPatient& Patient) {
  if (!Patient) return ECurrentDataSet::None;
  if (Patient->Stages() && Patient->Stages()->Current()) return ECurrentDataSet::Stage;
  if (Patient->Simulations() && Patient->Simulations()->Current()) return ECurrentDataSet::Simulation;
  return ECurrentDataSet::None;
}

int StatusBackgroundColor(const std::string& Caption, EStatusType Type, ECurrentDataSet Current) {
  if (Caption.empty()) return 0xCCCCCC;
  if (Type == EStatusType::STHelp && Current == ECurrentDataSet::Stage) return 0xAAFFAA;
  if (Type == EStatusType::STHelp && Current == ECurrentDataSet::Simulation) return 0xD6AED6;
  return 0xFFAAAA;
}

int GradientChannel(int From, int To, int Y, int FirstRow, int LastRow) {
  const int n = LastRow - FirstRow;
  if (n <= 0) return std::clamp(From, 0, 255);
  const double value = From + Y * double(To - From) / n;
  return std::clamp(static_cast<int>(std::floor(std::min(255.0, value))), 0, 255);
}

TDelayedAction::TDelayedAction(std::unique_ptr<IOneShotTimer> Timer, std::function<void()> Action)
    : FTimer(std::move(Timer)), FAction(std::move(Action)) {
  FTimer->OnTimeout = [this] {
    FTimer->Stop();
    if (FAction) FAction();
  };
}

void TDelayedAction::Request() {
  if (!FTimer->IsActive()) FTimer->Start(1000);
}
