// Checks the patient root: its binding and children, the identifier and main-data attributes,
// the visible data sets, the reference stages, the rules (adding, deleting, simulating), the stage
// numbers offered, the free and taken numbers and the type of new data sets, Clean, the
// drawing-condition words of stages and simulations and the reordering of point sets by a
// digitizing sequence, on small inline patients and on a new patient built from the shipped schema.

#include "model/Patient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLTSchema.h"

namespace {

using Words = std::vector<std::string>;

std::string Pt(const std::string& id, const std::string& x = "100", const std::string& y = "200") {
  return "<Point Id=\"" + id + "\"><X>" + x + "</X><Y>" + y + "</Y></Point>";
}

std::string Analysis(const std::string& name, const std::string& points = "", const std::string& calculated = "",
                     const std::string& photo = "") {
  return "<" + name + "><Points>" + points + "</Points><PhotoPoints>" + photo + "</PhotoPoints><CalculatedPoints>" +
         calculated + "</CalculatedPoints></" + name + ">";
}

// A Lateral whose placement landmark "re1" is valid, and one where it is not.
const std::string kLateral = Analysis("Lateral", Pt("re1"));
const std::string kLateralNoRe1 = Analysis("Lateral", Pt("re1", "", "5"));

std::string Stage(const std::string& no, const std::string& analyses = "", const std::string& type = "MA",
                  const std::string& regimen = "Standard") {
  return "<Stage><No>" + no + "</No><Type>" + type + "</Type><Regimen>" + regimen + "</Regimen>" + analyses +
         "</Stage>";
}

std::string Sim(const std::string& no, const std::string& ref1, const std::string& ref2 = "None",
                const std::string& analyses = "", const std::string& type = "Ortho",
                const std::string& scenario = "Ortho") {
  return "<Simulation><No>" + no + "</No><Type>" + type + "</Type><TreatmentScenario>" + scenario +
         "</TreatmentScenario><Reference1>" + ref1 + "</Reference1><Reference2>" + ref2 + "</Reference2>" +
         analyses + "</Simulation>";
}

IXMLPatient LoadPatient(TXMLDocument& doc, const std::string& stages, const std::string& simulations = "",
                        const std::string& maindata = "") {
  doc.LoadFromString("<Patient><Properties><Version>3.6</Version></Properties><MainData>" + maindata +
                     "</MainData><Stages>" + stages + "</Stages><Simulations>" + simulations +
                     "</Simulations></Patient>");
  return GetPatient(doc);
}

std::string Join(const Words& words) {
  std::string result;
  for (const std::string& w : words) result += (result.empty() ? "" : ",") + w;
  return result;
}

// The "Id" attributes of a node's children in document order.
std::string ChildIds(const IXMLNode& node) {
  Words ids;
  for (IXMLNode child = node->FirstChild(); child; child = child->NextSibling()) ids.push_back(child->Attribute("Id"));
  return Join(ids);
}

const TXMLTSchemaDoc& PatientSchema() {
  static const auto schema = [] {
    auto s = std::make_unique<TXMLTSchemaDoc>();
    s->LoadFromFile(std::filesystem::path(QUARN_RESOURCE_DIR) / "System" / "Quarn" / "Patient.xsd");
    return s;
  }();
  return *schema;
}

// ---------------------------------------------------------------- root and navigation

TEST(PatientTest, BindsTheRootAndItsThreeChildren) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1") + Stage("2"), Sim("1", "1"));
  EXPECT_EQ(GetPatient(doc), patient);
  ASSERT_TRUE(patient->Maindata());
  EXPECT_EQ(patient->Stages()->Count(), 2);
  EXPECT_EQ(patient->Simulations()->Count(), 1);
  EXPECT_EQ(patient->GetStageByNo(2), patient->Stages()->GetLast());
  EXPECT_EQ(patient->GetSimulationByNo(1), patient->Simulations()->GetFirst());
  EXPECT_FALSE(patient->GetStageByNo(3));
  EXPECT_FALSE(patient->GetSimulationByNo(2));

  TXMLDocument empty;
  EXPECT_EQ(GetPatient(empty)->NodeName(), "Patient");

  TXMLDocument other;
  other.LoadFromString("<Environment/>");
  EXPECT_THROW(GetPatient(other), EXMLError);
}

