#pragma once
// The digitizing commands: Start, Stop, Skip, Delete and Accept Reference, the selector's input
// event, the fixers and the length measuring. They tie the selector to the views, the data-set
// editor, the status line and the sounds.

#include <QCursor>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"

class IDigitizerSounds;
class IDigitizerTimer;
class TCommandDispatcher;
class TNavigationCommands;
class TOpenPatient;
class TViewCommands;
struct TCommandContext;
struct TSwitchState;

// "Measuring From: (x1,y1) To: (x2,y2)    Length = l mm   XrayEnlargement for 30 | 40 | 50 mm:
// e30%  | e40%  | e50%": coordinates and length in hundredths of a millimetre shown in
// millimetres (rounded to hundredths), and the enlargement in percent, one decimal, that would
// make the measured distance 30, 40 or 50 mm on a picture enlarged by Enlargement percent.
std::string MeasureLengthText(double X1, double Y1, double X2, double Y2, double Length, double Enlargement);

// The window's devices that digitizing uses: the fixer's one-shot timer, the sounds and the screen
// cursors (the window's layer makes them from its resources).
class IDigitizerDevices {
public:
  static constexpr int MeasurementCursor = 5;
  virtual ~IDigitizerDevices() = default;
  virtual IDigitizerTimer& FixerTimer() = 0;
  virtual IDigitizerSounds& Sounds() = 0;
  // Empties the sound table.
  virtual void InitializeSounds() = 0;
  // Registers the screen cursors; a missing one raises an error naming it.
  virtual void RegisterScreenCursors() = 0;
  // 1 to 4 the digitizer cursors, 5 the measuring cursor; the arrow for one not registered.
  virtual QCursor ScreenCursor(int Number) const = 0;
};

class TDigitizeCommands {
public:
  TDigitizeCommands(TCommandContext& Ctx, TViewCommands& View, TNavigationCommands& Navigation,
                    TOpenPatient& OpenPatient, std::unique_ptr<IDigitizerDevices> Devices);
  ~TDigitizeCommands();
  // Start, Stop, Skip, Delete, Accept Reference, the standard tooth, the landmark focus and the
  // digitizer cursors.
  void Register(TCommandDispatcher& Dispatcher);
  // The selector's timer and sounds are the devices'.
  void ConnectSelector();
  // The view's fixer event and the selector's input and fixer events reach the commands; the
  // keys of a running sequence are its own.
  void ConnectViews();

  void DigitizeStartActionExecute();
  // False when the user kept the sequence running.
  bool DigitizeStopActionExecute();
  void DigitizeSkipActionExecute();
  void DigitizeDeleteActionExecute();
  void DigitizeAcceptReferenceActionExecute();
  void DigitizeEndOfSequence();
  void LeaveFixerMode();
  bool CanDigitizePicture();
  // Why Start is greyed on a picture of the stage digitised already, and how to digitize it again
  // (the action states add it to Start's hint); empty for any other picture.
  std::string DigitizedPictureHint() const;
  void UpdatePointDefinitionImage();
  // The data-set editor chose a landmark row: a pending fixer ends and, for a landmark of a
  // sequence group, its fixer starts 300 ms later.
  void ChooseFixerPoint(const std::string& PointName);
  // As ChooseFixerPoint, with the fixer the row asks for; MVNormal arms nothing.
  void ChooseFixerPoint(const std::string& PointName, EModeView FixerType);
  // The pending fixer's landmark (the selector's).
  const std::string& FixerPointName() const;

  int DigitizerCursor() const { return FDigitizerCursor; }
  // The screen cursors registered at start-up (1 to 4 digitizing, 5 measuring; the arrow before
  // start-up), and the one the views show while digitizing.
  QCursor ScreenCursor(int Number) const;
  QCursor DigitizerCursorShape() const { return ScreenCursor(FDigitizerCursor); }
  // The first digitizer cursor chosen and the screen cursors registered.
  void RegisterScreenCursors();
  // Empties the sound table; PlaySound plays "ding", "whoosh" or "finish" without waiting.
  void InitializeSounds();
  void PlaySound(std::string_view Sound);
  // The landmark focus with its state.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;
  // A length measured in a view (the window hands both views' measuring here): its text in the
  // status line, the measuring cursor on the main view.
  void OnViewMeasureLength(double X1, double Y1, double X2, double Y2, double Length);

private:
  // The overlay of the next landmark: the reference stage shown, the overlay commands and the
  // move cursor.
  void ShowOverlayCommands();
  void OnDigitizerInput(const IXMLPoint& Point);
  // What the window shows of a fixer the selector left in mode Mode, a jaw overlay following it
  // or not.
  void OnFixerLeft(EModeView Mode, bool JawOverlay);
  // OnViewFixer: the main view's fixing click was placed by the selector in fixer mode Mode.
  void OnViewFixer(EModeView Mode);
  void StartFixerMode(const std::string& PointName, EModeView FixerType);
  void PlayDigitizerSound();
  void CenterOnPrediction();
  // After Skip or Delete; WasOverlay: a reference overlay ran before the step.
  void ShowNextLandmark(bool WasOverlay);
  // An overlay that Skip or Delete ended: its commands go and nothing of its position is kept.
  void EndOverlayCommands();
  // The cursor of the main view, which the window shows after the command.
  void SetDigitizerCursor(EViewCursor Cursor);
  // The keys of a running sequence reach it wherever the focus is in the window.
  void InstallDigitizingKeys();

  TCommandContext& FCtx;
  TViewCommands& FView;
  TNavigationCommands& FNavigation;
  TOpenPatient& FOpenPatient;
  std::unique_ptr<IDigitizerDevices> FDevices;

  int FDigitizerCursor = 1;
};
