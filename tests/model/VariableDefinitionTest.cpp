// Checks the measurement definitions: norm means by age and sex, deviations, the estimated-norm
// mark, calculation operands, navigation and Id look-ups, and loading the sets of a folder
// (order, skipped files, errors naming the file, lifetime of the documents).

#include "model/VariableDefinition.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kSet = R"(<?xml version="1.0"?>
<VariableDefinitionsSet Id="Ricketts">
  <VariableDefinitions Id="Lateral"><VariableDefinitionGroup Id="Old"/></VariableDefinitions>
  <VariableDefinitions Id="Lateral">
    <VariableDefinitionGroup Id="Skeletal">
      <VariableDefinition Id="SNA">
        <Name>SNA angle</Name>
        <Description>Maxillary position</Description>
        <Unit>deg</Unit>
        <Reference>-SNB</Reference>
        <MeanFemaleAdult>82</MeanFemaleAdult>
        <MeanFemale7_16>80 80.5 81 82 83 83.5 84 84 84.5 85</MeanFemale7_16>
        <StdFemale>2</StdFemale>
        <StdMale></StdMale>
        <Calculation>
          <Method>angle</Method>
          <Point>s</Point>
          <Constant>1.5</Constant>
          <Point>photo.n</Point>
          <Constant>-2</Constant>
          <Variable>ref.ANB</Variable>
        </Calculation>
      </VariableDefinition>
      <Comment/>
      <VariableDefinition Id="SNB" Visible="False">
        <MeanMaleAdult>80</MeanMaleAdult>
        <MeanMale7_16>1 2 3</MeanMale7_16>
        <MeanFemale7_16>80 80 80 80 x 80 80 80 80 80</MeanFemale7_16>
        <StdMale>0</StdMale>
        <StdFemale>two</StdFemale>
      </VariableDefinition>
    </VariableDefinitionGroup>
    <Notes/>
    <VariableDefinitionGroup Id="Dental">
      <VariableDefinition Id="SNA"><Name>later SNA</Name></VariableDefinition>
      <VariableDefinition><Name>no Id</Name></VariableDefinition>
    </VariableDefinitionGroup>
  </VariableDefinitions>
  <VariableDefinitions Id="Frontal"/>
</VariableDefinitionsSet>)";

class VariableDefinitionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.LoadFromString(kSet);
    Set = Doc.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet");
    Lateral = Set->GetVariableDefs("Lateral");
    ASSERT_TRUE(Lateral);
    SNA = Lateral->GetVariableDef("SNA");
    SNB = Lateral->GetVariableDef("SNB");
    ASSERT_TRUE(SNA && SNB);
  }
  TXMLDocument Doc;
  IXMLVariableDefsSet Set;
  IXMLVariableDefs Lateral;
  IXMLVariableDef SNA, SNB;
};

TEST_F(VariableDefinitionTest, MeanByAgeInterpolatesBetweenWholeYears) {
  struct Case {
    double age;
    bool adult;
    double expected;
  } cases[] = {
      {9.5, false, 81.5},   // halfway between the 9- and the 10-year means
      {6.2, false, 80},     // below 7: the 7-year mean
      {-3, false, 80},
      {7, false, 80},
      {7.25, false, 80.125},
      {15.5, false, 84.75},
      {16.0, false, 85},    // the 16-year mean itself
      {16.1, false, 82},    // above 16: the adult mean
      {9, true, 82},        // adult whatever the age
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SNA->Mean("Female", c.age, c.adult), c.expected) << c.age;
}

TEST_F(VariableDefinitionTest, MeanWithoutNormElementIsNoNorm) {
  EXPECT_EQ(SNA->Mean("Male", 10, false), TXMLVariableDef::NoNorm);
  EXPECT_EQ(SNA->Mean("Male", 20, true), TXMLVariableDef::NoNorm);
  EXPECT_EQ(SNA->Mean("", 10, false), TXMLVariableDef::NoNorm);
  EXPECT_EQ(SNA->Mean("Female", std::nan(""), false), TXMLVariableDef::NoNorm);
  EXPECT_DOUBLE_EQ(SNB->Mean("Male", 30, false), 80);
}

