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
#include <set>
#include <sstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "tests/common/WholeDocumentMember.h"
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

// What the main view draws of a member, as text: its data sets with their types and conditions,
// each analysis with its landmarks by Id, to the bit.
std::string DrawnText(const TStatisticsPatient& member) {
  std::ostringstream out;
  out.precision(17);
  for (const TMemberDataSet& d : member.DataSets) {
    out << (d.Simulation ? "Simulation " : "Stage ") << d.No << ' ' << d.Type;
    for (const std::string& c : d.Conditions) out << ' ' << c;
    out << '\n';
    for (const auto& [name, landmarks] : d.Analyses) {
      const auto& kept = dynamic_cast<const TMemberAnalysis&>(*landmarks);
      std::vector<std::string> points;
      for (std::size_t i = 0; i < kept.Landmarks.size(); ++i) {
        std::ostringstream p;
        p.precision(17);
        p << kept.Ids->Id(kept.Indexes->at(i)) << ' ' << kept.Landmarks[i].X << ' ' << kept.Landmarks[i].Y;
        points.push_back(p.str());
      }
      std::sort(points.begin(), points.end());
      out << name;
      for (const std::string& p : points) out << ' ' << p;
      out << '\n';
    }
  }
  return out.str();
}

// What the mean and the table read of a member, as text: its main data, then each stage and
// simulation with its texts, values and analyses, to the bit.
std::string KeptText(const TStatisticsPatient& member) {
  if (!member.Loaded()) return "not loaded";
  const TMemberRecord& r = *member.Kept;
  std::ostringstream out;
  out.precision(17);
  const auto reading = [&](const auto& kept) -> std::ostringstream& {
    if (kept.Error) out << "(raises)";
    return out;
  };
  reading(r.Identifier) << r.Identifier.Value << ' ';
  reading(r.BirthDate) << r.BirthDate.Value << ' ' << r.Sex << ' ' << r.EthnicGroup << ' ' << r.SexNorms << '\n';
  for (const auto* sets : {&r.Stages, &r.Simulations})
    for (const TMemberSet& s : *sets) {
      out << s.Identifier() << ' ';
      for (const auto* text : {&s.Type, &s.Regimen, &s.ChronologicalAge, &s.SkeletalAge, &s.DentalAge, &s.Height})
        reading(*text) << text->Value << ';';
      for (const auto& q : s.Quantities) reading(q) << (q.Value ? std::to_string(*q.Value) : "-") << ';';
      for (const std::string& p : s.Parameters) out << p << ';';
      out << '\n';
      for (const TMemberSet::TAnalysis& a : s.Analyses) {
        out << a.Name << ' ';
        reading(a.Date) << (a.Date.Value ? std::to_string(*a.Date.Value) : "-") << ' ' << a.Enlargement;
        // By Id: the order of the indexes is the order the loading threads met the Ids in.
        std::vector<std::string> items;
        for (std::size_t i = 0; i < a.Kept->Landmarks.size(); ++i) {
          std::ostringstream p;
          p.precision(17);
          p << a.Kept->Ids->Id(a.Kept->Indexes->at(i)) << ' ' << a.Kept->Landmarks[i].X << ' ' << a.Kept->Landmarks[i].Y;
          items.push_back(p.str());
        }
        for (std::size_t i = 0; i < a.Kept->Variables.size(); ++i)
          items.push_back(a.Kept->VariableIds->Id(a.Kept->VariableIndexes->at(i)) + "=" + a.Kept->Variables[i].Value + "/" +
                          a.Kept->Variables[i].Deviation);
        std::sort(items.begin(), items.end());
        for (const std::string& item : items) out << ' ' << item;
        out << '\n';
      }
    }
  return out.str();
}

