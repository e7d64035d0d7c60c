// Checks ages and heights: age texts to days and back, the age element's reads and writes, the
// chronological, skeletal (forced and RUS-scored) and dental ages, the height prediction, the
// patients whose sex has no norm tables, and the CDS element's Update on a stage.

#include "model/CDS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Date.h"
#include "model/SimulationConstants.h"

namespace {

// Bone 1 carries most of the score so that all bones at "I" sum to exactly 1000; bone 2 at "H"
// is half a point short of it. Maturity 0..1000 maps onto 4..20 years (males) and 3..19 years
// (females) in steps of 2; teeth 0..28 in steps of 4.
constexpr const char* kConstants = R"(<?xml version="1.0"?>
<SimulationConstants>
  <Tables Sex="Male">
    <Table Id="BoneMaturity">
      <Bone Id="1">0 5 10 15 20 25 30 35 520</Bone>
      <Bone Id="2">0 5 10 15 20 25 30 39.5 40</Bone>
      <Bone Id="3">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="4">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="5">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="6">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="7">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="8">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="9">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="10">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="11">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="12">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="13">0 5 10 15 20 25 30 35 40</Bone>
    </Table>
    <LinearTable Id="BoneAgeForMaturity" Start="4" End="20">0 50 100 200 300 400 600 800 1000</LinearTable>
    <LinearTable Id="AgeForEruptedTeeth" Start="0" End="28">0 1 2 4 6 8 10 12</LinearTable>
    <LinearTable Id="VT" Start="4" End="20">1000 1500 2000 2500 3000 3500 4000 5000 6380</LinearTable>
  </Tables>
  <Tables Sex="Female">
    <Table Id="BoneMaturity">
      <Bone Id="1">0 5 10 15 20 25 30 35 520</Bone>
      <Bone Id="2">0 5 10 15 20 25 30 39.5 40</Bone>
      <Bone Id="3">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="4">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="5">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="6">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="7">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="8">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="9">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="10">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="11">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="12">0 5 10 15 20 25 30 35 40</Bone>
      <Bone Id="13">0 5 10 15 20 25 30 35 40</Bone>
    </Table>
    <LinearTable Id="BoneAgeForMaturity" Start="3" End="19">0 50 100 200 300 400 600 800 1000</LinearTable>
    <LinearTable Id="AgeForEruptedTeeth" Start="0" End="28">0 1 2 3 5 7 9 11</LinearTable>
    <LinearTable Id="VT" Start="4" End="20">1000 1500 2000 2500 3000 3500 4000 4500 5081</LinearTable>
  </Tables>
</SimulationConstants>)";

constexpr double kYear = 365.25;
constexpr double kMonth = 30.4375;

class CDSTest : public ::testing::Test {
protected:
  void SetUp() override {
    ConstantsDoc.LoadFromString(kConstants);
    SC = ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  }

  // A stage on 1 June 2020 whose other records were taken Elapsed days earlier.
  static TCDSInput Stage(std::string sex, double elapsed = 0) {
    TCDSInput input;
    input.Date = EncodeDate(2020, 6, 1);
    input.DateOfRusStages = input.Date - elapsed;
    input.DateOfTeeth = input.Date - elapsed;
    input.Sex = std::move(sex);
    return input;
  }

  TXMLDocument ConstantsDoc;
  IXMLSimulationConstants SC;
};

// --- Age texts ----------------------------------------------------------------------------------