TEST_F(VariableDefinitionTest, MalformedMeansRaiseNamingDefinitionAndElement) {
  // Too few means, and a mean that is no number.
  for (const char* sex : {"Male", "Female"}) {
    try {
      SNB->Mean(sex, 10, false);
      ADD_FAILURE() << "no error for " << sex;
    } catch (const EConvertError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("\"SNB\""), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("Mean") + sex + "7_16"), std::string::npos) << message;
    }
  }
}

TEST_F(VariableDefinitionTest, Deviation) {
  EXPECT_DOUBLE_EQ(SNA->Deviation("Female", 82, 86), 2);
  EXPECT_DOUBLE_EQ(SNA->Deviation("Female", 82, 81), -0.5);
  EXPECT_EQ(SNA->Deviation("Male", 82, 86), TXMLVariableDef::NoNorm);  // present but empty
  EXPECT_EQ(SNA->Deviation("Other", 82, 86), TXMLVariableDef::NoNorm);  // missing
  // A zero standard deviation gives no deviation rather than an infinite one.
  EXPECT_EQ(SNB->Deviation("Male", 80, 81), TXMLVariableDef::NoNorm);
  EXPECT_THROW(SNB->Deviation("Female", 80, 81), EConvertError);
}

// The norms are read once, but an edited norm counts from the edit on, and a malformed one keeps
// raising.
TEST_F(VariableDefinitionTest, EditedNormsAreReadAgain) {
  EXPECT_DOUBLE_EQ(SNA->Mean("Female", 20, true), 82);
  EXPECT_DOUBLE_EQ(SNA->Deviation("Female", 82, 86), 2);
  SNA->SetChildText("MeanFemaleAdult", "83.5");
  SNA->SetChildText("StdFemale", "4");
  EXPECT_DOUBLE_EQ(SNA->Mean("Female", 20, true), 83.5);
  EXPECT_DOUBLE_EQ(SNA->Deviation("Female", 82, 86), 1);
  SNA->SetChildText("MeanFemaleAdult", "");
  EXPECT_EQ(SNA->Mean("Female", 20, true), TXMLVariableDef::NoNorm);
  for (int i = 0; i < 2; ++i) EXPECT_THROW(SNB->Mean("Female", 10, false), EConvertError);
}

TEST_F(VariableDefinitionTest, CalculationOperandsAreIndexedPerKind) {
  IXMLCalculation calc = SNA->GetCalculation();
  ASSERT_TRUE(calc);
  EXPECT_EQ(calc->GetMethod(), "angle");
  EXPECT_EQ(calc->GetPointCount(), 2);
  EXPECT_EQ(calc->GetConstantCount(), 2);
  EXPECT_EQ(calc->GetVariableCount(), 1);
  EXPECT_EQ(calc->GetPoint(0), "s");
  EXPECT_EQ(calc->GetPoint(1), "photo.n");  // the second "Point", past a "Constant"
  EXPECT_EQ(calc->GetConstant(1), "-2");
  EXPECT_EQ(calc->GetVariable(0), "ref.ANB");
  // Beyond the listed operands: "0" for a constant, empty for the others, null nodes.
  EXPECT_EQ(calc->GetConstant(2), "0");
  EXPECT_EQ(calc->GetConstant(-1), "0");
  EXPECT_EQ(calc->GetPoint(2), "");
  EXPECT_EQ(calc->GetVariable(1), "");
  EXPECT_EQ(calc->GetPointNode(1)->Text(), "photo.n");
  EXPECT_FALSE(calc->GetPointNode(2));
  EXPECT_FALSE(calc->GetConstantNode(2));
  EXPECT_FALSE(calc->GetVariableNode(1));
  EXPECT_FALSE(SNB->GetCalculation());
}

TEST_F(VariableDefinitionTest, TextsAndNavigation) {
  EXPECT_EQ(SNA->GetIdentifier(), "SNA");
  EXPECT_EQ(SNA->GetName(), "SNA angle");
  EXPECT_EQ(SNA->GetDescription(), "Maxillary position");
  EXPECT_EQ(SNA->Reference(), "-SNB");
  EXPECT_EQ(SNB->Reference(), "");

  std::vector<std::string> walked;
  for (IXMLVariableDefGroup g = Lateral->GetFirst(); g; g = Lateral->GetNext(g)) {
    walked.push_back(g->Attribute("Id"));
    for (IXMLVariableDef d = g->GetFirst(); d; d = g->GetNext(d)) walked.push_back(d->GetName());
  }
  const std::vector<std::string> expected = {"Skeletal", "SNA angle", "", "Dental", "later SNA", "no Id"};
  EXPECT_EQ(walked, expected);  // "Comment" and "Notes" are neither definitions nor groups
  EXPECT_FALSE(Lateral->GetNext(nullptr));
}

