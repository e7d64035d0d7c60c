// The data-set editor's questions as far as they depend on the document alone: the values its
// pick lists offer, the checks of a typed forced age or number, and the fixer a selected row arms.
#include "app/commands/DataSetEditorEvents.h"

#include <algorithm>
#include <string_view>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/MathLib.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"

namespace {

std::string Number(int No) { return std::string(1, static_cast<char>('0' + No)); }

// Ascending, the numbers 1 to 9 that have a stage, less Except.
void AddStageNumbers(const IXMLPatient& Patient, const std::string& Except, std::vector<std::string>& Values) {
  for (int i = 1; i <= 9; ++i)
    if (Patient->GetStageByNo(i) && Number(i) != Except) Values.push_back(Number(i));
}

bool IsPlacementLandmark(std::string_view Id) { return Id == "re1" || Id == "re2" || Id == "re3"; }

}  // namespace

// ------------------------------------------------------------------ pick lists

void DataSetPickList(const IXMLPatient& Patient, EState State, const std::vector<std::string>& RegimenNames,
                     const std::string& Key, std::vector<std::string>& Values) {
  if (!Patient) return;
  if (State == EState::SDigitize && Key == "No") {
    // The sequence runs on the stage under its number.
    if (IXMLStage stage = Patient->Stages() ? Patient->Stages()->Current() : nullptr) Values = {stage->No()};
    return;
  }
  if (State == EState::SStage) {
    IXMLStage stage = Patient->Stages() ? Patient->Stages()->Current() : nullptr;
    if (!stage) return;
    if (Key == "No") {
      Values.clear();
      try {
        Patient->AddValidStagesNumbers(Values);
      } catch (const EConvertError&) {
        // A stage numbered with a text cannot be placed among the others: it keeps its number.
        Values = {stage->No()};
      }
    } else if (Key == "Regimen") {
      Values = RegimenNames;
    } else if (Key == "Type") {
      // Only the first stage is the start of treatment.
      if (stage->No() == "1")
        Values = {"MA", "MS"};
      else
        std::erase_if(Values, [](const std::string& Type) { return Type == "MA" || Type == "MS"; });
    }
  } else if (State == EState::SSimulation) {
    IXMLSimulation simulation = Patient->Simulations() ? Patient->Simulations()->Current() : nullptr;
    if (!simulation) return;
    if (Key == "No") {
      Values.clear();
      for (int i = 1; i <= 9; ++i) {
        IXMLSimulation holder = Patient->GetSimulationByNo(i);
        if (!holder || holder == simulation) Values.push_back(Number(i));
      }
    } else if (Key == "Reference1") {
      Values.clear();
      AddStageNumbers(Patient, simulation->Reference2(), Values);
    } else if (Key == "Reference2") {
      Values = {"None"};
      AddStageNumbers(Patient, simulation->Reference1(), Values);
    } else if (Key == "TreatmentScenario") {
      const std::string type = simulation->SimulationType();
      if (type == "Ortho")
        Values = {"Standard", "Activator", "MultiBand", "Individual"};
      else if (type == "Growth")
        Values = {"Standard"};
      else if (type == "Surgical")
        Values = {"Ortho+Surgical", "Surgical"};
    }
  }
  // While digitizing the stage's other rows keep the schema's lists.
}

// ------------------------------------------------------------------ numbers

std::string DataSetNumberMessage(const IXMLPatient& Patient, EState State, const std::string& Key,
                                 const std::string& Value) {
  if (Key != "No" || !Patient) return {};
  if (State == EState::SStage || State == EState::SDigitize) {
    IXMLStage stage = Patient->Stages() ? Patient->Stages()->Current() : nullptr;
    if (!stage || Value == stage->No()) return {};
    if (State == EState::SDigitize) return "The number of a stage cannot be changed while it is digitized";
    if (IsStageNoTaken(Patient, Value, stage)) return "Stage " + Value + " exists already";
  } else if (State == EState::SSimulation) {
    IXMLSimulation simulation = Patient->Simulations() ? Patient->Simulations()->Current() : nullptr;
    if (!simulation || Value == simulation->No()) return {};
    if (IsSimulationNoTaken(Patient, Value, simulation)) return "Simulation " + Value + " exists already";
  }
  return {};
}

// ------------------------------------------------------------------ forced ages

