// Checks the tracing geometry on the primitive list with hand-computed values: curve control
// points, tangent attributes and the chord limit, hatches and control arms, the arch catenary,
// teeth placed and mirrored with their fill contour, point symbols, surgical cuts and their fills,
// breaks in lines, missing landmarks, the condition words, and structures that cannot be read.

#include "display/drawing/TracingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/PrinterTracing.h"
#include "display/render/BitmapTracing.h"
#include "display/render/GLTracing.h"
#include "model/MathLib.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"

namespace {

using Conditions = std::vector<std::string>;
using Landmarks = std::map<std::string, TPoint2>;

std::string PointXml(const std::string& id, TPoint2 p) {
  return "<Point Id=\"" + id + "\"><X>" + std::to_string(std::lround(p.X)) + "</X><Y>" +
         std::to_string(std::lround(p.Y)) + "</Y></Point>";
}

// An outline "T20" of 20 points whose 12th repeats the first, one "T150" of 150 points closing at
// its end, "Bad" without a reference point; reference point (0, 1000) in every one.
std::string OutlinesXml() {
  std::string t20 = "<Structure Id=\"T20\"><ReferencePoint><X>0</X><Y>1000</Y></ReferencePoint>";
  for (int i = 0; i < 20; ++i) {
    const int k = i % 11;  // 0..10, then 0 again at i = 11
    t20 += "<Point><X>" + std::to_string(100 + 10 * k) + "</X><Y>" + std::to_string(20 * k) + "</Y></Point>";
  }
  t20 += "</Structure>";
  std::string t150 = "<Structure Id=\"T150\"><ReferencePoint><X>0</X><Y>1000</Y></ReferencePoint>";
  for (int i = 0; i < 150; ++i) {
    const double a = 2 * 3.14159265358979 * (i % 149) / 149;
    t150 += "<Point><X>" + std::to_string(std::lround(200 * std::cos(a))) + "</X><Y>" +
            std::to_string(std::lround(500 + 200 * std::sin(a))) + "</Y></Point>";
  }
  t150 += "</Structure>";
  return "<PredefinedStructures>" + t20 + t150 +
         "<Structure Id=\"Square\"><ReferencePoint><X>0</X><Y>1000</Y></ReferencePoint>"
         "<Point><X>100</X><Y>0</Y></Point><Point><X>100</X><Y>500</Y></Point></Structure>"
         "<Structure Id=\"Bad\"><Point><X>1</X><Y>1</Y></Point></Structure></PredefinedStructures>";
}

class TracingGeometry : public ::testing::Test {
protected:
  TXMLDocument analysisDoc, drawingDoc, outlinesDoc;
  IXMLPointData analysis;
  IXMLDrawing drawing;

  void SetUp() override {
    outlinesDoc.LoadFromString(OutlinesXml());
  }

  void Load(const Landmarks& landmarks, const std::string& structures) {
    std::string points;
    for (const auto& [id, p] : landmarks) points += PointXml(id, p);
    analysisDoc.LoadFromString("<Lateral><Points>" + points + "</Points><CalculatedPoints/></Lateral>");
    analysis = analysisDoc.GetDocBinding<TXMLPointData>("Lateral");
    drawingDoc.LoadFromString("<Drawing Id=\"Lateral\">" + structures + "</Drawing>");
    drawing = drawingDoc.GetDocBinding<TXMLDrawing>("Drawing");
    drawing->SetPredefinedStructures(outlinesDoc.GetDocBinding<TXMLPredefinedStructures>("PredefinedStructures"));
  }

  TTracing Outlines(const Conditions& c = {"Curves"}, const TPassRules& rules = kGLPassRules) {
    TTracing t;
    BuildTracingOutlines(drawing, analysis, c, rules, t);
    return t;
  }
  TTracing Fills(const Conditions& c = {"Fill"}, const TPassRules& rules = kGLPassRules) {
    TTracing t;
    BuildTracingFills(drawing, analysis, c, rules, t);
    return t;
  }
};

std::vector<const TPrimitive*> Of(const TTracing& t, EPrimitiveRole role) {
  std::vector<const TPrimitive*> out;
  for (const TPrimitive& p : t.Primitives)
    if (p.Role == role) out.push_back(&p);
  return out;
}

void ExpectPoint(TPoint2 actual, TPoint2 expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
}

const Landmarks kThree = {{"a", {0, 0}}, {"b", {300, 0}}, {"c", {600, 300}}};
const std::string kCurve3 = "<Curve Id=\"C\"><Point>a</Point><Point>b</Point><Point>c</Point></Curve>";

// ---------------------------------------------------------------- curves

TEST_F(TracingGeometry, CurveThroughThreePointsHasTheHandComputedControlPoints) {
  Load(kThree, kCurve3);
  const TTracing t = Outlines();
  const auto curves = Of(t, EPrimitiveRole::Curve);
  ASSERT_EQ(curves.size(), 2u);
  // T0 = (P1 - P0)/3 = (100, 0); T1 = (P2 - P0)/6 = (100, 50); T2 = (P2 - P1)/3 = (100, 100).
  const std::vector<TPoint2> expected = {{0, 0}, {100, 0}, {200, -50}, {300, 0},
                                         {300, 0}, {400, 50}, {500, 200}, {600, 300}};
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(curves[s]->Kind, EPrimitiveKind::Bezier);
    EXPECT_EQ(curves[s]->Z, 0);
    for (int i = 0; i < 4; ++i) ExpectPoint(curves[s]->Points[i], expected[4 * s + i]);
  }
}

