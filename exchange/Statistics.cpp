#include "exchange/Statistics.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/FileBugs.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/Variable.h"
#include "model/XMLNode.h"
#include "simulation/Simulation.h"

namespace {

constexpr const char* kEndOfLine = "\r\n";
// The analyses of the landmark rows and of the variable rows, in table order.
constexpr const char* kPointAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch"};
constexpr const char* kVariableAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch", "Articulator"};

std::string NormalName(const std::string& name) {
  return std::filesystem::path(name).lexically_normal().string();
}

// --- reading ----------------------------------------------------------------------------------

// A cursor over the file's text. Line ends are CR LF, LF CR, a lone CR or a lone LF, as the
// earlier editions' line reader took them.
struct TTextCursor {
  std::string_view Text;
  std::size_t Pos = 0;

  bool AtEnd() const { return Pos >= Text.size(); }
  bool AtLineEnd() const { return AtEnd() || Text[Pos] == '\r' || Text[Pos] == '\n'; }
  void SkipLineEnd() {
    if (AtEnd()) return;
    const char first = Text[Pos++];
    if (!AtEnd() && (Text[Pos] == '\r' || Text[Pos] == '\n') && Text[Pos] != first) ++Pos;
  }
  std::string RestOfLine() {
    const std::size_t start = Pos;
    while (!AtLineEnd()) ++Pos;
    std::string line(Text.substr(start, Pos - start));
    SkipLineEnd();
    return line;
  }
  // An unquoted field up to the separator or the line end; the separator is consumed.
  std::string PlainField(char separator, bool& endsLine) {
    const std::size_t start = Pos;
    while (!AtLineEnd() && Text[Pos] != separator) ++Pos;
    std::string field(Text.substr(start, Pos - start));
    endsLine = AtLineEnd();
    if (endsLine) SkipLineEnd();
    else ++Pos;
    return field;
  }
  // A quoted field starting at the opening quote: doubled quotes stand for one, line breaks
  // inside belong to the field. The rest of the line after the closing quote is dropped.
  std::string QuotedField() {
    std::string field;
    ++Pos;
    while (!AtEnd()) {
      const char c = Text[Pos++];
      if (c != '"') {
        field += c;
      } else if (!AtEnd() && Text[Pos] == '"') {
        field += '"';
        ++Pos;
      } else {
        break;
      }
    }
    RestOfLine();
    return field;
  }
};

bool IsIndex(std::string_view field) {
  const std::string trimmed = TrimBlanks(field);
  if (trimmed.empty()) return false;
  for (const char c : trimmed)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// --- the group ----------------------------------------------------------------------------------

TStatistics::TStatistics(std::string AFilename) : Filename(std::move(AFilename)) {}

TStatistics::~TStatistics() = default;

bool TStatistics::IsListed(const std::string& AFilename) const {
  const std::string name = NormalName(AFilename);
  for (const auto& member : Patients)
    if (NormalName(member->Filename) == name) return true;
  return false;
}

TStatisticsPatient* TStatistics::AddPatient(const std::string& AFilename) {
  if (IsListed(AFilename)) return nullptr;
  Patients.push_back(std::make_unique<TStatisticsPatient>(AFilename));
  return Patients.back().get();
}

std::vector<std::string> TStatistics::AddPatients(const std::vector<std::string>& Filenames) {
  std::vector<std::string> listed;
  for (const std::string& name : Filenames) {
    if (AddPatient(name)) Modified = true;
    else listed.push_back(name);
  }
  return listed;
}

void TStatistics::SetVisibility(bool ShowMean, const std::vector<std::size_t>& VisibleMembers) {
  MeanVisible = ShowMean;
  for (const auto& member : Patients) member->Visible = false;
  for (const std::size_t i : VisibleMembers)
    if (i < Patients.size()) Patients[i]->Visible = true;
}

void TStatistics::LoadPatients(const TPatientReferences& References) {
  // Members are upgraded without regimens: the photo landmarks keep the order of their file.
  TPatientReferences references = References;
  references.Regimens = nullptr;
  for (const auto& member : Patients) {
    if (member->XMLPatientDoc) continue;
    std::error_code error;
    if (!std::filesystem::is_regular_file(member->Filename, error)) continue;
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(member->Filename, references);
    member->Patient = GetPatient(*doc);
    member->XMLPatientDoc = std::move(doc);
  }
}

// --- the statistics file ------------------------------------------------------------------------

void TStatistics::ReadFile(const std::filesystem::path& AFilename) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFilename, error))
    throw EFileError("cannot read \"" + AFilename.string() + "\": no such file");
  std::ifstream in(AFilename, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in && !in.eof()) throw EFileError("cannot read \"" + AFilename.string() + "\"");
  const std::string text = RepairUtf8(bytes);
  TTextCursor cursor{text};
  // "sep=" names Excel's separator; the group keeps its own.
  if (std::string_view(text).substr(0, 4) == "sep=") cursor.RestOfLine();
  cursor.RestOfLine();  // "Patients,Filename"
  while (!cursor.AtEnd()) {
    bool endsLine = false;
    const std::string index = cursor.PlainField(CommaSeparator, endsLine);
    if (index.empty() || endsLine || !IsIndex(index)) break;
    std::string name;
    if (!cursor.AtEnd() && cursor.Text[cursor.Pos] == '"') name = cursor.QuotedField();
    else name = cursor.RestOfLine();  // older files did not quote: the name is the whole rest
    AddPatient(name);
  }
  Modified = false;
}