std::string ForcedAgeMessage(const std::string& Key, const std::string& Value) {
  if (Key != "ForcedSkeletalAge" && Key != "ForcedDentalAge") return {};
  if (Value.empty() || Value == "Adult") return {};
  // Read as the age computations read it, so every text stored here can be computed with.
  try {
    TXMLAge::PeriodToDays(Value);
  } catch (const EConvertError&) {
    return "Invalid period (format: ##:##)";
  }
  const std::size_t colon = Value.find(':');
  const std::string years = Value.substr(0, colon);
  // Each part alone, in days: a year is 365.25, so 12 months are as long as "1".
  const double yearDays = colon == 0 ? 0 : TXMLAge::PeriodToDays(years);
  const double monthDays = colon == std::string::npos ? 0 : TXMLAge::PeriodToDays(Value.substr(colon));
  if (monthDays > TXMLAge::PeriodToDays("1")) return "Invalid period, max 12 months (format: ##:##)";
  if (yearDays < 0 || monthDays < 0) return "Invalid period, no negative ages (format: ##:##)";
  return {};
}

// ------------------------------------------------------------------ simulation types and scenarios

std::string UnusedParameterReason(const IXMLNode& Node) {
  // The frame is the simulation's own child the row stands in.
  IXMLNode frame = Node;
  IXMLNode parent = frame ? frame->ParentNode() : nullptr;
  while (parent && !parent->TryAs<TXMLSimulation>()) {
    frame = parent;
    parent = parent->ParentNode();
  }
  IXMLSimulation simulation = parent ? parent->TryAs<TXMLSimulation>() : nullptr;
  if (!simulation || frame->NodeName() != "Surgery" || !simulation->FindChild("Type")) return {};
  const std::string type = simulation->SimulationType();
  if (type == "Surgical") return {};
  return "The Surgery values act on a Surgical simulation only; this one is " + type +
         ": choose Type Surgical to plan surgery";
}

std::string TypeScenario(const std::string& Type, const std::string& Current) {
  if (Type == "Ortho" || Type == "Growth") return "Standard";
  if (Type == "Surgical") return "Ortho+Surgical";
  return Current;
}

namespace {

// The last scenario of that name, as the defaults are applied.
IXMLNode FindScenario(const IXMLNode& Scenarios, const std::string& Name) {
  IXMLNode found;
  for (IXMLNode child = Scenarios ? Scenarios->FirstChild() : nullptr; child; child = child->NextSibling())
    if (child->Attribute("Id") == Name) found = child;
  return found;
}

// Equal as numbers when both are numbers ("2" and "2.0"), else as texts.
bool SameValue(const std::string& A, const std::string& B) {
  if (A == B) return true;
  try {
    return StrToFloatDot(A) == StrToFloatDot(B);
  } catch (const EConvertError&) {
    return false;
  }
}

std::string ResetList(const std::vector<TScenarioReset>& Resets, bool TypedOnly) {
  std::string list;
  for (const TScenarioReset& reset : Resets)
    if (!TypedOnly || reset.Typed)
      list += (list.empty() ? "" : ", ") + reset.Key +
              (TypedOnly ? " " + reset.Old + " (default " + reset.New + ")" : std::string());
  return list;
}

std::string Change(const std::string& Key, const std::string& Value, const std::string& Scenario) {
  if (Key == "Type") return "Type " + Value + " takes the scenario \"" + Scenario + "\"";
  return "The scenario \"" + Scenario + "\"";
}

}  // namespace

std::vector<TScenarioReset> ScenarioResets(const IXMLSimulation& Simulation, const std::string& Scenario,
                                           const IXMLNode& Scenarios) {
  std::vector<TScenarioReset> resets;
  IXMLNode scenario = Simulation ? FindScenario(Scenarios, Scenario) : nullptr;
  if (!scenario) return resets;
  const IXMLNode current = Simulation->FindChild("TreatmentScenario")
                               ? FindScenario(Scenarios, Simulation->TreatmentScenario())
                               : nullptr;
  for (IXMLNode frame = scenario->FirstChild(); frame; frame = frame->NextSibling()) {
    IXMLNode target = Simulation->FindChild(frame->NodeName());
    if (!target) continue;
    IXMLNode own = current ? current->FindChild(frame->NodeName()) : nullptr;
    for (IXMLNode parameter = frame->FirstChild(); parameter; parameter = parameter->NextSibling()) {
      IXMLNode element = target->FindChild(parameter->NodeName());
      if (!element || SameValue(element->Text(), parameter->Text())) continue;
      IXMLNode ownDefault = own ? own->FindChild(parameter->NodeName()) : nullptr;
      const bool typed = !ownDefault || !SameValue(element->Text(), ownDefault->Text());
      resets.push_back({frame->NodeName() + "." + parameter->NodeName(), element->Text(), parameter->Text(), typed});
    }
  }
  return resets;
}