TEST_F(TracingGeometry, CurveAttributesSteerTheTangents) {
  const Landmarks marks = {{"a", {0, 0}}, {"b", {300, 0}}, {"c", {600, 300}}, {"p", {0, 0}}, {"q", {300, 600}}};
  struct Case {
    std::string Attributes;
    TPoint2 ArmEntering, ArmLeaving;  // control points 3 of segment 0 and 2 of segment 1
  };
  // |T1| = 111.8 is longer than 30 % of the chord to P0 (90) and 20 % of the chord to P2 (84.9).
  const double entering = 0.3 * 300 / std::hypot(100, 50);
  const double leaving = 0.2 * std::hypot(300, 300) / std::hypot(100, 50);
  const Case cases[] = {
      // No attribute and "S" with 0 degrees and 100 % on both sides agree.
      {"", {200, -50}, {400, 50}},
      {"Angle=\"S:0:100:100\"", {200, -50}, {400, 50}},
      // (q - p)/3 = (100, 200) turned by 90 degrees counter-clockwise: (-200, 100).
      {"Angle=\"P:90:p:q\"", {500, -100}, {100, 100}},
      // A landmark of the angle that is missing gives no tangent.
      {"Angle=\"P:90:p:nowhere\"", {300, 0}, {300, 0}},
      {"Prescale=\"S:100:30\"", {300 - entering * 100, -entering * 50}, {400, 50}},
      {"Postscale=\"S:100:20\"", {200, -50}, {300 + leaving * 100, leaving * 50}},
      // Within the limit the arm keeps p %.
      {"Prescale=\"S:100:50\"", {200, -50}, {400, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Attributes);
    Load(marks, "<Curve><Point>a</Point><Point " + c.Attributes + ">b</Point><Point>c</Point></Curve>");
    const std::vector<TPoint2> control = CurveControlPoints(drawing->GetFirstStructure(), *analysis);
    ASSERT_EQ(control.size(), 8u);
    ExpectPoint(control[2], c.ArmEntering, 1e-6);
    ExpectPoint(control[5], c.ArmLeaving, 1e-6);
  }
}

TEST_F(TracingGeometry, CurveDrawnAsLineWithoutCurvesOrWithAnInvalidPointOrTwoPoints) {
  struct Case {
    std::string Structure;
    Conditions Words;
    Landmarks Marks;
    int Strips;
  };
  Landmarks four = kThree;
  four["d"] = {900, 300};
  const Case cases[] = {
      {kCurve3, {}, kThree, 1},
      {"<Curve><Point>a</Point><Point>b</Point></Curve>", {"Curves"}, kThree, 1},
      {"<Curve><Point>a</Point><Point>x</Point><Point>b</Point><Point>c</Point></Curve>", {"Curves"}, kThree, 1},
      {"<Curve><Point>a</Point><Point>b</Point><Point>x</Point><Point>c</Point><Point>d</Point></Curve>",
       {"Curves"}, four, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Structure);
    Load(c.Marks, c.Structure);
    const TTracing t = Outlines(c.Words);
    EXPECT_TRUE(Of(t, EPrimitiveRole::Curve).empty());
    EXPECT_EQ(int(Of(t, EPrimitiveRole::Line).size()), c.Strips);
  }
}

TEST_F(TracingGeometry, CurveHatchesAndDefinitionArms) {
  Landmarks four = kThree;
  four["d"] = {900, 300};
  Load(four, "<Curve><Point>a</Point><Point>b</Point><Point>c</Point><Point>d</Point></Curve>");
  const TTracing t = Outlines({"Curves", "CurveHatches", "CurveDefinitionLines"});
  const auto hatches = Of(t, EPrimitiveRole::CurveHatch);
  ASSERT_EQ(hatches.size(), 2u);  // n - 2
  // At b the tangent is (100, 50): the hatch runs across it, 75 long, centred on b.
  const TPoint2 h0 = hatches[0]->Points[0], h1 = hatches[0]->Points[1];
  EXPECT_NEAR(Distance(h0.X, h0.Y, h1.X, h1.Y), 75, 1e-9);
  ExpectPoint({(h0.X + h1.X) / 2, (h0.Y + h1.Y) / 2}, {300, 0});
  EXPECT_NEAR((h1.X - h0.X) * 100 + (h1.Y - h0.Y) * 50, 0, 1e-9);
  const auto arms = Of(t, EPrimitiveRole::DefinitionArm);
  ASSERT_EQ(arms.size(), 6u);  // 2 (n - 1)
  for (const TPrimitive* arm : arms) EXPECT_EQ(arm->Color, EPrimitiveColor::Blue);
  ExpectPoint(arms[1]->Points[0], {200, -50});
  ExpectPoint(arms[1]->Points[1], {300, 0});
  // Labels of every curve point in the OpenGL pass, only with the hatches in the bitmap pass.
  EXPECT_EQ(Of(Outlines({"Curves", "Ids"}), EPrimitiveRole::Label).size(), 4u);
  EXPECT_EQ(Of(Outlines({"Curves", "Ids"}, kBitmapPassRules), EPrimitiveRole::Label).size(), 0u);
  EXPECT_EQ(Of(Outlines({"Curves", "Ids", "CurveHatches"}, kBitmapPassRules), EPrimitiveRole::Label).size(), 4u);
  EXPECT_EQ(Of(Outlines({"Curves", "Ids", "CurveHatches"}, kPrinterPassRules), EPrimitiveRole::Label).size(), 0u);
}

// ---------------------------------------------------------------- arch

TEST_F(TracingGeometry, ArchFollowsTheFittedCatenary) {
  // Vertex P1 at (1000, 2000); P3 600 to the right and 500 lower; P4's height 1500 below.
  const Landmarks marks = {{"v", {1000, 2000}}, {"m", {1300, 1880}}, {"e", {1600, 1500}}, {"end", {1900, 500}}};
  Load(marks, "<Arch><Point>v</Point><Point>m</Point><Point>e</Point><Point>end</Point></Arch>");
  const TTracing t = Outlines();
  const auto lines = Of(t, EPrimitiveRole::Line);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<TPoint2>& arch = lines[0]->Points;
  ASSERT_EQ(arch.size(), 26u);
  double c = 0, b = 0;
  FitCatenary(300, -120, 600, -500, c, b);
  // Through P3's offsets: 600 along, 500 down.
  EXPECT_NEAR(CatenaryValue(c, b, 600), 500, 1e-6);
  const double m = CatenaryInverse(c, b, 1, 1500);
  ExpectPoint(arch[0], {1000, 2000});
  for (int i = 0; i <= 25; ++i) ExpectPoint(arch[i], {1000 + m * i / 25, 2000 - CatenaryValue(c, b, m * i / 25)});
  EXPECT_NEAR(arch[25].Y, 500, 1e-6);
  // Ticks of 150 at P2 and P3, across the curve there.
  const auto ticks = Of(t, EPrimitiveRole::Tick);
  ASSERT_EQ(ticks.size(), 2u);
  const TPoint2 q0 = ticks[1]->Points[0], q1 = ticks[1]->Points[1];
  EXPECT_NEAR(Distance(q0.X, q0.Y, q1.X, q1.Y), 150, 1e-9);
  ExpectPoint({(q0.X + q1.X) / 2, (q0.Y + q1.Y) / 2}, {1600, 1500});
  const TPoint2 ahead{1000 + 700, 2000 - CatenaryValue(c, b, 700)};
  EXPECT_NEAR((q1.X - q0.X) * (ahead.X - 1600) + (q1.Y - q0.Y) * (ahead.Y - 1500), 0, 1e-6);
}

// ---------------------------------------------------------------- teeth

TEST_F(TracingGeometry, ToothOutlinePlacedOnItsTwoPointsAndMirrored) {
  struct Case {
    TPoint2 P2;
    TPoint2 First, Second;  // where the outline points (100, 0) and (100, 500) land
  };
  // Reference point (0, 1000) maps onto P2; |P1P2| = 2000, so the scale is 2.
  const Case cases[] = {
      {{500, 2500}, {300, 500}, {300, 1500}},   // along +y: only the mirror acts
      {{2500, 500}, {500, 700}, {1500, 700}},   // along +x: turned a quarter clockwise
  };
  for (const Case& c : cases) {
    Load({{"t1", {500, 500}}, {"t2", c.P2}}, "<Tooth Style=\"Square\"><Point>t1</Point><Point>t2</Point></Tooth>");
    const TTracing t = Outlines({"Ids"});
    const auto lines = Of(t, EPrimitiveRole::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Z, 0.00002);
    ExpectPoint(lines[0]->Points[0], c.First, 1e-9);
    ExpectPoint(lines[0]->Points[1], c.Second, 1e-9);
    EXPECT_EQ(Of(t, EPrimitiveRole::Label).size(), 2u);
    EXPECT_EQ(Of(Outlines({"Ids"}, kPrinterPassRules), EPrimitiveRole::Label).size(), 0u);
  }
}

TEST_F(TracingGeometry, ToothFillTakesTheContourUpToItsFirstRepeatWhateverItsLength) {
  const Landmarks marks = {{"t1", {500, 500}}, {"t2", {500, 2500}}};
  struct Case {
    std::string Style;
    std::size_t Outline, Contour;
  };
  for (const Case& c : {Case{"T20", 20, 12}, Case{"T150", 150, 150}}) {
    SCOPED_TRACE(c.Style);
    Load(marks, "<Tooth Style=\"" + c.Style + "\"><Point>t1</Point><Point>t2</Point></Tooth>");
    EXPECT_EQ(Of(Outlines(), EPrimitiveRole::Line).at(0)->Points.size(), c.Outline);
    const TTracing filled = Fills();
    const auto fills = Of(filled, EPrimitiveRole::ToothFill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->Points.size(), c.Contour);
    EXPECT_EQ(fills[0]->Z, -0.2);
    EXPECT_EQ(fills[0]->Color, EPrimitiveColor::Fill);
  }
  // "Shadow": a lighter outline and no fill; no fill at all without "Fill".
  Load(marks, "<Tooth Style=\"T20\" DrawingStyle=\"Shadow\"><Point>t1</Point><Point>t2</Point></Tooth>");
  EXPECT_EQ(Of(Outlines(), EPrimitiveRole::Line).at(0)->Lighten, 1);
  EXPECT_TRUE(Fills().Primitives.empty());
  Load(marks, "<Tooth Style=\"T20\"><Point>t1</Point><Point>t2</Point></Tooth>");
  EXPECT_TRUE(Fills({"Curves"}).Primitives.empty());
}

TEST_F(TracingGeometry, StructuresThatCannotBeReadAreSkippedAndNamedTheOthersDrawn) {
  const Landmarks marks = {{"t1", {500, 500}}, {"t2", {500, 2500}}, {"a", {0, 0}}, {"b", {300, 0}}, {"c", {600, 300}}};
  const std::string line = "<Line Id=\"Good\"><Point>a</Point><Point>b</Point></Line>";
  const std::string cases[] = {
      "<Tooth Id=\"T\" Style=\"Missing\"><Point>t1</Point><Point>t2</Point></Tooth>",
      "<Tooth Id=\"T\"><Point>t1</Point><Point>t2</Point></Tooth>",
      "<Tooth Id=\"T\" Style=\"Bad\"><Point>t1</Point><Point>t2</Point></Tooth>",
      "<Hatch Id=\"H\" Weight=\"half\"><Point>a</Point><Point>b</Point></Hatch>",
      "<Hatch Id=\"H\"><Point>a</Point><Point>b</Point></Hatch>",
      "<Curve Id=\"C\"><Point>a</Point><Point Angle=\"S:x:100:100\">b</Point><Point>c</Point></Curve>",
      "<Curve Id=\"C\"><Point>a</Point><Point Prescale=\"S:100\">b</Point><Point>c</Point></Curve>",
  };
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    Load(marks, bad + line);
    TTracing t;
    EXPECT_NO_THROW(t = Outlines());
    ASSERT_EQ(t.Problems.size(), 1u);
    EXPECT_EQ(t.Primitives.size(), 1u);  // the line only
    EXPECT_NE(t.Problems[0].find("is not drawn"), std::string::npos);
    TTracing f;
    EXPECT_NO_THROW(f = Fills());
  }
}

