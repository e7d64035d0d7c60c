#include "exchange/QuarnExporter.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "model/AtomicFile.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/XMLWriter.h"

std::string DayNumberText(const std::string& DateText) {
  double value = 0;
  TShortDateSettings settings;  // "yyyy-mm-dd", "-"
  if (DateText.empty() || !TryStrToDate(DateText, value, settings)) return {};
  return FloatToStrDot(value);
}

TQuarnExporter::TQuarnExporter(std::filesystem::path Path) : FPath(std::move(Path)) {}

namespace {

// The landmark identifiers of a list file: its first line is a heading; every further non-empty
// line starts with an identifier ended by its first blank.
std::vector<std::string> ReadList(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw EFileError(File.string() + ": the landmark list cannot be read");
  std::vector<std::string> ids;
  std::string line;
  bool heading = true;
  for (;;) {
    ReadAnsiTextLine(in, line);
    if (line.empty() && in.eof()) break;
    if (in.bad()) throw EFileError(File.string() + ": the landmark list cannot be read");
    if (heading) {
      heading = false;
      continue;
    }
    const std::string trimmed = TrimBlanks(line);
    if (!trimmed.empty()) ids.push_back(trimmed.substr(0, trimmed.find(' ')));
  }
  return ids;
}

std::string DateText(const IXMLDate& Date) { return Date ? DayNumberText(Date->Text()) : std::string(); }
std::string Text(const IXMLNode& Node) { return Node ? Node->Text() : std::string(); }

std::string IntegerText(double V) { return FloatToStrDot(RoundHalfEven(V)); }

class TWriter {
public:
  void Line(const std::string& Text) {
    FText += Text;
    FText += "\r\n";
  }
  void Key(const std::string& Indent, const std::string& Key, const std::string& Value) {
    Line(Indent + Key + " " + Value);
  }
  std::string FText;
};

// The extraction pattern the text format holds, from the tooth statuses: only the first
// premolars of both sides can be told.
std::string ExtractionsValue(const IXMLArchChangeFrame& Arch) {
  auto both = [](const IXMLExtractionsSubFrame& frame) {
    return IsToothMissing(frame, "l4") && IsToothMissing(frame, "r4");
  };
  const bool lower = both(Arch->GetLowerExtractions()), upper = both(Arch->GetUpperExtractions());
  if (lower && upper) return "FourBicuspids";
  if (lower) return "LowerBicuspids";
  if (upper) return "UpperBicuspids";
  return "None";
}

void Landmarks(TWriter& W, const IXMLPointData& Analysis, const std::vector<std::string>& List) {
  const std::string indent(10, ' ');
  for (const std::string& id : List) {
    IXMLPoint point = Analysis->IsValid2D(id) ? Analysis->GetValidPoint(id) : nullptr;
    if (!point) {
      W.Line(indent + id + " [none]");
      continue;
    }
    std::string hardware = point->Attribute("HwRef");
    // A frontal re1 keeps its coordinates as read in "Original" ("x;y").
    if (hardware.empty() && point->HasAttribute("Original")) {
      hardware = point->Attribute("Original");
      const std::size_t semicolon = hardware.find(';');
      if (semicolon == std::string::npos) hardware.clear();
      else hardware[semicolon] = ' ';
    }
    W.Line(indent + id + " " +
           (hardware.empty() ? IntegerText(point->GetX()) + " " + IntegerText(point->GetY()) : hardware));
  }
}

void PictureBlock(TWriter& W, const IXMLStage& Stage, const IXMLPointData& Analysis, const char* Keyword,
                  const std::vector<std::string>& List) {
  W.Line(std::string("      ") + Keyword);
  W.Key("        ", "DATE", DateText(Stage->Date()));
  IXMLPicture xray = Analysis->Xray();
  W.Key("        ", "ENLARGEMENT", xray ? FloatToStrDot(xray->GetEnlargement()) : "0");
  W.Line("        LANDMARKS");
  Landmarks(W, Analysis, List);
  W.Line("        END");
  W.Line("      END");
}

// The text of "DDMMYY-SSSS" as "<day number of its birth date>-SSSS", the form the reader turns
// back into the same personal number; the empty text when it holds no birth date.
std::string PersonalNumberValue(const IXMLCPR& CPR) {
  const TShortDateSettings saved = ShortDateSettings();  // Date() leaves its own settings behind
  const double birth = CPR->Date();
  ShortDateSettings() = saved;
  const std::string text = CPR->Text();
  const std::size_t dash = text.find('-');
  if (birth < 0 || dash == std::string::npos) return {};
  return FloatToStrDot(birth) + "-" + TrimBlanks(std::string_view(text).substr(dash + 1, 4));
}

}  // namespace

