// Checks the main tracing view as a real widget under Xvfb, driven with Qt Test mouse events: the
// sample's stage 1 over an X-ray (left as main-view-stage1.png), a mirrored picture, the
// reference-only select view, the definition picture's corner, a click in input mode (repainting
// only what the change report names, to the frame a full repaint gives), a fixer click, a zoom
// box, the hint and cleared lists without a drawing, full repaints that leave the document as it
// was, the gestures' unsmoothed paints with the picture at rest after them, a released
// patient's lists deleted, the frame at rest after a command equal to one drawn from scratch
// (at once from a kept layer where the command comes back to what was drawn before), and an edit's
// layer replayed only where its data sets draw otherwise, equal to the full replay, and a change of
// the main data recording again only the data sets drawn from other points.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/drawing/Regimen.h"
#include "display/render/GLObjects.h"
#include "display/render/PictureTexture.h"
#include "display/views/MainView.h"
#include "display/views/WindowDump.h"
#include "model/EditRecompute.h"
#include "model/Environment.h"
#include "model/PictureCache.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/XMLWriter.h"
#include "tests/common/WholeDocumentMember.h"
#include "tests/display/GLTestContext.h"
#include "tests/display/SelectorFixture.h"

namespace {

namespace fs = std::filesystem;

// The shipped settings, for the stage and simulation colours.
IXMLEnvironment ShippedEnvironment() {
  static TXMLDocument doc;
  static IXMLEnvironment env = [] {
    doc.LoadFromFile(kResources / "Quarn.cfg");
    return doc.GetDocBinding<TXMLEnvironment>("Environment");
  }();
  return env;
}

// A picture file in the build tree: Paint draws on a Width x Height canvas.
std::string PictureFile(const std::string& name, int w, int h, const std::function<void(QPainter&)>& paint) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    paint(p);
  }
  const std::string path = (fs::current_path() / name).string();
  image.save(QString::fromStdString(path));
  return path;
}

// A stand-in X-ray: dark background, a lighter skull-like oval and a bright band of teeth.
std::string XrayFile() {
  return PictureFile("main-view-xray.bmp", 400, 400, [](QPainter& p) {
    p.fillRect(0, 0, 400, 400, QColor(30, 30, 30));
    p.setBrush(QColor(110, 110, 110));
    p.setPen(Qt::NoPen);
    p.drawEllipse(40, 20, 320, 300);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(120, 300, 160, 30);
  });
}

class NoDrawingRegimens : public TRegimenSource {
public:
  IXMLRegimen GetRegimen(std::string_view) const override { return Inline.Regimen; }
  TInlineRegimen Inline{"<PointSequence Id=\"Lateral\"/>"};
};

class MainView : public SampleSelector {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
    SampleSelector::SetUp();
    Regimens.SetBaseRegimen("Complete");
    MakeCurrent(1);
    Stage(1)->SetVisible(true);
    PS.State = EState::SStage;
    PS.ImageView = EImageView::IVXray;
    PS.AnalysisView = EAnalysisView::AVLateral;
    PS.SelectView = ESelectView::SVCurrent;
    PS.DetermineInputPictures();
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Environment = ShippedEnvironment();
    View->Regimens = &Regimens;
    View->resize(800, 700);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    TXMLPicture::SetTextures(&Textures);
  }
  void TearDown() override {
    if (View && View->MakeCurrentContext()) {
      // Textures belong to the view's context: gone with it.
      for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s))
        if (IXMLPointData a = s->Lateral())
          if (IXMLPicture x = a->Xray(); x && x->GetTextureId()) {
            DeletePictureTexture(x->GetTextureId());
            x->SetTextureId(0);
          }
    }
    TXMLPicture::SetTextures(nullptr);
    View.reset();
  }
  // Loads the file as the picture's bitmap and texture in the view's context.
  void LoadPicture(const IXMLPicture& picture, const std::string& file) {
    ASSERT_TRUE(View->MakeCurrentContext());
    picture->SetFilename(file);
    picture->Load();
    ASSERT_TRUE(picture->Prepare());
    ASSERT_NE(picture->GetTextureId(), 0u);
  }
  // The frame of a full repaint once the paints pause: its first frame shows the tracings
  // unsmoothed.
  QImage Paint() {
    View->Repaint();
    View->grabFramebuffer();
    return Settled();
  }
  // The frame the pause brings, smoothed.
  QImage Settled() {
    View->Settle();
    const QImage frame = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(View->LastPaintSmoothed());
    EXPECT_FALSE(View->SettlePending());
    return frame;
  }
  QRgb At(const QImage& image, TPoint2 world) {
    const TPoint2 px = View->Geometry().WorldToScreen(world);
    const double ratio = View->devicePixelRatioF();
    return image.pixel(int(px.X * ratio), int(px.Y * ratio));
  }
  // A point of the stage's lateral X-ray quad: u across (re1 -> re3), v down (re1 -> re2).
  TPoint2 InPicture(const IXMLStage& stage, double u, double v) {
    IXMLPointData a = stage->Lateral();
    IXMLPoint r1 = a->GetValidPoint("re1"), r2 = a->GetValidPoint("re2"), r3 = a->GetValidPoint("re3");
    return {r1->GetX() + u * (r3->GetX() - r1->GetX()) + v * (r2->GetX() - r1->GetX()),
            r1->GetY() + u * (r3->GetY() - r1->GetY()) + v * (r2->GetY() - r1->GetY())};
  }
  QPoint Pixel(TPoint2 world) {
    const TPoint2 p = View->Geometry().WorldToScreen(world);
    return {int(std::lround(p.X)), int(std::lround(p.Y))};
  }

  TXMLRegimens Regimens{kQuarnFolder};
  TDrawingSettings Settings;
  TGLPictureTextures Textures;
  std::unique_ptr<TQOGLMainView> View;
};

bool Reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool Greenish(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }

TEST_F(MainView, SampleStage1OverItsXray) {
  LoadPicture(PS.CurrentPicture, XrayFile());
  const QImage image = Paint();
  image.save("main-view-stage1.png");
  EXPECT_GT(View->DLCurrent, 0u);
  // The picture shows where the quad puts it: its dark corner by re1, the oval in the middle.
  EXPECT_EQ(qRed(At(image, InPicture(Stage(1), 0.1, 0.9))), 30);
  EXPECT_EQ(qRed(At(image, InPicture(Stage(1), 0.5, 0.4))), 110);
  // The tracing in stage 1's colour ("Stage.Colors.MA") lies on the picture.
  const TColor32 c = Color32FromWindowsColor(ShippedEnvironment()->GetColor("Stage.Colors.MA"));
  int traced = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      traced += std::abs(qRed(p) - RedComponent(c)) < 8 && std::abs(qGreen(p) - GreenComponent(c)) < 8 &&
                std::abs(qBlue(p) - BlueComponent(c)) < 8;
    }
  EXPECT_GT(traced, 500);
}

TEST_F(MainView, AMirroredPictureShowsItsLeftHalfOnTheRight) {
  const std::string file = PictureFile("main-view-halves.bmp", 64, 64, [](QPainter& p) {
    p.fillRect(0, 0, 32, 64, Qt::red);
    p.fillRect(32, 0, 32, 64, Qt::blue);
  });
  LoadPicture(PS.CurrentPicture, file);
  PS.TracingView = ETracingView::TVNoTracing;
  QImage image = Paint();
  EXPECT_TRUE(Reddish(At(image, InPicture(Stage(1), 0.25, 0.5))));
  EXPECT_FALSE(Reddish(At(image, InPicture(Stage(1), 0.75, 0.5))));
  PS.CurrentPicture->SetMirror(true);
  image = Paint();
  image.save("main-view-mirrored.png");
  EXPECT_FALSE(Reddish(At(image, InPicture(Stage(1), 0.25, 0.5))));
  EXPECT_TRUE(Reddish(At(image, InPicture(Stage(1), 0.75, 0.5))));
}

TEST_F(MainView, TheReferenceSelectViewDrawsOnlyTheReferencePicture) {
  Stage(2)->SetVisible(true);
  MakeCurrent(2);
  PS.DetermineInputPictures();
  ASSERT_EQ(PS.ReferenceStage, Stage(1));
  LoadPicture(PS.ReferencePicture, PictureFile("main-view-red.bmp", 16, 16, [](QPainter& p) { p.fillRect(0, 0, 16, 16, Qt::red); }));
  LoadPicture(PS.CurrentPicture, PictureFile("main-view-green.bmp", 16, 16, [](QPainter& p) { p.fillRect(0, 0, 16, 16, Qt::green); }));
  PS.TracingView = ETracingView::TVNoTracing;
  auto count = [](const QImage& image, bool (*f)(QRgb)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += f(image.pixel(x, y));
    return n;
  };
  PS.SelectView = ESelectView::SVReference;
  QImage image = Paint();
  EXPECT_GT(count(image, Reddish), 1000);
  EXPECT_EQ(count(image, Greenish), 0);
  PS.SelectView = ESelectView::SVCurrent;
  image = Paint();
  EXPECT_EQ(count(image, Reddish), 0);
  EXPECT_GT(count(image, Greenish), 1000);
}

TEST_F(MainView, TheDefinitionPictureSitsBottomRightAtAQuarterOfTheScreenHeight) {
  const std::string file = PictureFile("main-view-definition.bmp", 32, 32, [](QPainter& p) { p.fillRect(0, 0, 32, 32, Qt::yellow); });
  PS.View.PointDefinitionImage = file;
  View->UpdatePointDefinitionImage();
  ASSERT_NE(View->PointDefinitionImageTextureId(), 0u);
  const unsigned texture = View->PointDefinitionImageTextureId();
  View->UpdatePointDefinitionImage();
  EXPECT_EQ(View->PointDefinitionImageTextureId(), texture) << "the same file is not loaded again";
  const QImage image = Paint();
  image.save("main-view-definition.png");
  const double ratio = View->devicePixelRatioF();
  const int side = View->screen()->geometry().height() / 4;
  auto px = [&](int x, int y) { return image.pixel(int(x * ratio), int(y * ratio)); };
  const QRgb yellow = qRgb(255, 255, 0);
  EXPECT_EQ(px(View->width() - 2, View->height() - 2), yellow);
  EXPECT_EQ(px(View->width() - side + 2, View->height() - side + 2), yellow);
  EXPECT_NE(px(View->width() - side - 3, View->height() - side / 2), yellow);
  EXPECT_NE(px(View->width() - side / 2, View->height() - side - 3), yellow);
  // Switched off, or cleared, it is gone.
  Settings.ShowLandmarkDefinitionImage = false;
  EXPECT_NE(Paint().pixel(int((View->width() - 2) * ratio), int((View->height() - 2) * ratio)), yellow);
  PS.View.PointDefinitionImage.clear();
  View->UpdatePointDefinitionImage();
  EXPECT_EQ(View->PointDefinitionImageTextureId(), 0u);
  PS.View.PointDefinitionImage = file + ".missing";
  View->UpdatePointDefinitionImage();
  EXPECT_EQ(View->PointDefinitionImageTextureId(), 0u) << "a file that does not exist shows none";
}

