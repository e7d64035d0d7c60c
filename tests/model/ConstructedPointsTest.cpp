// Checks the construction scripts of the analyses against hand-computed points: the lateral
// reference points, tooth coordinates and the outline crossing on a fixture set of outlines, the
// nasal-line block with its guards, the photo constructions, the jaw copies, the frontal and
// dental-arch points, the osteotomy points; that results whose landmarks are gone are cleared
// and that a second run changes nothing.

#include "model/PointData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/XMLWriter.h"

namespace {

struct TLandmark {
  const char* Id;
  double X, Y;
};

std::string Num(double v) { return std::to_string(static_cast<long long>(v)); }

std::string P(const TLandmark& p, const char* element = "Point") {
  std::string s = "<" + std::string(element);
  if (p.Id) s += std::string(" Id=\"") + p.Id + "\"";
  return s + "><X>" + Num(p.X) + "</X><Y>" + Num(p.Y) + "</Y></" + element + ">";
}

std::string Set(const char* name, const std::vector<TLandmark>& points) {
  std::string s = std::string("<") + name + ">";
  for (const TLandmark& p : points) s += P(p);
  return s + "</" + name + ">";
}

// Every structure has R0 = (0, 1000), so an axis P1->P2 of length L maps a structure point (x, y)
// by the factor k = L/1000, mirrored in x and turned onto the axis:
//   axis along +y, k = 1:              (x, y) -> (P1.x - x, P1.y + y)
//   axis along +x, k = 2:              (x, y) -> (P1.x + 2y, P1.y + 2x)
//   axis along -y, k = 1:              (x, y) -> (P1.x + x, P1.y - y)
//   axis (-1200, 1600), k = 2 (cos a = 0.8, sin a = 0.6):
//                                      (x, y) -> (P1.x - 1.6x - 1.2y, P1.y - 1.2x + 1.6y)
std::string Structure(const char* id, const std::vector<TLandmark>& points) {
  std::string s = std::string("<Structure Id=\"") + id + "\">" +
                  P({nullptr, 0, 1000}, "ReferencePoint");
  for (const TLandmark& p : points) s += P(p);
  return s + "</Structure>";
}

// The lower incisor outline, searched at the positions 23, 22, 21, 20, 19, 0, 1, ... On the
// axis iii (6000, -4500) -> aii (4800, -2900) the points land at
//   23 (0, 0) -> (6000, -4500)      22 (-100, 0) -> (6160, -4380)   21 (-200, 0) -> (6320, -4260)
//   20 (-250, -100) -> (6520, -4360) 19 (-250, 0) -> (6400, -4200)   0 (-250, 500) -> (5800, -3400)
//   1 to 5 (0, 1000) -> (4800, -2900), the others (0, 0).
std::string LowerIncisorOutline() {
  std::vector<TLandmark> points(24, TLandmark{nullptr, 0, 0});
  points[0] = {nullptr, -250, 500};
  for (int i = 1; i <= 5; ++i) points[i] = {nullptr, 0, 1000};
  points[19] = {nullptr, -250, 0};
  points[20] = {nullptr, -250, -100};
  points[21] = {nullptr, -200, 0};
  points[22] = {nullptr, -100, 0};
  return Structure("LateralLoInc", points);
}

std::string StructuresXml() {
  return "<PredefinedStructures>" + Structure("LateralUpInc", {{"iic", 100, 500}}) +
         Structure("LateralUpMol", {{"csm", 0, 1300}, {"osm", -100, 0}}) +
         Structure("LateralLoMol", {{"cim", -100, 300}, {"oim", 50, 0}}) + LowerIncisorOutline() +
         Structure("FrontalUpInc", {{"isif", -50, -800}}) +
         Structure("FrontalUpIncLeft", {{"isifl", 50, -800}}) +
         Structure("FrontalLoInc", {{"iiif", -50, -900}}) +
         Structure("FrontalLoIncLeft", {{"iiifl", 50, -900}}) + "</PredefinedStructures>";
}

const std::vector<TLandmark> kLateralPoints = {
    {"sa", 0, 0},          {"cbr1", -7000, 0},    {"re1", -1000, 3000},  {"re2", 1000, 3000},
    {"n", 8000, 0},        {"spg", 2000, -8000},  {"isi", 6100, -4000},  {"asi", 6100, -3000},
    {"msm", 3500, -5300},  {"rsm", 3500, -4300},  {"msml", 4300, -4700}, {"rsml", 4300, -3700},
    {"mim", 3000, -6000},  {"rim", 5000, -6000},  {"miml", 4000, -6000}, {"riml", 6000, -6000},
    {"iii", 6000, -4500},  {"aii", 4800, -2900},  {"sp", 7000, -2500},   {"pm", 2000, -2500},
    {"pml", 2500, -2500},  {"ma1", 500, -4000},   {"ma2", -4500, -4000}, {"mx1", 1000, -2000},
    {"mx2", 1000, 3000},   {"li", 7500, -3500}};

const std::vector<TLandmark> kLateralPhotoPoints = {
    {"li", 8000, -4000},  {"lnt", 9000, -1000}, {"ct", 5000, -5000}, {"sts", 8600, -5200},
    {"sti", 7640, -6980}, {"ns", 9000, 1000},   {"prn", 9600, 0}};

std::string LateralXml() {
  return "<Lateral>" + Set("Points", kLateralPoints) + Set("PhotoPoints", kLateralPhotoPoints) +
         "<CalculatedPoints/></Lateral>";
}

// Constructed inputs of the osteotomy script, here digitised.
const std::vector<TLandmark> kOsteotomyInputs = {
    {"opa", 5000, -5000}, {"mip", 3400, -6200}, {"mla", 0, -5800},     {"ag", 2000, -5800},
    {"iic", 6000, -3500}, {"osm", 3600, -5300}, {"osml", 4400, -4700}, {"sp", 7000, -2500},
    {"pm", 2000, -2500},  {"pml", 2500, -2500}, {"pg", 6000, -9000},   {"spg", 2000, -8000},
    {"mipl", 3000, -5500}, {"mlal", 0, -7500},  {"agl", 2000, -7500}};

std::string OsteotomyXml() {
  return "<Lateral>" + Set("Points", kOsteotomyInputs) + "<CalculatedPoints/></Lateral>";
}

std::string FrontalXml() {
  return "<Frontal>" +
         Set("Points", {{"ref1", 0, 0},         {"ref2", 0, -10000},    {"lo", 3000, 1000},
                        {"lol", -3000, 2000},   {"msif", 1000, -3000},  {"asif", 1000, -2000},
                        {"msifl", -1000, -3000}, {"asifl", -1000, -2000}, {"miif", 800, -5000},
                        {"aiif", 800, -6000},   {"miifl", -800, -5000}, {"aiifl", -800, -6000},
                        {"spf", -1500, 0},      {"gnf", 1500, -4000}}) +
         "<CalculatedPoints/></Frontal>";
}

std::string UpperArchXml() {
  return "<UpperArch>" +
         Set("Points", {{"ref1", 0, 0}, {"ref2", 0, -1000}, {"LPF", -1500, -2000},
                        {"RPF", 1500, -2000}, {"L6F", -2500, -3000}, {"R6F", 2500, -3400}}) +
         "<CalculatedPoints/></UpperArch>";
}

std::string LowerArchXml() {
  return "<LowerArch>" +
         Set("Points", {{"ref1", 0, 0}, {"LPC", -1000, -2000}, {"RPC", 1400, -200}}) +
         "<CalculatedPoints/></LowerArch>";
}

// Holds an analysis below a stage or a simulation element.
class TAnalysisParent : public TXMLNode {
protected:
  void AfterConstruction() override {
    for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"})
      RegisterChildNode<TXMLPointData>(name);
  }
};

// Every constructed point as (Id, X, Y) with the values in memory, photo points as "photo.<id>".
using TSnapshot = std::vector<std::tuple<std::string, double, double>>;

void Collect(const IXMLNode& set, const std::string& prefix, TSnapshot& out) {
  for (const IXMLNode& child : set->Children()) {
    if (auto point = child->TryAs<TXMLPoint>())
      out.emplace_back(prefix + point->GetId(), point->GetX(), point->GetY());
    else if (auto nested = child->TryAs<TXMLPoints>())
      Collect(nested, prefix + nested->Attribute("Id") + ".", out);
  }
}

class ConstructedPoints : public testing::Test {
protected:
  void SetUp() override {
    pssDoc.LoadFromString(StructuresXml());
    pss = GetPredefinedStructures(pssDoc);
  }

