// Landmark and main-data edits of the sample and their recomputation: the recomputation after an
// edit writes what the full recomputation writes, texts stored unchanged are not written, and every
// shortcut of the recomputation leaves the written bytes as they are without it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/EditRecompute.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"

namespace {

const std::string& SampleBytes() {
  static const std::string bytes = FileBytes(kSample);
  return bytes;
}

std::string Written(TXMLDocument& doc) { return XmlNodeToString(doc.DocumentElement()); }

// Moves one digitised landmark of a stage's analysis and recomputes as digitizing and the fixers
// do: the recomputation after the stage's edit, or (Full) the whole of UpdateAll.
void EditLandmark(const IXMLPatient& patient, int stageNo, const std::string& view, const std::string& id, double dx,
                  double dy, bool full, const TPatientReferences& refs = Shipped().Refs) {
  IXMLStage stage = patient->GetStageByNo(stageNo);
  patient->Stages()->SetCurrent(stage);
  IXMLPointData analysis = stage->GetAnalysis(view);
  ASSERT_TRUE(analysis) << view;
  IXMLPoint point = analysis->Points()->GetPoint(id);
  ASSERT_TRUE(point && point->IsValid2D()) << id;
  point->SetXY(point->GetX() + dx, point->GetY() + dy);
  if (full)
    patient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
  else
    RecomputeAfterStageEdit(*patient, stage, refs.VariableDefinitions, refs.SimulationConstants,
                            refs.PredefinedStructures);
}

void UpdateAll(const IXMLPatient& patient, const TPatientReferences& refs = Shipped().Refs) {
  patient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
}

// Deletes a landmark of a stage's Lateral (Place null) or places it at Place, and recomputes as
// digitizing does.
void SetLandmark(const IXMLPatient& patient, int stageNo, const std::string& id, const std::pair<double, double>* place) {
  const TPatientReferences& refs = Shipped().Refs;
  IXMLStage stage = patient->GetStageByNo(stageNo);
  IXMLPoint point = stage->Lateral()->Points()->GetPoint(id);
  ASSERT_TRUE(point && point->IsValid2D() != (place != nullptr)) << id;
  if (place)
    point->SetXY(place->first, place->second);
  else
    point->Clear();
  RecomputeAfterStageEdit(*patient, stage, refs.VariableDefinitions, refs.SimulationConstants,
                          refs.PredefinedStructures);
}

void TypeSimulationValue(const IXMLPatient& patient, int simulationNo, const std::string& frame,
                         const std::string& name, const std::string& value) {
  const TPatientReferences& refs = Shipped().Refs;
  IXMLSimulation simulation = patient->GetSimulationByNo(simulationNo);
  simulation->FindChild(frame)->SetChildText(name, value);
  RecomputeAfterSimulationEdit(*patient, simulation, refs.VariableDefinitions, refs.SimulationConstants,
                               refs.PredefinedStructures);
}

// Types Value into the main data's Key and recomputes as the main-data editor does.
void TypeMaindataValue(const IXMLPatient& patient, const std::string& key, const std::string& value) {
  const TPatientReferences& refs = Shipped().Refs;
  patient->Maindata()->SetChildText(key, value);
  RecomputeAfterMaindataEdit(*patient, refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
}

// Each edit recomputed by the edit's own recomputation writes the bytes UpdateAll then writes.
// The edits follow each other on one document each (the sample, the 9 x 9 patient), every one
// from the patient as UpdateAll left it with the data sets shown as the case has them.
TEST(EditRecomputeTest, AnEditsRecomputationWritesWhatTheFullRecomputationWrites) {
  static std::pair<double, double> pg;
  using TEdit = std::function<void(const IXMLPatient&)>;
  const auto move = [](int stage, const char* view, const char* id, double dx, double dy) -> TEdit {
    return [=](const IXMLPatient& p) { EditLandmark(p, stage, view, id, dx, dy, false); };
  };
  const auto show = [](std::vector<int> hidden) -> TEdit {
    return [=](const IXMLPatient& p) {
      for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s)) s->SetVisible(true);
      for (int no : hidden) p->GetStageByNo(no)->SetVisible(false);
    };
  };
  const TEdit none = [](const IXMLPatient&) {};
  const struct {
    const char* What;
    bool Grown;
    TEdit Prepare, Edit;
  } cases[] = {
      // Simulations 1 and 2 start from stage 1, simulation 3 from stage 3.
      {"s of stage 1, read by every data set", false, show({}), move(1, "Lateral", "s", 10, 0)},
      {"r3m of stage 1's upper arch", false, none, move(1, "UpperArch", "r3m", -25, 40)},
      {"n of stage 3, simulation 3 starts from it", false, none, move(3, "Lateral", "n", 0, -10)},
      {"ss of stage 2, stage 3's reference", false, none, move(2, "Lateral", "ss", 15, 15)},
      {"n of stage 3 with stage 1 hidden, every simulation's reference", false, show({1}),
       move(3, "Lateral", "n", -50, 30)},
      {"n of stage 2 with stage 2 hidden, no stage's reference", false, show({2}), move(2, "Lateral", "n", 20, 20)},
      // What the later stages measure against stage 1's pg goes, and comes back in its place.
      {"pg of stage 1 deleted", false, show({}), [](const IXMLPatient& p) { SetLandmark(p, 1, "pg", nullptr); }},
      {"pg of stage 1 placed again", false, none, [](const IXMLPatient& p) { SetLandmark(p, 1, "pg", &pg); }},
      {"the period of simulation 2 typed", false, none,
       [](const IXMLPatient& p) { TypeSimulationValue(p, 2, "GeneralData", "Period", "36"); }},
      {"a surgical value of simulation 3 typed", false, none,
       [](const IXMLPatient& p) { TypeSimulationValue(p, 3, "Surgery", "MandSagSplit", "3"); }},
      {"n of stage 1 of a statistics mean patient", false,
       [](const IXMLPatient& p) { p->Maindata()->SetChildText("Keywords", "Statistics Mean 2024"); },
       move(1, "Lateral", "n", 40, 40)},
      {"s of stage 1 of the 9 x 9 patient", true, none, move(1, "Lateral", "s", 10, 0)},
      {"s of its last stage", true, none, move(9, "Lateral", "s", -10, 5)},
      {"pg of its stage 5 deleted with stage 4 hidden", true, show({4}),
       [](const IXMLPatient& p) { SetLandmark(p, 5, "pg", nullptr); }},
  };
  std::unique_ptr<TXMLDocument> docs[2] = {LoadPatientText(SampleBytes(), "sample", Shipped().Refs),
                                           LoadPatientText(GrownSampleText(), "grown", Shipped().Refs)};
  {
    IXMLPoint point = GetPatient(*docs[0])->GetStageByNo(1)->Lateral()->Points()->GetPoint("pg");
    pg = {point->GetX(), point->GetY()};
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXMLDocument& doc = *docs[c.Grown];
    IXMLPatient patient = GetPatient(doc);
    c.Prepare(patient);
    UpdateAll(patient);
    const std::string before = Written(doc);
    c.Edit(patient);
    if (HasFatalFailure()) return;
    const std::string fast = Written(doc);
    UpdateAll(patient);
    EXPECT_NE(fast, before) << "the edit changed nothing";
    EXPECT_TRUE(fast == Written(doc)) << "the fast path differs from the full recomputation";
  }
}

