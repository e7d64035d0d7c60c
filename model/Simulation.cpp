#include "model/Simulation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <vector>

#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/PointData.h"
#include "model/SimulationEngine.h"
#include "model/StringLib.h"

namespace {

bool BooleanText(const std::string& text, std::string_view field) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "true") return true;
  if (lower == "false") return false;
  try {
    return StrToFloatDot(text) != 0;
  } catch (const EConvertError&) {
    throw EConvertError("the field \"" + std::string(field) + "\" of \"GeneralData\" holds \"" +
                        text + "\", which is not a Boolean");
  }
}

}  // namespace

void TXMLSimulation::AfterConstruction() {
  for (const auto& [name, factory] : FrameClasses()) RegisterChildNode(name, factory);
  TXMLDataSet::AfterConstruction();
}

std::string TXMLSimulation::Identifier() const { return "Simulation" + No(); }

IXMLNode TXMLSimulation::RequiredChild(std::string_view Name) const {
  IXMLNode child = FindChild(Name);
  if (!child)
    throw EXMLError(Identifier() + " has no element \"" + std::string(Name) + "\"");
  return child;
}

std::string TXMLSimulation::SimulationType() const { return RequiredChild("Type")->Text(); }
std::string TXMLSimulation::TreatmentScenario() const {
  return RequiredChild("TreatmentScenario")->Text();
}
std::string TXMLSimulation::Reference1() const { return RequiredChild("Reference1")->Text(); }
std::string TXMLSimulation::Reference2() const { return RequiredChild("Reference2")->Text(); }
void TXMLSimulation::SetSimulationType(std::string_view Value) {
  RequiredChild("Type")->SetText(Value);
}

std::optional<int> TXMLSimulation::ReferenceNo(std::string_view Name) const {
  const std::string text = RequiredChild(Name)->Text();
  if (text == "None") return std::nullopt;
  const std::string digits = TrimBlanks(text);
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end)
    throw EConvertError("the element \"" + std::string(Name) + "\" of " + Identifier() +
                        " holds \"" + text + "\", which is neither \"None\" nor a stage number");
  return value;
}

std::optional<int> TXMLSimulation::Reference1No() const { return ReferenceNo("Reference1"); }
std::optional<int> TXMLSimulation::Reference2No() const { return ReferenceNo("Reference2"); }

IXMLGeneralDataFrame TXMLSimulation::GeneralData() const {
  return ChildAs<TXMLGeneralDataFrame>("GeneralData");
}
IXMLOrthopaedicsFrame TXMLSimulation::Orthopaedics() const {
  return ChildAs<TXMLOrthopaedicsFrame>("Orthopaedics");
}
IXMLSurgeryFrame TXMLSimulation::Surgery() const { return ChildAs<TXMLSurgeryFrame>("Surgery"); }
IXMLArchChangeFrame TXMLSimulation::ArchChange() const {
  return ChildAs<TXMLArchChangeFrame>("ArchChange");
}
IXMLToothAdjustmentFrame TXMLSimulation::ToothAdjustment() const {
  return ChildAs<TXMLToothAdjustmentFrame>("ToothAdjustment");
}
IXMLLipAdjustmentFrame TXMLSimulation::LipAdjustment() const {
  return ChildAs<TXMLLipAdjustmentFrame>("LipAdjustment");
}

IXMLNode TXMLSimulation::Description() const { return FindChild("Description"); }
IXMLNode TXMLSimulation::TreatmentScenarioNode() const { return FindChild("TreatmentScenario"); }
IXMLNode TXMLSimulation::Reference1Node() const { return FindChild("Reference1"); }
IXMLNode TXMLSimulation::Reference2Node() const { return FindChild("Reference2"); }

void TXMLSimulation::Update(const IXMLPredefinedStructures& /*PSS*/) {}

