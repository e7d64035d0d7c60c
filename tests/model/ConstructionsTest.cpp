// Checks the constructions and motions of a landmark analysis against hand-computed points: the
// point and line constructions, their degenerate cases (parallel, vertical and horizontal lines
// leave a cleared result, never a non-finite text), the clearing rules for missing inputs, the
// tooth outline placements, every motion, the relocation of lists and the teeth on the arch curve.

#include "model/PointData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/MathLib.h"

namespace {

std::string P(const char* id, const char* x, const char* y, const char* z = nullptr) {
  std::string s = std::string("<Point Id=\"") + id + "\"><X>" + x + "</X><Y>" + y + "</Y>";
  if (z) s += std::string("<Z>") + z + "</Z>";
  return s + "</Point>";
}

using Op = std::function<void(TXMLPointData&)>;

class Constructions : public testing::Test {
protected:
  void SetUp() override {
    doc.LoadFromString(
        "<Lateral><Points>" + P("o", "0", "0") + P("e", "100", "0") + P("u", "0", "100") +
        P("d", "100", "100") + P("p", "30", "70") + P("h1", "0", "50") + P("h2", "100", "50") +
        P("empty", "", "") + P("c", "100", "100", "0") + P("p3", "110", "100", "0") +
        P("q3", "110", "120", "0") + P("z1", "0", "0", "1") + "</Points>"
        "<PhotoPoints>" + P("li", "10", "20") + "</PhotoPoints>"
        "<CalculatedPoints/></Lateral>");
    a = doc.GetDocBinding<TXMLPointData>("Lateral");
  }

  void ExpectAt(const char* id, double x, double y, double tolerance = 1e-9) {
    IXMLPoint point = a->GetPoint(id);
    ASSERT_TRUE(point) << id;
    ASSERT_TRUE(point->IsValid2D()) << id;
    EXPECT_NEAR(x, point->GetX(), tolerance) << id;
    EXPECT_NEAR(y, point->GetY(), tolerance) << id;
  }
  // A result that exists but holds no coordinate text at all.
  void ExpectCleared(const char* id) {
    IXMLPoint point = a->GetCalculatedPoint(id);
    ASSERT_TRUE(point) << id;
    EXPECT_FALSE(point->IsValid2D()) << id;
    EXPECT_EQ("", point->ChildText("X")) << id;
    EXPECT_EQ("", point->ChildText("Y")) << id;
  }

