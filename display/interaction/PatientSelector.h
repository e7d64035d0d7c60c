#pragma once
// The patient selector: what the user looks at and works on. It holds the patient, the current
// data set's analysis and pictures with those of the reference stages, the view and mode
// switches, the expected landmark, the picture placement and rescaling, and its two parts: the
// running digitizing sequence (Sequence) and the reference overlays and fixers (Overlay). It draws
// nothing and owns no window: the views turn clicks into world coordinates and call it, the main
// window reads its fields and sets its switches.
//
// Coordinates are in hundredths of a millimetre, the unit of the views' world coordinates; an
// analysis's landmarks are in its own frame. Angles are in degrees, counter-clockwise with y up.
// An Id written "photo.<id>" names a landmark of the analysis's photo point set.
//
// The selector never stores an infinite or NaN coordinate: a relocation, placement, rescaling or
// overlay that cannot be computed (coincident guide points, a zero resolution, an enlargement of
// -100, an overlay position that is not finite) leaves the landmarks as they were and says why in
// StatusText.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/interaction/DigitizingSequence.h"
#include "display/interaction/History.h"
#include "display/interaction/ReferenceOverlay.h"
#include "display/interaction/ViewState.h"
#include "display/interaction/ViewWorld.h"
#include "model/Picture.h"
#include "model/XMLForward.h"

class IDigitizerSounds;
class IDigitizerTimer;
class IStatisticsGroup;

enum class EState { SData, SStage, SSimulation, SDigitize };
enum class EAnalysisView { AVLateral, AVFrontal, AVUpperArch, AVLowerArch, AVArticulator };
enum class EImageView { IVNoImage, IVXray, IVPhoto, IVModel };
enum class ETracingView { TVNoTracing, TVTracing };
enum class ESelectView { SVAll, SVReference, SVCurrent };
enum class EModeView {
  MVNormal,
  MVInput,
  MVReference,
  MVMainReference,
  MVGridReference,
  MVFixer,
  MVToothFixer,
  MVReferenceFixer,
  MVMainReferenceFixer,
  MVGridReferenceFixer
};
enum class EFaceOrientation { FORight, FOLeft };

// Display names, used in status texts; an analysis view's name is also its element name in a
// data set and the suffix of its point-sequence Ids.
std::string StateName(EState Value);
std::string AnalysisViewName(EAnalysisView Value);
std::string ImageViewName(EImageView Value);
std::string SelectViewName(ESelectView Value);
std::string ModeViewName(EModeView Value);
// The view of one of the five analysis names (letter case counts); none for any other text.
std::optional<EAnalysisView> AnalysisViewFromName(std::string_view Name);

// The analysis's landmark Id ("photo.<id>" in its photo point set), added when missing; an
// existing one is taken even while it holds no position. Null without an analysis.
IXMLPoint GetOrAddPointOf(const IXMLPointData& Analysis, std::string_view Id);

class TPatientSelector {
public:
  // Raised after each digitised landmark (its point) and at the end of a sequence (null).
  using TOnInputEvent = std::function<void(TPatientSelector& Sender, const IXMLPoint& Point)>;
  // Raised when a fixer asked for by ArmFixer is due: the main window starts that fixer mode.
  using TOnFixerDue = std::function<void(TPatientSelector& Sender, const std::string& PointName, EModeView FixerType)>;

  explicit TPatientSelector(std::string Home);
  TPatientSelector(const TPatientSelector&) = delete;
  TPatientSelector& operator=(const TPatientSelector&) = delete;

  // --- state the main window reads and writes ----------------------------------------------------
  std::string Filename;
  std::string Home;
  THistory History;
  IXMLPatient Patient;
  IXMLRegimen Regimen;
  IXMLPicture CurrentPicture;
  IXMLPicture ReferencePicture;
  IXMLPicture BaseReferencePicture;
  IXMLPointData CurrentAnalysis;
  IXMLPointData ReferenceAnalysis;
  IXMLPointData BaseReferenceAnalysis;
  IXMLStage ReferenceStage;
  IXMLStage BaseReferenceStage;
  ETracingView TracingView = ETracingView::TVTracing;
  EAnalysisView AnalysisView = EAnalysisView::AVLateral;
  EImageView ImageView = EImageView::IVXray;
  ESelectView SelectView = ESelectView::SVCurrent;
  EModeView ModeView = EModeView::MVNormal;
  EState State = EState::SData;
  bool IsStatistics = false;
  bool IsOverlay = false;
  std::string RotationCenter;
  EFaceOrientation FaceOrientation = EFaceOrientation::FOLeft;
  bool NSLHorizontalCorrection = true;
  // The expected landmark, of the running sequence or of a fixer.
  IXMLPointSequenceGroup Group;
  IXMLPointSequencePoint Point;
  IXMLPointSequencePoint PointT1;
  IXMLPointSequencePoint PointT2;
  bool IsTooth = false;
  bool IsGridReference = false;
  bool EndOfSequence = false;
  bool StandardTooth = true;
  bool ShowReferenceTracing = true;
  TOnInputEvent OnInputEvent;
  IStatisticsGroup* Statistics = nullptr;  // not owned
  bool PreDigitizeShowFill = true;
  // Why the last relocation or rescaling changed nothing; empty when it went through.
  std::string StatusText;

