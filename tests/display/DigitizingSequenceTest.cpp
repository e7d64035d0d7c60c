// Checks the digitizing sequence: a scripted lateral sequence on a new stage of the sample patient
// (main-reference completion, predictions, skip, delete, reference overlays, teeth), the grid
// reference of an arch, the automatic reference placement on the first stage, the skip and
// condition rules, the prediction forms, the fixer timer and the sounds.

#include "tests/display/SelectorFixture.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Expected(const TPatientSelector& ps) { return ps.Point ? ps.Point->GetIdentifier() : "(none)"; }
std::string GroupId(const TPatientSelector& ps) { return ps.Group ? ps.Group->Attribute("Id") : "(none)"; }

class Digitizing : public SampleSelector {
protected:
  void StartNewStage(const std::vector<std::string>& analyses, EAnalysisView view, EImageView image) {
    New = AddStage("4", "TA", analyses);
    MakeCurrent(4);
    Stage(3)->SetVisible(true);
    PS.AnalysisView = view;
    PS.ImageView = image;
    PS.DetermineInputPictures();
    ASSERT_TRUE(PS.CurrentAnalysis && PS.CurrentPicture);
    PS.CurrentPicture->SetBitmap(std::make_unique<TBitmap32>(100, 100));
    PS.CurrentPicture->SetResolutionX(254);
    PS.CurrentPicture->SetEnlargement(0);
    PS.ResetReferencePoints(PS.CurrentAnalysis, PS.CurrentPicture, {50, 50});
    // The event names the expected landmark once it exists; null ends the sequence.
    PS.OnInputEvent = [this](TPatientSelector& sender, const IXMLPoint& point) {
      Events.push_back(point ? point->GetId() : sender.EndOfSequence ? "end" : "not yet");
    };
    PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  }
  // Clicks on at the predictions (elsewhere when there is none), skips what may be skipped and
  // accepts overlays unmoved, until the group Id is current; answers the groups met.
  std::vector<std::string> AdvanceTo(const std::string& groupId) {
    std::vector<std::string> met;
    for (int guard = 0; guard < 400 && PS.Group && GroupId(PS) != groupId; ++guard) {
      if (met.empty() || met.back() != GroupId(PS)) met.push_back(GroupId(PS));
      double x = 0, y = 0;
      if (PS.IsOverlay) PS.Overlay.AcceptReference(0, 0, 0);
      else if (PS.Sequence.CanSkip()) PS.Sequence.Skip();
      else if (PS.Sequence.HasPrediction(x, y)) PS.Sequence.InsertPoint(x, y);
      else PS.Sequence.InsertPoint(100 * guard, -50 * guard);
    }
    return met;
  }
  IXMLStage New;
  std::vector<std::string> Events;
};