// The member's data sets as a drawing reads them are those of its whole recomputed document
// opened as a patient and drawn as the main view draws a patient's.
void ExpectDrawnAsTheWholeDocument(const TStatistics& group, std::size_t index, TPatientReferences refs) {
  refs.Regimens = nullptr;
  const std::vector<TMemberDataSet>* kept = group.MemberDataSets(index);
  ASSERT_TRUE(kept);
  const auto whole = WholeDocumentMember(LoadPatientFile(group.Patients[index]->Filename, refs), refs.PredefinedStructures);
  ASSERT_EQ(kept->size(), whole->DataSets.size());
  std::size_t compared = 0;
  for (std::size_t d = 0; d < kept->size(); ++d) {
    const TMemberDataSet &mine = (*kept)[d], &theirs = whole->DataSets[d];
    SCOPED_TRACE(std::string(mine.Simulation ? "simulation " : "stage ") + std::to_string(mine.No));
    EXPECT_EQ(mine.Simulation, theirs.Simulation);
    EXPECT_EQ(mine.No, theirs.No);
    EXPECT_EQ(mine.Type, theirs.Type);
    EXPECT_EQ(mine.Conditions, theirs.Conditions);
    ASSERT_EQ(mine.Analyses.size(), theirs.Analyses.size());
    const IXMLPatient patient = GetPatient(*whole->Doc);
    const IXMLDataSet set = mine.Simulation ? IXMLDataSet(patient->GetSimulationByNo(mine.No)) : IXMLDataSet(patient->GetStageByNo(mine.No));
    for (std::size_t a = 0; a < mine.Analyses.size(); ++a) {
      const auto& [name, landmarks] = mine.Analyses[a];
      EXPECT_EQ(name, theirs.Analyses[a].first);
      IXMLPointData analysis = set->GetAnalysis(name);
      ASSERT_TRUE(analysis) << name;
      std::vector<std::string> ids{"no-such-landmark", "photo.no-such-landmark"};
      for (IXMLPoints points : {analysis->Points(), analysis->CalculatedPoints(), analysis->PhotoPoints()}) {
        if (!points) continue;
        const std::string prefix = points == analysis->PhotoPoints() ? "photo." : "";
        for (const std::string& id : points->GetHashKeys()) ids.push_back(prefix + id);
      }
      // Its landmarks kept in slots, each in the slot its Id names, as the drawing takes them.
      ASSERT_TRUE(landmarks->SlotTable()) << name;
      for (const std::string& id : ids) {
        TPoint2 p, q;
        const bool valid = landmarks->ValidPoint(id, p);
        ASSERT_EQ(valid, theirs.Analyses[a].second->ValidPoint(id, q)) << name << " " << id;
        const std::size_t slot = landmarks->Slot(id);
        ASSERT_EQ(slot != TLandmarkSource::kNoSlot, valid) << name << " " << id;
        if (!valid) continue;
        ++compared;
        EXPECT_EQ(p, q) << name << " " << id;
        EXPECT_EQ(landmarks->SlotPoint(slot), q) << name << " " << id;
      }
    }
  }
  EXPECT_GT(compared, 1000u);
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
    EXPECT_FALSE(member->Loaded());
  }
  group.LoadPatients(Shipped().Refs);
  ASSERT_TRUE(group.Patients[0]->Loaded());
  EXPECT_EQ(group.Patients[0]->Kept->Identifier.Get(), "SP-0001");
  EXPECT_FALSE(group.Patients[1]->Loaded());
  const TMemberRecord* first = group.Patients[0]->Kept.get();
  group.AddPatient(files.Write("copy.q4xd"));
  group.LoadPatients(Shipped().Refs);
  EXPECT_EQ(group.Patients[0]->Kept.get(), first) << "a loaded member is not loaded again";
  EXPECT_TRUE(group.Patients[2]->Loaded());
}

