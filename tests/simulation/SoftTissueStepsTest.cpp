// Checks the soft-tissue response: the upper-lip move at each threshold of the incisor change and
// the lip reserve, the base change outside surgery, the lip closure and the rebuilt lower lip
// (from the stage's own lips when the stage has its stomion),
// each lip adjustment, the photo profile with its columella, the soft tissue over the jaws,
// missing landmarks on either profile and degenerate lines that leave landmarks unmoved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/Point.h"
#include "model/PointData.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

// The profiles are given in line coordinates: a along the reference line from "sa" (origin)
// towards "acr", b across it. Documents hold x = 0.8a - 0.6b, y = 0.6a + 0.8b, so no line of the
// fixture is parallel to an axis and a foot's distance from "sa" is its a.
struct AB {
  double a = 0, b = 0;
};
using Profile = std::map<std::string, std::pair<int, int>>;  // id -> (a, b)

AB FromXY(double x, double y) { return {0.8 * x + 0.6 * y, -0.6 * x + 0.8 * y}; }

// Integer document coordinates: b moves by up to 4 units (only where a is not a multiple of 5).
std::pair<int, int> XY(int a, int b) {
  b += ((3 * a - b) % 5 + 5) % 5;
  return {(4 * a - 3 * b) / 5, (3 * a + 4 * b) / 5};
}

std::string Point(const std::string& id, int a, int b) {
  const auto [x, y] = XY(a, b);
  return Pt(id, x, y);
}

bool IsPhoto(const std::string& id) { return id.rfind("photo.", 0) == 0; }

// The reference profile; T is the lip reserve of both profiles. Lips closed, nothing moved.
Profile Xray(int T) {
  return {{"sa", {0, 0}},       {"acr", {10000, 0}},  {"n", {1000, -5000}},
          {"sp", {5000, 1000}}, {"isi", {8000, 3000}}, {"asi", {6100, 3000}},
          {"ss", {7000, 1500}}, {"sss", {9000 + T, 1500}}, {"sm", {7500, 6000}},
          {"sms", {8500, 6000}}, {"ls", {9000, 2500}}, {"lst", {8800, 2700}},
          {"sts", {8800, 3000}}, {"sti", {8800, 3000}}, {"pgs", {9000, 6500}},
          {"li", {8900, 3600}},  {"lit", {8700, 3900}}, {"llt", {8600, 4500}}};
}

// The X-ray profile with the photo's soft tissue 200 further along the line.
Profile WithPhoto(int T) {
  Profile p = Xray(T);
  const Profile photo = {{"ls", {9200, 2500}},  {"lst", {9000, 2700}}, {"pls", {9100, 2600}},
                         {"sts", {9000, 3000}}, {"sti", {9000, 3000}}, {"pgs", {9200, 6500}},
                         {"li", {9100, 3600}},  {"lit", {8900, 3900}}, {"pli", {9000, 4200}},
                         {"llt", {8800, 4500}}, {"sl", {8700, 5200}},  {"sss", {9200 + T, 1500}},
                         {"sms", {8700, 6000}}, {"col", {9500, 1000}}};
  for (const auto& [id, ab] : photo) p["photo." + id] = ab;
  return p;
}

Profile Moved(Profile p, const std::vector<std::string>& ids, int da) {
  for (const std::string& id : ids) p[id].first += da;
  return p;
}

std::string ReferenceLateral(const Profile& p) {
  std::string points, photo;
  for (const auto& [id, ab] : p)
    (IsPhoto(id) ? photo : points) += Point(IsPhoto(id) ? id.substr(6) : id, ab.first, ab.second);
  return "<Lateral><Points>" + points + "</Points><PhotoPoints>" + photo +
         "</PhotoPoints><CalculatedPoints/></Lateral>";
}

// As the preparation leaves it: every landmark a calculated point, the photo ones nested.
std::string SimulatedLateral(const Profile& p) {
  std::string points, photo;
  for (const auto& [id, ab] : p)
    (IsPhoto(id) ? photo : points) += Point(IsPhoto(id) ? id.substr(6) : id, ab.first, ab.second);
  return "<Lateral><CalculatedPoints>" + points + "<Points Id='photo'>" + photo +
         "</Points></CalculatedPoints></Lateral>";
}