TEST_F(Digitizing, ScriptedLateralSequenceOnANewStage) {
  PS.NSLHorizontalCorrection = false;
  StartNewStage({"Lateral"}, EAnalysisView::AVLateral, EImageView::IVXray);
  IXMLPointData a = PS.CurrentAnalysis;
  EXPECT_AT(P(a, "re1"), -500, 500);
  EXPECT_EQ(PS.ModeView, EModeView::MVInput);
  EXPECT_EQ(PS.RotationCenter, "sa");
  EXPECT_EQ(Expected(PS), "cbr1");
  EXPECT_EQ(PS.Sequence.PointInfoString(),
            "Cranial base reference (nasion) [cbr1] in CranialBaseReference (cbr1-sa)   -   First nasion, then the "
            "anterior wall of sella turcica; on later stages superimpose on the anterior cranial base");
  EXPECT_FALSE(PS.Sequence.CanDelete()) << "the main reference cannot be taken back";

  PS.Sequence.InsertPoint(3000, 7000);
  EXPECT_AT(P(a, "cbr1"), 3000, 7000);
  EXPECT_EQ(Expected(PS), "sa");
  // The last main-reference click: sa to the origin, cbr1 onto the negative x axis, the picture
  // turned along by 90 degrees.
  PS.Sequence.InsertPoint(3000, 1000);
  EXPECT_AT(P(a, "sa"), 0, 0);
  EXPECT_AT(P(a, "cbr1"), -6000, 0);
  EXPECT_AT(P(a, "n"), -6000, 0);
  EXPECT_AT(P(a, "re1"), 500, -3500);
  EXPECT_AT(P(a, "re2"), 1500, -3500);
  EXPECT_AT(P(a, "re3"), 500, -2500);
  EXPECT_NEAR(Patient->Maindata()->LateralRotation(), -90, 1e-9);
  EXPECT_EQ(Events, (std::vector<std::string>{"not yet", "n"}));
  EXPECT_EQ(Expected(PS), "n");
  EXPECT_EQ(PS.Sequence.PointInfoString(), "Nasion [n] in Nasion (n-na)");

  double x = 0, y = 0;
  ASSERT_TRUE(PS.Sequence.HasPrediction(x, y));  // "cbr1(0,0)"
  EXPECT_NEAR(x, -6000, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  PS.Sequence.InsertPoint(x, y);
  ASSERT_TRUE(PS.Sequence.HasPrediction(x, y));  // "cbr1(-900,-2000)"
  EXPECT_NEAR(x, -6900, 1e-9);
  EXPECT_NEAR(y, -2000, 1e-9);
  PS.Sequence.InsertPoint(x, y);
  EXPECT_AT(P(a, "na"), -6900, -2000);
  EXPECT_EQ(Expected(PS), "st");

  EXPECT_EQ(AdvanceTo("CranialVault"),
            (std::vector<std::string>{"SellaTurcica", "MedBasContour", "PosteriorCranialFossa", "PosteriorCranialBase"}));
  EXPECT_AT(P(a, "s"), 450, -100);  // "sa(450,-100)"
  EXPECT_EQ(Expected(PS), "br");
  EXPECT_TRUE(PS.Sequence.CanSkip());
  EXPECT_EQ(PS.Sequence.PointInfoString(),
            "Bregma [br] in CranialVault (br-fb-l-pb-ob-op) (skip)   -   Outer contour of the skull vault");
  EXPECT_EQ(PS.Sequence.DigitizerSound(), "whoosh");
  PS.Sequence.Skip();
  EXPECT_EQ(Expected(PS), "cd");
  EXPECT_FALSE(PS.Sequence.CanSkip());
  EXPECT_EQ(PS.Sequence.DigitizerSound(), "ding");
  EXPECT_FALSE(a->Exists("br"));

  // Taking back from the first landmark after the skipped group removes "ar", the last landmark
  // placed before it.
  ASSERT_TRUE(a->IsValid2D("ar"));
  ASSERT_TRUE(PS.Sequence.CanDelete());
  PS.Sequence.Delete();
  EXPECT_EQ(Expected(PS), "ar");
  EXPECT_EQ(GroupId(PS), "PosteriorCranialBase");
  EXPECT_FALSE(a->IsValid2D("ar"));
  EXPECT_TRUE(a->IsValid2D("ba"));
  PS.Sequence.InsertPoint(5000, -5000);
  EXPECT_AT(P(a, "ar"), 5000, -5000);
  EXPECT_EQ(Expected(PS), "br");

  // On a later stage a "Reference" group is laid over from the reference stage.
  AdvanceTo("MandibularReferenceLine");
  EXPECT_TRUE(PS.IsOverlay);
  EXPECT_EQ(PS.ModeView, EModeView::MVReference);
  EXPECT_EQ(PS.SelectView, ESelectView::SVAll);
  EXPECT_EQ(PS.RotationCenter, "ma1");
  EXPECT_EQ(PS.Sequence.PointInfoString(),
            "Overlay reference: MandibularReferenceLine (ma1-ma2)   -   Superimpose on the inner contour of the "
            "symphysis and the mandibular canal");
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(PS.ModeView, EModeView::MVInput);
  EXPECT_AT(P(a, "ma1"), P(Stage(3)->Lateral(), "ma1")->GetX(), P(Stage(3)->Lateral(), "ma1")->GetY());
  EXPECT_EQ(Expected(PS), "arl");

  const std::vector<std::string> met = AdvanceTo("UpperIncisor");
  EXPECT_EQ(std::count(met.begin(), met.end(), "OsteotomyNasalLine"), 0) << "offered only on surgical stages";
  EXPECT_EQ(std::count(met.begin(), met.end(), "CondContourLeft"), 0) << "its condition group was skipped";
  EXPECT_EQ(std::count(met.begin(), met.end(), "Hyoid"), 1);

  // A tooth: both landmarks exist from the start and the view places them while the mouse moves.
  EXPECT_TRUE(PS.IsTooth);
  EXPECT_EQ(PS.PointT1->GetIdentifier(), "isi");
  EXPECT_EQ(PS.PointT2->GetIdentifier(), "asi");
  EXPECT_TRUE(a->Exists("isi") && a->Exists("asi"));
  EXPECT_EQ(PS.Sequence.PointInfoString(), "Tooth: Upper central incisor, incisal tip -  Upper central incisor, root apex");
  Set(a, "isi", 800, -4000);
  Set(a, "asi", 1300, -1700);
  PS.Sequence.InsertPoint(800, -4000);
  EXPECT_EQ(Expected(PS), "asi");
  PS.StandardTooth = false;
  PS.Sequence.InsertPoint(1200, -1800);
  EXPECT_AT(P(a, "asi"), 1200, -1800);
  EXPECT_AT(P(a, "isi"), 800, -4000);
  EXPECT_EQ(GroupId(PS), "LowerIncisor");
  EXPECT_TRUE(a->Exists("iii") && a->Exists("aii"));
  // Taking back from a tooth drops its own new landmarks and reopens the tooth before it, whose
  // landmarks stay until the next clicks place them anew.
  PS.Sequence.Delete();
  EXPECT_EQ(GroupId(PS), "UpperIncisor");
  EXPECT_TRUE(PS.IsTooth);
  EXPECT_EQ(Expected(PS), "isi");
  EXPECT_FALSE(a->Exists("iii") || a->Exists("aii"));
  EXPECT_AT(P(a, "asi"), 1200, -1800);
  PS.Sequence.InsertPoint(800, -4000);
  PS.Sequence.InsertPoint(1250, -1850);
  EXPECT_AT(P(a, "asi"), 1250, -1850);
  EXPECT_EQ(GroupId(PS), "LowerIncisor");
  AdvanceTo("UpperIncisorLeft");
  const std::string leftTip = PS.PointT1->GetIdentifier(), leftApex = PS.PointT2->GetIdentifier();
  EXPECT_TRUE(a->Exists(leftTip) && a->Exists(leftApex));
  PS.Sequence.Skip();
  EXPECT_FALSE(a->Exists(leftTip) || a->Exists(leftApex)) << "a skipped tooth leaves no landmarks";
  EXPECT_EQ(GroupId(PS), "LowerIncisorLeft");

  // Every landmark stored along the way holds a finite position.
  for (const IXMLNode& child : a->Points()->Children()) {
    IXMLPoint p = child->TryAs<TXMLPoint>();
    if (p && p->IsValid2D()) {
      EXPECT_TRUE(std::isfinite(p->GetX()) && std::isfinite(p->GetY())) << p->GetId();
    }
  }

  AdvanceTo("(none)");
  EXPECT_TRUE(PS.EndOfSequence);
  EXPECT_EQ(PS.Point, nullptr);
  EXPECT_EQ(PS.Group, nullptr);
  EXPECT_EQ(Events.back(), "end");
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "end"), 1);
  EXPECT_EQ(PS.Sequence.DigitizerSound(), "finish");
}