TEST_F(MainView, AClickInInputModeReachesTheSelectorAtItsWorldPosition) {
  PS.State = EState::SDigitize;
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  ASSERT_EQ(PS.ModeView, EModeView::MVInput);
  ASSERT_TRUE(PS.Point);
  const std::string id = PS.Point->GetIdentifier();
  PS.View.AutoFocusLandmark = false;
  Paint();
  const QPoint click(313, 271);
  QTest::mouseClick(View.get(), Qt::LeftButton, Qt::NoModifier, click);
  IXMLPoint p = PS.CurrentAnalysis->GetValidPoint(id);
  ASSERT_TRUE(p) << id;
  const TPoint2 back = View->Geometry().WorldToScreen({p->GetX(), p->GetY()});
  EXPECT_NEAR(back.X, click.x(), 1.0) << id;
  EXPECT_NEAR(back.Y, click.y(), 1.0) << id;
  EXPECT_NE(PS.Point->GetIdentifier(), id);
}

TEST_F(MainView, AClickInTheLateralViewLevelsTheTracingByThePatientsRotation) {
  PS.State = EState::SDigitize;
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.View.AutoFocusLandmark = false;
  Patient->Maindata()->SetLateralRotation(7.5);
  Paint();
  const QPoint click(300, 300);
  QTest::mouseClick(View.get(), Qt::LeftButton, Qt::NoModifier, click);
  EXPECT_DOUBLE_EQ(View->World().Rotation, 7.5);
  // The tracing is drawn turned: the world's x axis runs 7.5 degrees up from the screen's.
  const TPoint2 o = View->Geometry().WorldToScreen({0, 0}), x = View->Geometry().WorldToScreen({1000, 0});
  EXPECT_NEAR(std::atan2(o.Y - x.Y, x.X - o.X) * 180 / M_PI, 7.5, 1e-9);
  Paint().save("main-view-levelled.png");
}

TEST_F(MainView, AnInputClickRecordsWhatTheReportNamesAndDrawsWhatAFullRepaintDraws) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  MakeCurrent(3);
  PS.DetermineInputPictures();
  PS.State = EState::SDigitize;
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.View.AutoFocusLandmark = false;
  // As the main window reports a landmark: its stage and the simulations from it.
  int reports = 0;
  PS.OnInputEvent = [&](TPatientSelector&, const IXMLPoint&) {
    ++reports;
    View->RepaintStage(PS.CurrentStage());
  };
  Paint();
  // Without kept recordings a full repaint records every data set: only the report's are.
  View->KeepRecordings = false;
  const int recorded = View->DataSetsRecorded();
  QTest::mouseClick(View.get(), Qt::LeftButton, Qt::NoModifier, QPoint(313, 271));
  ASSERT_EQ(reports, 1);
  View->grabFramebuffer();
  int reached = 1;
  for (const IXMLSimulation& s : Patient->SimulationsFromStage(Stage(3))) reached += s->Visible();
  EXPECT_EQ(View->DataSetsRecorded(), recorded + reached) << "the click itself repaints no other data set";
  const QImage settled = Settled();
  EXPECT_TRUE(settled == Paint()) << "the frame is the one every data set recorded anew gives";
  View->KeepRecordings = true;
}

TEST_F(MainView, AFixerDragMovesTheLandmarkWithFastPaintsOnly) {
  PS.ModeView = EModeView::MVFixer;
  const std::string id = "n";
  ASSERT_TRUE(PS.CurrentAnalysis->GetValidPoint(id));
  // The click goes to the selector's pending fixer, which places the landmark where the view says;
  // then, as the main window does, a full repaint.
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  PS.Overlay.FixerPointName = id;
  PS.Overlay.OnFixerPlaced = [&](EModeView) { View->Repaint(); };
  Paint();
  const QPoint from = Pixel({PS.CurrentAnalysis->GetValidPoint(id)->GetX(), PS.CurrentAnalysis->GetValidPoint(id)->GetY()});
  const QPoint to = from + QPoint(40, -25);
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::NoModifier, to);
  const int full = View->FullPaints();
  QTest::mouseMove(View.get(), to + QPoint(5, 5));
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::NoModifier, to + QPoint(5, 5));
  View->repaint();
  const TPoint2 at = View->Geometry().WorldToScreen(
      {PS.CurrentAnalysis->GetValidPoint(id)->GetX(), PS.CurrentAnalysis->GetValidPoint(id)->GetY()});
  EXPECT_NEAR(at.X, to.x(), 1.0);
  EXPECT_NEAR(at.Y, to.y(), 1.0);
  EXPECT_LE(View->FullPaints(), full + 1);  // the one the fixer asked for
  EXPECT_EQ(View->Gestures().Mode(), ETransformationMode::TSNone);
}

TEST_F(MainView, AZoomBoxZoomsAndASmallOneTogglesTheDefault) {
  Paint();
  const TPoint2 a = View->Geometry().ScreenToWorld(200, 150), b = View->Geometry().ScreenToWorld(400, 350);
  QTest::mousePress(View.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(View.get(), QPoint(400, 350));
  EXPECT_EQ(View->Gestures().Mode(), ETransformationMode::TSZoom);
  View->grabFramebuffer().save("main-view-zoom-box.png");
  QTest::mouseRelease(View.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 350));
  // 200 x 200 pixels of a 800 x 700 view: the box's height now fills the view, its centre in the middle.
  EXPECT_NEAR(View->World().ZoomRatio, 1.5 * 200.0 / 699.0, 1e-9);
  const TPoint2 mid = View->Geometry().WorldToScreen({(a.X + b.X) / 2, (a.Y + b.Y) / 2});
  EXPECT_NEAR(mid.X, 400, 1e-6);
  EXPECT_NEAR(mid.Y, 350, 1e-6);
  // A click-sized box: the default zoom and translation.
  QTest::mouseClick(View.get(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_DOUBLE_EQ(View->World().ZoomRatio, 1.0);
  EXPECT_EQ((TPoint2{View->World().TranslationX, View->World().TranslationY}), View->DefaultTranslation());
  View->CenterAt(1000, 2000);
  EXPECT_EQ((TPoint2{View->World().TranslationX, View->World().TranslationY}), (TPoint2{-1000, -2000}));
}

// The view draws the selector's world and keeps none of its own: its size is reported there, a
// pan with the mouse moves it, and a world set in the selector alone, as a command sets it, is
// drawn by the next paint pixel for pixel as the view drew it after moving there itself.
TEST_F(MainView, ItDrawsTheSelectorsWorldWhichItsGesturesMove) {
  const QImage before = Paint();
  EXPECT_EQ(&View->World(), &PS.World.Main);
  EXPECT_EQ(PS.World.Main.Width, 800);
  EXPECT_EQ(PS.World.Main.Height, 700);
  const TViewWorld start = PS.World.Main;
  const TPoint2 pressed = View->Geometry().ScreenToWorld(300, 300);
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  QTest::mouseMove(View.get(), QPoint(340, 280));
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(340, 280));
  const TPoint2 now = MainViewGeometry(PS).WorldToScreen(pressed);
  EXPECT_NEAR(now.X, 340, 1e-6);
  EXPECT_NEAR(now.Y, 280, 1e-6);
  const TViewWorld panned = PS.World.Main;
  const QImage byGesture = Settled();
  ASSERT_NE(byGesture, before);

  PS.World.Main = start;
  EXPECT_EQ(Paint(), before);
  PS.World.Main = panned;
  View->RepaintFast();
  View->grabFramebuffer();
  EXPECT_EQ(Settled(), byGesture);
}

TEST_F(MainView, WithoutADrawingTheListsAreClearedAndTheHintShown) {
  Paint();
  ASSERT_GT(View->DLCurrent, 0u);
  NoDrawingRegimens none;
  View->Regimens = &none;
  std::vector<std::string> hints;
  View->OnNotification = [&](TQOGLComponent&, const std::string& text, ENotification kind) {
    if (kind == ENotification::NHint) hints.push_back(text);
  };
  const QImage image = Paint();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], "Current regimen (Test) does not have support for drawing (Lateral)");
  EXPECT_EQ(View->DL + View->DLCurrent + View->DLFill + View->DLCurrentFill, 0u);
  EXPECT_FALSE(View->Caches().MembersRecorded);
  // Nothing of the old (black) tracing is left.
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_EQ(dark, 0);
}

TEST_F(MainView, ReleasingThePatientDeletesItsListsAndTheNextPaintDrawsItWhole) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  const QImage before = Paint();
  // A pan leaves its texture of the tracings behind.
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  QTest::mouseMove(View.get(), QPoint(320, 300));
  View->grabFramebuffer();
  ASSERT_TRUE(View->LastPaint().TracingsFromCache);
  QTest::mouseMove(View.get(), QPoint(300, 300));
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  const unsigned* lists[] = {&View->DL, &View->DLCurrent, &View->DLFill, &View->DLCurrentFill, &View->DLStatisticsFill};
  int made = 0;
  for (const unsigned* list : lists) made += *list != 0;
  ASSERT_GT(made, 0);
  ASSERT_GT(View->DataSetListCount(), 0);
  made += View->DataSetListCount();
  const TGLObjectCounts live = LiveGLObjects();
  const int full = View->FullPaints();
  View->ReleasePatient();
  for (const unsigned* list : lists) EXPECT_EQ(*list, 0u);
  EXPECT_FALSE(View->Caches().MembersRecorded);
  EXPECT_EQ(View->DataSetListCount(), 0);
  EXPECT_EQ(LiveGLObjects().Lists, live.Lists - made);
  // Nothing cached survives: the next paint is a full one, as it was before.
  const QImage after = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(View->FullPaints(), full + 1);
  EXPECT_TRUE(after == before);
  EXPECT_EQ(LiveGLObjects().Lists, live.Lists);
  // A pan after it builds its texture anew.
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  QTest::mouseMove(View.get(), QPoint(320, 300));
  View->grabFramebuffer();
  EXPECT_TRUE(View->LastPaint().TracingsFromCache);
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(320, 300));
}

// The share of the dark (traced) pixels of Image that Reference also has dark within a pixel.
double DarkPixelsFound(const QImage& Image, const QImage& Reference) {
  int dark = 0, found = 0;
  for (int y = 1; y + 1 < Image.height(); ++y)
    for (int x = 1; x + 1 < Image.width(); ++x) {
      if (qGray(Image.pixel(x, y)) >= 160) continue;
      ++dark;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = qGray(Reference.pixel(x + dx, y + dy)) < 230;
      found += near;
    }
  return dark ? double(found) / dark : 0;
}