std::string TXMLSimulation::GeneralDataText(std::string_view Name) const {
  IXMLNode general = FindChild("GeneralData");
  IXMLNode child = general ? general->FindChild(Name) : nullptr;
  if (!child)
    throw EConvertError(Identifier() + " has no \"GeneralData\" element \"" + std::string(Name) +
                        "\"");
  return child->Text();
}

bool TXMLSimulation::AutoArticCorr() const {
  return BooleanText(GeneralDataText("AutoArticCorr"), "AutoArticCorr");
}

void TXMLSimulation::Simulate(const IXMLStage& Reference1, const IXMLStage& Reference2, const std::string& Sex,
                              const std::string& Ethnic, const IXMLSimulationConstants& SC,
                              const IXMLPredefinedStructures& PSS, bool FromEarlierRun) {
  if (!Reference1 || !Reference1->Lateral()) return;
  if (!SC) throw EXMLError(Identifier() + " cannot be simulated without the simulation constants");
  SimulationEngine().Simulate(*this, Reference1, Reference2, Sex, Ethnic, SC, PSS, FromEarlierRun);
}

namespace {

// The points each surgical move needs, as the surgery steps use them: a Grow its centre and the
// landmark its direction is taken from ("uip" stands on "isi", "n" and "sa"), a rotation its
// centre.
struct TSurgeryMoveBase {
  std::string_view Name;
  std::vector<std::string_view> Points;
};
const TSurgeryMoveBase kSurgeryMoveBases[] = {
    {"MaxSpaceToClose", {"isp", "opc"}}, {"MandMaxSagAdjust", {"isi", "n", "sa"}},
    {"MandMaxVertAdjust", {"isi", "n", "sa"}}, {"MandMaxRot", {"isi"}},
    {"Autorot", {"ar"}}, {"MaxSagLeFort", {"isp", "opc"}},
    {"MaxRotMolCen", {"csm"}}, {"MaxRotIncCen", {"iic"}},
    {"MandSagSplit", {"opa", "opc"}}, {"DisMandRotMolCen", {"cim"}},
    {"DisMandRotIncCen", {"iii"}}, {"DisMaxVertAdjust", {"oxns", "oxni"}},
    {"DisMaxRot", {"oxni"}}, {"ChinSagAdjust", {"osdi", "oscs"}},
    {"ChinVertAdjust", {"osdi", "n"}}, {"ChinRot", {"osci"}},
};

}  // namespace

std::string SurgeryMoveObstacle(const TXMLSimulation& Simulation, std::string_view Name) {
  const auto base = std::find_if(std::begin(kSurgeryMoveBases), std::end(kSurgeryMoveBases),
                                 [&](const TSurgeryMoveBase& b) { return b.Name == Name; });
  if (base == std::end(kSurgeryMoveBases)) return {};
  // Only a surgical simulation makes surgical moves; what another keeps in its frame is its own.
  const IXMLNode type = Simulation.FindChild("Type");
  if (!type || type->Text() != "Surgical") return {};
  const IXMLNode referenceNode = Simulation.Reference1Node();
  const std::string reference = referenceNode ? referenceNode->Text() : std::string();
  const std::string stage = reference.empty() || reference == "None" ? "the reference stage" : "stage " + reference;
  IXMLPointData lateral = Simulation.Lateral();
  if (!lateral) return std::string(Name) + " cannot be simulated: " + stage + " has no lateral analysis.";
  std::string missing;
  int count = 0;
  for (std::string_view id : base->Points) {
    if (lateral->IsValid2D(id)) continue;
    missing += (missing.empty() ? "\"" : ", \"") + std::string(id) + "\"";
    ++count;
  }
  if (missing.empty()) return {};
  return std::string(Name) + " cannot be simulated: the lateral analysis of " + stage + " has no " + missing +
         (count == 1 ? ", the point" : ", the points") +
         " the move is made from. Digitise the landmarks " + (count == 1 ? "it is" : "they are") +
         " built from (the incisors and molars for the occlusal points) first.";
}