// ---------------------------------------------------------------- points, lines, hatches

TEST_F(TracingGeometry, EachPointSymbol) {
  struct Case {
    std::string Style;
    std::vector<TPoint2> Ends;  // the segments' end points, in order
    int Lighten;
  };
  // At (1000, 1000).
  const Case cases[] = {
      {"", {{850, 1000}, {1150, 1000}, {1000, 850}, {1000, 1150}}, 0},
      {"TPyrad", {{1000, 1000}, {1150, 895}, {1150, 1105}, {1000, 1000}, {1000, 1000}, {1255, 1000}}, 0},
      {"TPyradLeft", {{1000, 1000}, {850, 895}, {850, 1105}, {1000, 1000}, {1000, 1000}, {745, 1000}}, 0},
      {"VPyrad", {{1000, 1000}, {895, 850}, {1105, 850}, {1000, 1000}, {1000, 1000}, {1000, 745}}, 0},
      {"ShaVPyrad", {{1000, 1000}, {895, 850}, {1105, 850}, {1000, 1000}, {1000, 1000}, {1000, 745}}, 1},
      {"Pyrad",
       {{1000, 1000}, {895, 850}, {895, 850}, {1105, 850}, {1105, 850}, {1000, 1000}, {1000, 1000}, {1000, 850}}, 0},
      {"ShaPyrad",
       {{1000, 1000}, {895, 850}, {895, 850}, {1105, 850}, {1105, 850}, {1000, 1000}, {1000, 1000}, {1000, 850}}, 1},
      {"PyradLeft", {{1000, 1000}, {895, 850}, {895, 850}, {1105, 850}, {1105, 850}, {1000, 1000}}, 0},
      {"Antipyrad",
       {{1000, 1000}, {895, 1150}, {895, 1150}, {1105, 1150}, {1105, 1150}, {1000, 1000}, {1000, 1000}, {1000, 1150}},
       0},
      {"ShaAntipyradLeft", {{1000, 1000}, {895, 1150}, {895, 1150}, {1105, 1150}, {1105, 1150}, {1000, 1000}}, 1},
      {"Star", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Style);
    Load({{"p", {1000, 1000}}, {"q", {2000, 2000}}},
         "<Point DrawingStyle=\"" + c.Style + "\"><Point>p</Point><Point>q</Point></Point>");
    const TTracing t = Outlines({"Ids"});
    const auto symbols = Of(t, EPrimitiveRole::Symbol);
    ASSERT_EQ(symbols.size() * 2, c.Ends.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      ExpectPoint(symbols[i]->Points[0], c.Ends[2 * i]);
      ExpectPoint(symbols[i]->Points[1], c.Ends[2 * i + 1]);
      EXPECT_EQ(symbols[i]->Lighten, c.Lighten);
    }
    // The label of the first point only, also without a symbol.
    const auto labels = Of(t, EPrimitiveRole::Label);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->Text, "p");
  }
}

