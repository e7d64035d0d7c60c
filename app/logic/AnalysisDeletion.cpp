#include "app/logic/AnalysisDeletion.h"

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

std::vector<IXMLSimulation> DeleteStageAnalysis(const IXMLPatient& Patient, const IXMLStage& Stage, const std::string& Name,
                                                const TPatientReferences& References) {
  std::vector<IXMLSimulation> resimulated;
  if (!Patient || !Stage) return resimulated;
  if (!Stage->FindChild(Name)) return resimulated;
  // Its pictures' bitmaps and textures go with it.
  Patient->RemoveStageAnalysis(Stage, Name);
  if (Name == "Articulator") {
    if (IXMLPointData lateral = Stage->Lateral())
      if (IXMLPoints calculated = lateral->CalculatedPoints()) calculated->DeleteAllPoints();
    Stage->Update(References.PredefinedStructures);
  }
  const std::string no = Stage->No();
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation)) {
      if (simulation->Reference1() != no && simulation->Reference2() != no) continue;
      if (IXMLNode own = simulation->FindChild(Name)) {
        if (auto points = own->TryAs<TXMLPointData>(); points && Name != "Articulator") points->Clean();
        simulation->RemoveChild(own);
      }
      Patient->UpdateSimulation(simulation, References.SimulationConstants, References.PredefinedStructures);
      resimulated.push_back(simulation);
    }
  return resimulated;
}

IXMLDataSet CurrentDataSetAfterDeletion(const IXMLPatient& Patient) {
  if (!Patient) return nullptr;
  if (IXMLStages stages = Patient->Stages())
    if (IXMLStage stage = stages->Current(); stage && stage->ParentNode() == stages) return stage;
  if (IXMLSimulations simulations = Patient->Simulations())
    if (IXMLSimulation simulation = simulations->Current(); simulation && simulation->ParentNode() == simulations)
      return simulation;
  return nullptr;
}