// How many pixels differ by more than the rounding of the layer's 8-bit premultiplied colours.
int PixelsOff(const QImage& A, const QImage& B) {
  if (A.size() != B.size()) return A.width() * A.height();
  int off = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2;
    }
  return off;
}

TEST_F(MainView, AGestureMovesTheLayerAtRestAndTheRestAfterItIsTheFullRepaint) {
  struct TCase {
    const char* Name;
    EModeView Mode;
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Modifiers;
    // Mid-gesture the layer at rest is copied as it is (moved by whole pixels), not turned or
    // rebuilt without smoothing.
    bool AsAtRest;
  };
  const TCase cases[] = {
      {"pan", EModeView::MVNormal, Qt::LeftButton, Qt::ControlModifier, true},
      {"rotate", EModeView::MVNormal, Qt::LeftButton, Qt::AltModifier, false},
      {"zoom-box", EModeView::MVNormal, Qt::RightButton, Qt::NoModifier, true},
      {"measure", EModeView::MVNormal, Qt::LeftButton, Qt::NoModifier, true},
      {"overlay-move", EModeView::MVReference, Qt::LeftButton, Qt::ShiftModifier, false},
  };
  Stage(2)->SetVisible(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    PS.ModeView = c.Mode;
    const QImage before = Paint();
    EXPECT_TRUE(View->LastPaintSmoothed());
    const int builds = View->LayerBuilds();
    const QPoint from(380, 330), to(430, 300);
    QTest::mousePress(View.get(), c.Button, c.Modifiers, from);
    EXPECT_FALSE(View->Gestures().InProgress());  // a press alone is no gesture yet
    QTest::mouseMove(View.get(), from + QPoint(20, -10));
    QTest::mouseMove(View.get(), to);
    ASSERT_TRUE(View->Gestures().InProgress());
    const QImage during = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    during.save(QString("main-view-gesture-%1.png").arg(c.Name));
    EXPECT_EQ(View->LastPaintSmoothed(), c.AsAtRest);
    EXPECT_TRUE(View->LastPaint().TracingsFromCache);
    // Only the overlay's gesture, which moves the current tracing against the others, needs a
    // layer of its own.
    EXPECT_EQ(View->LayerBuilds(), builds + (c.Mode == EModeView::MVReference));
    // A second move of the same gesture draws from the same texture.
    QTest::mouseMove(View.get(), to + QPoint(1, 0));
    QTest::mouseMove(View.get(), to);
    const QImage again = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(View->LastPaint().TracingsFromCache);
    EXPECT_EQ(View->LastPaintSmoothed(), c.AsAtRest);
    EXPECT_EQ(View->LayerBuilds(), builds + (c.Mode == EModeView::MVReference));
    QTest::mouseRelease(View.get(), c.Button, c.Modifiers, to);
    EXPECT_FALSE(View->Gestures().InProgress());
    const QImage rest = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    rest.save(QString("main-view-gesture-%1-rest.png").arg(c.Name));
    // At rest at once, without a pause: from the smoothed layer, moved or replayed anew for the
    // view the gesture left.
    EXPECT_TRUE(View->LastPaintSmoothed());
    EXPECT_TRUE(View->LastPaint().TracingsFromCache);
    const int full = View->FullPaints();
    const QImage plain = Paint();
    ASSERT_EQ(View->FullPaints(), full + 1);
    // Only the pan's layer, moved by whole pixels, may differ by the rounding of its colours.
    if (c.Modifiers == Qt::ControlModifier)
      EXPECT_LE(PixelsOff(rest, plain), 10) << "the picture at rest differs from a full repaint";
    else
      EXPECT_TRUE(rest == plain) << "the picture at rest differs from a full repaint";
    if (c.Button == Qt::RightButton) continue;  // the release zoomed: nothing to compare with
    // Mid-gesture the tracings lie where they lie at rest.
    EXPECT_GT(DarkPixelsFound(during, rest), 0.97);
    EXPECT_GT(DarkPixelsFound(again, rest), 0.97);
    // The pan and the rotation moved every tracing.
    if (c.Modifiers != Qt::NoModifier && c.Mode == EModeView::MVNormal) {
      EXPECT_LT(DarkPixelsFound(before, rest), 0.8);
    }
  }
}

TEST_F(MainView, AMoveWithoutAButtonEndsAGestureWhoseReleaseWentElsewhere) {
  Paint();
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  QTest::mouseMove(View.get(), QPoint(320, 310));
  ASSERT_TRUE(View->Gestures().InProgress());
  QMouseEvent move(QEvent::MouseMove, QPointF(330, 310), View->mapToGlobal(QPointF(330, 310)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(View.get(), &move);
  EXPECT_FALSE(View->Gestures().InProgress());
  View->grabFramebuffer();
  EXPECT_TRUE(View->LastPaintSmoothed());
  // Qt Test's own button state.
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(330, 310));
}

TEST_F(MainView, OverAPictureTheGestureTextureLooksAsTheReplayedTracings) {
  LoadPicture(PS.CurrentPicture, XrayFile());
  Stage(2)->SetVisible(true);
  View->World().ZoomRatio = 2.5;
  Paint();
  // A pan beyond the layer at rest (half a view on each side of it): the gesture's own is made,
  // unsmoothed; a full paint replays the lists, unsmoothed too, over the same picture.
  const int builds = View->LayerBuilds();
  const QPoint from(View->width() / 2 - 210, 330), to(View->width() / 2 + 210, 330);
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(View.get(), to);
  const QImage texture = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(View->LastPaint().TracingsFromCache);
  ASSERT_EQ(View->LayerBuilds(), builds + 1);
  ASSERT_FALSE(View->LastPaintSmoothed());
  View->Repaint();
  const QImage replayed = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(View->LastPaint().TracingsFromCache);
  ASSERT_FALSE(View->LastPaintSmoothed());
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, to);
  texture.save("main-view-gesture-over-xray.png");
  // Nothing beyond the rounding of the texture's 8-bit premultiplied colours, but for a pixel or
  // two that the larger framebuffer rasterises differently.
  EXPECT_LE(PixelsOff(texture, replayed), 10);
}

TEST_F(MainView, APanDrawsTheFrameItKeptMovedAndEachFrameEqualsTheFrameDrawnInFull) {
  LoadPicture(PS.CurrentPicture, XrayFile());
  Stage(2)->SetVisible(true);
  View->World().ZoomRatio = 1.5;
  Paint();
  const int builds = View->LayerBuilds();
  // Each pan's moves: down and left, then up and right, so that both bands the kept frame leaves
  // are painted anew on either side.
  const QPoint from(400, 320);
  const QPoint moves[2][2] = {{{430, 300}, {470, 280}}, {{350, 360}, {330, 370}}};
  for (int pan = 0; pan < 2; ++pan) {
    SCOPED_TRACE(pan);
    QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
    QImage during;
    for (const QPoint& to : moves[pan]) {
      const int kept = View->KeptFramesDrawn();
      QTest::mouseMove(View.get(), to);
      during = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
      // The first pan's first frame is drawn in full and kept; every later one is drawn from it.
      if (pan || to != moves[0][0]) {
        EXPECT_GT(View->KeptFramesDrawn(), kept);
      }
      EXPECT_TRUE(View->LastPaint().TracingsFromCache);
      EXPECT_TRUE(View->LastPaintSmoothed());
    }
    during.save(QString("main-view-pan-kept-frame-%1.png").arg(pan));
    QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, moves[pan][1]);
    // The frame at rest where the pan ended draws the picture and the layer in full.
    const QImage rest = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    rest.save(QString("main-view-pan-kept-frame-%1-rest.png").arg(pan));
    EXPECT_LE(PixelsOff(during, rest), 10) << "the pan's frame differs from the frame drawn in full";
  }
  EXPECT_EQ(View->LayerBuilds(), builds);
  // Anything the frame was drawn from but the view's place, and it is not drawn from again.
  PS.View.MasterAlpha = 40;
  const int kept = View->KeptFramesDrawn();
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(View.get(), from + QPoint(30, 10));
  const QImage changed = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(View->KeptFramesDrawn(), kept);
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, from + QPoint(30, 10));
  EXPECT_LE(PixelsOff(changed, View->grabFramebuffer().convertToFormat(QImage::Format_RGB32)), 10);
}

// The first frame at rest is followed, once the event loop is idle, by what a pan's first frame
// draws done off the screen: it leaves no trace in the frames that follow, pan or rest.
TEST_F(MainView, ThePansWarmUpLeavesTheFramesAsDrawnInFull) {
  LoadPicture(PS.CurrentPicture, XrayFile());
  Stage(2)->SetVisible(true);
  const QImage before = Paint();
  EXPECT_FALSE(View->GestureFramesWarm());
  QTRY_VERIFY(View->GestureFramesWarm());
  View->RepaintFast();
  EXPECT_TRUE(View->grabFramebuffer().convertToFormat(QImage::Format_RGB32) == before);
  const QPoint from(400, 320), to(440, 300);
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
  QImage moved[2];
  for (int i = 0; i < 2; ++i) {
    QTest::mouseMove(View.get(), to + QPoint(0, 10 * i));
    moved[i] = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  EXPECT_GT(View->KeptFramesDrawn(), 0);
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, to + QPoint(0, 10));
  const QImage rest = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  moved[1].save("main-view-pan-after-warm-up.png");
  EXPECT_LE(PixelsOff(moved[1], rest), 10);
  EXPECT_LE(PixelsOff(rest, Paint()), 10);
  EXPECT_FALSE(rest == before) << "the pan moved the view";
}

TEST_F(MainView, PaintsAtRestThatChangeNoDataSetAreServedFromTheLayerAndEqualAFullRepaint) {
  struct TCase {
    const char* Name;
    EImageView Image;
  };
  // The current stage 2 over its reference stage 1, both pictures shown.
  for (const TCase& c : {TCase{"xray", EImageView::IVXray}, TCase{"photo", EImageView::IVPhoto}}) {
    SCOPED_TRACE(c.Name);
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    MakeCurrent(2);
    PS.ImageView = c.Image;
    PS.SelectView = ESelectView::SVAll;
    PS.DetermineInputPictures();
    ASSERT_EQ(PS.ReferenceStage, Stage(1));
    ASSERT_TRUE(PS.CurrentPicture && PS.ReferencePicture);
    LoadPicture(PS.CurrentPicture, XrayFile());
    LoadPicture(PS.ReferencePicture, XrayFile());
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    PS.Overlay.Position = {300, 0, 2};
    auto atRest = [&] {
      View->RepaintFast();
      return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    };
    Paint();
    const int builds = View->LayerBuilds();
    // A pan by whole pixels, and the pictures switched: the layer as it is.
    View->World().TranslationX = View->World().TranslationX + 37 * View->ScaleX();
    View->World().TranslationY = View->World().TranslationY - 12 * View->ScaleX();
    const QImage panned = atRest();
    EXPECT_TRUE(View->LastPaint().TracingsFromCache);
    EXPECT_TRUE(View->LastPaintSmoothed());
    PS.SelectView = ESelectView::SVReference;
    const QImage reference = atRest();
    EXPECT_EQ(View->LayerBuilds(), builds);
    panned.save(QString("main-view-rest-%1-panned.png").arg(c.Name));
    EXPECT_LE(PixelsOff(reference, Paint()), 10);
    PS.SelectView = ESelectView::SVAll;
    EXPECT_LE(PixelsOff(panned, Paint()), 10);
    // A zoom step shows the layer scaled, and once the steps pause it is replayed smoothed: the
    // picture a full repaint gives.
    const int before = View->LayerBuilds();
    View->ZoomIn();
    View->grabFramebuffer();
    EXPECT_FALSE(View->LastPaintSmoothed());
    EXPECT_EQ(View->LayerBuilds(), before);
    QTRY_VERIFY(View->LastPaintSmoothed());
    EXPECT_EQ(View->LayerBuilds(), before + 1);
    const QImage settled = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    settled.save(QString("main-view-rest-%1-zoomed.png").arg(c.Name));
    EXPECT_TRUE(settled == Paint());
    // The reference tracing switched off: the layer is replayed, without it.
    PS.ShowReferenceTracing = false;
    const QImage alone = atRest();
    EXPECT_TRUE(alone == Paint());
    EXPECT_FALSE(alone == settled);
    PS.ShowReferenceTracing = true;
  }
}