const char* const kLipFields[] = {"LitHorAdjust", "LitVerAdjust", "LiHorAdjust",  "LiVerAdjust",
                                  "PliHorAdjust", "PliVerAdjust", "LltHorAdjust", "LltVerAdjust",
                                  "SlHorAdjust",  "SlVerAdjust"};

// A lip frame with every field 0 but Field, which holds 1.
std::string LipFrame(const std::string& field) {
  std::string body;
  for (const char* name : kLipFields)
    body += std::string("<") + name + ">" + (field == name ? "1" : "0") + "</" + name + ">";
  return "<LipAdjustment>" + body + "</LipAdjustment>";
}

struct SoftTissue {
  StepFixture f;

  SoftTissue(const Profile& reference, const Profile& simulated, const std::string& type = "Ortho",
             const std::string& frames = "")
      : f(ReferenceLateral(reference),
          "<Type>" + type + "</Type>" + frames + SimulatedLateral(simulated)) {
    // The feet the reference stage's own construction holds.
    TXMLPointData& r = *f.stage->Lateral();
    r.CalculateTrans("pr", "isi", "asi", -31.0 / 190, 9.0 / 19);
    const std::pair<const char*, const char*> feet[] = {
        {"spp", "sp"},   {"prp", "pr"},   {"isip", "isi"},        {"lsp", "ls"},
        {"ssp", "ss"},   {"tsp", "sss"},  {"smp", "sm"},          {"smsp", "sms"},
        {"photo.lsp", "photo.ls"},        {"photo.tsp", "photo.sss"},
        {"photo.smsp", "photo.sms"}};
    for (const auto& [foot, p] : feet) r.CalculateProjection(foot, p, "acr", "sa");
  }

  // The stomion the reference stage's own construction builds, on both profiles.
  void StageStomion() {
    TXMLPointData& r = *f.stage->Lateral();
    for (const std::string prefix : {"", "photo."}) {
      r.CalculateProjection(prefix + "stsp", prefix + "sts", "acr", "sa");
      r.CalculateProjection(prefix + "stip", prefix + "sti", prefix + "sts", prefix + "stsp");
      r.CalculatePropMean(prefix + "sto", prefix + "sts", prefix + "stip", 0.25);
    }
  }

  void Run() { SimulateSoftTissue(f.run); }

  AB At(const std::string& id) const {
    IXMLPoint p = f.Lateral()->GetValidPoint(id);
    EXPECT_TRUE(p) << id;
    return p ? FromXY(p->GetX(), p->GetY()) : AB{NAN, NAN};
  }
};

void ExpectAt(const SoftTissue& s, const std::string& id, AB expected, double tolerance = 1e-6) {
  const AB got = s.At(id);
  EXPECT_NEAR(expected.a, got.a, tolerance) << id;
  EXPECT_NEAR(expected.b, got.b, tolerance) << id;
}

void ExpectUnmoved(const SoftTissue& s, const Profile& input, const std::string& id) {
  const auto [x, y] = XY(input.at(id).first, input.at(id).second);
  ExpectAt(s, id, FromXY(x, y));
}

AB Plus(AB p, AB direction, double length) {
  const double n = std::hypot(direction.a, direction.b);
  return {p.a + length * direction.a / n, p.b + length * direction.b / n};
}

TEST(SoftTissueStepsTest, UpperLipMoveAtEachThreshold) {
  // The lip itself does not move (L = 0), so "ls" moves by M and "lst" by 0.9 M along the line;
  // the closure moves them across it only.
  const struct {
    int I, T;
    double M;
  } cases[] = {
      {-1, 100, 0},       {0, 100, 0},      {1, 100, 0.7},  // I around 0
      {299, -100, 209.3}, {300, -100, 210},                 // I around 300 with T < 0
      {301, -100, (0.7 * 301 - 300) * 0.35 + 210},
      {400, -1, 203},     {400, 0, 280},                    // T around 0, I >= 0
      {-100, 0, -100},    {-100, 1, -99},                   // T around 0, I < 0
      {-100, 99, -1},     {-100, 100, 0},   {-100, 101, 0}, // |I| around T
  };
  for (const auto& c : cases) {
    const Profile reference = Xray(c.T);
    SoftTissue s(reference, Moved(reference, {"isi", "asi"}, c.I));
    s.Run();
    EXPECT_NEAR(9000 + c.M, s.At("ls").a, 1e-6) << "I " << c.I << " T " << c.T;
    EXPECT_NEAR(8800 + 0.9 * c.M, s.At("lst").a, 1e-6) << "I " << c.I << " T " << c.T;
  }
}

