#pragma once
// The status line's texts: a message, a hint and a help text held at once, the most urgent one
// shown, hints and help texts dropped 10 s after the first of a run of them, and the
// background colour by the kind of text. Timers come in through IOneShotTimer, so tests run on
// a fake clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/interaction/ViewNotification.h"
#include "model/XMLForward.h"

enum class EStatusType { STError, STWarning, STMessage, STHint, STHelp };

// A single-shot timer: Start arms it (a running timer is re-armed), OnTimeout runs once when it
// fires.
class IOneShotTimer {
public:
  virtual ~IOneShotTimer() = default;
  virtual void Start(int Milliseconds) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  std::function<void()> OnTimeout;
};

class TStatusLine {
public:
  static constexpr int HintMilliseconds = 10000;

  explicit TStatusLine(std::unique_ptr<IOneShotTimer> HintTimer);

  // A message (error, warning): clears hint and help and ends a pending hint; empty clears it.
  void ShowMessageText(const std::string& Text);
  void ShowErrorText(const std::string& Text);
  void ShowWarningText(const std::string& Text);
  // A hint (help text) for 10 s; the message stays and comes back afterwards. A hint timer that
  // runs already is not restarted: the second of two hints expires with the first.
  void ShowHintText(const std::string& Text);
  void ShowHelpText(const std::string& Text);
  // A view's notification, by its kind.
  void RouteViewNotification(const std::string& Text, ENotification Kind);

  // The text shown: the hint, else the help text, else the message.
  const std::string& Caption() const;
  EStatusType StatusType() const { return FStatusType; }
  EStatusType OldStatusType() const { return FOldStatusType; }
  const std::string& Message() const { return FMessage; }
  const std::string& Hint() const { return FHint; }
  const std::string& Help() const { return FHelp; }

  // Runs after every change of the shown text or its kind (the panel repaints).
  std::function<void()> OnUpdate;

private:
  void ShowMessageOfType(EStatusType Type, const std::string& Text);
  void ShowTimed(EStatusType Type, const std::string& Text);
  void TimerHintTimer();
  void UpdateStatusBar();

  std::unique_ptr<IOneShotTimer> FTimerHint;
  EStatusType FStatusType = EStatusType::STMessage;
  EStatusType FOldStatusType = EStatusType::STMessage;
  std::string FMessage, FHint, FHelp;
};

// While Picture (loaded, of Analysis) is scaled at 72 dpi, the resolution cameras and programs
// write (and the one assumed where a file gives none), what the user must set: it stands until
// the resolution is set. Empty otherwise, also when a resolution cannot be read.
std::string PictureScaleWarning(const IXMLPointData& Analysis, const IXMLPicture& Picture);

// What the current data set of the open patient is; it colours help texts.
enum class ECurrentDataSet { None, Stage, Simulation };
// The patient's current stage before its current simulation; None without a patient.
ECurrentDataSet CurrentDataSet(const IXMLPatient& Patient);

// The panel's background as a Windows colour value (blue in the high byte, red in the low):
// grey $CCCCCC without text; for a help text $AAFFAA with a current stage, $D6AED6 with a
// current simulation; $FFAAAA for every other text, also a help text with no current data set.
int StatusBackgroundColor(const std::string& Caption, EStatusType Type, ECurrentDataSet Current);

// One channel of gradient row Y from From to To over the rows FirstRow..LastRow:
// floor(min(255, From + Y * (To - From) / (LastRow - FirstRow))). The row index itself scales
// the step, so the first row is already one step away from From.
int GradientChannel(int From, int To, int Y, int FirstRow, int LastRow);

// Runs an action once, 1000 ms after the first request; later requests before it fires do not
// extend the wait.
class TDelayedAction {
public:
  TDelayedAction(std::unique_ptr<IOneShotTimer> Timer, std::function<void()> Action);
  void Request();

private:
  std::unique_ptr<IOneShotTimer> FTimer;
  std::function<void()> FAction;
};
