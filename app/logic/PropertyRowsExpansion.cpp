#include "app/logic/PropertyRowsExpansion.h"

#include "app/logic/PropertyRows.h"
#include "model/PointData.h"
#include "model/Stage.h"

void MarkExpanded(const IXMLNode& Node) {
  if (Node) Node->SetAttribute("Expanded", "True");
}

void MarkCollapsed(const IXMLNode& Node) {
  if (Node) Node->SetAttribute("Expanded", "False");
}

namespace {

IXMLNode Child(const IXMLNode& Node, const char* Name) { return Node ? Node->FindChild(Name) : nullptr; }

// Calls Visit with every element within the simulations' analyses and its place.
template <class TVisit>
void VisitSimulationAnalyses(const IXMLPatient& Patient, TVisit&& Visit) {
  IXMLSimulations simulations = Patient ? Patient->Simulations() : nullptr;
  if (!simulations) return;
  const auto walk = [&](const auto& self, const IXMLNode& Node, const std::string& Place) -> void {
    Visit(Node, Place);
    // A landmark's or a variable's children are its texts, rows that never open; reaching them
    // would make a node object for every coordinate.
    const std::string name = Node->NodeName();
    if (name == "Point" || name == "Variable") return;
    for (const IXMLNode& child : Node->Children()) {
      std::string place = Place + "/" + child->NodeName();
      if (child->HasAttribute("Id")) place += "." + child->Attribute("Id");
      self(self, child, place);
    }
  };
  for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation))
    for (const char* name : AnalysisNames)
      if (IXMLNode analysis = Child(simulation, name)) walk(walk, analysis, simulation->ChildText("No") + "/" + name);
}

void CollapseAnalysisLists(const IXMLNode& Analysis) {
  MarkCollapsed(Analysis);
  for (const char* name : {"Points", "PhotoPoints", "CalculatedPoints", "Variables"})
    MarkCollapsed(Child(Analysis, name));
}

void MarkStageAnalysis(const IXMLNode& Analysis) {
  CollapseAnalysisLists(Analysis);
  MarkExpanded(Child(Analysis, "Xray"));
  MarkExpanded(Child(Analysis, "Model"));
  MarkCollapsed(Child(Analysis, "Photo"));
}

}  // namespace

void ExpandDataNodes(const IXMLPatient& Patient) {
  if (!Patient) return;
  if (IXMLStages stages = Patient->Stages())
    for (IXMLNode stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
      MarkExpanded(Child(stage, "CDS"));
      MarkStageAnalysis(Child(stage, "Lateral"));
      MarkExpanded(Child(stage, "Lateral"));
      for (const char* name : {"Frontal", "LowerArch", "UpperArch"}) MarkStageAnalysis(Child(stage, name));
    }
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation)) {
      for (const char* name : {"Lateral", "Frontal", "LowerArch", "UpperArch"})
        CollapseAnalysisLists(Child(simulation, name));
      ExpandScenarioFrames(simulation);
    }
}

void ExpandScenarioFrames(const IXMLSimulation& Simulation) {
  if (!Simulation) return;
  // Frames in the order GeneralData, Orthopaedics, Surgery, ArchChange, ToothAdjustment,
  // LipAdjustment; later lines override earlier ones.
  static const char* const kFrames[] = {"GeneralData", "Orthopaedics", "Surgery",
                                        "ArchChange", "ToothAdjustment", "LipAdjustment"};
  struct TLine {
    bool Open[6];
  };
  const std::string scenario = Simulation->TreatmentScenario();
  const std::string type = Simulation->SimulationType();
  std::vector<TLine> lines;
  if (scenario != "Surgical") lines.push_back({{true, true, false, true, true, false}});
  if (scenario == "Surgical") lines.push_back({{true, false, true, false, false, true}});
  if (scenario == "Ortho+Surgical") lines.push_back({{true, false, true, true, true, false}});
  if (type == "Growth") lines.push_back({{true, false, false, false, false, false}});
  for (const TLine& line : lines)
    for (int i = 0; i < 6; ++i) {
      IXMLNode frame = Child(Simulation, kFrames[i]);
      line.Open[i] ? MarkExpanded(frame) : MarkCollapsed(frame);
    }
  IXMLNode archChange = Child(Simulation, "ArchChange");
  MarkCollapsed(Child(archChange, "LowerExtractions"));
  MarkCollapsed(Child(archChange, "UpperExtractions"));
}

bool ApplyScenarioDefaults(const IXMLSimulation& Simulation, const IXMLNode& Scenarios) {
  if (!Simulation || !Scenarios) return false;
  const std::string name = Simulation->TreatmentScenario();
  IXMLNode scenario;
  for (IXMLNode child = Scenarios->FirstChild(); child; child = child->NextSibling())
    if (child->Attribute("Id") == name) scenario = child;
  if (!scenario) return false;
  for (IXMLNode frame = scenario->FirstChild(); frame; frame = frame->NextSibling()) {
    IXMLNode target = Simulation->FindChild(frame->NodeName());
    if (!target) continue;
    for (IXMLNode parameter = frame->FirstChild(); parameter; parameter = parameter->NextSibling())
      if (IXMLNode element = target->FindChild(parameter->NodeName())) element->SetText(parameter->Text());
  }
  return true;
}

bool SortAnalysisPoints(TXMLPatient& Patient, const IXMLPointData& Analysis, const IXMLRegimen& Regimen) {
  if (!Regimen || !Analysis) return false;
  IXMLPointSequence sequence = Regimen->GetPointSequence(Analysis->NodeName());
  if (!sequence) return false;
  IXMLPoints points = Analysis->Points();
  Patient.SortPoints(points, sequence->GetIdentifiers());
  return TPropertyRows::Expanded(points);
}

TSimulationExpansion::TSimulationExpansion(const IXMLPatient& Patient) {
  VisitSimulationAnalyses(Patient, [this](const IXMLNode& Node, const std::string& Place) {
    if (Node->HasAttribute("Expanded")) FStates[Place] = Node->Attribute("Expanded");
  });
}

void TSimulationExpansion::Restore(const IXMLPatient& Patient) const {
  if (FStates.empty() || !Patient) return;
  Patient->ChangeRowStates([&] {
    VisitSimulationAnalyses(Patient, [this](const IXMLNode& Node, const std::string& Place) {
      const auto state = FStates.find(Place);
      // A node kept through the recomputation holds its state still.
      if (state != FStates.end() && Node->Attribute("Expanded") != state->second)
        Node->SetAttribute("Expanded", state->second);
    });
  });
}