TEST_F(Digitizing, TheGridReferenceOfAnArchSetsItsFrame) {
  StartNewStage({"Lateral", "UpperArch"}, EAnalysisView::AVUpperArch, EImageView::IVModel);
  IXMLPointData a = PS.CurrentAnalysis;
  EXPECT_TRUE(PS.IsGridReference);
  EXPECT_EQ(PS.PointT1->GetIdentifier(), "ref1");
  EXPECT_EQ(Expected(PS), "ref2");
  EXPECT_TRUE(a->Exists("ref1") && a->Exists("ref2"));
  EXPECT_EQ(PS.Sequence.PointInfoString(),
            "GridReference: Incisal point: midline, labial surfaces of the upper central incisors -  Median palatine "
            "raphe, posterior point   -   From the incisal point along the median palatine raphe");
  Set(a, "ref1", 1000, 0);  // placed by the view while the mouse moved
  PS.Sequence.InsertPoint(3000, 0);
  EXPECT_AT(P(a, "ref1"), 0, 0);
  EXPECT_AT(P(a, "ref2"), 0, -2000);
  EXPECT_AT(P(a, "re1"), 500, 1500);
  EXPECT_AT(P(a, "re2"), -500, 1500);
  EXPECT_AT(P(a, "re3"), 500, 500);
  EXPECT_EQ(Expected(PS), "LIM");
  double x = 0, y = 0;
  ASSERT_TRUE(PS.Sequence.HasPrediction(x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -100);
}

TEST_F(Digitizing, OnTheFirstStageReferenceLandmarksArePlacedOnTheirGuideLines) {
  MakeCurrent(1);
  PS.DetermineInputPictures();
  IXMLPointData a = PS.CurrentAnalysis;
  a->Points()->DeletePoint("ma1");
  a->Points()->DeletePoint("ma2");
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.Sequence.SetPoint("go");
  std::vector<std::string> events;
  PS.OnInputEvent = [&](TPatientSelector&, const IXMLPoint& point) { events.push_back(point ? point->GetId() : "null"); };
  PS.Sequence.InsertPoint(P(a, "go")->GetX(), P(a, "go")->GetY());
  const double gx = P(a, "gn")->GetX(), gy = P(a, "gn")->GetY();
  const double mx = P(a, "mlp")->GetX(), my = P(a, "mlp")->GetY();
  const auto onLine = [&](double px) { return gy + (my - gy) * (px - gx) / (mx - gx); };
  EXPECT_AT(P(a, "ma1"), gx + 1500, onLine(gx + 1500));
  EXPECT_AT(P(a, "ma2"), mx - 1500, onLine(mx - 1500));
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(Expected(PS), "arl");
  EXPECT_EQ(events, std::vector<std::string>{"arl"});
}

TEST_F(Digitizing, TheLateralPhotoCompletesOnItsOwnMainReference) {
  MakeCurrent(1);
  PS.DetermineInputPictures();
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));  // the X-ray's Ids first
  IXMLPointData a = PS.CurrentAnalysis;
  const double cx = P(a, "cbr1")->GetX(), cy = P(a, "cbr1")->GetY();
  PS.ImageView = EImageView::IVPhoto;
  PS.DetermineInputPictures();
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  EXPECT_EQ(Expected(PS), "photo.cbr1");
  EXPECT_EQ(PS.FirstRefId(), "photo.cbr1");
  PS.Sequence.InsertPoint(100, 700);
  PS.Sequence.InsertPoint(100, 100);
  EXPECT_AT(P(a, "photo.sa"), 0, 0);
  EXPECT_AT(P(a, "photo.cbr1"), -600, 0);
  EXPECT_AT(P(a, "photo.ft"), -600, 0);
  EXPECT_AT(P(a, "cbr1"), cx, cy);  // the X-ray's landmark is not touched by a photo click
  EXPECT_EQ(Expected(PS), "photo.ft");
}