TEST_F(TracingGeometry, PointSymbolsPerPass) {
  Load({{"p", {0, 0}}, {"q", {1000, 0}}, {"r", {2000, 0}}},
       "<Point DrawingStyle=\"Pyrad\"><Point>p</Point><Point>q</Point><Point>r</Point></Point>");
  EXPECT_EQ(Of(Outlines({}, kGLPassRules), EPrimitiveRole::Symbol).size(), 4u);
  EXPECT_EQ(Of(Outlines({}, kPrinterPassRules), EPrimitiveRole::Symbol).size(), 12u);
  // The bitmap marks every point by a cross in the normal colour.
  const TTracing bitmap = Outlines({}, kBitmapPassRules);
  const auto crosses = Of(bitmap, EPrimitiveRole::Symbol);
  ASSERT_EQ(crosses.size(), 6u);
  ExpectPoint(crosses[2]->Points[0], {850, 0});
  EXPECT_EQ(crosses[2]->Lighten, 0);
}

TEST_F(TracingGeometry, LineBreaksAtMissingLandmarks) {
  Load({{"a", {0, 0}}, {"b", {100, 0}}, {"d", {300, 0}}, {"e", {400, 50}}},
       "<Line><Point>a</Point><Point>b</Point><Point>c</Point><Point>d</Point><Point>e</Point></Line>");
  const TTracing t = Outlines({"Ids"});
  const auto lines = Of(t, EPrimitiveRole::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->Points, (std::vector<TPoint2>{{0, 0}, {100, 0}}));
  EXPECT_EQ(lines[1]->Points, (std::vector<TPoint2>{{300, 0}, {400, 50}}));
  EXPECT_EQ(Of(t, EPrimitiveRole::Label).size(), 4u);
}