TEST(AgeTextTest, PeriodsReadAsDays) {
  const struct {
    const char* text;
    double days;
  } cases[] = {
      {"7:6", 7.5 * kYear},
      {":5", 5.0 / 12 * kYear},
      {"12", 12 * kYear},
      {"0:0", 0},
      {" 7 : 6 ", 7.5 * kYear},
      {"-1", -kYear},
      {"", -1},
      {"Adult", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TXMLAge::PeriodToDays(c.text), c.days) << c.text;
}

TEST(AgeTextTest, TextsThatAreNoAgeRaise) {
  for (const char* text : {"7:", "x", "7:6:1", "7.5", "adult", ":", "1:2x"})
    EXPECT_THROW(TXMLAge::PeriodToDays(text), EConvertError) << text;
}

TEST(AgeTextTest, DaysWrittenAsWholeMonths) {
  const struct {
    double days;
    const char* text;
  } cases[] = {
      {7.5 * kYear, "7:6"},
      {84 * kMonth, "7"},
      {5 * kMonth, ":5"},
      {16, ":1"},
      {15, ""},
      {0, ""},
      {-1, ""},
      {-40, ""},
      {1.5 * kMonth, ":2"},  // halves go to the even month
      {2.5 * kMonth, ":2"},
      {0.5 * kMonth, ""},
      {143.6 * kMonth, "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(TXMLAge::FindPeriod(c.days), c.text) << c.days;
  for (const char* text : {"7:6", ":5", "12", "3:11"})
    EXPECT_EQ(TXMLAge::FindPeriod(TXMLAge::PeriodToDays(text)), text);
}

TEST(AgeTextTest, AgeElementReadsAndWrites) {
  TXMLDocument doc;
  doc.LoadFromString("<CDS><SkeletalAge>7:6</SkeletalAge><DentalAge/></CDS>");
  const IXMLCDS cds = doc.GetDocBinding<TXMLCDS>("CDS");
  const IXMLAge age = cds->SkeletalAge();
  ASSERT_TRUE(age);
  EXPECT_TRUE(age->Valid());
  EXPECT_DOUBLE_EQ(age->Age(), 7.5 * kYear);
  age->SetAdult(false);  // only "Adult" is emptied
  EXPECT_EQ(age->Text(), "7:6");
  age->SetAdult(true);
  EXPECT_TRUE(age->Adult());
  EXPECT_TRUE(age->Valid());
  EXPECT_EQ(age->Age(), -1);
  age->SetAdult(false);
  EXPECT_EQ(age->Text(), "");
  EXPECT_FALSE(age->Valid());
  age->SetAge(90 * kMonth);
  EXPECT_EQ(age->Text(), "7:6");
  age->SetAge(-1);
  EXPECT_EQ(age->Text(), "");

  EXPECT_FALSE(cds->DentalAge()->Valid());
  EXPECT_EQ(cds->ChronologicalAge(), nullptr);
}

TEST(AgeTextTest, HeightsReadAsRealsOrMinusOne) {
  TXMLDocument doc;
  doc.LoadFromString("<CDS><MeanHeight>141.5</MeanHeight><PredictedHeight>tall</PredictedHeight></CDS>");
  const IXMLCDS cds = doc.GetDocBinding<TXMLCDS>("CDS");
  EXPECT_DOUBLE_EQ(cds->MeanHeight(), 141.5);
  EXPECT_EQ(cds->PredictedHeight(), -1);
  cds->PredictedHeightNode()->SetText("");
  EXPECT_EQ(cds->PredictedHeight(), -1);
  cds->RemoveChild(cds->MeanHeightNode());
  EXPECT_EQ(cds->MeanHeight(), -1);
}

// --- The computation ----------------------------------------------------------------------------

TEST_F(CDSTest, ChronologicalAge) {
  const double birth = EncodeDate(2010, 1, 1);
  EXPECT_EQ(ChronologicalAgeText(birth, EncodeDate(2017, 7, 2)), "7:6");  // 2739 days
  EXPECT_EQ(ChronologicalAgeText(birth, birth + 40 * kYear), "40");       // no adult threshold
  EXPECT_EQ(ChronologicalAgeText(birth, -1), "");
  EXPECT_EQ(ChronologicalAgeText(-1, birth), "");
  EXPECT_EQ(ChronologicalAgeText(birth, birth - 100), "");
}

TEST_F(CDSTest, SkeletalAge) {
  const struct {
    const char* sex;
    double elapsed;
    const char* forced;
    const char* rus;
    const char* age;
  } cases[] = {
      // A forced age is carried on by the time since the RUS date and is adult from 18 years.
      {"Male", 0, "7:6", "", "7:6"},
      {"Male", 0, "Adult", "DD-DDD-DDD-DD-DDD", "Adult"},
      {"Male", 30, "17:11", "", "18"},  // 6573.5625 days, 216 months
      {"Male", 31, "17:11", "", "Adult"},
      {"Male", 0, "7:6", "JJ-JJJ-JJJ-JJ-JJJ", "7:6"},  // the forced age wins over the stages
      // Scored: 13 x 15 = 195 points lie 95/100 of the way from 8 to 10 years.
      {"Male", 0, "", "DD-DDD-DDD-DD-DDD", "9:11"},
      {"Female", 0, "", "DD-DDD-DDD-DD-DDD", "8:11"},
      {"Male", 61, "", "DD-DDD-DDD-DD-DDD", "10:1"},
      {"Male", 0, "", "AA-AAA-AAA-AA-AAA", "4"},
      {"Male", 0, "", "DDxDDDxDDDxDDxDDD", "9:11"},           // separators are not examined
      {"Male", 0, "", "DD\u2013DDD\u2013DDD\u2013DD\u2013DDD", "9:11"},  // counted in characters
      // Only the full score is adult; 999.5 points give 19.995 years, still written.
      {"Male", 0, "", "II-III-III-II-III", "Adult"},
      {"Male", 0, "", "IH-III-III-II-III", "20"},
      {"Male", 0, "", "DD-DDD-DDD-DD-DD", ""},
      {"Male", 0, "", "DD-DDD-DDD-DD-DDDD", ""},
      {"Male", 0, "", "DD-DDD-DDD-DD-DDJ", ""},
      {"Male", 0, "", "dd-ddd-ddd-dd-ddd", ""},
      {"Male", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    TCDSInput input = Stage(c.sex, c.elapsed);
    input.ForcedSkeletalAge = c.forced;
    input.RusStages = c.rus;
    EXPECT_EQ(SkeletalAgeText(input, *SC), c.age) << c.sex << " " << c.forced << " " << c.rus << " +" << c.elapsed;
  }
}

TEST_F(CDSTest, SkeletalAgeNeedsBothDates) {
  for (const char* forced : {"Adult", "7:6", ""}) {
    TCDSInput input = Stage("Male");
    input.ForcedSkeletalAge = forced;
    input.RusStages = "DD-DDD-DDD-DD-DDD";
    input.DateOfRusStages = -1;
    EXPECT_EQ(SkeletalAgeText(input, *SC), "") << forced;
    input.DateOfRusStages = input.Date;
    input.Date = -1;
    EXPECT_EQ(SkeletalAgeText(input, *SC), "") << forced;
  }
}

TEST_F(CDSTest, DentalAge) {
  const struct {
    const char* sex;
    double elapsed;
    const char* forced;
    const char* teeth;
    const char* age;
  } cases[] = {
      {"Male", 0, "", "24", "10"},
      {"Male", 0, "", "26", "11"},  // the mean of the entries for 24 and 28 teeth
      {"Female", 0, "", "26", "10"},
      {"Male", 0, "", "27", "11"},
      {"Male", 0, "", "28", "Adult"},  // whatever the table says
      {"Male", 61, "", "24", "10:2"},
      {"Male", 0, "", "", ""},
      {"Male", 0, "Adult", "24", "Adult"},
      {"Male", 31, "17:11", "", "Adult"},
      {"Male", 30, "17:11", "", "18"},
      {"Male", 0, ":5", "24", ":5"},
  };
  for (const auto& c : cases) {
    TCDSInput input = Stage(c.sex, c.elapsed);
    input.ForcedDentalAge = c.forced;
    input.NoOfTeeth = c.teeth;
    EXPECT_EQ(DentalAgeText(input, *SC), c.age) << c.sex << " " << c.forced << " " << c.teeth << " +" << c.elapsed;
  }
  TCDSInput input = Stage("Male");
  input.NoOfTeeth = "24";
  input.DateOfTeeth = -1;
  EXPECT_EQ(DentalAgeText(input, *SC), "");
}

TEST_F(CDSTest, HeightPrediction) {
  const struct {
    const char* sex;
    const char* skeletal;
    const char* height;
    const char* mean;
    const char* predicted;
  } cases[] = {
      // VT 2500 at 10 years. Male: R(600 x 2500 / 6380) = 235 -> 141.5; growth
      // R(3880 x 600 / 6380 x 140 / 141.5) = R(361.02) -> 36.1.
      {"Male", "10", "140", "141.5", "176.1"},
      // Female: R(510 x 2500 / 5081) = 251 -> 141.1; R(2581 x 510 / 5081 x 140 / 141.1) = 257.
      {"Female", "10", "140", "141.1", "165.7"},
      // 9 years: mean of the entries at 8 and 10 years, VT 2250.
      {"Male", "9", "140", "139.2", "179.1"},
      {"Female", "4", "100", "126", "132.5"},
      {"Male", "20", "150", "178", "150"},
      {"Male", "Adult", "171.5", "178", "171.5"},
      {"Female", "Adult", "171.5", "167", "171.5"},
      {"Male", "Adult", "", "178", ""},
      {"Male", "10", "", "", ""},
      {"Male", "", "140", "", ""},
  };
  for (const auto& c : cases) {
    TCDSInput input = Stage(c.sex);
    input.Height = c.height;
    std::string mean = "old";
    std::string predicted = "old";
    HeightTexts(input, c.skeletal, *SC, mean, predicted);
    EXPECT_EQ(mean, c.mean) << c.sex << " " << c.skeletal << " " << c.height;
    EXPECT_EQ(predicted, c.predicted) << c.sex << " " << c.skeletal << " " << c.height;
  }
}

TEST_F(CDSTest, HeightsUseTheSkeletalAgeAsStored) {
  // 9:11 plus 30 days is 119.99 months, stored as "10": the growth figure is that of 10 years
  // (VT 2500), not of 9.999 years (the mean of 2000 and 2500).
  TCDSInput input = Stage("Male", 30);
  input.ForcedSkeletalAge = "9:11";
  input.Height = "140";
  const TCDSTexts texts = ComputeCDS(input, *SC);
  EXPECT_EQ(texts.SkeletalAge, "10");
  EXPECT_EQ(texts.MeanHeight, "141.5");
  EXPECT_EQ(texts.PredictedHeight, "176.1");
}

TEST_F(CDSTest, UnreadableInputsRaise) {
  TCDSInput input = Stage("Male");
  input.ForcedSkeletalAge = "7:x";
  EXPECT_THROW(SkeletalAgeText(input, *SC), EConvertError);
  input = Stage("Male");
  input.ForcedDentalAge = "seven";
  EXPECT_THROW(DentalAgeText(input, *SC), EConvertError);
  for (const char* teeth : {"2x", "27.5"}) {
    input = Stage("Male");
    input.NoOfTeeth = teeth;
    EXPECT_THROW(DentalAgeText(input, *SC), EConvertError) << teeth;
  }
  input = Stage("Male");
  input.Height = "1,40";
  std::string mean;
  std::string predicted;
  EXPECT_THROW(HeightTexts(input, "10", *SC, mean, predicted), EConvertError);
}

TEST_F(CDSTest, MissingTablesOfAKnownSexBehaveAsTheConstantsSay) {
  TXMLDocument doc;
  doc.LoadFromString(R"(<SimulationConstants><Tables Sex="Male"/></SimulationConstants>)");
  const IXMLSimulationConstants empty = doc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  TCDSInput input = Stage("Male");
  input.RusStages = "DD-DDD-DDD-DD-DDD";
  EXPECT_THROW(SkeletalAgeText(input, *empty), EXMLError);
}

TEST_F(CDSTest, SexWithoutNormTablesLeavesTheTableResultsEmpty) {
  for (const char* sex : {"", "male", "Other"}) {
    TCDSInput input = Stage(sex);
    input.BirthDate = input.Date - 90 * kMonth;
    input.RusStages = "DD-DDD-DDD-DD-DDD";
    input.NoOfTeeth = "24";
    input.Height = "140";
    TCDSTexts texts = ComputeCDS(input, *SC);
    EXPECT_EQ(texts.ChronologicalAge, "7:6") << sex;
    EXPECT_EQ(texts.SkeletalAge, "") << sex;
    EXPECT_EQ(texts.DentalAge, "") << sex;
    EXPECT_EQ(texts.MeanHeight, "") << sex;
    EXPECT_EQ(texts.PredictedHeight, "") << sex;

    // Forced ages need no table; the adult mean height is a sex norm all the same.
    input.ForcedSkeletalAge = "Adult";
    input.ForcedDentalAge = "7:6";
    texts = ComputeCDS(input, *SC);
    EXPECT_EQ(texts.SkeletalAge, "Adult") << sex;
    EXPECT_EQ(texts.DentalAge, "7:6") << sex;
    EXPECT_EQ(texts.MeanHeight, "") << sex;
    EXPECT_EQ(texts.PredictedHeight, "") << sex;
  }
}

// --- The CDS element on a stage -----------------------------------------------------------------

// The registrations a stage makes for the elements the ages are computed from.
class TTestStage : public TXMLNode {
protected:
  void AfterConstruction() override {
    RegisterChildNode<TXMLCDS>("CDS");
    for (const char* name : {"Date", "DateOfRusStages", "DateOfTeeth", "DateOfHeight"})
      RegisterChildNode<TXMLDate>(name);
    RegisterChildNode<TXMLAge>("ForcedSkeletalAge");
    RegisterChildNode<TXMLAge>("ForcedDentalAge");
  }
};

class TTestMaindata : public TXMLNode {
protected:
  void AfterConstruction() override {
    RegisterChildNode<TXMLDate>("BirthDate");
    RegisterChildNode<TXMLCPR>("CPR");
  }
};

class TTestPatient : public TXMLNode {
protected:
  void AfterConstruction() override {
    RegisterChildNode<TTestMaindata>("MainData");
    RegisterChildNode<TTestStage>("Stage");
  }
};

constexpr const char* kPatient = R"(<Patient>
  <MainData><BirthDate>2010-01-01</BirthDate><CPR>010110-4234</CPR></MainData>
  <Stage>
    <Date>2020-06-01</Date>
    <DateOfRusStages>2020-04-01</DateOfRusStages>
    <DateOfTeeth>2020-06-01</DateOfTeeth>
    <DateOfHeight>1999-01-01</DateOfHeight>
    <RusStages>DD-DDD-DDD-DD-DDD</RusStages>
    <NoOfTeeth>24</NoOfTeeth>
    <Height>140</Height>
    <ForcedSkeletalAge/>
    <ForcedDentalAge/>
    <CDS>
      <ChronologicalAge>1</ChronologicalAge>
      <SkeletalAge>1</SkeletalAge>
      <DentalAge>1</DentalAge>
      <MeanHeight>1</MeanHeight>
      <PredictedHeight>1</PredictedHeight>
    </CDS>
  </Stage>
</Patient>)";

class CDSNodeTest : public CDSTest {
protected:
  void SetUp() override {
    CDSTest::SetUp();
    Doc.LoadFromString(kPatient);
    Patient = Doc.GetDocBinding<TTestPatient>("Patient");
    Stage = Patient->FindChild("Stage");
    CDS = Stage->FindChild("CDS")->As<TXMLCDS>();
  }
  IXMLDate BirthDate() { return Patient->FindChild("MainData")->FindChild("BirthDate")->As<TXMLDate>(); }
  std::vector<std::string> Texts() {
    return {CDS->ChildText("ChronologicalAge"), CDS->ChildText("SkeletalAge"), CDS->ChildText("DentalAge"),
            CDS->ChildText("MeanHeight"), CDS->ChildText("PredictedHeight")};
  }

  TXMLDocument Doc;
  std::shared_ptr<TTestPatient> Patient;
  IXMLNode Stage;
  IXMLCDS CDS;
};

TEST_F(CDSNodeTest, UpdateStoresEveryResultOfTheStage) {
  CDS->Update(BirthDate(), "Male", "", SC);
  // Stage 3804 days after birth; the RUS score of 9.9 years plus 61 days; 24 teeth 10 years.
  // The heights come from the skeletal age as stored, 10:1 (the mean of VT 2500 and 3000).
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10:5", "10:1", "10", "143.9", "173.2"}));
  EXPECT_EQ(CDS->ChronologicalAge()->Age(), (10 + 5.0 / 12) * kYear);
}

TEST_F(CDSNodeTest, UpdateWithASexWithoutTablesKeepsOnlyTheChronologicalAge) {
  CDS->Update(BirthDate(), "", "", SC);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10:5", "", "", "", ""}));
}

TEST_F(CDSNodeTest, UpdateTakesTheForcedAgesAndThePersonalNumber) {
  Stage->FindChild("ForcedSkeletalAge")->SetText("Adult");
  Stage->FindChild("ForcedDentalAge")->SetText("12");
  Stage->FindChild("DateOfTeeth")->SetText("");
  const IXMLDate cpr = Patient->FindChild("MainData")->FindChild("CPR")->As<TXMLDate>();
  CDS->Update(cpr, "Female", "", SC);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10:5", "Adult", "", "167", "140"}));
}

// Update against the four computations called one by one, the skeletal age computed again for
// the heights as CalculateMeanAndPredictedHeight does: the same texts for every kind of input.
TEST_F(CDSNodeTest, UpdateWritesWhatTheComputationsOneByOneWrite) {
  struct TCase {
    const char* Name;
    const char* Sex;
    std::vector<std::pair<const char*, const char*>> Inputs;
  };
  const std::vector<TCase> cases = {
      {"as stored", "Male", {}},
      {"female", "Female", {}},
      {"forced ages", "Female", {{"ForcedSkeletalAge", "Adult"}, {"ForcedDentalAge", "12"}}},
      {"no RUS date", "Male", {{"DateOfRusStages", ""}}},
      {"other RUS stages, no height", "Male", {{"RusStages", "AA-AAA-AAA-AA-AAA"}, {"Height", ""}}},
      {"RUS stages of no score", "Male", {{"RusStages", "DD-DDD-DDD-DD-DDJ"}}},
      {"no sex", "", {}},
  };
  const auto child = [this](const char* name) { return Stage->FindChild(name); };
  const auto date = [&](const char* name) { return child(name)->As<TXMLDate>(); };
  const auto age = [&](const char* name) { return child(name)->As<TXMLAge>(); };
  for (const TCase& c : cases) {
    SetUp();
    for (const auto& [name, text] : c.Inputs) child(name)->SetText(text);
    CDS->Update(BirthDate(), c.Sex, "", SC);
    const std::vector<std::string> updated = Texts();
    SetUp();
    for (const auto& [name, text] : c.Inputs) child(name)->SetText(text);
    CDS->CalculateChronologicalAge(BirthDate(), date("Date"));
    CDS->CalculateSkeletalAge(date("Date"), date("DateOfRusStages"), child("RusStages"), age("ForcedSkeletalAge"),
                              c.Sex, "", SC);
    CDS->CalculateDentalAge(date("Date"), date("DateOfTeeth"), child("NoOfTeeth"), age("ForcedDentalAge"), c.Sex, "",
                            SC);
    CDS->CalculateMeanAndPredictedHeight(date("Date"), date("DateOfRusStages"), child("RusStages"),
                                         age("ForcedSkeletalAge"), child("Height"), c.Sex, "", SC);
    EXPECT_EQ(updated, Texts()) << c.Name;
  }
}

TEST_F(CDSNodeTest, MissingInputsReadAsEmpty) {
  for (const char* name : {"Date", "RusStages", "NoOfTeeth", "Height", "ForcedSkeletalAge", "ForcedDentalAge"})
    Stage->RemoveChild(Stage->FindChild(name));
  CDS->RemoveChild(CDS->MeanHeightNode());
  CDS->Update(nullptr, "Male", "", SC);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_TRUE(CDS->MeanHeightNode());
}

TEST_F(CDSNodeTest, CalculationsWithoutConstantsOrStageRaise) {
  EXPECT_THROW(CDS->Update(BirthDate(), "Male", "", nullptr), EXMLError);
  TXMLDocument doc;
  doc.LoadFromString("<CDS/>");
  EXPECT_THROW(doc.GetDocBinding<TXMLCDS>("CDS")->Update(BirthDate(), "Male", "", SC), EXMLError);
}

}  // namespace