TEST_F(MainView, AnEditOfAStageRebuildsTheListsOfItAndOfTheSimulationsFromItOnly) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s)) s->SetVisible(true);
  int fromStage1 = 0, sets = 3;
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s), ++sets)
    fromStage1 += Patient->SimulationReference(s) == Stage(1);
  ASSERT_EQ(fromStage1, 2);
  // The full repaints record every data set, as with no lists kept.
  View->KeepRecordings = false;
  for (const int current : {1, 2}) {
    SCOPED_TRACE(current);
    MakeCurrent(current);
    int recorded = View->DataSetsRecorded();
    const QImage before = Paint();
    EXPECT_EQ(View->DataSetsRecorded(), recorded + sets);
    // Stage 1's nasion moved, as a fixer click moves it (the current stage, or the reference one).
    IXMLPoint n = Stage(1)->Lateral()->GetValidPoint("n");
    n->SetXY(n->GetX() + 800, n->GetY() - 500);
    recorded = View->DataSetsRecorded();
    View->RepaintStage(Stage(1));
    const QImage edited = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(View->DataSetsRecorded(), recorded + 1 + fromStage1);
    EXPECT_FALSE(edited == before);
    // At once smoothed, the layer replayed where the edit draws otherwise, the same as when every
    // list is rebuilt.
    EXPECT_TRUE(View->LastPaintSmoothed());
    EXPECT_GT(DarkPixelsFound(edited, Paint()), 0.97);
    View->RepaintStage(Stage(1));
    View->grabFramebuffer();
    View->Settle();
    const QImage settled = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(View->LastPaintSmoothed());
    EXPECT_TRUE(settled == Paint());
    EXPECT_EQ(View->DataSetsRecorded(), recorded + 2 * (1 + fromStage1) + 2 * sets);
    // Asked for together, the full repaint wins.
    recorded = View->DataSetsRecorded();
    View->Repaint();
    View->RepaintDataSets({Stage(2)});
    View->grabFramebuffer();
    EXPECT_EQ(View->DataSetsRecorded(), recorded + sets);
  }
}

// An edit that records a few data sets anew (a fixer's click moves a landmark of the current stage,
// and the simulations from it follow) replays the layer at rest only where their tracings draw
// otherwise, at once smoothed, with no draft: the frame is, to the pixel, the one every list
// recorded and replayed anew gives, after one edit and after another on top of it.
TEST_F(MainView, AnEditReplaysTheLayerOnlyWhereItsDataSetsDrawOtherwiseToTheFullReplay) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s)) s->SetVisible(true);
  struct TCase {
    const char* Name;
    int Current;
    const char* Id;
    // The move in world units (a pixel is 30 of them at this zoom), the view's turn.
    double Dx, Dy, Rotation;
    // Patches of the layer each edit makes: 1, or 0 where it draws nothing otherwise.
    int Patches;
    // The landmarks' names shown: labels, drawn in pixels beside their world position.
    bool Ids = false;
  };
  const TCase cases[] = {
      {"nasion a pixel or two", 1, "n", 40, -25, 0, 1},
      {"pogonion of stage 2", 2, "pg", 90, 20, 0, 1},
      {"sella, the view turned", 1, "s", -70, 45, 25, 1},
      {"basion far off", 1, "ba", 2000, -1500, 0, 1},
      {"nasion with its name", 1, "n", 60, -40, 0, 1, true},
      {"the point of the chin with its name, turned", 1, "gn", 30, 30, 40, 1, true},
      {"articulare with its name", 1, "ar", 30, 0, 0, 1, true},
      {"nothing moved", 1, "n", 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings.ShowIds = c.Ids;
    MakeCurrent(c.Current);
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    View->World().Rotation = c.Rotation;
    IXMLPoint p = Stage(c.Current)->Lateral()->GetValidPoint(c.Id);
    ASSERT_TRUE(p);
    Paint();
    for (const double sign : {1.0, -0.5}) {
      const int patches = View->Caches().LayerPatches, builds = View->LayerBuilds(), full = View->FullPaints();
      p->SetXY(p->GetX() + sign * c.Dx, p->GetY() + sign * c.Dy);
      View->RepaintStage(Stage(c.Current));
      const QImage edited = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(View->FullPaints(), full + 1);
      EXPECT_EQ(View->Caches().LayerPatches, patches + c.Patches);
      EXPECT_EQ(View->LayerBuilds(), builds) << "no layer is replayed whole";
      EXPECT_TRUE(View->LastPaintSmoothed());
      EXPECT_FALSE(View->SettlePending());
      EXPECT_TRUE(View->LastPaint().TracingsFromCache);
      // Every list recorded and the layer replayed anew.
      View->KeepRecordings = false;
      const QImage whole = Paint();
      View->KeepRecordings = true;
      EXPECT_TRUE(edited == whole);
      if (!(edited == whole)) edited.save(QString("main-view-patched-%1.png").arg(c.Name));
    }
  }
  Settings.ShowIds = false;
  // A landmark taken away and put back: the lines drawn with it go and come back, the recording
  // holds fewer primitives than before and then as many again, to the frame every list recorded
  // and replayed anew gives.
  MakeCurrent(1);
  View->ResetWorld();
  View->World().ZoomRatio = 1.5;
  IXMLPointData lateral = Stage(1)->Lateral();
  IXMLPoint pg = lateral->GetValidPoint("pg");
  ASSERT_TRUE(pg);
  const double x = pg->GetX(), y = pg->GetY();
  Paint();
  for (const bool away : {true, false}) {
    SCOPED_TRACE(away ? "pogonion taken away" : "pogonion put back");
    const int builds = View->LayerBuilds(), patches = View->Caches().LayerPatches;
    if (away) {
      lateral->DeletePoint("pg");
    } else {
      IXMLPoint back = lateral->AddPoint("pg");
      ASSERT_TRUE(back);
      back->SetXY(x, y);
    }
    View->RepaintStage(Stage(1));
    const QImage edited = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(View->LayerBuilds() + View->Caches().LayerPatches, builds + patches + 1) << "patched or replayed whole";
    View->KeepRecordings = false;
    const QImage whole = Paint();
    View->KeepRecordings = true;
    EXPECT_TRUE(edited == whole);
  }
}

// A statistics group whose members are the sample moved a little, each drawn from its whole
// document as a patient's data sets are; it counts the view's asking for them.
class SampleGroup : public IStatisticsGroup {
public:
  explicit SampleGroup(int members) : Count(members) {}
  const std::string& GroupFilename() const override { return Name; }
  bool GroupModified() const override { return false; }
  bool MeanTracingsVisible() const override { return true; }
  const std::vector<TMemberDataSet>* MemberDataSets(std::size_t Member) const override {
    ++Asked;
    auto& made = Members[Member];
    if (!made) {
      auto doc = LoadPatientFile(kSample, Shipped().Refs);
      IXMLPatient member = GetPatient(*doc);
      for (IXMLStage s = member->Stages()->GetFirst(); s; s = member->Stages()->GetNext(s))
        if (IXMLPointData lateral = s->Lateral()) {
          IXMLPoints points = lateral->Points();
          for (IXMLPoint p = points->GetFirst(); p; p = points->GetNext(p))
            p->SetXY(p->GetX() + 150.0 * (Member + 1), p->GetY() - 80.0 * (Member + 1));
        }
      made = WholeDocumentMember(std::move(doc), Shipped().Refs.PredefinedStructures);
    }
    return &made->DataSets;
  }
  std::vector<std::size_t> VisibleMembers() const override { return Visible; }
  std::uint64_t MembersGeneration() const override { return Generation; }

  int Count;
  std::vector<std::size_t> Visible;
  std::uint64_t Generation = 1;
  mutable int Asked = 0;
  mutable std::map<std::size_t, std::unique_ptr<TWholeDocumentMember>> Members;
  std::string Name;
};

