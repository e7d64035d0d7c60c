#pragma once
// The reference overlays, relocations and fixers of a patient selector. An overlay lays the
// current tracing over the reference stage's: the main view moves it (the overlay translation and
// rotation) and Accept takes the position over into the landmarks. A fixer places again a landmark
// of a stage that is not being digitised; those of the main and grid references relocate the whole
// analysis after. It works on its selector's analyses and expected group; it draws nothing. It
// holds the overlay position, which the main view's gestures move and both views draw by, and the
// jaw overlay that follows it.
//
// Coordinates are world coordinates, hundredths of a millimetre; angles in degrees,
// counter-clockwise. An overlay position (TranslationX, TranslationY, Rotation) maps a point of the
// current tracing by the translation, then the rotation about the origin.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/drawing/TracingGeometry.h"
#include "model/XMLForward.h"

class TPatientSelector;
enum class EModeView;

// A coordinate the documents can hold: finite and within the 32-bit range.
bool StorableCoordinate(double V);

// The overlay transform that lays the current tracing over the others: a point of the current
// tracing is translated, then rotated about the origin.
struct TOverlayTransform {
  double TranslationX = 0, TranslationY = 0, Rotation = 0;
  bool operator==(const TOverlayTransform&) const = default;
};

// The jaw of the current stage that the jaw view moves with the overlay while a mandibular
// ("ma1", "ma2") or maxillary ("mx1", "mx2") reference line is fixed.
enum class EJawOverlay { JONone, JOLower, JOUpper };

// What StartFixerMode began, for the window to show: nothing (the stage rules refuse it), a
// landmark placed like an ordinary one, a tooth or grid fixer, or an overlay to lay.
enum class EFixerStart { FSNone, FSPoint, FSLandmarks, FSOverlay };

class TReferenceOverlay {
public:
  explicit TReferenceOverlay(TPatientSelector& Selector) : PS(Selector) {}
  TReferenceOverlay(const TReferenceOverlay&) = delete;
  TReferenceOverlay& operator=(const TReferenceOverlay&) = delete;

  // A landmark moved by an overlay position or its inverse; a null landmark, one without a
  // position, or a position the document cannot hold leaves it as it was.
  static void Transform(const IXMLPoint& Point, double TranslationX, double TranslationY, double Rotation);
  static void TransformInv(const IXMLPoint& Point, double TranslationX, double TranslationY, double Rotation);
  static void Transform2(double& ResX, double& ResY, double X, double Y, double TranslationX, double TranslationY,
                         double Rotation);
  static void TransformInv2(double& ResX, double& ResY, double X, double Y, double TranslationX,
                            double TranslationY, double Rotation);
  // Where the overlay turns: the reference analysis's landmark of the selector's RotationCenter;
  // none without one (the overlay turns about the origin).
  std::optional<TPoint2> RotationCentre() const;
  // The overlay position (the main view's current translation and rotation): moved by its overlay
  // gestures, drawn by both views, taken over by Accept Reference.
  TOverlayTransform Position;
  // The jaw overlay laid, and the overlay position when it began (the jaw view's base transform).
  EJawOverlay JawOverlay = EJawOverlay::JONone;
  TOverlayTransform JawBase;
  // StartJawOverlay: the jaw follows the overlay from its position now. EndJawOverlay: none, and
  // its base back at 0.
  void StartJawOverlay(EJawOverlay Jaw);
  void EndJawOverlay();
  // Where the following jaw is drawn: GetCurrentReferenceRelok of the base and the position.
  TOverlayTransform JawTransform() const;
  // No overlay position and no jaw overlay: an overlay ended without being accepted.
  void ResetPosition();