TEST(SoftTissueStepsTest, BaseChangeCountsOutsideSurgery) {
  // Incisors 200 forward on a base 300 forward, lip unmoved, T 50: outside surgery I = -100
  // and L = -300, so M = I - L + T; a surgical simulation sees I = 200, L = 0, M = 0.7 I.
  const Profile reference = Xray(50);
  const Profile moved = Moved(Moved(reference, {"isi", "asi"}, 200), {"sp"}, 300);
  for (const auto& [type, M] :
       {std::pair{"Ortho", 250.0}, {"Growth", 250.0}, {"Surgical", 140.0}}) {
    SoftTissue s(reference, moved, type);
    s.Run();
    EXPECT_NEAR(9000 + M, s.At("ls").a, 1e-6) << type;
  }
}

TEST(SoftTissueStepsTest, UnmovedProfileClosesTheLipsAndRebuildsTheLowerLip) {
  Profile p = Xray(0);
  p["sti"] = {8800, 3400};
  SoftTissue s(p, p);
  s.Run();
  // "stip" (8800, 3400), "sto" a quarter of the way from "sts": K = 100.
  for (const char* id : {"sto", "sts", "sti"}) ExpectAt(s, id, {8800, 3100});
  ExpectAt(s, "ls", {9000, 2500 + 75});   // -0.75 K from "stip" towards the line
  ExpectAt(s, "lst", {8800, 2700 + 85});  // -0.85 K
  // "stoq" (9000, 3100) on the lip line a = 9000, then 50 further from "sto"; W = 0.75 * 525,
  // Q = (200 / 3 + 200) / 2.
  const AB stoq = {9050, 3100}, down = {50, -3400}, ahead = {1, 0};
  const double W = 393.75, Q = 400.0 / 3;
  ExpectAt(s, "stoq", stoq);
  ExpectAt(s, "li", Plus(stoq, down, -W - 50));
  ExpectAt(s, "lit", Plus(Plus(stoq, down, -0.45 * W), ahead, -1.1 * Q));
  ExpectAt(s, "llt", Plus(Plus(stoq, down, -1.5 * W - 100), ahead, -1.2 * Q - 75));
  ExpectUnmoved(s, p, "sss");
  ExpectUnmoved(s, p, "sms");
}

// With the stage's own stomion the lips start from the stage's: lips traced apart stay apart and
// the lower lip stays where it was traced when nothing moved, on both profiles.
TEST(SoftTissueStepsTest, UnmovedProfileKeepsTheStagesOwnLips) {
  Profile p = WithPhoto(0);
  p["sti"] = {8800, 3400};
  p["photo.sti"] = {9000, 3400};
  SoftTissue s(p, p);
  s.StageStomion();
  s.Run();
  for (const auto& [id, ab] : p) ExpectUnmoved(s, p, id);
}

// The lower lip moves from the stage's own lip as far as its rebuilt place moves: by the
// difference between the places rebuilt after a change and without one.
TEST(SoftTissueStepsTest, LowerLipMovesFromTheStagesOwnLipByTheChangeOfItsRebuiltPlace) {
  const Profile p = WithPhoto(0);
  const Profile advanced = Moved(p, {"isi", "asi"}, 100);
  SoftTissue still(p, p), moved(p, advanced), fromStage(p, advanced);
  still.Run();
  moved.Run();
  fromStage.StageStomion();
  fromStage.Run();
  for (const char* id : {"li", "lit", "llt", "photo.li", "photo.lit", "photo.pli", "photo.llt",
                         "photo.sl"}) {
    const auto [x, y] = XY(p.at(id).first, p.at(id).second);
    const AB own = FromXY(x, y), change = {moved.At(id).a - still.At(id).a,
                                           moved.At(id).b - still.At(id).b};
    ExpectAt(fromStage, id, {own.a + change.a, own.b + change.b});
  }
  // The stomion follows the upper lip by half its move (M = 70), as on a closed profile.
  ExpectAt(fromStage, "sts", {8835, 3000});
  ExpectAt(fromStage, "sti", {8835, 3000});
}

