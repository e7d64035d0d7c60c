#include "model/Patient.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"

namespace {

// The child of that name when it is an analysis; null otherwise, so that the rules never raise.
IXMLPointData AnalysisOf(const IXMLDataSet& dataSet, std::string_view name) {
  if (!dataSet) return nullptr;
  IXMLNode child = dataSet->FindChild(name);
  return child ? child->TryAs<TXMLPointData>() : nullptr;
}

int StageNumber(const IXMLStage& stage) {
  const std::string text = stage->No();
  const std::string digits = TrimBlanks(text);
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end)
    throw EConvertError("the stage number \"" + text + "\" is not a number");
  return value;
}

}  // namespace

void TXMLPatient::AfterConstruction() {
  RegisterChildNode<TXMLMaindata>("MainData");
  RegisterChildNode<TXMLStages>("Stages");
  RegisterChildNode<TXMLSimulations>("Simulations");
}

IXMLPatient GetPatient(TXMLDocument& Doc) { return Doc.GetDocBinding<TXMLPatient>("Patient"); }

// ---------------------------------------------------------------- navigation and main data

IXMLStages TXMLPatient::Stages() const {
  IXMLNode node = FindChild("Stages");
  return node ? node->As<TXMLStages>() : nullptr;
}

IXMLSimulations TXMLPatient::Simulations() const {
  IXMLNode node = FindChild("Simulations");
  return node ? node->As<TXMLSimulations>() : nullptr;
}

IXMLMaindata TXMLPatient::Maindata() const {
  IXMLNode node = FindChild("MainData");
  return node ? node->As<TXMLMaindata>() : nullptr;
}

IXMLStage TXMLPatient::GetStageByNo(int No) const {
  IXMLStages stages = Stages();
  return stages ? stages->GetStageByNo(No) : nullptr;
}

IXMLSimulation TXMLPatient::GetSimulationByNo(int No) const {
  IXMLSimulations simulations = Simulations();
  return simulations ? simulations->GetSimulationByNo(No) : nullptr;
}

std::string TXMLPatient::GetValueAttribute(std::string_view Id, std::string_view Attr) const {
  IXMLMaindata maindata = Maindata();
  IXMLNode node = maindata ? maindata->FindChild(Id) : nullptr;
  return node ? node->Attribute(Attr) : std::string();
}

void TXMLPatient::SetValueAttribute(std::string_view Id, std::string_view Attr, std::string_view Value) {
  IXMLMaindata maindata = Maindata();
  if (IXMLNode node = maindata ? maindata->FindChild(Id) : nullptr) node->SetAttribute(Attr, Value);
}

IXMLDataSet TXMLPatient::GetFirstVisibleDataSet() const {
  if (IXMLStages stages = Stages())
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
      if (stage->Visible()) return stage;
  if (IXMLSimulations simulations = Simulations())
    for (IXMLSimulation simulation = simulations->GetFirst(); simulation;
         simulation = simulations->GetNext(simulation))
      if (simulation->Visible()) return simulation;
  return nullptr;
}

std::string TXMLPatient::GetPatientIdentifier() const {
  if (IXMLMaindata maindata = Maindata()) {
    if (IXMLNode identifier = maindata->IdentifierNode()) return identifier->Text();
    if (IXMLNode cpr = maindata->FindChild("CPR")) return cpr->Text();
  }
  return "No Identifier";
}

int TXMLPatient::GetNoVisibleAnalyses(std::string_view AnalysisType) const {
  int count = 0;
  if (IXMLStages stages = Stages()) count += stages->GetNoVisibleAnalyses(AnalysisType);
  if (IXMLSimulations simulations = Simulations()) count += simulations->GetNoVisibleAnalyses(AnalysisType);
  return count;
}

// ---------------------------------------------------------------- reference stages

int TXMLPatient::CountStagesWithAnalysis(std::string_view Name) const {
  int count = 0;
  if (IXMLStages stages = Stages())
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
      if (AnalysisOf(stage, Name)) ++count;
  return count;
}