// Every stage and simulation of a member, and each of their analyses, kept as the whole
// recomputed document has them: the texts and values the mean and the table read, the landmarks
// unrounded, the variables' texts.
void ExpectKeptAsInTheWholeDocument(const TStatistics& group, std::size_t index, const IXMLPatient& whole) {
  const TStatisticsPatient& member = *group.Patients[index];
  ASSERT_TRUE(member.Loaded());
  const TMemberRecord& record = *member.Kept;
  EXPECT_EQ(record.Identifier.Get(), whole->GetPatientIdentifier());
  EXPECT_EQ(record.BirthDate.Get(), whole->Maindata()->BirthDateNode()->Date());
  EXPECT_EQ(record.Sex, whole->Maindata()->SexNode()->Text());
  EXPECT_EQ(record.EthnicGroup, whole->Maindata()->EthnicGroupNode()->Text());
  std::vector<std::pair<IXMLDataSet, const TMemberSet*>> pairs;
  for (IXMLStage s = whole->Stages()->GetFirst(); s; s = whole->Stages()->GetNext(s))
    if (pairs.size() < record.Stages.size()) pairs.emplace_back(s, &record.Stages[pairs.size()]);
  ASSERT_EQ(pairs.size(), std::size_t(whole->Stages()->Count()));
  ASSERT_EQ(record.Stages.size(), pairs.size());
  std::size_t simulations = 0;
  for (IXMLSimulation s = whole->Simulations()->GetFirst(); s; s = whole->Simulations()->GetNext(s), ++simulations)
    if (simulations < record.Simulations.size()) pairs.emplace_back(s, &record.Simulations[simulations]);
  ASSERT_EQ(record.Simulations.size(), simulations);
  ASSERT_EQ(simulations, std::size_t(whole->Simulations()->Count()));
  std::size_t landmarks = 0, variables = 0;
  for (const auto& [full, lean] : pairs) {
    SCOPED_TRACE(full->Identifier());
    EXPECT_EQ(lean->No, full->No());
    EXPECT_EQ(lean->Identifier(), full->Identifier());
    EXPECT_EQ(lean->Simulation, full->TryAs<TXMLSimulation>() != nullptr);
    if (IXMLStage stage = full->TryAs<TXMLStage>()) {
      EXPECT_EQ(lean->Type.Get(), stage->StageType());
      EXPECT_EQ(lean->Regimen.Get(), stage->RegimenName());
      EXPECT_EQ(lean->Height.Get(), stage->HeightNode() ? stage->HeightNode()->Text() : "");
      EXPECT_FALSE(lean->Quantities.empty());
    } else {
      EXPECT_FALSE(lean->Parameters.empty());
      EXPECT_NE(std::find(lean->Parameters.begin(), lean->Parameters.end(), full->As<TXMLSimulation>()->SimulationType()),
                lean->Parameters.end());
    }
    for (const char* name : AnalysisNames) {
      IXMLPointData a = full->GetAnalysis(name);
      const TMemberSet::TAnalysis* l = lean->Analysis(name);
      ASSERT_EQ(a == nullptr, l == nullptr) << name;
      if (!a) continue;
      const std::optional<double> date = a->Date() && a->Date()->Date() != -1 ? std::optional(a->Date()->Date()) : std::nullopt;
      EXPECT_EQ(l->Date.Get(), date) << name;
      IXMLNode picture = a->FindChild(std::string_view(name) == "Lateral" || std::string_view(name) == "Frontal" ? "Xray" : "Model");
      IXMLNode enlargement = picture ? picture->FindChild("Enlargement") : nullptr;
      EXPECT_EQ(l->Enlargement, enlargement ? enlargement->Text() : "") << name;
      ASSERT_TRUE(l->Kept) << name;
      const TMemberAnalysis& kept = *l->Kept;
      for (IXMLPoints set : {a->Points(), a->CalculatedPoints(), a->PhotoPoints()}) {
        if (!set) continue;
        const std::string prefix = set == a->PhotoPoints() ? "photo." : "";
        for (const std::string& id : set->GetHashKeys()) {
          IXMLPoint point = a->GetValidPoint(prefix + id);
          const TMemberAnalysis::TLandmark* k = kept.ValidPoint(prefix + id);
          ASSERT_EQ(point == nullptr, k == nullptr) << name << " " << prefix + id;
          if (!point) continue;
          ++landmarks;
          EXPECT_EQ(point->GetX(), k->X) << name << " " << prefix + id;  // unrounded, as the document answers
          EXPECT_EQ(point->GetY(), k->Y) << name << " " << prefix + id;
        }
      }
      if (IXMLVariables vs = a->GetVariables())
        for (IXMLVariable v = vs->GetFirst(); v; v = vs->GetNext(v)) {
          const TMemberAnalysis::TVariableTexts* k = kept.Variable(v->Id());
          ASSERT_TRUE(k) << name << " " << v->Id();
          ++variables;
          EXPECT_EQ(k->Value, vs->GetVariable(v->Id())->VarValue());
          EXPECT_EQ(k->Deviation, vs->GetVariable(v->Id())->Deviation());
        }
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
  }
  // Only the visible, loaded members are drawn, each as from its whole recomputed document.
  group.SetVisibility(true, {0, 2, 3});
  EXPECT_EQ(group.VisibleMembers(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(group.MemberDataSets(3), nullptr) << "not loaded";
  EXPECT_EQ(group.MemberDataSets(9), nullptr) << "not in the list";
  std::size_t shared = 0, own = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectDrawnAsTheWholeDocument(group, i, Shipped().Refs);
    // A data set drawn from the points the recomputation built reads the landmarks the table
    // reads, kept once; one whose drawing builds them for another type (a simulation's, built
    // for its reference stage) keeps those of its own.
    const TStatisticsPatient& member = *group.Patients[i];
    const std::size_t ownBefore = own;
    for (const TMemberDataSet& d : member.DataSets) {
      const std::vector<TMemberSet>& sets = d.Simulation ? member.Kept->Simulations : member.Kept->Stages;
      const auto lean = std::find_if(sets.begin(), sets.end(), [&](const TMemberSet& s) { return s.No == std::to_string(d.No); });
      ASSERT_NE(lean, sets.end());
      for (const auto& [name, landmarks] : d.Analyses) {
        const TMemberSet::TAnalysis* kept = lean->Analysis(name);
        ASSERT_TRUE(kept) << name;
        if (landmarks == kept->Kept.get()) ++shared;
        else ++own;
        if (!d.Simulation) {
          EXPECT_EQ(landmarks, kept->Kept.get()) << d.No << name;
        }
      }
    }
    EXPECT_EQ(member.DrawnAnalyses.size(), own - ownBefore);
  }
  EXPECT_GT(shared, 10u);
  // Analyses whose landmarks (variables) have the same Ids keep one list of them.
  std::set<const std::vector<std::uint32_t>*> lists, variableLists;
  std::size_t analyses = 0;
  for (std::size_t i = 0; i < 3; ++i)
    for (const auto* sets : {&group.Patients[i]->Kept->Stages, &group.Patients[i]->Kept->Simulations})
      for (const TMemberSet& set : *sets)
        for (const TMemberSet::TAnalysis& kept : set.Analyses) {
          ++analyses;
          lists.insert(kept.Kept->Indexes.get());
          variableLists.insert(kept.Kept->VariableIndexes.get());
        }
  EXPECT_LT(lists.size() * 2, analyses);
  EXPECT_LT(variableLists.size() * 2, analyses);
}

// A member keeps of each landmark Id what its whole recomputed document's GetValidPoint answers,
// also where the point sets are out of the ordinary: a digitised point not valid beside a valid
// constructed one, a nested set, an Id held twice, a dotted Id beside a nested set of its prefix,
// a photo landmark not valid beside a constructed one of the photo set, an Id valid nowhere.
TEST(Statistics, AMemberKeepsEachLandmarkItsDocumentAnswersValid) {
  const auto point = [](const IXMLNode& set, const std::string& id, const std::string& x, const std::string& y) {
    IXMLNode p = set->AddChild("Point");
    p->SetAttribute("Id", id);
    p->SetChildText("X", x);
    p->SetChildText("Y", y);
    return p;
  };
  const auto nested = [](const IXMLNode& set, const std::string& id) {
    IXMLNode inner = set->AddChild("Points");
    inner->SetAttribute("Id", id);
    return inner;
  };
  TMemberFiles files;
  const std::string name = files.Write("SP-0001.q4xd", [&](const IXMLPatient& p) {
    IXMLPointData lateral = p->GetStageByNo(1)->Lateral();
    IXMLPoints points = lateral->Points(), calculated = lateral->CalculatedPoints(), photo = lateral->PhotoPoints();
    point(points, "both", "", "5");
    point(calculated, "both", "70", "80");
    point(nested(points, "extra"), "p1", "11", "12");
    point(points, "dup", "1", "1");
    point(points, "dup", "2", "2");
    point(points, "a.b", "3", "3");
    point(nested(points, "a"), "b", "4", "4");
    point(photo, "zz", "x", "");
    IXMLNode photoSet = calculated->FindChild("Points");
    point(photoSet ? photoSet : nested(calculated, "photo"), "zz", "21", "22");
    point(points, "gone", "", "");
    point(calculated, "gone", "1.5", "2");
    for (IXMLPoints set : {points, calculated, photo}) set->Rehash();
  });
  TStatistics group("");
  group.AddPatient(name);
  group.LoadPatients(Shipped().Refs);
  ASSERT_TRUE(group.Patients[0]->Loaded());
  const auto whole = LoadPatientFile(name, Shipped().Refs);
  IXMLPointData lateral = GetPatient(*whole)->GetStageByNo(1)->Lateral();
  const TMemberSet::TAnalysis* kept = group.Patients[0]->Kept->Stages.at(0).Analysis("Lateral");
  ASSERT_TRUE(kept);
  struct TCase {
    const char* Id;
    bool Valid;
  } cases[] = {{"both", true},   {"extra.p1", true}, {"dup", true},      {"a.b", true}, {"a.c", false},
               {"photo.zz", true}, {"gone", false},  {"n", true},        {"photo.re1", true}, {"no-such", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    IXMLPoint expected = lateral->GetValidPoint(c.Id);
    EXPECT_EQ(expected != nullptr, c.Valid);
    const TMemberAnalysis::TLandmark* k = kept->Kept->ValidPoint(c.Id);
    ASSERT_EQ(k != nullptr, expected != nullptr);
    if (!k) continue;
    EXPECT_EQ(k->X, expected->GetX());
    EXPECT_EQ(k->Y, expected->GetY());
  }
}

// Every data set a drawing asks for of a member is kept with the type, the drawing conditions
// and the landmarks the whole recomputed document, opened as a patient, draws with: to the bit,
// for every landmark any of its analyses has and for an Id none has.
TEST(Statistics, AMemberKeepsOfEachDataSetWhatItsDrawingReads) {
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  group.LoadPatients(Shipped().Refs);
  const auto loaded = LoadPatientFile(group.Patients[0]->Filename, Shipped().Refs);
  const IXMLPatient original = GetPatient(*loaded);
  ASSERT_GE(original->Stages()->Count(), 3);
  ASSERT_GE(original->Simulations()->Count(), 1);
  ASSERT_TRUE(original->GetStageByNo(1)->GetAnalysis("Frontal"));
  ASSERT_FALSE(original->GetStageByNo(2)->GetAnalysis("Frontal"));
  ASSERT_TRUE(original->GetStageByNo(3)->Articulator());
  for (std::size_t i = 0; i < group.Patients.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectDrawnAsTheWholeDocument(group, i, Shipped().Refs);
  }
  // A data set the member lacks is not kept: the view draws nothing for it.
  for (const TMemberDataSet& d : *group.MemberDataSets(0)) {
    const IXMLDataSet set = d.Simulation ? IXMLDataSet(original->GetSimulationByNo(d.No)) : IXMLDataSet(original->GetStageByNo(d.No));
    EXPECT_TRUE(set) << d.Simulation << d.No;
    EXPECT_EQ(d.Analysis("Frontal") != nullptr, set && set->GetAnalysis("Frontal") != nullptr) << d.Simulation << d.No;
  }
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
    ASSERT_TRUE(together.Patients[i]->Loaded()) << i;
    EXPECT_EQ(KeptText(*together.Patients[i]), KeptText(*oneByOne.Patients[i])) << i;
    EXPECT_EQ(DrawnText(*together.Patients[i]), DrawnText(*oneByOne.Patients[i])) << i;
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
      EXPECT_EQ(group.Patients[i]->Loaded(), i < c.Loaded) << i;
      if (i < c.Loaded) {
        EXPECT_EQ(KeptText(*group.Patients[i]), KeptText(*oneByOne.Patients[i]));
      }
    }
  }
}

// A loading thread reads the Ids of a member's analyses by what it made of the same Ids met in an
// earlier member: members whose analyses have the same Ids and answer other landmarks valid, or
// have other Ids (as many, fewer, more, nested), each in turn after others, loaded together on one
// thread keep what each keeps loaded alone, which is what its whole document answers.
TEST(Statistics, MembersLoadedOnOneThreadKeepWhatEachKeepsAlone) {
  const auto lateralPoints = [](const IXMLPatient& p) { return p->GetStageByNo(1)->Lateral()->Points(); };
  struct TCase {
    const char* Name;
    TChange Change;
  };
  const TCase cases[] = {
      {"as shipped", {}},
      {"a landmark emptied", [&](const IXMLPatient& p) { lateralPoints(p)->ClearPoint("n"); }},
      {"two landmarks emptied",
       [&](const IXMLPatient& p) {
         lateralPoints(p)->ClearPoint("n");
         lateralPoints(p)->ClearPoint("s");
       }},
      {"as shipped again", {}},
      {"a landmark renamed", [&](const IXMLPatient& p) { lateralPoints(p)->GetPoint("s")->SetAttribute("Id", "s-renamed"); }},
      {"a landmark deleted", [&](const IXMLPatient& p) { lateralPoints(p)->DeletePoint("s"); }},
      {"a landmark of its own", [&](const IXMLPatient& p) { lateralPoints(p)->AddPoint("own")->SetXY(120, -340); }},
      {"a nested landmark", [&](const IXMLPatient& p) { lateralPoints(p)->AddPoint("extra.p1")->SetXY(11, 12); }},
      {"a photo landmark emptied",
       [](const IXMLPatient& p) {
         IXMLPoints photo = p->GetStageByNo(1)->Lateral()->PhotoPoints();
         photo->GetFirst()->Clear();
       }},
      {"a variable less",
       [](const IXMLPatient& p) {
         IXMLVariables variables = p->GetStageByNo(1)->Lateral()->GetVariables();
         variables->RemoveChild(variables->GetFirst());
       }},
      {"as shipped at last", {}},
  };
  TMemberFiles files;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TChange change = cases[i].Change;
    names.push_back(files.Write("SP-02" + std::to_string(i) + ".q4xd", [&](const IXMLPatient& p) {
      p->Maindata()->IdentifierNode()->SetText("SP-02" + std::to_string(i));
      if (change) change(p);
    }));
  }
  TStatistics together("");
  together.AddPatients(names);
#ifdef __linux__
  // One core, so one thread loads them all, each after the others before it.
  cpu_set_t before, one;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof before, &before));
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
#endif
  together.LoadPatients(Shipped().Refs);
