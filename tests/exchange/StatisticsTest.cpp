// Checks the statistics group's members as the selector, the main view and the commands use
// them: the group's defaults, members in list order, a file listed once only (whole names
// compared), loading that skips missing files and loads each member once, members loaded
// together as one by one, the visibility the group tree sets, and the members' and the mean's
// documents going with the group.

#include "exchange/Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/exchange/StatisticsFixture.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/XMLWriter.h"

namespace {

using namespace statistics_fixture;

void WriteText(const std::string& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// The coordinates of every point below Node, in document order.
std::vector<double> Coordinates(const IXMLNode& node) {
  std::vector<double> values;
  for (IXMLNode child = node->FirstChild(); child; child = child->NextSibling()) {
    if (IXMLPoint point = child->TryAs<TXMLPoint>()) {
      values.insert(values.end(), {point->GetX(), point->GetY(), point->GetZ()});
      continue;
    }
    const std::vector<double> below = Coordinates(child);
    values.insert(values.end(), below.begin(), below.end());
  }
  return values;
}

// Removes the variables and backup landmarks of every analysis below Node; how many it removed.
int DropUndrawn(const IXMLNode& node) {
  int dropped = 0;
  const bool analysis = node->TryAs<TXMLPointData>() != nullptr;
  for (IXMLNode child = node->FirstChild(); child;) {
    IXMLNode next = child->NextSibling();
    const std::string name = child->NodeName();
    if (analysis && (name == "Variables" || name == "BackupPoints" || name == "BackupCalculatedPoints")) {
      node->RemoveChild(child);
      ++dropped;
    } else {
      dropped += DropUndrawn(child);
    }
    child = next;
  }
  return dropped;
}

TEST(Statistics, ANewGroupIsEmptyWithTheMeanShown) {
  TStatistics group("");
  EXPECT_EQ(group.CommaSeparator, ',');
  EXPECT_TRUE(group.Patients.empty());
  EXPECT_TRUE(group.MeanVisible);
  EXPECT_FALSE(group.Modified || group.Updating || group.StageMerge || group.StageOneOnly || group.ShortDataSet);
  EXPECT_EQ(group.MeanPatient, nullptr);
  EXPECT_EQ(TStatistics("/data/group.csv").Filename, "/data/group.csv");
}

TEST(Statistics, MembersLoadOnceAndMissingFilesStayWithoutADocument) {
  TMemberFiles files;
  TStatistics group("");
  group.AddPatient(kSample.string());
  group.AddPatient("/nonexistent/member.q4xd");
  ASSERT_EQ(group.Patients.size(), 2u);
  EXPECT_EQ(group.Patients[1]->Filename, "/nonexistent/member.q4xd");
  for (const auto& member : group.Patients) {
    EXPECT_FALSE(member->Visible);
    EXPECT_EQ(member->Patient, nullptr);
  }
  group.LoadPatients(Shipped().Refs);
  ASSERT_NE(group.Patients[0]->Patient, nullptr);
  EXPECT_EQ(group.Patients[0]->Patient->GetPatientIdentifier(), "SP-0001");
  EXPECT_EQ(group.Patients[1]->Patient, nullptr);
  const IXMLPatient first = group.Patients[0]->Patient;
  group.AddPatient(files.Write("copy.q4xd"));
  group.LoadPatients(Shipped().Refs);
  EXPECT_EQ(group.Patients[0]->Patient, first) << "a loaded member is not loaded again";
  EXPECT_NE(group.Patients[2]->Patient, nullptr);
}

// Every analysis of every stage and simulation of a member as the whole recomputed document has it.
void ExpectKeptAsInTheWholeDocument(const TStatistics& group, std::size_t index, const IXMLPatient& whole) {
  const TStatisticsPatient& member = *group.Patients[index];
  std::vector<std::pair<IXMLDataSet, IXMLDataSet>> pairs;
  for (IXMLStage s = whole->Stages()->GetFirst(), l = member.Patient->Stages()->GetFirst(); s && l;
       s = whole->Stages()->GetNext(s), l = member.Patient->Stages()->GetNext(l))
    pairs.emplace_back(s, l);
  for (IXMLSimulation s = whole->Simulations()->GetFirst(), l = member.Patient->Simulations()->GetFirst(); s && l;
       s = whole->Simulations()->GetNext(s), l = member.Patient->Simulations()->GetNext(l))
    pairs.emplace_back(s, l);
  ASSERT_EQ(pairs.size(), std::size_t(whole->Stages()->Count() + whole->Simulations()->Count()));
  std::size_t landmarks = 0, variables = 0;
  for (const auto& [full, lean] : pairs)
    for (const char* name : AnalysisNames) {
      IXMLPointData a = full->GetAnalysis(name), l = lean->GetAnalysis(name);
      ASSERT_EQ(a == nullptr, l == nullptr) << name;
      if (!a) continue;
      EXPECT_FALSE(l->Points() || l->CalculatedPoints() || l->PhotoPoints() || l->GetVariables()) << name;
      const auto kept = member.Analyses.find(l.get());
      ASSERT_NE(kept, member.Analyses.end()) << name;
      for (IXMLPoints set : {a->Points(), a->CalculatedPoints(), a->PhotoPoints()}) {
        if (!set) continue;
        const std::string prefix = set == a->PhotoPoints() ? "photo." : "";
        for (const std::string& id : set->GetHashKeys()) {
          IXMLPoint point = a->GetValidPoint(prefix + id);
          const TMemberAnalysis::TLandmark* k = kept->second.ValidPoint(prefix + id);
          ASSERT_EQ(point == nullptr, k == nullptr) << name << " " << prefix + id;
          if (!point) continue;
          ++landmarks;
          EXPECT_EQ(point->GetX(), k->X) << name << " " << prefix + id;  // unrounded, as the document answers
          EXPECT_EQ(point->GetY(), k->Y) << name << " " << prefix + id;
        }
      }
      if (IXMLVariables vs = a->GetVariables())
        for (IXMLVariable v = vs->GetFirst(); v; v = vs->GetNext(v)) {
          const TMemberAnalysis::TVariableTexts* k = kept->second.Variable(v->Id());
          ASSERT_TRUE(k) << name << " " << v->Id();
          ++variables;
          EXPECT_EQ(k->Value, vs->GetVariable(v->Id())->VarValue());
          EXPECT_EQ(k->Deviation, vs->GetVariable(v->Id())->Deviation());
        }
    }
  EXPECT_GT(landmarks, 1000u);
  EXPECT_GT(variables, 100u);
}

TEST(Statistics, AMemberKeepsWhatTheMeanAndTheTableReadAndIsDrawnFromItsWholeDocument) {
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  group.AddPatient("/nonexistent/member.q4xd");
  const std::uint64_t added = group.MembersGeneration();
  group.LoadPatients(Shipped().Refs);
  EXPECT_NE(group.MembersGeneration(), added);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto whole = LoadPatientFile(group.Patients[i]->Filename, Shipped().Refs);
    ExpectKeptAsInTheWholeDocument(group, i, GetPatient(*whole));
    // Everything else of the document is kept as it was.
    EXPECT_EQ(group.Patients[i]->Patient->GetPatientIdentifier(), GetPatient(*whole)->GetPatientIdentifier());
    EXPECT_EQ(XmlNodeToString(group.Patients[i]->Patient->Maindata()), XmlNodeToString(GetPatient(*whole)->Maindata()));
  }
  // Only the visible, loaded members are drawn, each from its whole recomputed document: all of
  // it but its analyses' variables and backup landmarks, which no drawing reads.
  group.SetVisibility(true, {0, 2, 3});
  EXPECT_EQ(group.VisibleMembers(), (std::vector<std::size_t>{0, 2}));
  const std::vector<IXMLPatient> drawn = group.MemberPatients(group.VisibleMembers(), {}, {});
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(group.MemberPatients({0, 2}, {}, {}), drawn) << "made once until released";
  // One answer for each member asked for: null for one not loaded or not in the list.
  const std::vector<IXMLPatient> asked = group.MemberPatients({2, 3, 9, 0}, {}, {});
  EXPECT_EQ(asked, (std::vector<IXMLPatient>{drawn[1], nullptr, nullptr, drawn[0]}));
  for (std::size_t k = 0; k < 2; ++k) {
    const auto whole = LoadPatientFile(group.Patients[k * 2]->Filename, Shipped().Refs);
    const int dropped = DropUndrawn(GetPatient(*whole));
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(XmlNodeToString(drawn[k]), XmlNodeToString(GetPatient(*whole)));
    EXPECT_EQ(DropUndrawn(drawn[k]), 0);
    // To the bit, the fractions of the constructed points too, which their texts round away.
    const std::vector<double> exact = Coordinates(GetPatient(*whole));
    EXPECT_TRUE(std::any_of(exact.begin(), exact.end(), [](double v) { return v != std::round(v); }));
    EXPECT_EQ(Coordinates(drawn[k]), exact);
  }
  group.ReleaseMemberPatients();
  for (const IXMLPatient& patient : drawn) EXPECT_FALSE(patient->IsBound());

  // Made for some data sets only, a member holds those, each as in its whole document (to the
  // bit), and nothing of the others.
  const auto whole = LoadPatientFile(group.Patients[0]->Filename, Shipped().Refs);
  DropUndrawn(GetPatient(*whole));
  const IXMLPatient full = GetPatient(*whole);
  // Its analyses' constructed points count as built where those of the whole document as loaded
  // do, for the same stage type: its drawing builds them again only where that document's would.
  const auto loaded = LoadPatientFile(group.Patients[0]->Filename, Shipped().Refs);
  const auto builtFor = [](const IXMLNode& dataSet) {
    std::vector<std::optional<std::string>> built;
    for (IXMLNode child = dataSet->FirstChild(); child; child = child->NextSibling())
      if (IXMLPointData analysis = child->TryAs<TXMLPointData>()) built.push_back(analysis->BuiltFor(Shipped().Refs.PredefinedStructures));
    return built;
  };
  int taken = 0;
  ASSERT_GE(full->Stages()->Count(), 3);
  ASSERT_GE(full->Simulations()->Count(), 1);
  const struct {
    const char* Name;
    std::vector<std::pair<bool, int>> DataSets;
  } subsets[] = {
      {"stage 2", {{false, 2}}},
      {"stages 1 and 3, simulation 1", {{false, 3}, {true, 1}, {false, 1}}},
      {"simulation 1 and a stage it lacks", {{true, 1}, {false, 7}}},
  };
  for (const auto& subset : subsets) {
    SCOPED_TRACE(subset.Name);
    const IXMLPatient part = group.MemberPatients({0}, subset.DataSets, {}).at(0);
    ASSERT_TRUE(part);
    std::string expected, made;
    for (const bool simulation : {false, true})
      for (IXMLNode d = simulation ? full->Simulations()->FirstChild() : full->Stages()->FirstChild(); d; d = d->NextSibling()) {
        const int no = std::atoi(d->ChildText("No").c_str());
        const bool asked = std::find(subset.DataSets.begin(), subset.DataSets.end(), std::pair{simulation, no}) != subset.DataSets.end();
        if (asked) expected += XmlNodeToString(d);
        IXMLNode mine = simulation ? IXMLNode(part->GetSimulationByNo(no)) : IXMLNode(part->GetStageByNo(no));
        EXPECT_EQ(mine != nullptr, asked) << simulation << no;
        if (mine) {
          made += XmlNodeToString(mine);
          EXPECT_EQ(Coordinates(mine), Coordinates(d)) << simulation << no;
          const IXMLPatient original = GetPatient(*loaded);
          const auto built = builtFor(mine);
          EXPECT_EQ(built, builtFor(simulation ? IXMLNode(original->GetSimulationByNo(no)) : IXMLNode(original->GetStageByNo(no))))
              << simulation << no;
          taken += int(std::count_if(built.begin(), built.end(), [](const auto& b) { return b.has_value(); }));
        }
      }
    EXPECT_EQ(made, expected);
    EXPECT_EQ(XmlNodeToString(part->Maindata()), XmlNodeToString(full->Maindata()));
    group.ReleaseMemberPatients();
  }
  EXPECT_GT(taken, 3);
}

// Made for one analysis, a member holds of each data set asked for what the drawing of that
// analysis reads: all but its other analyses, short of the Lateral and the Articulator, which the
// drawing conditions read; each as in its whole document, to the bit, its points taken as built
// as that document's are. Points built for structures changed since are built again, from
// anything in the data set: then the data sets are held whole.
TEST(Statistics, AMemberMadeForOneAnalysisHoldsWhatItsDrawingReads) {
  TMemberFiles files;
  TXMLDocument structuresDoc;
  structuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
  TPatientReferences refs = Shipped().Refs;
  refs.PredefinedStructures = GetPredefinedStructures(structuresDoc);
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  group.LoadPatients(refs);
  const auto loaded = LoadPatientFile(group.Patients[0]->Filename, refs);
  const IXMLPatient original = GetPatient(*loaded);
  ASSERT_TRUE(original->GetStageByNo(1)->GetAnalysis("Frontal"));
  ASSERT_FALSE(original->GetStageByNo(2)->GetAnalysis("Frontal"));
  ASSERT_TRUE(original->GetStageByNo(3)->Articulator());
  const std::vector<std::pair<bool, int>> all;
  const std::vector<std::pair<bool, int>> some{{false, 2}, {true, 1}, {false, 1}};
  int taken = 0;
  for (const bool changed : {false, true}) {
    if (changed) refs.PredefinedStructures->SetAttribute("Edited", "1");
    for (const char* analysis : {"Lateral", "Frontal", "UpperArch", "LowerArch", "Articulator"})
      for (const auto* sets : {&all, &some}) {
        SCOPED_TRACE(std::string(analysis) + (changed ? ", structures changed" : "") + (sets->empty() ? ", all" : ", some"));
        const auto whole = LoadPatientFile(group.Patients[0]->Filename, Shipped().Refs);
        const IXMLPatient expected = GetPatient(*whole);
        DropUndrawn(expected);
        const IXMLPatient made = group.MemberPatients({0}, *sets, analysis).at(0);
        ASSERT_TRUE(made);
        for (const bool simulation : {false, true})
          for (IXMLNode d = simulation ? expected->Simulations()->FirstChild() : expected->Stages()->FirstChild(); d;
               d = d->NextSibling()) {
            const int no = std::atoi(d->ChildText("No").c_str());
            const bool asked = sets->empty() || std::find(sets->begin(), sets->end(), std::pair{simulation, no}) != sets->end();
            const IXMLNode mine = simulation ? IXMLNode(made->GetSimulationByNo(no)) : IXMLNode(made->GetStageByNo(no));
            ASSERT_EQ(mine != nullptr, asked) << simulation << no;
            if (!mine) continue;
            const IXMLNode as = simulation ? IXMLNode(original->GetSimulationByNo(no)) : IXMLNode(original->GetStageByNo(no));
            const auto drawn = [&](const IXMLNode& n) {
              const std::string name = n->NodeName();
              return changed || name == analysis || name == "Lateral" || name == "Articulator";
            };
            std::vector<std::optional<std::string>> built, builtAsLoaded;
            for (IXMLNode o = as->FirstChild(); o; o = o->NextSibling())
              if (IXMLPointData a = o->TryAs<TXMLPointData>(); a && drawn(o))
                builtAsLoaded.push_back(changed ? std::nullopt : a->BuiltFor(refs.PredefinedStructures));
            for (IXMLNode c = d->FirstChild(); c;) {
              IXMLNode next = c->NextSibling();
              if (c->TryAs<TXMLPointData>() && !drawn(c)) d->RemoveChild(c);
              c = next;
            }
            for (IXMLNode c = mine->FirstChild(); c; c = c->NextSibling())
              if (IXMLPointData a = c->TryAs<TXMLPointData>()) built.push_back(a->BuiltFor(refs.PredefinedStructures));
            EXPECT_EQ(XmlNodeToString(mine), XmlNodeToString(d)) << simulation << no;
            EXPECT_EQ(Coordinates(mine), Coordinates(d)) << simulation << no;
            EXPECT_EQ(built, builtAsLoaded) << simulation << no;
            taken += int(std::count_if(built.begin(), built.end(), [](const auto& b) { return b.has_value(); }));
          }
        group.ReleaseMemberPatients();
      }
  }
  EXPECT_GT(taken, 10);
}

// Members are loaded on several threads when the machine has the cores: a group loaded in one
// go reads as one whose members were loaded one at a time, and the first member in list order
// that cannot be loaded is the one named, whichever thread met it.
TEST(Statistics, MembersLoadedTogetherReadAsLoadedOneByOne) {
  TMemberFiles files;
  std::vector<std::string> names = WriteDesignedGroup(files);
  for (int i = 0; i < 5; ++i)
    names.push_back(files.Write("SP-01" + std::to_string(i) + ".q4xd", [i](const IXMLPatient& p) {
      p->Maindata()->IdentifierNode()->SetText("SP-01" + std::to_string(i));
      ShiftLandmarks(p->GetStageByNo(1)->Lateral()->Points(), 40.0 * i, -25.0 * i);
    }));
  TTestSequences sequences;
  TStatistics together(""), oneByOne("");
  together.AddPatients(names);
  // Loaded on every core, told on the calling thread, counting up to all of them.
  std::vector<std::pair<std::size_t, std::size_t>> told;
  const std::thread::id caller = std::this_thread::get_id();
  together.LoadPatients(SmallReferences(), [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    told.emplace_back(done, total);
  });
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), std::make_pair(names.size(), names.size()));
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LT(told[i - 1].first, told[i].first);
  ComputeGroup(together, &sequences);
  for (const std::string& name : names) {
    oneByOne.AddPatient(name);
    oneByOne.LoadPatients(SmallReferences());
  }
  ComputeGroup(oneByOne, &sequences);
  ASSERT_EQ(together.Patients.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(together.Patients[i]->Patient) << i;
    EXPECT_EQ(XmlNodeToString(together.Patients[i]->Patient), XmlNodeToString(oneByOne.Patients[i]->Patient)) << i;
    EXPECT_EQ(together.Patients[i]->DrawingText, oneByOne.Patients[i]->DrawingText) << i;
  }
  EXPECT_EQ(XmlNodeToString(together.MeanPatient), XmlNodeToString(oneByOne.MeanPatient));
  EXPECT_EQ(together.Errors, oneByOne.Errors);
  EXPECT_EQ(together.FileText(), oneByOne.FileText());

  const std::string broken = (files.Folder / "Broken.q4xd").string(), late = (files.Folder / "Late.q4xd").string();
  WriteText(broken, "<Patient><MainData>");
  WriteText(late, "<Patient/>");
  struct Case {
    std::vector<std::string> Members;
    std::string Named;
    std::size_t Loaded;  // the members before the one named
  } cases[] = {
      {{names[0], names[1], broken, names[2], names[3], late, names[4]}, broken, 2},
      {{names[0], names[1], names[2], names[3], names[4], names[5], late, broken}, late, 6},
      {{broken, names[0], names[1]}, broken, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Named + " at " + std::to_string(c.Loaded));
    TStatistics group("");
    group.AddPatients(c.Members);
    try {
      group.LoadPatients(SmallReferences());
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
    }
    for (std::size_t i = 0; i < c.Members.size(); ++i) {
      EXPECT_EQ(group.Patients[i]->Patient != nullptr, i < c.Loaded) << i;
      if (i < c.Loaded) {
        EXPECT_EQ(group.Patients[i]->Patient->GetPatientIdentifier(), oneByOne.Patients[i]->Patient->GetPatientIdentifier());
      }
    }
  }
}

