// Checks the shipped simulation constants: every Id the age computation and the simulation read
// exists for both sexes, each table is ordered the way its look-up needs, the growth types agree
// with the shipped schema and settings, one worked example reads the inputs it was made from, and
// the height prediction of the shipped growth curve stays as it was published.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/CDS.h"
#include "model/MathLib.h"
#include "model/SimulationConstants.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

namespace {

const std::filesystem::path kQuarn = QUARN_RESOURCE_DIR "/System/Quarn";
const char* const kSexes[] = {"Male", "Female"};
const std::set<std::string> kGrowthTypes = {"StrongHorizontal", "Horizontal", "Normal", "Vertical",
                                            "StrongVertical"};
// The growth constants (per VT unit) and the tables keyed by the simulation's growth type.
const char* const kGrowthConstants[] = {"AntCbGrowth",     "MedCbGrowth",     "BaseFlexBaChange",
                                        "FaxeGrowthChange", "FaxeIncliChange", "MandRotChange",
                                        "MaxRotChange",     "NasalFloorRemodelling"};
const char* const kGrowthTypeTables[] = {"FaxeIncliChange", "MandRotChange", "MaxRotChange",
                                         "LoIncPos",        "LoIncMml",      "UpIncMml"};
const char* const kLinearTables[] = {"BoneAgeForMaturity", "AgeForEruptedTeeth", "VT"};

// The adult figures of the mean-height formula: mean = base + span x VT / adult.
struct HeightFormula {
  double base, span, adultVT;
};
HeightFormula Formula(const std::string& sex) {
  return sex == "Male" ? HeightFormula{118, 60, 6380} : HeightFormula{116, 51, 5081};
}

class ReferenceDataConstants : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.LoadFromFile(kQuarn / "SimulationConstants.xml");
    SC = Doc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  }

  IXMLTable Table(const char* id, const char* sex) {
    IXMLTable table = SC->GetTable(id, sex, "");
    if (!table) throw std::runtime_error(std::string("no table ") + id + " for " + sex);
    return table;
  }
  double Bound(const char* id, const char* sex, const char* name) {
    return StrToFloatDot(Table(id, sex)->Attribute(name));
  }
  std::vector<double> Entries(const char* id, const char* sex) {
    std::vector<double> values;
    for (int i = 0, n = Table(id, sex)->Count(); i < n; ++i)
      values.push_back(SC->TableValue(id, sex, "", std::to_string(i)));
    return values;
  }
  double MeanHeight(const char* sex, double age) {
    const HeightFormula f = Formula(sex);
    return f.base + f.span * SC->LinearTableValueAsReal("VT", sex, "", age) / f.adultVT;
  }

  TXMLDocument Doc;
  IXMLSimulationConstants SC;
};

TEST_F(ReferenceDataConstants, EveryIdTheCodeReadsExistsForBothSexes) {
  for (const char* sex : kSexes) {
    SCOPED_TRACE(sex);
    for (const char* id : kGrowthConstants) {
      ASSERT_TRUE(SC->ConstantExists(id, sex, "")) << id;
      EXPECT_TRUE(std::isfinite(SC->Constant(id, sex, ""))) << id;
    }
    for (const char* id : kGrowthTypeTables)
      for (const std::string& type : kGrowthTypes) EXPECT_NO_THROW(SC->TableValue(id, sex, "", type)) << id << type;
    for (int bone = 1; bone <= 13; ++bone)
      for (int stage = 0; stage <= 8; ++stage)
        EXPECT_NO_THROW(SC->TableValue("BoneMaturity", sex, "", std::to_string(bone) + ":" + std::to_string(stage)))
            << bone << ":" << stage;
    for (const char* id : kLinearTables) {
      ASSERT_TRUE(SC->TableExists(id, sex, "")) << id;
      EXPECT_EQ(Table(id, sex)->NodeName(), "LinearTable") << id;
      EXPECT_LT(Bound(id, sex, "Start"), Bound(id, sex, "End")) << id;
      EXPECT_GE(Table(id, sex)->Count(), 2) << id;
    }
  }
}

TEST_F(ReferenceDataConstants, RusScoresRiseByStageAndMatureBonesScore1000) {
  for (const char* sex : kSexes) {
    double mature = 0;
    for (int bone = 1; bone <= 13; ++bone) {
      const std::string row = std::to_string(bone) + ":";
      double previous = SC->TableValue("BoneMaturity", sex, "", row + "0");
      EXPECT_EQ(previous, 0) << sex << " bone " << bone << ": stage A scores nothing";
      for (int stage = 1; stage <= 8; ++stage) {
        const double score = SC->TableValue("BoneMaturity", sex, "", row + std::to_string(stage));
        EXPECT_GE(score, previous) << sex << " bone " << bone << " stage " << char('A' + stage);
        previous = score;
      }
      mature += previous;
    }
    // Stage I of every bone is the "Adult" sum.
    EXPECT_EQ(mature, 1000) << sex;
  }
}