TEST(SoftTissueStepsTest, EachLipAdjustmentMovesItsOwnPoints) {
  // 1 mm moves by 100 along "sto"->"stoq" (Hor) or against "pgs"->"stoq" (Ver), the same on
  // both profiles; the lips are closed, so the directions are the same on both.
  const AB down = {50, -3500}, ahead = {1, 0};
  const struct {
    const char* Field;
    std::vector<std::string> Moves;
    bool Horizontal;
  } cases[] = {
      {"LiHorAdjust", {"li", "photo.li"}, true},    {"LiVerAdjust", {"li", "photo.li"}, false},
      {"LitHorAdjust", {"lit", "photo.lit"}, true}, {"LitVerAdjust", {"lit", "photo.lit"}, false},
      {"LltHorAdjust", {"llt", "photo.llt"}, true}, {"LltVerAdjust", {"llt", "photo.llt"}, false},
      {"PliHorAdjust", {"photo.pli"}, true},        {"PliVerAdjust", {"photo.pli"}, false},
      {"SlHorAdjust", {"photo.sl"}, true},          {"SlVerAdjust", {"photo.sl"}, false},
  };
  const std::vector<std::string> lowerLip = {"li",        "lit",       "llt",      "photo.li",
                                             "photo.lit", "photo.pli", "photo.llt", "photo.sl"};
  const Profile p = WithPhoto(0);
  SoftTissue plain(p, p);  // no lip frame: every adjustment 0
  plain.Run();
  for (const auto& c : cases) {
    SoftTissue s(p, p, "Ortho", LipFrame(c.Field));
    s.Run();
    for (const std::string& id : lowerLip) {
      const bool moves = std::find(c.Moves.begin(), c.Moves.end(), id) != c.Moves.end();
      const AB base = plain.At(id);
      const AB expected = !moves        ? base
                          : c.Horizontal ? Plus(base, ahead, 100)
                                         : Plus(base, down, -100);
      EXPECT_NEAR(expected.a, s.At(id).a, 1e-6) << c.Field << " " << id;
      EXPECT_NEAR(expected.b, s.At(id).b, 1e-6) << c.Field << " " << id;
    }
  }
}

TEST(SoftTissueStepsTest, PhotoProfileFollowsAndItsColumellaWithIt) {
  // Incisors 100 forward: I = 100, M = 70 on both profiles.
  Profile p = WithPhoto(0);
  p["photo.sti"] = {9000, 3400};
  SoftTissue s(p, Moved(p, {"isi", "asi"}, 100));
  s.Run();
  // Photo closure: "photo.sts" at 9035 after 0.5 M, "photo.stip" (9035, 3400), K = 100, G = 300.
  for (const char* id : {"photo.sto", "photo.sts", "photo.sti"}) ExpectAt(s, id, {9035, 3100});
  ExpectAt(s, "photo.ls", {9270, 2500 - (0.25 * 70 - 75)});
  ExpectAt(s, "photo.pls", {9163, 2600 - (0.25 * 70 - 75)});
  ExpectAt(s, "photo.lst", {9063, 2700 - (0.2 * 70 - 85)});
  // The X-ray stomion closes at 8835 (C1 = 35), the columella did not move (C2 = 0); then it
  // goes 1.2 G towards "n".
  const AB col = {9535, 1000}, n = {1000, -5000};
  ExpectAt(s, "photo.col", Plus(col, {n.a - col.a, n.b - col.b}, 1.2 * 300));
  // The reference lateral keeps the two projections made for the columella.
  const IXMLPointData reference = s.f.stage->Lateral();
  for (const auto& [id, a] : {std::pair{"tp3", 8800.0}, {"photo.colp", 9500.0}}) {
    IXMLPoint point = reference->GetCalculatedPoint(id);
    ASSERT_TRUE(point && point->IsValid2D()) << id;
    EXPECT_NEAR(a, FromXY(point->GetX(), point->GetY()).a, 1e-6) << id;
  }
}

