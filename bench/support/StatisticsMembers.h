#pragma once
// The members of the statistics benchmarks' group: the sample (of 3 stages, or grown to 9 stages
// and 9 simulations) written again and again, each copy with an identifier of its own, its birth
// date shifted and its landmarks moved a little.
//
// Each file is written from one document read anew, so that the process has allocated no more than
// one document's worth before a cold Add Patients.

#include <filesystem>
#include <string>
#include <vector>

#include "model/Collections.h"
#include "model/Date.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"

namespace bench {

inline std::vector<std::string> WriteStatisticsMembers(const std::filesystem::path& Folder, int Count, int Stages = 3) {
  std::vector<std::string> files;
  const std::string grown = Stages > 3 ? GrownSampleText() : std::string();
  const std::string prefix = Stages > 3 ? "SP9-" : "SP-";
  for (int i = 0; i < Count; ++i) {
    TXMLDocument doc;
    if (grown.empty()) doc.LoadFromFile(kSample);
    else doc.LoadFromString(grown);
    IXMLPatient patient = GetPatient(doc);
    patient->Maindata()->IdentifierNode()->SetText(prefix + std::to_string(1000 + i));
    IXMLDate birth = patient->Maindata()->BirthDateNode();
    birth->SetDate(birth->Date() + i * 7 % 400);
    IXMLStages stages = patient->Stages();
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
      for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"})
        if (IXMLPointData analysis = stage->GetAnalysis(name)) {
          IXMLPoints points = analysis->Points();
          for (IXMLPoint point = points->GetFirst(); point; point = points->GetNext(point))
            point->SetXY(point->GetX() + (i % 13) * 10, point->GetY() - (i % 7) * 10);
        }
    files.push_back((Folder / (prefix + std::to_string(1000 + i) + ".q4xd")).string());
    WriteXmlFile(files.back(), patient);
  }
  return files;
}

}  // namespace bench
