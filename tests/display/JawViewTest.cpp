// Checks the jaw view as a real widget on the sample patient: the levelled jaws and the arches
// drawn inside a 500-pixel wide view at the main window's zoom (left as jaw-view.png), the jaws'
// separation, the overlay that only follows while it is on, and a released patient's lists deleted.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <algorithm>
#include <memory>

#include "display/drawing/Regimen.h"
#include "display/render/GLObjects.h"
#include "display/views/JawView.h"
#include "model/Environment.h"
#include "model/Simulation.h"
#include "tests/display/GLTestContext.h"
#include "tests/display/SelectorFixture.h"

namespace {

class JawView : public SampleSelector {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
    SampleSelector::SetUp();
    Regimens.SetBaseRegimen("Complete");
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    MakeCurrent(1);
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    View = std::make_unique<TQOGLJawView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &Regimens;
    // As the main window makes it on a 1080-pixel screen: the default zoom 1 x 1200 / 1080, the
    // right panel 500 pixels wide and about as high as the middle one.
    View->SetZoomRatio(1200.0 / 1080.0);
    View->resize(500, 840);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  TXMLRegimens Regimens{kQuarnFolder};
  TXMLDocument EnvDoc;
  TDrawingSettings Settings;
  std::unique_ptr<TQOGLJawView> View;
};

TEST_F(JawView, DrawsTheJawsAndArchesOfTheVisibleStagesWithinItsWidth) {
  View->Repaint();
  const QImage image = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  image.save("jaw-view.png");
  EXPECT_GT(View->DLUpperJaw, 0u);
  EXPECT_GT(View->DLLowerJaw, 0u);
  int inked = 0, left = image.width(), right = -1, leftUpper = image.width();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 200) {
        ++inked;
        left = std::min(left, x);
        right = std::max(right, x);
        if (y < image.height() / 6) leftUpper = std::min(leftUpper, x);
      }
  EXPECT_GT(inked, 1000);
  // Levelled, the jaws run from their incisors, 35 mm left of the middle, back to the right: the
  // front teeth, the arches and the rami all stay clear of the view's sides.
  const double ratio = View->devicePixelRatioF();
  EXPECT_GE(left, int(3 * ratio));
  EXPECT_LE(right, image.width() - int(4 * ratio));
  EXPECT_LT(leftUpper, image.width() / 3);  // the upper incisors
}

TEST_F(JawView, ReleasingThePatientDeletesItsListsAndTheNextPaintDrawsItAgain) {
  View->Repaint();
  const QImage before = View->grabFramebuffer();
  ASSERT_GT(View->DLUpperJaw, 0u);
  const TGLObjectCounts live = LiveGLObjects();
  View->ReleasePatient();
  EXPECT_EQ(View->DLUpperJaw + View->DLLowerJaw + View->DLUpperArch + View->DLLowerArch + View->DLCurrentUpperJaw +
                View->DLCurrentLowerJaw,
            0u);
  EXPECT_LT(LiveGLObjects().Lists, live.Lists);
  EXPECT_TRUE(View->grabFramebuffer() == before);
  EXPECT_EQ(LiveGLObjects().Lists, live.Lists);
}

TEST_F(JawView, TheOverlayFollowsOnlyWhileItIsOn) {
  View->OnCurrentJawWorldChange(*View, 100, 200, 5);
  EXPECT_EQ(View->CurrentTranslationX(), 0);
  View->StartJawOverlay(EJawOverlay::JOLower, 10, 20, 1);
  View->OnCurrentJawWorldChange(*View, 100, 200, 5);
  EXPECT_EQ(View->CurrentTranslationX(), 100);
  EXPECT_EQ(View->CurrentRotation(), 5);
  View->EndJawOverlay();
  EXPECT_EQ(View->CurrentTranslationX(), 0);
  EXPECT_EQ(View->CurrentRotation(), 0);
  EXPECT_EQ(View->BaseTranslationX, 0);
  EXPECT_EQ(View->BaseRotation, 0);
}

TEST_F(JawView, ArchesWithAPlacedPictureSeparateTheJawsFurther) {
  const bool placed = [&] {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s))
      for (const IXMLPointData& a : {s->UpperArch(), s->LowerArch()})
        if (a && a->IsValid2D("re1")) return true;
    return false;
  }();
  ASSERT_TRUE(placed);  // the sample's arch analyses hold their pictures' placement
  EXPECT_EQ(View->Separation(), placed ? 6500 : 3000);
  // Without a patient there are no arches to make room for.
  PS.Patient = nullptr;
  EXPECT_EQ(View->Separation(), 3000);
}

}  // namespace