std::string ScenarioQuestion(const std::string& Key, const std::string& Value, const std::string& Scenario,
                             const std::vector<TScenarioReset>& Resets) {
  const std::string typed = ResetList(Resets, true);
  if (typed.empty()) return {};
  return Change(Key, Value, Scenario) + ", whose defaults replace the values typed: " + typed + ". Change the " +
         (Key == "Type" ? "type?" : "scenario?");
}

std::string ScenarioReport(const std::string& Key, const std::string& Value, const std::string& Scenario,
                           const std::vector<TScenarioReset>& Resets) {
  const std::string changed = ResetList(Resets, false);
  return Change(Key, Value, Scenario) +
         (changed.empty() ? ": no parameter differed from its defaults"
                          : ": its defaults were set in " + changed);
}

// ------------------------------------------------------------------ emptied coordinates

TEmptiedCoordinate EmptiedCoordinate(const IXMLNode& Node, const std::string& Value) {
  if (!Node || !TrimBlanks(Value).empty() || TrimBlanks(Node->Text()).empty()) return {};
  const std::string axis = Node->NodeName();
  // A Z emptied leaves the landmark placed on the picture.
  if (axis != "X" && axis != "Y") return {};
  IXMLNode point = Node->ParentNode();
  if (!point || point->NodeName() != "Point" || !point->HasAttribute("Id")) return {};
  const std::string id = point->Attribute("Id");
  IXMLNode set = point->ParentNode();
  IXMLPoints points = set ? set->TryAs<TXMLPoints>() : nullptr;
  bool ofStage = false;
  for (IXMLNode parent = set; parent && !ofStage; parent = parent->ParentNode())
    ofStage = bool(parent->TryAs<TXMLStage>());
  TEmptiedCoordinate result;
  result.Point = point;
  if (!points || !points->HoldsLandmarks() || !ofStage) {
    result.Kind = TEmptiedCoordinate::EKind::Refuse;
    result.Text = "The " + axis + " of " + id + " is computed and cannot be emptied";
  } else if (IsPlacementLandmark(id)) {
    result.Kind = TEmptiedCoordinate::EKind::Refuse;
    result.Text = "The landmark " + id + " places the picture and is not deleted: type its " + axis;
  } else {
    result.Kind = TEmptiedCoordinate::EKind::AskDeletion;
    result.Text = "Without its " + axis + " the landmark " + id + " is not placed. Delete landmark " + id + "?";
  }
  return result;
}

// ------------------------------------------------------------------ fixers

TFixerChoice FixerForRow(const TPatientSelector& PS, const IXMLNode& Node, const std::string& CurrentAnalysisName) {
  IXMLNode set = Node ? Node->ParentNode() : nullptr;
  IXMLNode analysis = set ? set->ParentNode() : nullptr;
  // A landmark of another analysis shares its Id with one of the current sequence: that one
  // must not be the one moved.
  if (!analysis || analysis->NodeName() != CurrentAnalysisName) return {};
  const std::string id = Node->Attribute("Id");
  if (id.empty() || IsPlacementLandmark(id)) return {};
  TFixerChoice choice;
  if (PS.ImageView == EImageView::IVXray || PS.ImageView == EImageView::IVModel) {
    if (set->NodeName() != "Points" || id == "photo") return {};
    choice.PointName = id;
    if (PS.Sequence.IsFromNormalGroup(id))
      choice.FixerType = EModeView::MVFixer;
    else if (PS.Sequence.IsFromTooth(id))
      choice.FixerType = EModeView::MVToothFixer;
    else if (PS.Sequence.IsFromMainReference(id))
      choice.FixerType = EModeView::MVMainReferenceFixer;
    else if (PS.Sequence.IsFromReference(id))
      choice.FixerType = EModeView::MVReferenceFixer;
    else if (PS.Sequence.IsFromGridReference(id))
      choice.FixerType = EModeView::MVGridReferenceFixer;
  } else if (PS.ImageView == EImageView::IVPhoto) {
    if (set->NodeName() != "PhotoPoints") return {};
    choice.PointName = "photo." + id;
    if (PS.Sequence.IsFromNormalGroup(choice.PointName))
      choice.FixerType = EModeView::MVFixer;
    else if (PS.Sequence.IsFromMainReference(choice.PointName))
      choice.FixerType = EModeView::MVMainReferenceFixer;
  }
  if (choice.FixerType == EModeView::MVNormal) return {};
  return choice;
}