TEST_F(Digitizing, CoincidentMainReferenceClicksLeaveThePictureWhereItWas) {
  StartNewStage({"Lateral"}, EAnalysisView::AVLateral, EImageView::IVXray);
  IXMLPointData a = PS.CurrentAnalysis;
  PS.Sequence.InsertPoint(3000, 7000);
  PS.Sequence.InsertPoint(3000, 7000);
  EXPECT_FALSE(PS.StatusText.empty());
  EXPECT_AT(P(a, "re1"), -500, 500);
  EXPECT_AT(P(a, "re3"), 500, 500);
  EXPECT_AT(P(a, "cbr1"), 3000, 7000);
  EXPECT_FALSE(a->Exists("n"));
}

// Sella clicked on the side of nasion its prediction (cbr1 + 66 mm in x) names, or on the far
// side, as a film facing right shows it: the frame is laid the same way, the far side is told
// with the way out; the relocation the view follows carries the click to the origin; a stopped
// sequence puts the lateral rotation back as it found it.
TEST_F(Digitizing, ASellaOnTheFarSideOfNasionSaysTheFaceIsExpectedToTheLeft) {
  struct Case {
    const char* Name;
    double SaX;
    bool Told;
  };
  for (const Case c : {Case{"facing left", 9600, false}, Case{"facing right", -3600, true}}) {
    Events.clear();
    PS.NSLHorizontalCorrection = false;
    Patient->Maindata()->SetLateralRotation(2.5);
    StartNewStage({"Lateral"}, EAnalysisView::AVLateral, EImageView::IVXray);
    IXMLPointData a = PS.CurrentAnalysis;
    PS.Sequence.InsertPoint(3000, 1000);
    EXPECT_FALSE(PS.Sequence.LastRelocation()) << c.Name;
    PS.Sequence.InsertPoint(c.SaX, 1200);
    EXPECT_AT(P(a, "sa"), 0, 0);
    const std::optional<TRelocation>& moved = PS.Sequence.LastRelocation();
    ASSERT_TRUE(moved) << c.Name;
    const TPoint2 click = moved->Apply({c.SaX, 1200});
    EXPECT_NEAR(click.X, 0, 1e-6) << c.Name;
    EXPECT_NEAR(click.Y, 0, 1e-6) << c.Name;
    const TPoint2 re1 = moved->Apply({-500, 500});
    EXPECT_NEAR(re1.X, P(a, "re1")->GetX(), 0.51) << c.Name;
    EXPECT_EQ(PS.StatusText.find("The face is expected to look to the left: sa lies on the far side of cbr1.") == 0,
              c.Told)
        << c.Name << ": " << PS.StatusText;
    if (c.Told) {
      EXPECT_NE(PS.StatusText.find("set Mirror in the analysis's Xray row to True"), std::string::npos);
    }
    EXPECT_NE(Patient->Maindata()->LateralRotation(), 2.5) << c.Name;
    PS.Sequence.InsertPoint(-6000, 0);
    EXPECT_FALSE(PS.Sequence.LastRelocation()) << c.Name << ": an ordinary landmark moves nothing";
    EXPECT_TRUE(PS.Sequence.RestoreLateralRotation()) << c.Name;
    EXPECT_EQ(Patient->Maindata()->LateralRotationNode()->Text(), "2.5") << c.Name;
    EXPECT_FALSE(PS.Sequence.RestoreLateralRotation()) << c.Name;
    Patient->Stages()->RemoveChild(New);
  }
}