TEST(PatientTest, WithoutItsChildrenTheRulesAnswerEmpty) {
  TXMLDocument doc;
  doc.LoadFromString("<Patient/>");
  IXMLPatient patient = GetPatient(doc);
  EXPECT_FALSE(patient->Stages());
  EXPECT_FALSE(patient->GetStageByNo(1));
  EXPECT_FALSE(patient->GetFirstVisibleDataSet());
  EXPECT_EQ(patient->GetPatientIdentifier(), "No Identifier");
  EXPECT_EQ(patient->GetValueAttribute("Sex", "Expanded"), "");
  EXPECT_FALSE(patient->CanAddStage());
  EXPECT_FALSE(patient->CanAddSimulation());
  EXPECT_FALSE(patient->CanSimulate());
  EXPECT_EQ(patient->GetNoVisibleAnalyses("Lateral"), 0);
  Words values;
  patient->AddValidStagesNumbers(values);
  EXPECT_TRUE(values.empty());
  patient->Clean();
}

TEST(PatientTest, PatientIdentifier) {
  struct Case {
    const char* Maindata;
    const char* Identifier;
  } cases[] = {
      {"<Identifier>AB-12</Identifier><CPR>010203-1234</CPR>", "AB-12"},
      {"<Identifier/><CPR>010203-1234</CPR>", ""},  // an empty identifier still wins
      {"<CPR>010203-1234</CPR>", "010203-1234"},
      {"<FirstName>Ann</FirstName>", "No Identifier"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    EXPECT_EQ(LoadPatient(doc, "", "", c.Maindata)->GetPatientIdentifier(), c.Identifier) << c.Maindata;
  }
}

TEST(PatientTest, ValueAttributesOfTheMainData) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, "", "", "<Sex Expanded=\"True\">Male</Sex>");
  EXPECT_EQ(patient->GetValueAttribute("Sex", "Expanded"), "True");
  EXPECT_EQ(patient->GetValueAttribute("Sex", "Hint"), "");
  patient->SetValueAttribute("Sex", "Hint", "h");
  EXPECT_EQ(patient->Maindata()->SexNode()->Attribute("Hint"), "h");
  patient->SetValueAttribute("Keywords", "Hint", "h");
  EXPECT_FALSE(patient->Maindata()->KeywordsNode());
  EXPECT_EQ(patient->GetValueAttribute("Keywords", "Hint"), "");
}

TEST(PatientTest, VisibleDataSets) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1", kLateral) + Stage("2", kLateral + Analysis("Frontal")),
                                    Sim("1", "1", "None", kLateral) + Sim("2", "1", "None", kLateral));
  EXPECT_FALSE(patient->GetFirstVisibleDataSet());
  patient->GetSimulationByNo(2)->SetVisible(true);
  EXPECT_EQ(patient->GetFirstVisibleDataSet(), patient->GetSimulationByNo(2));
  patient->GetStageByNo(2)->SetVisible(true);
  EXPECT_EQ(patient->GetFirstVisibleDataSet(), patient->GetStageByNo(2));
  EXPECT_EQ(patient->GetNoVisibleAnalyses("Lateral"), 2);
  EXPECT_EQ(patient->GetNoVisibleAnalyses("Frontal"), 1);
  EXPECT_EQ(patient->GetNoVisibleAnalyses("Articulator"), 0);
}

TEST(PatientTest, ReferenceStages) {
  TXMLDocument doc;
  IXMLPatient patient =
      LoadPatient(doc, Stage("1", kLateralNoRe1) + Stage("2", kLateral + Analysis("Frontal", Pt("re1", "1", ""))) +
                           Stage("3", kLateral + Analysis("Frontal", Pt("re1")) + Analysis("Articulator")));
  struct Case {
    const char* Name;
    const char* WithValid;  // FindStageWithValidAnalysis
    const char* First;      // GetReferenceStage
    int Count;
  } cases[] = {
      {"Lateral", "2", "1", 3},       {"Frontal", "3", "2", 2},  {"Articulator", "3", "3", 1},
      {"UpperArch", nullptr, nullptr, 0}, {"No", nullptr, nullptr, 0},  // a plain child is no analysis
  };
  auto no = [](const IXMLStage& stage) { return stage ? stage->No() : std::string("null"); };
  for (const Case& c : cases) {
    EXPECT_EQ(no(patient->FindStageWithValidAnalysis(c.Name)), c.WithValid ? c.WithValid : "null") << c.Name;
    EXPECT_EQ(no(patient->GetReferenceStage(c.Name)), c.First ? c.First : "null") << c.Name;
    EXPECT_EQ(patient->CountStagesWithAnalysis(c.Name), c.Count) << c.Name;
  }
}

// ---------------------------------------------------------------- adding and simulating

std::string Stages(int count, const std::string& firstAnalyses) {
  std::string body;
  for (int i = 1; i <= count; ++i) body += Stage(std::to_string(i), i == 1 ? firstAnalyses : "");
  return body;
}

