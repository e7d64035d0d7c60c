#pragma once
// Where each tracing view looks: its zoom, pan, turn and axis signs, and the size the view last
// reported. The selector holds the one copy of each view's world; the commands and the view's
// gestures change it alike, and the view draws with what it reads there. Only the size is the
// view's: it reports it, and a world that needs it (a picture shown whole, a zoom box) reads it.
//
// World coordinates are hundredths of a millimetre; angles are degrees, counter-clockwise.

#include <optional>
#include <vector>

#include "display/drawing/TracingGeometry.h"
#include "display/interaction/ViewTransform.h"
#include "model/XMLForward.h"

class TPatientSelector;

struct TViewWorld {
  // As the view last reported them, in window pixels.
  int Width = 300, Height = 300;
  double ZoomRatio = 1;
  double TranslationX = 0, TranslationY = 0;
  double Rotation = 0;
  // The main view's articulator view draws both axes negated.
  double SignX = 1, SignY = 1;

  // The view's geometry with this world; Mirrored: the face looks right, world x is drawn negated.
  TViewGeometry Geometry(bool Mirrored) const;
  // Unturned, looking at Default; the zoom and the signs stay.
  void Reset(TPoint2 Default);
  void ZoomIn() { ZoomRatio /= 1.25; }
  void ZoomOut() { ZoomRatio *= 1.25; }
  // World point (X, Y) drawn in the middle of an unturned, unmirrored view.
  void CenterAt(double X, double Y) {
    TranslationX = -X;
    TranslationY = -Y;
  }
  bool operator==(const TViewWorld&) const = default;
};

// The main view's zoom and pan and turn, kept while a sequence runs.
struct TMainWorld {
  double ZoomRatio = 1, TranslationX = 0, TranslationY = 0, Rotation = 0;
  bool operator==(const TMainWorld&) const = default;
};

// The worlds of the main view and the jaw view, and what the commands keep of the main view's.
struct TViewWorlds {
  TViewWorld Main, Jaw;
  // Where the main view looked when the running sequence started: a stop looks there again.
  std::optional<TMainWorld> MainAtStart;
  // A command asked for the main view on the expected landmark's prediction: done once the
  // command is over, on the prediction and the turn it leaves (SettleMainWorld).
  bool CenterDue = false;
};

// Where the main view looks when reset, by the analysis view and the face orientation; (-1000,
// 4000) without a selector.
TPoint2 MainViewDefaultTranslation(const TPatientSelector* PS);
// The main view's geometry as PS's world and face orientation make it.
TViewGeometry MainViewGeometry(const TPatientSelector& PS);

// The main view back to its default translation, unturned; a centring asked before it is dropped.
void ResetMainWorld(TPatientSelector& PS);
void ResetJawWorld(TPatientSelector& PS);
// A sequence starts: the main view's world is kept. It stops: the main view looks there again
// (reset where nothing was kept), and what was kept is forgotten.
void KeepMainWorld(TPatientSelector& PS);
void RestoreMainWorld(TPatientSelector& PS);
// The main view turned to Degrees.
void SetMainRotation(TPatientSelector& PS, double Degrees);
// The main view mirrored (-1) or not (1) on both axes.
void SetMainSign(TPatientSelector& PS, double Sign);
// Auto Focus Landmark: the expected landmark's prediction in the middle of the main view as it is
// drawn (turned, mirrored), at once; false without a prediction (nothing moved).
bool CenterOnPrediction(TPatientSelector& PS);
// The same once the command asking for it is over (TViewWorlds::CenterDue).
void CenterOnPredictionAfterCommand(TPatientSelector& PS);
// The command is over: a centring it asked for is done. True when the main world moved.
bool SettleMainWorld(TPatientSelector& PS);

// The world corners of a picture as the main view draws it (placed by Stage's analysis, under the
// overlay transform when Overlaid); empty without its placement landmarks.
std::vector<TPoint2> PictureCorners(const TPatientSelector& PS, const IXMLStage& Stage, const IXMLPicture& Picture,
                                    bool Overlaid);
// Center Picture: the picture shown (the current one, else the reference one) in the middle of
// the main view, whole: zoomed out when it is larger than the view, the zoom kept when it fits.
// The world origin in the middle when no picture is shown.
void CenterPicture(TPatientSelector& PS);
// A picture's first showing: Center Picture where some of it lies outside the main view (or
// without its placement); a picture already whole in the view leaves it. True when the view moved.
bool ShowPictureWhole(TPatientSelector& PS);