// A tooth's second click (its direction) on its tip, or under 1 mm from it, gives it no direction:
// refused with a word and the same landmark expected, with or without the standard length and
// whether or not the pointer previewed the tooth; a click away then places the tooth.
TEST_F(Digitizing, AToothsDirectionClickOnItsTipIsRefusedAndTheToothStaysExpected) {
  struct Case {
    const char* Name;
    bool StandardTooth, Previewed;
  };
  for (const Case c : {Case{"standard length", true, false}, Case{"own length", false, false},
                       Case{"standard length, previewed", true, true}, Case{"own length, previewed", false, true}}) {
    SCOPED_TRACE(c.Name);
    Events.clear();
    StartNewStage({"Lateral"}, EAnalysisView::AVLateral, EImageView::IVXray);
    PS.StandardTooth = c.StandardTooth;
    IXMLPointData a = PS.CurrentAnalysis;
    AdvanceTo("UpperIncisor");
    ASSERT_TRUE(PS.IsTooth);
    TReferenceLine line;
    const auto pointer = [&](double x, double y) {
      if (c.Previewed)
        PS.Sequence.PreviewTooth(x, y, false, {x, y}, Shipped().Refs.PredefinedStructures, line);
    };
    pointer(800, -4000);
    PS.Sequence.InsertPoint(800, -4000);
    EXPECT_AT(P(a, "isi"), 800, -4000);
    ASSERT_EQ(Expected(PS), "asi");
    EXPECT_TRUE(PS.StatusText.empty()) << PS.StatusText;
    for (const TPoint2 again : {TPoint2{800, -4000}, TPoint2{860, -3930}}) {
      pointer(again.X, again.Y);
      PS.Sequence.InsertPoint(again.X, again.Y);
      EXPECT_EQ(PS.StatusText,
                "The tooth was not placed: the second click lies on the first and gives it no direction. Click again "
                "away from it: Upper central incisor, root apex.");
      EXPECT_EQ(GroupId(PS), "UpperIncisor");
      EXPECT_EQ(Expected(PS), "asi");
      EXPECT_TRUE(PS.IsTooth);
      ASSERT_FALSE(Events.empty());
      EXPECT_EQ(Events.back(), "asi") << "the window hears of the refusal";
    }
    pointer(1200, -1800);
    PS.Sequence.InsertPoint(1200, -1800);
    EXPECT_TRUE(PS.StatusText.empty()) << PS.StatusText;
    EXPECT_EQ(GroupId(PS), "LowerIncisor");
    EXPECT_AT(P(a, "isi"), 800, -4000);
    // The axis points at the click; its length is the click's or the standard tooth's.
    IXMLPoint apex = P(a, "asi");
    ASSERT_TRUE(apex);
    const double dx = apex->GetX() - 800, dy = apex->GetY() + 4000;
    EXPECT_NEAR(std::atan2(dy, dx), std::atan2(2200, 400), 0.01);
    if (!c.StandardTooth || !c.Previewed) {
      EXPECT_AT(apex, 1200, -1800);
    }
    Patient->Stages()->RemoveChild(New);
  }
}

