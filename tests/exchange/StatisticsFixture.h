#pragma once
// A designed three-member statistics group made from the shipped sample patient, with the
// reference documents it is loaded and averaged with.
//
// Member 0 is the sample as shipped (SP-0001, female, born 2009-02-05). Member 1 (SP-0002,
// female, born 2010-02-05) has stage 1 dated six days later, its stage 1 lateral landmarks 300
// to the right, a lateral enlargement of 12, stage 2 measured at 160.3 cm with the regimen
// "Standard", and simulation 1 planned over 25 months. Member 2 (SP-0003, male, born
// 2008-02-05) has stage 1 dated three days later with a forced skeletal age of 18 years, its
// stage 1 lateral landmarks 600 to the right and 150 down without "sa", no height at stage 2,
// no stage 3, and simulation 1 an "Ortho" one over 27 months.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/common/ShippedReferences.h"
#include "exchange/Statistics.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/FileBugs.h"
#include "model/Frames.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace statistics_fixture {

namespace fs = std::filesystem;

// A few landmarks per analysis; every regimen name falls back to "Complete".
class TTestSequences : public TPointSequenceSource {
public:
  bool GetPointSequenceIds(std::string_view, std::string_view SequenceId,
                           std::vector<std::string>& Ids) const override {
    static const std::map<std::string, std::vector<std::string>, std::less<>> sequences = {
        {"Lateral", {"n", "sa", "s", "ar"}},
        {"photo.Lateral", {"photo.cbr1"}},
        {"Frontal", {"lo", "spf"}},
        {"UpperArch", {"r6m", "l6m"}},
        {"LowerArch", {"r6m", "l6m"}},
    };
    const auto found = sequences.find(SequenceId);
    if (found == sequences.end()) return false;
    Ids = found->second;
    return true;
  }
};

inline const TXMLTSchemaDoc& PatientSchema() {
  static const auto schema = [] {
    auto s = std::make_unique<TXMLTSchemaDoc>();
    s->LoadFromFile(kQuarnFolder / "Patient.xsd");
    return s;
  }();
  return *schema;
}

// The shipped constants and structures with the small definition set of the test data.
inline const TPatientReferences& SmallReferences() {
  static const TXMLVariableDefsSets sets(fs::path(QUARN_TEST_DATA) / "statistics" / "definitions");
  static const TPatientReferences refs = [] {
    TPatientReferences r = Shipped().Refs;
    r.VariableDefinitions = sets.GetVariableDefsSet("Small");
    return r;
  }();
  return refs;
}

inline void ShiftLandmarks(const IXMLPoints& points, double dx, double dy) {
  for (IXMLPoint point = points->GetFirst(); point; point = points->GetNext(point))
    point->SetXY(point->GetX() + dx, point->GetY() + dy);
}

using TChange = std::function<void(const IXMLPatient&)>;

inline void DesignMember1(const IXMLPatient& p) {
  p->Maindata()->IdentifierNode()->SetText("SP-0002");
  p->Maindata()->FindChild("BirthDate")->SetText("2010-02-05");
  IXMLStage stage1 = p->GetStageByNo(1);
  stage1->Date()->SetText("2021-03-16");
  ShiftLandmarks(stage1->Lateral()->Points(), 300, 0);
  stage1->Lateral()->Xray()->SetEnlargement(12);
  IXMLStage stage2 = p->GetStageByNo(2);
  stage2->HeightNode()->SetText("160.3");
  stage2->SetRegimenName("Standard");
  p->GetSimulationByNo(1)->GeneralData()->SetPeriod(25);
}

inline void DesignMember2(const IXMLPatient& p) {
  p->Maindata()->IdentifierNode()->SetText("SP-0003");
  p->Maindata()->SexNode()->SetText("Male");
  p->Maindata()->FindChild("BirthDate")->SetText("2008-02-05");
  IXMLStage stage1 = p->GetStageByNo(1);
  stage1->Date()->SetText("2021-03-13");
  stage1->ForcedSkeletalAge()->SetText("18");
  ShiftLandmarks(stage1->Lateral()->Points(), 600, -150);
  stage1->Lateral()->Points()->DeletePoint("sa");
  p->GetStageByNo(2)->HeightNode()->SetText("");
  p->Stages()->RemoveChild(p->GetStageByNo(3));
  IXMLSimulation simulation1 = p->GetSimulationByNo(1);
  simulation1->SetSimulationType("Ortho");
  simulation1->GeneralData()->SetPeriod(27);
}

// A folder of patient files made from the sample, removed with the object.
class TMemberFiles {
public:
  TMemberFiles() {
    std::string pattern = (fs::temp_directory_path() / "quarn-statistics-XXXXXX").string();
    Folder = mkdtemp(pattern.data());
  }
  ~TMemberFiles() {
    std::error_code error;
    fs::remove_all(Folder, error);
  }
  // The sample changed by Change, written as Name in the folder.
  std::string Write(const std::string& Name, const TChange& Change = {}) {
    TXMLDocument doc;
    doc.LoadFromFile(kSample);
    IXMLPatient patient = GetPatient(doc);
    if (Change) Change(patient);
    const fs::path file = Folder / Name;
    WriteXmlFile(file, patient);
    return file.string();
  }
  fs::path Folder;
};

// The designed group; Changes[i], when given, further changes member i.
inline std::vector<std::string> WriteDesignedGroup(TMemberFiles& files, const std::vector<TChange>& changes = {}) {
  const TChange designs[3] = {{}, DesignMember1, DesignMember2};
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const TChange extra = i < static_cast<int>(changes.size()) ? changes[i] : TChange();
    names.push_back(files.Write("SP-000" + std::to_string(i + 1) + ".q4xd", [&](const IXMLPatient& p) {
      if (designs[i]) designs[i](p);
      if (extra) extra(p);
    }));
  }
  return names;
}

// Loads the members, makes and computes the mean, and prepares the mean as the main window
// prepares an opened patient, so that it has its variables.
inline void ComputeGroup(TStatistics& group, const TPointSequenceSource* regimens) {
  const TPatientReferences& refs = SmallReferences();
  group.LoadPatients(refs);
  group.CreateMean(PatientSchema());
  group.CalculateMean(PatientSchema(), regimens, refs.PredefinedStructures);
  group.MeanPatient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
}

}  // namespace statistics_fixture