  // The analysis as the root, or below a parent element ("Stage", "Simulation").
  IXMLPointData Load(const std::string& xml, const std::string& parent = "") {
    if (parent.empty()) {
      doc.LoadFromString(xml);
      return doc.GetDocBinding<TXMLPointData>(xml.substr(1, xml.find_first_of(" />") - 1));
    }
    doc.LoadFromString("<" + parent + ">" + xml + "</" + parent + ">");
    return doc.GetDocBinding<TAnalysisParent>(parent)->FirstChild()->As<TXMLPointData>();
  }

  void ExpectAt(const IXMLPointData& a, const char* id, double x, double y) {
    ASSERT_TRUE(a->IsValid2D(id)) << id;
    IXMLPoint point = a->GetPoint(id);
    EXPECT_NEAR(x, point->GetX(), 1e-6) << id;
    EXPECT_NEAR(y, point->GetY(), 1e-6) << id;
  }

  void ExpectTable(const IXMLPointData& a, const std::vector<TLandmark>& expected) {
    for (const TLandmark& p : expected) ExpectAt(a, p.Id, p.X, p.Y);
  }

  TSnapshot Snapshot(const IXMLPointData& a) {
    TSnapshot out;
    Collect(a->CalculatedPoints(), "", out);
    return out;
  }