// A small sequence: a start group, the tested group, an end group; "Cond" is the group a condition
// may name, "Empty" one without landmarks.
class SkipRules : public SampleSelector {
protected:
  void Prepare(const std::string& attributes, const std::string& type, bool conditionDigitised) {
    Regimen = std::make_unique<TInlineRegimen>(
        "<PointSequence Id=\"Lateral\">"
        "<Group Id=\"Start\"><Point>s0</Point></Group>"
        "<Group Id=\"Cond\" Attr=\"HwDigitizer\"><Point>c1</Point></Group>"
        "<Group Id=\"Empty\" Attr=\"HwDigitizer\"/>"
        "<Group Id=\"T\" " + attributes + "><Point>t1</Point></Group>"
        "<Group Id=\"End\"><Point>e1</Point></Group></PointSequence>");
    IXMLStage stage = AddStage("4", type, {"Lateral"});
    Patient->Stages()->SetCurrent(stage);
    PS.DetermineInputPictures();
    if (conditionDigitised) Set(PS.CurrentAnalysis, "c1", 10, 10);
    PS.Sequence.StartInputSequence(Regimen->Regimen);
  }
  std::unique_ptr<TInlineRegimen> Regimen;
};

TEST_F(SkipRules, ConditionAndAttrRulesByStageTypeAnalysisAndGroup) {
  struct Case {
    const char* Attributes;
    const char* Type;
    bool ConditionDigitised;
    bool Offered;
  } cases[] = {
      {"", "MA", false, true},
      {"Attr=\"HwDigitizer\"", "MA", false, false},
      {"Attr=\"DigitizerNever\"", "TA", false, false},
      {"Attr=\"Skip\"", "TA", false, true},
      {"Attr=\"Unknown\"", "TA", false, true},
      {"Attr=\"Should_skip_if_not_MA_MS\"", "MA", false, true},
      {"Attr=\"Should_skip_if_not_MA_MS\"", "MS", false, true},
      {"Attr=\"Should_skip_if_not_MA_MS\"", "TA", false, false},
      {"Attr=\"Should_skip_if_MA_MS\"", "MS", false, false},
      {"Attr=\"Should_skip_if_MA_MS\"", "TA", false, true},
      {"Attr=\"Should_skip_if_not_PS_AS\"", "PS", false, true},
      {"Attr=\"Should_skip_if_not_PS_AS\"", "AS", false, true},
      {"Attr=\"Should_skip_if_not_PS_AS\"", "TA", false, false},
      {"Attr=\"Should_skip_if_PS_AS\"", "AS", false, false},
      {"Attr=\"Should_skip_if_PS_AS\"", "MA", false, true},
      {"Condition=\"Cond\"", "TA", true, true},
      {"Condition=\"Cond\"", "TA", false, false},
      {"Condition=\"Cond\" Attr=\"Should_skip_if_MA_MS\"", "MA", true, false},
      {"Condition=\"Missing\"", "TA", true, false},  // names no group: not met, nothing dereferenced
      {"Condition=\"Empty\"", "TA", true, false},    // names a group without landmarks
      {"Condition=\"\"", "TA", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Attributes) + " on " + c.Type);
    Patient->Stages()->RemoveChild(Stage(4));
    Prepare(c.Attributes, c.Type, c.ConditionDigitised);
    ASSERT_EQ(Expected(PS), "s0");
    PS.Sequence.InsertPoint(1, 1);
    EXPECT_EQ(Expected(PS), c.Offered ? "t1" : "e1");
  }
}