  TXMLDocument doc;
  IXMLPointData a;
};

// ---------------------------------------------------------------- point constructions

TEST_F(Constructions, PointConstructions) {
  struct Case {
    const char* what;
    Op op;
    double x, y;
  } cases[] = {
      {"trans across", [](TXMLPointData& t) { t.CalculateTrans("r", "o", "e", 0.1, 0); }, 0, -10},
      {"trans along", [](TXMLPointData& t) { t.CalculateTrans("r", "o", "e", 0, 0.5); }, 50, 0},
      {"trans both", [](TXMLPointData& t) { t.CalculateTrans("r", "o", "u", 0.25, 0.5); }, 25, 50},
      {"trans back", [](TXMLPointData& t) { t.CalculateTrans("r", "e", "o", 0.1, 0); }, 100, 10},
      {"mean", [](TXMLPointData& t) { t.CalculateMean("r", "o", "e"); }, 50, 0},
      {"mean photo", [](TXMLPointData& t) { t.CalculateMean("r", "photo.li", "d"); }, 55, 60},
      {"prop mean", [](TXMLPointData& t) { t.CalculatePropMean("r", "o", "e", 0.48); }, 48, 0},
      {"prop mean quarter", [](TXMLPointData& t) { t.CalculatePropMean("r", "e", "u", 0.25); }, 75, 25},
      {"prop mean beyond", [](TXMLPointData& t) { t.CalculatePropMean("r", "o", "e", -1); }, -100, 0},
      {"rotation", [](TXMLPointData& t) { t.CalculateRotation("r", "o", "e", 90); }, 0, 100},
      {"rotation back", [](TXMLPointData& t) { t.CalculateRotation("r", "u", "o", -90); }, -100, 100},
      {"inverse 1", [](TXMLPointData& t) { t.CalculateInverseProjection1("r", "o", "e", 10); }, 0, 10},
      {"inverse 2", [](TXMLPointData& t) { t.CalculateInverseProjection2("r", "o", "e", 10); }, 0, -10},
      {"inverse 1 negative", [](TXMLPointData& t) { t.CalculateInverseProjection1("r", "o", "e", -10); }, 0, -10},
      {"inverse 2 reversed", [](TXMLPointData& t) { t.CalculateInverseProjection2("r", "e", "o", 10); }, 100, 10},
      {"inverse 1 slanted", [](TXMLPointData& t) { t.CalculateInverseProjection1("r", "o", "d", std::sqrt(2.0) * 10); }, -10, 10},
      {"inverse coinciding", [](TXMLPointData& t) { t.CalculateInverseProjection1("r", "e", "e", 10); }, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.op(*a);
    ExpectAt("r", c.x, c.y);
  }
  EXPECT_EQ(a->CalculatedPoints(), a->GetPoint("r")->ParentNode());
  EXPECT_EQ(1, a->CalculatedPoints()->ChildCount());  // one result element, rewritten
}

TEST_F(Constructions, ChainedConstructionsWorkOnUnroundedValues) {
  a->CalculatedPoints()->AddPoint("one")->SetXY(1, 0);
  a->CalculateMean("m1", "o", "one");
  EXPECT_EQ("0", a->GetPoint("m1")->ChildText("X"));  // 0.5 written halves to even
  a->CalculateMean("m2", "m1", "one");
  ExpectAt("m2", 0.75, 0);
  EXPECT_EQ("1", a->GetPoint("m2")->ChildText("X"));
}

// ---------------------------------------------------------------- line constructions

TEST_F(Constructions, LineConstructions) {
  struct Case {
    const char* what;
    Op op;
    double x, y;
  } cases[] = {
      {"intersection", [](TXMLPointData& t) { t.CalculateIntersection("r", "o", "d", "u", "e"); }, 50, 50},
      {"intersection of parallels", [](TXMLPointData& t) { t.CalculateIntersection("r", "o", "e", "h1", "h2"); }, 50, 0},
      {"intersection with a vertical", [](TXMLPointData& t) { t.CalculateIntersection("r", "h1", "h2", "o", "u"); }, 0, 50},
      {"projection", [](TXMLPointData& t) { t.CalculateProjection("r", "e", "o", "d"); }, 50, 50},
      {"projection on a horizontal", [](TXMLPointData& t) { t.CalculateProjection("r", "p", "o", "e"); }, 30, 0},
      {"projection on a vertical", [](TXMLPointData& t) { t.CalculateProjection("r", "p", "o", "u"); }, 0, 70},
      {"vertical projection", [](TXMLPointData& t) { t.CalculateVertProjection("r", "p", "o", "d"); }, 30, 30},
      {"horizontal projection", [](TXMLPointData& t) { t.CalculateHoriProjection("r", "p", "o", "d"); }, 70, 70},
      {"horizontal projection on a vertical", [](TXMLPointData& t) { t.CalculateHoriProjection("r", "p", "e", "d"); }, 100, 70},
      {"parallel projection", [](TXMLPointData& t) { t.CalculateParProjection("r", "u", "o", "e", "o", "d"); }, -100, 0},
      {"parallel projection vertical", [](TXMLPointData& t) { t.CalculateParProjection("r", "p", "o", "d", "o", "u"); }, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.op(*a);
    ExpectAt("r", c.x, c.y, 1e-6);  // vertical lines go through the slope 1e11
  }
}

TEST_F(Constructions, DegenerateGeometryLeavesTheResultCleared) {
  struct Case {
    const char* what;
    Op op;
  } cases[] = {
      // The point of line L at the mean x lies 5e12 away: beyond what a coordinate holds.
      {"parallel verticals", [](TXMLPointData& t) { t.CalculateIntersection("r", "o", "u", "e", "d"); }},
      {"horizontal line, x = 1e11", [](TXMLPointData& t) { t.CalculateHoriProjection("r", "p", "o", "e"); }},
      {"vertical line, off it", [](TXMLPointData& t) { t.CalculateVertProjection("r", "p", "o", "u"); }},
      {"parallel L and K: infinity", [](TXMLPointData& t) { t.CalculateParProjection("r", "u", "o", "e", "h1", "h2"); }},
      {"parallel L and K: NaN", [](TXMLPointData& t) { t.CalculateParProjection("r", "e", "o", "e", "h1", "h2"); }},
      {"huge fraction", [](TXMLPointData& t) { t.CalculateTrans("r", "o", "e", 1e300, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a->CalculateMean("r", "o", "e");  // valid before
    c.op(*a);
    ExpectCleared("r");
  }
}

TEST_F(Constructions, AnInvalidInputClearsTheResultAndCreatesNone) {
  // Each construction once with every input valid, then with one input missing or empty.
  struct Case {
    const char* what;
    std::function<void(TXMLPointData&, const char* res, const char* bad)> op;
  } cases[] = {
      {"trans", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateTrans(r, "o", b, 0.1, 0.2); }},
      {"mean", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateMean(r, b, "e"); }},
      {"prop mean", [](TXMLPointData& t, const char* r, const char* b) { t.CalculatePropMean(r, "o", b, 0.3); }},
      {"rotation", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateRotation(r, b, "e", 30); }},
      {"intersection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateIntersection(r, "o", "d", "u", b); }},
      {"projection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateProjection(r, b, "o", "d"); }},
      {"vertical projection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateVertProjection(r, "p", "o", b); }},
      {"horizontal projection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateHoriProjection(r, "p", b, "d"); }},
      {"parallel projection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateParProjection(r, "u", "o", "e", b, "d"); }},
      {"tooth coordinate", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateToothCoord(r, "x", "o", b, "S", nullptr); }},
      {"tooth intersection", [](TXMLPointData& t, const char* r, const char* b) { t.CalculateToothIntersection(r, "o", "u", b, "h2", "S", nullptr, {0, 1}); }},
  };
  for (const Case& c : cases) {
    for (const char* bad : {"missing", "empty", "photo.missing", "li"}) {
      SCOPED_TRACE(std::string(c.what) + " with " + bad);
      a->CalculateMean("r", "o", "e");
      c.op(*a, "r", bad);
      ExpectCleared("r");
      c.op(*a, "never", bad);
      EXPECT_FALSE(a->Exists("never"));
    }
  }
}

TEST_F(Constructions, InverseProjectionsChangeNothingWithoutTheirReferencePoints) {
  a->CalculateMean("r", "o", "e");
  for (const char* bad : {"missing", "empty"}) {
    a->CalculateInverseProjection1("r", bad, "e", 10);
    a->CalculateInverseProjection2("r", "o", bad, 10);
    a->CalculateInverseProjection1("never", "o", bad, 10);
  }
  ExpectAt("r", 50, 0);
  EXPECT_FALSE(a->Exists("never"));
}

TEST_F(Constructions, PhotoResultsGoFirstAndTheOthersAreStillFound) {
  a->CalculateMean("before", "o", "e");
  a->CalculateMean("photo.m", "photo.li", "o");
  a->CalculateMean("after", "o", "u");
  EXPECT_EQ("photo", a->CalculatedPoints()->FirstChild()->Attribute("Id"));
  ExpectAt("photo.m", 5, 10);
  ExpectAt("before", 50, 0);
  ExpectAt("after", 0, 50);
  EXPECT_FALSE(a->PhotoPoints()->Exists("m"));
}

// ---------------------------------------------------------------- tooth outlines

// Structure "S": R0 = (0, 100); the outline points map (x, y) -> (-2x, 2y) on the axis
// (0, 0) -> (0, 200), whose length is twice |R0|.
constexpr const char* kStructures =
    "<PredefinedStructures>"
    "<Structure Id=\"S\"><ReferencePoint><X>0</X><Y>100</Y></ReferencePoint>"
    "<Point Id=\"x\"><X>-10</X><Y>0</Y></Point>"       // 0 -> (20, 0)
    "<Point><X>-10</X><Y>100</Y></Point>"              // 1 -> (20, 200)
    "<Point Id=\"tip\"><X>10</X><Y>100</Y></Point>"    // 2 -> (-20, 200)
    "<Point><X>10</X><Y>0</Y></Point>"                 // 3 -> (-20, 0)
    "<Point><X>-10</X><Y>200</Y></Point>"              // 4 -> (20, 400)
    "<Point Id=\"m\"><X>10</X><Y>50</Y></Point>"       // 5
    "</Structure>"
    "<Structure Id=\"AtOrigin\"><ReferencePoint><X>0</X><Y>0</Y></ReferencePoint>"
    "<Point Id=\"x\"><X>1</X><Y>1</Y></Point></Structure>"
    "<Structure Id=\"NoReference\"><Point Id=\"x\"><X>1</X><Y>1</Y></Point></Structure>"
    "</PredefinedStructures>";

class ToothConstructions : public Constructions {
protected:
  void SetUp() override {
    Constructions::SetUp();
    pssDoc.LoadFromString(kStructures);
    pss = GetPredefinedStructures(pssDoc);
    for (auto [id, x, y] : {std::tuple{"a0", 0, 0}, {"a1", 0, 200}, {"b0", 100, 100}, {"b1", 300, 100},
                            {"k1", -100, 50}, {"k2", 100, 50}, {"k3", -100, 300}, {"k4", 100, 300}})
      a->CalculatedPoints()->AddPoint(id)->SetXY(x, y);
  }
  TXMLDocument pssDoc;
  IXMLPredefinedStructures pss;
};

TEST_F(ToothConstructions, OutlinePointOnTheToothAxis) {
  struct Case {
    const char* coord;
    const char* p1;
    const char* p2;
    double x, y;
  } cases[] = {
      {"m", "a0", "a1", -20, 100},  // straight axis: mirrored in x, scaled by 2
      {"x", "a0", "a1", 20, 0},
      // Axis along +x: the mirrored R0 direction (+y) turns by -90 degrees onto it.
      {"m", "b0", "b1", 200, 120},
      {"tip", "b0", "b1", 300, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coord) + " on " + c.p1 + "-" + c.p2);
    a->CalculateToothCoord("r", c.coord, c.p1, c.p2, "S", pss);
    ExpectAt("r", c.x, c.y, 1e-9);
  }
}

TEST_F(ToothConstructions, OutlinePointWithoutItsDataIsCleared) {
  struct Case {
    const char* what;
    const char* coord;
    const char* style;
    bool withStructures;
  } cases[] = {
      {"no structures", "m", "S", false},   {"unknown style", "m", "Nope", true},
      {"unknown point", "nope", "S", true}, {"reference at the origin", "x", "AtOrigin", true},
      {"no reference point", "x", "NoReference", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a->CalculateMean("r", "o", "e");
    a->CalculateToothCoord("r", c.coord, "a0", "a1", c.style, c.withStructures ? pss : nullptr);
    ExpectCleared("r");
  }
}

TEST_F(ToothConstructions, LineCrossingTheToothOutline) {
  struct Case {
    const char* what;
    const char* k1;
    const char* k2;
    const char* style;
    std::vector<int> indices;
    double x, y;
  } cases[] = {
      {"first pair crossed", "k1", "k2", "S", {0, 1, 2, 3}, 20, 50},
      {"parallel pair skipped", "k1", "k2", "S", {1, 2, 3}, -20, 50},
      {"no pair crossed: the axis", "k1", "k2", "S", {1, 2}, 0, 50},
      {"one index: the axis", "k1", "k2", "S", {0}, 0, 50},
      {"outline shorter than listed", "k1", "k2", "S", {1, 2, 99, 3}, 0, 50},
      {"beyond the axis: outline not searched", "k3", "k4", "S", {0, 4}, 0, 300},
      {"unknown style: the axis", "k1", "k2", "Nope", {0, 1}, 0, 50},
      {"reference at the origin: the axis", "k1", "k2", "AtOrigin", {0, 1}, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a->CalculateToothIntersection("r", "a0", "a1", c.k1, c.k2, c.style, pss, c.indices);
    ExpectAt("r", c.x, c.y, 1e-6);
  }
  a->CalculateToothIntersection("r", "a0", "a1", "k1", "k2", "S", nullptr, {0, 1});
  ExpectAt("r", 0, 50, 1e-6);
}

// ---------------------------------------------------------------- motions

struct Expected3D {
  const char* id;
  double x, y, z;
};

TEST_F(Constructions, Motions) {
  struct Case {
    const char* what;
    Op op;
    std::vector<Expected3D> expected;
  } cases[] = {
      {"rotate", [](TXMLPointData& t) { t.Rotate({"p3"}, "c", 90); }, {{"p3", 100, 110, 0}}},
      {"rotate about a photo point", [](TXMLPointData& t) { t.Rotate({"o"}, "photo.li", 180); }, {{"o", 20, 40, 0}}},
      {"rotate horizontally", [](TXMLPointData& t) { t.RotateHoriz({"p3"}, "c", 90); }, {{"p3", 100, 100, 10}}},
      {"rotate vertically", [](TXMLPointData& t) { t.RotateVert({"q3"}, "c", 90); }, {{"q3", 110, 100, 20}}},
      {"rotate about the z axis", [](TXMLPointData& t) { t.Rotate3D({"p3"}, "o", "z1", 90); }, {{"p3", -100, 110, 0}}},
      {"rotate about the x axis", [](TXMLPointData& t) { t.Rotate3D({"q3"}, "o", "e", 90); }, {{"q3", 110, 0, 120}}},
      {"translate", [](TXMLPointData& t) { t.Translate({"p3", "photo.li"}, 5, -7); }, {{"p3", 115, 93, 0}, {"photo.li", 15, 13, 0}}},
      {"shift", [](TXMLPointData& t) { t.Shift({"p3"}, 1.5); }, {{"p3", 110, 100, 150}}},
      {"shift vertically", [](TXMLPointData& t) { t.ShiftVert({"p3"}, -2); }, {{"p3", 110, -100, 0}}},
      {"grow away", [](TXMLPointData& t) { t.Grow({"e", "u"}, "o", 50); }, {{"e", 150, 0, 0}, {"u", 50, 100, 0}}},
      {"grow towards", [](TXMLPointData& t) { t.Grow({"e", "u"}, "o", -50); }, {{"e", 50, 0, 0}, {"u", -50, 100, 0}}},
      {"grow along a slant", [](TXMLPointData& t) { t.Grow({"d"}, "o", std::sqrt(2.0) * 10); }, {{"d", 110, 110, 0}}},
      {"grow twice listed", [](TXMLPointData& t) { t.Grow({"e", "e"}, "o", 10); }, {{"e", 120, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.op(*a);
    for (const Expected3D& e : c.expected) {
      ExpectAt(e.id, e.x, e.y, 1e-9);
      EXPECT_NEAR(e.z, a->GetPoint(e.id)->GetZ(), 1e-9) << e.id;
    }
  }
}

TEST_F(Constructions, MotionsMoveTheListedPointsInPlace) {
  a->Translate({"o"}, 1, 2);
  EXPECT_EQ("1", a->Points()->GetPoint("o")->ChildText("X"));
  EXPECT_EQ(nullptr, a->GetCalculatedPoint("o"));
  a->Shift({"o"}, 1);  // a missing Z is created
  EXPECT_EQ("100", a->Points()->GetPoint("o")->ChildText("Z"));
  a->Rotate({"o"}, "o", 90);  // the centre itself stays
  ExpectAt("o", 1, 2);
}

TEST_F(Constructions, MotionsSkipInvalidPointsAndNeedValidReferences) {
  struct Case {
    const char* what;
    Op op;
  } cases[] = {
      {"rotate without centre", [](TXMLPointData& t) { t.Rotate({"e"}, "missing", 90); }},
      {"rotate horizontally without centre", [](TXMLPointData& t) { t.RotateHoriz({"e"}, "empty", 90); }},
      {"rotate vertically without centre", [](TXMLPointData& t) { t.RotateVert({"e"}, "missing", 90); }},
      {"rotate without axis", [](TXMLPointData& t) { t.Rotate3D({"e"}, "o", "missing", 90); }},
      {"grow without reference", [](TXMLPointData& t) { t.Grow({"e"}, "empty", 10); }},
      {"grow with an invalid first point", [](TXMLPointData& t) { t.Grow({"empty", "e"}, "o", 10); }},
      {"grow from the point itself", [](TXMLPointData& t) { t.Grow({"e"}, "e", 10); }},
      {"grow nothing", [](TXMLPointData& t) { t.Grow({}, "o", 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.op(*a);
    ExpectAt("e", 100, 0);
    EXPECT_FALSE(a->GetPoint("e")->HasChild("Z"));
  }
  a->Rotate3D({"e"}, "o", "o", 90);  // a zero axis moves nothing
  ExpectAt("e", 100, 0);
  // Invalid and missing listed points are passed over, the others move.
  for (const Op& op : std::vector<Op>{
           [](TXMLPointData& t) { t.Translate({"empty", "missing", "e"}, 1, 0); },
           [](TXMLPointData& t) { t.Rotate({"empty", "missing", "e"}, "o", 0); },
           [](TXMLPointData& t) { t.Shift({"empty", "missing"}, 1); },
           [](TXMLPointData& t) { t.ShiftVert({"empty", "missing"}, 1); },
           [](TXMLPointData& t) { t.Rotate3D({"empty", "missing"}, "o", "z1", 30); },
           [](TXMLPointData& t) { t.Grow({"e", "empty", "missing"}, "o", 1); },
       })
    op(*a);
  ExpectAt("e", 102, 0);
  EXPECT_EQ("", a->GetPoint("empty")->ChildText("X"));
  EXPECT_FALSE(a->GetPoint("empty")->HasChild("Z"));
  EXPECT_FALSE(a->Exists("missing"));
}

TEST_F(Constructions, AMotionBeyondTheCoordinateRangeLeavesThePointCleared) {
  a->Translate({"e"}, 1e300, 0);
  EXPECT_FALSE(a->IsValid2D("e"));
  EXPECT_EQ("", a->GetPoint("e")->ChildText("X"));
  EXPECT_EQ("", a->GetPoint("e")->ChildText("Y"));
  a->Shift({"u"}, 1e300);
  EXPECT_FALSE(a->IsValid2D("u"));
}

// ---------------------------------------------------------------- relocation

TEST_F(Constructions, RelocationCarriesOneLineOntoAnother) {
  // From o->e onto (1000, 1000)->(1000, 1100): a quarter turn, then a shift.
  a->CalculatedPoints()->AddPoint("t1")->SetXY(1000, 1000);
  a->CalculatedPoints()->AddPoint("t2")->SetXY(1000, 1100);
  a->AssignRelok({"r1", "r2", "r3"}, {"p", "e", "empty"}, "t1", "t2", "o", "e");
  ExpectAt("r1", 930, 1030, 1e-9);
  ExpectAt("r2", 1000, 1100, 1e-9);
  EXPECT_FALSE(a->Exists("r3"));
  a->AssignRelokPrefix("lj_", {"p", "photo.li"}, "t1", "t2", "o", "e");
  ExpectAt("lj_p", 930, 1030, 1e-9);
  ExpectAt("lj_photo.li", 980, 1010, 1e-9);
  EXPECT_EQ(a->Points()->GetPoint("p"), a->GetPoint("p"));  // the sources stay

  // A source that became invalid clears its destination.
  a->AssignRelok({"r1"}, {"empty"}, "t1", "t2", "o", "e");
  ExpectCleared("r1");
}

TEST_F(Constructions, RelocationFailures) {
  a->AssignRelok({"r1", "r2"}, {"p", "e"}, "u", "d", "o", "e");
  a->AssignRelok({"r1", "r2"}, {"p"}, "missing", "d", "o", "e");  // unequal lists: untouched
  ExpectAt("r1", 30, 170);
  ExpectAt("r2", 100, 100);
  for (const char* bad : {"To1", "To2", "From1", "From2"}) {
    SCOPED_TRACE(bad);
    a->AssignRelok({"r1", "r2"}, {"p", "e"}, "u", "d", "o", "e");
    const std::string b = bad;
    a->AssignRelok({"r1", "r2", "never"}, {"p", "e", "o"}, b == "To1" ? "missing" : "u",
                   b == "To2" ? "empty" : "d", b == "From1" ? "missing" : "o",
                   b == "From2" ? "empty" : "e");
    ExpectCleared("r1");
    ExpectCleared("r2");
    EXPECT_FALSE(a->Exists("never"));
  }
  a->AssignRelokPrefix("uj_", {"p"}, "missing", "d", "o", "e");
  EXPECT_FALSE(a->Exists("uj_p"));
}

// ---------------------------------------------------------------- teeth on the arch

TEST_F(Constructions, ToothOnTheArchCurve) {
  // y = -C(e^(-Bx) + e^(Bx) - 2) - OffsetY with C = 1000, B = 0.001, OffsetY = -50; width 100.
  const double C = 1000, B = 0.001, offset = -50;
  double x = 0, y = 50;
  a->PlaceToothOnArchCross(x, y, 1, C, B, offset, "t1", "t2", "o", "e");
  ExpectAt("t1", 0, 50);
  ExpectAt("t2", x, y);
  EXPECT_GT(x, 0);
  EXPECT_NEAR(-C * (std::exp(-B * x) + std::exp(B * x) - 2) - offset, y, 1e-9);  // on the curve
  EXPECT_NEAR(100, std::hypot(x, y - 50), 1e-3);

  // Coinciding reference points: a tooth of no width.
  double x2 = 20, y2 = 30;
  a->PlaceToothOnArchCross(x2, y2, -1, C, B, offset, "s1", "s2", "e", "e");
  ExpectAt("s1", 20, 30);
  ExpectAt("s2", 20, 30);

  double x3 = 7, y3 = 8;
  a->PlaceToothOnArchCross(x3, y3, 1, C, B, offset, "n1", "n2", "o", "missing");
  EXPECT_EQ(7, x3);
  EXPECT_EQ(8, y3);
  EXPECT_FALSE(a->Exists("n1"));
  EXPECT_FALSE(a->Exists("n2"));
}

class ShadowTooth : public testing::Test {
protected:
  void SetUp() override {
    // The lateral tooth o->t seen along the horizontal o->e is 300 long.
    lateralDoc.LoadFromString("<Lateral><Points>" + P("o", "0", "0") + P("t", "300", "400") +
                              P("e", "1000", "0") + "</Points><CalculatedPoints/></Lateral>");
    lateral = lateralDoc.GetDocBinding<TXMLPointData>("Lateral");
    archDoc.LoadFromString("<LowerArch><Points>" + P("LIM", "0", "100") + P("LCM", "1500", "1100") +
                           P("LMM", "2500", "3100") + P("RCM", "0", "1100") + P("l6m", "0", "0") +
                           P("l6d", "600", "800") + "</Points><CalculatedPoints/></LowerArch>");
    arch = archDoc.GetDocBinding<TXMLPointData>("LowerArch");
  }
  void Place(double s, const char* ap2, const IXMLPointData& lat, const char* lp2 = "t") {
    arch->PlaceShadowToothOnArch(s, lat, "o", lp2, "o", "e", "LIM", ap2, "LMM", "l6m", "l6d", "r1", "r2");
  }
  TXMLDocument lateralDoc, archDoc;
  IXMLPointData lateral, arch;
};

TEST_F(ShadowTooth, PlacesTheToothOnTheCurveThroughTheArchPoints) {
  for (double s : {1.0, -1.0}) {
    SCOPED_TRACE(s);
    Place(s, "LCM", lateral);
    IXMLPoint r1 = arch->GetCalculatedPoint("r1"), r2 = arch->GetCalculatedPoint("r2");
    ASSERT_TRUE(r1 && r2);
    ASSERT_TRUE(r1->IsValid2D() && r2->IsValid2D());
    // The curve hangs from LIM (height 100), so (1500, 1000) and (2500, 3000) below LIM lie on
    // it; the tooth starts its length 300 below LIM, on the curve.
    double c, b;
    FitCatenary(1500, 1000, 2500, 3000, c, b);
    EXPECT_EQ(100 - 300, r1->GetY());
    EXPECT_GT(s * r1->GetX(), 0);
    EXPECT_NEAR(100 - CatenaryValue(c, b, r1->GetX()), r1->GetY(), 1e-6);
    // r2 follows on the same curve, one tooth width (1000) away.
    EXPECT_NEAR(100 - CatenaryValue(c, b, r2->GetX()), r2->GetY(), 1e-6);
    EXPECT_NEAR(1000, std::hypot(r2->GetX() - r1->GetX(), r2->GetY() - r1->GetY()), 1e-3);
  }
}

TEST_F(ShadowTooth, NothingWithoutItsPoints) {
  Place(1, "LCM", nullptr);
  Place(1, "LCM", lateral, "missing");
  Place(1, "missing", lateral);
  EXPECT_FALSE(arch->Exists("r1"));
  EXPECT_FALSE(arch->Exists("r2"));
}

TEST_F(ShadowTooth, AnArchPointOnTheMidlineLeavesBothResultsCleared) {
  // An arch point at x = 0 gives no curve (a non-finite B): no coordinate text may come of it.
  Place(1, "LCM", lateral);
  arch->PlaceShadowToothOnArch(1, lateral, "o", "t", "o", "e", "LIM", "LCM", "RCM", "l6m", "l6d", "r1", "r2");
  for (const char* id : {"r1", "r2"}) {
    IXMLPoint point = arch->GetCalculatedPoint(id);
    ASSERT_TRUE(point) << id;
    EXPECT_FALSE(point->IsValid2D()) << id;
    EXPECT_EQ("", point->ChildText("X")) << id;
    EXPECT_EQ("", point->ChildText("Y")) << id;
  }
}

}  // namespace