TEST_F(VariableDefinitionTest, LookUps) {
  // Two "VariableDefinitions" for one analysis: the later one; definitions: the first.
  EXPECT_EQ(Lateral->GetFirst()->Attribute("Id"), "Skeletal");
  EXPECT_EQ(SNA->GetName(), "SNA angle");
  EXPECT_EQ(Lateral->GetVariableDef("")->GetName(), "no Id");  // a missing Id reads as empty
  EXPECT_FALSE(Lateral->GetVariableDef("ANB"));
  EXPECT_TRUE(Set->GetVariableDefs("Frontal"));
  EXPECT_FALSE(Set->GetVariableDefs("UpperArch"));
  EXPECT_FALSE(Set->GetVariableDefs("lateral"));
  EXPECT_FALSE(Set->GetVariableDefs("Frontal")->GetFirst());
}

TEST_F(VariableDefinitionTest, IndexesFollowRemovalsAndHoldNodesWeakly) {
  // Once the first SNA is removed, the later one is found.
  IXMLNode group = SNA->ParentNode();
  group->RemoveChild(SNA);
  EXPECT_EQ(Lateral->GetVariableDef("SNA")->GetName(), "later SNA");
  const std::size_t before = Doc.CachedNodeCount();
  SNA.reset();
  Doc.PurgeRemoved();
  EXPECT_LT(Doc.CachedNodeCount(), before);  // the index did not keep it

  Set->RemoveChild(Set->Child(1));
  EXPECT_EQ(Set->GetVariableDefs("Lateral")->GetFirst()->Attribute("Id"), "Old");
  // Additions are found after Rehash.
  Set->AddChild("VariableDefinitions")->SetAttribute("Id", "Articulator");
  Set->Rehash();
  EXPECT_TRUE(Set->GetVariableDefs("Articulator"));
}

TEST_F(VariableDefinitionTest, ActionIsKeptBesideTheDocument) {
  int command = 0;
  EXPECT_FALSE(Set->Action().has_value());
  Set->SetAction(&command);
  EXPECT_EQ(std::any_cast<int*>(Set->Action()), &command);
  EXPECT_EQ(Doc.DocumentElement()->Attributes().size(), 1u);  // nothing written
}

// A scratch folder of set files, removed at the end of the test.
class DefinitionFolder {
public:
  DefinitionFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Path = std::filesystem::temp_directory_path() /
           (std::string("quarn-defs-") + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~DefinitionFolder() { std::filesystem::remove_all(Path); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path / name, std::ios::binary) << text;
  }
  static std::string SetText(const std::string& id, const std::string& marker) {
    return "<VariableDefinitionsSet Id=\"" + id + "\"><VariableDefinitions Id=\"" + marker +
           "\"/></VariableDefinitionsSet>";
  }
  std::filesystem::path Path;
};

TEST(VariableDefsSets, LoadsTheFolderInFileNameOrder) {
  DefinitionFolder folder;
  // Written out of order; the file system's own order must not decide.
  folder.Write("b.xml", DefinitionFolder::SetText("Shared", "from b"));
  folder.Write("c.XML", DefinitionFolder::SetText("Upper", "from c"));
  folder.Write("a.xml", DefinitionFolder::SetText("Shared", "from a"));
  folder.Write("regimen.xml", "<Regimen Id=\"Complete\"/>");
  folder.Write("notes.txt", "not a set");
  folder.Write("0.xml.bak", DefinitionFolder::SetText("Backup", "x"));
  std::filesystem::create_directory(folder.Path / "d.xml");

  TXMLVariableDefsSets sets(folder.Path);
  EXPECT_EQ(sets.GetSize(), 3);
  const std::vector<std::string> names = {"Shared", "Shared", "Upper"};
  EXPECT_EQ(sets.VariableDefsSetNames(), names);
  // Of two sets with one Id the first loaded wins; both stay reachable by position.
  EXPECT_TRUE(sets.GetVariableDefsSet("Shared")->GetVariableDefs("from a"));
  EXPECT_TRUE(sets.GetVariableDefsSetAt(1)->GetVariableDefs("from b"));
  EXPECT_TRUE(sets.GetVariableDefsSet("Upper"));
  EXPECT_FALSE(sets.GetVariableDefsSet("Complete"));
  EXPECT_FALSE(sets.GetVariableDefsSet("shared"));
  EXPECT_FALSE(sets.GetVariableDefsSetAt(3));
  EXPECT_FALSE(sets.GetVariableDefsSetAt(-1));
}