TEST_F(TracingGeometry, ReferenceLinesGuideLinesAndHatches) {
  const Landmarks marks = {{"a", {0, 0}}, {"b", {1000, 0}}, {"c", {0, 0}}, {"g1", {500, 500}},
                           {"g2", {0, 1000}}, {"g3", {1000, 1000}}};
  Load(marks, "<ReferenceLine><Point>a</Point><Point>b</Point></ReferenceLine>");
  TTracing t = Outlines();
  const auto ticks = Of(t, EPrimitiveRole::Tick);
  ASSERT_EQ(ticks.size(), 2u);
  ExpectPoint(ticks[0]->Points[0], {0, -200});
  ExpectPoint(ticks[0]->Points[1], {0, 200});
  ExpectPoint(ticks[1]->Points[0], {1000, -200});
  ExpectPoint(Of(Outlines({}, kPrinterPassRules), EPrimitiveRole::Tick)[0]->Points[0], {0, -150});

  // Ends that coincide: nothing on screen, the bare line on paper.
  Load(marks, "<ReferenceLine><Point>a</Point><Point>c</Point></ReferenceLine>");
  EXPECT_TRUE(Outlines({"Ids"}).Primitives.empty());
  t = Outlines({}, kPrinterPassRules);
  ASSERT_EQ(t.Primitives.size(), 1u);
  EXPECT_EQ(t.Primitives[0].Role, EPrimitiveRole::Line);

  // A guide line from P1 to its foot on P2P3.
  Load(marks, "<GuideLine><Point>g1</Point><Point>g2</Point><Point>g3</Point></GuideLine>");
  t = Outlines();
  ASSERT_EQ(t.Primitives.size(), 1u);
  ExpectPoint(t.Primitives[0].Points[1], {500, 1000});

  // A hatch at 50 % crosses the middle of P1P2, 300 long; "Shadow" lightens it twice on screen.
  Load(marks, "<Hatch Weight=\"50\" DrawingStyle=\"Shadow\"><Point>a</Point><Point>b</Point></Hatch>");
  t = Outlines();
  ASSERT_EQ(t.Primitives.size(), 1u);
  ExpectPoint(t.Primitives[0].Points[0], {500, -150});
  ExpectPoint(t.Primitives[0].Points[1], {500, 150});
  EXPECT_EQ(t.Primitives[0].Lighten, 2);
  EXPECT_EQ(Outlines({}, kPrinterPassRules).Primitives[0].Lighten, 1);
  // Weight 100 has no direction: nothing.
  Load(marks, "<Hatch Weight=\"100\"><Point>a</Point><Point>b</Point></Hatch>");
  EXPECT_TRUE(Outlines().Primitives.empty());
}

TEST_F(TracingGeometry, StructuresWithMissingLandmarksDrawNothing) {
  const std::string cases[] = {
      "<ReferenceLine><Point>a</Point><Point>x</Point></ReferenceLine>",
      "<GuideLine><Point>a</Point><Point>b</Point><Point>x</Point></GuideLine>",
      "<Arch><Point>a</Point><Point>b</Point><Point>c</Point><Point>x</Point></Arch>",
      "<Tooth Style=\"T20\"><Point>a</Point><Point>x</Point></Tooth>",
      "<Point><Point>x</Point><Point>a</Point></Point>",
      "<SurgicalCut><Point>a</Point><Point>b</Point><Point>c</Point><Point>x</Point></SurgicalCut>",
      "<Hatch Weight=\"50\"><Point>a</Point><Point>x</Point></Hatch>",
      "<Text><Point>a</Point><Point>b</Point></Text>",
      // The arch's fit needs P3 beside the vertex; a curve it cannot compute is dropped.
      "<Arch><Point>a</Point><Point>b</Point><Point>a</Point><Point>c</Point></Arch>",
  };
  for (const std::string& s : cases) {
    SCOPED_TRACE(s);
    Load(kThree, s);
    const TTracing t = Outlines({"Ids", "Curves", "Fill"});
    EXPECT_TRUE(Of(t, EPrimitiveRole::Line).empty());
    EXPECT_TRUE(Of(t, EPrimitiveRole::Symbol).empty());
    EXPECT_TRUE(Fills().Primitives.empty());
    EXPECT_TRUE(t.Problems.empty());
  }
}

