// Checks every angle of the shipped definition sets on the sample patient. An angle turns from
// the direction of its first line to that of its second, so a line whose landmarks are given in
// the wrong order puts the value 180 degrees off: on the sample, every stage and every
// simulation, each angle lies within a few standard deviations of its norm, or, without a norm,
// in the range its table entry gives and explains.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "model/PointData.h"
#include "model/Variable.h"
#include "tests/common/ShippedReferences.h"

namespace {

constexpr double kFewDeviations = 4;

// Angles held to a range instead of their norm on the sample, and why: those without a norm for
// the sample's girl, and any that lies far from its norm for a reason of the case. A line turned
// round lies about 180 degrees away from its range.
struct Range {
  const char* Id;
  double Low, High;
  const char* Why;
};
const Range kRanges[] = {
    {"NSL/MXR", -4, 20, "no norm; the maxillary reference line runs along NL, so NSL/NL's 8 +- 4 x 3"},
    {"NSL/MAR", 12, 52, "no norm; the mandibular reference line runs along ML, so NSL/ML's 32 +- 4 x 5"},
    {"MOLs/MOLi", -45, 45,
     "no norm; the first molars' long axes, both taken downwards, differ by their tip, far less than a right "
     "angle"},
    {"NSL/OPT", 73.5, 129.5, "a norm for adult men only: theirs, 101.5 +- 4 x 7"},
    {"NSL/CVT", 78.5, 134.5, "a norm for adult men only: theirs, 106.5 +- 4 x 7"},
    {"OPT/CVT", -7, 17, "a norm for adult men only: theirs, 5 +- 4 x 3"},
};

std::vector<IXMLDataSet> DataSets(const IXMLPatient& patient) {
  std::vector<IXMLDataSet> result;
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) result.push_back(s);
  for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
    result.push_back(s);
  return result;
}

// On stage 1 mx1, mx2 lie on sp-pm and ma1, ma2 on gn-mlp, each placed on the line and stored in
// whole hundredths of a millimetre.
TEST(SampleAngles, ReferenceLinesRunAsTheLinesTheyLieOnOnStage1) {
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPointData lateral = GetPatient(*doc)->GetStageByNo(1)->Lateral();
  ASSERT_TRUE(lateral);
  IXMLVariables variables = lateral->GetVariables();
  const struct {
    const char* Line;
    const char* On;
    double Within;
  } cases[] = {
      {"NSL/MXR", "NSL/NL", 0.01},
      // ma1 and ma2 stand 0.4 hundredths on either side of gn-mlp, 21.5 mm apart: 0.018 degrees.
      {"NSL/MAR", "NSL/ML", 0.02},
  };
  for (const auto& c : cases) {
    IXMLVariable line = variables->GetVariable(c.Line);
    IXMLVariable on = variables->GetVariable(c.On);
    ASSERT_TRUE(line && on) << c.Line;
    EXPECT_NEAR(line->RealValue(), on->RealValue(), c.Within) << c.Line;
  }
}

TEST(SampleAngles, EveryAngleLiesNearItsNormOnEveryDataSet) {
  TXMLVariableDefsSets sets(kQuarnFolder);
  ASSERT_GT(sets.GetSize(), 0);
  for (int i = 0; i < sets.GetSize(); ++i) {
    SCOPED_TRACE(sets.VariableDefsSetNames()[i]);
    TPatientReferences refs = Shipped().Refs;
    refs.VariableDefinitions = sets.GetVariableDefsSetAt(i);
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, refs);
    const std::vector<IXMLDataSet> dataSets = DataSets(GetPatient(*doc));
    int angles = 0;
    for (IXMLNode defsNode = refs.VariableDefinitions->FirstChild(); defsNode; defsNode = defsNode->NextSibling()) {
      auto defs = defsNode->TryAs<TXMLVariableDefs>();
      if (!defs) continue;
      const std::string analysisName = defs->Attribute("Id");
      for (IXMLVariableDefGroup g = defs->GetFirst(); g; g = defs->GetNext(g))
        for (IXMLVariableDef def = g->GetFirst(); def; def = g->GetNext(def)) {
          if (def->GetCalculation()->GetMethod() != "angle") continue;
          ++angles;
          const std::string id = def->GetIdentifier();
          const Range* range = nullptr;
          for (const Range& r : kRanges)
            if (id == r.Id) range = &r;
          int measured = 0;
          for (const IXMLDataSet& dataSet : dataSets) {
            IXMLPointData analysis = dataSet->GetAnalysis(analysisName);
            IXMLVariable v = analysis ? analysis->GetVariables()->GetVariable(id) : nullptr;
            if (!v || v->VarValue().empty()) continue;
            ++measured;
            const std::string where = dataSet->Identifier() + " " + analysisName + " " + id;
            const double value = v->RealValue();
            if (range) {
              EXPECT_TRUE(value >= range->Low && value <= range->High)
                  << where << " = " << value << ", not within " << range->Low << " to " << range->High << " ("
                  << range->Why << ")";
            } else if (v->Deviation().empty()) {
              ADD_FAILURE() << where << " = " << value << " has no norm here: give it a range and a reason";
            } else {
              EXPECT_LE(std::abs(v->RealDeviation()), kFewDeviations)
                  << where << " = " << value << " against " << v->RealMean() << ", " << v->RealDeviation() << " SD";
            }
          }
          EXPECT_GT(measured, 0) << analysisName << " " << id << " is measured nowhere on the sample";
        }
    }
    EXPECT_GT(angles, 30);
  }
}

}  // namespace
