// Checks what a running sequence holds on to and gives back: the reference stage it started with
// (also once that stage is hidden), whether its main reference can begin as an overlay, the point
// set put back as it was when it is stopped, Skip and Delete ending a reference overlay, and the
// state every way out of a sequence ends in.

#include "tests/display/SelectorFixture.h"

#include <functional>

#include "display/drawing/DrawingSettings.h"
#include "model/XMLWriter.h"

namespace {

std::string Expected(const TPatientSelector& ps) { return ps.Point ? ps.Point->GetIdentifier() : "(none)"; }

class SequenceStop : public SampleSelector {
protected:
  // A stage 4 with a lateral analysis, current, with stages 1 to 3 shown.
  IXMLPointData NewStage() {
    AddStage("4", "TA", {"Lateral"});
    MakeCurrent(4);
    for (int no = 1; no <= 3; ++no) Stage(no)->SetVisible(true);
    PS.AnalysisView = EAnalysisView::AVLateral;
    PS.ImageView = EImageView::IVXray;
    PS.DetermineInputPictures();
    return PS.CurrentAnalysis;
  }
};

TEST_F(SequenceStop, TheSequenceKeepsItsReferenceStageWhileDigitizing) {
  NewStage();
  ASSERT_EQ(PS.ReferenceStage, Stage(3));
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.State = EState::SDigitize;
  // After the main-reference overlay the reference stage is hidden; the later reference groups
  // are laid over from it all the same.
  Stage(3)->SetVisible(false);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(3));
  EXPECT_EQ(PS.ReferenceAnalysis, Stage(3)->Lateral());
  // Stage 2 shown again does not take its place either.
  Stage(2)->SetVisible(true);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(3));
  // Once the sequence is over the visible stages decide again.
  PS.State = EState::SStage;
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(2));
}

TEST_F(SequenceStop, TheMainReferenceBeginsAsAnOverlayOnlyOverAUsableReferenceTracing) {
  struct Case {
    const char* Name;
    bool HideEarlierStages, DropReferenceCbr1;
    EImageView Image;
    bool Overlay;
  };
  const Case cases[] = {
      {"X-ray over stage 3", false, false, EImageView::IVXray, true},
      {"X-ray, earlier stages hidden", true, false, EImageView::IVXray, false},
      {"X-ray, stage 3 without cbr1", false, true, EImageView::IVXray, false},
      {"photo over stage 3", false, false, EImageView::IVPhoto, true},
      {"photo, stage 3 without cbr1", false, true, EImageView::IVPhoto, false},
  };
  for (const Case& c : cases) {
    SetUp();
    NewStage();
    if (c.HideEarlierStages)
      for (int no = 1; no <= 3; ++no) Stage(no)->SetVisible(false);
    if (c.DropReferenceCbr1) Stage(3)->Lateral()->DeletePoint("cbr1");
    PS.ImageView = c.Image;
    PS.DetermineInputPictures();
    PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
    EXPECT_EQ(PS.Sequence.CanOverlayMainReference(), c.Overlay) << c.Name;
  }
  // On the first stage the X-ray has no other stage to lie under; its photo may lie under its own.
  SetUp();
  MakeCurrent(1);
  PS.ImageView = EImageView::IVXray;
  PS.DetermineInputPictures();
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  EXPECT_FALSE(PS.Sequence.CanOverlayMainReference()) << "stage 1 X-ray";
  PS.ImageView = EImageView::IVPhoto;
  PS.DetermineInputPictures();
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  EXPECT_TRUE(PS.Sequence.CanOverlayMainReference()) << "stage 1 photo over its X-ray tracing";
}

TEST_F(SequenceStop, StoppingPutsBackOnlyWhatTheSequencePlacedMovedAndRemoved) {
  // Stage 2's lateral X-ray is digitised: a sequence run over it (as Hide Images then Start
  // once did) must leave its landmarks as they were.
  MakeCurrent(2);
  Stage(1)->SetVisible(true);
  PS.DetermineInputPictures();
  IXMLPointData a = PS.CurrentAnalysis;
  const std::string before = XmlNodeToString(a->Points());
  const int count = a->Points()->Count();
  ASSERT_GT(count, 100);
  const double stX = a->GetPoint("st")->GetX(), stY = a->GetPoint("st")->GetY();
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.ModeView = EModeView::MVMainReference;
  PS.Overlay.AcceptReference(400, -300, 2);  // moves re1 to re3, sets cbr1 and sa
  PS.Sequence.InsertPoint(-6100, 50);         // n moved
  PS.Sequence.InsertPoint(-7000, -2100);      // na moved
  ASSERT_EQ(Expected(PS), "st");
  PS.Sequence.Delete();                       // st, which the sample holds, removed
  ASSERT_FALSE(a->Exists("st"));
  a->AddPoint("xx1")->SetXY(10, 20);  // and one the sample never had
  EXPECT_NE(XmlNodeToString(a->Points()), before);

  // The state now can be put back after the start's is: a file written in between lacks the
  // sequence's landmarks.
  const TPointSetState now = PS.Sequence.SequencePointsNow();
  EXPECT_TRUE(PS.Sequence.DeleteSequencePoints());
  EXPECT_EQ(XmlNodeToString(a->Points()), before);
  EXPECT_EQ(a->Points()->Count(), count);
  EXPECT_AT(P(a, "st"), stX, stY);
  EXPECT_FALSE(a->Exists("xx1"));
  EXPECT_TRUE(now.Restore());
  EXPECT_AT(P(a, "xx1"), 10, 20);
  EXPECT_AT(P(a, "n"), -6100, 50);
  EXPECT_FALSE(a->Exists("st"));
  EXPECT_TRUE(PS.Sequence.DeleteSequencePoints());
  EXPECT_EQ(XmlNodeToString(a->Points()), before);
  EXPECT_FALSE(PS.Sequence.DeleteSequencePoints()) << "nothing left to put back";

  // A photo sequence gives back the photo points only.
  PS.ImageView = EImageView::IVPhoto;
  PS.DetermineInputPictures();
  const std::string xray = XmlNodeToString(a->Points());
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  a->AddPoint("photo.xx2")->SetXY(1, 2);
  a->AddPoint("zz")->SetXY(3, 4);
  PS.Sequence.DeleteSequencePoints();
  EXPECT_FALSE(a->Exists("photo.xx2"));
  EXPECT_AT(P(a, "zz"), 3, 4);
}