TEST_F(TracingGeometry, ConditionWordsDecideWhichStructuresAreDrawn) {
  Load(kThree,
       "<Line Id=\"L1\" Condition=\"Curves+Ids\"><Point>a</Point><Point>b</Point></Line>"
       "<Line Id=\"L2\" Condition=\"XrayContour|PhotoContour+RightSide\"><Point>a</Point><Point>b</Point></Line>"
       "<Line Id=\"Chin\"><Point>a</Point><Point>b</Point></Line>");
  struct Case {
    Conditions Words;
    std::size_t Lines;
  };
  const Case cases[] = {
      {{"Curves"}, 1},
      {{"curves", "IDS"}, 2},
      {{"PhotoContour"}, 1},
      {{"PhotoContour", "RightSide"}, 2},
      {{"ExcludeChin"}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Of(Outlines(c.Words), EPrimitiveRole::Line).size(), c.Lines) << ::testing::PrintToString(c.Words);
}

// What is read once of an outline and of the structures' conditions follows their edits: a
// tracing after an edit is the one a drawing and outlines loaded as edited give.
TEST_F(TracingGeometry, EditedOutlinesAndConditionsAreDrawnAsEdited) {
  const Landmarks marks = {{"t1", {500, 500}}, {"t2", {500, 2500}}, {"a", {0, 0}}, {"b", {300, 0}}};
  const std::string tooth = "<Tooth Id=\"T\" Style=\"Square\"><Point>t1</Point><Point>t2</Point></Tooth>";
  const std::string line = "<Line Id=\"L\" Condition=\"Curves\"><Point>a</Point><Point>b</Point></Line>";
  const auto points = [](const TTracing& t) {
    std::vector<std::vector<TPoint2>> out;
    for (const TPrimitive& p : t.Primitives) out.push_back(p.Points);
    return out;
  };
  const auto same = [](const std::vector<std::vector<TPoint2>>& a, const std::vector<std::vector<TPoint2>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].size() != b[i].size()) return false;
      for (std::size_t j = 0; j < a[i].size(); ++j)
        if (a[i][j].X != b[i][j].X || a[i][j].Y != b[i][j].Y) return false;
    }
    return true;
  };
  Load(marks, tooth + line);
  const auto before = points(Outlines({"Curves"}));
  ASSERT_EQ(before.size(), 2u);
  // The outline's first point moved, the line's condition no longer met.
  auto outlines = outlinesDoc.GetDocBinding<TXMLPredefinedStructures>("PredefinedStructures");
  outlines->GetStructure("Square")->GetPoint(0)->SetXY(150, 40);
  drawing->GetFirstStructure()->NextSibling()->SetAttribute("Condition", "Ids");
  const auto edited = points(Outlines({"Curves"}));
  EXPECT_FALSE(same(edited, before));
  ASSERT_EQ(edited.size(), 1u);
  // The same from scratch.
  TXMLDocument fresh;
  std::string xml = OutlinesXml();
  const std::string from = "<Point><X>100</X><Y>0</Y></Point><Point><X>100</X><Y>500</Y>";
  xml.replace(xml.find(from), from.size(), "<Point><X>150</X><Y>40</Y></Point><Point><X>100</X><Y>500</Y>");
  fresh.LoadFromString(xml);
  Load(marks, tooth + "<Line Id=\"L\" Condition=\"Ids\"><Point>a</Point><Point>b</Point></Line>");
  drawing->SetPredefinedStructures(fresh.GetDocBinding<TXMLPredefinedStructures>("PredefinedStructures"));
  EXPECT_TRUE(same(edited, points(Outlines({"Curves"}))));
  // And the conditions asked for decide anew.
  EXPECT_EQ(Of(Outlines({"Curves", "Ids"}), EPrimitiveRole::Line).size(), 2u);
}

// ---------------------------------------------------------------- surgical cuts