IXMLStage TXMLPatient::FindStageWithValidAnalysis(std::string_view Name) const {
  IXMLStages stages = Stages();
  if (!stages) return nullptr;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
    IXMLPointData analysis = AnalysisOf(stage, Name);
    // An articulator has no placement landmark; having one is enough.
    if (analysis && (Name == "Articulator" || HasValidAnalysisData(analysis))) return stage;
  }
  return nullptr;
}

IXMLStage TXMLPatient::GetReferenceStage(std::string_view View) const {
  IXMLStages stages = Stages();
  if (!stages) return nullptr;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
    if (AnalysisOf(stage, View)) return stage;
  return nullptr;
}

// Stage numbers run 1 to 9; Free[0] is unused.
void TXMLPatient::AddValidStagesNumbers(std::vector<std::string>& Values) const {
  IXMLStages stages = Stages();
  IXMLStage current = stages ? stages->Current() : nullptr;
  if (!current) return;
  const int c = StageNumber(current);
  if (c == 1) {
    Values.emplace_back("1");
    return;
  }
  std::array<bool, 10> free{};
  for (int i = 1; i <= 9; ++i) free[i] = !stages->GetStageByNo(i);
  for (const char* name : AnalysisNames) {
    IXMLStage reference = FindStageWithValidAnalysis(name);
    if (!reference) continue;
    const int n = StageNumber(reference);
    if (c == n) {
      // The reference must stay in front of every later stage that has this analysis.
      bool blocked = false;
      for (int i = std::max(n + 1, 1); i <= 9; ++i) {
        blocked = blocked || AnalysisOf(stages->GetStageByNo(i), name) != nullptr;
        if (blocked) free[i] = false;
      }
    } else if (AnalysisOf(current, name)) {
      for (int i = 1; i <= n && i <= 9; ++i) free[i] = false;
    }
  }
  // A number outside 1 to 9 stays unoffered rather than writing outside the table.
  if (c >= 1 && c <= 9) free[c] = true;
  for (int i = 1; i <= 9; ++i)
    if (free[i]) Values.emplace_back(1, static_cast<char>('0' + i));
}

// ---------------------------------------------------------------- rules

bool TXMLPatient::HasValidAnalysisData(const IXMLPointData& Analysis) const {
  return Analysis && Analysis->IsValid2D("re1");
}

bool TXMLPatient::CanSimulateFromStage(const IXMLStage& Stage) const {
  return AnalysisOf(Stage, "Lateral") != nullptr;
}

bool TXMLPatient::CanSimulate() const {
  IXMLStages stages = Stages();
  if (!stages) return false;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
    if (CanSimulateFromStage(stage)) return true;
  return false;
}

// Nine is the most a patient holds (numbers 1 to 9); a file that already holds more gets no
// further one either.
bool TXMLPatient::CanAddStage() const {
  IXMLStages stages = Stages();
  if (!stages) return false;
  const int count = stages->Count();
  if (count >= 9) return false;
  return count == 0 || HasValidAnalysisData(AnalysisOf(stages->GetFirst(), "Lateral"));
}

bool TXMLPatient::CanAddSimulation() const {
  IXMLStages stages = Stages();
  IXMLSimulations simulations = Simulations();
  if (!stages || !simulations || simulations->Count() >= 9) return false;
  IXMLStage first = stages->GetFirst();
  return first && HasValidAnalysisData(AnalysisOf(first, "Lateral"));
}

bool TXMLPatient::IsReferenceForSimulation(const IXMLStage& Stage) const {
  IXMLSimulations simulations = Simulations();
  if (!Stage || !simulations) return false;
  const std::string no = Stage->No();
  for (IXMLSimulation simulation = simulations->GetFirst(); simulation;
       simulation = simulations->GetNext(simulation)) {
    // Read by node, so that a simulation lacking one refers to nothing instead of raising.
    for (const IXMLNode& reference : {simulation->Reference1Node(), simulation->Reference2Node()})
      if (reference && reference->Text() == no) return true;
  }
  return false;
}