TEST_F(SkipRules, AnUnmetConditionPassesOnToTheNextGroupWhichIsTestedTheSameWay) {
  Regimen = std::make_unique<TInlineRegimen>(
      "<PointSequence Id=\"Lateral\">"
      "<Group Id=\"A\"><Point>a1</Point></Group>"
      "<Group Id=\"B\" Condition=\"Z\"><Point>b1</Point></Group>"
      "<Group Id=\"C\" Condition=\"Z\"><Point>c1</Point></Group>"
      "<Group Id=\"D\" Condition=\"A\"><Point>d1</Point></Group>"
      "<Group Id=\"Z\" Attr=\"HwDigitizer\"><Point>z1</Point></Group></PointSequence>");
  IXMLStage stage = AddStage("4", "TA", {"Lateral"});
  Patient->Stages()->SetCurrent(stage);
  PS.DetermineInputPictures();
  PS.Sequence.StartInputSequence(Regimen->Regimen);
  // B and C wait for Z, D for A; Z, without a condition, follows (its Attr is not NextGroup's).
  ASSERT_NE(PS.Sequence.NextGroup(PS.Group), nullptr);
  EXPECT_EQ(PS.Sequence.NextGroup(PS.Group)->Attribute("Id"), "Z") << "a1 is not digitised yet";
  PS.Sequence.InsertPoint(5, 5);
  EXPECT_EQ(Expected(PS), "d1");
  EXPECT_FALSE(PS.Sequence.ShouldSkipGroup(nullptr));
  EXPECT_EQ(PS.Sequence.NextGroup(nullptr), nullptr);
}