// A change of the main data recomputed as the main-data editor recomputes it writes the bytes
// UpdateAll then writes, one change after the other on the sample and on the 9 x 9 patient, each
// given back as Undo gives it back; after landmark edits too, whose recomputation measured some
// variables over those held, and with a stage whose points are not as their last build left them.
TEST(EditRecomputeTest, AMaindataEditsRecomputationWritesWhatTheFullRecomputationWrites) {
  std::unique_ptr<TXMLDocument> docs[2] = {LoadPatientText(SampleBytes(), "sample", Shipped().Refs),
                                           LoadPatientText(GrownSampleText(), "grown", Shipped().Refs)};
  std::map<std::string, std::string> was[2];
  for (int i : {0, 1})
    for (const char* key : {"Sex", "BirthDate"}) was[i][key] = GetPatient(*docs[i])->Maindata()->ChildText(key);
  ASSERT_EQ(was[0]["Sex"], "Female");
  using TEdit = std::function<void(const IXMLPatient&)>;
  const auto type = [](const char* key, std::string value) -> TEdit {
    return [=](const IXMLPatient& p) { TypeMaindataValue(p, key, value); };
  };
  const auto back = [&](int doc, const char* key) -> TEdit {
    return [&was, doc, key](const IXMLPatient& p) { TypeMaindataValue(p, key, was[doc][key]); };
  };
  const TEdit none = [](const IXMLPatient&) {};
  const TEdit flip = [](const IXMLPatient& p) {
    TypeMaindataValue(p, "Sex", p->Maindata()->ChildText("Sex") == "Male" ? "Female" : "Male");
  };
  const auto flipThen = [&](const TEdit& Change) -> TEdit {
    return [&flip, Change](const IXMLPatient& p) {
      flip(p);
      Change(p);
    };
  };
  const struct {
    const char* What;
    bool Grown;
    TEdit Prepare, Edit;
  } cases[] = {
      {"the sex", false, none, type("Sex", "Male")},
      {"the sex given back", false, none, back(0, "Sex")},
      {"the birth date", false, none, type("BirthDate", "2011-02-05")},
      {"the birth date given back", false, none, back(0, "BirthDate")},
      {"the sex after landmarks of stages 1 and 3 moved", false,
       [](const IXMLPatient& p) {
         EditLandmark(p, 1, "Lateral", "s", 10, 0, false);
         EditLandmark(p, 3, "Lateral", "pg", -20, 15, false);
       },
       type("Sex", "Male")},
      {"the birth date with stage 2 hidden", false,
       [](const IXMLPatient& p) { p->GetStageByNo(2)->SetVisible(false); }, type("BirthDate", "2010-06-30")},
      {"the sex with a landmark of stage 2 moved and not yet recomputed", false,
       [](const IXMLPatient& p) {
         IXMLPoint n = p->GetStageByNo(2)->Lateral()->Points()->GetPoint("n");
         n->SetXY(n->GetX() + 30, n->GetY() - 20);
       },
       back(0, "Sex")},
      // What a simulation that reads nothing of the main data was made from, changed since its run
      // that a change of the main data made.
      {"the sex with a surgical move typed and not yet recomputed", false,
       flipThen([](const IXMLPatient& p) { p->GetSimulationByNo(3)->Surgery()->SetChildText("ChinSagAdjust", "4"); }),
       flip},
      {"the sex with a landmark of the surgical simulation's reference moved and not yet recomputed", false,
       flipThen([](const IXMLPatient& p) {
         IXMLPoint pg = p->GetStageByNo(3)->Lateral()->Points()->GetPoint("pg");
         pg->SetXY(pg->GetX() - 25, pg->GetY() + 10);
       }),
       flip},
      {"the birth date with the type of the surgical simulation's reference changed", false,
       flipThen([](const IXMLPatient& p) { p->GetStageByNo(3)->SetStageType("T1"); }), type("BirthDate", "2009-09-09")},
      {"the sex with an attribute on a simulated analysis", false,
       flipThen([](const IXMLPatient& p) { p->GetSimulationByNo(3)->Lateral()->SetAttribute("Note", "x"); }), flip},
      {"the sex with an attribute on a simulated analysis' variables", false,
       flipThen([](const IXMLPatient& p) {
         p->GetSimulationByNo(3)->Articulator()->GetVariables()->SetAttribute("Expanded", "True");
         p->GetSimulationByNo(3)->Articulator()->GetVariables()->SetAttribute("Note", "x");
       }),
       flip},
      {"the birth date with the surgical simulation's reference stage replaced", false,
       flipThen([](const IXMLPatient& p) { p->GetSimulationByNo(3)->SetChildText("Reference1", "1"); }),
       type("BirthDate", "2010-01-15")},
      {"the sex of a statistics mean patient", false,
       [](const IXMLPatient& p) { p->Maindata()->SetChildText("Keywords", "Statistics Mean"); }, type("Sex", "Male")},
      {"the sex of the 9 x 9 patient", true, none, type("Sex", was[1]["Sex"] == "Male" ? "Female" : "Male")},
      {"its sex given back", true, none, back(1, "Sex")},
      {"its birth date", true, none, type("BirthDate", "2008-01-01")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXMLDocument& doc = *docs[c.Grown];
    IXMLPatient patient = GetPatient(doc);
    // From the document as the recomputation before left it, whichever that was.
    c.Prepare(patient);
    if (HasFatalFailure()) return;
    const std::string prepared = Written(doc);
    c.Edit(patient);
    const std::string fast = Written(doc);
    UpdateAll(patient);
    EXPECT_NE(fast, prepared) << "the edit changed nothing";
    EXPECT_TRUE(fast == Written(doc)) << "the fast path differs from the full recomputation";
  }
}

// A change of the main data runs again the simulations whose run read what follows it (the growth
// figures of the sex and of the reference stage's ages) and keeps what the others built, the same
// nodes; with the shortcut off every one runs again. A main data the growth tables cannot serve
// raises as the full recomputation raises, whichever simulation reads it.
TEST(EditRecomputeTest, AMaindataEditRunsAgainTheSimulationsThatReadTheMaindata) {
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);
  const std::string sex = patient->Maindata()->ChildText("Sex");
  const auto runs = [&] {
    std::vector<std::uint64_t> at;
    for (int no : {1, 2, 3}) at.push_back(patient->GetSimulationByNo(no)->LastRun.At);
    return at;
  };
  const struct {
    const char* What;
    const char* Key;
    std::string Value;
    bool Shortcut;
    // Simulations 1 (growth), 2 (orthodontic, with a period) and 3 (surgical, none).
    std::vector<bool> RunAgain;
  } cases[] = {
      // The opening measured the stages after the runs wrote the reference stages' working
      // points, so their points were built again after every run.
      {"the first sex after the opening", "Sex", sex == "Male" ? "Female" : "Male", true, {true, true, true}},
      {"the sex given back", "Sex", sex, true, {true, true, false}},
      {"the sex again", "Sex", sex == "Male" ? "Female" : "Male", true, {true, true, false}},
      {"the birth date", "BirthDate", "2011-02-05", true, {true, true, false}},
      {"the sex without the shortcut", "Sex", sex == "Male" ? "Female" : "Male", false, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecomputeShortcuts().RunAgainOnlySimulationsReadingMaindata = c.Shortcut;
    const std::vector<std::uint64_t> before = runs();
    const IXMLNode surgical = patient->GetSimulationByNo(3)->Lateral();
    TypeMaindataValue(patient, c.Key, c.Value);
    RecomputeShortcuts() = TRecomputeShortcuts();
    const std::vector<std::uint64_t> after = runs();
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_NE(after[i], 0u) << "simulation " << i + 1 << " has no run of its own";
      EXPECT_EQ(after[i] != before[i], c.RunAgain[i]) << "simulation " << i + 1;
    }
    if (!c.RunAgain[2]) {
      EXPECT_EQ(patient->GetSimulationByNo(3)->Lateral(), surgical);
    }
  }
  // The editor's row states, set as the window sets them around every recomputation, keep the
  // surgical simulation as it was run; the bytes are the full recomputation's with the states
  // given back.
  const auto rowStates = [](const IXMLPatient& p) {
    p->ChangeRowStates([&] {
      for (int no : {1, 3}) {
        IXMLPointData lateral = p->GetSimulationByNo(no)->Lateral();
        for (const IXMLNode& node : {IXMLNode(lateral), IXMLNode(lateral->CalculatedPoints()), IXMLNode(lateral->GetVariables())})
          node->SetAttribute("Expanded", "False");
      }
    });
  };
  rowStates(patient);
  const IXMLNode surgical = patient->GetSimulationByNo(3)->Lateral();
  const std::uint64_t surgicalRun = patient->GetSimulationByNo(3)->LastRun.At;
  TypeMaindataValue(patient, "Sex", sex == "Male" ? "Female" : "Male");
  rowStates(patient);
  EXPECT_EQ(patient->GetSimulationByNo(3)->LastRun.At, surgicalRun);
  EXPECT_EQ(patient->GetSimulationByNo(3)->Lateral(), surgical);
  const std::string kept = Written(*doc);
  UpdateAll(patient);
  rowStates(patient);
  EXPECT_TRUE(Written(*doc) == kept) << "the simulations kept differ from those the full recomputation makes";
  // The growth tables serve "Male" and "Female" only.
  const std::string before = Written(*doc);
  EXPECT_THROW(TypeMaindataValue(patient, "Sex", "Unknown"), std::exception);
  std::unique_ptr<TXMLDocument> full = LoadPatientText(before, "full", Shipped().Refs);
  GetPatient(*full)->Maindata()->SetChildText("Sex", "Unknown");
  EXPECT_THROW(UpdateAll(GetPatient(*full)), std::exception);
}