  TXMLDocument pssDoc;
  IXMLPredefinedStructures pss;
  TXMLDocument doc;
};

// ---------------------------------------------------------------- lateral

TEST_F(ConstructedPoints, LateralReferenceAndToothPoints) {
  IXMLPointData a = Load(LateralXml());
  a->Update(pss, "");
  ExpectTable(a, {
      // sa on re1-re2 (y = 3000): tp1 = (0, 3000); tp2 = sa moved 6000 along tp1->sa = (0, -1).
      {"tp1", 0, 3000},
      {"tp2", 0, -6000},
      // e = sa - cbr1 = (7000, 0); offset = -500 (0, 1) -> cbr1 - offset = (-7000, 500); cbr2_r
      // likewise (0, 500); then each moves 500 towards the other: cbr2_r to the moved cbr1_r.
      {"cbr1_r", -6500, 500},
      {"cbr2_r", -500, 500},
      // e = sa - tp2 = (0, 6000); offset = 10000 (-1, 0); tp2 - offset.
      {"vgl1", 10000, -6000},
      {"vgl2", -10000, -6000},
      // sa on n-spg: d = (-6000, -8000), t = (-8000, 0).d / |d|^2 = 0.48 -> n + 0.48 d.
      {"acr", 5120, -3840},
      // d = aii - iii = (-1200, 1600): iii + 40/93 d + 15/93 (1600, 1200).
      {"id", 6000 - 24000.0 / 93, -4500 + 82000.0 / 93},
      // Tooth coordinates, axis along +y (k = 1): iic (100, 500) on isi (6100, -4000).
      {"iic", 6000, -3500},
      {"csm", 3500, -4000},   // (0, 1300) on msm (3500, -5300)
      {"osm", 3600, -5300},   // (-100, 0)
      {"csml", 4300, -3400},  // (0, 1300) on msml (4300, -4700)
      {"osml", 4400, -4700},
      // Axis along +x, k = 2: cim (-100, 300) on mim (3000, -6000) -> (3000 + 600, -6000 - 200).
      {"cim", 3600, -6200},
      {"oim", 3000, -5900},  // (50, 0)
      {"ciml", 4600, -6200},  // on miml (4000, -6000)
      {"oiml", 4000, -5900},
      {"mop", 3600, -6200},
      {"mopl", 4600, -6200},
      // Line isi-csm is y = -4000; it crosses the axis at (5625, -4000), inside the axis, so the
      // outline is searched: the pairs 23-22 ... 20-19 stay below y = -4000, the pair 19-0 from
      // (6400, -4200) to (5800, -3400) crosses it a quarter of the way: x = 6400 - 150.
      {"ispi", 6250, -4000},
  });
  EXPECT_FALSE(a->IsValid2D("dsb"));  // "csb", "asb" not digitised
}

TEST_F(ConstructedPoints, NasalLineOfEachSide) {
  IXMLPointData a = Load(LateralXml(), "Stage");
  a->Update(pss, "TA");
  ExpectTable(a, {
      // iic-osm = (-2400, -1800), 30 mm: osm moves 18.5 mm back towards iic, u = (-0.8, -0.6):
      // (3600 + 1480, -5300 + 1110) = (5080, -4190). nl3 = nl0 + 1000 (1110, -1480) / 1850.
      {"nl3", 5680, -4990},
      // Line (5080, -4190) + t (600, -800) meets sp-pm (y = -2500) at t = -2.1125.
      {"nl1", 3812.5, -2500},
      {"nl2", 3812.5, -2500},
      {"nl", 7000, -2500},
      // iic-osml = (-1600, -1200), 20 mm: 12 mm only: (4400 + 960, -4700 + 720). nl0 ends here.
      {"nl0", 5360, -3980},
      {"nl3l", 5960, -4780},  // nl0 + 1000 (720, -960) / 1200
      {"nl1l", 4250, -2500},  // t = -1.85 on sp-pml
      {"nl2l", 4250, -2500},
  });
}

TEST_F(ConstructedPoints, NasalLineOnlyOnAPatientsOwnStage) {
  struct Case {
    const char* parent;
    const char* stageType;
    bool built;
  } cases[] = {
      {"Stage", "", true},           {"Stage", "SS", true}, {"Stage", "PS", false},
      {"Stage", "AS", false},        {"Simulation", "", false},
      {"Simulation", "TA", false},
  };
  const std::vector<const char*> nasal = {"nl0", "nl1", "nl2", "nl3", "nl", "nl1l", "nl2l", "nl3l"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " " + c.stageType);
    IXMLPointData a = Load(LateralXml(), c.parent);
    a->Update(pss, c.stageType);
    for (const char* id : nasal) EXPECT_EQ(c.built, a->IsValid2D(id)) << id;
    ExpectAt(a, "tp2", 0, -6000);  // the rest of the script runs in every case
    ExpectAt(a, "uj_sp", 500, 6000);
  }
}