TEST(PatientRulesTest, CanAddStageAndSimulation) {
  std::string nineSims;
  for (int i = 1; i <= 9; ++i) nineSims += Sim(std::to_string(i), "1");
  struct Case {
    const char* Name;
    std::string Stages;
    std::string Simulations;
    bool AddStage;
    bool AddSimulation;
  } cases[] = {
      {"no stage", "", "", true, false},
      {"first without Lateral", Stages(1, ""), "", false, false},
      {"first Lateral without re1", Stages(1, kLateralNoRe1), "", false, false},
      {"first Lateral with re1", Stages(2, kLateral), "", true, true},
      {"only a later Lateral", Stage("1") + Stage("2", kLateral), "", false, false},
      {"nine stages", Stages(9, kLateral), "", false, true},
      {"ten stages from elsewhere", Stages(10, kLateral), "", false, true},
      {"nine simulations", Stages(1, kLateral), nineSims, true, false},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stages, c.Simulations);
    EXPECT_EQ(patient->CanAddStage(), c.AddStage) << c.Name;
    EXPECT_EQ(patient->CanAddSimulation(), c.AddSimulation) << c.Name;
  }
}

TEST(PatientRulesTest, CanSimulate) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1", Analysis("Frontal")) + Stage("2", kLateralNoRe1));
  EXPECT_TRUE(patient->CanSimulate());
  EXPECT_FALSE(patient->CanSimulateFromStage(patient->GetStageByNo(1)));
  EXPECT_TRUE(patient->CanSimulateFromStage(patient->GetStageByNo(2)));
  EXPECT_FALSE(patient->CanSimulateFromStage(nullptr));

  TXMLDocument none;
  EXPECT_FALSE(LoadPatient(none, Stage("1", Analysis("Frontal")))->CanSimulate());
}

// ---------------------------------------------------------------- deleting

TEST(PatientRulesTest, CanDeleteStage) {
  struct Case {
    const char* Name;
    std::string Stages;
    std::string Simulations;
    int Stage;
    bool Referenced;
    bool Expected;
  } cases[] = {
      {"the only stage", Stage("1"), "", 1, false, true},
      {"stage 1 of two", Stage("1") + Stage("2"), "", 1, false, false},
      {"stage 2 of two", Stage("1") + Stage("2"), "", 2, false, true},
      {"the only stage, simulated from", Stage("1"), Sim("1", "1"), 1, true, false},
      {"second reference", Stage("1") + Stage("2"), Sim("1", "1", "2"), 2, true, false},
      {"other stage referenced", Stage("1") + Stage("2") + Stage("3"), Sim("1", "3"), 2, false, true},
      {"simulation without references", Stage("1") + Stage("2"), "<Simulation><No>1</No></Simulation>", 2, false,
       true},
      {"missing stage", Stage("1"), Sim("1", "1"), 5, false, false},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stages, c.Simulations);
    EXPECT_EQ(patient->CanDeleteStage(patient->GetStageByNo(c.Stage)), c.Expected) << c.Name;
    EXPECT_EQ(patient->IsReferenceForSimulation(patient->GetStageByNo(c.Stage)), c.Referenced) << c.Name;
  }
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1"), Sim("1", "1"));
  EXPECT_TRUE(patient->CanDeleteSimulation(patient->GetSimulationByNo(1)));
  EXPECT_TRUE(patient->CanDeleteSimulation(nullptr));
}

TEST(PatientRulesTest, CanDeleteAnalysis) {
  const std::string frontal = Analysis("Frontal");
  const std::string articulator = Analysis("Articulator");
  struct Case {
    const char* Name;
    std::string Stages;
    std::string Simulations;
    int Stage;
    const char* Analysis;
    bool Expected;
  } cases[] = {
      {"the only Lateral", Stage("1", kLateral), "", 1, "Lateral", true},
      {"reference Lateral with another Lateral", Stage("1", kLateral) + Stage("2", kLateral), "", 1, "Lateral", false},
      {"later Lateral", Stage("1", kLateral) + Stage("2", kLateral), "", 2, "Lateral", true},
      {"the reference is the first with re1", Stage("1", kLateralNoRe1) + Stage("2", kLateral), "", 2, "Lateral",
       false},
      {"before the reference", Stage("1", kLateralNoRe1) + Stage("2", kLateral), "", 1, "Lateral", true},
      {"no reference at all", Stage("1", kLateralNoRe1) + Stage("2", kLateralNoRe1), "", 1, "Lateral", true},
      {"Lateral beside a Frontal", Stage("1", kLateral + frontal), "", 1, "Lateral", false},
      {"Lateral beside an Articulator", Stage("1", kLateral) + Stage("2", kLateral + articulator), "", 2, "Lateral",
       false},
      {"Frontal", Stage("1", kLateral + frontal), "", 1, "Frontal", true},
      {"Articulator simulated from", Stage("1", kLateral + articulator), Sim("1", "1"), 1, "Articulator", false},
      {"Articulator", Stage("1", kLateral + articulator), Sim("1", "2"), 1, "Articulator", true},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stages, c.Simulations);
    IXMLPointData analysis = patient->GetStageByNo(c.Stage)->GetAnalysis(c.Analysis);
    ASSERT_TRUE(analysis) << c.Name;
    EXPECT_EQ(patient->CanDeleteAnalysis(analysis), c.Expected) << c.Name;
  }
  TXMLDocument doc;
  EXPECT_FALSE(LoadPatient(doc, "")->CanDeleteAnalysis(nullptr));
}