  // Takes over the overlay position (the main view's translation and rotation) by the mode.
  void AcceptReference(double TranslationX, double TranslationY, double Rotation);
  // Accept Reference with the overlay position: a fixer's jaw overlay ends, and the position goes
  // back to 0 unless the group keeps its location ("KeepLocation" "true").
  void AcceptReference();
  // AlignReferenceOverlay: the position that lays the current analysis's group of PointName on the
  // reference analysis's (the angle from line Cf->Cl to line Rf->Rl, then Rf turned back less Cf);
  // unchanged unless both analyses hold both landmarks.
  void AlignReferenceOverlay(std::string_view PointName);
  // The fixer FixerType (as FixerTypeOf gives it) for the landmark PointName begun on the current
  // stage by the stage rules: a main-reference or reference fixer lays an overlay on a later
  // stage or a photo (the reference fixer aligned, its jaw following in the X-ray view), is fixed
  // like an ordinary landmark on the X-ray of a patient's only stage, and does not start on the
  // X-ray of stage 1 of several.
  EFixerStart StartFixerMode(std::string_view PointName, EModeView FixerType);
  // The pending fixer: the landmark chosen in the data-set editor and its fixer mode.
  std::string FixerPointName;
  EModeView FixerType{};
  // A click at world (X, Y) in a fixer mode (the main view's OnFixer): PlaceFixer for the pending
  // fixer's landmark, then OnFixerPlaced with the mode it ran in. False: no fixer ran.
  bool ClickFixer(double X, double Y);
  std::function<void(EModeView Mode)> OnFixerPlaced;
  void GetCurrentReferenceRelok(double& NewTranslationX, double& NewTranslationY, double& NewRotation,
                                double BaseTranslationX, double BaseTranslationY, double BaseRotation,
                                double TranslationX, double TranslationY, double Rotation) const;
  // The rigid motion taking line A1->A2 onto B1->B2 applied to the listed landmarks of the
  // current analysis, all or nothing; false (and the selector's StatusText) when it cannot be
  // computed.
  bool RelocateLandmarks(const std::vector<IXMLPoint>& Points, double A1x, double A1y, double A2x, double A2y,
                         double B1x, double B1y, double B2x, double B2y, std::string_view What);
  // Relocate the whole analysis after its main or grid reference was moved.
  void RelokMainReference(const IXMLPointSequenceGroup& G);
  void RelokGridReference(const IXMLPointSequenceGroup& G);

  void StartToothFixer(std::string_view PointName);
  void StartGridReferenceFixer(std::string_view PointName);
  void StartReferenceFixer(std::string_view PointName);
  void StartMainReferenceFixer(std::string_view PointName);
  // Gives the fixer's two landmarks their positions at its start back, in the analysis it began
  // on, whichever is current now.
  void RestoreFixerPoints();
  // Ends an armed or running fixer: the timer stops; the tooth and grid fixers' landmarks go back
  // (RestoreFixerPoints); a reference fixer's overlay and its jaw overlay are dropped; mode
  // MVNormal. OnFixerLeft tells the window the mode that ran and whether a jaw overlay followed it.
  void LeaveFixer();
  std::function<void(EModeView Mode, bool JawOverlay)> OnFixerLeft;
  // A fixer belongs to the analysis it was chosen on: once another is current (another data set,
  // analysis or patient) it is left, before it can place anything there.
  void KeepFixerOnItsAnalysis();
  // Whether a fixer is armed or running.
  bool HasFixer() const { return FHasFixer; }
  // The fixer mode a landmark's sequence group calls for; MVNormal for a landmark of no group.
  EModeView FixerTypeOf(std::string_view PointName) const;
  // Leaves any pending fixer (mode MVNormal) and, for a landmark of a group, starts the 300 ms
  // fixer timer after which the selector's OnFixerDue asks the main window to start that fixer.
  void ArmFixer(std::string_view PointName);
  // The same with the fixer chosen by the caller; MVNormal only leaves the pending one.
  void ArmFixer(std::string_view PointName, EModeView Type);
  void DisarmFixer();

private:
  void StartFixer(std::string_view PointName, EModeView Mode, bool Overlay);
  void StoreFixerPoints();
  std::vector<IXMLPoint> PointSetPoints(bool Photo) const;
  IXMLPoint ReferencePointFor(std::string_view Id) const;
  void RelokListedPoints(double T1, double T2, double R);
  void CopyReferenceLandmarks();
  void PredictMaxillaryReference();
  void DeleteListedReferences();

  TPatientSelector& PS;
  // The analysis the fixer was chosen on; not kept alive by the fixer.
  std::weak_ptr<TXMLPointData> FFixerAnalysis;
  bool FHasFixer = false;
  double FixerT1X = 0, FixerT1Y = 0, FixerT2X = 0, FixerT2Y = 0;
};
