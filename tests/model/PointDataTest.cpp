// Checks the landmark analysis node: the look-up order over digitised, constructed and photo
// landmarks, validity and existence, adding and deleting points, the assignments, lengths and
// angles (also on missing landmarks), the mirrored test, Update, and an analysis that lacks its
// point sets; the analysis names.

#include "model/PointData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/Date.h"
#include "model/Picture.h"
#include "model/RecomputeShortcuts.h"
#include "model/Variable.h"

namespace {

std::string P(const char* id, const char* x, const char* y, const char* z = nullptr) {
  std::string s = std::string("<Point Id=\"") + id + "\"><X>" + x + "</X><Y>" + y + "</Y>";
  if (z) s += std::string("<Z>") + z + "</Z>";
  return s + "</Point>";
}

IXMLPointData Load(TXMLDocument& doc, const std::string& name, const std::string& body) {
  doc.LoadFromString("<" + name + ">" + body + "</" + name + ">");
  return doc.GetDocBinding<TXMLPointData>(name);
}

// A lateral analysis whose "n" is digitised but empty and constructed as well.
class Analysis : public testing::Test {
protected:
  void SetUp() override {
    a = Load(doc, "Lateral",
             "<Date>2020-01-02</Date>"
             "<Points>" + P("n", "", "5") + P("s", "100", "200", "7") + P("only", "1", "2") +
                 "<Points Id=\"LowerMain\">" + P("ciii", "10", "20", "30") + "</Points></Points>"
             "<PhotoPoints>" + P("li", "300", "400") + P("s", "-1", "-1") + "</PhotoPoints>"
             "<CalculatedPoints>" + P("n", "50", "60") + P("s", "0", "0") + P("c3", "1", "2", "3") +
                 P("empty", "", "") + "</CalculatedPoints>");
  }
  double X(const char* id) { return a->GetPoint(id)->GetX(); }
  double Y(const char* id) { return a->GetPoint(id)->GetY(); }
  TXMLDocument doc;
  IXMLPointData a;
};

TEST_F(Analysis, LooksUpDigitisedThenConstructedThenPhoto) {
  EXPECT_EQ(a->Points()->GetPoint("s"), a->GetPoint("s"));
  EXPECT_EQ(a->CalculatedPoints()->GetPoint("c3"), a->GetPoint("c3"));
  EXPECT_EQ(a->PhotoPoints()->GetPoint("li"), a->GetPoint("photo.li"));
  EXPECT_EQ(a->Points()->GetPoint("LowerMain.ciii"), a->GetPoint("LowerMain.ciii"));
  EXPECT_EQ(nullptr, a->GetPoint("li"));  // plain Ids never reach the photo landmarks
  EXPECT_EQ(nullptr, a->GetPoint("other.li"));
  EXPECT_EQ(nullptr, a->GetPoint("missing"));
  EXPECT_EQ(a->CalculatedPoints()->GetPoint("c3"), a->GetCalculatedPoint("c3"));
  EXPECT_EQ(nullptr, a->GetCalculatedPoint("only"));
  ASSERT_TRUE(a->Date());
  EXPECT_EQ("2020-01-02", a->Date()->Text());
}

TEST_F(Analysis, ValidityMovesOnPastAnInvalidDigitisedPoint) {
  EXPECT_TRUE(a->IsValid2D("n"));
  EXPECT_EQ(a->Points()->GetPoint("n"), a->GetPoint("n"));  // still the digitised, empty one
  EXPECT_FALSE(a->GetPoint("n")->IsValid2D());
  EXPECT_TRUE(a->Exists("n"));

  struct Case {
    const char* id;
    bool valid2D, valid3D, exists;
  } cases[] = {
      {"s", true, true, true},          {"only", true, false, true},      {"c3", true, true, true},
      {"photo.li", true, false, true},  {"li", false, false, false},      {"empty", false, false, true},
      {"LowerMain.ciii", true, true, true}, {"missing", false, false, false}, {"photo.missing", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.valid2D, a->IsValid2D(c.id)) << c.id;
    EXPECT_EQ(c.valid3D, a->IsValid3D(c.id)) << c.id;
    EXPECT_EQ(c.exists, a->Exists(c.id)) << c.id;
  }
}

TEST_F(Analysis, ConstructionsReadTheValidPointOfAnId) {
  // "n" is valid only as a constructed point: its values, not the empty digitised ones, count.
  a->CalculatedPoints()->AddPoint("z")->SetXY(50, 0);
  EXPECT_DOUBLE_EQ(60, a->GetLength("n", "z"));
  a->AssignPoint("copy", "n");
  EXPECT_EQ(50, X("copy"));
  EXPECT_EQ(60, Y("copy"));
  a->Translate({"n"}, 1, 1);
  EXPECT_EQ(51, a->GetCalculatedPoint("n")->GetX());
  EXPECT_EQ("", a->Points()->GetPoint("n")->ChildText("X"));  // the digitised point is untouched
  EXPECT_EQ("5", a->Points()->GetPoint("n")->ChildText("Y"));
}

TEST_F(Analysis, AddsAndDeletesByHead) {
  IXMLPoint li = a->AddPoint("photo.nose");
  ASSERT_TRUE(li);
  EXPECT_EQ(a->PhotoPoints(), li->ParentNode());
  EXPECT_EQ(a->PhotoPoints()->GetPoint("li"), a->AddPoint("photo.li"));  // valid: the existing one
  IXMLPoint re1 = a->AddPoint("re1");
  EXPECT_EQ(a->Points(), re1->ParentNode());
  // Another prefix is dropped here; grouped points are added through their own set.
  EXPECT_EQ(a->Points(), a->AddPoint("UpperMain.isi")->ParentNode());
  EXPECT_TRUE(a->Points()->Exists("isi"));

  a->DeletePoint("photo.li");
  EXPECT_FALSE(a->PhotoPoints()->Exists("li"));
  a->DeletePoint("re1");
  EXPECT_FALSE(a->Exists("re1"));
  a->DeletePoint("missing");
  a->DeletePoint("photo.missing");
  EXPECT_TRUE(a->Exists("s"));
}

TEST_F(Analysis, Assignments) {
  a->AssignPoint("t", "s");
  EXPECT_EQ(100, X("t"));
  EXPECT_EQ(200, Y("t"));
  EXPECT_FALSE(a->GetCalculatedPoint("t")->HasChild("Z"));

  a->Assign3DPoint("t3", "s");
  EXPECT_EQ(7, a->GetPoint("t3")->GetZ());
  a->Assign3DPoint("t0", "only");  // a missing Z arrives as 0
  EXPECT_TRUE(a->IsValid3D("t0"));
  EXPECT_EQ(0, a->GetPoint("t0")->GetZ());

  a->AssignFArtPoint("f", "LowerMain.ciii");
  EXPECT_EQ(30 - 3500, X("f"));
  EXPECT_EQ(20, Y("f"));

  // An invalid source clears an existing result and creates none.
  for (auto assign : {&TXMLPointData::AssignPoint, &TXMLPointData::Assign3DPoint,
                      &TXMLPointData::AssignFArtPoint}) {
    a->AssignPoint("r", "s");
    ((*a).*assign)("r", "empty");
    EXPECT_TRUE(a->Exists("r"));
    EXPECT_FALSE(a->IsValid2D("r"));
    ((*a).*assign)("never", "missing");
    EXPECT_FALSE(a->Exists("never"));
  }
}

TEST_F(Analysis, AssignFArtPointOfTheFrontView) {
  a->CalculatedPoints()->Add3DPoint("src");
  a->GetPoint("src")->SetXY(100, 200);
  a->GetPoint("src")->SetZ(5000);
  a->AssignFArtPoint("f", "src");
  EXPECT_EQ(1500, X("f"));
  EXPECT_EQ(200, Y("f"));
}

TEST_F(Analysis, Assign3DInputPointFillsAnExistingPointWhereverItLives) {
  a->Assign3DInputPoint("only", "c3");
  EXPECT_EQ(a->Points()->GetPoint("only"), a->GetPoint("only"));
  EXPECT_EQ("1", a->Points()->GetPoint("only")->ChildText("X"));
  EXPECT_EQ("3", a->Points()->GetPoint("only")->ChildText("Z"));

  a->Assign3DInputPoint("photo.li", "s");
  EXPECT_EQ(100, a->PhotoPoints()->GetPoint("li")->GetX());
  EXPECT_EQ(7, a->PhotoPoints()->GetPoint("li")->GetZ());

  a->Assign3DInputPoint("missing", "s");  // Dest must exist
  EXPECT_FALSE(a->Exists("missing"));
  a->Assign3DInputPoint("only", "empty");  // nothing from an invalid source
  EXPECT_EQ(1, X("only"));
}

TEST_F(Analysis, Lengths) {
  EXPECT_EQ(0, a->GetLength("photo.li", "missing"));
  EXPECT_EQ(0, a->GetLength("photo.li", "empty"));
  a->CalculatedPoints()->AddPoint("o")->SetXY(0, 0);
  a->CalculatedPoints()->AddPoint("p")->SetXY(300, 400);
  EXPECT_DOUBLE_EQ(500, a->GetLength("o", "p"));
  EXPECT_DOUBLE_EQ(500, a->GetLength("o", "photo.li"));

  struct Case {
    const char* p1;
    const char* p2;
    const char* ref;
    double expected;
  } cases[] = {
      {"p", "o", "o", 500},      // o is nearer to the reference than p
      {"o", "p", "o", -500},     // p farther away
      {"o", "o", "p", 0},        // zero length
      {"o", "p", "empty", 0},    // invalid reference
      {"o", "missing", "p", 0},  // missing point
      {"missing", "p", "o", 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.expected, a->GetChangeLength(c.p1, c.p2, c.ref)) << c.p1 << c.p2 << c.ref;

  // As far from the reference as P1: negative.
  a->CalculatedPoints()->AddPoint("q")->SetXY(-300, 400);
  EXPECT_DOUBLE_EQ(-600, a->GetChangeLength("p", "q", "o"));
}

TEST_F(Analysis, AnglesCountInvalidAndMissingPointsAsZero) {
  auto set = [&](const char* id, double x, double y) { a->CalculatedPoints()->AddPoint(id)->SetXY(x, y); };
  set("o", 0, 0);
  set("e", 100, 0);
  set("ne", 100, 100);
  set("s0", 0, -100);
  EXPECT_DOUBLE_EQ(45, a->GetAngleFromHorizontal("o", "ne"));
  EXPECT_DOUBLE_EQ(270, a->GetAngleFromHorizontal("o", "s0"));
  EXPECT_DOUBLE_EQ(-90, a->GetAngleFromHorizontal("o", "o"));
  EXPECT_DOUBLE_EQ(45, a->GetAngleFromLineLToK("o", "e", "o", "ne"));
  EXPECT_DOUBLE_EQ(-45, a->GetAngleFromLineLToK("o", "ne", "o", "e"));  // -45 stays
  set("up", 0, 100);
  EXPECT_DOUBLE_EQ(270, a->GetAngleFromLineLToK("o", "up", "o", "e"));  // below -45: one turn on
  // A missing landmark stands at the origin: a number, never a read of a missing point.
  EXPECT_DOUBLE_EQ(45, a->GetAngleFromHorizontal("missing", "ne"));
  EXPECT_DOUBLE_EQ(-90, a->GetAngleFromHorizontal("missing", "photo.missing"));
  EXPECT_DOUBLE_EQ(45, a->GetAngleFromLineLToK("missing", "e", "empty", "ne"));
  // A half-valid point keeps its readable coordinate.
  a->CalculatedPoints()->AddPoint("half")->SetX(100);
  EXPECT_DOUBLE_EQ(0, a->GetAngleFromHorizontal("o", "half"));
}

// The data set's own analysis elements only, spelt as the documents spell them.
TEST(AnalysisNamesTest, OnlyTheFiveElementNames) {
  for (const char* name : AnalysisNames) EXPECT_TRUE(IsAnalysisName(name)) << name;
  for (const char* name : {"lateral", "Lateral ", "CDS", "Date", "Points", ""}) EXPECT_FALSE(IsAnalysisName(name)) << name;
}

TEST(AnalysisMirrored, OnlyALateralTracedFacingTheOtherWay) {
  struct Case {
    const char* name;
    const char* re1x;
    bool mirrored;
  } cases[] = {
      {"Lateral", "1", true},  {"Lateral", "0", false},  {"Lateral", "-5", false},
      {"Lateral", "", false},  {"Frontal", "1", false},  {"UpperArch", "100", false},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    auto a = Load(doc, c.name, "<Points>" + P("re1", c.re1x, "0") + "</Points><CalculatedPoints/>");
    EXPECT_EQ(c.mirrored, a->IsMirrored()) << c.name << " " << c.re1x;
  }
  TXMLDocument doc;
  EXPECT_FALSE(Load(doc, "Lateral", "<CalculatedPoints/>")->IsMirrored());
}

// Counts its script runs and adds a point behind the set's back, as a script may.
class TCountingAnalysis : public TXMLPointData {
public:
  void CalculatePoints(const IXMLPredefinedStructures&, const std::string& stageType) override {
    ++Runs;
    LastStageType = stageType;
    auto point = CalculatedPoints()->AddChild("Point");
    point->SetAttribute("Id", "direct");
  }
  int Runs = 0;
  std::string LastStageType;
};

TEST(AnalysisUpdate, RunsTheScriptAndReindexesTheConstructedPoints) {
  TXMLDocument doc;
  doc.LoadFromString("<Lateral><CalculatedPoints>" + P("c", "1", "2") + "</CalculatedPoints></Lateral>");
  auto a = doc.GetDocBinding<TCountingAnalysis>("Lateral");
  a->GetCalculatedPoint("c")->SetX(1.25);
  a->Update(nullptr, "PS");
  EXPECT_EQ(1, a->Runs);
  EXPECT_EQ("PS", a->LastStageType);
  EXPECT_TRUE(a->GetCalculatedPoint("direct"));
  EXPECT_DOUBLE_EQ(1.25, a->GetPoint("c")->GetX());  // caches survive the update
}

TEST(AnalysisUpdate, ScriptsAddNoPointWithoutTheLandmarksOfItsConstructions) {
  TXMLDocument doc;
  auto a = Load(doc, "Frontal", "<Points>" + P("lo", "1", "2") + "</Points><CalculatedPoints/>");
  a->Update(nullptr, "");
  a->CalculateSimulationPoints();
  EXPECT_EQ(0, a->CalculatedPoints()->ChildCount());
}

TEST(AnalysisWithoutSets, NothingIsReadFromAbsentSets) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral", "");
  EXPECT_EQ(nullptr, a->Points());
  EXPECT_EQ(nullptr, a->GetPoint("photo.li"));
  EXPECT_FALSE(a->IsValid2D("photo.li"));
  EXPECT_FALSE(a->IsValid3D("n"));
  EXPECT_FALSE(a->Exists("n"));
  EXPECT_EQ(nullptr, a->AddPoint("n"));
  EXPECT_EQ(nullptr, a->AddPoint("photo.n"));
  EXPECT_EQ(nullptr, a->GetOrAddCalculatedPoint("c"));
  a->DeletePoint("n");
  a->ClearCalculationPoint("c");
  a->CalculateMean("c", "a", "b");
  a->Update(nullptr, "");
  a->Clean();
  EXPECT_EQ(0, a->ChildCount());
}

TEST(AnalysisWithoutSets, DigitisedPointsWithoutConstructedSetStayReadable) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral", "<Points>" + P("a", "0", "0") + P("b", "10", "0") + "</Points>");
  EXPECT_DOUBLE_EQ(10, a->GetLength("a", "b"));
  a->CalculateMean("m", "a", "b");  // no constructed set: no result, no failure
  a->AssignPoint("m", "a");
  EXPECT_FALSE(a->Exists("m"));
  a->Translate({"b"}, 5, 0);
  EXPECT_EQ(15, a->GetPoint("b")->GetX());
}

