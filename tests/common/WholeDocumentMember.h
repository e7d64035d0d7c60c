#pragma once
// A statistics member drawn from its whole recomputed document, as the main view draws a patient's
// data sets: the type and the drawing conditions read from the document as it stands, then each
// analysis's constructed points built for that type, its landmarks answered by the analysis
// itself. Test groups draw their members so to compare with what a group keeps of them.

#include <memory>
#include <string>
#include <vector>

#include "display/drawing/StatisticsGroup.h"
#include "display/drawing/TracingGeometry.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"

struct TWholeDocumentMember {
  std::unique_ptr<TXMLDocument> Doc;
  std::vector<std::unique_ptr<TAnalysisLandmarks>> Landmarks;
  std::vector<TMemberDataSet> DataSets;
};

inline std::unique_ptr<TWholeDocumentMember> WholeDocumentMember(std::unique_ptr<TXMLDocument> Doc,
                                                                 const IXMLPredefinedStructures& Structures) {
  auto member = std::make_unique<TWholeDocumentMember>();
  const IXMLPatient patient = GetPatient(*Doc);
  std::vector<IXMLDataSet> sets;
  for (const bool simulation : {false, true})
    for (int no = 1; no <= 9; ++no) {
      TMemberDataSet d;
      d.Simulation = simulation;
      d.No = no;
      if (IXMLSimulation s = simulation ? patient->GetSimulationByNo(no) : nullptr) {
        d.Type = s->SimulationType();
        patient->DetermineDrawingConditionsFromSimulation(s, d.Conditions);
        sets.push_back(s);
      } else if (IXMLStage st = simulation ? nullptr : patient->GetStageByNo(no)) {
        d.Type = st->StageType();
        patient->DetermineDrawingConditionsFromStage(st, d.Conditions);
        sets.push_back(st);
      } else {
        continue;
      }
      member->DataSets.push_back(std::move(d));
    }
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (IXMLNode child = sets[i]->FirstChild(); child; child = child->NextSibling())
      if (IXMLPointData analysis = child->TryAs<TXMLPointData>()) {
        analysis->Update(Structures, member->DataSets[i].Type);
        member->Landmarks.push_back(std::make_unique<TAnalysisLandmarks>(*analysis));
        member->DataSets[i].Analyses.emplace_back(analysis->NodeName(), member->Landmarks.back().get());
      }
  member->Doc = std::move(Doc);
  return member;
}