TEST_F(ConstructedPoints, NasalLineKeepsItsPointsWhereItIsNotBuilt) {
  IXMLPointData a = Load(LateralXml(), "Stage");
  a->Update(pss, "");
  a->GetPoint("sp")->SetXY(7000, -3000);
  a->Update(pss, "PS");
  ExpectAt(a, "nl", 7000, -2500);
  ExpectAt(a, "nl1", 3812.5, -2500);
  ExpectAt(a, "uj_sp", 1000, 6000);  // sp - mx1 = (6000, -1000), turned by 90 degrees

  // Without "pml" the second side's guard fails: that side keeps its points, the first is built.
  a->DeletePoint("pml");
  a->GetPoint("sp")->SetXY(7000, -2500);
  a->Update(pss, "");
  ExpectAt(a, "nl0", 5080, -4190);  // no longer overwritten by the second side's
  ExpectAt(a, "nl1", 3812.5, -2500);
  ExpectAt(a, "nl1l", 4250, -2500);
}

TEST_F(ConstructedPoints, PhotoConstructionsReadThePhotoLandmarks) {
  IXMLPointData a = Load(LateralXml());
  a->Update(pss, "");
  ExpectTable(a, {
      // li on lnt-ct: d = (-4000, -4000), t = (-1000, -3000).d / 32e6 = 0.5.
      {"photo.lie", 7000, -3000},
      {"photo.lip", 8000, 0},  // on n-sa, the x axis of the X-ray
      // acr-sa has the direction u = (0.8, -0.6); sts = 10000 u + 1000 (0.6, 0.8).
      {"photo.stsp", 8000, -6000},
      // sti - sts = (-960, -1780) = -2000 (0.6, 0.8) + (240, -180).
      {"photo.stip", 7400, -6800},
      {"photo.sto", 8300, -5600},  // sts + (stip - sts) / 4
      {"photo.mn", 9300, 500},
      {"lip", 7500, 0},  // the X-ray's own li
  });
  EXPECT_FALSE(a->IsValid2D("lie"));  // the X-ray has no lnt and ct
  EXPECT_EQ(a->CalculatedPoints(), a->GetPoint("photo.lie")->ParentNode()->ParentNode());
}

