// Checks the shipped measurement definitions: Ids read by the sheets, methods, landmarks, order, norms.

#include "model/VariableDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/Environment.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/VariableEvaluator.h"

namespace {

const std::filesystem::path kResources = QUARN_RESOURCE_DIR;
constexpr const char* kSetId = "Scandinavian";
// The order in which the recomputation evaluates the analyses of every data set.
const std::vector<std::string> kAnalyses = {"Lateral", "Frontal", "UpperArch", "LowerArch", "Articulator"};

// Measurements that the printed summaries, the change columns, the arch sheets and the patient
// search look up by Id.
const std::map<std::string, std::vector<std::string>> kRequiredIds = {
    {"Lateral",
     {"tu-ad1", "n-s-ar", "ML/RLar", "n-s-ba", "ML/MBLar", "NSL/OPT", "MandRotYear", "ns-sn-pgs",
      "s-n-ss", "pr-n-ss", "nst-sn-ls", "s-n-pg", "ILs/NL", "ls-NCL", "ss-n-pg", "ILi/ML", "li-NCL",
      "ss-n-sm", "CL/ML", "Taper", "MML/OLf", "NSL/OLf", "Overjet", "MMBL/OLf", "iii-MML", "Overbite",
      "NL/ML", "ILs/ILi", "iii-OLf", "NSL/NL", "OLs/NL", "isi-sts", "NSL/ML", "OLi/ML", "Diff ss-n-pg",
      "Diff NL/ML", "Diff NSL/MXR", "Diff NSL/MAR", "Diff NSL/ML", "NSL/MXR", "NSL/MAR"}},
    {"Frontal", {"spf-SAL", "gnf-SAL", "spf-gnf/SAL", "msifm-SAL", "msifm-MMLf", "miifm-SAL", "miifm-MMLf"}},
    {"UpperArch",
     {"r1", "r2", "r3", "r4", "r5", "r6", "l1", "l2", "l3", "l4", "l5", "l6", "Depth 1-4", "SpaceR",
      "SpaceL", "Pred SpaceR", "Pred SpaceL", "Width r4-l4", "Width r6-l6"}},
    {"LowerArch",
     {"r1", "r2", "r3", "r4", "r5", "r6", "l1", "l2", "l3", "l4", "l5", "l6", "Depth 1-4", "SpaceR",
      "SpaceL", "Pred SpaceR", "Pred SpaceL", "Width l4-r4", "Width l6-r6", "LoAntDepthDiscr",
      "LoAntWidthDiscr", "LoPostWidthDiscr", "BoltonAnt", "LowerAntDiscr", "BoltonTotal",
      "LowerTotalDiscr"}},
};

// Operands each evaluator method reads. Constants belong to "linear" only, one more than its
// variables (the first is the intercept).
struct MethodRule {
  int Points;
  int MinVariables;
  int MaxVariables;
};
const std::map<std::string, MethodRule> kMethods = {
    {"angle", {4, 0, 0}},      {"length", {2, 0, 0}},     {"proplength", {4, 0, 0}},
    {"signedlength", {3, 0, 0}}, {"archlength", {3, 0, 0}}, {"refcoordx", {3, 0, 0}},
    {"refcoordy", {3, 0, 0}},  {"refcoordz", {1, 0, 0}},  {"diff", {0, 2, 2}},
    {"sum", {0, 2, 2}},        {"div", {0, 2, 2}},        {"linear", {0, 1, 4}},
};

std::vector<std::string> Words(const std::string& text, const std::string& prefix = "") {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(prefix + word);
  return words;
}

// The landmarks of each analysis that its sequences digitise or its constructions build, photo
// landmarks with their "photo." prefix. The simulation's osteotomy and "la"/"lj_"/"uj_" copies are
// left out: no measurement reads them.
std::map<std::string, std::set<std::string>> LandmarkTable() {
  std::map<std::string, std::set<std::string>> table;
  auto add = [&table](const std::string& analysis, const std::vector<std::string>& ids) {
    table[analysis].insert(ids.begin(), ids.end());
  };
  // Lateral X-ray, digitised.
  add("Lateral", Words("sa cbr1 re1 re2 re3 mlp scim scia scip tcsa tcia tcip tcsp fcsa fcia fcip fcsp"
                       " n spg ar iii aii isi asi mim rim msm rsm csb asb miml riml msml rsml cib aib pop"
                       " popl ss pg pm pml sp mx1 mx2 mx1l mx2l ma1 ma2 ma1l ma2l sm li lnt ct ls sts sti"
                       " sss sms pgs ns prn go gol pgn gn iod s iop br l ba sf st sd rli rlil rls rlsl hy"
                       " cd cdl ara aral cds cdsl cdp cdpl arl ag agl mla mlal mlpl sym iiil aiil pal"
                       " isil asil na ft sgs gs dn unt nst sn lst lit llt pns gns sme scap sctg idr idrl"
                       " sdr sdrl sta voa"));
  // Lateral photo, digitised and constructed.
  add("Lateral", Words("re1 re2 re3 li lnt ct ls sts sti col sss sms pgs ns prn ft sgs gs dn unt nst sn"
                       " pls lst lit pli llt sl pns gns sme cbr1 sa lie lip lse lsp stf stsp stip sto colp"
                       " tsp smsp stoq mn",
                       "photo."));
  // Lateral, constructed.
  add("Lateral", Words("tp1 tp2 cbr1_r cbr2_r pfh1 pfh2 vgl1 vgl2 csc6 ctc1 ctc2 ctc3 ctc4 ctc5 ctc6 ctc7"
                       " cfc1 cfc2 cfc3 cfc4 cfc5 cfc6 cfc7 acr arp id cri syc pr crs pspr pscrs iic cim"
                       " oim csm osm dsb ciml oiml csml osml dib mop mopl ispi iip isp isip prp isf iib iie"
                       " mip mipl msp mspl cp opp opa opc opcl nlp mxrp mxcr mxp map uip spp ssp idp smp"
                       " spgp lie lip lse lsp stf stsp stip sto tsp smsp stoq mn taiii tacim taisi tacsm"
                       " iodp fopr fopp popr popp oopr oopp sfp nl0 nl1 nl2 nl3 nl nl1l nl2l nl3l fxs fxi"
                       " fps fpi fms tgo hyp"));
  // The airway point that "tu-ad1" needs beyond the landmarks the constructions read.
  add("Lateral", {"ad1"});

  add("Frontal", Words("ref1 ref2 re1 re2 re3 lo lol msif asif msifl asifl miif aiif miifl aiifl spf gnf"
                       " agf agfl lom m ml isif isifl iiif iiifl msifm miifm msifmp miifmp msifmpc miifmpc"
                       " spfp gnfp gnfpr"));
  add("Frontal", Words("re1 re2 re3 ref1 ref2", "photo."));

  std::vector<std::string> teeth;
  for (const char* side : {"l", "r"})
    for (int n = 1; n <= 6; ++n)
      for (const char* end : {"m", "d"}) teeth.push_back(side + std::to_string(n) + end);
  for (const char* arch : {"UpperArch", "LowerArch"}) {
    add(arch, Words("ref1 ref2 re1 re2 re3 LIM LCM RCM LMM RMM rep lal6m lal6d lar6m lar6d"));
    add(arch, teeth);
  }
  add("UpperArch", Words("LPF RPF L6F R6F l6l r6l L6CM R6CM L6CD R6CD L3C R3C M6F M6L M6CM M6CD MPF"));
  add("LowerArch", Words("LPC RPC L3C L6C R3C R6C"));

  // Articulator: the digitised three-dimensional points, the lateral points the stage update
  // places into the groups, the constructed "c" copy of each, and the frame.
  const std::map<std::string, std::string> groups = {
      {"LowerMain", "iii idr idrl cim aii pg rim mim"},
      {"LowerMain2",
       "iii idr idrl cim aii mla mlal gn pgn pg spg sm sym ma1 ma2 ma1l ma2l id cri syc rim mim"},
      {"UpperMain", "isi sdr sdrl csm asi ss sp pm rsm msm"},
      {"UpperMain2", "isi sdr sdrl csm asi pm pml pal ss sp mx1 mx2 mx1l mx2l pr crs rsm msm"},
      {"UpperSplit", "csc csp cscl cspl"},
      {"UpperSplit2", "csc csp cscl cspl"},
  };
  for (const auto& [group, names] : groups)
    for (const std::string& name : Words(names))
      add("Articulator", {group + "." + name, group + ".c" + name});
  for (int i = 0; i <= 10; ++i) add("Articulator", {"Frame.p" + std::to_string(i)});
  return table;
}

bool IsAnalysis(const std::string& name) {
  return std::find(kAnalyses.begin(), kAnalyses.end(), name) != kAnalyses.end();
}

std::optional<double> Real(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

struct Operands {
  std::vector<std::string> Points, Variables, Constants;
};

Operands OperandsOf(const TXMLCalculation& calc) {
  Operands result;
  for (int i = 0; i < calc.GetPointCount(); ++i) result.Points.push_back(calc.GetPoint(i));
  for (int i = 0; i < calc.GetVariableCount(); ++i) result.Variables.push_back(calc.GetVariable(i));
  for (int i = 0; i < calc.GetConstantCount(); ++i) result.Constants.push_back(calc.GetConstant(i));
  return result;
}

// The text before the first "." and the rest; no prefix when there is no ".".
std::pair<std::string, std::string> SplitPrefix(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos) return {"", text};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

class ReferenceDataDefinitionsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Sets = new TXMLVariableDefsSets(kResources / "System" / "Quarn");
    Set = Sets->GetVariableDefsSet(kSetId);
  }
  static void TearDownTestSuite() {
    Set = nullptr;
    delete Sets;
    Sets = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Set) << "no definition set \"" << kSetId << "\" was loaded"; }

  // Every definition of an analysis in evaluation order.
  static std::vector<IXMLVariableDef> Definitions(const std::string& analysis) {
    std::vector<IXMLVariableDef> result;
    IXMLVariableDefs defs = Set->GetVariableDefs(analysis);
    if (!defs) return result;
    for (IXMLVariableDefGroup group = defs->GetFirst(); group; group = defs->GetNext(group))
      for (IXMLVariableDef def = group->GetFirst(); def; def = group->GetNext(def)) result.push_back(def);
    return result;
  }

  static TXMLVariableDefsSets* Sets;
  static IXMLVariableDefsSet Set;
};