TEST_F(SkipRules, PredictionForms) {
  struct Case {
    const char* Prediction;
    bool Photo;
    bool Has;
    double X, Y;
  } cases[] = {
      {"s(100,-200)", false, true, 1100, 1800},
      {"s(100,-200)", true, true, 7100, -1200},
      {"s", false, true, 1000, 2000},
      {"(100,-200)", false, false, 0, 0},
      {"", false, false, 0, 0},
      {"nope(1,2)", false, false, 0, 0},  // not digitised
      {"s(100", false, false, 0, 0},
      {"s(100,-200", false, false, 0, 0},
      {"s(1x,2)", false, false, 0, 0},
      {"s(,)", false, false, 0, 0},
      {"s(100;200)", false, false, 0, 0},
      {"s(99999999999,0)", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Prediction) + (c.Photo ? " photo" : ""));
    const std::string prefix = c.Photo ? "photo." : "";
    Regimen = std::make_unique<TInlineRegimen>("<PointSequence Id=\"" + prefix +
                                               "Lateral\"><Group Id=\"G\"><Point>" + prefix + "q</Point><Point Prediction=\"" +
                                               c.Prediction + "\">" + prefix + "t</Point></Group></PointSequence>");
    if (IXMLStage old = Stage(4)) Patient->Stages()->RemoveChild(old);
    IXMLStage stage = AddStage("4", "TA", {"Lateral"});
    Patient->Stages()->SetCurrent(stage);
    PS.ImageView = c.Photo ? EImageView::IVPhoto : EImageView::IVXray;
    PS.DetermineInputPictures();
    Set(PS.CurrentAnalysis, "s", 1000, 2000);
    PS.Sequence.StartInputSequence(Regimen->Regimen);
    PS.Sequence.InsertPoint(10, 20);
    ASSERT_EQ(Expected(PS), prefix + "t");
    double x = -1, y = -1;
    EXPECT_EQ(PS.Sequence.HasPrediction(x, y), c.Has);
    if (c.Has) {
      EXPECT_EQ(x, c.X);
      EXPECT_EQ(y, c.Y);
    }
    EXPECT_AT(P(PS.CurrentAnalysis, prefix + "q"), 10, 20);  // the click before stays stored
  }
}

TEST_F(Digitizing, AFixerIsStartedOnlyAfterTheTimerAndTheSoundsAreAskedFor) {
  FakeTimer timer;
  RecordingSounds sounds;
  PS.FixerTimer = &timer;
  PS.Sounds = &sounds;
  MakeCurrent(1);
  PS.DetermineInputPictures();
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  std::vector<std::string> due;
  PS.OnFixerDue = [&](TPatientSelector&, const std::string& name, EModeView type) {
    due.push_back(name + " " + ModeViewName(type));
  };
  struct Case {
    const char* Id;
    EModeView Type;
  } cases[] = {{"n", EModeView::MVFixer},
               {"isi", EModeView::MVToothFixer},
               {"ma2", EModeView::MVReferenceFixer},
               {"sa", EModeView::MVMainReferenceFixer},
               {"re1", EModeView::MVNormal}};
  for (const Case& c : cases) EXPECT_EQ(PS.Overlay.FixerTypeOf(c.Id), c.Type) << c.Id;
  PS.ModeView = EModeView::MVToothFixer;
  PS.Overlay.ArmFixer("isi");
  EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
  EXPECT_EQ(timer.Interval, 300);
  timer.Advance(299);
  EXPECT_TRUE(due.empty());
  PS.Overlay.ArmFixer("sa");  // a new row before the pause is over replaces the first
  timer.Advance(299);
  EXPECT_TRUE(due.empty());
  timer.Advance(1);
  EXPECT_EQ(due, std::vector<std::string>{"sa MainReferenceFixer"});
  PS.Overlay.ArmFixer("re1");  // no group: no fixer
  EXPECT_FALSE(timer.Active());
  PS.Overlay.ArmFixer("n");
  PS.Overlay.DisarmFixer();
  timer.Advance(1000);
  EXPECT_EQ(due.size(), 1u);

  PS.Sequence.StartInputSequence(PS.Regimen);
  PS.Sequence.PlayDigitizerSound();
  PS.Sequence.SetPoint("br");
  PS.Sequence.PlayDigitizerSound();
  PS.Sequence.SetPoint("SoftTissueChinLast");  // no such landmark: no group, no point
  PS.EndOfSequence = true;
  PS.Sequence.PlayDigitizerSound();
  EXPECT_EQ(sounds.Played, (std::vector<std::string>{"ding", "whoosh", "finish"}));
}

}  // namespace