TEST_F(TracingGeometry, SurgicalCutOutlineAndFills) {
  const std::string cut = "<SurgicalCut><Point>p1</Point><Point>p2</Point><Point>p3</Point><Point>p4</Point></SurgicalCut>";
  // The cut line runs along +x from (0, 0) to (1000, 0).
  const TPoint2 p1{0, 0}, p2{1000, 0};
  auto load = [&](TPoint2 p3, TPoint2 p4) { Load({{"p1", p1}, {"p2", p2}, {"p3", p3}, {"p4", p4}}, cut); };

  load({100, 300}, {1100, 200});
  const TTracing outline = Outlines({"Ids"});
  const auto strip = Of(outline, EPrimitiveRole::Line);
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(strip[0]->Points, (std::vector<TPoint2>{p1, p2, {1100, 200}, {100, 300}, p1}));
  EXPECT_EQ(Of(outline, EPrimitiveRole::Label).size(), 4u);

  // Both moved ends above the line: one quadrilateral, black (above, line running +x).
  TTracing fill = Fills();
  ASSERT_EQ(fill.Primitives.size(), 1u);
  EXPECT_EQ(fill.Primitives[0].Color, EPrimitiveColor::Black);
  EXPECT_EQ(fill.Primitives[0].Points, (std::vector<TPoint2>{p1, p2, {1100, 200}, {100, 300}}));
  // Both below: the fill colour.
  load({100, -300}, {1100, -200});
  fill = Fills();
  ASSERT_EQ(fill.Primitives.size(), 1u);
  EXPECT_EQ(fill.Primitives[0].Color, EPrimitiveColor::Fill);

  // The moved line crosses: two triangles meeting at the crossing (500, 0), one of each colour.
  load({0, 200}, {1000, -200});
  fill = Fills();
  ASSERT_EQ(fill.Primitives.size(), 2u);
  EXPECT_EQ(fill.Primitives[0].Points, (std::vector<TPoint2>{{500, 0}, p1, {0, 200}}));
  EXPECT_EQ(fill.Primitives[0].Color, EPrimitiveColor::Black);
  EXPECT_EQ(fill.Primitives[1].Points, (std::vector<TPoint2>{{500, 0}, p2, {1000, -200}}));
  EXPECT_EQ(fill.Primitives[1].Color, EPrimitiveColor::Fill);

  // Not moved, or moved along its own line: nothing to fill (on paper the slope test is left out).
  load(p1, p2);
  EXPECT_TRUE(Fills().Primitives.empty());
  load({200, 0}, {1200, 0});
  EXPECT_TRUE(Fills().Primitives.empty());
  EXPECT_EQ(Fills({"Fill"}, kPrinterPassRules).Primitives.size(), 1u);
  EXPECT_FALSE(Fills({"Fill"}, kBitmapPassRules).Primitives.size());
}

// ---------------------------------------------------------------- landmarks kept in slots

// Landmarks kept in slots: a table of Ids shared by every source made with it, a point in each slot.
class TSlotLandmarks final : public TLandmarkSource {
public:
  TSlotLandmarks(std::shared_ptr<const std::vector<std::string>> Table, std::vector<TPoint2> Points)
      : FTable(std::move(Table)), FPoints(std::move(Points)) {}
  bool ValidPoint(std::string_view Id, TPoint2& P) const override {
    const std::size_t slot = Slot(Id);
    if (slot == kNoSlot) return false;
    P = FPoints[slot];
    return true;
  }
  std::shared_ptr<const void> SlotTable() const override { return FTable; }
  std::size_t Slot(std::string_view Id) const override {
    for (std::size_t i = 0; i < FTable->size(); ++i)
      if ((*FTable)[i] == Id) return i;
    return kNoSlot;
  }
  TPoint2 SlotPoint(std::size_t Slot) const override { return FPoints[Slot]; }

private:
  std::shared_ptr<const std::vector<std::string>> FTable;
  std::vector<TPoint2> FPoints;
};

// The same landmarks asked by Id alone, as an analysis answers them.
class TIdLandmarks final : public TLandmarkSource {
public:
  explicit TIdLandmarks(Landmarks Marks) : FMarks(std::move(Marks)) {}
  bool ValidPoint(std::string_view Id, TPoint2& P) const override {
    const auto found = FMarks.find(std::string(Id));
    if (found == FMarks.end()) return false;
    P = found->second;
    return true;
  }

private:
  Landmarks FMarks;
};

void ExpectSameTracing(const TTracing& a, const TTracing& b) {
  EXPECT_EQ(a.Problems, b.Problems);
  ASSERT_EQ(a.Primitives.size(), b.Primitives.size());
  for (std::size_t i = 0; i < a.Primitives.size(); ++i) {
    SCOPED_TRACE(i);
    const TPrimitive &p = a.Primitives[i], &q = b.Primitives[i];
    EXPECT_EQ(p.Kind, q.Kind);
    EXPECT_EQ(p.Role, q.Role);
    EXPECT_EQ(p.Color, q.Color);
    EXPECT_EQ(p.Lighten, q.Lighten);
    EXPECT_EQ(p.Z, q.Z);
    EXPECT_EQ(p.Points, q.Points);  // to the bit
    EXPECT_EQ(p.Text, q.Text);
  }
}