TEST_F(MainView, TheGroupDrawnFromItsCacheEqualsTheGroupDrawnInFull) {
  SampleGroup group(4);
  group.Visible = {0, 1, 2, 3};
  PS.IsStatistics = true;
  PS.Statistics = &group;
  Stage(2)->SetVisible(true);
  const int start = View->Caches().MemberListRecordings;
  const QImage first = Paint();
  first.save("main-view-statistics.png");
  ASSERT_TRUE(View->Caches().MembersRecorded);
  EXPECT_EQ(View->Caches().MemberListRecordings, start + 1);
  EXPECT_EQ(group.Asked, 4) << "each member asked for once";
  // The members are drawn: without them the picture differs.
  {
    SampleGroup none(0);
    PS.Statistics = &none;
    EXPECT_FALSE(Paint() == first);
    PS.Statistics = &group;
  }
  // A full repaint that changes nothing of the group records nothing and draws the same.
  View->Members().Forget();
  const QImage again = Paint();
  const int recordings = View->Caches().MemberListRecordings, renders = View->Caches().MembersTextureRenders;
  EXPECT_TRUE(Paint() == again);
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings);
  EXPECT_EQ(View->Caches().MembersTextureRenders, renders);
  // A pan by mouse, then at rest: the members come from the texture made before the pan.
  const QPoint from(380, 330), to(410, 310);
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(View.get(), from + QPoint(10, -10));
  QTest::mouseMove(View.get(), to);
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, to);
  const QImage cached = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  cached.save("main-view-statistics-panned.png");
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings);
  EXPECT_EQ(View->Caches().MembersTextureRenders, renders);
  EXPECT_TRUE(View->LastPaintSmoothed());
  // Recorded and drawn anew where the view now stands: the same picture, but for a pixel or two
  // that the rasteriser places otherwise at the fraction of a pixel the pan leaves in the world.
  View->Members().Forget();
  const QImage full = Paint();
  full.save("main-view-statistics-panned-full.png");
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings + 1);
  EXPECT_EQ(View->Caches().MembersTextureRenders, renders + 1);
  // Both composed through the smoothed layer at rest: its 8-bit premultiplied rounding aside.
  EXPECT_LE(PixelsOff(cached, full), 10);
  EXPECT_FALSE(cached == first) << "the pan moved the tracings";
  // The list replayed on the screen, unsmoothed as in the texture: nothing beyond the rounding
  // of the texture's 8-bit premultiplied colours, over the background and over a picture.
  for (const bool picture : {false, true}) {
    SCOPED_TRACE(picture ? "over the X-ray" : "over the background");
    if (picture) LoadPicture(PS.CurrentPicture, XrayFile());
    const QImage texture = Paint();
    View->Members().Texture = false;
    const QImage replayed = Paint();
    View->Members().Texture = true;
    int beyond = 0;
    for (int y = 0; y < texture.height(); ++y)
      for (int x = 0; x < texture.width(); ++x) {
        const QRgb a = texture.pixel(x, y), b = replayed.pixel(x, y);
        beyond += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2;
      }
    // And a line's end pixel here and there that the larger framebuffer rasterises one pixel over.
    EXPECT_LE(beyond, texture.width() * texture.height() / 10000);
  }
  // Another choice of members, another analysis or more mean stages are recorded again.
  group.Visible = {1};
  Paint();
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings + 2);
  Stage(3)->SetVisible(true);
  Paint();
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings + 3);
  PS.AnalysisView = EAnalysisView::AVFrontal;
  PS.DetermineInputPictures();
  Paint();
  EXPECT_EQ(View->Caches().MemberListRecordings, recordings + 4);
  PS.Statistics = nullptr;
  PS.IsStatistics = false;
}

// What was recorded of each member is kept while nothing it was recorded for changed: members
// shown again, or more of them, are drawn as when all are recorded from their documents anew, and
// only the members not yet recorded are made and recorded.
TEST_F(MainView, MembersShownAgainAreDrawnAsRecordedAnewAndOnlyNewOnesAreRecorded) {
  SampleGroup group(12);
  PS.IsStatistics = true;
  PS.Statistics = &group;
  Stage(2)->SetVisible(true);
  View->Members().Texture = false;  // the members' recordings replayed on every paint
  const auto anew = [&] {
    View->Members().Forget();
    return Paint();
  };
  struct TStep {
    const char* Name;
    std::vector<std::size_t> Visible;
    int Recorded;  // members recorded from their documents for the step
  };
  // Twelve members: a step shows some of them, none, or all.
  std::vector<std::size_t> all(12);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const TStep steps[] = {
      {"two", {1, 3}, 2},
      {"none", {}, 0},
      {"the same two again", {1, 3}, 0},
      {"one of them and another before it", {0, 3}, 1},
      {"all", all, 9},
      {"one again", {5}, 0},
  };
  // Each choice drawn with every member recorded anew, first: that keeps nothing for the next.
  std::vector<QImage> full;
  for (const TStep& step : steps) {
    group.Visible = step.Visible;
    const int recorded = View->Caches().MemberDocumentsRecorded;
    full.push_back(anew());
    EXPECT_EQ(View->Caches().MemberDocumentsRecorded, recorded + int(step.Visible.size()));
  }
  View->Members().Forget();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TStep& step = steps[i];
    SCOPED_TRACE(step.Name);
    group.Visible = step.Visible;
    const int recorded = View->Caches().MemberDocumentsRecorded, asked = group.Asked;
    const QImage kept = Paint();
    EXPECT_EQ(View->Caches().MemberDocumentsRecorded, recorded + step.Recorded);
    EXPECT_EQ(group.Asked, asked + step.Recorded) << "only the members not recorded yet are asked for";
    EXPECT_TRUE(kept == full[i]);
    if (step.Visible.size() == all.size()) kept.save("main-view-statistics-twelve.png");
  }
  // Another generation of the members (one added or loaded) holds nothing recorded before.
  group.Visible = {1, 3};
  Paint();
  ++group.Generation;
  int recorded = View->Caches().MemberDocumentsRecorded;
  Paint();
  EXPECT_EQ(View->Caches().MemberDocumentsRecorded, recorded + 2);
  // Nor does another analysis, or another data set of the mean shown.
  recorded = View->Caches().MemberDocumentsRecorded;
  Stage(3)->SetVisible(true);
  Paint();
  EXPECT_EQ(View->Caches().MemberDocumentsRecorded, recorded + 2);
  Stage(3)->SetVisible(false);
  Paint();
  EXPECT_EQ(View->Caches().MemberDocumentsRecorded, recorded + 4);
  PS.Statistics = nullptr;
  PS.IsStatistics = false;
}

// The members' texture is kept with what it was drawn for: a choice of members hidden and shown
// again with nothing else changed is composed from it as it was, and equals the frame of the
// members recorded and drawn anew; any other choice draws it again.
TEST_F(MainView, MembersShownAgainComeFromTheirKeptTextureAsDrawnAnew) {
  SampleGroup group(5);
  PS.IsStatistics = true;
  PS.Statistics = &group;
  Stage(2)->SetVisible(true);
  struct TStep {
    const char* Name;
    std::vector<std::size_t> Visible;
    bool Drawn;  // the texture drawn for the step
  };
  const TStep steps[] = {
      {"two", {1, 3}, true},
      {"none", {}, false},
      {"the same two again", {1, 3}, false},
      {"all", {0, 1, 2, 3, 4}, true},
      {"the mean alone", {}, false},
      {"all again", {0, 1, 2, 3, 4}, false},
      {"the two once more", {1, 3}, true},
  };
  std::vector<QImage> full;
  for (const TStep& step : steps) {
    group.Visible = step.Visible;
    View->Members().Forget();
    const int renders = View->Caches().MembersTextureRenders;
    full.push_back(Paint());
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + (step.Visible.empty() ? 0 : 1)) << step.Name;
  }
  View->Members().Forget();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TStep& step = steps[i];
    SCOPED_TRACE(step.Name);
    group.Visible = step.Visible;
    const int renders = View->Caches().MembersTextureRenders;
    const QImage kept = Paint();
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + (step.Drawn ? 1 : 0));
    EXPECT_TRUE(kept == full[i]);
  }
  // Another generation of the members draws it again, though the choice is the same.
  group.Visible = {1, 3};
  Paint();
  ++group.Generation;
  const int renders = View->Caches().MembersTextureRenders;
  Paint();
  EXPECT_EQ(View->Caches().MembersTextureRenders, renders + 1);
  PS.Statistics = nullptr;
  PS.IsStatistics = false;
}

// The members' sets are recorded as their texture is first drawn, while the rasteriser draws the
// lots issued before: that texture equals, texel for texel, the texture drawn from recordings made
// before it, for a few members and for many of several stages in lots enough to wait for.
TEST_F(MainView, MembersRecordedAsTheirTextureIsDrawnGiveTheTextureOfTheirRecordingsMadeBefore) {
  SampleGroup group(12);
  PS.IsStatistics = true;
  PS.Statistics = &group;
  struct TCase {
    const char* Name;
    std::vector<std::size_t> Visible;
    bool Second, Third;  // the mean's stages 2 and 3 shown beside the first
  };
  const TCase cases[] = {
      {"one member of one stage", {4}, false, false},
      {"all twelve of three stages", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, true},
      {"three of two stages", {0, 5, 9}, false, true},
      {"two of one stage", {2, 11}, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    group.Visible = c.Visible;
    Stage(2)->SetVisible(c.Second);
    Stage(3)->SetVisible(c.Third);
    // Recorded first by a replay of the recordings on the screen, then the texture drawn from them.
    View->Members().Forget();
    View->Members().Texture = false;
    Paint();
    View->Members().Texture = true;
    const int asked = group.Asked, renders = View->Caches().MembersTextureRenders;
    const QImage fromRecorded = Paint();
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + 1);
    EXPECT_EQ(group.Asked, asked) << "nothing asked again, nothing recorded";
    const QImage recordedTexture = View->Members().TextureImage();
    const std::array<double, 4> recordedPart = View->Members().TexturePart();
    // Recorded as the texture is drawn.
    View->Members().Forget();
    const QImage asDrawn = Paint();
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + 2);
    EXPECT_EQ(group.Asked, asked + int(c.Visible.size()));
    ASSERT_FALSE(recordedTexture.isNull());
    EXPECT_TRUE(View->Members().TextureImage() == recordedTexture);
    EXPECT_EQ(View->Members().TexturePart(), recordedPart);
    EXPECT_TRUE(asDrawn == fromRecorded);
  }
  PS.Statistics = nullptr;
  PS.IsStatistics = false;
}