// Definitions that read another analysis of their data set: Frontal a Lateral change against the
// reference stage, Lateral an upper-arch measurement measured after it (which UpdateAll finds
// measured in no data set). Stages 2 and 3 get stage 1's Frontal and UpperArch, so every stage
// measures them. Edits of stage 1, which the later stages measure their changes against.
TEST(EditRecomputeTest, AnEditsRecomputationFollowsMeasurementsOfAnotherAnalysis) {
  std::string set = FileBytes(kQuarnFolder / "Scandinavian.xml");
  const auto insert = [&](const std::string& after, const std::string& definition) {
    const std::size_t at = set.find(after);
    ASSERT_NE(at, std::string::npos) << after;
    set.insert(at + after.size(), definition);
  };
  insert("<VariableDefinitionGroup Id=\"Midline\">",
         "<VariableDefinition Id=\"Lateral changes\"><Calculation><Method>sum</Method>"
         "<Variable>Lateral.Diff NSL/ML</Variable><Variable>Lateral.Diff NL/ML</Variable></Calculation>"
         "</VariableDefinition>");
  insert("<VariableDefinitionGroup Id=\"Changes\">",
         "<VariableDefinition Id=\"Arch and face\"><Calculation><Method>sum</Method>"
         "<Variable>UpperArch.Width r6-l6</Variable><Variable>ss-n-pg</Variable></Calculation>"
         "</VariableDefinition>");
  if (HasFatalFailure()) return;
  TXMLDocument defs;
  defs.LoadFromString(set);
  TPatientReferences refs = Shipped().Refs;
  refs.VariableDefinitions = defs.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet");
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", refs);
  IXMLPatient patient = GetPatient(*doc);
  IXMLStage first = patient->GetStageByNo(1);
  for (int no : {2, 3})
    for (const char* name : {"Frontal", "UpperArch"}) patient->GetStageByNo(no)->AppendCopy(first->GetAnalysis(name));
  UpdateAll(patient, refs);
  const auto changes = [&](int no) {
    IXMLVariable variable = patient->GetStageByNo(no)->Frontal()->GetVariables()->GetVariable("Lateral changes");
    return variable ? variable->VarValue() : std::string("none");
  };
  const std::string before = changes(3);
  for (const auto& [id, dx, dy] : {std::tuple{"s", 200.0, -100.0}, {"n", -150.0, 50.0}, {"gn", 300.0, 300.0}}) {
    SCOPED_TRACE(id);
    EditLandmark(patient, 1, "Lateral", id, dx, dy, false, refs);
    if (HasFatalFailure()) return;
    const std::string fast = Written(*doc);
    UpdateAll(patient, refs);
    EXPECT_TRUE(fast == Written(*doc)) << "the fast path differs from the full recomputation";
  }
  EXPECT_NE(changes(3), before) << "stage 3's Frontal measures stage 1's edits";
  EXPECT_FALSE(first->Lateral()->GetVariables()->GetVariable("Arch and face"));
}

