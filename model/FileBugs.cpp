#include "model/FileBugs.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <system_error>

#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PictureFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"

namespace {

constexpr const char* kCurrentVersion = "3.6";
constexpr const char* kAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch"};
constexpr const char* kPictures[] = {"Xray", "Photo", "Model"};
// The resolution an old picture is taken to have when it states none.
constexpr double kDefaultDpi = 72;

template <class F>
void ForEachStage(const IXMLPatient& patient, F&& f) {
  IXMLStages stages = patient->Stages();
  if (!stages) return;
  for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) f(s);
}

template <class F>
void ForEachSimulation(const IXMLPatient& patient, F&& f) {
  IXMLSimulations sims = patient->Simulations();
  if (!sims) return;
  for (IXMLSimulation s = sims->GetFirst(); s; s = sims->GetNext(s)) f(s);
}

// The four analyses of a stage that hold pictures, in the order the steps visit them.
template <class F>
void ForEachAnalysis(const IXMLStage& stage, F&& f) {
  for (const char* name : kAnalyses)
    if (IXMLPointData a = stage->GetAnalysis(name)) f(a);
}

std::string Where(const IXMLNode& node) {
  std::string path;
  for (IXMLNode n = node; n; n = n->ParentNode()) {
    std::string part = n->NodeName();
    if (n->HasAttribute("Id")) part += " \"" + n->Attribute("Id") + "\"";
    else if (auto ds = n->TryAs<TXMLDataSet>()) part = ds->Identifier();
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

long long RoundToInt(double v) { return static_cast<long long>(RoundHalfEven(v)); }

std::string PairText(long long a, long long b) { return std::to_string(a) + " " + std::to_string(b); }

bool HwRefSet(const IXMLPoint& p) { return !p->Attribute("HwRef").empty(); }

void ReadHwRef(const IXMLPoint& p, int& a, int& b) {
  const std::string text = p->Attribute("HwRef");
  try {
    ParseIntPair(a, b, text);
  } catch (const EConvertError& e) {
    throw EConvertError("HwRef \"" + text + "\" of " + Where(p) + ": " + e.what());
  }
}

// The real text of a picture's child; nullopt when the child is missing.
std::optional<double> OptionalReal(const IXMLNode& node, std::string_view name) {
  IXMLNode child = node->FindChild(name);
  if (!child) return std::nullopt;
  const std::string text = child->Text();
  try {
    return StrToFloatDot(text);
  } catch (const EConvertError& e) {
    throw EConvertError("\"" + text + "\" in " + Where(child) + ": " + e.what());
  }
}

struct TOffset {
  double X = 0;
  double Y = 0;
};

// The old placement's translation in millimetres; none counts as no move.
TOffset Translation(const IXMLPicture& picture) {
  TOffset t;
  if (IXMLNode tr = picture->FindChild("Translation")) {
    t.X = OptionalReal(tr, "X").value_or(0);
    t.Y = OptionalReal(tr, "Y").value_or(0);
  }
  return t;
}

double Rotation(const IXMLPicture& picture) { return OptionalReal(picture, "Rotation").value_or(0); }

void RemoveChildren(const IXMLNode& parent, std::string_view name) {
  while (IXMLNode child = parent->FindChild(name)) parent->RemoveChild(child);
}

// Removes every direct point of Set that is not valid in two dimensions. Points are removed as
// elements, so an invalid point never takes a valid one of the same Id with it.
void DeleteInvalidPoints(const IXMLPoints& set) {
  if (!set) return;
  std::vector<IXMLNode> invalid;
  for (const IXMLNode& child : set->Children())
    if (auto p = child->TryAs<TXMLPoint>(); p && !p->IsValid2D()) invalid.push_back(child);
  for (const IXMLNode& child : invalid) set->RemoveChild(child);
  if (!invalid.empty()) set->Rehash();
}

void MainDataLateralRotation(const IXMLPatient& patient) {
  IXMLNode main = patient->FindChild("MainData");
  if (main && !main->HasChild("LateralRotation")) main->AddChild("LateralRotation")->SetText("0");
}

// Older editions constructed "cbr1"; it became a digitised landmark, placed at "n".
void StepA(const IXMLPatient& patient, const IXMLSimulationConstants& sc,
           const IXMLPredefinedStructures& pss, const TSimulationUpdate& updateSimulation) {
  IXMLStages stages = patient->Stages();
  IXMLStage first = stages ? stages->GetFirst() : nullptr;
  IXMLPointData lateral = first ? first->Lateral() : nullptr;
  if (!lateral) return;
  IXMLPoints points = lateral->Points();
  IXMLPoints calculated = lateral->CalculatedPoints();
  if (calculated && calculated->Exists("cbr1")) {
    // Without "n" there is no place for the digitised point; the constructed one goes anyway.
    IXMLPoint n = lateral->GetValidPoint("n");
    if (points && !points->Exists("cbr1") && n) {
      points->AddPoint("cbr1")->SetXY(n->GetX(), n->GetY());
      ForEachSimulation(patient, [&](const IXMLSimulation& s) {
        s->SetVisible(true);
        if (updateSimulation) updateSimulation(s, sc, pss);
      });
    }
    calculated->DeletePoint("cbr1");
    calculated->Rehash();
  }
  if (!points) return;
  std::vector<IXMLNode> later;
  bool seen = false;
  for (const IXMLNode& child : points->Children()) {
    if (child->NodeName() != "Point" || child->Attribute("Id") != "cbr1") continue;
    if (seen) later.push_back(child);
    seen = true;
  }
  for (const IXMLNode& child : later) {
    points->RemoveChild(child);
    points->Rehash();
  }
}

void StepB(const IXMLStage& stage) {
  if (stage->HasChild("ForcedSkeletalAge")) return;
  stage->InsertChildBefore("ForcedSkeletalAge", stage->FindChild("DateOfTeeth"));
  stage->InsertChildBefore("ForcedDentalAge", stage->FindChild("DateOfHeight"));
}

void StepCLateral(const IXMLPointData& lateral) {
  IXMLPoint re1 = lateral->GetPoint("re1");
  IXMLPoint re2 = lateral->GetPoint("re2");
  if (!re1 || !re2) return;
  if (const std::string original = re1->Attribute("Original"); !original.empty()) {
    re1->SetAttribute("HwRef", original);
    re1->RemoveAttribute("Original");
  }
  if (HwRefSet(re1) && !HwRefSet(re2))
    re2->SetAttribute("HwRef", PairText(RoundToInt(re2->GetX()), RoundToInt(re2->GetY())));
  if (HwRefSet(re1) && HwRefSet(re2)) {
    int x1, y1, x2, y2;
    ReadHwRef(re1, x1, y1);
    ReadHwRef(re2, x2, y2);
    re2->SetX(RoundHalfEven(re1->GetX() + x1 - x2));
    re2->SetY(RoundHalfEven(re1->GetY() + y1 - y2));
  }
}

void StepCArch(const IXMLPointData& arch) {
  IXMLPoint re1 = arch->GetPoint("re1");
  IXMLPoint re2 = arch->GetPoint("re2");
  if (!re1 || !re2) return;
  // The pairs are the grid reference; without it there is nothing to record.
  IXMLPoint ref1 = arch->GetValidPoint("ref1");
  IXMLPoint ref2 = arch->GetValidPoint("ref2");
  if (!ref1 || !ref2) return;
  const long long x1 = RoundToInt(ref1->GetX()), y1 = RoundToInt(ref1->GetY());
  const long long x2 = RoundToInt(ref2->GetX()), y2 = RoundToInt(ref2->GetY());
  if (HwRefSet(re1) && !HwRefSet(re2)) {
    re1->SetAttribute("HwRef", PairText(x1, y1));
    re2->SetAttribute("HwRef", PairText(x2, y2));
    re2->SetXY(x2 + re1->GetX(), y2 + re1->GetY());
  }
  if (!HwRefSet(re1) || !HwRefSet(re2)) {
    re1->SetAttribute("HwRef", PairText(x1, y1));
    re2->SetAttribute("HwRef", PairText(x2, y2));
  }
}

void StepC(const IXMLStage& stage) {
  if (IXMLPointData lateral = stage->Lateral()) StepCLateral(lateral);
  if (IXMLPointData lower = stage->LowerArch()) StepCArch(lower);
  if (IXMLPointData upper = stage->UpperArch()) StepCArch(upper);
}

void StepD(const IXMLSimulation& sim) {
  static const std::pair<const char*, const char*> frames[] = {
      {"Frame1", "GeneralData"}, {"Frame2", "Orthopaedics"}, {"Frame2c", "Surgery"},
      {"Frame3", "ArchChange"},  {"Frame4", "TeethAdjustment"}};
  for (const auto& [from, to] : frames) RenameChildNode(sim, from, to);
  if (IXMLNode arch = sim->FindChild("ArchChange")) {
    RenameChildNode(arch, "LoIncSagAdjust", "ArchesSagAdjust");
    RenameChildNode(arch, "LoArchExpan", "ArchesExpansion");
  }
}

void StepE(const IXMLStage& stage) {
  ForEachAnalysis(stage, [](const IXMLPointData& a) { DeleteInvalidPoints(a->Points()); });
  ForEachAnalysis(stage, [](const IXMLPointData& a) { DeleteInvalidPoints(a->CalculatedPoints()); });
}

// Every lateral X-ray is placed relative to the first one, sharing its cranial base point.
void StepF(const IXMLPatient& patient) {
  IXMLPointData reference;
  ForEachStage(patient, [&](const IXMLStage& stage) {
    IXMLPointData lateral = stage->Lateral();
    if (!lateral) return;
    if (!reference) {
      reference = lateral;
      return;
    }
    IXMLPicture xray = lateral->Xray();
    IXMLPicture xray0 = reference->Xray();
    if (!xray || !xray0) return;
    IXMLPoint cbr1 = lateral->GetPoint("cbr1");
    IXMLPoint cbr10 = reference->GetValidPoint("cbr1");
    if (cbr1 && cbr10) cbr1->SetXY(cbr10->GetX(), cbr10->GetY());
    IXMLPoint re1 = lateral->GetPoint("re1");
    if (!re1) return;
    const TOffset t = Translation(xray), t0 = Translation(xray0);
    re1->SetXY(re1->GetX() + (t.X - t0.X) * 100, re1->GetY() - (t.Y - t0.Y) * 100);
    IXMLPoint re2 = lateral->GetPoint("re2");
    if (!re2) re2 = lateral->AddPoint("re2");
    if (!re2) return;
    double dx, dy;
    RotatePoint(0, 10000, 0, 0, Rotation(xray), dx, dy);
    re2->SetXY(re1->GetX() - dx, re1->GetY() - dy);
  });
}

void StepG(const IXMLStage& stage) {
  ForEachAnalysis(stage, [](const IXMLPointData& a) {
    for (const char* name : kPictures) {
      IXMLPicture picture = a->GetPicture(name);
      if (picture && picture->HasChild("Filename"))
        picture->SetFilename(NormalizeStoredPathSeparators(picture->ChildText("Filename")));
    }
  });
}

struct TPlacementBase {
  TOffset T0;
  double BX = 0;
  double BY = 0;
  bool Taken = false;
};

// Width and height of the picture file; false when it is missing or cannot be decoded.
bool PictureSize(const std::string& file, int& width, int& height) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  try {
    const TBitmap32 bitmap = ReadPictureFile(file);
    width = bitmap.Width();
    height = bitmap.Height();
    return true;
  } catch (const EFileError&) {
    return false;
  }
}

void PlacePicture(const IXMLPointData& analysis, const IXMLPicture& picture, const std::string& p,
                  TPlacementBase& base) {
  if (!picture) return;
  int width = 0, height = 0;
  IXMLPoint re1 = analysis->GetPoint(p + "re1");
  IXMLPoint re2 = analysis->GetPoint(p + "re2");
  if (PictureSize(picture->GetFilename(), width, height)) {
    IXMLPoint re3 = re1 && re2 ? analysis->AddPoint(p + "re3") : nullptr;
    if (re3) {
      if (analysis->NodeName() == "Lateral") {
        const TOffset t = Translation(picture);
        if (!base.Taken) {
          base.T0 = t;
          base.BX = re1->GetX();
          base.BY = re1->GetY();
          base.Taken = true;
        }
        re1->SetXY(base.BX + (t.X - base.T0.X) * 100, base.BY - (t.Y - base.T0.Y) * 100);
      }
      double dpi = OptionalReal(picture, "Resolution").value_or(kDefaultDpi);
      // A zero resolution would place the picture at infinity.
      if (dpi == 0) dpi = kDefaultDpi;
      const double enlargement = OptionalReal(picture, "Enlargement").value_or(0);
      // Hundredths of a millimetre per pixel: 2540 per inch, reduced by the X-ray enlargement.
      const double s = 2540 / dpi * 100 / (enlargement + 100);
      const double r = Rotation(picture) * std::numbers::pi / 180;
      const double x = re1->GetX(), y = re1->GetY();
      re2->SetXY(x + height * s * std::sin(r), y - height * s * std::cos(r));
      re3->SetXY(x + width * s * std::cos(r), y + width * s * std::sin(r));
    }
  } else if (re2 && analysis->IsValid2D(p + "re1")) {
    re1 = analysis->GetValidPoint(p + "re1");
    if (IXMLPoint re3 = analysis->AddPoint(p + "re3")) {
      const double x1 = re1->GetX(), y1 = re1->GetY(), x2 = re2->GetX(), y2 = re2->GetY();
      re3->SetXY(x1 - (y2 - y1), y1 + (x2 - x1));
      re2->SetXY(x2, y2);
    }
  }
  RemoveChildren(picture, "Translation");
  RemoveChildren(picture, "Rotation");
}

void StepH(const IXMLPatient& patient) {
  TPlacementBase base;
  ForEachStage(patient, [&](const IXMLStage& stage) {
    for (const char* name : {"Lateral", "Frontal"}) {
      IXMLPointData a = stage->GetAnalysis(name);
      if (!a) continue;
      if (IXMLPoints calculated = a->CalculatedPoints()) calculated->DeleteAllPoints();
      PlacePicture(a, a->Xray(), "", base);
      PlacePicture(a, a->Photo(), "photo.", base);
    }
    for (const char* name : {"LowerArch", "UpperArch"}) {
      IXMLPointData a = stage->GetAnalysis(name);
      if (!a) continue;
      if (IXMLPoints calculated = a->CalculatedPoints()) calculated->DeleteAllPoints();
      PlacePicture(a, a->Model(), "", base);
    }
  });
}

void StepI(const IXMLStage& stage) {
  for (const char* name : {"Lateral", "Frontal"})
    if (IXMLPointData a = stage->GetAnalysis(name); a && !a->HasChild("PhotoPoints"))
      a->AddChild("PhotoPoints");
}

// The photo got its own cranial base and sella; only landmarks that were digitised are copied.
void StepJ(const IXMLPatient& patient, const IXMLStage& stage, const TPointSequenceSource* regimens) {
  IXMLPointData lateral = stage->Lateral();
  if (!lateral) return;
  IXMLPoints photo = lateral->PhotoPoints();
  IXMLPoints points = lateral->Points();
  if (!photo || !points) return;
  if (!photo->IsValid2D("ft") || photo->IsValid2D("cbr1") || photo->IsValid2D("sa")) return;
  for (const char* id : {"cbr1", "sa"})
    if (points->IsValid2D(id)) photo->AddPoint(id)->Assign(points->GetPoint(id));
  if (!regimens || !stage->HasChild("Regimen")) return;
  std::vector<std::string> ids;
  if (regimens->GetPointSequenceIds(stage->RegimenName(), "photo." + lateral->NodeName(), ids))
    patient->SortPhotoPoints(photo, ids);
}

void StepL(const IXMLStage& stage) {
  ForEachAnalysis(stage, [](const IXMLPointData& a) {
    for (const IXMLPicture& picture : {a->Photo(), a->Model()})
      if (picture && !picture->HasChild("Mirror"))
        picture->InsertChildBefore("Mirror", picture->FindChild("Resolution"))->SetText("False");
  });
}

void StepM(const IXMLStage& stage) {
  ForEachAnalysis(stage, [](const IXMLPointData& a) {
    for (const char* name : kPictures) {
      IXMLPicture picture = a->GetPicture(name);
      if (!picture) continue;
      RenameChildNode(picture, "Resolution", "ResolutionX");
      IXMLNode x = picture->FindChild("ResolutionX");
      if (x && !picture->HasChild("ResolutionY"))
        picture->InsertChildBefore("ResolutionY", picture->FindChild("Enlargement"))->SetText(x->Text());
    }
  });
}

void StepN(const IXMLSimulation& sim) {
  if (sim->HasChild("LipAdjustment")) return;
  IXMLNode frame = sim->AddChild("LipAdjustment");
  for (const char* name : {"LitHorAdjust", "LitVerAdjust", "LiHorAdjust", "LiVerAdjust", "PliHorAdjust",
                           "PliVerAdjust", "LltHorAdjust", "LltVerAdjust", "SlHorAdjust", "SlVerAdjust"})
    frame->AddChild(name)->SetText("0");
}

void StepO(const IXMLSimulation& sim) {
  if (!sim->HasChild("Description")) sim->InsertChildBefore("Description", sim->FindChild("GeneralData"));
}

}  // namespace

