#include "display/interaction/PatientSelector.h"

#include <array>
#include <cmath>
#include <utility>

#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

constexpr std::array<const char*, 4> kStateNames = {"Data", "Stage", "Simulation", "Digitize"};
// The views are the analyses, in their document order.
static_assert(AnalysisNames.size() == static_cast<std::size_t>(EAnalysisView::AVArticulator) + 1);
constexpr std::array<const char*, 4> kImageViewNames = {"NoImage", "Xray", "Photo", "Model"};
constexpr std::array<const char*, 3> kSelectViewNames = {"All", "Reference", "Current"};
constexpr std::array<const char*, 10> kModeViewNames = {
    "Normal", "Input", "Reference", "MainReference", "GridReference", "Fixer", "ToothFixer", "ReferenceFixer",
    "MainReferenceFixer", "GridReferenceFixer"};

IXMLPicture XrayOf(const IXMLPointData& analysis) { return analysis ? analysis->Xray() : nullptr; }
IXMLPicture PhotoOf(const IXMLPointData& analysis) { return analysis ? analysis->Photo() : nullptr; }
IXMLPicture ModelOf(const IXMLPointData& analysis) { return analysis ? analysis->Model() : nullptr; }

}  // namespace

std::string StateName(EState Value) { return kStateNames[static_cast<std::size_t>(Value)]; }
std::string AnalysisViewName(EAnalysisView Value) { return AnalysisNames[static_cast<std::size_t>(Value)]; }
std::string ImageViewName(EImageView Value) { return kImageViewNames[static_cast<std::size_t>(Value)]; }
std::string SelectViewName(ESelectView Value) { return kSelectViewNames[static_cast<std::size_t>(Value)]; }
std::string ModeViewName(EModeView Value) { return kModeViewNames[static_cast<std::size_t>(Value)]; }

std::optional<EAnalysisView> AnalysisViewFromName(std::string_view Name) {
  for (std::size_t i = 0; i < AnalysisNames.size(); ++i)
    if (Name == AnalysisNames[i]) return static_cast<EAnalysisView>(i);
  return std::nullopt;
}

TPatientSelector::TPatientSelector(std::string AHome) : Home(std::move(AHome)) { ResetMainWorld(*this); }

IXMLStage TPatientSelector::CurrentStage() const {
  if (!Patient) return nullptr;
  IXMLStages stages = Patient->Stages();
  return stages ? stages->Current() : nullptr;
}

std::string TPatientSelector::PointDefinitionImageFile() const {
  const bool sequence = State == EState::SDigitize && !EndOfSequence && ModeView != EModeView::MVNormal;
  if (!Point || !(sequence || ModeView == EModeView::MVFixer)) return {};
  return Home + "System/PointDefinitions/" + (IsOverlay ? "rpd_" : "pd_") + Point->GetIdentifier() + ".jpg";
}

std::string TPatientSelector::Prefix() const { return ImageView == EImageView::IVPhoto ? "photo." : ""; }

void TPatientSelector::DetermineInputPictures() {
  FindInputPictures();
  Overlay.KeepFixerOnItsAnalysis();
}