void TQuarnExporter::LoadLists() {
  if (FListsLoaded) return;
  LateralPoints = ReadList(FPath / "Lateral.dat");
  FrontalPoints = ReadList(FPath / "Frontal.dat");
  UpperArchPoints = ReadList(FPath / "UpperBasal.dat");
  LowerArchPoints = ReadList(FPath / "LowerBasal.dat");
  FListsLoaded = true;
}

std::string TQuarnExporter::Quarn2000Text(const IXMLPatient& Patient) {
  LoadLists();
  TWriter w;
  IXMLMaindata main = Patient->Maindata();
  if (!main) throw EXMLError("the patient has no main data");
  w.Line("PATIENT");
  w.Key("  ", "ID", Patient->GetPatientIdentifier());
  w.Key("  ", "NAME", Text(main->FirstNameNode()));
  w.Key("  ", "SURNAME", Text(main->LastNameNode()));
  if (IXMLCPR cpr = main->CPRNode())
    w.Key("  ", "CPR", PersonalNumberValue(cpr));
  else
    w.Key("  ", "BIRTHDATE", main->FindChild("BirthDate") ? DayNumberText(main->ChildText("BirthDate")) : "");
  w.Key("  ", "ETHNIC_GROUP", Text(main->EthnicGroupNode()));
  w.Key("  ", "SEX", Text(main->SexNode()));
  w.Key("  ", "KEYWORDS", Text(main->KeywordsNode()));

  w.Line("  STAGES");
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
      w.Line("    STAGE");
      w.Key("      ", "NO", stage->No());
      const std::string type = stage->StageType();
      w.Key("      ", "TYPE", type == "GP" ? "GA" : type);
      w.Key("      ", "DATE", DateText(stage->Date()));
      w.Key("      ", "REGIMEN", stage->RegimenName());
      w.Key("      ", "DATE", DateText(stage->DateOfRusStages()));
      std::string rus = Text(stage->RusStagesNode());
      std::erase(rus, '-');
      w.Key("      ", "RUSSTAGES", rus);
      w.Key("      ", "DATE", DateText(stage->DateOfTeeth()));
      w.Key("      ", "NO_OF_TEETH", Text(stage->NoOfTeethNode()));
      w.Key("      ", "DATE", DateText(stage->DateOfHeight()));
      w.Key("      ", "HEIGHT", Text(stage->HeightNode()));
      if (IXMLPointData lateral = stage->Lateral()) PictureBlock(w, stage, lateral, "LATERAL", LateralPoints);
      if (IXMLPointData frontal = stage->Frontal()) PictureBlock(w, stage, frontal, "FRONTAL", FrontalPoints);
      w.Line("    END");
    }
  w.Line("  END");

  w.Line("  SIMULATIONS");
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s)) {
      IXMLGeneralDataFrame general = s->GeneralData();
      IXMLOrthopaedicsFrame ortho = s->Orthopaedics();
      IXMLSurgeryFrame surgery = s->Surgery();
      IXMLArchChangeFrame arch = s->ArchChange();
      IXMLToothAdjustmentFrame tooth = s->ToothAdjustment();
      if (!general || !ortho || !surgery || !arch || !tooth)
        throw EXMLError(s->Identifier() + " lacks a parameter frame");
      const std::string in = "      ";
      auto real = [&](const char* key, double v) { w.Key(in, key, FloatToStrDot(v)); };
      w.Line("    SIMULATION");
      w.Key(in, "NO", s->No());
      w.Key(in, "TYPE", s->SimulationType());
      for (const auto& [key, reference] : {std::pair{"REFERENCE_1", s->Reference1()}, std::pair{"REFERENCE_2", s->Reference2()}})
        w.Line(reference == "None" ? in + key : in + key + " " + reference);
      w.Key(in, "TREATMENT_SCENARIO", s->TreatmentScenario());
      real("Period", general->GetPeriod());
      w.Key(in, "GrowthType", general->GetGrowthType());
      real("LoSpaceRight", general->GetLoSpaceRight());
      real("LoSpaceLeft", general->GetLoSpaceLeft());
      w.Key(in, "CompensPrincip", general->GetCompensPrinciple());
      real("MaxSagInhib", ortho->GetMaxSagInhib());
      real("MaxSagStim", ortho->GetMaxSagStim());
      real("InducMaxRot", ortho->GetInducMaxRot());
      std::string centre = ortho->GetMaxRotCent();
      if (!centre.empty()) centre[0] = char(std::toupper(static_cast<unsigned char>(centre[0])));
      w.Key(in, "MaxRotCent", centre);
      real("MaxVertInhib", ortho->GetMaxVertInhib());
      real("MaxTransStim", ortho->GetMaxTransStim());
      real("MandSagStim", ortho->GetMandSagStim());
      real("MaxSpaceToClose", surgery->GetMaxSpaceToClose());
      real("Autorot", surgery->GetAutorot());
      real("MaxSagLeFort", surgery->GetMaxSagLeFort());
      real("MaxRotMolCen", surgery->GetMaxRotMolCen());
      real("MaxRotIncCen", surgery->GetMaxRotIncCen());
      real("MandSagSplit", surgery->GetMandSagSplit());
      real("DisMandRotMolCen", surgery->GetDisMandRotMolCen());
      real("DisMandRotIncCen", surgery->GetDisMandRotIncCen());
      real("DisMaxVertAdjust", surgery->GetDisMaxVertAdjust());
      real("DisMaxRot", surgery->GetDisMaxRot());
      real("MandMaxSagAdjust", surgery->GetMandMaxSagAdjust());
      real("MandMaxVertAdjust", surgery->GetMandMaxVertAdjust());
      real("MandMaxRot", surgery->GetMandMaxRot());
      real("ChinSagAdjust", surgery->GetChinSagAdjust());
      real("ChinVertAdjust", surgery->GetChinVertAdjust());
      real("ChinRot", surgery->GetChinRot());
      real("LoIncSagAdjust", arch->GetArchesSagAdjust());
      real("LoArchExpan", arch->GetArchesExpansion());
      w.Key(in, "Extractions", ExtractionsValue(arch));
      real("InducMandRot", arch->GetInducMandRot());
      real("OlfAdjust", tooth->GetOlfAdjust());
      const std::string olf = tooth->GetOlfAdjustCent();
      const std::pair<const char*, const char*> centres[] = {{"mop", "Opa"}, {"pop", "Pop"}, {"opc", "Mop"}, {"opa", "Opc"}};
      // The line is always there, the reader takes the lines in order; a centre the old edition
      // has no name for is left empty and read back as unset.
      std::string oldCentre;
      for (const auto& [now, old] : centres)
        if (olf == now) oldCentre = old;
      w.Key(in, "OlfAdjustCent", oldCentre);
      real("LoIncAdjust", tooth->GetLoIncAdjust());
      real("UpIncAdjust", tooth->GetUpIncAdjust());
      real("LoMolAdjust", tooth->GetLoMolAdjust());
      real("UpMolAdjust", tooth->GetUpMolAdjust());
      w.Line("    END");
    }
  w.Line("  END");
  w.Line("END");
  return w.FText;
}

