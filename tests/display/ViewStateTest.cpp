// Checks the views' world as the commands change it, without a window: a reset drops a turn and
// a centring asked before it, the last turn and mirror asked win, a stop looks where the start
// looked, and a centring asked for during a command lands on the prediction the command leaves.
#include <gtest/gtest.h>

#include <optional>

#include "display/interaction/PatientSelector.h"
#include "display/interaction/ViewWorld.h"

TEST(ViewWorld, AResetDropsATurnAndACentringAskedBeforeIt) {
  TPatientSelector ps("");
  const TViewWorld start = ps.World.Main;
  EXPECT_EQ((TPoint2{start.TranslationX, start.TranslationY}), MainViewDefaultTranslation(&ps))
      << "a selector's main view starts where a reset looks";
  SetMainRotation(ps, 7.5);
  CenterOnPredictionAfterCommand(ps);
  ps.World.Jaw.TranslationX = 300;
  ResetMainWorld(ps);
  EXPECT_EQ(ps.World.Main, start);
  EXPECT_FALSE(ps.World.CenterDue);
  EXPECT_EQ(ps.World.Jaw.TranslationX, 300) << "the jaw view's world is its own";

  // Asked after the reset they hold: an analysis view chosen resets, then takes the patient's turn.
  SetMainRotation(ps, -3);
  CenterOnPredictionAfterCommand(ps);
  EXPECT_EQ(ps.World.Main.Rotation, -3);
  EXPECT_TRUE(ps.World.CenterDue);
  // Without a prediction the settling moves nothing, and the centring is done with.
  EXPECT_FALSE(SettleMainWorld(ps));
  EXPECT_FALSE(ps.World.CenterDue);

  // The default translation is the face's side's and the analysis view's.
  struct Case {
    EAnalysisView View;
    EFaceOrientation Face;
    TPoint2 Default;
  } cases[] = {{EAnalysisView::AVLateral, EFaceOrientation::FOLeft, {-1000, 4000}},
               {EAnalysisView::AVLateral, EFaceOrientation::FORight, {-6000, 4000}},
               {EAnalysisView::AVArticulator, EFaceOrientation::FOLeft, {4000, 4000}},
               {EAnalysisView::AVArticulator, EFaceOrientation::FORight, {-7000, 4000}},
               {EAnalysisView::AVFrontal, EFaceOrientation::FORight, {0, 0}}};
  for (const Case& c : cases) {
    ps.AnalysisView = c.View;
    ps.FaceOrientation = c.Face;
    ResetMainWorld(ps);
    EXPECT_EQ((TPoint2{ps.World.Main.TranslationX, ps.World.Main.TranslationY}), c.Default) << int(c.View);
  }
  ps.World.Jaw.Rotation = 12;
  ResetJawWorld(ps);
  EXPECT_EQ(ps.World.Jaw.Rotation, 0);
  EXPECT_EQ(ps.World.Jaw.TranslationX, 0);
}

TEST(ViewWorld, TheLastTurnAndMirrorAskedWinAndTheGuidesStayAsked) {
  TPatientSelector ps("");
  SetMainSign(ps, -1);
  SetMainRotation(ps, 0);
  ps.View.DropGuides();
  SetMainRotation(ps, 12);
  SetMainSign(ps, 1);
  EXPECT_EQ(ps.World.Main.SignX, 1);
  EXPECT_EQ(ps.World.Main.SignY, 1);
  EXPECT_EQ(ps.World.Main.Rotation, 12);
  EXPECT_EQ(ps.View.GuidesDropped, 1u);
  SetMainSign(ps, -1);
  ps.World.Main.ZoomRatio = 2;
  ResetMainWorld(ps);
  EXPECT_EQ(ps.World.Main.SignX, -1) << "a reset keeps the mirror";
  EXPECT_EQ(ps.World.Main.SignY, -1);
  EXPECT_EQ(ps.World.Main.ZoomRatio, 2) << "and the zoom";
  EXPECT_EQ(ps.View.GuidesDropped, 1u);
}

TEST(ViewWorld, AStopLooksWhereTheStartLookedAndForgetsIt) {
  TPatientSelector ps("");
  ps.World.Main = {640, 480, 0.8, 1200, -300, 4.5, 1, 1};
  KeepMainWorld(ps);
  ps.World.Main.ZoomRatio = 2;
  ps.World.Main.TranslationX = 0;
  ps.World.Main.Rotation = 0;
  CenterOnPredictionAfterCommand(ps);
  RestoreMainWorld(ps);
  EXPECT_EQ(ps.World.Main, (TViewWorld{640, 480, 0.8, 1200, -300, 4.5, 1, 1}));
  EXPECT_FALSE(ps.World.CenterDue) << "the centring asked before the stop is dropped";
  EXPECT_FALSE(ps.World.MainAtStart);
  // Nothing kept: a stop resets.
  ps.World.Main.Rotation = 9;
  RestoreMainWorld(ps);
  EXPECT_EQ(ps.World.Main.Rotation, 0);
  EXPECT_EQ((TPoint2{ps.World.Main.TranslationX, ps.World.Main.TranslationY}), MainViewDefaultTranslation(&ps));
  EXPECT_EQ(ps.World.Main.ZoomRatio, 0.8) << "the zoom of the world as it was";
}