TXMLVariableDefsSets* ReferenceDataDefinitionsTest::Sets = nullptr;
IXMLVariableDefsSet ReferenceDataDefinitionsTest::Set;

TEST_F(ReferenceDataDefinitionsTest, EveryAnalysisHasGroupsAndUniqueUsableIds) {
  // The Id becomes part of the menu command's name, so it keeps to letters and digits.
  for (char c : std::string(kSetId)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << kSetId;
  for (const std::string& analysis : kAnalyses) {
    IXMLVariableDefs defs = Set->GetVariableDefs(analysis);
    ASSERT_TRUE(defs) << analysis;
    for (IXMLVariableDefGroup group = defs->GetFirst(); group; group = defs->GetNext(group)) {
      EXPECT_FALSE(group->Attribute("Id").empty()) << analysis;
      EXPECT_TRUE(group->GetFirst()) << analysis << " group " << group->Attribute("Id") << " is empty";
    }
    std::set<std::string> seen;
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const std::string id = def->GetIdentifier();
      EXPECT_FALSE(id.empty()) << analysis;
      EXPECT_TRUE(seen.insert(id).second) << analysis << ": \"" << id << "\" is defined twice";
      // An Id with a "." would read as a prefix when another definition names it.
      EXPECT_EQ(id.find('.'), std::string::npos) << analysis << ": " << id;
      EXPECT_FALSE(def->GetName().empty()) << analysis << ": " << id;
      EXPECT_TRUE(def->HasChild("Unit")) << analysis << ": " << id;
      EXPECT_TRUE(def->GetCalculation()) << analysis << ": " << id;
    }
  }
}

