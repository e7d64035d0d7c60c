#include "exchange/QuarnImporter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <utility>

#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PlainFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/XMLTSchema.h"

std::unique_ptr<TXMLDocument> NewImportPatientDocument(const TXMLTSchemaDoc& PatientSchema) {
  auto doc = std::make_unique<TXMLDocument>();
  IXMLPatient patient = GetPatient(*doc);
  PatientSchema.CreateChildTree(patient);
  if (IXMLNode mainData = patient->FindChild("MainData"))
    for (const char* name : {"Identifier", "BirthDate", "CPR"})
      if (!mainData->HasChild(name)) PatientSchema.InsertNode(mainData, name);
  return doc;
}

std::string ZeroPad4(int N) {
  if (N < 0) return "0000";
  std::string digits = std::to_string(N);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

namespace {

std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return S;
}

// The old articulator landmarks: old identifier to the group and point of the articulator.
struct TArticulatorName {
  const char* Old;
  const char* Id;
};
constexpr TArticulatorName kArticulatorNames[] = {
    {"aiii", "LowerMain.iii"},     {"acim", "LowerMain.cim"},     {"aiiil", "LowerMain.iiil"},
    {"aciml", "LowerMain.ciml"},   {"aLIMi", "LowerSym.LIMi"},    {"aMMMi", "LowerSym.MMMi"},
    {"aisi", "UpperMain.isi"},     {"acsm", "UpperMain.csm"},     {"aisil", "UpperMain.isil"},
    {"acsml", "UpperMain.csml"},   {"aLIMs", "UpperSym.LIMs"},    {"aMMMs", "UpperSym.MMMs"},
    {"acsc", "UpperSplit.csc"},    {"acsp", "UpperSplit.csp"},    {"acscl", "UpperSplit.cscl"},
    {"acspl", "UpperSplit.cspl"},  {"apm", "UpperCaud.pm"},       {"apml", "UpperCaud.pml"},
    {"aiii2", "LowerMain2.iii"},   {"acim2", "LowerMain2.cim"},   {"aiiil2", "LowerMain2.iiil"},
    {"aciml2", "LowerMain2.ciml"}, {"aLIMi2", "LowerSym2.LIMi"},  {"aMMMi2", "LowerSym2.MMMi"},
    {"aisi2", "UpperMain2.isi"},   {"acsm2", "UpperMain2.csm"},   {"aisil2", "UpperMain2.isil"},
    {"acsml2", "UpperMain2.csml"}, {"aLIMs2", "UpperSym2.LIMs"},  {"aMMMs2", "UpperSym2.MMMs"},
    {"acsc2", "UpperSplit2.csc"},  {"acsp2", "UpperSplit2.csp"},  {"acscl2", "UpperSplit2.cscl"},
    {"acspl2", "UpperSplit2.cspl"},
};

// One landmark line kept for later (the articulator block waits for the stage's Lateral).
struct TLandmarkLine {
  std::string Text;
  int Line = 0;
};

struct TArticulatorBlock {
  std::optional<std::string> Date;  // nullopt: the DATE line was displaced
  std::string PinHeight;
  std::vector<TLandmarkLine> Landmarks;
  int Line = 0;
};

class TReader {
public:
  TReader(std::istream& Stream, const std::string& Source, const TXMLTSchemaDoc& Schema,
          std::vector<std::string>& Messages)
      : FStream(Stream), FSource(Source), FSchema(Schema), FMessages(Messages) {}

  void Patient(const IXMLPatient& Patient);

private:
  // The next line, converted and trimmed; the end of the file here is an error, since every
  // list and block must be closed by its "END".
  std::string Next() {
    std::string raw;
    ReadAnsiTextLine(FStream, raw);
    if (FStream.bad()) throw EFileError(Where() + "the file cannot be read");
    if (raw.empty() && FStream.eof())
      throw EFileError(FSource + ":" + std::to_string(FLine + 1) + ": the file ends before its \"END\"");
    ++FLine;
    return TrimBlanks(AnsiToUtf8(raw));
  }
  // One line for Key: its value after the key and one separator, trimmed; nullopt when the line
  // holds another key (the line is used up all the same).
  std::optional<std::string> Key(std::string_view Key) {
    const std::string line = Next();
    if (!StartsWith(Key, line)) return std::nullopt;
    // The separator is one character of the 8-bit line: in the converted line a letter such as
    // "Ã¸" is more than one byte, and all of it goes.
    std::size_t value = Key.size();
    if (value < line.size())
      for (++value; value < line.size() && (static_cast<unsigned char>(line[value]) & 0xC0) == 0x80;) ++value;
    return TrimBlanks(std::string_view(line).substr(value));
  }
  std::string Where() const { return FSource + ":" + std::to_string(FLine) + ": "; }
  std::string Where(int Line) const { return FSource + ":" + std::to_string(Line) + ": "; }
  void Report(int Line, const std::string& Text) { FMessages.push_back(Where(Line) + Text); }

  double Number(std::string_view What, const std::string& Value) {
    try {
      return StrToFloatDot(Value);
    } catch (const EConvertError&) {
      throw EConvertError(Where() + std::string(What) + " \"" + Value + "\" is not a number");
    }
  }
  // A day number as "yyyy-mm-dd".
  std::string DayNumberDate(std::string_view What, const std::string& Value,
                            const char* Format = "yyyy-mm-dd") {
    const double day = Number(What, Value);
    TShortDateSettings settings;
    settings.ShortDateFormat = Format;
    settings.DateSeparator = '-';
    try {
      return DateToStr(day, settings);
    } catch (const EConvertError&) {
      throw EConvertError(Where() + std::string(What) + " \"" + Value + "\" is not a day number of a date");
    }
  }
  // An empty DATE value is no date; any other must be a day number.
  void SetDate(const IXMLNode& Element, const std::optional<std::string>& Value) {
    if (!Value || !Element) return;
    Element->SetText(Value->empty() ? std::string() : DayNumberDate("the date", *Value));
  }
  void SetText(const IXMLNode& Element, const std::optional<std::string>& Value) {
    if (Value && Element) Element->SetText(*Value);
  }
  IXMLNode MaindataChild(const IXMLNode& MainData, std::string_view Name) {
    IXMLNode child = MainData->FindChild(Name);
    return child ? child : FSchema.InsertNode(MainData, Name);
  }

  void Maindata(const IXMLPatient& Patient);
  std::string PersonalNumber(const std::string& Value);
  void Stages(const IXMLPatient& Patient);
  void Stage(const IXMLPatient& Patient);
  IXMLPointData NewAnalysis(const IXMLStage& Stage, std::string_view Name);
  void PictureAnalysis(const IXMLStage& Stage, const std::string& Block);
  void ReadArticulatorBlock(TArticulatorBlock& Block);
  void Articulator(const IXMLStage& Stage, const TArticulatorBlock& Block);
  void Simulations(const IXMLPatient& Patient);
  void Simulation(const IXMLPatient& Patient);

  // Splits a landmark line into identifier and coordinates; false (reported) when the
  // coordinates are not two numbers. "[none]" gives true with Skip set.
  bool Landmark(const std::string& Line, std::string& Id, double& X, double& Y, bool& Skip);

  std::istream& FStream;
  const std::string& FSource;
  const TXMLTSchemaDoc& FSchema;
  std::vector<std::string>& FMessages;
  int FLine = 0;
};

void TReader::Patient(const IXMLPatient& Patient) {
  if (!Patient || !Patient->Maindata() || !Patient->Stages() || !Patient->Simulations())
    throw EXMLError(FSource + ": the import needs a patient document with its main data, stages and simulations");
  Next();  // "PATIENT"
  Maindata(Patient);
  Stages(Patient);
  Simulations(Patient);
}

void TReader::Maindata(const IXMLPatient& Patient) {
  IXMLNode mainData = Patient->Maindata();
  SetText(MaindataChild(mainData, "Identifier"), Key("ID"));
  SetText(MaindataChild(mainData, "FirstName"), Key("NAME"));
  SetText(MaindataChild(mainData, "LastName"), Key("SURNAME"));

  const std::string line = Next();
  if (StartsWith("BIRTHDATE", line)) {
    const std::string value = TrimBlanks(line.size() > 10 ? std::string_view(line).substr(10) : "");
    // An empty value is no date (the writer's form for a patient without one).
    MaindataChild(mainData, "BirthDate")->SetText(value.empty() ? std::string() : DayNumberDate("the birth date", value));
    mainData->RemoveChild(mainData->FindChild("CPR"));
  } else if (StartsWith("CPR", line)) {
    MaindataChild(mainData, "CPR")->SetText(
        PersonalNumber(TrimBlanks(line.size() > 4 ? std::string_view(line).substr(4) : "")));
    mainData->RemoveChild(mainData->FindChild("BirthDate"));
  }
  SetText(MaindataChild(mainData, "EthnicGroup"), Key("ETHNIC_GROUP"));
  SetText(MaindataChild(mainData, "Sex"), Key("SEX"));
  SetText(MaindataChild(mainData, "Keywords"), Key("KEYWORDS"));
}

// "<day number>-<sequence>" as the personal number: the date as ddmmyy, "-" and the sequence in
// four digits. No value is a personal number that held no birth date, and stays empty.
std::string TReader::PersonalNumber(const std::string& Value) {
  if (Value.empty()) return {};
  const std::size_t dash = Value.find('-');
  const std::string day = TrimBlanks(std::string_view(Value).substr(0, dash));
  const std::string sequence =
      dash == std::string::npos ? std::string() : TrimBlanks(std::string_view(Value).substr(dash + 1, 4));
  int serial = 0;
  auto [end, ec] = std::from_chars(sequence.data(), sequence.data() + sequence.size(), serial);
  if (sequence.empty() || ec != std::errc() || end != sequence.data() + sequence.size() || serial < 0)
    throw EConvertError(Where() + "the personal number's sequence \"" + sequence + "\" is not a number");
  return DayNumberDate("the personal number's day number", day, "ddmmyy") + "-" + ZeroPad4(serial);
}

void TReader::Stages(const IXMLPatient& Patient) {
  if (!StartsWith("STAGES", Next())) return;
  for (;;) {
    if (Next() == "END") return;  // any other line opens a stage
    Stage(Patient);
  }
}

void TReader::Stage(const IXMLPatient& Patient) {
  IXMLNode node = Patient->Stages()->AddChild("Stage");
  FSchema.CreateChildTree(node);
  IXMLStage stage = node->As<TXMLStage>();
  if (auto no = Key("NO")) stage->SetNo(*no);
  if (auto type = Key("TYPE")) stage->SetStageType(*type == "GA" ? "GP" : *type);
  SetDate(stage->Date(), Key("DATE"));
  if (auto regimen = Key("REGIMEN")) stage->SetRegimenName(*regimen);
  SetDate(stage->DateOfRusStages(), Key("DATE"));
  if (auto rus = Key("RUSSTAGES"); rus && rus->size() == 13 && stage->RusStagesNode())
    stage->RusStagesNode()->SetText(rus->substr(0, 2) + "-" + rus->substr(2, 3) + "-" + rus->substr(5, 3) + "-" +
                                    rus->substr(8, 2) + "-" + rus->substr(10, 3));
  SetDate(stage->DateOfTeeth(), Key("DATE"));
  SetText(stage->NoOfTeethNode(), Key("NO_OF_TEETH"));
  SetDate(stage->DateOfHeight(), Key("DATE"));
  SetText(stage->HeightNode(), Key("HEIGHT"));

  // The articulator is built from the stage's Lateral analysis, which may come later in the
  // stage: its block is applied once the stage is complete.
  std::vector<TArticulatorBlock> articulators;
  for (;;) {
    const std::string line = Next();
    if (line == "END") break;
    if (line == "LATERAL" || line == "FRONTAL" || line == "UPPERBASAL" || line == "LOWERBASAL") {
      PictureAnalysis(stage, line);
    } else if (line == "ARTICULATOR") {
      articulators.emplace_back().Line = FLine;
      ReadArticulatorBlock(articulators.back());
    }
  }
  for (const TArticulatorBlock& block : articulators) Articulator(stage, block);
}

IXMLPointData TReader::NewAnalysis(const IXMLStage& Stage, std::string_view Name) {
  if (IXMLNode existing = Stage->FindChild(Name)) return existing->As<TXMLPointData>();
  IXMLNode node = FSchema.InsertNode(Stage, Name);
  FSchema.CreateChildTree(node);
  return node->As<TXMLPointData>();
}

bool TReader::Landmark(const std::string& Line, std::string& Id, double& X, double& Y, bool& Skip) {
  std::string value;
  SplitAtChar(' ', Line, Id, value);
  Id = TrimBlanks(Id);
  value = TrimBlanks(value);
  Skip = value == "[none]";
  if (Skip) return true;
  std::string x, y;
  SplitAtChar(' ', value, x, y);
  try {
    X = StrToFloatDot(x);
    Y = StrToFloatDot(y);
    return true;
  } catch (const EConvertError&) {
    Report(FLine, "the landmark \"" + Id + "\" is left out: its coordinates \"" + value + "\" are not two numbers");
    return false;
  }
}

void TReader::PictureAnalysis(const IXMLStage& Stage, const std::string& Block) {
  const bool lateral = Block == "LATERAL", frontal = Block == "FRONTAL";
  const bool upper = Block == "UPPERBASAL", arch = upper || Block == "LOWERBASAL";
  const char* name = lateral ? "Lateral" : frontal ? "Frontal" : upper ? "UpperArch" : "LowerArch";
  IXMLPointData analysis = NewAnalysis(Stage, name);
  SetDate(analysis->Date(), Key("DATE"));
  if (auto enlargement = Key("ENLARGEMENT"))
    if (IXMLPicture picture = arch ? analysis->Model() : analysis->Xray())
      picture->SetEnlargement(Number("the enlargement", *enlargement));
  const int listLine = FLine + 1;
  if (Next() != "LANDMARKS") throw EFileError(Where() + "\"LANDMARKS\" expected");

  const std::string stageType = Stage->StageType();
  const bool keepsNasalLine = stageType == "AS" || stageType == "PS" || stageType == "SS";
  double x1 = 0, y1 = 0;
  if (arch) {
    analysis->AddPoint("re1")->SetXY(-10000, 6000);
    analysis->AddPoint("re2")->SetXY(-10000, 0);
  }
  for (;;) {
    const std::string line = Next();
    if (line == "END") break;
    std::string id;
    double x = 0, y = 0;
    bool skip = false;
    if (!Landmark(line, id, x, y, skip) || skip) continue;
    if (lateral) {
      if (id == "nl1" || id == "nl2") {
        if (!keepsNasalLine) continue;
        id = "c" + id;
      }
      if (id == "n") analysis->AddPoint("cbr1")->SetXY(x, y);
      IXMLPoint point = analysis->AddPoint(id);
      if (id == "re1") {
        point->SetAttribute("HwRef", FloatToStrDot(x) + " " + FloatToStrDot(y));
        x1 = x;
        y1 = y;
        point->SetXY(-10000, 6000);
      } else if (id == "re2") {
        point->SetAttribute("HwRef", FloatToStrDot(x) + " " + FloatToStrDot(y));
        point->SetXY(x1 - x - 10000, y1 - y + 6000);
      } else {
        point->SetXY(x, y);
      }
    } else if (frontal) {
      IXMLPoint point = analysis->AddPoint(id);
      if (id == "re1") {
        point->SetAttribute("Original", FloatToStrDot(x) + ";" + FloatToStrDot(y));
        point->SetXY(-8000, 6000);
      } else {
        point->SetXY(x, y);
      }
    } else {
      const std::string prefix = upper ? "reub" : "relb";
      if (id == prefix + "1") id = "ref1";
      else if (id == prefix + "2") id = "ref2";
      else if (upper && !id.empty()) id.pop_back();
      analysis->AddPoint(id)->SetXY(x, y);
    }
  }
  if (arch) {
    analysis->GetPoint("re1")->SetAttribute("HwRef", "0 0");
    if (analysis->IsValid2D("ref2")) {
      const double y2 = analysis->GetValidPoint("ref2")->GetY();
      IXMLPoint re2 = analysis->GetPoint("re2");
      re2->SetXY(-10000, y2 + 6000);
      re2->SetAttribute("HwRef", "0 " + FloatToStrDot(y2));
    } else {
      Report(listLine, std::string("the ") + name + " analysis has no second grid reference; \"re2\" stays at its default place");
    }
  }
  Next();  // the block's "END"
}

void TReader::ReadArticulatorBlock(TArticulatorBlock& Block) {
  const auto date = Key("DATE");
  if (date) Block.Date = date->empty() ? std::string() : DayNumberDate("the date", *date);
  const auto pin = Key("PINHEIGHT");
  Block.PinHeight = pin ? (pin->empty() ? std::string("0") : *pin) : std::string();
  if (!Block.PinHeight.empty()) Number("the pin height", Block.PinHeight);
  if (Next() != "LANDMARKS") throw EFileError(Where() + "\"LANDMARKS\" expected");
  for (;;) {
    const std::string line = Next();
    if (line == "END") break;
    Block.Landmarks.push_back({line, FLine});
  }
  Next();  // the block's "END"
}

void TReader::Articulator(const IXMLStage& Stage, const TArticulatorBlock& Block) {
  IXMLPointData lateral = Stage->Lateral();
  if (!lateral) {
    Report(Block.Line, "the articulator is left out: its stage has no Lateral analysis to build it from");
    return;
  }
  const bool existed = Stage->Articulator() != nullptr;
  IXMLArticulatorData articulator = NewAnalysis(Stage, "Articulator")->As<TXMLArticulatorData>();
  if (!existed) articulator->Init(lateral);
  if (Block.Date && articulator->Date()) articulator->Date()->SetText(*Block.Date);
  if (!Block.PinHeight.empty()) articulator->SetChildText("PinHeight", Block.PinHeight);
  for (const TLandmarkLine& landmark : Block.Landmarks) {
    std::string id, value;
    SplitAtCharOrTail(' ', landmark.Text, id, value);
    value = TrimBlanks(value);
    const auto* entry = std::find_if(std::begin(kArticulatorNames), std::end(kArticulatorNames),
                                     [&](const TArticulatorName& n) { return id == n.Old; });
    if (entry == std::end(kArticulatorNames) || value == "[none]") continue;
    IXMLPoint point = articulator->Points() ? articulator->Points()->GetPoint(entry->Id) : nullptr;
    if (!point) continue;
    // Exactly three integers; anything else leaves the point as Init made it (invalid).
    int parts = 0;
    for (std::size_t i = 0; i < value.size();) {
      while (i < value.size() && value[i] == ' ') ++i;
      if (i < value.size()) ++parts;
      while (i < value.size() && value[i] != ' ') ++i;
    }
    int x = 0, y = 0, z = 0;
    try {
      if (parts != 3) throw EConvertError("");
      ParseIntTriple(x, y, z, value);
    } catch (const EConvertError&) {
      Report(landmark.Line, "the landmark \"" + id + "\" is left out: its coordinates \"" + value +
                                "\" are not three integers");
      continue;
    }
    point->SetX(-x);
    point->SetY(-y);
    point->SetZ(z);
  }
}

void TReader::Simulations(const IXMLPatient& Patient) {
  if (!StartsWith("SIMULATIONS", Next())) return;
  for (;;) {
    if (Next() == "END") return;
    Simulation(Patient);
  }
}

void TReader::Simulation(const IXMLPatient& Patient) {
  IXMLNode node = Patient->Simulations()->AddChild("Simulation");
  FSchema.CreateChildTree(node);
  IXMLSimulation simulation = node->As<TXMLSimulation>();
  IXMLGeneralDataFrame general = simulation->GeneralData();
  IXMLOrthopaedicsFrame ortho = simulation->Orthopaedics();
  IXMLSurgeryFrame surgery = simulation->Surgery();
  IXMLArchChangeFrame arch = simulation->ArchChange();
  IXMLToothAdjustmentFrame tooth = simulation->ToothAdjustment();
  if (!general || !ortho || !surgery || !arch || !tooth)
    throw EXMLError(FSource + ": the patient schema gives a new simulation no parameter frames");

  // Every value is one line; a missing or displaced line reads as empty, which a number refuses.
  auto value = [&](std::string_view key) { return Key(key).value_or(std::string()); };
  auto real = [&](std::string_view key) { return Number(std::string("the value of ") + std::string(key), value(key)); };

  simulation->SetNo(value("NO"));
  simulation->SetSimulationType(value("TYPE"));
  for (const char* key : {"REFERENCE_1", "REFERENCE_2"}) {
    const std::string reference = value(key);
    (key[10] == '1' ? simulation->Reference1Node() : simulation->Reference2Node())
        ->SetText(reference.empty() ? "None" : reference);
  }
  simulation->TreatmentScenarioNode()->SetText(value("TREATMENT_SCENARIO"));

  general->SetPeriod(real("Period"));
  general->SetGrowthType(value("GrowthType"));
  general->SetLoSpaceRight(real("LoSpaceRight"));
  general->SetLoSpaceLeft(real("LoSpaceLeft"));
  general->SetCompensPrinciple(value("CompensPrincip"));

  ortho->SetMaxSagInhib(real("MaxSagInhib"));
  ortho->SetMaxSagStim(real("MaxSagStim"));
  ortho->SetInducMaxRot(real("InducMaxRot"));
  ortho->SetMaxRotCent(Lower(value("MaxRotCent")));
  ortho->SetMaxVertInhib(real("MaxVertInhib"));
  ortho->SetMaxTransStim(real("MaxTransStim"));
  ortho->SetMandSagStim(real("MandSagStim"));

  using TSetter = void (TXMLSurgeryFrame::*)(double);
  const std::pair<const char*, TSetter> surgeryKeys[] = {
      {"MaxSpaceToClose", &TXMLSurgeryFrame::SetMaxSpaceToClose},
      {"Autorot", &TXMLSurgeryFrame::SetAutorot},
      {"MaxSagLeFort", &TXMLSurgeryFrame::SetMaxSagLeFort},
      {"MaxRotMolCen", &TXMLSurgeryFrame::SetMaxRotMolCen},
      {"MaxRotIncCen", &TXMLSurgeryFrame::SetMaxRotIncCen},
      {"MandSagSplit", &TXMLSurgeryFrame::SetMandSagSplit},
      {"DisMandRotMolCen", &TXMLSurgeryFrame::SetDisMandRotMolCen},
      {"DisMandRotIncCen", &TXMLSurgeryFrame::SetDisMandRotIncCen},
      {"DisMaxVertAdjust", &TXMLSurgeryFrame::SetDisMaxVertAdjust},
      {"DisMaxRot", &TXMLSurgeryFrame::SetDisMaxRot},
      {"MandMaxSagAdjust", &TXMLSurgeryFrame::SetMandMaxSagAdjust},
      {"MandMaxVertAdjust", &TXMLSurgeryFrame::SetMandMaxVertAdjust},
      {"MandMaxRot", &TXMLSurgeryFrame::SetMandMaxRot},
      {"ChinSagAdjust", &TXMLSurgeryFrame::SetChinSagAdjust},
      {"ChinVertAdjust", &TXMLSurgeryFrame::SetChinVertAdjust},
      {"ChinRot", &TXMLSurgeryFrame::SetChinRot},
  };
  for (const auto& [key, setter] : surgeryKeys) ((*surgery).*setter)(real(key));

  arch->SetArchesSagAdjust(real("LoIncSagAdjust"));
  arch->SetArchesExpansion(real("LoArchExpan"));
  const std::string extractions = value("Extractions");
  const bool lower = extractions == "FourBicuspids" || extractions == "LowerBicuspids";
  const bool upperTeeth = extractions == "FourBicuspids" || extractions == "UpperBicuspids";
  for (const auto& [use, frame] : {std::pair{lower, arch->GetLowerExtractions()}, std::pair{upperTeeth, arch->GetUpperExtractions()}})
    if (use && frame)
      for (const char* t : {"l4", "r4"}) frame->SetTooth(t, kToothMissing);
  arch->SetInducMandRot(real("InducMandRot"));

  tooth->SetOlfAdjust(real("OlfAdjust"));
  const std::string centre = Lower(value("OlfAdjustCent"));
  const std::pair<const char*, const char*> centres[] = {{"mop", "opc"}, {"pop", "pop"}, {"opc", "opa"}, {"opa", "mop"}};
  for (const auto& [old, now] : centres)
    if (centre == old) tooth->SetOlfAdjustCent(now);
  tooth->SetLoIncAdjust(real("LoIncAdjust"));
  tooth->SetUpIncAdjust(real("UpIncAdjust"));
  tooth->SetLoMolAdjust(real("LoMolAdjust"));
  tooth->SetUpMolAdjust(real("UpMolAdjust"));
  Next();  // the block's "END"
}

}  // namespace

void TQuarnImporter::ImportQuarn2000(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                                     const IXMLEnvironment& /*Environment*/, const TXMLTSchemaDoc& PatientSchema) {
  CheckPlainFile(Filename);
  std::ifstream stream(Filename, std::ios::binary);
  if (!stream) throw EFileError(Filename.string() + ": the file cannot be opened");
  ImportQuarn2000(stream, Filename.string(), Patient, PatientSchema);
}

void TQuarnImporter::ImportQuarn2000(std::istream& Stream, const std::string& SourceName, const IXMLPatient& Patient,
                                     const TXMLTSchemaDoc& PatientSchema) {
  FMessages.clear();
  TReader(Stream, SourceName, PatientSchema, FMessages).Patient(Patient);
}