TEST(AnalysisUnbound, AnAnalysisOfADiscardedDocumentAnswersNothing) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral", "<Points>" + P("a", "1", "2") + "</Points><CalculatedPoints/>");
  doc.Clear();
  EXPECT_EQ(nullptr, a->GetPoint("a"));
  EXPECT_FALSE(a->IsValid2D("a"));
  EXPECT_EQ(nullptr, a->GetOrAddCalculatedPoint("m"));
  a->CalculateMean("m", "a", "a");
  a->Grow({"a"}, "a", 10);
  EXPECT_FALSE(a->IsMirrored());
}

// The analysis keeps its point sets at hand between look-ups; every change of its child list must
// show in the next one, also for a set freed meanwhile.
TEST(AnalysisSets, SetsRemovedAddedOrMovedShowAtOnce) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral",
                "<Points>" + P("a", "1", "2") + "</Points><CalculatedPoints>" + P("c", "3", "4") +
                    "</CalculatedPoints><PhotoPoints>" + P("li", "5", "6") + "</PhotoPoints>");
  ASSERT_TRUE(a->IsValid2D("a") && a->IsValid2D("c") && a->IsValid2D("photo.li"));
  IXMLPoints points = a->Points();
  a->RemoveChild(points);
  EXPECT_FALSE(a->IsValid2D("a"));
  EXPECT_EQ(nullptr, a->Points());
  EXPECT_EQ(nullptr, a->AddPoint("a"));
  EXPECT_TRUE(a->IsValid2D("c"));

  IXMLPoints fresh = a->AddChild("Points")->As<TXMLPoints>();
  EXPECT_EQ(fresh, a->Points());
  EXPECT_FALSE(a->Exists("a"));
  fresh->AddPoint("a")->SetXY(7, 8);
  EXPECT_EQ(7, a->GetValidPoint("a")->GetX());
  a->InsertNodeBefore(points, fresh);  // the first of the name is found
  EXPECT_EQ(points, a->Points());
  EXPECT_EQ(1, a->GetPoint("a")->GetX());

  a->AddChild("Elsewhere")->AppendNode(a->PhotoPoints());
  EXPECT_FALSE(a->Exists("photo.li"));

  // A set nobody holds any more is freed once removed; the analysis must not reach it.
  a->RemoveChild(a->CalculatedPoints());
  doc.PurgeRemoved();
  EXPECT_FALSE(a->IsValid2D("c"));
  EXPECT_EQ(nullptr, a->GetOrAddCalculatedPoint("c"));
  a->AddChild("CalculatedPoints");
  a->CalculateMean("m", "a", "a");
  EXPECT_EQ(1, a->GetCalculatedPoint("m")->GetX());

  points.reset();
  fresh.reset();
  a->SetText("");
  doc.PurgeRemoved();
  EXPECT_FALSE(a->Exists("a"));
  EXPECT_FALSE(a->Exists("m"));
  EXPECT_EQ(0, a->GetLength("a", "m"));
}