// Where the mean shows one stage, members that join after those shown are drawn over the texture
// kept; any other change draws it whole, and so does every change where it shows two stages (a
// member's first stage lies under every member's second). Each texture (and the frame composed
// from it) equals, pixel for pixel, the texture drawn whole for the same members, though the
// members of two stages in two colours overlap and the order of their fragments decides the pixels.
TEST_F(MainView, MembersThatJoinAfterTheOthersAreDrawnOverTheirTextureAsDrawnWhole) {
  SampleGroup group(12);
  PS.IsStatistics = true;
  PS.Statistics = &group;
  ASSERT_NE(Stage(1)->StageType(), Stage(2)->StageType()) << "two colours, whose order counts";
  for (const bool twoStages : {false, true}) {
  SCOPED_TRACE(twoStages ? "two stages" : "one stage");
  Stage(2)->SetVisible(twoStages);
  std::vector<std::size_t> all(12);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<std::size_t> ten = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
  std::vector<std::size_t> tenAnd11 = ten;
  tenAnd11.push_back(11);
  struct TStep {
    const char* Name;
    std::vector<std::size_t> Visible;
    bool Over;    // drawn over the texture, not whole
    bool Panned;  // the view panned within the texture first
  };
  const TStep steps[] = {
      {"ten", ten, false, false},
      {"one joins after the others", tenAnd11, true, false},
      {"one joins amid the others", all, false, false},
      {"the last leaves", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, false},
      {"back", all, true, false},
      {"one joins and another leaves", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, false, false},
      {"most leave", {3}, false, false},
      {"two join after it", {3, 7, 9}, true, false},
      {"one joins after a pan", {3, 7, 9, 11}, true, true},
  };
  struct TDrawn {
    QImage Frame, Texture;
    std::array<double, 4> Part;
  };
  const auto texture = [&] {
    return TDrawn{{}, View->Members().TextureImage(), View->Members().TexturePart()};
  };
  // Each drawn whole, from members recorded anew.
  std::vector<TDrawn> whole;
  for (const TStep& step : steps) {
    group.Visible = step.Visible;
    View->Members().Forget();
    const int renders = View->Caches().MembersTextureRenders;
    const QImage frame = Paint();
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + 1) << step.Name;
    whole.push_back(texture());
    whole.back().Frame = frame;
  }
  View->Members().Forget();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TStep& step = steps[i];
    SCOPED_TRACE(step.Name);
    // Drawn whole after a pan, the texture lies elsewhere than the one drawn before it.
    if (step.Panned && twoStages) continue;
    if (step.Panned) {
      const QPoint from(380, 330), to(400, 316);
      QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, from);
      QTest::mouseMove(View.get(), to);
      QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, to);
      View->grabFramebuffer();
    }
    group.Visible = step.Visible;
    const int renders = View->Caches().MembersTextureRenders, over = View->Caches().MembersDrawnOver;
    const QImage frame = Paint();
    const bool drawnOver = step.Over && !twoStages;
    EXPECT_EQ(View->Caches().MembersTextureRenders, renders + (drawnOver ? 0 : 1));
    EXPECT_EQ(View->Caches().MembersDrawnOver, over + (drawnOver ? 1 : 0));
    if (drawnOver) {
      EXPECT_GT(View->Caches().MemberPiecesDrawn, 0);
    }
    const TDrawn kept = texture();
    ASSERT_FALSE(kept.Texture.isNull());
    EXPECT_EQ(PixelsOff(kept.Texture, whole[i].Texture), 0);
    EXPECT_TRUE(kept.Texture == whole[i].Texture);
    EXPECT_EQ(kept.Part, whole[i].Part);
    if (i > 0) {
      EXPECT_FALSE(kept.Texture == whole[i - 1].Texture) << "the step changed the members";
    }
    // Panned, the frame is another; the texture is the one drawn before the pan.
    if (!step.Panned) {
      EXPECT_TRUE(frame == whole[i].Frame);
    }
  }
  }
  PS.Statistics = nullptr;
  PS.IsStatistics = false;
}

TEST_F(MainView, TheScreenShowsTheFramesOfTheViewsOwnWindowInsideAMainWindow) {
  // The view inside a larger window beside another widget, as in the program.
  QWidget window;
  auto* side = new QWidget(&window);
  side->setGeometry(0, 0, 200, 700);
  side->setStyleSheet("background: rgb(0, 128, 0)");
  View->setParent(&window);
  View->setGeometry(200, 0, 800, 700);
  window.resize(1000, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Stage(2)->SetVisible(true);
  LoadPicture(PS.CurrentPicture, XrayFile());
  auto onScreen = [&] {
    QTest::qWait(50);
    const QPoint at = View->mapToGlobal(QPoint(0, 0));
    return View->screen()->grabWindow(0, at.x(), at.y(), View->width(), View->height()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  int frames = 0;
  View->OnFrameSwapped = [&] { ++frames; };
  IXMLPoint n = Stage(2)->Lateral()->GetValidPoint("n");
  ASSERT_TRUE(n);
  for (const std::string step : {"full", "edit", "pan", "zoom"}) {
    SCOPED_TRACE(step);
    const int before = frames;
    if (step == "full") View->Repaint();
    if (step == "edit") {
      n->SetXY(n->GetX() + 500, n->GetY() - 300);
      View->RepaintStage(Stage(2));
    }
    if (step == "pan") {
      View->World().TranslationX = View->World().TranslationX + 25 * View->ScaleX();
      View->RepaintFast();
    }
    if (step == "zoom") View->ZoomOut();
    QTRY_VERIFY(frames > before);
    if (step == "full" || step == "edit") {
      EXPECT_TRUE(View->LastPaintSmoothed()) << "a command's frame smoothed at once, an edit's layer patched";
    }
    if (step == "zoom") {
      // The tracings unsmoothed, or the layer scaled, first, then replayed smoothed.
      EXPECT_FALSE(View->LastPaintSmoothed());
      QTRY_VERIFY(View->LastPaintSmoothed());
    }
    const QImage shown = onScreen();
    shown.save(QString::fromStdString("main-view-on-screen-" + step + ".png"));
    // What the user sees is what a full repaint gives, the tests' grab; the pan from the layer
    // but for the rounding of its colours.
    const QImage grabbed = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (step == "pan")
      EXPECT_LE(PixelsOff(shown, grabbed), 10);
    else
      EXPECT_TRUE(shown == grabbed);
  }
  // A grab of the window around the view (the tests' screenshots) holds the view's frame.
  const QImage inWindow = window.grab(View->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(inWindow == View->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
  // The widget, not the window, has the mouse: a press starts its gesture.
  QTest::mousePress(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
  QTest::mouseMove(View.get(), QPoint(320, 310));
  EXPECT_TRUE(View->Gestures().InProgress());
  QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(320, 310));
  View->setParent(nullptr);
}

// After each command the frame at rest is, to the pixel, the frame of a view that draws
// everything from scratch: the lists kept for another analysis or a hidden stage are replayed only
// while what they were recorded from is unchanged, and a full repaint's first frame is unsmoothed.
TEST_F(MainView, TheFrameAtRestAfterACommandIsTheFrameDrawnFromScratch) {
  std::vector<std::unique_ptr<TXMLDocument>> opened;
  const auto showAll = [this] {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(true);
  };
  const auto move = [](const IXMLStage& stage, const char* id, double dx, double dy) {
    IXMLPoint p = stage->Lateral()->GetValidPoint(id);
    ASSERT_TRUE(p) << id;
    p->SetXY(p->GetX() + dx, p->GetY() + dy);
  };
  const auto analysis = [this](EAnalysisView v) {
    PS.AnalysisView = v;
    PS.DetermineInputPictures();
  };
  // What the command's first frame is: the layer kept of a frame before it, for the same view
  // (its first frame and the frame at rest); its tracings replayed smoothed at once; or a frame
  // short of the one at rest (a zoom step's layer scaled), which the pause replaces; or the layer
  // kept replayed only where an edit's data sets draw otherwise (at once smoothed).
  enum EFirst { Kept, Smoothed, Draft, Patched };
  struct TCase {
    const char* Name;
    std::function<void()> Prepare, Command;
    // Data sets recorded by the command's paints; -1: every one shown.
    int Recorded;
    EFirst First;
  };
  const TCase cases[] = {
      {"back to the lateral analysis", [&] { analysis(EAnalysisView::AVFrontal), Paint(); },
       [&] { analysis(EAnalysisView::AVLateral), View->Repaint(); }, 0, Kept},
      {"back to the lateral analysis after a lateral landmark moved in the frontal one",
       [&] { analysis(EAnalysisView::AVFrontal), Paint(), move(Stage(1), "n", 600, -300); },
       [&] { analysis(EAnalysisView::AVLateral), View->Repaint(); }, 1, Smoothed},
      {"a stage shown again", [&] { Stage(3)->SetVisible(false), Paint(); },
       [&] { Stage(3)->SetVisible(true), View->Repaint(); }, 0, Kept},
      {"a stage shown again after its landmark moved while hidden",
       [&] { Stage(3)->SetVisible(false), Paint(), move(Stage(3), "pg", 500, 400); },
       [&] { Stage(3)->SetVisible(true), View->Repaint(); }, 1, Smoothed},
      {"a stage hidden", [] {}, [&] { Stage(1)->SetVisible(false), View->Repaint(); }, 0, Smoothed},
      {"the landmark names switched on", [] {}, [&] { Settings.ShowIds = true, View->Repaint(); }, -1, Smoothed},
      {"a zoom step", [] {}, [&] { View->ZoomIn(); }, 0, Draft},
      {"a zoom step back", [&] { View->ZoomIn(), Settled(); }, [&] { View->ZoomOut(); }, 0, Kept},
      {"a third analysis, then the first again",
       [&] { analysis(EAnalysisView::AVFrontal), Paint(), analysis(EAnalysisView::AVLowerArch), Paint(); },
       [&] { analysis(EAnalysisView::AVLateral), View->Repaint(); }, 0, Kept},
      {"an edit", [] {}, [&] { move(Stage(1), "n", -700, 500), View->RepaintStage(Stage(1)); }, 1 + 2, Patched},
      {"another patient opened, a landmark apart",
       [] {},
       [&] {
         std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
         View->ReleasePatient();
         Patient = GetPatient(*doc);
         // The fixture holds the document open; the old one goes with the test.
         opened.push_back(std::move(Doc));
         Doc = std::move(doc);
         PS.Patient = Patient;
         showAll();
         MakeCurrent(2);
         PS.DetermineInputPictures();
         move(Stage(2), "n", 900, 0);
         View->Repaint();
       },
       -1, Smoothed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    showAll();
    MakeCurrent(2);
    analysis(EAnalysisView::AVLateral);
    Settings.ShowIds = false;
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    PS.ShowReferenceTracing = true;
    Paint();
    c.Prepare();
    const QImage before = Paint();
    int shown = 0;
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) shown += s->Visible();
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      shown += s->Visible();
    const int recorded = View->DataSetsRecorded(), builds = View->LayerBuilds(), patches = View->Caches().LayerPatches;
    c.Command();
    const QImage first = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(View->LastPaintSmoothed(), c.First != Draft);
    EXPECT_EQ(View->SettlePending(), c.First == Draft);
    const QImage settled = Settled();
    if (c.Recorded >= 0) EXPECT_EQ(View->DataSetsRecorded() - recorded, c.Recorded);
    else EXPECT_EQ(View->DataSetsRecorded() - recorded, shown);
    EXPECT_FALSE(settled == before);
    EXPECT_EQ(settled == first, c.First != Draft);
    EXPECT_EQ(View->LayerBuilds() - builds, c.First == Kept || c.First == Patched ? 0 : 1)
        << "one replay, none where kept or patched";
    EXPECT_EQ(View->Caches().LayerPatches - patches, c.First == Patched ? 1 : 0);
    const QImage scratch = [&] {
      View->ReleasePatient();
      return Paint();
    }();
    EXPECT_TRUE(settled == scratch);
    if (!(settled == scratch)) {
      settled.save(QString("main-view-command-%1-settled.png").arg(&c - cases));
      scratch.save(QString("main-view-command-%1-scratch.png").arg(&c - cases));
    }
  }
  View->ReleasePatient();
}

namespace {

// What a data set's lateral tracing is drawn from: every element of the analysis but its
// variables as written, and each point's coordinates as held, to the last bit.
std::string DrawnFrom(const IXMLPointData& Analysis) {
  std::string out;
  const std::function<void(const IXMLNode&)> points = [&](const IXMLNode& set) {
    for (const IXMLNode& c : set->Children()) {
      if (c->TryAs<TXMLPoints>()) {
        points(c);
      } else if (const auto p = c->TryAs<TXMLPoint>()) {
        char line[160];
        std::snprintf(line, sizeof line, " %a %a %a %d%d", p->GetX(), p->GetY(), p->GetZ(), int(p->IsValid2D()),
                      int(p->IsValid3D()));
        out += p->GetId() + line;
      }
    }
  };
  for (const IXMLNode& e : Analysis->Children()) {
    if (e->NodeName() == "Variables") continue;
    out += XmlNodeToString(e);
    if (e->TryAs<TXMLPoints>()) points(e);
  }
  return out;
}

}  // namespace

// A change of the main data and its undo, recomputed as the main-data editor recomputes them (the
// simulations run again into new nodes): the full repaint records again only the data sets whose
// tracings are drawn from something else now (the simulations that grow by the sex's tables, none
// of the stages), and its frame at rest is, to the pixel, the frame drawn from scratch.
TEST_F(MainView, AMaindataChangeRecordsOnlyTheDataSetsDrawnFromOtherPointsAndDrawsAsFromScratch) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
    s->SetVisible(true);
  MakeCurrent(2);
  PS.ShowReferenceTracing = true;
  const auto sets = [this] {
    std::vector<IXMLDataSet> out;
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) out.push_back(s);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      out.push_back(s);
    return out;
  };
  const auto drawnFrom = [&] {
    std::vector<std::string> out;
    for (const IXMLDataSet& s : sets()) out.push_back(DrawnFrom(s->GetAnalysis("Lateral")));
    return out;
  };
  const std::string sex = Patient->Maindata()->ChildText("Sex"), birth = Patient->Maindata()->ChildText("BirthDate");
  const struct {
    const char* What;
    const char* Key;
    std::string Value;
    // Whether some data set is drawn from other points after it, and the frame changes.
    bool Redrawn;
  } cases[] = {
      {"the sex changed", "Sex", sex == "Male" ? "Female" : "Male", true},
      {"the change undone", "Sex", sex, true},
      // The sample's simulations start from its stages' skeletal ages, which the birth date does
      // not reach.
      {"the birth date changed", "BirthDate", "2011-02-05", false},
      {"the change undone", "BirthDate", birth, false},
  };
  Paint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> before = drawnFrom();
    const QImage old = Paint();
    const int recorded = View->DataSetsRecorded();
    Patient->Maindata()->SetChildText(c.Key, c.Value);
    RecomputeAfterMaindataEdit(*Patient, Shipped().Refs.VariableDefinitions, Shipped().Refs.SimulationConstants,
                               Shipped().Refs.PredefinedStructures);
    const std::vector<std::string> after = drawnFrom();
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed > 0, c.Redrawn);
    const QImage settled = Paint();
    EXPECT_EQ(View->DataSetsRecorded() - recorded, changed);
    EXPECT_LT(changed, int(before.size())) << "the stages are drawn from what they were";
    EXPECT_EQ(settled == old, !c.Redrawn);
    const QImage scratch = [&] {
      View->ReleasePatient();
      return Paint();
    }();
    EXPECT_TRUE(settled == scratch);
    if (!(settled == scratch)) {
      settled.save(QString("main-view-maindata-%1-settled.png").arg(&c - cases));
      scratch.save(QString("main-view-maindata-%1-scratch.png").arg(&c - cases));
    }
  }
  View->ReleasePatient();
}

// After an opening the other stages' layers at rest are drawn while the view is idle: each stage made
// current then shows its prepared layer at once, smoothed, and that frame is, to the pixel, the
// frame drawn from scratch. Input ends the preparation; the next frame at rest resumes it.
TEST_F(MainView, TheStagesPreparedWhileIdleShowTheFramesDrawnFromScratch) {
  int stages = 0;
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) {
    s->SetVisible(true);
    stages += bool(s->Lateral());
  }
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
    s->SetVisible(true);
  ASSERT_GE(stages, 3);
  PS.ShowReferenceTracing = true;
  MakeCurrent(1);
  PS.DetermineInputPictures();
  const auto opened = [this] {
    View->ReleasePatient();
    View->Repaint();
    View->grabFramebuffer();
    EXPECT_TRUE(View->PreparingLayers()) << "after the opening's frame at rest";
  };
  // A key pressed anywhere in the application: nothing more is drawn until a frame at rest.
  opened();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(View.get(), &press);
  EXPECT_FALSE(View->PreparingLayers());
  QTest::qWait(30);
  EXPECT_EQ(View->Caches().LayersPrepared, 0);
  View->RepaintFast();
  View->grabFramebuffer();
  EXPECT_TRUE(View->PreparingLayers()) << "resumed";
  ASSERT_TRUE(QTest::qWaitFor([this] { return !View->PreparingLayers(); }, 20000));
  EXPECT_EQ(View->Caches().LayersPrepared, stages - 1);
  // Each stage once; a frame at rest after that prepares nothing.
  opened();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !View->PreparingLayers(); }, 20000));
  EXPECT_EQ(View->Caches().LayersPrepared, 2 * (stages - 1));
  EXPECT_EQ(View->Caches().KeptLayers.size(), std::size_t(stages - 1));
  View->RepaintFast();
  View->grabFramebuffer();
  EXPECT_FALSE(View->PreparingLayers());
  std::vector<QImage> shown;
  for (int no = 2; no <= stages + 1; ++no) {
    SCOPED_TRACE(no);
    MakeCurrent(no <= stages ? no : 1);
    PS.DetermineInputPictures();
    const int builds = View->LayerBuilds();
    View->Repaint();
    shown.push_back(View->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(View->LastPaintSmoothed());
    EXPECT_FALSE(View->SettlePending());
    EXPECT_EQ(View->LayerBuilds(), builds) << "its prepared layer";
  }
  View->PrepareWhileIdle = false;
  for (int no = 2; no <= stages + 1; ++no) {
    SCOPED_TRACE(no);
    MakeCurrent(no <= stages ? no : 1);
    PS.DetermineInputPictures();
    View->ReleasePatient();
    const QImage scratch = Paint();
    const QImage& prepared = shown[std::size_t(no - 2)];
    EXPECT_TRUE(prepared == scratch);
    if (!(prepared == scratch)) {
      prepared.save(QString("main-view-prepared-%1.png").arg(no));
      scratch.save(QString("main-view-prepared-%1-scratch.png").arg(no));
    }
  }
  View->ReleasePatient();
}