TEST_F(ConstructedPoints, JawCopiesCarriedOntoTheReferenceLine) {
  IXMLPointData a = Load(LateralXml());
  a->Update(pss, "");
  ExpectTable(a, {
      // ma1->ma2 points along -x like sa->cbr1: a shift by sa - ma1 = (-500, 4000). Lengths
      // are kept: lj_ma2 lies 50 mm from sa, not on cbr1.
      {"lj_ma1", 0, 0},
      {"lj_ma2", -5000, 0},
      {"lj_cim", 3100, -2200},
      {"lj_iii", 5500, -500},
      {"lj_id", 5500 - 24000.0 / 93, -500 + 82000.0 / 93},
      // mx1->mx2 points along +y: a turn by 90 degrees, (x, y) -> (-y, x), of P - mx1.
      {"uj_mx1", 0, 0},
      {"uj_mx2", -5000, 0},
      {"uj_sp", 500, 6000},
      {"uj_nl1", 500, 2812.5},
      {"uj_osm", 3300, 2600},
  });
  EXPECT_FALSE(a->IsValid2D("lj_go"));   // "go" not digitised
  EXPECT_FALSE(a->IsValid2D("uj_opa"));  // "opa" needs "pop"
}

// ---------------------------------------------------------------- missing landmarks

TEST_F(ConstructedPoints, FewLandmarksGiveOnlyTheirPoints) {
  IXMLPointData a = Load("<Lateral>" +
                         Set("Points", {{"sa", 0, 0}, {"re1", -1000, 3000}, {"re2", 1000, 3000}}) +
                         "<PhotoPoints/><CalculatedPoints/></Lateral>");
  a->Update(pss, "");
  std::set<std::string> ids;
  for (const auto& [id, x, y] : Snapshot(a)) ids.insert(id);
  EXPECT_EQ((std::set<std::string>{"tp1", "tp2", "vgl1", "vgl2"}), ids);
  ExpectAt(a, "tp2", 0, -6000);

  for (const char* name : {"Frontal", "UpperArch", "LowerArch"}) {
    SCOPED_TRACE(name);
    IXMLPointData empty = Load(std::string("<") + name + "><CalculatedPoints/></" + name + ">");
    empty->Update(pss, "");
    EXPECT_EQ(0, empty->CalculatedPoints()->ChildCount());
  }
}