void TPatientSelector::FindInputPictures() {
  ReferenceStage = BaseReferenceStage = nullptr;
  CurrentAnalysis = ReferenceAnalysis = BaseReferenceAnalysis = nullptr;
  CurrentPicture = ReferencePicture = BaseReferencePicture = nullptr;
  if (!Patient) return;
  const std::string name = AnalysisViewName(AnalysisView);
  IXMLStages stages = Patient->Stages();

  // The lowest-numbered stage with the analysis is the base reference.
  for (int no = 9; no >= 1; --no)
    if (IXMLStage stage = Patient->GetStageByNo(no))
      if (IXMLPointData analysis = stage->GetAnalysis(name)) {
        BaseReferenceStage = stage;
        BaseReferenceAnalysis = analysis;
      }
  const bool arch = AnalysisView == EAnalysisView::AVUpperArch || AnalysisView == EAnalysisView::AVLowerArch;
  const bool xrayView = AnalysisView == EAnalysisView::AVLateral || AnalysisView == EAnalysisView::AVFrontal;

  if (IXMLStage current = CurrentStage()) {
    CurrentAnalysis = current->GetAnalysis(name);
    // The last earlier visible stage with the analysis; the stage itself when none is. A running
    // sequence keeps the one it started with, also once that stage is hidden after an overlay,
    // so its later reference groups are laid over from the same tracing.
    const IXMLStage& started = Sequence.ReferenceStage();
    const bool kept = State == EState::SDigitize && started;
    for (IXMLStage stage = stages->GetFirst(); stage && stage != current; stage = stages->GetNext(stage))
      if ((kept ? stage == started : stage->Visible()) && stage->GetAnalysis(name))
        ReferenceStage = stage;
    if (!ReferenceStage) ReferenceStage = current;
    ReferenceAnalysis = ReferenceStage->GetAnalysis(name);
    if (xrayView) {
      if (ImageView == EImageView::IVXray) {
        CurrentPicture = XrayOf(CurrentAnalysis);
        ReferencePicture = XrayOf(ReferenceAnalysis);
      } else {
        CurrentPicture = PhotoOf(CurrentAnalysis);
        // A photo is laid over its own stage's X-ray once that X-ray is placed.
        if (XrayOf(CurrentAnalysis) && CurrentAnalysis->IsValid2D("re1"))
          ReferencePicture = XrayOf(CurrentAnalysis);
        else
          ReferencePicture = XrayOf(ReferenceAnalysis);
      }
      BaseReferencePicture = XrayOf(BaseReferenceAnalysis);
    } else if (arch) {
      CurrentPicture = ModelOf(CurrentAnalysis);
      ReferencePicture = ModelOf(ReferenceAnalysis);
      BaseReferencePicture = ModelOf(BaseReferenceAnalysis);
    }
    return;
  }

  IXMLSimulations simulations = Patient->Simulations();
  if (!simulations || !simulations->Current()) return;
  if (xrayView) BaseReferencePicture = XrayOf(BaseReferenceAnalysis);
  if (arch) BaseReferencePicture = ModelOf(BaseReferenceAnalysis);
  // The first stage in order that has the analysis, whatever its visibility.
  if (stages)
    for (IXMLStage stage = stages->GetLast(); stage; stage = stages->GetPrevious(stage))
      if (IXMLPointData analysis = stage->GetAnalysis(name)) {
        ReferenceStage = stage;
        ReferenceAnalysis = analysis;
        ReferencePicture = xrayView ? XrayOf(analysis) : arch ? ModelOf(analysis) : nullptr;
      }
}

bool TPatientSelector::IsDigitized(const IXMLPointData& Analysis, const IXMLPicture& Picture) const {
  if (!Analysis || !Picture) return false;
  IXMLPoints points = Picture->IsPhoto() ? Analysis->PhotoPoints() : Analysis->Points();
  return points && points->Count() > 3;
}

bool TPatientSelector::CanAddAnalysis() const {
  IXMLStage current = CurrentStage();
  if (!current) return false;
  const std::string name = AnalysisViewName(AnalysisView);
  if (current->GetAnalysis(name)) return false;
  switch (AnalysisView) {
    case EAnalysisView::AVLateral:
      return true;
    case EAnalysisView::AVFrontal:
    case EAnalysisView::AVUpperArch:
    case EAnalysisView::AVLowerArch:
      return Patient->HasValidAnalysisData(current->Lateral());
    case EAnalysisView::AVArticulator: {
      IXMLStages stages = Patient->Stages();
      for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
        if (stage->Articulator()) return stage->No() <= current->No();  // single digits: text order
      return true;
    }
  }
  return false;
}

std::string TPatientSelector::AddAnalysisRefusal() const {
  if (CanAddAnalysis()) return {};
  IXMLStage current = CurrentStage();
  if (!current) return "choose a stage first";
  const std::string name = AnalysisViewName(AnalysisView);
  if (current->GetAnalysis(name)) return "the stage has its " + name + " analysis already";
  if (AnalysisView == EAnalysisView::AVArticulator) {
    IXMLStages stages = Patient->Stages();
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
      if (stage->Articulator())
        return "the first articulator analysis is stage " + stage->No() + "'s: an earlier stage takes none";
    return {};
  }
  // The analysis is placed in the frame the lateral X-ray gives the stage.
  if (!current->Lateral())
    return "the stage's Lateral analysis comes first: View > Lateral, Stage > Add Analysis, then its X-ray in "
           "the Xray row";
  return "the stage's Lateral X-ray comes first: choose it in the Lateral analysis's Xray row";
}