// After an opening the pictures of the other stages shown are decoded ahead while the view is idle
// and their textures made: a stage made current then draws them as they are, and its frame is, to
// the pixel, the frame with the pictures decoded when drawn; so too when the pictures' files were
// changed while they were being decoded ahead.
TEST_F(MainView, PicturesDecodedAheadWhileIdleShowTheFramesOfPicturesDecodedWhenDrawn) {
  TPictureCache& cache = TPictureCache::Instance();
  const auto xray = [this](int no) { return Stage(no)->Lateral()->Xray(); };
  const auto file = [](int no, int version) {
    return PictureFile("main-view-ahead-" + std::to_string(no) + "-" + std::to_string(version) + ".bmp", 300, 360,
                       [&](QPainter& p) {
                         p.fillRect(0, 0, 300, 360, QColor(20 + 30 * no, 30, 40 + 50 * version));
                         p.setBrush(QColor(200 - 40 * no, 120 + 60 * version, 90));
                         p.drawEllipse(30 * no, 40, 200, 150 + 40 * version);
                       });
  };
  for (int no = 1; no <= 3; ++no) {
    ASSERT_TRUE(Stage(no) && Stage(no)->Lateral() && xray(no)) << no;
    Stage(no)->SetVisible(true);
  }
  PS.SelectView = ESelectView::SVAll;  // the stage before, blended under the current one's
  const auto load = [&](int version) {
    for (int no = 1; no <= 3; ++no) {
      xray(no)->SetFilename(file(no, version));
      xray(no)->Load();
    }
  };
  const auto show = [&](int no) {
    MakeCurrent(no);
    PS.DetermineInputPictures();
  };
  for (const int changed : {0, 1}) {
    SCOPED_TRACE(changed ? "files changed while decoded ahead" : "files as they were");
    View->PrepareWhileIdle = true;
    load(0);
    show(1);
    View->ReleasePatient();
    Paint();
    const std::size_t taken = cache.TakenAhead();
    if (changed) load(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View->PreparingLayers(); }, 20000));
    EXPECT_FALSE(cache.DecodingAhead());
    EXPECT_EQ(cache.TakenAhead(), taken + (changed ? 0 : 2));
    if (changed) {
      // The changed pictures are asked again once another is drawn.
      show(2);
      Paint();
      ASSERT_TRUE(QTest::qWaitFor([this] { return !View->PreparingLayers(); }, 20000));
      show(1);
      Paint();
      ASSERT_TRUE(QTest::qWaitFor([this] { return !View->PreparingLayers(); }, 20000));
    }
    for (int no = 2; no <= 3; ++no) {
      EXPECT_TRUE(xray(no)->IsDecoded()) << no;
      EXPECT_NE(xray(no)->GetTextureId(), 0u) << no;
    }
    std::vector<QImage> shown;
    for (int no = 2; no <= 3; ++no) {
      SCOPED_TRACE(no);
      const std::uint64_t stamp = xray(no)->TextureStamp();
      show(no);
      shown.push_back(Paint());
      EXPECT_EQ(xray(no)->TextureStamp(), stamp) << "its texture as made while idle";
    }
    View->PrepareWhileIdle = false;
    for (int no = 2; no <= 3; ++no) {
      SCOPED_TRACE(no);
      ASSERT_TRUE(View->MakeCurrentContext());
      for (int k = 1; k <= 3; ++k) xray(k)->Release();
      show(no);
      View->ReleasePatient();
      const QImage scratch = Paint();
      const QImage& ahead = shown[std::size_t(no - 2)];
      EXPECT_TRUE(ahead == scratch);
      if (!(ahead == scratch)) {
        ahead.save(QString("main-view-ahead-%1-%2.png").arg(changed).arg(no));
        scratch.save(QString("main-view-ahead-%1-%2-scratch.png").arg(changed).arg(no));
      }
    }
  }
  ASSERT_TRUE(View->MakeCurrentContext());
  for (int no = 1; no <= 3; ++no) xray(no)->Release();
  View->ReleasePatient();
}