TEST(PatientRulesTest, CanDeletePhoto) {
  TXMLDocument doc;
  IXMLPatient patient =
      LoadPatient(doc, Stage("1", Analysis("Lateral", "", "", Pt("n")) + Analysis("Frontal") +
                                      "<UpperArch><Points/></UpperArch>"));
  IXMLStage stage = patient->GetStageByNo(1);
  EXPECT_TRUE(patient->CanDeletePhoto(stage->Lateral()));
  EXPECT_FALSE(patient->CanDeletePhoto(stage->Frontal()));    // empty photo set
  EXPECT_FALSE(patient->CanDeletePhoto(stage->UpperArch()));  // no photo set
  EXPECT_FALSE(patient->CanDeletePhoto(nullptr));
}

// ---------------------------------------------------------------- stage numbers

TEST(PatientRulesTest, AddValidStagesNumbers) {
  const std::string articulator = Analysis("Articulator");
  struct Case {
    const char* Name;
    std::string Stages;
    int Current;
    const char* Expected;
  } cases[] = {
      {"stage 1 keeps its number", Stage("1", kLateral) + Stage("2", kLateral), 1, "1"},
      {"behind the Lateral reference", Stage("1", kLateral) + Stage("2") + Stage("3", kLateral), 3, "3,4,5,6,7,8,9"},
      {"no analyses", Stage("1") + Stage("2") + Stage("3"), 2, "2,4,5,6,7,8,9"},
      {"the reference stays before the next with its kind", Stage("1") + Stage("2", kLateral) + Stage("5", kLateral),
       2, "2,3,4"},
      {"every later number stays blocked", Stage("1") + Stage("2", kLateral) + Stage("4", kLateral) + Stage("6"), 2,
       "2,3"},
      {"any articulator counts", Stage("1") + Stage("3", articulator) + Stage("5", articulator), 5, "4,5,6,7,8,9"},
      {"kinds the stage lacks do not bind", Stage("1") + Stage("3", kLateral) + Stage("5"), 5, "2,4,5,6,7,8,9"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stages);
    patient->Stages()->SetCurrent(patient->GetStageByNo(c.Current));
    Words values = {"kept"};
    patient->AddValidStagesNumbers(values);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), "kept") << c.Name;
    values.erase(values.begin());
    EXPECT_EQ(Join(values), c.Expected) << c.Name;
  }
}

TEST(PatientRulesTest, AddValidStagesNumbersNeedsANumberedCurrentStage) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1", kLateral) + Stage("x", kLateral) + Stage("12"));
  Words values;
  patient->AddValidStagesNumbers(values);  // no current stage
  EXPECT_TRUE(values.empty());

  patient->Stages()->SetCurrent(patient->Stages()->GetNext(patient->GetStageByNo(1)));
  EXPECT_THROW(patient->AddValidStagesNumbers(values), EConvertError);

  // A number beyond 9 is not offered and not written outside the table.
  patient->Stages()->SetCurrent(patient->GetStageByNo(12));
  patient->AddValidStagesNumbers(values);
  EXPECT_EQ(Join(values), "2,3,4,5,6,7,8,9");
}

// ---------------------------------------------------------------- numbers of new data sets

TEST(NewDataSetTest, NewStageTypeFollowsTheStageBefore) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "MA"},   {"MA", "TA"}, {"GP", "TA"}, {"TP", "TA"}, {"TA", "SA"}, {"RP", "SA"}, {"SA", "SA"},
      {"MS", "BS"}, {"BS", "AS"}, {"PS", "AS"}, {"AS", "SS"}, {"SS", "SS"},
      // Types the table does not list.
      {"GA", "TA"}, {"XY", "TA"}, {"ma", "TA"}};
  for (const auto& [previous, expected] : cases) EXPECT_EQ(NewStageType(previous), expected) << previous;
}