TEST_F(ReferenceDataDefinitionsTest, EveryMeasurementReadByIdIsDefined) {
  for (const auto& [analysis, ids] : kRequiredIds) {
    IXMLVariableDefs defs = Set->GetVariableDefs(analysis);
    ASSERT_TRUE(defs) << analysis;
    for (const std::string& id : ids) EXPECT_TRUE(defs->GetVariableDef(id)) << analysis << ": " << id;
  }
}

TEST_F(ReferenceDataDefinitionsTest, CalculationsUseKnownMethodsWithTheirOperands) {
  for (const std::string& analysis : kAnalyses)
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const std::string where = analysis + ": " + def->GetIdentifier();
      IXMLCalculation calc = def->GetCalculation();
      ASSERT_TRUE(calc) << where;
      auto rule = kMethods.find(calc->GetMethod());
      ASSERT_NE(rule, kMethods.end()) << where << ": method \"" << calc->GetMethod() << "\"";
      const Operands ops = OperandsOf(*calc);
      EXPECT_EQ(static_cast<int>(ops.Points.size()), rule->second.Points) << where;
      EXPECT_GE(static_cast<int>(ops.Variables.size()), rule->second.MinVariables) << where;
      EXPECT_LE(static_cast<int>(ops.Variables.size()), rule->second.MaxVariables) << where;
      const std::size_t constants = calc->GetMethod() == "linear" ? ops.Variables.size() + 1 : 0;
      EXPECT_EQ(ops.Constants.size(), constants) << where;
      for (const std::string& constant : ops.Constants)
        EXPECT_TRUE(Real(constant)) << where << ": " << constant;
    }
}