// What a stage's edit reaches: the simulations whose Reference1 names it; one whose Reference1
// reads as no number may start from any stage and is counted with each.
TEST(EditRecomputeTest, TheSimulationsFromAStageAreThoseItsEditCanReach) {
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);
  const auto numbers = [&](int stage) {
    std::vector<std::string> result;
    for (const IXMLSimulation& s : patient->SimulationsFromStage(patient->GetStageByNo(stage))) result.push_back(s->Identifier().substr(10));
    return result;
  };
  EXPECT_EQ(numbers(1), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(numbers(2), std::vector<std::string>{});
  EXPECT_EQ(numbers(3), std::vector<std::string>{"3"});
  EXPECT_TRUE(patient->SimulationsFromStage(nullptr).empty());
  patient->GetSimulationByNo(2)->Reference1Node()->SetText("x");
  EXPECT_EQ(numbers(2), std::vector<std::string>{"2"});
  EXPECT_EQ(numbers(3), (std::vector<std::string>{"2", "3"}));
}

// A coordinate or variable stored again with the text it has changes nothing in the document;
// another text is written. Each line: what is stored, and whether the document changes.
TEST(EditRecomputeTest, StoringTheTextAlreadyThereChangesNothing) {
  TXMLDocument doc;
  doc.LoadFromString(
      "<Lateral><CalculatedPoints><Point Id=\"a\"><X>12</X><Y>-7</Y></Point></CalculatedPoints>"
      "<Variables/></Lateral>");
  IXMLPointData analysis = doc.GetDocBinding<TXMLPointData>("Lateral");
  IXMLPoint point = analysis->CalculatedPoints()->GetPoint("a");
  IXMLVariables variables = analysis->GetVariables();
  IXMLVariable variable = variables->AddVariable("s-n");
  variable->SetVarValue("66.8");
  int changes = 0;
  doc.OnChange = [&] { ++changes; };
  const struct {
    const char* What;
    std::function<void()> Store;
    bool Changes;
  } cases[] = {
      {"X read from the text, stored rounding to it", [&] { point->SetX(point->GetX() + 0.3); }, false},
      {"X written by the point, stored rounding to it", [&] { point->SetX(12.4); }, false},
      {"X rounding elsewhere", [&] { point->SetX(12.6); }, true},
      {"X back to its text", [&] { point->SetX(12.6); }, false},
      {"Y the same after Update", [&] { point->Update(); point->SetY(-7); }, false},
      {"the same value", [&] { variable->SetVarValue("66.8"); }, false},
      {"another value", [&] { variable->SetVarValue("66.9"); }, true},
      {"the empty mean of a new variable", [&] { variable->SetMean(""); }, false},
      {"its visibility twice", [&] { variable->SetVisible(false); variable->SetVisible(false); }, true},
  };
  for (const auto& c : cases) {
    changes = 0;
    c.Store();
    EXPECT_EQ(changes > 0, c.Changes) << c.What;
  }
  EXPECT_EQ(point->ChildText("X"), "13");
  EXPECT_EQ(variable->VarValue(), "66.9");
  EXPECT_EQ(variable->Attribute("Visible"), "False");
}

