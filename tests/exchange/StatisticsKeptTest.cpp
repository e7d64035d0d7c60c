// The mean patient, its messages and the statistics file of several groups, to the byte, against
// the texts kept in the test data: how a member is kept between loading and averaging may change,
// what the group computes from it may not.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tests/exchange/StatisticsFixture.h"

namespace {

using namespace statistics_fixture;

const fs::path kKept = fs::path(QUARN_TEST_DATA) / "statistics" / "kept";

// Every landmark Id the sample's first stage has, as the sequence of every regimen: the table
// then has a row for each landmark a member may keep.
class TAllSequences : public TPointSequenceSource {
public:
  TAllSequences() {
    TXMLDocument doc;
    doc.LoadFromFile(kSample);
    IXMLStage stage = GetPatient(doc)->GetStageByNo(1);
    for (const char* name : AnalysisNames) {
      IXMLPointData analysis = stage->GetAnalysis(name);
      if (!analysis) continue;
      std::set<std::string> ids;
      for (IXMLPoints points : {analysis->Points(), analysis->CalculatedPoints()})
        if (points)
          for (const std::string& id : points->GetHashKeys()) ids.insert(id);
      FSequences[name].assign(ids.begin(), ids.end());
      if (IXMLPoints photo = analysis->PhotoPoints())
        for (const std::string& id : photo->GetHashKeys()) FSequences[std::string("photo.") + name].push_back("photo." + id);
    }
  }
  bool GetPointSequenceIds(std::string_view, std::string_view SequenceId, std::vector<std::string>& Ids) const override {
    const auto found = FSequences.find(std::string(SequenceId));
    if (found == FSequences.end()) return false;
    Ids = found->second;
    return true;
  }

private:
  std::map<std::string, std::vector<std::string>> FSequences;
};

// Members grown to nine stages and nine simulations, each with its landmarks moved a little and
// a sex of its own.
std::vector<std::string> WriteGrownGroup(TMemberFiles& files, int count) {
  const std::string grown = GrownSampleText();
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    TXMLDocument doc;
    doc.LoadFromString(grown);
    IXMLPatient patient = GetPatient(doc);
    patient->Maindata()->IdentifierNode()->SetText("SP9-" + std::to_string(1000 + i));
    patient->Maindata()->SexNode()->SetText(i % 3 == 2 ? "Male" : "Female");
    IXMLDate birth = patient->Maindata()->BirthDateNode();
    birth->SetDate(birth->Date() + i * 37);
    IXMLStages stages = patient->Stages();
    for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
      for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"})
        if (IXMLPointData analysis = stage->GetAnalysis(name))
          ShiftLandmarks(analysis->Points(), (i % 5) * 13, -(i % 4) * 7);
    names.push_back((files.Folder / ("SP9-" + std::to_string(1000 + i) + ".q4xd")).string());
    WriteXmlFile(names.back(), patient);
  }
  return names;
}

// What the group computed: its messages, the mean document and the statistics file.
std::string Computed(const TStatistics& group) {
  std::string text = "Messages\n";
  for (const std::string& e : group.Errors) text += e + "\n";
  text += "Mean\n" + XmlNodeToString(group.MeanPatient) + "\nFile\n" + group.FileText();
  return text;
}

std::string KeptText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text too long to keep whole, by its length and its 64-bit FNV-1a hash.
std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(text.size()) + " bytes, FNV-1a " + hex + "\n";
}

struct TCase {
  const char* Name;
  bool Grown;  // kept as a digest
  bool StageMerge, StageOneOnly, ShortDataSet, MissingMember;
};

TEST(StatisticsKept, TheMeanItsMessagesAndTheFileOfEachGroupAreTheKeptOnes) {
  const TCase cases[] = {
      {"Designed", false, false, false, false, false},
      {"DesignedMerged", false, true, false, false, false},
      {"DesignedStageOne", false, false, true, false, false},
      {"DesignedShortMissing", false, false, false, true, true},
      {"Grown", true, false, false, false, false},
      {"GrownMerged", true, true, false, true, false},
  };
  const TTestSequences few;
  const TAllSequences all;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemberFiles files;
    TStatistics group("");
    for (const std::string& name : c.Grown ? WriteGrownGroup(files, 4) : WriteDesignedGroup(files)) group.AddPatient(name);
    if (c.MissingMember) group.AddPatient((files.Folder / "missing.q4xd").string());
    group.StageMerge = c.StageMerge;
    group.StageOneOnly = c.StageOneOnly;
    group.ShortDataSet = c.ShortDataSet;
    // Names of files in a folder of the run's own would differ from run to run.
    const TPatientReferences& refs = c.Grown ? Shipped().Refs : SmallReferences();
    group.LoadPatients(refs);
    for (std::size_t i = 0; i < group.Patients.size(); ++i) group.Patients[i]->Filename = "member" + std::to_string(i);
    group.CreateMean(PatientSchema());
    group.CalculateMean(PatientSchema(), c.Grown ? static_cast<const TPointSequenceSource*>(&all) : &few,
                        refs.PredefinedStructures);
    group.MeanPatient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
    const std::string computed = c.Grown ? Digest(Computed(group)) : Computed(group);
    const fs::path kept = kKept / (std::string(c.Name) + (c.Grown ? ".digest" : ".txt"));
    ASSERT_TRUE(fs::is_regular_file(kept)) << kept;
    EXPECT_TRUE(computed == KeptText(kept)) << "differs from " << kept;
  }
}

}  // namespace