TEST(AnalysisSets, AChildOfTheNameThatIsNoSetRaisesOnEveryLookUp) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral", "<Points>" + P("a", "1", "2") + "</Points>");
  ASSERT_TRUE(a->IsValid2D("a"));
  // Made under an element that does not know it, the moved element's node is no point set.
  IXMLNode foreign = a->AddChild("Elsewhere")->AddChild("Points");
  a->InsertNodeBefore(foreign, a->FirstChild());
  EXPECT_THROW(a->IsValid2D("a"), EIntfCastError);
  EXPECT_THROW(a->GetPoint("a"), EIntfCastError);
  a->RemoveChild(foreign);
  EXPECT_TRUE(a->IsValid2D("a"));
}

TEST(AnalysisChildren, PicturesAndVariablesByName) {
  TXMLDocument doc;
  auto a = Load(doc, "Lateral",
                "<Xray><Filename>x.bmp</Filename></Xray><Model/><CalculatedPoints/>"
                "<Variables><Variable Id=\"SNA\"><Value>82</Value></Variable></Variables>");
  ASSERT_TRUE(a->Xray());
  EXPECT_TRUE(a->Xray()->IsXray());
  EXPECT_EQ(a->Xray(), a->GetPicture("Xray"));
  EXPECT_EQ(nullptr, a->Photo());
  EXPECT_EQ(nullptr, a->GetPicture("Photo"));
  EXPECT_TRUE(a->Model()->IsModel());
  EXPECT_THROW(a->GetPicture("CalculatedPoints"), EIntfCastError);
  ASSERT_TRUE(a->GetVariables());
  EXPECT_TRUE(a->GetVariables()->GetVariable("SNA"));
  EXPECT_EQ(nullptr, Load(doc, "Frontal", "")->GetVariables());
}