bool FileVersionBelow(std::string_view Version, std::string_view Than) { return Version < Than; }

void FixFileBugs(const IXMLPatient& Patient, const IXMLSimulationConstants& SimulationConstants,
                 const IXMLPredefinedStructures& PredefinedStructures,
                 const TPointSequenceSource* Regimens, const TSimulationUpdate& UpdateSimulation) {
  if (!Patient) return;
  IXMLNode properties = Patient->FindChild("Properties");
  if (!properties) properties = Patient->InsertChildBefore("Properties", Patient->FindChild("MainData"));
  if (!properties->HasChild("Version")) properties->AddChild("Version")->SetText("2.0");
  const std::string v = properties->ChildText("Version");
  const auto atMost = [&](std::string_view than) { return !FileVersionBelow(than, v); };
  const auto below = [&](std::string_view than) { return FileVersionBelow(v, than); };

  if (atMost("2.5")) {
    MainDataLateralRotation(Patient);
    StepA(Patient, SimulationConstants, PredefinedStructures, UpdateSimulation);
    ForEachStage(Patient, StepB);
    ForEachStage(Patient, StepC);
    ForEachSimulation(Patient, StepD);
  }
  if (atMost("2.6")) ForEachStage(Patient, StepE);
  if (atMost("2.7")) {
    StepF(Patient);
    ForEachStage(Patient, StepG);
  }
  if (below("3.0")) StepH(Patient);
  if (below("3.001")) ForEachStage(Patient, StepI);
  if (below("3.1")) ForEachStage(Patient, [&](const IXMLStage& s) { StepJ(Patient, s, Regimens); });
  // The previous edition's frame name comes also from our own ".qxd" export, which keeps the
  // current version: renamed whatever the version, unless the current frame is there already.
  ForEachSimulation(Patient, [](const IXMLSimulation& s) {
    if (!s->FindChild("ToothAdjustment")) RenameChildNode(s, "TeethAdjustment", "ToothAdjustment");
  });
  if (below("3.4")) ForEachStage(Patient, StepL);
  if (below("3.5")) ForEachStage(Patient, StepM);
  if (below("3.6")) {
    ForEachSimulation(Patient, StepN);
    ForEachSimulation(Patient, StepO);
  }
  properties->SetChildText("Version", kCurrentVersion);
}