// Runs Steps with every shortcut on, then with each shortcut off in turn and with all of them
// off: every step must write the same bytes. Answers the bytes with every shortcut on.
std::vector<std::string> ExpectEveryShortcutKeepsTheBytes(const std::function<std::vector<std::string>()>& steps) {
  const std::vector<std::string> reference = steps();
  using Switch = bool TRecomputeShortcuts::*;
  const std::vector<Switch> all = {&TRecomputeShortcuts::CatenaryFitCache,          &TRecomputeShortcuts::KeepUnchangedTexts,
                                   &TRecomputeShortcuts::RehashOnlyWhenStale,       &TRecomputeShortcuts::EvaluateOnceUnlessSelfReading,
                                   &TRecomputeShortcuts::UpdateOnlyChangedAnalyses, &TRecomputeShortcuts::CopyOverSimulatedPoints,
                                   &TRecomputeShortcuts::KeepDefinitionPlans,       &TRecomputeShortcuts::MeasureOnlyChangedAnalyses,
                                   &TRecomputeShortcuts::RecomputeOnlyWhatMaindataReaches,
                                   &TRecomputeShortcuts::KeepIndexOnAdd,
                                   &TRecomputeShortcuts::StageUpdateBuildsArticulator, &TRecomputeShortcuts::BuildOverEarlierSimulation,
                                   &TRecomputeShortcuts::MeasureAfreshOverHeld,
                                   &TRecomputeShortcuts::CopySimulatedPointsAsBlock,
                                   &TRecomputeShortcuts::StoreCopiesIntoMatchedPoints,
                                   &TRecomputeShortcuts::RunAgainOnlySimulationsReadingMaindata};
  const struct {
    const char* Name;
    std::vector<Switch> Off;
  } cases[] = {
      {"no catenary fit cache", {&TRecomputeShortcuts::CatenaryFitCache}},
      {"unchanged texts replaced", {&TRecomputeShortcuts::KeepUnchangedTexts}},
      {"calculated points always rehashed", {&TRecomputeShortcuts::RehashOnlyWhenStale}},
      {"every definition evaluated three times", {&TRecomputeShortcuts::EvaluateOnceUnlessSelfReading}},
      {"unchanged analyses built again", {&TRecomputeShortcuts::UpdateOnlyChangedAnalyses}},
      {"simulated analyses cleared before the copy", {&TRecomputeShortcuts::CopyOverSimulatedPoints}},
      {"definitions read again for every analysis", {&TRecomputeShortcuts::KeepDefinitionPlans}},
      {"every analysis measured again", {&TRecomputeShortcuts::MeasureOnlyChangedAnalyses}},
      {"the whole patient recomputed after a main-data change", {&TRecomputeShortcuts::RecomputeOnlyWhatMaindataReaches}},
      {"the point index built again after every constructed point added", {&TRecomputeShortcuts::KeepIndexOnAdd}},
      {"a stage's articulator built again after the stage's update", {&TRecomputeShortcuts::StageUpdateBuildsArticulator}},
      {"a simulation's earlier analyses removed before it runs", {&TRecomputeShortcuts::BuildOverEarlierSimulation}},
      {"every variable deleted and made again by UpdateAll", {&TRecomputeShortcuts::MeasureAfreshOverHeld}},
      {"simulated points copied point by point", {&TRecomputeShortcuts::CopySimulatedPointsAsBlock}},
      {"points of a kept simulated analysis looked up one by one", {&TRecomputeShortcuts::StoreCopiesIntoMatchedPoints}},
      {"every simulation run again after a main-data change", {&TRecomputeShortcuts::RunAgainOnlySimulationsReadingMaindata}},
      {"no shortcut", all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (Switch s : c.Off) RecomputeShortcuts().*s = false;
    const std::vector<std::string> bytes = steps();
    RecomputeShortcuts() = TRecomputeShortcuts();
    EXPECT_EQ(bytes.size(), reference.size());
    for (std::size_t i = 0; i < bytes.size() && i < reference.size(); ++i)
      EXPECT_TRUE(bytes[i] == reference[i]) << "differs after step " << i;
  }
  return reference;
}

// The same edits write the same bytes after every step with and without each shortcut; a move of
// less than a coordinate's unit leaves a digitised landmark where its text puts it, as the file
// opened again would.
TEST(EditRecomputeTest, EveryShortcutKeepsTheWrittenBytes) {
  const std::vector<std::string> reference = ExpectEveryShortcutKeepsTheBytes([] {
    std::vector<std::string> steps;
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", Shipped().Refs);
    IXMLPatient patient = GetPatient(*doc);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "s", 10, 0, false);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "s", -10, 0, false);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 3, "Lateral", "gn", 30, -20, false);
    EditLandmark(patient, 1, "UpperArch", "l3d", 20, 10, false);
    steps.push_back(Written(*doc));
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "n", -15, 5, true);
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    // A written file opened again recomputes to itself.
    std::unique_ptr<TXMLDocument> again = LoadPatientText(steps.back(), "again", Shipped().Refs);
    steps.push_back(Written(*again));
    EditLandmark(patient, 1, "Lateral", "n", 0.3, -0.2, false);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 2, "Lateral", "pg", 0.4, 0.1, false);
    EditLandmark(patient, 1, "Lateral", "n", 0.1, 0.1, false);
    steps.push_back(Written(*doc));
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    // A visible stage is the reference of the stages after it, and the sex picks the norms:
    // measurements that only these change are taken again.
    for (int no : {1, 2}) patient->GetStageByNo(no)->SetVisible(true);
    EditLandmark(patient, 2, "Lateral", "s", 10, 0, false);
    EditLandmark(patient, 2, "Lateral", "s", 10, 0, false);
    steps.push_back(Written(*doc));
    patient->Maindata()->SetChildText("Sex", "Male");
    EditLandmark(patient, 3, "Lateral", "n", 0.2, 0, false);
    steps.push_back(Written(*doc));
    return steps;
  });
  ASSERT_EQ(reference.size(), 12u);
  EXPECT_NE(reference[10], reference[11]) << "the norms follow the sex";
  EXPECT_EQ(reference[0], reference[2]) << "moving a landmark there and back restores every byte";
  EXPECT_EQ(reference[5], reference[6]);
  EXPECT_EQ(reference[6], reference[7]) << "a move below a coordinate's unit is no move of a landmark";
}

// Changes of the sex and the birth date, given back as Undo gives them back and done again as Redo
// does, between landmark edits, write the same bytes after every step with and without each
// shortcut; given back, every byte is as before.
TEST(EditRecomputeTest, EveryShortcutKeepsTheWrittenBytesOfMaindataEdits) {
  const std::vector<std::string> reference = ExpectEveryShortcutKeepsTheBytes([] {
    std::vector<std::string> steps;
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", Shipped().Refs);
    IXMLPatient patient = GetPatient(*doc);
    const std::string birth = patient->Maindata()->ChildText("BirthDate");
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    TypeMaindataValue(patient, "Sex", "Male");
    steps.push_back(Written(*doc));
    TypeMaindataValue(patient, "Sex", "Female");
    steps.push_back(Written(*doc));
    TypeMaindataValue(patient, "Sex", "Male");
    EditLandmark(patient, 1, "Lateral", "s", 10, 0, false);
    TypeMaindataValue(patient, "BirthDate", "2011-02-05");
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "s", -10, 0, false);
    TypeMaindataValue(patient, "BirthDate", birth);
    TypeMaindataValue(patient, "Sex", "Female");
    steps.push_back(Written(*doc));
    return steps;
  });
  ASSERT_EQ(reference.size(), 5u);
  EXPECT_NE(reference[0], reference[1]) << "the norms and the growth follow the sex";
  EXPECT_EQ(reference[0], reference[2]) << "the sex given back gives every byte back";
  EXPECT_EQ(reference[0], reference[4]);
}