TEST_F(ReferenceDataDefinitionsTest, PointOperandsAreLandmarksOfTheirAnalysis) {
  const auto table = LandmarkTable();
  for (const std::string& analysis : kAnalyses)
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const Operands ops = OperandsOf(*def->GetCalculation());
      for (const std::string& text : ops.Points) {
        const auto [prefix, id] = SplitPrefix(text);
        // "photo." stays part of the Id; "base." and "ref." name the same analysis of another
        // stage; an analysis name a sister analysis; any other prefix a nested set of this one.
        std::string owner = analysis, landmark = text;
        if (prefix == "base" || prefix == "ref") {
          landmark = id;
        } else if (IsAnalysis(prefix)) {
          owner = prefix;
          landmark = id;
        }
        EXPECT_TRUE(table.at(owner).count(landmark))
            << analysis << ": " << def->GetIdentifier() << " reads \"" << text
            << "\", no landmark of " << owner;
      }
    }
}

TEST_F(ReferenceDataDefinitionsTest, VariableOperandsAndPartnersAreEvaluatedEarlier) {
  // All variables are deleted before a full evaluation, so an operand or a partner is found only
  // when its own definition came first: earlier in the analysis, or in an analysis evaluated before.
  std::map<std::string, std::set<std::string>> done;
  for (const std::string& analysis : kAnalyses) {
    std::set<std::string>& earlier = done[analysis];
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const std::string where = analysis + ": " + def->GetIdentifier();
      for (const std::string& text : OperandsOf(*def->GetCalculation()).Variables) {
        const auto [prefix, id] = SplitPrefix(text);
        if (prefix.empty() || prefix == "ref" || prefix == "base") {
          // The first stage is its own reference stage.
          EXPECT_TRUE(earlier.count(id)) << where << " reads \"" << text << "\" before it is defined";
        } else if (IsAnalysis(prefix)) {
          EXPECT_TRUE(done.count(prefix) && prefix != analysis && done.at(prefix).count(id))
              << where << " reads \"" << text << "\", not evaluated before " << analysis;
        } else {
          ADD_FAILURE() << where << " reads \"" << text << "\" with an unknown prefix";
        }
      }
      const std::string partner = def->Reference();
      if (!partner.empty()) {
        EXPECT_TRUE(partner[0] == '+' || partner[0] == '-') << where << ": " << partner;
        EXPECT_TRUE(earlier.count(partner.substr(1))) << where << ": partner " << partner;
      }
      earlier.insert(def->GetIdentifier());
    }
  }
}

TEST_F(ReferenceDataDefinitionsTest, NormsAreCompleteForBothSexes) {
  const std::vector<std::string> elements = {"MeanMaleAdult", "MeanMale7_16", "StdMale",
                                             "MeanFemaleAdult", "MeanFemale7_16", "StdFemale"};
  const double none = TXMLVariableDef::NoNorm;
  int normed = 0;
  for (const std::string& analysis : kAnalyses)
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const std::string where = analysis + ": " + def->GetIdentifier();
      int present = 0;
      for (const std::string& element : elements) present += def->HasChild(element);
      if (present == 0) continue;
      ++normed;
      ASSERT_EQ(present, 6) << where << " has only part of the norms";
      std::map<std::string, double> adult, sds;
      for (const char* sex : {"Male", "Female"}) {
        const auto sd = Real(def->ChildText(std::string("Std") + sex));
        ASSERT_TRUE(sd) << where;
        EXPECT_GT(*sd, 0) << where;
        sds[sex] = *sd;
        // Ten reals separated by single blanks, as the age interpolation splits them.
        const std::string text = def->ChildText(std::string("Mean") + sex + "7_16");
        std::vector<std::string> parts;
        for (std::size_t start = 0;;) {
          const std::size_t blank = text.find(' ', start);
          parts.push_back(text.substr(start, blank - start));
          if (blank == std::string::npos) break;
          start = blank + 1;
        }
        ASSERT_EQ(parts.size(), 10u) << where << " " << sex << ": \"" << text << "\"";
        std::vector<double> means;
        for (const std::string& part : parts) {
          const auto value = Real(part);
          ASSERT_TRUE(value) << where << " " << sex << ": \"" << part << "\"";
          means.push_back(*value);
        }
        // 9999 marks a group without a norm: all ten child means or none, and a deviation of
        // 9999 only for a sex that has no norm at any age.
        const int unnormed = static_cast<int>(std::count(means.begin(), means.end(), none));
        EXPECT_TRUE(unnormed == 0 || unnormed == 10) << where << " " << sex << ": \"" << text << "\"";
        adult[sex] = def->Mean(sex, 30, true);
        EXPECT_EQ(*sd == none, adult[sex] == none && unnormed == 10) << where << " " << sex;
        means.push_back(adult[sex]);
        for (int age = 7; age <= 16; ++age)
          EXPECT_DOUBLE_EQ(def->Mean(sex, age, false), means[age - 7]) << where;
        // A slip of a digit shows as a jump: no year, nor the step from 16 to adult, changes
        // the mean by more than one deviation.
        for (std::size_t i = 1; i < means.size(); ++i) {
          if (means[i] != none && means[i - 1] != none) {
            EXPECT_LE(std::abs(means[i] - means[i - 1]), *sd + 1e-9) << where << " " << sex << " at " << i + 6;
          }
        }
        if (adult[sex] != none && *sd != none) {
          EXPECT_NEAR(def->Deviation(sex, adult[sex], adult[sex] + *sd), 1.0, 1e-9) << where;
        }
      }
      if (adult["Male"] != none && adult["Female"] != none) {
        EXPECT_LE(std::abs(adult["Male"] - adult["Female"]), 3 * sds["Male"]) << where;
      }
    }
  EXPECT_GT(normed, 100);
}

