#include "model/Environment.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "model/MathLib.h"
#include "model/StringLib.h"

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Appends a setting with its value at the end of Group.
void AddSetting(const IXMLNode& group, std::string_view name, std::string_view value) {
  group->AddChild(name)->SetText(value);
}

void RenameInEachScenario(const IXMLNode& scenarios,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> names) {
  for (const IXMLNode& scenario : scenarios->Children())
    for (const auto& [oldName, newName] : names) RenameChildNode(scenario, oldName, newName);
}

}  // namespace

IXMLNode TXMLEnvironment::FindProperty(std::string_view PropertyString) const {
  IXMLNode node = std::const_pointer_cast<TXMLNode>(shared_from_this());
  std::string_view rest = PropertyString;
  while (node) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    // An empty part would match every child without an "Id"; a path like "View." is a slip.
    if (part.empty()) return nullptr;
    IXMLNode next = node->FindChild(part);
    node = next ? next : node->FindChildById(part);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return node;
}

IXMLNode TXMLEnvironment::NodeOfProperty(std::string_view PropertyString) const {
  IXMLNode node = FindProperty(PropertyString);
  if (!node) throw EXMLError("the setting " + Quoted(PropertyString) + " does not exist");
  return node;
}

std::string TXMLEnvironment::GetPropertyText(std::string_view PropertyString) const {
  std::string text = NodeOfProperty(PropertyString)->Text();
  // The shipped folders lie below the user's home, which only the running system knows.
  if (PropertyString.starts_with("Data.") && text.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    std::string_view base = home ? home : "";
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (!base.empty()) text = std::string(base == "/" ? "" : base) + text.substr(1);
  }
  return text;
}

void TXMLEnvironment::SetPropertyText(std::string_view PropertyString, std::string_view Value) {
  IXMLNode node = NodeOfProperty(PropertyString);
  if (node->HasChildElements())
    throw EXMLError("the setting " + Quoted(PropertyString) + " is a group and holds no value");
  node->SetText(Value);
}

bool TXMLEnvironment::GetBoolean(std::string_view PropertyString) const {
  return GetPropertyText(PropertyString) == "True";
}

double TXMLEnvironment::GetReal(std::string_view PropertyString) const {
  const std::string text = GetPropertyText(PropertyString);
  try {
    return StrToFloatDot(text);
  } catch (const EConvertError&) {
    throw EConvertError("the setting " + Quoted(PropertyString) + " holds " + Quoted(text) +
                        ", which is not a number");
  }
}