TEST_F(ReferenceDataConstants, BoneAgeTableRisesStrictlyUpToTheAdultScore) {
  for (const char* sex : kSexes) {
    SCOPED_TRACE(sex);
    const std::vector<double> scores = Entries("BoneAgeForMaturity", sex);
    for (std::size_t i = 1; i < scores.size(); ++i) EXPECT_LT(scores[i - 1], scores[i]) << "entry " << i;
    // Every sum below 1000 gets an age below End; 0 gets Start.
    EXPECT_EQ(scores.back(), 1000);
    EXPECT_GT(scores.front(), 0);
    const double start = Bound("BoneAgeForMaturity", sex, "Start");
    const double end = Bound("BoneAgeForMaturity", sex, "End");
    EXPECT_EQ(SC->LinearTableInverseValueAsReal("BoneAgeForMaturity", sex, "", 0), start);
    EXPECT_LT(SC->LinearTableInverseValueAsReal("BoneAgeForMaturity", sex, "", 999.5), end);
    EXPECT_LE(start, 3);
    EXPECT_GE(end, 15);
    EXPECT_LE(end, 19);
  }
}

TEST_F(ReferenceDataConstants, DentalAgeRisesWithTheNumberOfTeeth) {
  for (const char* sex : kSexes) {
    SCOPED_TRACE(sex);
    // One entry per tooth count 1 to 27, so a count reads its own entry. 0 and 28 teeth have no
    // age of their own: the look-up clamps 0 to the first tooth's age, and 28 teeth are Adult.
    EXPECT_EQ(Bound("AgeForEruptedTeeth", sex, "Start"), 1);
    EXPECT_EQ(Bound("AgeForEruptedTeeth", sex, "End"), 27);
    const std::vector<double> ages = Entries("AgeForEruptedTeeth", sex);
    ASSERT_EQ(ages.size(), 27u);
    for (std::size_t i = 1; i < ages.size(); ++i) EXPECT_LT(ages[i - 1], ages[i]) << i + 1 << " teeth";
    EXPECT_EQ(SC->LinearTableValueAsReal("AgeForEruptedTeeth", sex, "", 0), ages.front());
    EXPECT_EQ(SC->LinearTableValueAsReal("AgeForEruptedTeeth", sex, "", 12), ages[11]);
    EXPECT_EQ(SC->LinearTableValueAsReal("AgeForEruptedTeeth", sex, "", 28), ages.back());
  }
}

// Plausible dental ages by count (years): the first permanent tooth around school start, the
// incisors and first molars (12 teeth) before the canines and premolars, all but the second
// molars (24 teeth) at 11 to 13, 27 teeth before 15; girls ahead of boys at every count.
TEST_F(ReferenceDataConstants, DentalAgesLieWhereTheTeethEmerge) {
  struct Case {
    int Teeth;
    double Low, High;
  };
  const Case cases[] = {{1, 4.5, 6.5}, {4, 5.5, 7.5}, {12, 7.5, 10}, {20, 10, 12}, {24, 11, 13}, {27, 12.5, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Teeth) + " teeth");
    const double boy = SC->LinearTableValueAsReal("AgeForEruptedTeeth", "Male", "", c.Teeth);
    const double girl = SC->LinearTableValueAsReal("AgeForEruptedTeeth", "Female", "", c.Teeth);
    for (double age : {boy, girl}) {
      EXPECT_GE(age, c.Low);
      EXPECT_LE(age, c.High);
    }
    EXPECT_LT(girl, boy);
  }
}