#ifdef __linux__
  ASSERT_EQ(0, sched_setaffinity(0, sizeof before, &before));
#endif
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    TStatistics alone("");
    alone.AddPatient(names[i]);
    alone.LoadPatients(Shipped().Refs);
    ASSERT_TRUE(together.Patients[i]->Loaded());
    EXPECT_EQ(KeptText(*together.Patients[i]), KeptText(*alone.Patients[0]));
    EXPECT_EQ(DrawnText(*together.Patients[i]), DrawnText(*alone.Patients[0]));
    ExpectDrawnAsTheWholeDocument(together, i, Shipped().Refs);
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
  std::weak_ptr<const TMemberAnalysis> member;
  IXMLPatient mean;
  {
    TStatistics group("");
    group.AddPatient(files.Write("SP-0001.q4xd"));
    TTestSequences sequences;
    ComputeGroup(group, &sequences);
    ASSERT_TRUE(group.Patients[0]->Loaded());
    member = group.Patients[0]->Kept->Stages.at(0).Analyses.at(0).Kept;
    mean = group.MeanPatient;
    ASSERT_TRUE(!member.expired() && mean->IsBound());
    // A new mean releases the previous mean document at once.
    group.CreateMean(PatientSchema());
    EXPECT_FALSE(mean->IsBound());
    mean = group.MeanPatient;
  }
  EXPECT_TRUE(member.expired());
  EXPECT_FALSE(mean->IsBound());
}

}  // namespace