  // The window's timer and sounds; null means none (no fixer is armed, nothing is heard).
  IDigitizerTimer* FixerTimer = nullptr;
  IDigitizerSounds* Sounds = nullptr;
  TOnFixerDue OnFixerDue;

  // The parts, on this selector's state: the running digitizing sequence, and the reference
  // overlays and fixers.
  TDigitizingSequence Sequence{*this};
  TReferenceOverlay Overlay{*this};

  // What the commands set of the views beside the patient; the views read it here.
  TViewState View;
  // Where the views look: changed by the commands and the views' gestures, drawn by the views.
  TViewWorlds World;

  // The patient's current stage; null without a patient or current stage.
  IXMLStage CurrentStage() const;
  // The landmark-definition picture of the landmark expected now: the running sequence's next
  // one ("rpd_" while a reference is laid over, else "pd_"), or the one a point fixer places;
  // empty when none is expected (no sequence, its end, any other fixer).
  std::string PointDefinitionImageFile() const;

  // --- input pictures ------------------------------------------------------------------------------
  // Recomputes the stages, analyses and pictures of the current data set and views. Every change
  // of the current data set, analysis or patient passes here: a fixer chosen on another analysis
  // ends (TReferenceOverlay::KeepFixerOnItsAnalysis).
  void DetermineInputPictures();
  // "photo." in the photo image view, else empty.
  std::string Prefix() const;
  // More than 3 points in the analysis's photo point set (for a "Photo" picture) or point set.
  bool IsDigitized(const IXMLPointData& Analysis, const IXMLPicture& Picture) const;
  // Whether an analysis of the current view may be added to the current stage.
  bool CanAddAnalysis() const;
  // Why CanAddAnalysis is false, and what comes first, as a greyed command's hint says it; empty
  // when it is true.
  std::string AddAnalysisRefusal() const;
  // Deletes every photo point of the analysis and cleans its "Photo" picture.
  void DeletePhoto(const IXMLPointData& Analysis);
  // Chooses the picture-placement and reference landmark Ids for the current views.
  void SetReferenceIds();
  const std::string& Re1Id() const { return FRe1Id; }
  const std::string& Re2Id() const { return FRe2Id; }
  const std::string& Re3Id() const { return FRe3Id; }
  const std::string& FirstRefId() const { return FFirstRefId; }
  const std::string& SecondRefId() const { return FSecondRefId; }
  const std::string& ThirdRefId() const { return FThirdRefId; }

  // The current analysis's landmark, added when missing; null without an analysis (or set).
  IXMLPoint GetOrAddPoint(std::string_view Id);
  // Removes one landmark of the current analysis (photo views: from its photo point set).
  void DeletePoint(std::string_view Id);
  // A click at (X, Y) in the fixer mode running for the landmark PointName: a landmark fixer
  // places it (with the view's prefix), relocating the analysis for one of the main reference;
  // the tooth fixer places the tooth's second landmark unless StandardTooth; the grid fixer
  // relocates the analysis onto the grid's old place. The tooth and grid fixers end there (mode
  // MVNormal). False in any other mode: nothing happened.
  bool PlaceFixer(std::string_view PointName, double X, double Y);

  // --- pictures ------------------------------------------------------------------------------------
  // Places a picture's placement landmarks; Offset in percent of the picture's size.
  void ResetReferencePoints(const IXMLPointData& Analysis, const IXMLPicture& Picture, TPoint Offset);
  void UpdateMainReferences(const IXMLStage& Stage, const IXMLPointData& Analysis);
  // Rescale the landmarks after a picture setting changed from OldValue; the picture holds the
  // new value. Kind is the picture's: a photo's (IVPhoto, also ChangePhotoEnlargement and
  // ChangePhotoResolutionX/Y) rescales the analysis's photo landmarks, an X-ray's or a model's its
  // landmarks, then carries the first stage's main reference to the later stages.
  void ChangeEnlargement(const IXMLStage& Stage, const IXMLPointData& Analysis, const IXMLPicture& Picture,
                         double OldValue, EImageView Kind);
  void ChangeResolutionX(const IXMLStage& Stage, const IXMLPointData& Analysis, const IXMLPicture& Picture,
                         double OldValue, EImageView Kind);
  void ChangeResolutionY(const IXMLStage& Stage, const IXMLPointData& Analysis, const IXMLPicture& Picture,
                         double OldValue, EImageView Kind);
  // One offset per visible data set with a lateral analysis (stages, then simulations).
  void CalculateArchOffsets(std::vector<double>& LowerOffsets, std::vector<double>& UpperOffsets) const;

private:
  void FindInputPictures();
  bool ScaleLandmarks(const IXMLPointData& Analysis, bool Photo, double ScaleX, double ScaleY, std::string_view What);
  void RescalePictureLandmarks(const IXMLStage& Stage, const IXMLPointData& Analysis, EImageView Kind, double ScaleX,
                               double ScaleY, std::string_view What);

  std::string FRe1Id, FRe2Id, FRe3Id, FFirstRefId, FSecondRefId, FThirdRefId;
};