// A drawing read once for all the sources of one table of slots draws for each what asking it by
// Id draws: sources of one table with other landmarks, of other tables (other Ids, the same in
// other slots, Ids a structure names missing), one drawn again after another table's, and the
// drawing edited after it was read.
TEST_F(TracingGeometry, TracingsFromSlotsAreTheTracingsAskedById) {
  const std::string structures =
      "<Curve Id=\"C\" DrawingStyle=\"Shadow\"><Point>a</Point>"
      "<Point Angle=\"P:30:p:q\" Prescale=\"S:100:30\">b</Point><Point Postscale=\"S:80:20\">c</Point>"
      "<Point Angle=\"S:10:90:110\">d</Point></Curve>"
      "<Line Id=\"L\"><Point>a</Point><Point>b</Point><Point>gone</Point><Point>c</Point><Point>d</Point></Line>"
      "<ReferenceLine Id=\"R\"><Point>p</Point><Point>q</Point></ReferenceLine>"
      "<GuideLine Id=\"G\"><Point>a</Point><Point>c</Point><Point>d</Point></GuideLine>"
      "<Tooth Id=\"T\" Style=\"Square\"><Point>t1</Point><Point>t2</Point></Tooth>"
      "<Point Id=\"P\" DrawingStyle=\"ShaPyrad\"><Point>q</Point></Point>"
      "<SurgicalCut Id=\"S\"><Point>a</Point><Point>b</Point><Point>c</Point><Point>d</Point></SurgicalCut>"
      "<Hatch Id=\"H\" Weight=\"40\"><Point>p</Point><Point>b</Point></Hatch>"
      "<Hatch Id=\"Unread\" Weight=\"half\"><Point>p</Point><Point>b</Point></Hatch>"
      "<Arch Id=\"A\"><Point>v</Point><Point>m</Point><Point>e</Point><Point>end</Point></Arch>";
  Load({}, structures);
  const Conditions c = {"Curves", "Ids", "Fill", "CurveHatches", "CurveDefinitionLines"};
  const std::vector<std::string> ids = {"a", "b", "c", "d", "p", "q", "t1", "t2", "v", "m", "e", "end"};
  const std::vector<TPoint2> first = {{0, 0},      {300, 10},   {600, 300},  {900, 350},  {-50, 700},  {400, 900},
                                      {500, 500},  {500, 2500}, {1000, 2000}, {1300, 1880}, {1600, 1500}, {1900, 500}};
  std::vector<TPoint2> moved = first;
  for (TPoint2& p : moved) p = {p.X * 1.1 + 37.25, p.Y * 0.9 - 12.5};
  const auto table = std::make_shared<const std::vector<std::string>>(ids);
  // The same Ids in other slots; and one without "b" and "t2", which structures name.
  std::vector<std::string> reversed(ids.rbegin(), ids.rend());
  std::vector<TPoint2> reversedFirst(first.rbegin(), first.rend());
  const auto otherSlots = std::make_shared<const std::vector<std::string>>(reversed);
  std::vector<std::string> fewerIds;
  std::vector<TPoint2> fewer;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != "b" && ids[i] != "t2") fewerIds.push_back(ids[i]), fewer.push_back(moved[i]);
  const auto lacking = std::make_shared<const std::vector<std::string>>(fewerIds);
  const auto byId = [](const std::vector<std::string>& Ids, const std::vector<TPoint2>& Points) {
    Landmarks marks;
    for (std::size_t i = 0; i < Ids.size(); ++i) marks[Ids[i]] = Points[i];
    return TIdLandmarks(marks);
  };
  struct Case {
    const char* Name;
    std::shared_ptr<const std::vector<std::string>> Table;
    std::vector<TPoint2> Points;
  };
  const Case cases[] = {
      {"first", table, first},
      {"another member of the same Ids", table, moved},
      {"the same Ids in other slots", otherSlots, reversedFirst},
      {"without points structures name", lacking, fewer},
      {"the first again", table, first},
  };
  const auto compare = [&](const Case& k) {
    SCOPED_TRACE(k.Name);
    const TSlotLandmarks inSlots(k.Table, k.Points);
    const TIdLandmarks asked = byId(*k.Table, k.Points);
    TTracing fromSlots, fromIds, fillsFromSlots, fillsFromIds;
    BuildTracingOutlines(drawing, inSlots, c, kGLPassRules, fromSlots);
    BuildTracingOutlines(drawing, asked, c, kGLPassRules, fromIds);
    ASSERT_FALSE(fromIds.Primitives.empty());
    ExpectSameTracing(fromSlots, fromIds);
    BuildTracingFills(drawing, inSlots, c, kGLPassRules, fillsFromSlots);
    BuildTracingFills(drawing, asked, c, kGLPassRules, fillsFromIds);
    ExpectSameTracing(fillsFromSlots, fillsFromIds);
  };
  for (const Case& k : cases) compare(k);
  // The reading of the drawing holds no longer once it is edited: the line's broken point named anew.
  IXMLStructure line = drawing->GetFirstStructure()->NextSibling()->As<TXMLStructure>();
  line->GetPointNode(2)->SetText("e");
  for (const Case& k : cases) compare(k);
}

TEST(CompareCutSlopes, EqualSlopesOrAZeroWithTwoEqualFillNothing) {
  struct Case {
    TPoint2 A, B, C, D;
    bool Fill;
  };
  const Case cases[] = {
      {{0, 0}, {100, 100}, {200, 200}, {300, 300}, false},   // all on one line
      {{0, 0}, {100, -100}, {200, 200}, {300, 300}, false},  // |slopes| all 1
      {{0, 0}, {100, 0}, {200, 200}, {300, 300}, false},     // a zero and two equal
      {{0, 0}, {100, 0}, {200, 100}, {300, 300}, true},
      {{0, 0}, {100, 50}, {200, 200}, {300, 100}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareCutSlopes(c.A, c.B, c.C, c.D), c.Fill);
}

}  // namespace