void TPatientSelector::DeletePhoto(const IXMLPointData& Analysis) {
  if (!Analysis) return;
  if (IXMLPoints points = Analysis->PhotoPoints()) {
    points->DeleteAllPoints();
    points->Rehash();
  }
  if (IXMLPicture photo = Analysis->Photo()) photo->Clean();
}

void TPatientSelector::SetReferenceIds() {
  const bool xray = ImageView == EImageView::IVXray;
  switch (AnalysisView) {
    case EAnalysisView::AVLateral:
      if (xray) {
        FRe1Id = "re1", FRe2Id = "re2", FRe3Id = "re3";
        FFirstRefId = "cbr1", FSecondRefId = "sa", FThirdRefId = "n";
      } else {
        // The photo's own main reference starts with "photo.cbr1"; keeping an earlier view's
        // Id here would relocate the X-ray's landmark from a photo click.
        FRe1Id = "photo.re1", FRe2Id = "photo.re2", FRe3Id = "photo.re3";
        FFirstRefId = "photo.cbr1", FSecondRefId = "photo.sa", FThirdRefId = "photo.ft";
      }
      break;
    case EAnalysisView::AVFrontal:
      // The third placement landmark carries the same prefix as the other two in both views.
      if (xray) {
        FRe1Id = "re1", FRe2Id = "re2", FRe3Id = "re3";
        FFirstRefId = "ref1", FSecondRefId = "ref2";
      } else {
        FRe1Id = "photo.re1", FRe2Id = "photo.re2", FRe3Id = "photo.re3";
        FFirstRefId = "photo.ref1", FSecondRefId = "photo.ref2";
      }
      FThirdRefId.clear();
      break;
    default:
      FRe1Id = "re1", FRe2Id = "re2", FRe3Id = "re3";
      FFirstRefId = "ref1", FSecondRefId = "ref2";
      FThirdRefId.clear();
  }
}

IXMLPoint GetOrAddPointOf(const IXMLPointData& Analysis, std::string_view Id) {
  if (!Analysis || Id.empty()) return nullptr;
  constexpr std::string_view photo = "photo.";
  const bool isPhoto = Id.substr(0, photo.size()) == photo;
  IXMLPoints set = isPhoto ? Analysis->PhotoPoints() : Analysis->Points();
  // An existing digitised landmark is taken even while it holds no position, so no second
  // element of the same Id is made.
  if (set)
    if (IXMLPoint existing = set->GetPoint(isPhoto ? Id.substr(photo.size()) : Id)) return existing;
  return Analysis->AddPoint(Id);
}

IXMLPoint TPatientSelector::GetOrAddPoint(std::string_view Id) { return GetOrAddPointOf(CurrentAnalysis, Id); }

void TPatientSelector::DeletePoint(std::string_view Id) {
  if (!CurrentAnalysis) return;
  if (ImageView == EImageView::IVPhoto || ImageView == EImageView::IVNoImage) {
    const std::size_t dot = Id.find('.');
    if (IXMLPoints photo = CurrentAnalysis->PhotoPoints())
      photo->DeletePoint(dot == std::string_view::npos ? Id : Id.substr(dot + 1));
  } else if (IXMLPoints points = CurrentAnalysis->Points()) {
    points->DeletePoint(Id);
  }
}