// A point the reference stage holds twice, as a landmark and as a constructed point, is copied
// twice into a simulation, the later copy's values kept: with and without each shortcut, into a
// new simulated analysis and into one kept from the run before.
TEST(EditRecomputeTest, EveryShortcutKeepsTheBytesOfAPointCopiedTwice) {
  static const std::string twice = [] {
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(SampleBytes(), "sample", Shipped().Refs);
    IXMLPointData lateral = GetPatient(*doc)->GetStageByNo(1)->Lateral();
    for (const IXMLPoints& set : {lateral->Points(), lateral->CalculatedPoints(), lateral->PhotoPoints()}) {
      IXMLNode point = set->AddChild("Point");
      point->SetAttribute("Id", "zz");
      point->AddTextChild("X", set == lateral->Points() ? "1000" : "2500");
      point->AddTextChild("Y", "-300");
    }
    return Written(*doc);
  }();
  const std::vector<std::string> reference = ExpectEveryShortcutKeepsTheBytes([] {
    std::vector<std::string> steps;
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(twice, "twice", Shipped().Refs);
    IXMLPatient patient = GetPatient(*doc);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "zz", 40, 10, false);
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "s", 10, 0, false);
    steps.push_back(Written(*doc));
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    IXMLPoint copied = patient->GetSimulationByNo(1)->Lateral()->CalculatedPoints()->GetPoint("zz");
    EXPECT_TRUE(copied && copied->ChildText("X") == "2500") << "the constructed point is copied after the landmark";
    EXPECT_TRUE(patient->GetSimulationByNo(1)->Lateral()->CalculatedPoints()->GetPoint("photo.zz"));
    return steps;
  });
  ASSERT_EQ(reference.size(), 4u);
}

// The 9 x 9 patient: edits of the first and the last stage, as digitizing does them, then a full
// recomputation, with and without each shortcut.
TEST(EditRecomputeTest, EveryShortcutKeepsTheWrittenBytesOfTheGrownSample) {
  static const std::string grown = GrownSampleText();
  const std::vector<std::string> reference = ExpectEveryShortcutKeepsTheBytes([] {
    std::vector<std::string> steps;
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(grown, "grown", Shipped().Refs);
    IXMLPatient patient = GetPatient(*doc);
    const int last = patient->Stages()->Count();
    steps.push_back(Written(*doc));
    EditLandmark(patient, 1, "Lateral", "s", 10, 0, false);
    steps.push_back(Written(*doc));
    EditLandmark(patient, last, "Lateral", "s", 0.3, 0.1, false);
    EditLandmark(patient, 1, "Lateral", "s", -10, 0, false);
    steps.push_back(Written(*doc));
    UpdateAll(patient);
    steps.push_back(Written(*doc));
    return steps;
  });
  ASSERT_EQ(reference.size(), 4u);
  EXPECT_NE(reference[0], reference[1]);
}

