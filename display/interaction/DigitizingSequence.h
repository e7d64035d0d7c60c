#pragma once
// The digitizing sequence of a patient selector: the regimen's point sequence of the current
// views walked group by group, the expected landmark, clicks, skipping, taking back, predictions,
// the completion of the main and grid references, and the previews of a tooth and a grid under the
// pointer. It works on its selector's patient, analyses and expected landmark (Group, Point,
// PointT1, PointT2); it draws nothing.
//
// Coordinates are world coordinates, hundredths of a millimetre. An Id written "photo.<id>" names
// a landmark of the analysis's photo point set.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "display/drawing/ReferenceLine.h"
#include "display/drawing/TracingGeometry.h"
#include "display/interaction/PointSetState.h"
#include "model/XMLForward.h"

class TDrawingSettings;
class TPatientSelector;

// The guides the pointer shows while a landmark is placed: a line through the pointer and its
// reference guide landmark, 10 mm longer at both ends, and its guide landmark.
struct TLandmarkGuides {
  std::optional<std::pair<TPoint2, TPoint2>> Line;
  std::optional<TPoint2> Point;
};

// The rigid motion by which a completed main or grid reference carried the picture and its
// landmarks into the analysis's frame: line A1 -> A2 laid onto line B1 -> B2 (RelokPoint).
struct TRelocation {
  double A1x = 0, A1y = 0, A2x = 0, A2y = 0, B1x = 0, B1y = 0, B2x = 0, B2y = 0;
  TPoint2 Apply(TPoint2 P) const;
};

// What a tooth or grid preview under the pointer did: nothing (none is placed), or its landmarks
// moved, and whether its guide was drawn anew.
enum class EPreview { PNone, PMoved, PGuided };

class TDigitizingSequence {
public:
  explicit TDigitizingSequence(TPatientSelector& Selector) : PS(Selector) {}
  TDigitizingSequence(const TDigitizingSequence&) = delete;
  TDigitizingSequence& operator=(const TDigitizingSequence&) = delete;

  // Starts a sequence on the current analysis. The reference stage DetermineInputPictures chose
  // last stays the reference while the state is SDigitize, and the sequence's point set (the
  // photo points in the photo view) is remembered as it is, for DeleteSequencePoints.
  void StartInputSequence(const IXMLRegimen& ARegimen);
  // The reference stage the running sequence started with; null before any start.
  const IXMLStage& ReferenceStage() const { return FReferenceStage; }
  // Whether the running sequence may begin by laying the reference tracing over the picture: its
  // group is a main reference whose first landmark the reference analysis holds (in the photo
  // view the X-ray landmark of that name), and in the other views the reference is another stage.
  bool CanOverlayMainReference() const;
  // Puts the sequence's point set back as it was at the start: the landmarks it placed go, those
  // it moved or removed return. True when anything changed.
  bool DeleteSequencePoints();
  // How many times DeleteSequencePoints changed the point set since the selector was made.
  int Deletions() const { return FDeletions; }
  // Every way out of the running sequence ends here (its last landmark, Stop, the stop a command
  // that lets go of the patient forces): the stage state without a mode or an overlay (its
  // position and the jaw overlay gone), the pictures chosen again, and the tooth fill of Settings
  // as the start found it.
  void End(TDrawingSettings& Settings);
  // The sequence's point set as it is now (empty before any start).
  TPointSetState SequencePointsNow() const;
  void DetermineNextPoint();
  // The next group after G whose condition holds; null at the end. A condition naming no group
  // of the sequence does not hold.
  IXMLPointSequenceGroup NextGroup(const IXMLPointSequenceGroup& G) const;
  // The "Attr" skip rules; false for null.
  bool ShouldSkipGroup(const IXMLPointSequenceGroup& G) const;
  // Stores a click (world coordinates) for the expected landmark and moves on.
  void InsertPoint(double X, double Y);
  // The relocation the last InsertPoint made (the last landmark of a main or grid reference);
  // none after any other click.
  const std::optional<TRelocation>& LastRelocation() const { return FLastRelocation; }
  // The patient's lateral rotation back at what the running sequence found; true when it changed.
  bool RestoreLateralRotation();
  // The expected landmark completes a main reference whose first landmark is clicked: the frame
  // is laid by two clicks aimed on the picture as shown, so nothing may move the view between them.
  bool LayingFrame() const;
  bool CanSkip() const;
  void Skip();
  bool CanDelete() const;
  void Delete();
  // The predicted position of the expected landmark; false when there is none (no or a
  // malformed "Prediction", or its landmark not digitised).
  bool HasPrediction(double& X, double& Y) const;
  std::string PointInfoString() const;
  // During the main-reference overlay of a lateral X-ray, what to do for a film facing right
  // (or mirrored unlike the reference stage's); empty otherwise. PointInfoString names it before the hint.
  std::string OverlayFacing() const;
  std::string GroupString(const IXMLPointSequenceGroup& Gr) const;
  // Search the regimen's sequence of the current views (not the running one) for a landmark Id.
  IXMLPointSequencePoint GetPointSequencePoint(std::string_view Point) const;
  IXMLPointSequenceGroup GetPointSequenceGroup(std::string_view Point) const;
  bool IsFromNormalGroup(std::string_view Point) const;
  bool IsFromMainReference(std::string_view Point) const;
  bool IsFromReference(std::string_view Point) const;
  bool IsFromGridReference(std::string_view Point) const;
  bool IsFromTooth(std::string_view Point) const;
  bool IsLastInGroup(std::string_view Point) const;
  // Makes the landmark of that Id the expected one (groups the skip rules reject are passed over).
  void SetPoint(std::string_view Id);
  void SetTooth(std::string_view Id);
  void SetGrid(std::string_view Id);
  // "finish" at the end of the sequence, else "whoosh" when the landmark may be skipped, else "ding".
  std::string DigitizerSound() const;
  void PlayDigitizerSound();