TEST_F(Analysis, CleanEmptiesPicturesAndFreesTheIndexes) {
  a->AddChild("Photo")->As<TXMLPicture>()->SetFilename("face.jpg");
  a->Clean();
  EXPECT_EQ("", a->Photo()->GetFilename());
  EXPECT_EQ("72", a->Photo()->ChildText("ResolutionX"));
  EXPECT_EQ(0, a->Points()->Count());
  EXPECT_EQ(0, a->CalculatedPoints()->Count());
  EXPECT_EQ(0, a->PhotoPoints()->Count());
}

}  // namespace

// The analysis answers its look-ups from an index kept across them; each answer must be what the
// sets' own searches give on the same document at that moment, through every way the sets change:
// points added and deleted, one Id twice in a set, a point removed behind the index's back (with
// and without the Rehash asked for), a nested set made by its first point, a set replaced, and
// coordinates emptied or filled. Constructed points added one after another, also beside an
// invalid digitised point of their Id and while a listener changes the set, are looked up at once,
// as the constructions do; the whole table runs with the index kept across such an addition and
// with it built again.
class AnalysisIndex : public ::testing::TestWithParam<bool> {
protected:
  void TearDown() override { RecomputeShortcuts() = TRecomputeShortcuts(); }
};

INSTANTIATE_TEST_SUITE_P(KeptOnAdd, AnalysisIndex, ::testing::Bool());