TEST_F(ReferenceDataConstants, GrowthCurveReachesTheAdultMeanHeight) {
  for (const char* sex : kSexes) {
    SCOPED_TRACE(sex);
    const HeightFormula f = Formula(sex);
    const std::vector<double> vt = Entries("VT", sex);
    for (std::size_t i = 1; i < vt.size(); ++i) EXPECT_LE(vt[i - 1], vt[i]) << "entry " << i;
    // Every skeletal age the RUS table gives is on the curve, and adult simulations start at 18.9.
    EXPECT_LE(Bound("VT", sex, "Start"), Bound("BoneAgeForMaturity", sex, "Start"));
    EXPECT_GE(Bound("VT", sex, "End"), 18.9);
    EXPECT_EQ(vt.back(), f.adultVT);
    EXPECT_EQ(SC->LinearTableValueAsReal("VT", sex, "", 25), f.adultVT);
    const double adult = f.base + f.span;
    EXPECT_NEAR(MeanHeight(sex, 18.9) / adult, 1.0, 0.001);
    EXPECT_NEAR(MeanHeight(sex, 18) / adult, 1.0, 0.01);
    // Mean height passes the formula's base (VT 0) at school start and is toddler-sized at 2.
    EXPECT_LT(MeanHeight(sex, 5.5), f.base);
    EXPECT_GT(MeanHeight(sex, 7), f.base);
    EXPECT_GT(MeanHeight(sex, 2), 80);
    EXPECT_LT(MeanHeight(sex, 2), 95);
  }
}

// The curve joins two growth references at 5 years. Each 0.1-year rise of VT must stay near
// its neighbours' there and through childhood, where height velocity changes slowly: a rise
// that halves for one step makes the growth of a period across the joint too small.
TEST_F(ReferenceDataConstants, GrowthCurveRisesSmoothlyThroughChildhood) {
  struct Case {
    const char* Sex;
    double From, To;
  };
  const Case cases[] = {{"Male", 2.5, 5.0}, {"Male", 4.5, 5.5}, {"Male", 5.0, 10.0},
                        {"Female", 2.5, 5.0}, {"Female", 4.5, 5.5}, {"Female", 5.0, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Sex) + " " + std::to_string(c.From) + " to " + std::to_string(c.To));
    const double start = Bound("VT", c.Sex, "Start");
    const std::vector<double> vt = Entries("VT", c.Sex);
    const auto entry = [&](double age) { return static_cast<std::size_t>(std::lround((age - start) * 10)); };
    for (std::size_t i = entry(c.From) + 1; i + 1 <= entry(c.To); ++i) {
      const double before = vt[i] - vt[i - 1], rise = vt[i + 1] - vt[i];
      EXPECT_GT(rise, 0) << "at " << start + 0.1 * i;
      EXPECT_NEAR(rise / before, 1.0, 0.1) << "at " << start + 0.1 * i << ": " << before << " then " << rise;
    }
  }
}

// Row Ids of a table keyed by growth type.
std::set<std::string> RowIds(const IXMLTable& table) {
  std::set<std::string> ids;
  for (IXMLNode row = table->FirstChild(); row; row = row->NextSibling()) ids.insert(row->Attribute("Id"));
  return ids;
}

TEST_F(ReferenceDataConstants, GrowthTypeTablesHaveTheSameRowsForBothSexes) {
  for (const char* sex : kSexes)
    for (const char* id : kGrowthTypeTables) EXPECT_EQ(RowIds(Table(id, sex)), kGrowthTypes) << id << " " << sex;
}

// The growth types the user can pick or that new simulations get must all be table rows.
TEST_F(ReferenceDataConstants, GrowthTypesOfTheSchemaAndTheSettingsHaveRows) {
  bool checked = false;
  if (std::filesystem::exists(kQuarn / "Patient.xsd")) {
    TXMLTSchemaDoc schema;
    schema.LoadFromFile(kQuarn / "Patient.xsd");
    TXMLDocument patient;
    patient.LoadFromString(
        "<Patient><Simulations><Simulation><GeneralData><GrowthType/></GeneralData></Simulation>"
        "</Simulations></Patient>");
    IXMLNode growthType = patient.DocumentElement()->FindChild("Simulations")->FindChild("Simulation")
                              ->FindChild("GeneralData")->FindChild("GrowthType");
    IXMLElementDef def = schema.DetermineNodeElementDef(growthType);
    ASSERT_TRUE(def) << "Patient.xsd declares no Simulation/GeneralData/GrowthType";
    const std::vector<std::string>& values = def->DataType()->Enumerations();
    EXPECT_FALSE(values.empty()) << "GrowthType has no pick list, so any text could be entered";
    for (const std::string& value : values) EXPECT_EQ(kGrowthTypes.count(value), 1u) << "schema value " << value;
    if (def->HasDefault()) {
      EXPECT_EQ(kGrowthTypes.count(def->Default()), 1u) << "schema default " << def->Default();
    }
    checked = true;
  }
  const std::filesystem::path settings = QUARN_RESOURCE_DIR "/Quarn.cfg";
  if (std::filesystem::exists(settings)) {
    TXMLDocument cfg;
    cfg.LoadFromFile(settings);
    std::vector<IXMLNode> pending = {cfg.DocumentElement()};
    while (!pending.empty()) {
      IXMLNode node = pending.back();
      pending.pop_back();
      if (node->NodeName() == "GrowthType") {
        EXPECT_EQ(kGrowthTypes.count(node->Text()), 1u) << "Quarn.cfg " << node->Text();
      }
      for (IXMLNode c = node->FirstChild(); c; c = c->NextSibling()) pending.push_back(c);
    }
    checked = true;
  }
  if (!checked) GTEST_SKIP() << "neither Patient.xsd nor Quarn.cfg is shipped yet";
}