bool TXMLPatient::CanDeleteStage(const IXMLStage& Stage) const {
  if (!Stage) return false;
  if (Stage->No() == "1") {
    IXMLStages stages = Stages();
    if (stages && stages->Count() >= 2) return false;
  }
  return !IsReferenceForSimulation(Stage);
}

bool TXMLPatient::CanDeleteSimulation(const IXMLSimulation& /*Simulation*/) const { return true; }

bool TXMLPatient::CanDeleteAnalysis(const IXMLPointData& Analysis) const {
  if (!Analysis) return false;
  IXMLNode parent = Analysis->ParentNode();
  IXMLDataSet owner = parent ? parent->TryAs<TXMLDataSet>() : nullptr;
  if (!owner) return true;
  if (AnalysisOf(owner, "Lateral") == Analysis) {
    if (CountStagesWithAnalysis("Lateral") >= 2) {
      IXMLStage reference = FindStageWithValidAnalysis("Lateral");
      if (reference && AnalysisOf(reference, "Lateral") == Analysis) return false;
    }
    for (const char* other : {"Frontal", "UpperArch", "LowerArch", "Articulator"})
      if (AnalysisOf(owner, other)) return false;
  }
  if (AnalysisOf(owner, "Articulator") == Analysis)
    if (IXMLStage stage = owner->TryAs<TXMLStage>(); stage && IsReferenceForSimulation(stage)) return false;
  return true;
}

bool TXMLPatient::CanDeletePhoto(const IXMLPointData& Analysis) const {
  if (!Analysis) return false;
  IXMLPoints photoPoints = Analysis->PhotoPoints();
  return photoPoints && photoPoints->Count() > 0;
}

// ---------------------------------------------------------------- Clean

void TXMLPatient::Clean() {
  FVariableStage1AsReference = false;
  if (IXMLStages stages = Stages()) {
    while (IXMLStage stage = stages->GetFirst()) {
      stage->Clean();
      stages->RemoveChild(stage);
    }
    stages->SetCurrent(nullptr);
  }
  if (IXMLSimulations simulations = Simulations()) {
    while (IXMLSimulation simulation = simulations->GetFirst()) {
      simulation->Clean();
      simulations->RemoveChild(simulation);
    }
    simulations->SetCurrent(nullptr);
  }
}

void TXMLPatient::RemoveStage(const IXMLStage& Stage) {
  IXMLStages stages = Stages();
  if (!stages || !Stage || Stage->ParentNode() != stages) return;
  const bool lateral = Stage->Lateral() != nullptr;
  Stage->Clean();
  stages->RemoveChild(Stage);
  if (lateral) ForgetLateralRotationWithoutLateral();
}

void TXMLPatient::RemoveStageAnalysis(const IXMLStage& Stage, std::string_view Name) {
  IXMLNode analysis = Stage ? Stage->FindChild(Name) : nullptr;
  if (!analysis) return;
  if (auto points = analysis->TryAs<TXMLPointData>(); points && Name != "Articulator") points->Clean();
  Stage->RemoveChild(analysis);
  if (Name == "Lateral") ForgetLateralRotationWithoutLateral();
}

void TXMLPatient::ForgetLateralRotationWithoutLateral() {
  IXMLStages stages = Stages();
  if (!stages) return;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
    if (stage->Lateral()) return;
  IXMLMaindata maindata = Maindata();
  if (IXMLNode rotation = maindata ? maindata->LateralRotationNode() : nullptr) rotation->SetText("0");
}

// ---------------------------------------------------------------- numbers of new data sets