TEST_F(ConstructedPoints, DeletedLandmarksLeaveNoStaleResult) {
  IXMLPointData a = Load(LateralXml());
  a->Update(pss, "");
  // Without re1, tp2 is not left at sa, and the lines through it go as well.
  a->DeletePoint("re1");
  a->DeletePoint("cbr1");
  a->Update(pss, "");
  for (const char* id : {"tp1", "tp2", "vgl1", "vgl2", "cbr1_r", "cbr2_r"})
    EXPECT_FALSE(a->IsValid2D(id)) << id;

  const std::size_t count = Snapshot(a).size();
  a->Points()->DeleteAllPoints();
  a->PhotoPoints()->DeleteAllPoints();
  a->Update(pss, "");
  const std::set<std::string> nasal = {"nl0", "nl1", "nl2", "nl3", "nl", "nl1l", "nl2l", "nl3l"};
  const TSnapshot after = Snapshot(a);
  EXPECT_EQ(count, after.size());  // elements stay
  // Every result is cleared but those of the guarded block, which keeps its own.
  for (const auto& [id, x, y] : after) EXPECT_EQ(nasal.count(id) == 1, a->IsValid2D(id)) << id;
}

TEST_F(ConstructedPoints, WithoutStructuresTheToothPointsAreCleared) {
  IXMLPointData a = Load(LateralXml());
  a->Update(pss, "");
  a->Update(nullptr, "");
  for (const char* id : {"iic", "csm", "osm", "cim", "mop", "ispi", "opa", "lj_cim", "uj_osm"})
    EXPECT_FALSE(a->IsValid2D(id)) << id;
  ExpectAt(a, "tp2", 0, -6000);
  ExpectAt(a, "nl1", 3812.5, -2500);  // its guard fails: the block keeps what it had
}

// ---------------------------------------------------------------- frontal and dental arches

TEST_F(ConstructedPoints, FrontalPoints) {
  IXMLPointData a = Load(FrontalXml());
  a->Update(pss, "");
  ExpectTable(a, {
      {"lom", 0, 1500},
      // e = ref2 - ref1 = (0, -10000); offset = 11000 (1, 0); ref1 - offset.
      {"m", -11000, 0},
      {"ml", 11000, 0},
      {"isif", 1050, -3800},    // (-50, -800) on the +y axis msif-asif
      {"isifl", -1050, -3800},  // (50, -800)
      {"iiif", 750, -4100},     // (-50, -900) on the -y axis miif-aiif: (P1.x + x, P1.y - y)
      {"iiifl", -750, -4100},
      {"msifm", 0, -3000},
      {"miifm", 0, -5000},
      {"msifmp", 0, -3000},
      // spf-gnf has u = (0.6, -0.8); (msifm - spf).u = (1500, -3000).u = 3300.
      {"msifmpc", 480, -2640},
      {"gnfp", 0, -4000},
  });
  EXPECT_FALSE(a->IsValid2D("gnfpr"));
}

TEST_F(ConstructedPoints, DentalArchPoints) {
  IXMLPointData upper = Load(UpperArchXml());
  upper->Update(pss, "");
  // L6F-R6F crosses the midline x = 0 half way: y = -3200.
  ExpectTable(upper, {{"rep", 0, -2000}, {"M6F", 0, -3200}, {"MPF", 0, -2000}});
  EXPECT_FALSE(upper->IsValid2D("M6L"));

  IXMLPointData lower = Load(LowerArchXml());
  lower->Update(pss, "");
  // LPC-RPC = (2400, 1800) runs along (0.8, 0.6); ref1 - LPC = (1000, 2000) has 2000 along it.
  ExpectAt(lower, "rep", 600, -800);
  EXPECT_EQ(1, lower->CalculatedPoints()->ChildCount());
}

// ---------------------------------------------------------------- osteotomy