int TXMLEnvironment::GetInteger(std::string_view PropertyString) const {
  const std::string text = GetPropertyText(PropertyString);
  const std::string digits = TrimBlanks(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("the setting " + Quoted(PropertyString) + " holds " + Quoted(text) +
                        ", which is not an integer");
  return value;
}

int TXMLEnvironment::GetColor(std::string_view PropertyString) const {
  return GetInteger(PropertyString);
}

EMode TXMLEnvironment::GetMode() const {
  return GetPropertyText("Main.Mode") == "Expert" ? EMode::MExpert : EMode::MStandard;
}

namespace {

// Version thresholds of the upgrade steps: a document below Thresholds[i] runs the steps from
// the i-th on. Versions are compared as text ("2.10" lies between "2.1" and "2.2").
constexpr std::array<std::string_view, 7> kThresholds = {"2.1", "2.2", "2.3", "2.4", "2.5", "2.6", "2.7"};

std::size_t FirstStep(std::string_view version) {
  std::size_t i = 0;
  while (i < kThresholds.size() && !(version < kThresholds[i])) ++i;
  return i;
}

enum EStep : std::size_t { kS22, kV22, k23, kS24, kS25, kW26, kT27, kNone };

}  // namespace

void TXMLEnvironment::RequireGroups(std::string_view Version) const {
  const std::size_t first = FirstStep(Version);
  const auto runs = [first](std::size_t step) { return first <= step; };
  auto require = [&](std::string_view path) {
    if (!FindProperty(path))
      throw EXMLError("the settings of version " + Quoted(Version) + " lack " + Quoted(path) +
                      ", which their upgrade needs");
  };
  if (runs(kS25)) require("Simulation.TreatmentScenarios");  // also for S2.2 and S2.4 before it
  if (runs(k23)) {
    require("Main");
    require("Digitizer");
  }
  if (runs(kW26)) require("View");  // also for 2.3 before it
  if (runs(kT27)) require("Stage");
}

bool TXMLEnvironment::UpdateEnvironment() {
  const std::string version = Attribute("Version");
  const std::size_t first = FirstStep(version);
  if (first == kNone) return true;
  RequireGroups(version);
  // Each step runs only once per document: the version is raised at the end of every upgrade,
  // and the adding steps do not look for what they add.
  using TStep = void (TXMLEnvironment::*)();
  constexpr std::array<TStep, kNone> steps = {
      &TXMLEnvironment::UpdateSimulationParameters2_2, &TXMLEnvironment::UpdateVariableParameters2_2,
      &TXMLEnvironment::UpdateParameters2_3,           &TXMLEnvironment::UpdateSimulationParameters2_4,
      &TXMLEnvironment::UpdateSimulationParameters2_5, &TXMLEnvironment::UpdateViewParameters2_6,
      &TXMLEnvironment::UpdateStageParameters2_7};
  for (std::size_t i = first; i < steps.size(); ++i) (this->*steps[i])();
  SetAttribute("Version", CurrentVersion);
  return false;
}

void TXMLEnvironment::UpdateSimulationParameters2_2() {
  const IXMLNode scenarios = NodeOfProperty("Simulation.TreatmentScenarios");
  RenameInEachScenario(scenarios, {{"Frame1", "GeneralData"},
                                   {"Frame2", "Orthopaedics"},
                                   {"Frame2c", "Surgery"},
                                   {"Frame3", "ArchChange"},
                                   {"Frame4", "TeethAdjustment"}});
  for (const IXMLNode& scenario : scenarios->Children())
    if (IXMLNode archChange = scenario->FindChild("ArchChange")) {
      RenameChildNode(archChange, "LoIncSagAdjust", "ArchesSagAdjust");
      RenameChildNode(archChange, "LoArchExpan", "ArchesExpansion");
    }
}

void TXMLEnvironment::UpdateVariableParameters2_2() {
  // Not among the groups the upgrade needs: without the key there is nothing to rename.
  if (IXMLNode designation = FindProperty("Variable.Designation"))
    if (designation->Text() == "Description") designation->SetText("Definition");
}

void TXMLEnvironment::UpdateParameters2_3() {
  AddSetting(NodeOfProperty("Main"), "Mode", "Standard");
  RemoveChild(FindChild("Digitizer"));
  const IXMLNode digitize = AddChild("Digitize");
  AddSetting(digitize, "StandardToothLength", "True");
  AddSetting(digitize, "AutoFocusLandmark", "True");
  const IXMLNode view = NodeOfProperty("View");
  AddSetting(view, "FaceOrientation", "Left");
  AddSetting(view, "ShowXRayTeethMirrors", "False");
  AddSetting(view, "ShowToothFill", "True");
  AddSetting(view, "ShowArchPerimeter", "True");
  AddSetting(view, "ShowCurves", "True");
  AddSetting(view, "ShowLandmarkHatches", "True");
  AddSetting(view, "ShowLandmarkDefinitionPicture", "True");
}

void TXMLEnvironment::UpdateSimulationParameters2_4() {
  RenameInEachScenario(NodeOfProperty("Simulation.TreatmentScenarios"), {{"TeethAdjustment", "ToothAdjustment"}});
}

void TXMLEnvironment::UpdateSimulationParameters2_5() {
  // The same rename as 2.4, kept as its own step; run after it, it finds nothing.
  UpdateSimulationParameters2_4();
}

void TXMLEnvironment::UpdateViewParameters2_6() {
  const IXMLNode view = NodeOfProperty("View");
  AddSetting(view, "NSLHorizontalCorrection", "True");
  AddSetting(view, "OffsetCranialReference", "False");
}

void TXMLEnvironment::UpdateStageParameters2_7() {
  const IXMLNode stage = NodeOfProperty("Stage");
  AddSetting(stage, "ResolutionX", "0");
  AddSetting(stage, "ResolutionY", "0");
}

IXMLEnvironment GetEnvironment(TXMLDocument& Doc) {
  return Doc.GetDocBinding<TXMLEnvironment>("Environment");
}
