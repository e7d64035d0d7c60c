// Checks the view gestures without a window: a pan keeps the pressed point under the pointer
// (mirrored, with negated signs), the view's and the overlay's turns (the overlay about its
// centre), the overlay move, the zoom box, and which presses start a gesture and how one ends.

#include <gtest/gtest.h>

#include "display/interaction/ReferenceOverlay.h"
#include "display/interaction/ViewGestures.h"

namespace {

using enum ETransformationMode;

// The view's size and mirror around the gestures' world, and the world point under a pixel.
struct Window {
  TViewGestures G;
  TViewWorld World{500, 400};
  TOverlayTransform Overlay;
  bool Mirrored = false;
  TViewGeometry View() const { return World.Geometry(Mirrored); }
  TPoint2 At(double X, double Y) const { return View().ScreenToWorld(X, Y); }
  void Press(ETransformationMode Mode, double X, double Y) {
    const TPoint2 p = At(X, Y);
    G.Press(Mode, p.X, p.Y);
  }
  TGestureStep Move(double X, double Y, std::optional<TPoint2> Centre = std::nullopt) {
    const TPoint2 p = At(X, Y);
    return G.Move(World, p.X, p.Y, Mirrored, &Overlay, Centre);
  }
  TGestureStep Release(double X, double Y) {
    const TPoint2 p = At(X, Y);
    return G.Release(World, p.X, p.Y, Mirrored, 1, {-1000, 4000}, &Overlay);
  }
};

TEST(ViewGestures, APanKeepsThePressedPointUnderThePointer) {
  struct Case {
    bool Mirrored;
    double SignX, SignY;
  } cases[] = {{false, 1, 1}, {true, 1, 1}, {false, -1, -1}, {true, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mirrored " << c.Mirrored << ", signs " << c.SignX << c.SignY);
    Window w;
    w.Mirrored = c.Mirrored;
    w.World.SignX = c.SignX;
    w.World.SignY = c.SignY;
    w.World.TranslationX = -1000;
    w.World.TranslationY = 4000;
    const TPoint2 pressed = w.At(100, 100);
    w.Press(TSMove, 100, 100);
    for (const auto& [x, y] : {std::pair{150.0, 120.0}, std::pair{90.0, 300.0}, std::pair{400.0, 20.0}}) {
      const TGestureStep step = w.Move(x, y);
      EXPECT_TRUE(step.Repaint);
      EXPECT_NEAR(w.At(x, y).X, pressed.X, 1e-6);
      EXPECT_NEAR(w.At(x, y).Y, pressed.Y, 1e-6);
    }
    const double tx = w.World.TranslationX, ty = w.World.TranslationY;
    // The release at the last pointer position adds nothing more.
    EXPECT_TRUE(w.Release(400, 20).Repaint);
    EXPECT_NEAR(w.World.TranslationX, tx, 1e-6);
    EXPECT_NEAR(w.World.TranslationY, ty, 1e-6);
    EXPECT_EQ(w.G.Mode(), TSNone);
  }
}

TEST(ViewGestures, TurnsOfTheViewAndOfTheOverlay) {
  // The view turns by the pointer's angle about the origin, the other way when mirrored.
  for (const bool mirrored : {false, true}) {
    TViewGestures g;
    TViewWorld world;
    TOverlayTransform overlay;
    g.Press(TSRotate, 1000, 0);
    g.Move(world, 0, 1000, mirrored, &overlay, std::nullopt);
    EXPECT_NEAR(world.Rotation, mirrored ? -90 : 90, 1e-9);
    EXPECT_EQ(overlay, TOverlayTransform{});
  }
  // The overlay without a centre turns about the origin, never mirrored, step by step.
  TViewGestures g;
  TViewWorld world;
  TOverlayTransform overlay;
  g.Press(TSOverlayRotate, 1000, 0);
  EXPECT_TRUE(g.Move(world, 0, 1000, true, &overlay, std::nullopt).OverlayMoved);
  EXPECT_NEAR(overlay.Rotation, 90, 1e-9);
  g.Move(world, -1000, 0, true, &overlay, std::nullopt);
  EXPECT_NEAR(overlay.Rotation, 180, 1e-9);
  EXPECT_EQ(world.Rotation, 0);

  // About a centre: the tracing's point shown at the centre stays there.
  const TPoint2 c{500, 500};
  TViewGestures t;
  TOverlayTransform o{300, -200, 10};
  double before[2], after[2];
  TReferenceOverlay::TransformInv2(before[0], before[1], c.X, c.Y, 300, -200, 10);
  t.Press(TSOverlayRotate, 1500, 500);
  const TGestureStep step = t.Move(world, 500, 1500, false, &o, c);
  EXPECT_TRUE(step.OverlayMoved && step.Repaint);
  EXPECT_NEAR(o.Rotation, 100, 1e-9);
  TReferenceOverlay::TransformInv2(after[0], after[1], c.X, c.Y, o.TranslationX, o.TranslationY, o.Rotation);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[1], before[1], 1e-6);
  EXPECT_EQ(t.DragPoint(), (TPoint2{500, 1500}));
}

TEST(ViewGestures, TheOverlayMovesByThePointersSteps) {
  TViewGestures g;
  TViewWorld world;
  TOverlayTransform overlay;
  g.Press(TSOverlayMove, 100, 100);
  EXPECT_TRUE(g.Move(world, 200, 150, false, &overlay, std::nullopt).OverlayMoved);
  EXPECT_EQ(overlay, (TOverlayTransform{100, 50, 0}));
  const TGestureStep step = g.Release(world, 250, 100, false, 1, {}, &overlay);
  EXPECT_TRUE(step.OverlayMoved);
  EXPECT_EQ(overlay, (TOverlayTransform{150, 0, 0}));
  EXPECT_EQ(world.TranslationX, 0) << "the world stays";
  // Without an overlay to move (a view without a selector) the gesture moves nothing.
  g.Press(TSOverlayMove, 100, 100);
  EXPECT_FALSE(g.Move(world, 200, 150, false, nullptr, std::nullopt).OverlayMoved);
  EXPECT_FALSE(g.Release(world, 250, 100, false, 1, {}, nullptr).OverlayMoved);
}

TEST(ViewGestures, TheZoomBoxZoomsOnItsRelease) {
  Window w;
  w.Press(TSZoom, 100, 100);
  EXPECT_TRUE(w.Move(300, 250).Repaint);
  EXPECT_EQ(w.G.ZoomCorner(), w.At(300, 250));
  EXPECT_EQ(w.G.DragPoint(), w.At(100, 100)) << "the box starts at the press";
  const TZoomBoxResult expected = ZoomBox(w.View(), w.At(100, 100).X, w.At(100, 100).Y, w.At(300, 250).X,
                                          w.At(300, 250).Y, 1, {-1000, 4000});
  const TGestureStep step = w.Release(300, 250);
  EXPECT_TRUE(step.ZoomChanged);
  EXPECT_DOUBLE_EQ(w.World.ZoomRatio, expected.ZoomRatio);
  EXPECT_DOUBLE_EQ(w.World.TranslationX, expected.TranslationX);
  EXPECT_LT(w.World.ZoomRatio, 1) << "a box of 200 x 150 pixels fills the view";
  // A click with the zoom button toggles the default zoom and goes back to the default translation.
  w.Press(TSZoom, 10, 10);
  w.Release(10, 10);
  EXPECT_DOUBLE_EQ(w.World.ZoomRatio, 1);
  EXPECT_EQ(w.World.TranslationX, -1000);
  w.Press(TSZoom, 10, 10);
  w.Release(10, 10);
  EXPECT_DOUBLE_EQ(w.World.ZoomRatio, 1.25);
}

TEST(ViewGestures, WhichPressesStartAGestureAndHowOneEnds) {
  struct Case {
    ETransformationMode Pressed, Kept;
    bool Dragging;
  } cases[] = {
      {TSInput, TSNone, false},        {TSFixer, TSNone, false},           {TSToothFixer, TSNone, false},
      {TSGridReferenceFixer, TSNone, false}, {TSNone, TSNone, false},      {TSMeasure, TSMeasure, true},
      {TSMove, TSMove, true},          {TSRotate, TSRotate, true},         {TSZoom, TSZoom, true},
      {TSOverlayMove, TSOverlayMove, false}, {TSOverlayRotate, TSOverlayRotate, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Pressed));
    TViewGestures g;
    TViewWorld world;
    EXPECT_EQ(g.Press(c.Pressed, 30, 40), c.Pressed) << "the view acts on the click it pressed";
    EXPECT_EQ(g.Mode(), c.Kept);
    EXPECT_EQ(g.Dragging(), c.Dragging);
    EXPECT_EQ(g.DragPoint(), (TPoint2{30, 40}));
    EXPECT_FALSE(g.InProgress()) << "a press alone is no gesture yet";
    TOverlayTransform overlay;
    const TGestureStep moved = g.Move(world, 50, 40, false, &overlay, std::nullopt);
    EXPECT_EQ(moved.Repaint, c.Kept != TSNone);
    EXPECT_EQ(moved.Measured, c.Kept == TSMeasure);
    const TGestureStep released = g.Release(world, 50, 40, false, 1, {}, &overlay);
    EXPECT_EQ(released.MeasureEnded, c.Kept == TSMeasure);
    EXPECT_EQ(g.Mode(), TSNone);
  }
  // A move with a button held is a gesture; the first move without one ends it once.
  TViewGestures g;
  TViewWorld world;
  EXPECT_FALSE(g.Track(true));
  EXPECT_TRUE(g.InProgress());
  EXPECT_TRUE(g.Track(false));
  EXPECT_FALSE(g.Track(false));
  g.Track(true);
  g.Release(world, 0, 0, false, 1, {}, nullptr);
  EXPECT_FALSE(g.InProgress()) << "the release ends it";
  // Reset: no gesture; the world's: no turn, the default translation.
  world.Rotation = 20;
  g.Press(TSRotate, 0, 0);
  g.Reset();
  world.Reset({-6000, 4000});
  EXPECT_EQ(world.Rotation, 0);
  EXPECT_EQ(world.TranslationX, -6000);
  EXPECT_EQ(g.Mode(), TSNone);
}

}  // namespace
