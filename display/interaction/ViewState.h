#pragma once
// What the commands set of the tracing views beside the patient: the switches the views draw
// with, the cursor, the landmark-definition picture, and what a command asks of the views' world
// (reset, turn, mirror, the centre on the next landmark). The selector holds the one copy; the
// views read it there as they read the patient, and the window applies the cursor and the
// requests once after the command.

#include <optional>
#include <string>

#include "model/Bitmap32.h"

// The cursor over the main view; the window maps it to its shape (the digitizer cursor chosen in
// the View menu, the measuring cursor).
enum class EViewCursor { VCArrow, VCSizeAll, VCDigitizer, VCMeasurement };

// What a command asked of the views' world, in the order it asked, kept as the end state the
// views would have reached: a reset drops a turn and a centring asked before it.
class TViewRequests {
public:
  // ResetWorld: the main view back to its default translation, unturned.
  void ResetMainWorld() {
    FResetMain = true;
    FRestoreMain = false;
    FMainRotation.reset();
    FCenter = false;
  }
  // The main view's world as it is now kept in the state's WorldAtStart (a sequence starts).
  void KeepMainWorld() { FKeepMain = true; }
  // The main view back to the world kept (a sequence stopped), as a reset drops what came before;
  // a reset where none was kept.
  void RestoreMainWorld() {
    ResetMainWorld();
    FResetMain = false;
    FRestoreMain = true;
  }
  void ResetJawWorld() { FResetJaw = true; }
  // The main view mirrored (-1) or not (1) on both axes.
  void SetMainSign(double Sign) { FMainSign = Sign; }
  // SetRotation: the main view's world turned to Degrees.
  void SetMainRotation(double Degrees) { FMainRotation = Degrees; }
  // CenterOnPrediction: the expected landmark's prediction in the middle of the main view.
  void CenterOnPrediction() { FCenter = true; }
  // ClearGuideReferences: the guides that follow the pointer go.
  void ClearGuides() { FClearGuides = true; }

  bool ResetMain() const { return FResetMain; }
  bool KeepMain() const { return FKeepMain; }
  bool RestoreMain() const { return FRestoreMain; }
  bool ResetJaw() const { return FResetJaw; }
  const std::optional<double>& MainSign() const { return FMainSign; }
  const std::optional<double>& MainRotation() const { return FMainRotation; }
  bool Center() const { return FCenter; }
  bool Guides() const { return FClearGuides; }
  bool Empty() const {
    return !FResetMain && !FResetJaw && !FKeepMain && !FRestoreMain && !FMainSign && !FMainRotation && !FCenter &&
           !FClearGuides;
  }

private:
  bool FResetMain = false, FResetJaw = false, FKeepMain = false, FRestoreMain = false, FCenter = false,
       FClearGuides = false;
  std::optional<double> FMainSign, FMainRotation;
};

// The main view's zoom and world transform (world units, degrees).
struct TMainWorld {
  double ZoomRatio = 1, TranslationX = 0, TranslationY = 0, Rotation = 0;
};

struct TViewState {
  // Auto Focus Landmark: a landmark entered centres the main view on the next one's prediction.
  bool AutoFocusLandmark = true;
  // The simulated photo of the current simulation is drawn (photo view, lateral).
  bool ViewSimulationImage = false;
  // The opacity (out of 256) of the current picture over the reference picture: 50 to 200.
  int MasterAlpha = 128;
  // The landmark-definition picture's file; empty for none. The window sets it from the
  // selector's PointDefinitionImageFile.
  std::string PointDefinitionImage;
  // White without pictures, grey behind them.
  TColor32 BackgroundColor = 0xFFFFFFFF;
  // The zoom ratio both views return to (a zoom box's second click, the default of the settings).
  double DefaultZoom = 1.0;
  EViewCursor Cursor = EViewCursor::VCArrow;
  // Where the main view looked when the running sequence started: a stop looks there again.
  std::optional<TMainWorld> WorldAtStart;
  // Taken by the window after each command.
  TViewRequests Requests;
};