bool TPatientSelector::PlaceFixer(std::string_view PointName, double X, double Y) {
  if (IsStatistics) return false;
  switch (ModeView) {
    case EModeView::MVFixer: {
      // The editor's rows name a photo landmark without its prefix.
      std::string id(PointName);
      const std::string prefix = Prefix();
      if (!prefix.empty() && id.rfind(prefix, 0) != 0) id = prefix + id;
      if (Sequence.IsFromNormalGroup(id) || Sequence.IsFromReference(id)) {
        if (IXMLPoint point = GetOrAddPoint(id)) point->SetXY(X, Y);
      } else if (Sequence.IsFromMainReference(id)) {
        if (IXMLPoint point = GetOrAddPoint(id)) point->SetXY(X, Y);
        Overlay.RelokMainReference(Sequence.GetPointSequenceGroup(id));
      }
      return true;
    }
    case EModeView::MVToothFixer:
      if (!StandardTooth && PointT2)
        if (IXMLPoint point = GetOrAddPoint(Prefix() + PointT2->GetIdentifier())) point->SetXY(X, Y);
      ModeView = EModeView::MVNormal;
      return true;
    case EModeView::MVGridReferenceFixer:
      Overlay.RelokGridReference(Sequence.GetPointSequenceGroup(PointName));
      ModeView = EModeView::MVNormal;
      return true;
    default:
      return false;
  }
}

// --- pictures ----------------------------------------------------------------------------------------

void TPatientSelector::ResetReferencePoints(const IXMLPointData& Analysis, const IXMLPicture& Picture,
                                            TPoint Offset) {
  if (!Analysis || !Picture) return;
  StatusText.clear();
  const std::string prefix = Picture->IsPhoto() ? "photo." : "";
  const TPoint size = Picture->GetDimension();
  const double resolution = Picture->GetResolutionX();
  const double enlargement = Picture->GetEnlargement();
  if (size.X <= 0 || size.Y <= 0) {
    StatusText = "The picture was not placed: it is not loaded.";
    return;
  }
  if (!(resolution > 0) || !(enlargement > -100)) {
    StatusText = "The picture was not placed: its resolution must be above 0 and its enlargement above -100.";
    return;
  }
  const double s = 25.4 / resolution * 100 * 1 / (enlargement / 100 + 1);  // 1/100 mm per pixel
  const double x1 = -size.X * s * Offset.X / 100;
  const double y1 = size.Y * s * Offset.Y / 100;
  const double values[] = {x1, y1, x1, y1 - size.Y * s, x1 + size.X * s, y1};
  for (double v : values)
    if (!StorableCoordinate(v)) {
      StatusText = "The picture was not placed: it would leave the coordinate range.";
      return;
    }
  Analysis->AddPoint(prefix + "re1")->SetXY(values[0], values[1]);
  Analysis->AddPoint(prefix + "re2")->SetXY(values[2], values[3]);
  Analysis->AddPoint(prefix + "re3")->SetXY(values[4], values[5]);
}

void TPatientSelector::UpdateMainReferences(const IXMLStage& Stage, const IXMLPointData& Analysis) {
  if (!Patient || !Stage || !Analysis || Analysis->NodeName() != "Lateral") return;
  IXMLStages stages = Patient->Stages();
  if (!stages || stages->GetFirst() != Stage || Stage->Lateral() != Analysis) return;
  IXMLPoint first = Analysis->GetValidPoint("cbr1");
  if (!first) return;
  for (IXMLStage stage = stages->GetNext(Stage); stage; stage = stages->GetNext(stage))
    if (IXMLPointData lateral = stage->Lateral())
      if (IXMLPoint cbr1 = lateral->GetValidPoint("cbr1")) cbr1->SetX(first->GetX());
}

bool TPatientSelector::ScaleLandmarks(const IXMLPointData& Analysis, bool Photo, double ScaleX, double ScaleY,
                                      std::string_view What) {
  StatusText.clear();
  if (!Analysis) return false;
  const std::string refused = "The landmarks were not rescaled: ";
  // A factor of zero would put every landmark on the origin, beyond any undo.
  if (!std::isfinite(ScaleX) || !std::isfinite(ScaleY) || !(ScaleX > 0) || !(ScaleY > 0)) {
    StatusText = refused + "the " + std::string(What) + " gives no usable scale.";
    return false;
  }
  IXMLPoints set = Photo ? Analysis->PhotoPoints() : Analysis->Points();
  if (!set) return false;
  for (const IXMLNode& child : set->Children())
    if (IXMLPoint point = child->TryAs<TXMLPoint>(); point && point->IsValid2D())
      if (!StorableCoordinate(RoundHalfEven(point->GetX() * ScaleX)) ||
          !StorableCoordinate(RoundHalfEven(point->GetY() * ScaleY))) {
        StatusText = refused + "a landmark would leave the coordinate range.";
        return false;
      }
  set->ScalePointsXY(ScaleX, ScaleY, false);
  return true;
}