// A boy whose RUS stages were rated on the stage date (no elapsed days), 145.0 cm tall:
//   RusStages "FE-FFF-FFF-FF-FFF": radius F 59, ulna E 40, MC I F 26, MC III F 19, MC V F 18,
//   PP I F 26, PP III F 23, PP V F 21, MP III F 22, MP V F 23, DP I F 26, DP III F 18, DP V F 18;
//   sum 339.
//   BoneAgeForMaturity (Start 2, step 0.1): 337 at 11.2 years, 340 at 11.3 years, so the
//   skeletal age is 11.2 + (339 - 337) x 0.1 / 3 = 11.2667 years.
//   VT at 11.2667: position 92.67, the mean of the entries for 11.2 (2916.9) and 11.3 (2978.6),
//   2947.75.
//   MeanHeight = R(600 x 2947.75 / 6380) / 10 + 118 = R(277.22) / 10 + 118 = 145.7 cm.
//   PredictedHeight = 145 + R((6380 - 2947.75) x 600 / 6380 x 145 / 145.7) / 10
//                   = 145 + R(321.23) / 10 = 177.1 cm.
TEST_F(ReferenceDataConstants, WorkedExampleReadsItsInputs) {
  const std::string stages = "FE-FFF-FFF-FF-FFF";
  const int positions[13] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 14, 15, 16};
  const double expected[13] = {59, 40, 26, 19, 18, 26, 23, 21, 22, 23, 26, 18, 18};
  double sum = 0;
  for (int bone = 0; bone < 13; ++bone) {
    const std::string key = std::to_string(bone + 1) + ":" + std::to_string(stages[positions[bone]] - 'A');
    const double score = SC->TableValue("BoneMaturity", "Male", "", key);
    EXPECT_EQ(score, expected[bone]) << key;
    sum += score;
  }
  ASSERT_EQ(sum, 339);
  const double years = SC->LinearTableInverseValueAsReal("BoneAgeForMaturity", "Male", "", sum);
  EXPECT_NEAR(years, 11.2 + 2.0 / 30, 1e-9);
  EXPECT_EQ(SC->TableValue("VT", "Male", "", "92"), 2916.9);
  EXPECT_EQ(SC->TableValue("VT", "Male", "", "93"), 2978.6);
  EXPECT_NEAR(SC->LinearTableValueAsReal("VT", "Male", "", years), 2947.75, 1e-9);
}

// The mean and the predicted adult height the age computation gives from the shipped growth curve
// VT, at whole years of skeletal age through childhood. The growth constants are shares of VT, and
// tuning the simulation to the face must never bend the curve the height prediction reads: these
// figures come from the WHO median heights the curve was made from (System/README.md).
TEST_F(ReferenceDataConstants, TheHeightPredictionStaysAsTheGrowthCurveWasMade) {
  const struct {
    const char *Sex, *Age, *Height, *Mean, *Predicted;
  } cases[] = {
      {"Male", "6", "115", "116.9", "175.1"},     {"Male", "8", "127", "128.3", "176.2"},
      {"Male", "10", "138", "138.9", "176.8"},    {"Male", "12", "149", "150.3", "176.4"},
      {"Male", "14", "163", "164.5", "176.3"},    {"Male", "16", "172", "174.3", "175.6"},
      {"Female", "6", "114", "117.8", "161.6"},   {"Female", "8", "126", "129.5", "162.4"},
      {"Female", "10", "137", "141.9", "161.2"},  {"Female", "12", "150", "154.8", "161.8"},
      {"Female", "14", "159", "163.6", "162.3"},  {"Female", "16", "162", "166.3", "162.6"},
  };
  for (const auto& c : cases) {
    TCDSInput input;
    input.Sex = c.Sex;
    input.Height = c.Height;
    std::string mean, predicted;
    HeightTexts(input, c.Age, *SC, mean, predicted);
    EXPECT_EQ(mean, c.Mean) << c.Sex << " " << c.Age;
    EXPECT_EQ(predicted, c.Predicted) << c.Sex << " " << c.Age;
  }
}

}  // namespace

