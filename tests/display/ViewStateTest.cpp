// Checks the requests the commands leave for the views' world: applied in the window's order
// (mirror, reset, turn, centre), they end where the views would have ended had each been applied
// when it was asked, so a reset asked after a turn or a centring drops them.
#include <gtest/gtest.h>

#include <optional>

#include "display/interaction/ViewState.h"

TEST(ViewRequests, AResetDropsATurnAndACentringAskedBeforeIt) {
  TViewRequests r;
  EXPECT_TRUE(r.Empty());
  r.SetMainRotation(7.5);
  r.CenterOnPrediction();
  r.ResetMainWorld();
  EXPECT_TRUE(r.ResetMain());
  EXPECT_FALSE(r.MainRotation());
  EXPECT_FALSE(r.Center());
  EXPECT_FALSE(r.ResetJaw()) << "the jaw view's world is its own";

  // Asked after the reset they hold: an analysis view chosen resets, then takes the patient's turn.
  r.SetMainRotation(-3);
  r.CenterOnPrediction();
  EXPECT_EQ(r.MainRotation(), std::optional<double>(-3));
  EXPECT_TRUE(r.Center());
  EXPECT_TRUE(r.ResetMain());
}

TEST(ViewRequests, TheLastTurnAndMirrorAskedWinAndTheGuidesStayAsked) {
  TViewRequests r;
  r.SetMainSign(-1);
  r.SetMainRotation(0);
  r.ClearGuides();
  r.SetMainRotation(12);
  r.SetMainSign(1);
  r.ResetJawWorld();
  EXPECT_EQ(r.MainSign(), std::optional<double>(1));
  EXPECT_EQ(r.MainRotation(), std::optional<double>(12));
  EXPECT_TRUE(r.Guides());
  EXPECT_TRUE(r.ResetJaw());
  EXPECT_FALSE(r.ResetMain());
  r.ResetMainWorld();
  EXPECT_EQ(r.MainSign(), std::optional<double>(1)) << "a reset keeps the mirror";
  EXPECT_TRUE(r.Guides());
  EXPECT_FALSE(r.Empty());
}