// Where a measurement is the difference of two measurements that have norms, its norm is the
// difference of theirs at every age, or a patient would be normal in both parts and abnormal in
// the whole. The table names the differences that must be among them.
TEST_F(ReferenceDataDefinitionsTest, NormOfADifferenceIsTheDifferenceOfItsPartsNorms) {
  const std::set<std::string> expected = {"Lateral: Overbite", "Frontal: msifm-miifm", "LowerArch: LoAntWidthDiscr",
                                          "LowerArch: LoPostWidthDiscr"};
  const double none = TXMLVariableDef::NoNorm;
  std::set<std::string> checked;
  for (const std::string& analysis : kAnalyses)
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const IXMLCalculation calc = def->GetCalculation();
      if (calc->GetMethod() != "diff") continue;
      std::vector<IXMLVariableDef> parts;
      for (const std::string& text : OperandsOf(*calc).Variables) {
        const auto [prefix, id] = SplitPrefix(text);
        if (!prefix.empty() && !IsAnalysis(prefix)) break;  // a change against another stage
        IXMLVariableDefs defs = Set->GetVariableDefs(prefix.empty() ? analysis : prefix);
        if (IXMLVariableDef part = defs ? defs->GetVariableDef(id) : nullptr) parts.push_back(part);
      }
      if (parts.size() != 2) continue;
      const std::string where = analysis + ": " + def->GetIdentifier();
      for (const char* sex : {"Male", "Female"})
        for (int age = 7; age <= 17; ++age) {
          const bool isAdult = age == 17;
          const double whole = def->Mean(sex, age, isAdult);
          const double first = parts[0]->Mean(sex, age, isAdult), second = parts[1]->Mean(sex, age, isAdult);
          if (whole == none || first == none || second == none) continue;
          checked.insert(where);
          EXPECT_NEAR(whole, second - first, 0.011) << where << " " << sex << (isAdult ? " adult" : " at ") << age;
        }
    }
  for (const std::string& where : expected) EXPECT_TRUE(checked.count(where)) << where << " was not compared";
}

// Measurements read by another analysis or another film measure the same thing and keep its norm.
TEST_F(ReferenceDataDefinitionsTest, TheSameMeasureHasTheSameNormEverywhere) {
  struct Case {
    const char* Analysis;
    const char* Id;
    const char* SameAsAnalysis;
    const char* SameAsId;
  };
  const Case cases[] = {
      {"Articulator", "Art Overjet", "Lateral", "Overjet"},   {"Articulator", "Art Overbite", "Lateral", "Overbite"},
      {"Articulator", "Art2 Overjet", "Lateral", "Overjet"},  {"Articulator", "Art2 Overbite", "Lateral", "Overbite"},
      {"Lateral", "photo ns-sn-pgs", "Lateral", "ns-sn-pgs"}, {"Lateral", "photo nst-sn-ls", "Lateral", "nst-sn-ls"},
  };
  for (const Case& c : cases) {
    const IXMLVariableDef def = Set->GetVariableDefs(c.Analysis)->GetVariableDef(c.Id);
    const IXMLVariableDef same = Set->GetVariableDefs(c.SameAsAnalysis)->GetVariableDef(c.SameAsId);
    ASSERT_TRUE(def && same) << c.Id << " / " << c.SameAsId;
    for (const char* sex : {"Male", "Female"}) {
      for (int age = 7; age <= 16; ++age) EXPECT_EQ(def->Mean(sex, age, false), same->Mean(sex, age, false)) << c.Id;
      EXPECT_EQ(def->Mean(sex, 30, true), same->Mean(sex, 30, true)) << c.Id;
      EXPECT_EQ(def->ChildText(std::string("Std") + sex), same->ChildText(std::string("Std") + sex)) << c.Id;
    }
  }
}