TEST(NewDataSetTest, TheLowestFreeNumberAndTheTypeOfTheStageNumberedBelow) {
  TXMLDocument doc;
  // Stage 3 stands first; a stage 2 follows stage 1 all the same.
  IXMLPatient patient = LoadPatient(doc, Stage("3", "", "TA") + Stage("1", "", "MS"), Sim("2", "1") + Sim("3", "1"));
  EXPECT_EQ(LowestFreeStageNo(patient), 2);
  EXPECT_EQ(LowestFreeSimulationNo(patient), 1);
  EXPECT_EQ(PreviousStageType(patient, 2), "MS");
  EXPECT_EQ(PreviousStageType(patient, 4), "TA");
  EXPECT_EQ(PreviousStageType(patient, 1), "");

  // All nine taken: no number.
  std::string stages, simulations;
  for (int no = 1; no <= 9; ++no) {
    stages += Stage(std::to_string(no));
    simulations += Sim(std::to_string(no), "1");
  }
  patient = LoadPatient(doc, stages, simulations);
  EXPECT_EQ(LowestFreeStageNo(patient), 0);
  EXPECT_EQ(LowestFreeSimulationNo(patient), 0);

  EXPECT_EQ(LowestFreeStageNo(nullptr), 0);
  EXPECT_EQ(LowestFreeSimulationNo(nullptr), 0);
  EXPECT_EQ(PreviousStageType(nullptr, 5), "");
}

// The "No" texts are compared as they stand, and a data set never takes its own number.
TEST(NewDataSetTest, ANumberIsTakenByAnotherDataSetOfItsKind) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1") + Stage("2") + Stage("x"), Sim("1", "1") + Sim("3", "1"));
  const IXMLStage stage1 = patient->GetStageByNo(1);
  const IXMLSimulation simulation1 = patient->GetSimulationByNo(1);
  struct Case {
    const char* No;
    bool StageTaken, SimulationTaken;
  } cases[] = {{"1", false, false}, {"2", true, false}, {"3", false, true}, {"x", true, false}, {"01", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.No);
    EXPECT_EQ(IsStageNoTaken(patient, c.No, stage1), c.StageTaken);
    EXPECT_EQ(IsSimulationNoTaken(patient, c.No, simulation1), c.SimulationTaken);
  }
  EXPECT_TRUE(IsStageNoTaken(patient, "1", nullptr));
  EXPECT_TRUE(IsSimulationNoTaken(patient, "1", nullptr));
  EXPECT_FALSE(IsStageNoTaken(nullptr, "1", nullptr));

  TXMLDocument bare;
  bare.LoadFromString("<Patient/>");
  EXPECT_FALSE(IsSimulationNoTaken(GetPatient(bare), "1", nullptr));
}

TEST(NewDataSetTest, DataSetsBeyondTheNineNumberedOnesAreNamed) {
  const auto stages = [](int Count) {
    std::string text;
    for (int no = 1; no <= Count; ++no) text += Stage(std::to_string(no));
    return text;
  };
  std::string sims;
  for (int no = 1; no <= 9; ++no) sims += Sim(std::to_string(no), "1");
  struct Case {
    std::string Stages, Simulations;
    const char* Fault;  // empty: it fits
  } cases[] = {
      {stages(9), sims, ""},
      {"", "", ""},
      {stages(12), "", "holds 12 stages; a patient has at most 9 stages, numbered 1 to 9"},
      {stages(2) + Stage("10"), "", "holds a stage numbered \"10\"; stages are numbered 1 to 9"},
      {stages(2) + Stage("0"), "", "holds a stage numbered \"0\"; stages are numbered 1 to 9"},
      {stages(2) + Stage(" 3"), "", "holds a stage numbered \" 3\"; stages are numbered 1 to 9"},
      {stages(2) + "<Stage><Type>TA</Type></Stage>", "", "holds a stage without a number; stages are numbered 1 to 9"},
      {stages(3) + Stage("2"), "", "holds two stages numbered 2; each stage has a number of its own"},
      {stages(1), sims + Sim("1", "1"), "holds 10 simulations; a patient has at most 9 simulations, numbered 1 to 9"},
      {stages(1), Sim("7", "1") + Sim("7", "1"), "holds two simulations numbered 7; each simulation has a number of its own"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stages, c.Simulations);
    EXPECT_EQ(DataSetNumbersFault(patient), c.Fault) << c.Stages << c.Simulations;
  }
  EXPECT_EQ(DataSetNumbersFault(nullptr), "");
  // Nine stages is the limit of adding too.
  TXMLDocument doc;
  EXPECT_FALSE(LoadPatient(doc, stages(12))->CanAddStage());
}