// A reference group between two ordinary groups, and one that may be skipped before another.
constexpr const char* kOverlaySequences = R"(
  <PointSequence Id="Lateral">
    <Group Id="Before"><Point Name="N">n</Point><Point Name="S">s</Point></Group>
    <Reference Id="Mandible" RotationCenter="ma1"><Point Name="Ma1">ma1</Point><Point Name="Ma2">ma2</Point></Reference>
    <Reference Id="Maxilla" RotationCenter="mx1" Attr="Skip"><Point Name="Mx1">mx1</Point><Point Name="Mx2">mx2</Point></Reference>
    <Group Id="After"><Point Name="Go">go</Point></Group>
  </PointSequence>)";

TEST_F(SequenceStop, SkipAndDeleteEndAReferenceOverlayOutsideAReferenceGroup) {
  struct Case {
    const char* Name;
    std::function<void(TPatientSelector&)> Step;
    std::string Reached;
    bool Overlay;
    std::string RotationCenter;
  };
  const Case cases[] = {
      // Back to "s": the next click places it, and the overlay of the mandible comes again.
      {"Delete from the mandible", [](TPatientSelector& ps) { ps.Sequence.Delete(); }, "s", false, ""},
      // The maxilla may be skipped, onto an ordinary group.
      {"Skip the maxilla",
       [](TPatientSelector& ps) {
         ps.Overlay.AcceptReference(0, 0, 0);
         ps.Sequence.Skip();
       },
       "go", false, ""},
      // Back from the maxilla into the mandible, still overlaying: that group is laid again from
      // its first landmark, so Accept places both and moves on to the maxilla.
      {"Delete from the maxilla",
       [](TPatientSelector& ps) {
         ps.Overlay.AcceptReference(0, 0, 0);
         ps.Sequence.Delete();
       },
       "ma1", true, "ma1"},
  };
  for (const Case& c : cases) {
    SetUp();
    IXMLPointData a = NewStage();
    TInlineRegimen regimen(kOverlaySequences);
    PS.Sequence.StartInputSequence(regimen.Regimen);
    PS.Sequence.InsertPoint(-6000, 0);
    PS.Sequence.InsertPoint(0, 0);
    ASSERT_EQ(PS.ModeView, EModeView::MVReference) << c.Name;
    c.Step(PS);
    EXPECT_EQ(Expected(PS), c.Reached) << c.Name;
    EXPECT_EQ(PS.IsOverlay, c.Overlay) << c.Name;
    EXPECT_EQ(PS.ModeView, c.Overlay ? EModeView::MVReference : EModeView::MVInput) << c.Name;
    EXPECT_EQ(PS.RotationCenter, c.RotationCenter) << c.Name;
    if (!c.Overlay) {
      PS.Sequence.InsertPoint(123, 456);
      EXPECT_AT(P(a, c.Reached), 123, 456);
    } else {
      PS.Overlay.AcceptReference(0, 0, 0);
      EXPECT_AT(P(a, "ma2"), P(Stage(3)->Lateral(), "ma2")->GetX(), P(Stage(3)->Lateral(), "ma2")->GetY());
      EXPECT_EQ(Expected(PS), "mx1") << c.Name;
    }
  }
}

TEST_F(SequenceStop, TheEndLeavesNoModeNoOverlayAndTheToothFillAsTheStartFoundIt) {
  NewStage();
  TDrawingSettings settings;
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.State = EState::SDigitize;
  PS.PreDigitizeShowFill = true;
  settings.ShowFill = false;
  // A reference fixer's overlay moved, with its jaw following.
  PS.ModeView = EModeView::MVReferenceFixer;
  PS.IsOverlay = true;
  PS.RotationCenter = "ma1";
  PS.Overlay.Position = {100, -50, 3};
  PS.Overlay.StartJawOverlay(EJawOverlay::JOLower);
  Stage(3)->SetVisible(false);
  PS.Sequence.End(settings);
  EXPECT_EQ(PS.State, EState::SStage);
  EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(PS.RotationCenter, "");
  EXPECT_EQ(PS.Overlay.Position, TOverlayTransform{});
  EXPECT_EQ(PS.Overlay.JawOverlay, EJawOverlay::JONone);
  EXPECT_EQ(PS.Overlay.JawBase, TOverlayTransform{});
  EXPECT_TRUE(settings.ShowFill);
  EXPECT_EQ(PS.ReferenceStage, Stage(2)) << "the visible stages decide again";
}

}  // namespace