// UpdateAll measures the variables a file holds over them, where they are as a measurement from
// none leaves them, and writes what deleting them and measuring from none writes, also where they
// are not: each line changes the variables of every analysis of the recomputed sample one way,
// under the shipped definitions and under definitions that read another analysis' variables (one
// measured before, one after). The variables as written are kept, not made again.
TEST(EditRecomputeTest, MeasuringOverTheHeldVariablesWritesWhatMeasuringFromNoneWrites) {
  std::string crossing = FileBytes(kQuarnFolder / "Scandinavian.xml");
  for (const auto& [after, definition] :
       {std::pair<std::string, std::string>{"<VariableDefinitionGroup Id=\"Midline\">",
                                            "<VariableDefinition Id=\"Lateral changes\"><Calculation><Method>sum</Method>"
                                            "<Variable>Lateral.Diff NSL/ML</Variable><Variable>Lateral.Diff NL/ML</Variable>"
                                            "</Calculation></VariableDefinition>"},
        {"<VariableDefinitionGroup Id=\"Changes\">",
         "<VariableDefinition Id=\"Arch and face\"><Calculation><Method>sum</Method>"
         "<Variable>UpperArch.Width r6-l6</Variable><Variable>ss-n-pg</Variable></Calculation>"
         "</VariableDefinition>"}}) {
    const std::size_t at = crossing.find(after);
    ASSERT_NE(at, std::string::npos) << after;
    crossing.insert(at + after.size(), definition);
  }
  TXMLDocument crossingDoc;
  crossingDoc.LoadFromString(crossing);
  TPatientReferences crossingRefs = Shipped().Refs;
  crossingRefs.VariableDefinitions = crossingDoc.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet");

  using TEdit = std::function<void(const IXMLVariables&)>;
  const auto first = [](const IXMLVariables& v) { return v->GetFirst(); };
  const auto replaceFirst = [](std::string text, const std::string& what, const std::string& by) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), by);
  };
  const struct {
    const char* What;
    TEdit Edit;
    std::pair<std::string, std::string> Text;  // the first occurrence replaced in the file
  } cases[] = {
      {"as written", nullptr, {}},
      {"a stale value and norm",
       [&](const IXMLVariables& v) {
         first(v)->SetVarValue("1234");
         first(v)->SetMean("0");
       },
       {}},
      {"the first variable missing", [&](const IXMLVariables& v) { v->RemoveChild(first(v)); }, {}},
      {"the last variable missing", [&](const IXMLVariables& v) { v->RemoveChild(v->LastChild()); }, {}},
      {"the first variable last", [&](const IXMLVariables& v) { v->AppendNode(first(v)); }, {}},
      {"a variable no definition measures", [&](const IXMLVariables& v) { v->AddVariable("no such"); }, {}},
      {"none", [&](const IXMLVariables& v) { v->DeleteAllVariables(); }, {}},
      {"a visibility missing", [&](const IXMLVariables& v) { first(v)->RemoveAttribute("Visible"); }, {}},
      {"an attribute more", [&](const IXMLVariables& v) { first(v)->SetAttribute("Note", "x"); }, {}},
      {"a value after the others", [&](const IXMLVariables& v) { first(v)->AppendNode(first(v)->FindChild("Value")); }, {}},
      {"an interpretation missing",
       [&](const IXMLVariables& v) { first(v)->RemoveChild(first(v)->FindChild("Interpretation")); },
       {}},
      {"a norm with an attribute", [&](const IXMLVariables& v) { first(v)->FindChild("Mean")->SetAttribute("Unit", "mm"); }, {}},
      {"a comment among them", nullptr, {"<Variable Id=", "<!-- kept? --><Variable Id="}},
      {"a text beside them", nullptr, {"<Variable Id=", "beside<Variable Id="}},
      {"a value in two parts", nullptr, {"<Value>", "<Value><![CDATA[1]]>"}},
  };
  const TPatientReferences* const definitions[] = {&Shipped().Refs, &crossingRefs};
  for (const TPatientReferences* refs : definitions) {
    SCOPED_TRACE(refs == &crossingRefs ? "definitions reading other analyses" : "shipped definitions");
    std::unique_ptr<TXMLDocument> recomputed = LoadPatientText(SampleBytes(), "sample", *refs);
    {
      IXMLPatient patient = GetPatient(*recomputed);
      IXMLStage stage1 = patient->GetStageByNo(1);
      for (int no : {2, 3})
        for (const char* name : {"Frontal", "UpperArch"})
          patient->GetStageByNo(no)->AppendCopy(stage1->GetAnalysis(name));
      UpdateAll(patient, *refs);
    }
    const std::string written = Written(*recomputed);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.What);
      std::string text = written;
      if (c.Edit) {
        TXMLDocument doc;
        doc.LoadFromString(text);
        IXMLPatient patient = GetPatient(doc);
        std::vector<IXMLDataSet> sets;
        for (int no = 1; IXMLStage stage = patient->GetStageByNo(no); ++no) sets.push_back(stage);
        for (int no = 1; IXMLSimulation simulation = patient->GetSimulationByNo(no); ++no) sets.push_back(simulation);
        for (const IXMLDataSet& set : sets)
          for (const char* name : AnalysisNames)
            if (IXMLPointData analysis = set->GetAnalysis(name))
              if (IXMLVariables variables = analysis->GetVariables(); variables && variables->GetFirst()) c.Edit(variables);
        text = Written(doc);
      }
      if (!c.Text.first.empty()) {
        ASSERT_NE(text.find(c.Text.first), std::string::npos);
        text = replaceFirst(text, c.Text.first, c.Text.second);
      }
      std::string bytes[2];
      bool kept[2] = {};
      for (const bool over : {true, false}) {
        RecomputeShortcuts().MeasureAfreshOverHeld = over;
        TXMLDocument doc;
        doc.LoadFromString(text);
        IXMLPatient patient = GetPatient(doc);
        IXMLVariables variables = patient->GetStageByNo(2)->Lateral()->GetVariables();
        IXMLVariable held = variables->GetFirst();
        UpdateAll(patient, *refs);
        bytes[over] = Written(doc);
        kept[over] = held && held->IsInDocument();
        RecomputeShortcuts() = TRecomputeShortcuts();
      }
      EXPECT_TRUE(bytes[true] == bytes[false]) << "measured over the held variables, another file is written";
      EXPECT_FALSE(kept[false]);
      if (!c.Edit && c.Text.first.empty()) {
        EXPECT_TRUE(kept[true]) << "the variables as written are measured over";
        EXPECT_TRUE(bytes[true] == written) << "the file recomputes to itself";
      }
    }
  }
}

// A norm that is no number raises where the measurement from none raises, after the analyses
// before it were measured over their variables, and leaves the patient as that measurement leaves
// it: each line puts the norm into the definitions of one analysis.
TEST(EditRecomputeTest, AMeasurementThatRaisesLeavesWhatMeasuringFromNoneLeaves) {
  const std::string written = Written(*LoadPatientText(SampleBytes(), "sample", Shipped().Refs));
  for (const char* analysis : {"Lateral", "UpperArch", "Articulator"}) {
    SCOPED_TRACE(analysis);
    std::string set = FileBytes(kQuarnFolder / "Scandinavian.xml");
    const std::size_t definitions = set.find(std::string("<VariableDefinitions Id=\"") + analysis + "\">");
    ASSERT_NE(definitions, std::string::npos);
    const std::size_t from = set.find("<StdFemale>", definitions) + std::string_view("<StdFemale>").size();
    set.replace(from, set.find("</StdFemale>", from) - from, "x");
    TXMLDocument defs;
    defs.LoadFromString(set);
    TPatientReferences refs = Shipped().Refs;
    refs.VariableDefinitions = defs.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet");
    std::string bytes[2];
    for (const bool over : {true, false}) {
      RecomputeShortcuts().MeasureAfreshOverHeld = over;
      TXMLDocument doc;
      doc.LoadFromString(written);
      IXMLPatient patient = GetPatient(doc);
      EXPECT_THROW(UpdateAll(patient, refs), EConvertError);
      bytes[over] = Written(doc);
      RecomputeShortcuts() = TRecomputeShortcuts();
    }
    EXPECT_TRUE(bytes[true] == bytes[false]) << "another patient is left";
    EXPECT_NE(bytes[true], written);
  }
}