// The layers kept stay within their budget, the one kept longest ago going first; a layer larger
// than the budget is not kept.
TEST_F(MainView, TheKeptLayersStayWithinTheirBudgetTheOldestGoingFirst) {
  View->PrepareWhileIdle = false;
  Stage(2)->SetVisible(true);
  const auto at = [this](double zoom) {
    View->World().ZoomRatio = zoom;
    View->RepaintFast();
    View->grabFramebuffer();
    return Settled();
  };
  const double zooms[] = {1.5, 1.75, 2, 2.25, 2.5};
  View->ReleasePatient();
  Paint();
  at(1.75);
  ASSERT_EQ(View->Caches().KeptLayers.size(), 1u);
  const std::size_t layer = View->Caches().KeptLayersBytes();
  ASSERT_GT(layer, 0u);
  EXPECT_LE(View->Caches().KeptLayersBudget(), TFrameCaches::kKeptLayersBytes);
  struct TCase {
    const char* Name;
    std::size_t Budget;
    // The layers kept after the last zoom; which of the zooms before it come back without a replay.
    std::size_t Kept;
    std::vector<bool> Back;
  };
  const TCase cases[] = {
      {"two layers", 2 * layer + layer / 2, 2, {true, true, false, false}},
      {"four layers", 4 * layer, 4, {true, true, true, true}},
      {"less than one", layer - 1, 0, {false, false, false, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View->ReleasePatient();
    View->Caches().KeptLayersBudgetSet = c.Budget;
    for (const double z : zooms) at(z);
    EXPECT_EQ(View->Caches().KeptLayers.size(), c.Kept);
    EXPECT_LE(View->Caches().KeptLayersBytes(), c.Budget);
    // Back through the zooms, the latest first.
    std::vector<QImage> back;
    for (std::size_t i = 0; i < c.Back.size(); ++i) {
      const int builds = View->LayerBuilds();
      back.push_back(at(zooms[3 - i]));
      EXPECT_EQ(View->LayerBuilds() == builds, c.Back[i]) << zooms[3 - i];
      EXPECT_LE(View->Caches().KeptLayersBytes(), c.Budget);
    }
    // Kept or drawn again, each is the frame drawn from scratch.
    for (std::size_t i = 0; i < c.Back.size(); ++i) {
      View->ReleasePatient();
      EXPECT_TRUE(back[i] == at(zooms[3 - i])) << zooms[3 - i];
    }
  }
  View->ReleasePatient();
}

// Every input of what a frame is drawn from, changed one at a time: the frame at rest after the
// change is the frame a view that keeps nothing draws, and changing it back shows the frame before,
// from the layer kept where nothing it was drawn from changed in the document.
TEST_F(MainView, EachInputOfTheFrameChangedAloneGivesTheFrameDrawnFromScratch) {
  const std::string xray = XrayFile();
  const auto rewrite = [&xray](QColor oval) {
    PictureFile("main-view-xray.bmp", 400, 400, [&](QPainter& p) {
      p.fillRect(0, 0, 400, 400, QColor(30, 30, 30));
      p.setBrush(oval);
      p.setPen(Qt::NoPen);
      p.drawEllipse(40, 20, 320, 300);
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(120, 300, 160, 30);
    });
    ASSERT_EQ(fs::path(xray), fs::current_path() / "main-view-xray.bmp");
  };
  const auto filter = [this](const char* invert) {
    ASSERT_TRUE(View->MakeCurrentContext());
    PS.CurrentPicture->EnsureChild("Filters")->SetChildText("Invert", invert);
    PS.CurrentPicture->UpdateBitmap();
  };
  const auto move = [](const IXMLStage& stage, const char* id, double dx, double dy) {
    IXMLPoint p = stage->Lateral()->GetValidPoint(id);
    ASSERT_TRUE(p) << id;
    p->SetXY(p->GetX() + dx, p->GetY() + dy);
  };
  // The pictures as the fixture shows them: the current one over itself as the reference.
  const auto analysis = [this](EAnalysisView v) {
    PS.AnalysisView = v;
    PS.DetermineInputPictures();
    PS.SelectView = ESelectView::SVAll;
    PS.ReferenceStage = Stage(1);
    PS.ReferencePicture = PS.CurrentPicture;
  };
  const IXMLEnvironment environment = ShippedEnvironment();
  const std::string colour = environment->GetPropertyText("Stage.Colors.MA");
  SampleGroup group(3);
  // How the frame is brought to rest: a command's full repaint, or the view's own fast one.
  enum EPaint { Command, ViewOnly };
  struct TCase {
    const char* Name;
    std::function<void()> Change, Back;
    EPaint Paint;
    // The frame before is kept: coming back replays nothing (nothing it was drawn from changed in
    // the document, and no member's texture was drawn anew).
    bool BackKept;
    // The layer moved by whole pixels: a replay at the new place lays the lines' edges otherwise,
    // by the rasteriser's rounding.
    bool Moved = false;
  };
  const TCase cases[] = {
      {"zoom", [&] { View->ZoomIn(); }, [&] { View->ZoomOut(); }, ViewOnly, true},
      {"pan", [&] { View->World().TranslationX = View->World().TranslationX + 37 * View->ScaleX(); },
       [&] { View->World().TranslationX = View->World().TranslationX - 37 * View->ScaleX(); }, ViewOnly, true, true},
      {"turn", [&] { View->World().Rotation = 12; }, [&] { View->World().Rotation = 0; }, ViewOnly, true},
      {"mirror", [&] { View->World().SignX = -1, View->World().SignY = -1; }, [&] { View->World().SignX = 1, View->World().SignY = 1; },
       ViewOnly, true},
      {"overlay moved", [&] { PS.Overlay.Position = {300, -200, 4}; }, [&] { PS.Overlay.Position = {}; }, ViewOnly,
       true},
      {"current stage", [&] { MakeCurrent(3); }, [&] { MakeCurrent(2); }, Command, true},
      {"reference stage",
       [&] { PS.ReferenceStage = Stage(3); },
       [&] { PS.ReferenceStage = Stage(1); }, Command, true},
      {"picture opacity", [&] { PS.View.MasterAlpha = 200; }, [&] { PS.View.MasterAlpha = 128; }, Command, true},
      // The filters are children of the analysis: its data set is recorded anew.
      {"picture filter", [&] { filter("True"); }, [&] { filter("False"); }, Command, false},
      {"picture file changed", [&] { rewrite(QColor(170, 60, 60)); }, [&] { rewrite(QColor(110, 110, 110)); },
       Command, true},
      {"drawing switch", [&] { Settings.ShowIds = true; }, [&] { Settings.ShowIds = false; }, Command, false},
      {"colour", [&] { environment->SetPropertyText("Stage.Colors.MA", "255"); },
       [&] { environment->SetPropertyText("Stage.Colors.MA", colour); }, Command, false},
      {"analysis", [&] { analysis(EAnalysisView::AVFrontal); }, [&] { analysis(EAnalysisView::AVLateral); }, Command,
       true},
      {"data set hidden", [&] { Stage(3)->SetVisible(false); }, [&] { Stage(3)->SetVisible(true); }, Command, true},
      {"reference tracings hidden", [&] { PS.ShowReferenceTracing = false; }, [&] { PS.ShowReferenceTracing = true; },
       Command, true},
      {"statistics member shown", [&] { group.Visible = {0, 2}; }, [&] { group.Visible = {0}; }, Command, false},
      {"a landmark moved", [&] { move(Stage(1), "n", 700, -400); }, [&] { move(Stage(1), "n", -700, 400); }, Command,
       false},
  };
  const auto atRest = [this](EPaint how) {
    if (how == Command) View->Repaint();
    else View->RepaintFast();
    View->grabFramebuffer();
    return Settled();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool statistics = std::string(c.Name) == "statistics member shown";
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    MakeCurrent(2);
    analysis(EAnalysisView::AVLateral);
    LoadPicture(PS.CurrentPicture, xray);
    PS.IsStatistics = statistics;
    PS.Statistics = statistics ? &group : nullptr;
    group.Visible = {0};
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    Paint();
    const QImage before = Paint();
    c.Change();
    const QImage changed = atRest(c.Paint);
    EXPECT_FALSE(changed == before) << "the change shows";
    const int builds = View->LayerBuilds();
    c.Back();
    const QImage back = atRest(c.Paint);
    EXPECT_TRUE(back == before);
    if (c.BackKept) {
      EXPECT_EQ(View->LayerBuilds(), builds) << "the kept layer";
    }
    c.Change();
    EXPECT_TRUE(atRest(c.Paint) == changed);
    const QImage scratch = [&] {
      View->ReleasePatient();
      return Paint();
    }();
    if (c.Moved) EXPECT_EQ(PixelsOff(changed, scratch), 0);
    else EXPECT_TRUE(changed == scratch);
    if (!(changed == scratch)) {
      changed.save(QString("main-view-input-%1-changed.png").arg(&c - cases));
      scratch.save(QString("main-view-input-%1-scratch.png").arg(&c - cases));
    }
    c.Back();
  }
  PS.IsStatistics = false;
  PS.Statistics = nullptr;
  View->ReleasePatient();
}

// A picture of the view saved before the pause after a full repaint holds the frame at rest, not
// the unsmoothed one an edit shows until then.
TEST_F(MainView, ASavedPictureHoldsTheFrameAtRest) {
  Stage(2)->SetVisible(true);
  IXMLPoint n = Stage(2)->Lateral()->GetValidPoint("n");
  ASSERT_TRUE(n);
  const fs::path file = fs::current_path() / "main-view-saved.bmp";
  struct TCase {
    const char* Name;
    // An edit's repaint the layer cannot be patched for, whose first frame is unsmoothed; else a command's with nothing kept (the
    // lists recorded and replayed anew), smoothed at once.
    bool Edit, ShownFirst;
  };
  const TCase cases[] = {{"nothing kept, asked for, not yet painted", false, false},
                         {"nothing kept, after its first frame", false, true},
                         {"an edit, asked for, not yet painted", true, false},
                         {"an edit, after its first frame", true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Paint();
    const int patches = View->Caches().LayerPatches;
    if (c.Edit) {
      // Under a moved overlay the layer is not patched where the edit draws otherwise: a draft first.
      PS.Overlay.Position = {300, 0, 2};
      Paint();
      n->SetXY(n->GetX() + (c.ShownFirst ? -400 : 400), n->GetY());
      View->RepaintStage(Stage(2));
    } else {
      View->ReleasePatient();
      View->Repaint();
    }
    if (c.ShownFirst) {
      View->grabFramebuffer();
      ASSERT_EQ(View->SettlePending(), c.Edit);
    }
    ASSERT_EQ(View->Caches().LayerPatches, patches);
    std::string error;
    fs::remove(file);
    ASSERT_TRUE(SaveControlAsBitmap(file.string(), *View, error, 96, 96)) << error;
    EXPECT_FALSE(View->SettlePending());
    const QImage saved = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(saved == Paint());
    PS.Overlay.Position = {};
  }
}

TEST_F(MainView, FullRepaintsLeaveTheDocumentAsItWas) {
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
  for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s)) s->SetVisible(true);
  for (const EAnalysisView v : {EAnalysisView::AVLateral, EAnalysisView::AVArticulator, EAnalysisView::AVUpperArch}) {
    PS.AnalysisView = v;
    PS.DetermineInputPictures();
    Paint();
    const std::string before = XmlNodeToString(Patient);
    for (int i = 0; i < 10; ++i) Paint();
    EXPECT_EQ(XmlNodeToString(Patient), before) << AnalysisViewName(v);
  }
}

}  // namespace