void TStatistics::AppendField(std::string& Out, std::string_view Text) const {
  const char special[] = {CommaSeparator, '"', '\r', '\n'};
  if (Text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
    Out += Text;
    return;
  }
  Out += '"';
  for (const char c : Text) {
    if (c == '"') Out += '"';
    Out += c;
  }
  Out += '"';
}

std::string TStatistics::FileText() const {
  const std::string c(1, CommaSeparator);
  std::string out = "sep=" + c + kEndOfLine;
  out += "Patients" + c + "Filename" + kEndOfLine;
  for (std::size_t i = 0; i < Patients.size(); ++i) {
    out += std::to_string(i) + c;
    AppendField(out, Patients[i]->Filename);
    out += kEndOfLine;
  }
  out += kEndOfLine;
  WriteData(out);
  return out;
}

void TStatistics::WriteFile(const std::filesystem::path& AFilename) {
  WriteFileAtomically(AFilename, FileText());
  Modified = false;
}

// --- the table ----------------------------------------------------------------------------------

std::string TStatistics::RowKey(const std::string& Data, const std::string& Number,
                                const std::string& Analysis, const std::string& Variable) {
  std::string key = Data;
  for (const std::string* part : {&Number, &Analysis, &Variable})
    if (!part->empty()) key += "." + *part;
  return key;
}

std::string TStatistics::AgeText(const IXMLAge& Age) {
  if (!Age || !Age->Valid()) return "";
  if (Age->Adult()) return "18";
  return FloatToStrDot(RoundHalfEven(Age->Age() * 100 / 365.25) / 100);
}

void TStatistics::WriteRow(std::string& Out, const std::string& Data, const std::string& Number,
                           const std::string& Analysis, const std::string& Variable,
                           const std::vector<std::string>& Values) const {
  const char c = CommaSeparator;
  AppendField(Out, RowKey(Data, Number, Analysis, Variable));
  for (const std::string* part : {&Data, &Number, &Analysis, &Variable}) {
    Out += c;
    AppendField(Out, *part);
  }
  for (const std::string& value : Values) {
    Out += c;
    AppendField(Out, value);
  }
  Out += kEndOfLine;
}

void TStatistics::WriteData(std::string& Out) const {
  const char c = CommaSeparator;
  Out += std::string("Key") + c + "Data" + c + "Number" + c + "Analysis" + c + "Variable" + c + "Mean";
  for (std::size_t i = 0; i < Patients.size(); ++i) Out += c + std::to_string(i);
  Out += kEndOfLine;
  if (Patients.empty()) return;
  WriteMaindataRow(Out);
  WriteStageTable(Out);
  WriteSimulationTable(Out);
}

void TStatistics::WriteMaindataRow(std::string& Out) const {
  const auto sexOf = [](const IXMLPatient& patient) -> std::string {
    IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
    IXMLNode sex = maindata ? maindata->SexNode() : nullptr;
    return sex ? sex->Text() : "";
  };
  std::vector<std::string> values{sexOf(MeanPatient)};
  for (const auto& member : Patients) values.push_back(sexOf(member->Patient));
  WriteRow(Out, "Patient", "", "", "maindata.sex", values);
}

namespace {

// The landmark Ids of one table block: "re1", "re2", "re3" and the regimen's sequence.
std::vector<std::string> RowIds(const TPointSequenceSource* regimens, const std::string& regimen,
                                const std::string& analysis) {
  std::vector<std::string> ids{"re1", "re2", "re3"}, sequence;
  if (regimens && regimens->GetPointSequenceIds(regimen, analysis, sequence))
    ids.insert(ids.end(), sequence.begin(), sequence.end());
  return ids;
}

std::string Coordinate(const IXMLPoint& point, bool y) {
  return point ? FloatToStrDot(y ? point->GetY() : point->GetX()) : "";
}

IXMLPointData AnalysisOf(const IXMLDataSet& dataSet, const char* name) {
  return dataSet ? dataSet->GetAnalysis(name) : nullptr;
}

}  // namespace