void TPatientSelector::RescalePictureLandmarks(const IXMLStage& Stage, const IXMLPointData& Analysis,
                                               EImageView Kind, double ScaleX, double ScaleY, std::string_view What) {
  const bool photo = Kind == EImageView::IVPhoto;
  // The photo's landmarks are its own; the main reference is digitised on the X-ray.
  if (ScaleLandmarks(Analysis, photo, ScaleX, ScaleY, What) && !photo) UpdateMainReferences(Stage, Analysis);
}

void TPatientSelector::ChangeEnlargement(const IXMLStage& Stage, const IXMLPointData& Analysis,
                                         const IXMLPicture& Picture, double OldValue, EImageView Kind) {
  if (!Picture) return;
  const double factor = (OldValue + 100) / (Picture->GetEnlargement() + 100);
  RescalePictureLandmarks(Stage, Analysis, Kind, factor, factor, "enlargement");
}

void TPatientSelector::ChangeResolutionX(const IXMLStage& Stage, const IXMLPointData& Analysis,
                                         const IXMLPicture& Picture, double OldValue, EImageView Kind) {
  if (!Picture) return;
  RescalePictureLandmarks(Stage, Analysis, Kind, OldValue / Picture->GetResolutionX(), 1, "resolution");
}

void TPatientSelector::ChangeResolutionY(const IXMLStage& Stage, const IXMLPointData& Analysis,
                                         const IXMLPicture& Picture, double OldValue, EImageView Kind) {
  if (!Picture) return;
  RescalePictureLandmarks(Stage, Analysis, Kind, 1, OldValue / Picture->GetResolutionY(), "resolution");
}

void TPatientSelector::CalculateArchOffsets(std::vector<double>& LowerOffsets,
                                            std::vector<double>& UpperOffsets) const {
  if (!Patient) return;
  IXMLDataSet first = Patient->GetFirstVisibleDataSet();
  IXMLPointData reference = first ? first->Lateral() : nullptr;
  if (!reference) return;
  const bool upperLine = reference->IsValid2D("uj_isi") && reference->IsValid2D("uj_csm");
  const bool lowerLine = reference->IsValid2D("lj_iii") && reference->IsValid2D("lj_cim");
  std::vector<IXMLPointData> laterals;
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->Visible() && s->Lateral()) laterals.push_back(s->Lateral());
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s))
      if (s->Visible() && s->Lateral()) laterals.push_back(s->Lateral());
  if (LowerOffsets.size() < laterals.size()) LowerOffsets.resize(laterals.size(), 0);
  if (UpperOffsets.size() < laterals.size()) UpperOffsets.resize(laterals.size(), 0);
  // The incisor's distance along the reference's incisor-molar line, positive in front.
  const auto offset = [&](const IXMLPointData& lateral, const char* incisor, const char* molar, double& result) {
    if (!lateral->IsValid2D(incisor) || !lateral->IsValid2D(molar)) return;
    IXMLPoint p = lateral->GetValidPoint(incisor);
    IXMLPoint ri = reference->GetValidPoint(incisor);
    IXMLPoint rm = reference->GetValidPoint(molar);
    double qx, qy;
    ProjectPointOnLine(p->GetX(), p->GetY(), ri->GetX(), ri->GetY(), rm->GetX(), rm->GetY(), qx, qy);
    const double value = SignedLength(qx, qy, ri->GetX(), ri->GetY(), rm->GetX(), rm->GetY());
    if (std::isfinite(value)) result = value;
  };
  for (std::size_t i = 0; i < laterals.size(); ++i) {
    if (upperLine) offset(laterals[i], "uj_isi", "uj_csm", UpperOffsets[i]);
    if (lowerLine) offset(laterals[i], "lj_iii", "lj_cim", LowerOffsets[i]);
  }
}