// A patient whose simulations' analyses were changed after they were built is recomputed to the
// same bytes whether a simulation builds over the analyses its earlier run left or removes them
// first, and so is the file written from it when it is opened; the analyses whose shape is what a
// new one's would be are kept (the same node), the others and those after them are made anew.
// Each line: what is changed, in which simulation's analysis, and whether that analysis is kept.
TEST(EditRecomputeTest, ASimulationBuildsOverItsEarlierRunOnlyWhereThatWritesWhatANewRunWrites) {
  const std::string written = Written(*LoadPatientText(SampleBytes(), "sample", Shipped().Refs));
  const auto calculated = [](const IXMLPatient& p, int no, const char* name) {
    return p->GetSimulationByNo(no)->GetAnalysis(name)->CalculatedPoints();
  };
  // An analysis changed is taken over only once it is built again.
  const auto rebuilt = [](const IXMLPatient& p, int no, const char* name) {
    const IXMLSimulation simulation = p->GetSimulationByNo(no);
    simulation->GetAnalysis(name)->Update(Shipped().Refs.PredefinedStructures, p->SimulationReference(simulation)->StageType());
  };
  const auto firstPoint = [&](const IXMLPatient& p) {
    IXMLNode point = calculated(p, 1, "Lateral")->FirstChild();
    while (point && point->NodeName() != "Point") point = point->NextSibling();
    return point;
  };
  const struct {
    const char* What;
    std::function<void(const IXMLPatient&)> Change;
    int Simulation;
    const char* Analysis;
    bool Kept;
  } cases[] = {
      {"nothing", [](const IXMLPatient&) {}, 1, "Lateral", true},
      {"the articulator as written", [](const IXMLPatient&) {}, 3, "Articulator", true},
      {"a point the copy does not make",
       [&](const IXMLPatient& p) {
         IXMLNode point = calculated(p, 1, "Lateral")->AddChild("Point");
         point->SetAttribute("Id", "zz");
         point->AddTextChild("X", "1");
         point->AddTextChild("Y", "2");
         rebuilt(p, 1, "Lateral");
       },
       1, "Lateral", true},
      {"an element the copy does not make",
       [&](const IXMLPatient& p) {
         calculated(p, 1, "Lateral")->AddChild("Note");
         rebuilt(p, 1, "Lateral");
       },
       1, "Lateral", true},
      {"a nested set the copy does not make",
       [&](const IXMLPatient& p) {
         IXMLNode set = calculated(p, 3, "Articulator")->AddChild("Points");
         set->SetAttribute("Id", "Old");
         set->AddChild("Point")->SetAttribute("Id", "p");
         rebuilt(p, 3, "Articulator");
       },
       3, "Articulator", true},
      {"an attribute on a later analysis", [](const IXMLPatient& p) { p->GetSimulationByNo(1)->UpperArch()->SetAttribute("Expanded", "True"); },
       1, "Lateral", true},
      {"an attribute on the analysis", [](const IXMLPatient& p) { p->GetSimulationByNo(1)->Lateral()->SetAttribute("Expanded", "True"); },
       1, "Lateral", false},
      {"an attribute on its variables",
       [](const IXMLPatient& p) { p->GetSimulationByNo(1)->Lateral()->FindChild("Variables")->SetAttribute("Expanded", "True"); },
       1, "Lateral", false},
      {"an attribute on a point", [&](const IXMLPatient& p) { firstPoint(p)->SetAttribute("Digitized", "True"); }, 1, "Lateral", false},
      {"an attribute on a coordinate", [&](const IXMLPatient& p) { firstPoint(p)->FindChild("X")->SetAttribute("Unit", "mm"); }, 1,
       "Lateral", false},
      {"a point's Y before its X",
       [&](const IXMLPatient& p) {
         IXMLNode point = firstPoint(p);
         point->AppendNode(point->FindChild("X"));
       },
       1, "Lateral", false},
      {"a Z on a point copied without one", [&](const IXMLPatient& p) { firstPoint(p)->AddTextChild("Z", "5"); }, 1, "Lateral", false},
      {"two points in another order", [&](const IXMLPatient& p) { calculated(p, 1, "Lateral")->AppendNode(firstPoint(p)); }, 1,
       "Lateral", false},
      {"a point the copy makes missing", [&](const IXMLPatient& p) { calculated(p, 1, "Lateral")->RemoveChild(firstPoint(p)); }, 1,
       "Lateral", false},
      {"the analyses in another order",
       [](const IXMLPatient& p) { p->GetSimulationByNo(1)->AppendNode(p->GetSimulationByNo(1)->Lateral()); }, 1, "Frontal", false},
      {"an element after the analyses", [](const IXMLPatient& p) { p->GetSimulationByNo(1)->AddChild("Remark"); }, 1, "Lateral", false},
      {"an analysis the reference stage has not",
       [](const IXMLPatient& p) {
         IXMLNode frontal = p->GetSimulationByNo(3)->AddChild("Frontal");
         frontal->AddChild("CalculatedPoints");
         frontal->AddChild("Variables");
       },
       3, "Articulator", false},
      {"an attribute on an articulator setting",
       [](const IXMLPatient& p) { p->GetSimulationByNo(3)->Articulator()->FindChild("PinHeight")->SetAttribute("Unit", "mm"); }, 3,
       "Articulator", false},
      {"a nested set in another place",
       [&](const IXMLPatient& p) {
         IXMLPoints points = calculated(p, 3, "Articulator");
         points->AppendNode(points->FindChild("Points"));
       },
       3, "Articulator", false},
  };
  const auto recomputed = [](const std::string& text, bool buildOver) {
    RecomputeShortcuts().BuildOverEarlierSimulation = buildOver;
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(text, "changed", Shipped().Refs);
    RecomputeShortcuts() = TRecomputeShortcuts();
    return doc;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TXMLDocument> over = recomputed(written, true), anew = recomputed(written, true);
    IXMLPatient patient = GetPatient(*over);
    c.Change(patient);
    c.Change(GetPatient(*anew));
    const IXMLNode before = patient->GetSimulationByNo(c.Simulation)->GetAnalysis(c.Analysis);
    ASSERT_TRUE(before);
    UpdateAll(patient);
    RecomputeShortcuts().BuildOverEarlierSimulation = false;
    UpdateAll(GetPatient(*anew));
    RecomputeShortcuts() = TRecomputeShortcuts();
    EXPECT_EQ(patient->GetSimulationByNo(c.Simulation)->GetAnalysis(c.Analysis) == before, c.Kept);
    const std::string bytes = Written(*over);
    EXPECT_TRUE(bytes == Written(*anew));
    // A file read holds no analysis built since; it opens to what the patient it was written from
    // recomputes to.
    TXMLDocument changed;
    changed.LoadFromString(written);
    c.Change(GetPatient(changed));
    const std::string text = Written(changed);
    EXPECT_TRUE(Written(*recomputed(text, true)) == Written(*recomputed(text, false)));
  }
}

}  // namespace