TEST(SoftTissueStepsTest, ProfileWithoutPhotoPointsGetsNoPhotoPoints) {
  const Profile p = Xray(0);
  SoftTissue s(p, Moved(p, {"isi", "asi"}, 100));
  s.Run();
  EXPECT_NEAR(9070, s.At("ls").a, 1e-6);
  const IXMLPoints set = s.f.Lateral()->CalculatedPoints();
  for (const char* id : {"photo.lsp", "photo.stsp", "photo.sto", "photo.stoq", "photo.li",
                         "photo.colp", "photo.tsp", "photo.smsp"})
    EXPECT_FALSE(set->Exists(id)) << id;
}

TEST(SoftTissueStepsTest, SoftTissueOverTheJawsTakesSevenTenthsOfTheHardChange) {
  const Profile p = WithPhoto(0);
  SoftTissue s(p, Moved(Moved(p, {"ss"}, 100), {"sm"}, 200));
  s.Run();
  ExpectAt(s, "sss", {9070, 1500});
  ExpectAt(s, "photo.sss", {9270, 1500});
  ExpectAt(s, "sms", {8640, 6000});
  ExpectAt(s, "photo.sms", {8840, 6000});
}

TEST(SoftTissueStepsTest, MissingLandmarksLeaveWhatTheyWouldRebuildInPlace) {
  // Without the lip line's end or the lower stomion nothing of the lower lip can be rebuilt:
  // the landmarks stay as copied, and the other profile is still rebuilt.
  const struct {
    const char* Missing;
    std::vector<std::string> Kept;
    const char* Rebuilt;
  } cases[] = {
      {"pgs", {"li", "lit", "llt"}, "photo.li"},
      {"sti", {"sts", "li", "lit", "llt"}, "photo.li"},
      {"photo.pgs", {"photo.li", "photo.lit", "photo.pli", "photo.llt", "photo.sl"}, "li"},
      {"photo.sti", {"photo.sts", "photo.li", "photo.lit", "photo.pli", "photo.llt", "photo.sl"},
       "li"},
  };
  for (const auto& c : cases) {
    Profile p = WithPhoto(0);
    p.erase(c.Missing);
    SoftTissue s(p, p);
    s.Run();
    for (const std::string& id : c.Kept) ExpectUnmoved(s, p, id);
    const auto [x, y] = XY(p.at(c.Rebuilt).first, p.at(c.Rebuilt).second);
    EXPECT_GT(std::hypot(s.At(c.Rebuilt).a - FromXY(x, y).a, s.At(c.Rebuilt).b - FromXY(x, y).b),
              1)
        << c.Missing;
  }
}

TEST(SoftTissueStepsTest, FootMissingOnOneSideCountsAsNoChange) {
  // The lip moved 100 by itself while the reference holds no foot of it: L counts as 0, not as
  // the lip's whole distance from "sa", so M = 0 and the lip keeps its place.
  const Profile p = Xray(0);
  SoftTissue s(p, Moved(p, {"ls"}, 100));
  s.f.stage->Lateral()->ClearCalculationPoint("lsp");
  s.Run();
  EXPECT_NEAR(9100, s.At("ls").a, 1e-6);
}

TEST(SoftTissueStepsTest, LineThroughCoincidingPointsLeavesItsLandmarksUnmoved) {
  // A line without direction gives no projection: what would be built on it stays, and no
  // coordinate becomes infinite or NaN.
  const struct {
    const char* Name;
    std::pair<const char*, const char*> Coincide;  // the first is put onto the second
    int Advance;                                   // of the incisors and both jaws
    std::vector<std::string> Unmoved;
  } cases[] = {
      {"reference line", {"acr", "sa"}, 100,
       {"ls", "lst", "sts", "sti", "li", "lit", "llt", "sss", "sms"}},
      {"lip line", {"pgs", "ls"}, 0, {"li", "lit", "llt"}},
  };
  for (const auto& c : cases) {
    Profile p = Xray(0);
    p[c.Coincide.first] = p[c.Coincide.second];
    SoftTissue s(p, Moved(p, {"isi", "asi", "ss", "sm"}, c.Advance));
    s.Run();
    for (const std::string& id : c.Unmoved) ExpectUnmoved(s, p, id);
    for (const auto& entry : p) {
      IXMLPoint point = s.f.Lateral()->GetValidPoint(entry.first);
      ASSERT_TRUE(point) << c.Name << " " << entry.first;
      EXPECT_TRUE(std::isfinite(point->GetX()) && std::isfinite(point->GetY()))
          << c.Name << " " << entry.first;
    }
  }
}

}  // namespace