void TQuarnExporter::ExportQuarn2000(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                                     const IXMLEnvironment& /*Environment*/) {
  WriteFileAtomically(Filename, Utf8ToAnsi(Quarn2000Text(Patient)));
}

namespace {

// Inserts Name directly after Picture's "Enlargement" (first without one), replacing an element
// of that name already there.
IXMLNode InsertAfterEnlargement(const IXMLNode& Picture, const IXMLNode& After, std::string_view Name) {
  Picture->RemoveChild(Picture->FindChild(Name));
  IXMLNode ref = After ? After->NextSibling() : Picture->FirstChild();
  return Picture->InsertChildBefore(Name, ref);
}

void PlacePicture(const IXMLNode& Picture, double X, double Y, double Rotation) {
  if (!Picture) return;
  IXMLNode translation = InsertAfterEnlargement(Picture, Picture->FindChild("Enlargement"), "Translation");
  translation->SetChildText("X", FloatToStrDot(X));
  translation->SetChildText("Y", FloatToStrDot(Y));
  InsertAfterEnlargement(Picture, translation, "Rotation")->SetText(FloatToStrDot(Rotation));
}

// The photo landmarks go, and with them what was constructed from them (the calculated set's
// nested set "photo") and measured from them (the "photo ..." variables).
void RemovePhotoPoints(const IXMLNode& Analysis) {
  Analysis->RemoveChild(Analysis->FindChild("PhotoPoints"));
  auto remove = [](const IXMLNode& Parent, auto Derived) {
    if (!Parent) return;
    for (const IXMLNode& child : Parent->Children())
      if (Derived(child->Attribute("Id"))) Parent->RemoveChild(child);
  };
  remove(Analysis->FindChild("CalculatedPoints"),
         [](const std::string& Id) { return Id == "photo" || Id.starts_with("photo."); });
  remove(Analysis->FindChild("Variables"), [](const std::string& Id) { return Id.starts_with("photo "); });
}

}  // namespace