namespace {

// The lowest of 1 to 9 that Taken does not hold; 0 when all are.
template <class Taken>
int LowestFreeNo(Taken&& taken) {
  for (int no = 1; no <= 9; ++no)
    if (!taken(no)) return no;
  return 0;
}

// Some data set of List other than Except has the "No" text No.
template <class List, class DataSet>
bool NoTaken(const List& list, std::string_view No, const DataSet& Except) {
  if (!list) return false;
  for (DataSet other = list->GetFirst(); other; other = list->GetNext(other))
    if (other != Except && other->No() == No) return true;
  return false;
}

}  // namespace

int LowestFreeStageNo(const IXMLPatient& Patient) {
  return Patient ? LowestFreeNo([&](int no) { return Patient->GetStageByNo(no) != nullptr; }) : 0;
}

int LowestFreeSimulationNo(const IXMLPatient& Patient) {
  return Patient ? LowestFreeNo([&](int no) { return Patient->GetSimulationByNo(no) != nullptr; }) : 0;
}

bool IsStageNoTaken(const IXMLPatient& Patient, std::string_view No, const IXMLStage& Except) {
  return NoTaken(Patient ? Patient->Stages() : nullptr, No, Except);
}

bool IsSimulationNoTaken(const IXMLPatient& Patient, std::string_view No, const IXMLSimulation& Except) {
  return NoTaken(Patient ? Patient->Simulations() : nullptr, No, Except);
}

namespace {

template <class List>
std::string NumbersFault(const List& list, const std::string& kind) {
  if (!list) return {};
  const int count = list->Count();
  if (count > 9)
    return "holds " + std::to_string(count) + " " + kind + "s; a patient has at most 9 " + kind +
           "s, numbered 1 to 9";
  std::array<bool, 10> seen{};
  for (auto item = list->GetFirst(); item; item = list->GetNext(item)) {
    if (!item->HasChild("No")) return "holds a " + kind + " without a number; " + kind + "s are numbered 1 to 9";
    const std::string no = item->No();
    if (no.size() != 1 || no[0] < '1' || no[0] > '9')
      return "holds a " + kind + " numbered \"" + no + "\"; " + kind + "s are numbered 1 to 9";
    if (std::exchange(seen[std::size_t(no[0] - '0')], true))
      return "holds two " + kind + "s numbered " + no + "; each " + kind + " has a number of its own";
  }
  return {};
}

}  // namespace

std::string StageAddRefusal(const IXMLPatient& Patient) {
  if (!Patient || Patient->CanAddStage()) return {};
  IXMLStages stages = Patient->Stages();
  if (!stages) return {};
  if (stages->Count() >= 9) return "a patient has at most 9 stages";
  // The later stages are placed by the first stage's lateral tracing.
  IXMLStage first = stages->GetFirst();
  const std::string no = first->No();
  if (!AnalysisOf(first, "Lateral"))
    return "not before stage " + no + " has a Lateral analysis with its X-ray; add it with Add Analysis in the "
           "Lateral view";
  return "not before stage " + no + "'s lateral X-ray is placed; choose the picture in its data-set editor under "
         "Lateral, Xray, Filename";
}

std::string DataSetNumbersFault(const IXMLPatient& Patient) {
  if (!Patient) return {};
  std::string fault = NumbersFault(Patient->Stages(), "stage");
  if (fault.empty()) fault = NumbersFault(Patient->Simulations(), "simulation");
  return fault;
}

std::string NewStageType(std::string_view Previous) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kFollowers = {{
      {"", "MA"},
      {"MA", "TA"},
      {"GP", "TA"},
      {"TP", "TA"},
      {"TA", "SA"},
      {"RP", "SA"},
      {"SA", "SA"},
      {"MS", "BS"},
      {"BS", "AS"},
      {"PS", "AS"},
      {"AS", "SS"},
      {"SS", "SS"},
  }};
  for (const auto& [previous, next] : kFollowers)
    if (previous == Previous) return std::string(next);
  return "TA";
}

std::string PreviousStageType(const IXMLPatient& Patient, int No) {
  if (!Patient) return {};
  for (int no = No - 1; no >= 1; --no)
    if (IXMLStage stage = Patient->GetStageByNo(no)) return stage->StageType();
  return {};
}