  // The guides of the expected landmark with the pointer at (X, Y); none without one.
  TLandmarkGuides LandmarkGuides(double X, double Y) const;
  // The tooth being placed follows the pointer at (X, Y) on its own two landmarks: at its first
  // landmark the whole tooth at the pointer in its standard direction, then its axis turned towards
  // the pointer, Shift moving the first landmark along by the pointer's step from Last. Drawn out 1
  // mm or more the axis is the guide Line (hatched at quarter lengths unless StandardTooth; its
  // colour is the view's), PGuided. The standard tooth of the group's "Style" in Structures gives
  // the length.
  EPreview PreviewTooth(double X, double Y, bool Shift, TPoint2 Last, const IXMLPredefinedStructures& Structures,
                        TReferenceLine& Line);
  // The grid being placed follows the pointer: its second landmark at (X, Y), or with Shift both
  // moved by the pointer's step from Last. A Grid not shown yet is shown, from the origin to the
  // pointer. Its line goes into Grid (the colour is the view's): PGuided, or PNone.
  EPreview PreviewGrid(double X, double Y, bool Shift, TPoint2 Last, TReferenceGrid& Grid);

private:
  bool ShouldSkipByAttr(const IXMLPointSequenceGroup& G) const;
  void AutoPlaceReferencePoint();
  // A click of the tooth being placed: its tip, then its direction (the apex itself unless
  // StandardTooth). False, with the reason in StatusText, for a direction click on the tip (under
  // 1 mm from it): the tooth stays expected.
  bool PlaceToothClick(double X, double Y);
  // Ends a "Reference" overlay once Skip or Delete reach a landmark of another group.
  void EndOverlayOutsideReference();
  IXMLPoints SequencePointSet() const;

  TPatientSelector& PS;
  int FDeletions = 0;
  IXMLPointSequence FPointSequence;
  IXMLStage FReferenceStage;
  TPointSetState FStart;
  std::optional<TRelocation> FLastRelocation;
  // The main data's "LateralRotation" text at the start; none without that element.
  std::optional<std::string> FStartRotation;
};