TEST_F(ConstructedPoints, OsteotomyPoints) {
  IXMLPointData a = Load(OsteotomyXml());
  a->CalculateSimulationPoints();
  ExpectTable(a, {
      // opa->mip runs along u = (-0.8, -0.6): omds = mip + 2000 u = (1800, -7400); omcs lies
      // 8 mm beside it on the side of opa - omds turned by +90 degrees, n = (-0.6, 0.8); the cut
      // line omds + s (-3, 4) meets mla-ag (y = -5800) at s = 400; omds then becomes omcs.
      {"omcs", 1320, -6760},
      {"omds", 1320, -6760},
      {"omci", 600, -5800},
      {"omdi", 600, -5800},
      // mddi starts as omds did; mcms and mcmi lie 16 and 24 mm along n from it. The line from
      // each towards mddi, -n, turned by +90 degrees is m = (0.8, 0.6): mccs = mcms - 800 m,
      // mcci = mcmi - 800 m, mdds = mdms + 800 m, and mddi = mdmi + 800 m.
      {"mcms", 840, -6120},
      {"mdmi", 360, -5480},
      {"mccs", 200, -6600},
      {"mcci", -280, -5960},
      {"mdds", 1480, -5640},
      {"mddi", 1000, -5000},
      // The cut starts from osm moved as nl0 is: 18.5 mm on this arch, 12 mm on the other side.
      {"oxmi", 5080, -4190},
      {"oxmil", 5360, -3980},
      {"oxni", 5080, -4190},  // overwritten by oxmi at the end
      // e = sp - pm = (5000, 0) turned by +90 degrees is (0, 1): oxcs = pm - 800 (0, 1).
      {"oxcs", 2000, -3300},
      {"oxci", 2000, -2500},
      {"osds", 4000, -8500},
      {"oscs", 600, -5800},
  });

  // A second run after "opa" is gone: every point built from it, directly or through another,
  // is cleared rather than left at its value of the first run; the maxillary cut stands.
  a->DeletePoint("opa");
  a->CalculateSimulationPoints();
  for (const char* id : {"omds", "omcs", "omci", "omdi", "omdsl", "omcsl", "omcil", "omdil",
                         "mddi", "mcms", "mdms", "mcmi", "mdmi", "mccs", "mcci", "mdds", "mddil",
                         "mcmsl", "mdmsl", "mcmil", "mdmil", "mccsl", "mccil", "mddsl"}) {
    IXMLPoint point = a->GetCalculatedPoint(id);
    EXPECT_TRUE(point && !point->IsValid2D()) << id;
  }
  ExpectAt(a, "oxcs", 2000, -3300);
  ExpectAt(a, "oscs", 600, -5800);

  // Exactly 26 mm apart is a long arch: osm = iic - 2600 (0.8, 0.6) moves 18.5 mm.
  a->GetPoint("osm")->SetXY(3920, -5060);
  a->CalculateSimulationPoints();
  ExpectAt(a, "oxmi", 5400, -3950);
  a->DeletePoint("iic");
  a->CalculateSimulationPoints();
  ExpectAt(a, "oxmi", 3920, -5060);  // a plain copy of osm
}

TEST_F(ConstructedPoints, OsteotomyPointsOnlyForALateralAnalysis) {
  IXMLPointData a =
      Load("<Frontal>" + Set("Points", kOsteotomyInputs) + "<CalculatedPoints/></Frontal>");
  a->CalculateSimulationPoints();
  EXPECT_EQ(0, a->CalculatedPoints()->ChildCount());
}

// ---------------------------------------------------------------- repeatability

TEST_F(ConstructedPoints, ASecondRunGivesTheSamePoints) {
  const std::string fixtures[] = {LateralXml(), OsteotomyXml(), FrontalXml(), UpperArchXml(),
                                  LowerArchXml()};
  for (const std::string& xml : fixtures) {
    IXMLPointData a = Load(xml, "Stage");
    SCOPED_TRACE(a->NodeName());
    // Each script alone: the lateral one reads some osteotomy points, which exist only after
    // the osteotomy script has run once.
    for (int script = 0; script < 2; ++script) {
      auto run = [&] { script == 0 ? a->Update(pss, "") : a->CalculateSimulationPoints(); };
      run();
      const TSnapshot first = Snapshot(a);
      const std::string firstText = XmlNodeToString(a->CalculatedPoints());
      ASSERT_FALSE(first.empty());
      run();
      EXPECT_EQ(first, Snapshot(a));
      EXPECT_EQ(firstText, XmlNodeToString(a->CalculatedPoints()));
    }
  }
}

}  // namespace