std::string TQuarnExporter::Quarn2005Bytes(const IXMLPatient& Patient) {
  // The changes reach only a copy: the open document stays as it is.
  TXMLDocument copy;
  copy.LoadFromString(XmlNodeToString(Patient), "the patient");
  IXMLPatient patient = GetPatient(copy);

  IXMLStages stages = patient->Stages();
  std::set<std::string> withoutPhoto;  // the stages whose lateral photo landmarks are left out
  IXMLStage first = stages ? stages->GetFirst() : nullptr;
  IXMLPointData firstLateral = first ? first->Lateral() : nullptr;
  if (firstLateral && firstLateral->IsValid2D("re1")) {
    IXMLPoint re1f = firstLateral->GetValidPoint("re1");
    const double x1f = re1f->GetX(), y1f = re1f->GetY();
    for (IXMLStage stage = first; stage; stage = stages->GetNext(stage)) {
      IXMLPointData lateral = stage->Lateral();
      // A stage whose lateral picture has no reference line cannot be placed; it is passed over.
      if (!lateral || !lateral->IsValid2D("re1") || !lateral->IsValid2D("re2")) continue;
      IXMLPoint re1 = lateral->GetValidPoint("re1"), re2 = lateral->GetValidPoint("re2");
      const double x1 = re1->GetX(), y1 = re1->GetY();
      const double rotation = -RadToDegrees(LineAngleFromVertical(x1, y1, re2->GetX(), re2->GetY()));
      const bool isFirst = stage == first;
      PlacePicture(lateral->FindChild("Xray"), isFirst ? 0 : (x1 - x1f) / 100, isFirst ? 0 : (y1f - y1) / 100, rotation);
      RemovePhotoPoints(lateral);
      withoutPhoto.insert(stage->No());
      if (IXMLNode photo = lateral->FindChild("Photo")) {
        PlacePicture(photo, 0, 0, 0);
        photo->RemoveChild(photo->FindChild("Filters"));
      }
    }
  }
  if (IXMLSimulations simulations = patient->Simulations())
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s)) {
      RenameChildNode(s, "ToothAdjustment", "TeethAdjustment");
      // A simulation made from such a stage holds its photo landmarks moved and measured.
      // Its reference stage as the engine finds it: " 2" and "02" name stage 2 too.
      const std::optional<int> reference = s->Reference1No();
      if (IXMLNode lateral = s->FindChild("Lateral"); lateral && reference && withoutPhoto.contains(std::to_string(*reference)))
        RemovePhotoPoints(lateral);
    }
  return XmlToAnsi(XmlNodeToString(patient));
}

void TQuarnExporter::ExportQuarn2005(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                                     const IXMLEnvironment& /*Environment*/) {
  WriteFileAtomically(Filename, Quarn2005Bytes(Patient));
}