void TStatistics::WriteStageTable(std::string& Out) const {
  if (!MeanPatient) return;
  std::vector<std::array<IXMLDataSet, 9>> slots(Patients.size() + 1);
  for (int s = 1; s <= 9; ++s) slots[0][s - 1] = MeanPatient->GetStageByNo(s);
  for (std::size_t i = 0; i < Patients.size() && i < FStageSlots.size(); ++i)
    for (int s = 0; s < 9; ++s) slots[i + 1][s] = FStageSlots[i][s];
  for (int s = 1; s <= 9; ++s) {
    if (!slots[0][s - 1]) continue;
    const auto row = [&](const char* variable, auto value) {
      std::vector<std::string> values;
      for (const auto& patient : slots) {
        IXMLStage stage = patient[s - 1] ? patient[s - 1]->As<TXMLStage>() : nullptr;
        values.push_back(stage ? value(stage) : "");
      }
      WriteRow(Out, "Stage", std::to_string(s), "", variable, values);
    };
    const auto age = [](IXMLAge (TXMLCDS::*getter)() const) {
      return [getter](const IXMLStage& stage) {
        IXMLCDS cds = stage->CDS();
        return cds ? AgeText(((*cds).*getter)()) : std::string();
      };
    };
    row("type", [](const IXMLStage& stage) { return stage->StageType(); });
    row("chronological_age", age(&TXMLCDS::ChronologicalAge));
    row("skeletal_age", age(&TXMLCDS::SkeletalAge));
    row("dental_age", age(&TXMLCDS::DentalAge));
    // "heigth" is the row name the groups' spreadsheets have always been keyed by.
    row("heigth", [](const IXMLStage& stage) {
      IXMLNode height = stage->HeightNode();
      return height ? height->Text() : std::string();
    });
  }
  WriteDataSetRows(Out, "Stage", slots);
}

void TStatistics::WriteSimulationTable(std::string& Out) const {
  if (!MeanPatient) return;
  std::vector<std::array<IXMLDataSet, 9>> slots(Patients.size() + 1);
  for (int s = 1; s <= 9; ++s) slots[0][s - 1] = MeanPatient->GetSimulationByNo(s);
  for (std::size_t i = 0; i < Patients.size() && i < FSimulationSlots.size(); ++i)
    for (int s = 0; s < 9; ++s) slots[i + 1][s] = FSimulationSlots[i][s];
  WriteDataSetRows(Out, "Simulation", slots);
}

// The landmark rows (unless ShortDataSet) and the variable rows of one table; Slots[0] holds
// the mean's data sets, which choose the rows: their analyses, their regimen's landmark Ids
// (simulations always those of "Complete") and their visible variables.
void TStatistics::WriteDataSetRows(std::string& Out, const std::string& Data,
                                   const std::vector<std::array<IXMLDataSet, 9>>& Slots) const {
  const auto sets = [&](int s, const char* analysis) {
    std::vector<IXMLPointData> result;
    for (const auto& patient : Slots) result.push_back(AnalysisOf(patient[s - 1], analysis));
    return result;
  };
  if (!ShortDataSet) {
    for (const char* analysis : kPointAnalyses)
      for (int s = 1; s <= 9; ++s) {
        const IXMLDataSet& mean = Slots[0][s - 1];
        if (!mean || !mean->GetAnalysis(analysis)) continue;
        IXMLStage stage = mean->TryAs<TXMLStage>();
        const std::vector<IXMLPointData> analyses = sets(s, analysis);
        std::vector<IXMLPoint> points(analyses.size());
        for (const std::string& id : RowIds(StoredRegimens, stage ? stage->RegimenName() : "Complete", analysis)) {
          for (std::size_t i = 0; i < analyses.size(); ++i)
            points[i] = analyses[i] ? analyses[i]->GetValidPoint(id) : nullptr;
          for (const bool y : {false, true}) {
            std::vector<std::string> values;
            for (const IXMLPoint& point : points) values.push_back(Coordinate(point, y));
            WriteRow(Out, Data, std::to_string(s), analysis, id + (y ? ".y" : ".x"), values);
          }
        }
      }
  }
  for (const char* analysis : kVariableAnalyses)
    for (int s = 1; s <= 9; ++s) {
      const IXMLDataSet& mean = Slots[0][s - 1];
      if (!mean || !mean->GetAnalysis(analysis)) continue;
      const std::vector<IXMLPointData> analyses = sets(s, analysis);
      std::vector<IXMLVariables> sources;
      for (const IXMLPointData& set : analyses) sources.push_back(set ? set->GetVariables() : nullptr);
      const IXMLVariables& variables = sources[0];
      std::vector<IXMLVariable> found(sources.size());
      for (IXMLVariable v = variables ? variables->GetFirst() : nullptr; v; v = variables->GetNext(v)) {
        if (!v->Visible()) continue;
        const std::string id = v->Id();
        for (std::size_t i = 0; i < sources.size(); ++i) found[i] = sources[i] ? sources[i]->GetVariable(id) : nullptr;
        for (const bool deviation : {false, true}) {
          if (deviation && ShortDataSet) continue;
          std::vector<std::string> values;
          for (const IXMLVariable& variable : found)
            values.push_back(!variable ? "" : deviation ? variable->Deviation() : variable->VarValue());
          WriteRow(Out, Data, std::to_string(s), analysis, id + (deviation ? ".dev" : ".value"), values);
        }
      }
    }
}