TEST(Statistics, AFileIsListedOnceComparedByItsWholeName) {
  TStatistics group("");
  ASSERT_NE(group.AddPatient("/data/group/b.q4xd"), nullptr);
  struct Case {
    const char* Name;
    bool Listed;
  } cases[] = {
      {"/data/group/b.q4xd", true},
      {"/data/group/./b.q4xd", true},
      {"/data/group//b.q4xd", true},
      {"/data/group/b.q4xd.bak", false},
      {"/data/group/ab.q4xd", false},
      {"/x/data/group/b.q4xd", false},
      {"/data/group/B.q4xd", false},
      {"b.q4xd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group.IsListed(c.Name), c.Listed) << c.Name;
    EXPECT_EQ(group.AddPatient(c.Name) == nullptr, c.Listed) << c.Name;
  }
  EXPECT_FALSE(group.Modified) << "AddPatient alone does not mark the group";

  TStatistics other("");
  const std::vector<std::string> listed = other.AddPatients({"/a.q4xd", "/b.q4xd", "/a.q4xd"});
  EXPECT_EQ(listed, std::vector<std::string>{"/a.q4xd"});
  EXPECT_EQ(other.Patients.size(), 2u);
  EXPECT_TRUE(other.Modified);
  other.Modified = false;
  EXPECT_EQ(other.AddPatients({"/b.q4xd"}), std::vector<std::string>{"/b.q4xd"});
  EXPECT_FALSE(other.Modified) << "adding nothing changes nothing";
}

TEST(Statistics, TheTreeSelectionSetsWhatTheMainViewDraws) {
  TStatistics group("");
  for (const char* name : {"/a.q4xd", "/b.q4xd", "/c.q4xd"}) group.AddPatient(name);
  group.SetVisibility(false, {1, 7});
  EXPECT_FALSE(group.MeanVisible);
  EXPECT_FALSE(group.Patients[0]->Visible);
  EXPECT_TRUE(group.Patients[1]->Visible);
  group.SetVisibility(true, {0});
  EXPECT_TRUE(group.MeanVisible && group.Patients[0]->Visible);
  EXPECT_FALSE(group.Patients[1]->Visible);
}

TEST(Statistics, TheDocumentsGoWithTheGroup) {
  TMemberFiles files;
  IXMLPatient member, mean;
  {
    TStatistics group("");
    group.AddPatient(files.Write("SP-0001.q4xd"));
    TTestSequences sequences;
    ComputeGroup(group, &sequences);
    member = group.Patients[0]->Patient;
    mean = group.MeanPatient;
    ASSERT_TRUE(member->IsBound() && mean->IsBound());
    // A new mean releases the previous mean document at once.
    group.CreateMean(PatientSchema());
    EXPECT_FALSE(mean->IsBound());
    mean = group.MeanPatient;
  }
  EXPECT_FALSE(member->IsBound());
  EXPECT_FALSE(mean->IsBound());
}

}  // namespace