// The head-posture norms come from a study of adult men (Danish students of 22 to 30 years):
// women and children have no norm of that source, so the definitions give them none.
TEST_F(ReferenceDataDefinitionsTest, HeadPostureNormsAreForAdultMenOnly) {
  struct Case {
    const char* Sex;
    double Age;
    bool IsAdult, HasNorm;
  };
  const Case cases[] = {{"Male", 30, true, true},    {"Male", 17, false, true},  {"Male", 16, false, false},
                        {"Male", 10, false, false},  {"Female", 30, true, false}, {"Female", 12, false, false}};
  for (const char* id : {"NSL/OPT", "NSL/CVT", "OPT/CVT"}) {
    const IXMLVariableDef def = Set->GetVariableDefs("Lateral")->GetVariableDef(id);
    ASSERT_TRUE(def) << id;
    for (const Case& c : cases) {
      const double mean = def->Mean(c.Sex, c.Age, c.IsAdult);
      EXPECT_EQ(mean != TXMLVariableDef::NoNorm, c.HasNorm) << id << " " << c.Sex << " " << c.Age;
      if (c.HasNorm) {
        EXPECT_NE(def->Deviation(c.Sex, mean, mean + 1), TXMLVariableDef::NoNorm) << id;
      }
    }
    EXPECT_EQ(def->Deviation("Female", 100, 110), TXMLVariableDef::NoNorm) << id;
  }
}

// The airway distance is read by the Id the printed summary names; its "tu" is the maxillary
// tuberosity, which pm marks, so it measures from pm.
TEST_F(ReferenceDataDefinitionsTest, AirwayDistanceMeasuresFromTheTuberosity) {
  const IXMLVariableDef def = Set->GetVariableDefs("Lateral")->GetVariableDef("tu-ad1");
  ASSERT_TRUE(def);
  const Operands ops = OperandsOf(*def->GetCalculation());
  EXPECT_EQ(ops.Points, (std::vector<std::string>{"pm", "ad1"}));
  EXPECT_NE(def->GetDescription().find("tuberosity"), std::string::npos) << def->GetDescription();
}

