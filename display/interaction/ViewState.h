#pragma once
// What the commands set of the tracing views beside the patient: the switches the views draw
// with, the cursor, the landmark-definition picture, the guides dropped. The selector holds the
// one copy; the views read it there as they read the patient, and the window applies the cursor
// and the picture once after the command. Where the views look is beside it (ViewWorld.h).

#include <string>

#include "model/Bitmap32.h"

// The cursor over the main view; the window maps it to its shape (the digitizer cursor chosen in
// the View menu, the measuring cursor).
enum class EViewCursor { VCArrow, VCSizeAll, VCDigitizer, VCMeasurement };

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
  // Counts the commands that ended what the guides under the pointer follow (a sequence, a fixer):
  // a view that has not seen the count hides its guides.
  unsigned GuidesDropped = 0;
  void DropGuides() { ++GuidesDropped; }
};