TEST(VariableDefsSets, FileThatDoesNotParseEndsLoadingNamingTheFile) {
  DefinitionFolder folder;
  folder.Write("a.xml", DefinitionFolder::SetText("Good", "x"));
  folder.Write("broken.xml", "<VariableDefinitionsSet Id=\"Bad\"><VariableDefinitions>");
  try {
    TXMLVariableDefsSets sets(folder.Path);
    ADD_FAILURE() << "no error";
  } catch (const EXMLParseError& e) {
    EXPECT_NE(std::string(e.what()).find("broken.xml"), std::string::npos) << e.what();
    EXPECT_EQ(std::filesystem::path(e.Source).filename(), "broken.xml");
  }
}

TEST(VariableDefsSets, MissingOrEmptyFolderGivesNoSets) {
  DefinitionFolder folder;
  EXPECT_EQ(TXMLVariableDefsSets(folder.Path).GetSize(), 0);
  TXMLVariableDefsSets missing(folder.Path / "absent");
  EXPECT_EQ(missing.GetSize(), 0);
  EXPECT_TRUE(missing.VariableDefsSetNames().empty());
  EXPECT_FALSE(missing.GetVariableDefsSet(""));
}

TEST(VariableDefsSets, SetsBecomeUnboundWithTheirContainer) {
  DefinitionFolder folder;
  folder.Write("a.xml", DefinitionFolder::SetText("One", "Lateral"));
  IXMLVariableDefsSet set;
  {
    TXMLVariableDefsSets sets(folder.Path);
    TXMLVariableDefsSets moved = std::move(sets);
    set = moved.GetVariableDefsSet("One");
    ASSERT_TRUE(set->GetVariableDefs("Lateral"));
  }
  EXPECT_FALSE(set->IsBound());
  EXPECT_FALSE(set->GetVariableDefs("Lateral"));
}

}  // namespace

// Whether a norm is an estimate is read from the definition; the mark leaves the norm itself as
// it was, and a set written without it reads as measured standards.
TEST(VariableDefinitionEstimatedNorm, MarkIsReadBesideTheNorm) {
  struct TCase {
    const char* Mark;  // the element as written; null: none
    const char* Expected;
  };
  const TCase cases[] = {
      {"<EstimatedNorm>the whole norm</EstimatedNorm>", "the whole norm"},
      {"<EstimatedNorm>the child means, 7 to 16 years</EstimatedNorm>", "the child means, 7 to 16 years"},
      {"<EstimatedNorm/>", "the norm"},
      {nullptr, ""},
  };
  for (const TCase& c : cases) {
    const std::string text = std::string("<VariableDefinitionsSet Id=\"S\"><VariableDefinitions Id=\"Lateral\">"
                                         "<VariableDefinitionGroup Id=\"G\"><VariableDefinition Id=\"s-ar\">"
                                         "<MeanMaleAdult>36.5</MeanMaleAdult>"
                                         "<MeanMale7_16>31 31.5 32 32.5 33 33.5 34 34.7 35.3 36</MeanMale7_16>"
                                         "<StdMale>3</StdMale>") +
                             (c.Mark ? c.Mark : "") +
                             "</VariableDefinition></VariableDefinitionGroup></VariableDefinitions>"
                             "</VariableDefinitionsSet>";
    TXMLDocument doc;
    doc.LoadFromString(text);
    const IXMLVariableDef def =
        doc.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet")->GetVariableDefs("Lateral")->GetVariableDef("s-ar");
    ASSERT_TRUE(def);
    const std::string mark = c.Mark ? c.Mark : "none";
    EXPECT_EQ(def->EstimatedNorm(), c.Expected) << mark;
    EXPECT_DOUBLE_EQ(def->Mean("Male", 30, true), 36.5) << mark;
    EXPECT_DOUBLE_EQ(def->Mean("Male", 10.5, false), 32.75) << mark;
    EXPECT_DOUBLE_EQ(def->Deviation("Male", 36.5, 39.5), 1.0) << mark;
  }
}