TEST_P(AnalysisIndex, EveryLookUpAnswersAsTheSetsSearch) {
  RecomputeShortcuts().KeepIndexOnAdd = GetParam();
  TXMLDocument doc;
  auto a = Load(doc, "Lateral",
                "<Points>" + P("n", "", "5") + P("s", "100", "200", "7") + P("twice", "1", "1") +
                    P("twice", "2", "2") + P("digit", "", "1") + "<Points Id=\"LowerMain\">" + P("ciii", "10", "20", "30") +
                    "</Points></Points>"
                    "<PhotoPoints>" + P("li", "300", "400") + P("s", "-1", "-1") + "</PhotoPoints>"
                    "<CalculatedPoints>" + P("n", "50", "60") + P("s", "0", "0") + P("c3", "1", "2", "3") +
                    P("empty", "", "") + P("twice", "3", "3") + "</CalculatedPoints>");
  const std::vector<std::string> ids = {"n", "s", "twice", "c3", "empty", "LowerMain.ciii", "LowerMain.none",
                                        "photo.li", "photo.s", "photo.none", "li", "other.li", "missing", "",
                                        "photo.", ".", "new", "photo.new", "photo.m", "m", "m2", "m3", "digit",
                                        "LowerMain.cnew", "sneaked", "after"};
  // The search: each set asked on its own, in the analysis' order.
  const auto searched = [&](const std::string& id, bool validOnly) -> IXMLPoint {
    const auto accepted = [&](const IXMLPoint& p) { return p && (!validOnly || p->IsValid2D()); };
    if (IXMLPoint p = a->Points() ? a->Points()->GetPoint(id) : nullptr; accepted(p)) return p;
    if (IXMLPoint p = a->CalculatedPoints() ? a->CalculatedPoints()->GetPoint(id) : nullptr; accepted(p)) return p;
    if (id.rfind("photo.", 0) == 0 && a->PhotoPoints())
      if (IXMLPoint p = a->PhotoPoints()->GetPoint(id.substr(6)); accepted(p)) return p;
    return nullptr;
  };
  const auto expectAsSearched = [&](const char* step) {
    SCOPED_TRACE(step);
    for (int pass = 0; pass < 2; ++pass)  // the first asks the sets, the second the index
      for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const IXMLPoint any = searched(id, false), valid = searched(id, true);
        EXPECT_EQ(a->GetPoint(id), any);
        EXPECT_EQ(a->Exists(id), any != nullptr);
        EXPECT_EQ(a->GetValidPoint(id), valid);
        EXPECT_EQ(a->IsValid2D(id), valid != nullptr);
        const IXMLPoint digitised = a->Points() ? a->Points()->GetPoint(id) : nullptr;
        const IXMLPoint constructed = a->CalculatedPoints() ? a->CalculatedPoints()->GetPoint(id) : nullptr;
        EXPECT_EQ(a->IsValid3D(id), (digitised && digitised->IsValid3D()) || (constructed && constructed->IsValid3D()));
        EXPECT_EQ(a->GetCalculatedPoint(id), constructed);
      }
  };
  struct TStep {
    const char* Name;
    std::function<void()> Change;
  };
  const std::vector<TStep> steps = {
      {"as loaded", [] {}},
      {"a point added", [&] { a->AddPoint("new")->SetXY(1, 2); }},
      {"a constructed point added", [&] { a->GetOrAddCalculatedPoint("m")->SetXY(3, 4); }},
      {"the nested photo set made by its first point", [&] { a->GetOrAddCalculatedPoint("photo.m")->SetXY(5, 6); }},
      {"constructed points added and read in turn", [&] {
         a->CalculateMean("m2", "s", "s");
         EXPECT_EQ(100, a->GetValidPoint("m2")->GetX());
         a->CalculateMean("m3", "m2", "c3");
         EXPECT_TRUE(a->IsValid2D("m3"));
         a->AssignPoint("m2", "m3");
       }},
      {"a constructed point beside an invalid digitised one", [&] {
         EXPECT_FALSE(a->IsValid2D("digit"));
         a->AssignPoint("digit", "s");
         EXPECT_EQ(a->GetCalculatedPoint("digit"), a->GetValidPoint("digit"));
       }},
      {"a constructed point in a nested set made by it", [&] { a->CalculateMean("LowerMain.cnew", "s", "n"); }},
      {"a constructed point added while a listener adds another", [&] {
         EXPECT_FALSE(a->Exists("sneaked"));
         bool once = false;
         doc.OnChange = [&] {
           if (std::exchange(once, true)) return;
           a->CalculatedPoints()->AddPoint("sneaked")->SetXY(2, 2);
         };
         a->CalculateMean("after", "s", "s");
         doc.OnChange = nullptr;
       }},
      {"a photo landmark added", [&] { a->AddPoint("photo.new")->SetXY(7, 8); }},
      {"a point deleted", [&] { a->DeletePoint("s"); }},
      {"one of an Id twice deleted", [&] { a->DeletePoint("twice"); }},
      {"a nested point deleted", [&] { a->DeletePoint("LowerMain.ciii"); }},
      {"coordinates emptied and filled", [&] {
         a->GetPoint("n")->SetXY(9, 9);
         a->GetCalculatedPoint("c3")->Clear();
       }},
      {"a point removed behind the index, then freed", [&] {
         IXMLPoints photo = a->PhotoPoints();
         photo->RemoveChild(photo->GetPoint("li"));
         doc.PurgeRemoved();
       }},
      {"the set rehashed", [&] { a->PhotoPoints()->Rehash(); }},
      {"a point appended behind the index and rehashed", [&] {
         IXMLNode point = a->CalculatedPoints()->AddChild("Point");
         point->SetAttribute("Id", "empty");
         point->AddTextChild("X", "4");
         point->AddTextChild("Y", "4");
         a->CalculatedPoints()->Rehash();
       }},
      {"the constructed set replaced", [&] {
         a->RemoveChild(a->CalculatedPoints());
         doc.PurgeRemoved();
         a->AddChild("CalculatedPoints")->As<TXMLPoints>()->AddPoint("c3")->SetXY(1, 1);
       }},
  };
  for (const TStep& step : steps) {
    step.Change();
    expectAsSearched(step.Name);
  }
}