// ---------------------------------------------------------------- Clean

TEST(PatientTest, CleanRemovesTheDataSetsAndKeepsTheMainData) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, Stage("1", kLateral) + "text" + Stage("2", kLateral),
                                    Sim("1", "1", "None", kLateral), "<Sex>Male</Sex>");
  IXMLStage held = patient->GetStageByNo(2);
  patient->Stages()->SetCurrent(held);
  patient->Simulations()->SetCurrent(patient->GetSimulationByNo(1));
  patient->SetVariableStage1AsReference(true);

  patient->Clean();
  EXPECT_EQ(patient->Stages()->Count(), 0);
  EXPECT_EQ(patient->Simulations()->Count(), 0);
  EXPECT_FALSE(patient->Stages()->Current());
  EXPECT_FALSE(patient->Simulations()->Current());
  EXPECT_FALSE(patient->GetVariableStage1AsReference());
  EXPECT_EQ(patient->Maindata()->SexNode()->Text(), "Male");
  EXPECT_FALSE(held->IsInDocument());
  EXPECT_EQ(held->No(), "2");  // a held node stays usable
}

TEST(PatientTest, VariableStage1AsReferenceStartsFalse) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, "");
  EXPECT_FALSE(patient->GetVariableStage1AsReference());
  patient->SetVariableStage1AsReference(true);
  EXPECT_TRUE(patient->GetVariableStage1AsReference());
  EXPECT_EQ(doc.DocumentElement()->Attributes().size(), 0u);  // never stored
}

// ---------------------------------------------------------------- drawing conditions

TEST(DrawingConditionsTest, StageWords) {
  const std::string contours = Pt("sta") + Pt("voa") + Pt("ara", "", "");
  struct Case {
    const char* Name;
    std::string Stage;
    const char* Words;
  } cases[] = {
      {"orthodontic with contours", Stage("1", Analysis("Lateral", contours), "GP"),
       "Stage,Ortho,MedBasContour,Cond,PalatalContour"},
      {"without Lateral", Stage("1", "", "MA"), "Stage,Ortho"},
      {"empty type", Stage("1", Analysis("Lateral"), ""), "Stage,Ortho,MedBas,Cond,NL"},
      {"lower-case type", Stage("1", "", "ps"), "Stage,Ortho"},
      {"surgical bare", Stage("1", Analysis("Lateral"), "PS"),
       "Stage,SurgicalStage,SurgicalNoAntMaxCorrection,SurgicalNoArticStage,SurgicalNoDentRefStage,"
       "ArticHasNoLowerMain2,ArticHasNoUpperMain2,MedBas,Cond,NL"},
      {"surgical without Lateral", Stage("1", "", "MS"),
       "Stage,SurgicalStage,SurgicalNoAntMaxCorrection,SurgicalNoArticStage,SurgicalNoDentRefStage,"
       "ArticHasNoLowerMain2,ArticHasNoUpperMain2"},
      {"surgical with articulator landmarks",
       Stage("1", Analysis("Lateral", Pt("idr") + Pt("laidr2", "", "1"), Pt("lacim2") + Pt("lacsm2")) +
                      Analysis("Articulator"),
             "BS"),
       "Stage,SurgicalStage,SurgicalNoAntMaxCorrection,SurgicalDentRef,ArticHasLowerMain2,ArticHasUpperMain2,"
       "MedBas,Cond,NL"},
      {"second upper set by lasdr2", Stage("1", Analysis("Lateral", Pt("lasdr2")), "SS"),
       "Stage,SurgicalStage,SurgicalNoAntMaxCorrection,SurgicalNoArticStage,SurgicalNoDentRefStage,"
       "ArticHasNoLowerMain2,ArticHasUpperMain2,MedBas,Cond,NL"},
      {"type AS", Stage("1", "", "AS"),
       "Stage,SurgicalStage,SurgicalNoAntMaxCorrection,SurgicalNoArticStage,SurgicalNoDentRefStage,"
       "ArticHasNoLowerMain2,ArticHasNoUpperMain2"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, c.Stage);
    Words words = {"left over"};
    patient->DetermineDrawingConditionsFromStage(patient->GetStageByNo(1), words);
    EXPECT_EQ(Join(words), c.Words) << c.Name;
  }

  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(doc, "<Stage><No>1</No></Stage>");
  Words words = {"left over"};
  patient->DetermineDrawingConditionsFromStage(nullptr, words);
  EXPECT_TRUE(words.empty());
  EXPECT_THROW(patient->DetermineDrawingConditionsFromStage(patient->GetStageByNo(1), words), EXMLError);
}