// A mean adult face in millimetres, in each analysis' own frame (lateral: sella at the origin,
// nasion on the negative x axis, y up; frontal: ref2 at the origin, ref1 on the negative x axis;
// arches: ref1 at the origin, ref2 on the negative y axis), with the constructed points the
// constructions would give. Articulator points carry a depth.
struct FacePoint {
  const char* Id;
  double X, Y, Z = 0;
};
const std::map<std::string, std::vector<FacePoint>> kMeanFace = {
    {"Lateral",
     {
      {"ad1", 4.17, -40.94}, {"aii", -51.04, -91.15}, {"ar", 20.15, -30.44}, {"asi", -59.90, -54.61},
      {"ba", 30.85, -36.12}, {"cim", -34.38, -68.53}, {"csm", -36.26, -69.29},
      {"fcip", 35.62, -104.74}, {"gn", -47.13, -119.33}, {"id", -60.61, -83.20},
      {"iie", -61.24, -73.51}, {"iii", -62.93, -73.84}, {"iip", -62.58, -75.30},
      {"isf", -60.74, -76.09}, {"isi", -65.27, -76.97}, {"isp", -65.50, -76.00},
      {"li", -85.50, -86.00}, {"lie", -86.84, -86.47}, {"ls", -88.50, -70.00},
      {"lse", -92.21, -71.31}, {"ma1", -20.00, -95.00}, {"ma2", -55.00, -108.00},
      {"mim", -35.24, -69.25}, {"mlp", 14.90, -82.79}, {"mop", -34.38, -68.53},
      {"msm", -36.45, -68.51}, {"mx1", -20.00, -30.00}, {"mx2", -60.00, -33.00}, {"n", -72.50, 0.00},
      {"nlp", -63.95, -51.07}, {"ns", -79.00, 1.00}, {"nst", -96.00, -51.50}, {"pg", -53.85, -111.45},
      {"pgs", -77.50, -114.00}, {"photo.li", -86.50, -85.50}, {"photo.lie", -87.84, -85.97},
      {"photo.ls", -89.50, -69.50}, {"photo.lse", -93.21, -70.81}, {"photo.ns", -80.00, 1.50},
      {"photo.nst", -97.00, -51.00}, {"photo.pgs", -78.50, -113.50}, {"photo.sn", -87.00, -55.50},
      {"pm", -19.44, -45.21}, {"pop", -44.11, -70.86}, {"pr", -66.37, -65.50},
      {"rim", -36.98, -89.17}, {"rli", 18.58, -66.40}, {"rsm", -38.01, -50.58}, {"s", 0.00, 0.00},
      {"scip", 25.98, -81.40}, {"sctg", 20.00, -52.00}, {"sm", -55.37, -92.43},
      {"sn", -86.00, -56.00}, {"sp", -71.00, -52.00}, {"ss", -64.57, -56.45}, {"sts", -83.00, -74.80},
      {"tgo", 17.94, -81.00},
     }},
    {"Frontal",
     {
      {"agf", -91.00, -100.00}, {"agfl", -4.00, -100.80}, {"gnf", -47.60, -122.00},
      {"isif", -52.40, -78.20}, {"isifl", -44.00, -78.40}, {"lo", -96.00, -8.00},
      {"lol", 0.00, -8.50}, {"lom", -48.00, -8.25}, {"m", -48.00, -110.00}, {"miifm", -48.00, -80.00},
      {"ml", -48.00, 110.00}, {"msifm", -48.20, -78.00}, {"ref1", -48.00, 0.00}, {"ref2", 0.00, 0.00},
      {"spf", -48.30, -52.00},
     }},
    {"UpperArch",
     {
      {"L3C", 16.24, -7.61}, {"L6F", 23.50, -31.00}, {"LCM", 20.60, -10.18}, {"LIM", 0.00, 0.00},
      {"LMM", 29.48, -20.86}, {"LPF", 18.00, -17.50}, {"LowerArch.l1d", 5.33, -0.85},
      {"LowerArch.l1m", 0.00, 0.00}, {"LowerArch.l2d", 10.65, -3.40}, {"LowerArch.l2m", 5.33, -0.85},
      {"LowerArch.r1d", -5.33, -0.85}, {"LowerArch.r1m", 0.00, 0.00},
      {"LowerArch.r2d", -10.65, -3.40}, {"LowerArch.r2m", -5.33, -0.85}, {"R3C", -16.24, -7.61},
      {"R6F", -23.50, -31.00}, {"RCM", -20.60, -10.18}, {"RMM", -29.48, -20.86},
      {"RPF", -18.00, -17.50}, {"l1d", 8.62, -1.78}, {"l1m", 0.00, 0.00}, {"l2d", 14.48, -5.03},
      {"l2m", 8.62, -1.78}, {"l3d", 20.60, -10.18}, {"l3m", 14.48, -5.03}, {"l4d", 25.37, -15.44},
      {"l4m", 20.60, -10.18}, {"l5d", 29.48, -20.86}, {"l5m", 25.37, -15.44}, {"l6d", 35.32, -29.94},
      {"l6m", 29.48, -20.86}, {"r1d", -8.62, -1.78}, {"r1m", 0.00, 0.00}, {"r2d", -14.48, -5.03},
      {"r2m", -8.62, -1.78}, {"r3d", -20.60, -10.18}, {"r3m", -14.48, -5.03}, {"r4d", -25.37, -15.44},
      {"r4m", -20.60, -10.18}, {"r5d", -29.48, -20.86}, {"r5m", -25.37, -15.44},
      {"r6d", -35.32, -29.94}, {"r6m", -29.48, -20.86}, {"ref1", 0.00, 0.00}, {"rep", 0.00, -17.50},
     }},
    {"LowerArch",
     {
      {"L3C", 12.58, -5.60}, {"L6C", 23.50, -30.00}, {"LCM", 16.11, -7.79}, {"LIM", 0.00, 0.00},
      {"LMM", 25.15, -18.97}, {"LPC", 18.00, -12.90}, {"R3C", -12.58, -5.60}, {"R6C", -23.50, -30.00},
      {"RCM", -16.11, -7.79}, {"RMM", -25.15, -18.97}, {"RPC", -18.00, -12.90}, {"l1d", 5.33, -0.85},
      {"l1m", 0.00, 0.00}, {"l2d", 10.65, -3.40}, {"l2m", 5.33, -0.85}, {"l3d", 16.11, -7.79},
      {"l3m", 10.65, -3.40}, {"l4d", 20.86, -13.06}, {"l4m", 16.11, -7.79}, {"l5d", 25.15, -18.97},
      {"l5m", 20.86, -13.06}, {"l6d", 30.87, -28.60}, {"l6m", 25.15, -18.97}, {"r1d", -5.33, -0.85},
      {"r1m", 0.00, 0.00}, {"r2d", -10.65, -3.40}, {"r2m", -5.33, -0.85}, {"r3d", -16.11, -7.79},
      {"r3m", -10.65, -3.40}, {"r4d", -20.86, -13.06}, {"r4m", -16.11, -7.79},
      {"r5d", -25.15, -18.97}, {"r5m", -20.86, -13.06}, {"r6d", -30.87, -28.60},
      {"r6m", -25.15, -18.97}, {"ref1", 0.00, 0.00}, {"rep", 0.00, -12.90},
     }},
    {"Articulator",
     {
      {"Frame.p0", 0.00, 0.00, 0.00}, {"Frame.p3", 123.00, 0.00, 0.00},
      {"LowerMain.ciii", 1.00, 42.50, 0.10}, {"LowerMain2.ciii", 1.00, 42.50, 0.10},
      {"UpperMain.cisi", -2.00, 40.00, 0.30}, {"UpperMain2.cisi", -2.00, 40.00, 0.30},
     }}
};