// The six pairs of osteotomy points, each pair apart in X when Apart.
std::string CutPoints(bool apart) {
  const char* pairs[][2] = {{"omdi", "omci"}, {"osds", "osdi"}, {"oxpi", "oxci"},
                            {"oxcs", "oxps"}, {"oxds", "oxdi"}, {"oxns", "oxms"}};
  std::string points;
  for (const auto& pair : pairs) points += Pt(pair[0], "100") + Pt(pair[1], apart ? "101" : "100", "300");
  return points;
}

TEST(DrawingConditionsTest, SimulationWords) {
  const std::string cutWords = "MandSagCut,ChinCut,MaxPostVertCut,MaxPostHorizCut,MaxAntHorizCut,MaxAntVertCut";
  const std::string lateralCut = Analysis("Lateral", "", CutPoints(true));
  struct Case {
    const char* Name;
    std::string Simulation;
    std::string Words;
  } cases[] = {
      {"orthodontic", Sim("1", "1", "None", Analysis("Lateral", Pt("ara")), "Ortho"), "Ortho,MedBas,CondContour,NL"},
      {"growth without Lateral", Sim("1", "1", "None", "", "Growth"), "Ortho"},
      {"surgical, ortho+surgical, no articulator",
       Sim("1", "1", "None", Analysis("Lateral"), "Surgical", "Ortho+Surgical"),
       "SurgicalSim,SurgicalAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim,MedBas,Cond,NL"},
      {"surgical with articulator", Sim("1", "1", "None", Analysis("Lateral", Pt("idr")) + Analysis("Articulator"),
                                        "Surgical", "Ortho+Surgical"),
       "SurgicalSim,SurgicalNoAntMaxCorrection,ArticHasNoUpperMain2,ArticHasNoLowerMain2,SurgicalDentRef,MedBas,Cond,"
       "NL"},
      {"surgical scenario, cuts", Sim("1", "1", "None", lateralCut, "Surgical", "Surgical"),
       "SurgicalSim,SurgicalNoAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim," + cutWords + ",MedBas,Cond,NL"},
      {"ortho+surgical scenario, cuts", Sim("1", "1", "None", lateralCut, "Surgical", "Ortho+Surgical"),
       "SurgicalSim,SurgicalAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim," + cutWords + ",MedBas,Cond,NL"},
      {"ortho scenario lists no cut", Sim("1", "1", "None", lateralCut, "Surgical", "Ortho"),
       "SurgicalSim,SurgicalNoAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim,MedBas,Cond,NL"},
      {"no cut where the pairs meet",
       Sim("1", "1", "None", Analysis("Lateral", "", CutPoints(false)), "Surgical", "Surgical"),
       "SurgicalSim,SurgicalNoAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim,MedBas,Cond,NL"},
      {"surgical without Lateral", Sim("1", "1", "None", "", "Surgical", "Surgical"),
       "SurgicalSim,SurgicalNoAntMaxCorrection,SurgicalNoArticSim,SurgicalNoDentRefSim"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(doc, Stage("1"), c.Simulation);
    Words words = {"left over"};
    patient->DetermineDrawingConditionsFromSimulation(patient->GetSimulationByNo(1), words);
    EXPECT_EQ(Join(words), c.Words) << c.Name;
  }
}

// The cut pairs compare X at a hundredth: the unrounded values kept in memory count.
TEST(DrawingConditionsTest, CutWordsCompareRoundedHundredths) {
  struct Case {
    const char* Name;
    std::function<void(const IXMLPoints&)> Set;
    bool Word;
  } cases[] = {
      {"1.001 and 1.004 round alike",
       [](const IXMLPoints& p) {
         p->GetPoint("omdi")->SetX(1.001);
         p->GetPoint("omci")->SetX(1.004);
       },
       false},
      {"1.004 and 1.006 differ",
       [](const IXMLPoints& p) {
         p->GetPoint("omdi")->SetX(1.004);
         p->GetPoint("omci")->SetX(1.006);
       },
       true},
      {"a missing point", [](const IXMLPoints& p) { p->DeletePoint("omci"); }, false},
      {"a point not computed", [](const IXMLPoints& p) { p->GetPoint("omdi")->Clear(); }, false},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    IXMLPatient patient = LoadPatient(
        doc, Stage("1"),
        Sim("1", "1", "None", Analysis("Lateral", "", Pt("omdi", "7") + Pt("omci", "9")), "Surgical", "Surgical"));
    IXMLSimulation simulation = patient->GetSimulationByNo(1);
    c.Set(simulation->Lateral()->CalculatedPoints());
    Words words;
    patient->DetermineDrawingConditionsFromSimulation(simulation, words);
    EXPECT_EQ(std::find(words.begin(), words.end(), "MandSagCut") != words.end(), c.Word) << c.Name;
  }
}

// ---------------------------------------------------------------- landmark order

TEST(SortPointsTest, MovesTheSequencedValidPointsBehindTheOthers) {
  TXMLDocument doc;
  IXMLPatient patient = LoadPatient(
      doc, Stage("1", Analysis("Lateral",
                               Pt("a") + Pt("b") + Pt("c") + Pt("d", "", "") +
                                   "<Points Id=\"LowerMain\">" + Pt("iii") + Pt("idr") + "</Points>",
                               "", Pt("n") + Pt("pog") + Pt("sn"))));
  IXMLPointData lateral = patient->GetStageByNo(1)->Lateral();
  IXMLPoints points = lateral->Points();
  IXMLPoint c = points->GetPoint("c");

  patient->SortPoints(points, {"c", "unknown", "d", "a", "LowerMain.iii", "c"});
  // d is not valid and stays; the nested point moves within its own set.
  EXPECT_EQ(ChildIds(points), "b,d,LowerMain,a,c");
  EXPECT_EQ(ChildIds(points->GetPoint("LowerMain.idr")->ParentNode()), "idr,iii");
  EXPECT_EQ(points->GetPoint("c"), c);
  EXPECT_TRUE(points->IsValid2D("LowerMain.iii"));
  EXPECT_EQ(points->Count(), 4);

  IXMLPoints photo = lateral->PhotoPoints();
  patient->SortPhotoPoints(photo, {"photo.sn", "photo.n", "x.y.pog"});
  EXPECT_EQ(ChildIds(photo), "pog,sn,n");  // "x.y.pog" names "y.pog", which the set has not
  patient->SortPhotoPoints(photo, {"pog"});
  EXPECT_EQ(ChildIds(photo), "sn,n,pog");
  EXPECT_TRUE(photo->IsValid2D("pog"));

  patient->SortPoints(nullptr, {"a"});
  patient->SortPoints(points, {});
  EXPECT_EQ(ChildIds(points), "b,d,LowerMain,a,c");
}

// ---------------------------------------------------------------- a patient from the schema

TEST(PatientTest, ANewPatientFromTheSchemaFollowsTheRules) {
  const TXMLTSchemaDoc& schema = PatientSchema();
  TXMLDocument doc;
  IXMLPatient patient = GetPatient(doc);
  schema.CreateChildTree(patient);
  ASSERT_TRUE(patient->Maindata() && patient->Stages() && patient->Simulations());
  EXPECT_EQ(patient->Maindata()->LateralRotation(), 0);
  EXPECT_EQ(patient->GetPatientIdentifier(), "No Identifier");
  EXPECT_TRUE(patient->CanAddStage());
  EXPECT_FALSE(patient->CanAddSimulation());

  IXMLNode stageNode = schema.InsertNode(patient->Stages(), "Stage");
  schema.CreateChildTree(stageNode);
  IXMLStage stage = stageNode->As<TXMLStage>();
  EXPECT_EQ(patient->GetStageByNo(1), stage);
  EXPECT_FALSE(patient->CanAddStage());
  EXPECT_TRUE(patient->CanDeleteStage(stage));

  IXMLNode lateralNode = schema.InsertNode(stage, "Lateral");
  schema.CreateChildTree(lateralNode);
  IXMLPointData lateral = stage->Lateral();
  ASSERT_TRUE(lateral && lateral->Points());
  lateral->AddPoint("re1")->SetXY(100, 200);
  EXPECT_TRUE(patient->CanAddStage());
  EXPECT_TRUE(patient->CanAddSimulation());
  EXPECT_TRUE(patient->CanDeleteAnalysis(lateral));
  EXPECT_FALSE(patient->CanDeletePhoto(lateral));

  Words words;
  patient->DetermineDrawingConditionsFromStage(stage, words);
  EXPECT_EQ(Join(words), "Stage,Ortho,MedBas,Cond,NL");

  IXMLNode simulationNode = schema.InsertNode(patient->Simulations(), "Simulation");
  schema.CreateChildTree(simulationNode);
  IXMLSimulation simulation = simulationNode->As<TXMLSimulation>();
  simulation->Reference1Node()->SetText(stage->No());
  EXPECT_TRUE(patient->IsReferenceForSimulation(stage));
  EXPECT_FALSE(patient->CanDeleteStage(stage));
}

}  // namespace