// One stage holding the face: every analysis with its points in "Points" (nested groups under
// their prefix, depths as Z), the photo landmarks in "PhotoPoints".
IXMLStage MeanFaceStage(TXMLDocument& doc) {
  std::string xml = "<Stage><No>1</No><Type>MA</Type><CDS/>";
  for (const std::string& analysis : kAnalyses)
    xml += "<" + analysis + "><Points/><PhotoPoints/><CalculatedPoints/><Variables/></" + analysis + ">";
  doc.LoadFromString(xml + "</Stage>");
  IXMLStage stage = doc.GetDocBinding<TXMLStage>("Stage");
  for (const auto& [analysis, face] : kMeanFace) {
    IXMLPointData pd = stage->GetAnalysis(analysis);
    for (const FacePoint& f : face) {
      const auto [prefix, id] = SplitPrefix(f.Id);
      IXMLPoint point = prefix == "photo" ? pd->PhotoPoints()->AddPoint(id)
                        : analysis == "Articulator" ? pd->Points()->Add3DPoint(f.Id)
                                                    : pd->Points()->AddPoint(f.Id);
      point->SetXY(f.X * 100, f.Y * 100);
      if (analysis == "Articulator") point->SetZ(f.Z * 100);
    }
  }
  return stage;
}

TEST_F(ReferenceDataDefinitionsTest, MeanFaceGivesValuesNearTheNorms) {
  // Wrong operand order or sign shows here: an angle measured from the wrong side, a distance
  // with the wrong sign or a ratio turned over falls far outside the adult norm. The stage is
  // its own reference, so "ref." operands read the face itself.
  TXMLDocument doc;
  const IXMLStage stage = MeanFaceStage(doc);
  const TVariableEvaluator evaluator({stage}, "Male", false);
  for (const std::string& analysis : kAnalyses) {
    const IXMLPointData pd = stage->GetAnalysis(analysis);
    for (const IXMLVariableDef& def : Definitions(analysis)) {
      const std::string id = def->GetIdentifier();
      evaluator.UpdatePointDataVariable(pd, def);
      const IXMLVariable variable = pd->GetVariables()->GetVariable(id);
      ASSERT_TRUE(variable && !variable->VarValue().empty())
          << analysis << ": " << id << " cannot be computed on the mean face";
      const double value = variable->RealValue();
      const double mean = def->Mean("Male", 30, true);
      if (mean == TXMLVariableDef::NoNorm) continue;
      const double deviation = def->Deviation("Male", mean, value);
      EXPECT_LE(std::abs(deviation), 3) << analysis << ": " << id << " = " << value << ", norm " << mean;
    }
  }
}

TEST_F(ReferenceDataDefinitionsTest, DefaultSettingsNameALoadedSet) {
  const auto settings = kResources / "Quarn.cfg";
  if (!std::filesystem::exists(settings)) GTEST_SKIP() << "no default settings shipped yet";
  TXMLDocument doc;
  doc.LoadFromFile(settings);
  const std::string name = GetEnvironment(doc)->GetPropertyText("Variable.CephalometricAnalysis");
  EXPECT_TRUE(Sets->GetVariableDefsSet(name)) << "Variable.CephalometricAnalysis names \"" << name << "\"";
}

}  // namespace

// The lateral norms the data folder's README gives the source code E (estimated here) are the
// definitions marked as estimated norms, so the grid and the sheets mark what the README says.
TEST_F(ReferenceDataDefinitionsTest, EstimatedLateralNormsAreMarkedAsTheReadmeCodesThem) {
  std::ifstream in(kResources / "System" / "README.md");
  ASSERT_TRUE(in);
  std::set<std::string> coded;
  bool lateral = false;
  int rows = 0;
  const std::regex codeE(R"((^|[ ,;(])E($|[ ,;)]))");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("### ", 0) == 0) {
      lateral = line == "### Lateral";
      continue;
    }
    if (!lateral || line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    for (std::size_t at = 1, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2)
      cells.push_back(line.substr(at + 1, bar - at - 1));
    if (cells.size() != 4 || cells[0] == "Id" || cells[0].rfind("---", 0) == 0 || cells[0].empty()) continue;
    ++rows;
    if (std::regex_search(cells[3], codeE)) coded.insert(cells[0]);
  }
  ASSERT_GT(rows, 50) << "the README's lateral table was not found";
  std::set<std::string> marked;
  for (const IXMLVariableDef& def : Definitions("Lateral"))
    if (!def->EstimatedNorm().empty()) marked.insert(def->GetIdentifier());
  EXPECT_EQ(marked, coded);
  EXPECT_TRUE(coded.count("s-ar") && coded.count("ML/RLar") && coded.count("photo nst-sn-ls"));
}
